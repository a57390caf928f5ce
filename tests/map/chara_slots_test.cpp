// Unit slots and map events: property codes and their checks, placing, turning and finding units, the
// event table, and the stored form of both tables (byte-identical round trip, hostile records refused
// without any change).
#include "map/chara_slots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "area_fixture.h"
#include "base/engine_state.h"
#include "lib/map_info_fixture.h"
#include "map/map_info.h"
#include "platform/bytes.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "support/engine_reset.h"

namespace {

using namespace zek;
using plat::Sjis;

// These counters sit at namespace scope because the display hooks are lambdas that capture
// nothing; SetUp resets them before each test.
int g_draws = 0;
int g_shown = 0;
// Holds the last value passed to the mapDispSet hook, not a number of calls; -1 means the hook has
// not run since SetUp.
int g_dispSets = -1;

// Runs the slot and event code with no real display: hooks record redraw and show requests, map
// pictures come from a table in memory, and message boxes are read back from the box log.
class CharaSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsup::EngineBoxesFresh();
    maptest::Pictures().clear();
    MapHooksGet() = MapHooks{};
    MapHooksGet().pictureRead = maptest::PictureRead;
    CharaSlotsInstall();
    MapStageSizeSet(800, 600);
    MapInit();
    g_draws = 0;
    g_shown = 0;
    g_dispSets = -1;
    CharaDispHooks& h = CharaDispHooksGet();
    h = CharaDispHooks{};
    // The comma expression counts the redraw and then returns 1, so the caller sees a successful
    // draw.
    h.charaDisp = [](plat::Window*, int32_t, int32_t) { return ++g_draws, 1; };
    // The test decides through g_shown whether the map counts as shown. The mapDispSet hook below
    // does not update it, so a test that needs both to agree has to set g_shown itself.
    h.mapShown = [] { return g_shown; };
    h.mapDispSet = [](plat::Window*, int32_t show) { return g_dispSets = show, 0; };
  }
  // The map is released first, while the hooks it was loaded with are still in place. Taking the
  // box log at the end keeps leftover messages out of the next test.
  void TearDown() override {
    MapRelease(nullptr);
    MapHooksGet() = MapHooks{};
    CharaDispHooksGet() = CharaDispHooks{};
    MapStageSizeSet(640, 480);
    plat::BoxLogTake();
  }
  // The head of each box since the last call.
  static std::vector<std::string> Boxes() {
    // Reading empties the log, so a bare Boxes() call serves to drop messages a test does not care
    // about. Each text is cut at its first blank line; with none, find gives npos and the whole
    // text is kept.
    std::vector<std::string> out;
    for (const auto& b : plat::BoxLogTake()) out.push_back(b.textSjis.substr(0, b.textSjis.find("\n\n")));
    return out;
  }
  // Only registers the two pictures, the info part of this map and the shared cell shape; a test
  // still has to call MapLoad afterwards.
  static void InstallMap(int mapNo) {
    maptest::InfoPicture pic(800, 600);
    pic.Flat(1, 0);
    maptest::Pictures()[MapPictureNameMake(mapNo, kMapPartInfo)] = pic.Bmp24();
    maptest::Pictures()[MapSysPictureNameMake(kMapSysCellShape)] = maptest::ShapeBmp(24);
  }
};

// The expected texts are converted once here because the box log holds Shift-JIS and the
// comparison is byte by byte.
const std::string& Range() {
  return Sjis("与えられた数値が範囲外です。");
}
const std::string& Unused() {
  return Sjis("キャラクタスロットが初期化されていません。");
}
const std::string& BadParam() {
  return Sjis("パラメータが不正です。");
}

TEST_F(CharaSlotsTest, IntegerPropertiesSetAndGet) {
  areatest::UnitPut(3, 1, 2, 0);
  Boxes();
  // `stored` differs from `value` where the field is narrower than 32 bits or is a flag: 0x10005
  // comes back as 5 (low 16 bits), 300 as 44 (300 - 256), 0x1234 as 0x34, and 5 in the flag 1100
  // as 1.
  struct Case {
    int32_t code, value, stored;
  } cases[] = {
      {1001, 77, 77},   {1002, 0x10005, 5}, {1020, 40, 40},       {1021, -3, -3},   {1022, 1, 1},
      {1025, 4, 4},     {1026, 9, 9},       {1027, 6, 6},         {1028, 11, 11},   {1029, 12, 12},
      {1030, 13, 13},   {1031, 14, 14},     {1032, 15, 15},       {1040, 3, 3},     {1041, 5, 5},
      {1042, 2, 2},     {1043, 2, 2},       {1060, 501, 501},     {1063, 504, 504}, {1070, 4, 4},
      {1071, 601, 601}, {1074, 604, 604},   {1080, -7, -7},       {1083, 8, 8},     {1090, 0x1FF, 255},
      {1095, 3, 3},     {1096, 300, 44},    {1097, 0x1234, 0x34}, {1100, 5, 1},     {1104, 1, 1},
      {1110, 0, 0},     {1112, 1, 1},       {1113, 1, 1},         {1003, 1, 1},
  };
  for (const Case& c : cases) {
    // No case uses -99, so an output that was never written shows up as a mismatch.
    int32_t old = -99, got = -99;
    EXPECT_EQ(CharaParamSet(nullptr, 3, c.code, c.value, nullptr, &old), 1) << c.code;
    EXPECT_EQ(CharaParamGet(nullptr, 3, c.code, &got, nullptr, 0), 1) << c.code;
    EXPECT_EQ(got, c.stored) << c.code;
    // Setting the same value a second time must report the narrowed value as the old one, which
    // proves that the old value is read from the field and not echoed from the argument.
    int32_t again = -99;
    CharaParamSet(nullptr, 3, c.code, c.value, nullptr, &again);
    EXPECT_EQ(again, c.stored) << c.code;  // the old value is the field's
  }
  // The slot values land at their documented offsets.
  uint8_t out[kCharaSlotSize];
  CharaSlotWrite(CharaSlotsGet()[3], out);
  EXPECT_EQ(plat::LoadU16(out + 20), 9);
  EXPECT_EQ(plat::LoadU16(out + 22), 6);
  // 1032 is stored before 1031, so the order of the codes does not give the order of the offsets.
  // The different values 15 and 14 would expose a swap.
  EXPECT_EQ(plat::LoadU16(out + 28), 15);  // 1032
  EXPECT_EQ(plat::LoadU16(out + 30), 14);  // 1031
  EXPECT_EQ(plat::LoadU16(out + 40), 2);
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(CharaSlotsTest, RefusedValuesChangeNothing) {
  areatest::UnitPut(0, 1, 2, 0);
  Boxes();
  // Several values lie just past a limit that the accepted cases reach: 1040 takes 3 but not 4,
  // 1042 takes 2 but not 3, 1070 takes 4 but not 5.
  struct Case {
    int32_t code, value, before;
  } cases[] = {
      {1003, 2, 0}, {1040, 4, 0}, {1041, -1, 0},
      {1042, 3, 0}, {1070, 5, 0}, {1070, -1, 0},  // the attack count is held to 0-4 like every stored row
      {1000, 1, 0}, {1010, 3, 0}, {1999, 1, 0},
  };
  for (const Case& c : cases) {
    int32_t old = -99;
    EXPECT_EQ(CharaParamSet(nullptr, 0, c.code, c.value, nullptr, &old), 0) << c.code;
    EXPECT_EQ(Boxes(), std::vector<std::string>{BadParam()}) << c.code;
    int32_t got = -99;
    // The get may be refused too, so the value is compared only when it succeeds; the Boxes() call
    // after it drops any message it raised.
    if (CharaParamGet(nullptr, 0, c.code, &got, nullptr, 0)) {
      // For a placed unit 1000 and 1010 read 1, while the other codes in the list still read 0.
      EXPECT_EQ(got, c.code == 1010 || c.code == 1000 ? 1 : 0) << c.code;
    }
    Boxes();
  }
  // Texts only for 1901-1904.
  int32_t old = -99;
  EXPECT_EQ(CharaParamSet(nullptr, 0, 1001, 0, "X", &old), 0);
  // A refused set still writes the old value: it is 0 here, not the -99 put in before the call.
  EXPECT_EQ(old, 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{BadParam()});
  // Slot range and use.
  EXPECT_EQ(CharaParamSet(nullptr, 32, 1001, 1, nullptr, &old), 0);
  EXPECT_EQ(CharaParamSet(nullptr, 5, 1001, 1, nullptr, &old), 0);
  int32_t v = -9;
  // Code 1000 can be read from an empty slot and gives 0 without a box, so a caller can test for
  // use; 1001 on the same slot is an error.
  EXPECT_EQ(CharaParamGet(nullptr, 5, 1000, &v, nullptr, 0), 1);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(CharaParamGet(nullptr, 5, 1001, &v, nullptr, 0), 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Range(), Unused(), Unused()}));
}

TEST_F(CharaSlotsTest, TextPropertiesAndRedraws) {
  areatest::UnitPut(0, 1, 2, 0);
  // Placing the unit may already have redrawn it, so the later checks count from this point.
  const int drawsBefore = g_draws;
  int32_t old = -1;
  ASSERT_EQ(CharaParamSet(nullptr, 0, 1902, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", &old), 1);
  EXPECT_EQ(old, 0);
  char buf[64];
  ASSERT_EQ(CharaParamGet(nullptr, 0, 1902, nullptr, buf, sizeof buf), 1);
  EXPECT_EQ(std::string(buf), "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");  // 31 bytes and the NUL
  // A short buffer is not an error: size 4 gives three characters and the NUL, and the call
  // returns 1. A size of 0 is refused further down.
  EXPECT_EQ(CharaParamGet(nullptr, 0, 1902, nullptr, buf, 4), 1);
  EXPECT_EQ(std::string(buf), "ABC");
  EXPECT_EQ(CharaParamSet(nullptr, 0, 1902, 0, "", &old), 1);
  // For a text property the old value is a number, not the text: 0 came back from the first write,
  // 1 now that a name is stored.
  EXPECT_EQ(old, 1);
  EXPECT_EQ(g_draws, drawsBefore);  // NAME does not redraw
  ASSERT_EQ(CharaParamSet(nullptr, 0, 1901, 0, "P", &old), 1);
  EXPECT_EQ(g_draws, drawsBefore + 1);  // PREFIX does
  CharaParamSet(nullptr, 0, 1111, 1, nullptr, &old);
  // Both 1 and 7 mean "set" for this flag, so only the first call redraws. With the PREFIX change
  // that makes two draws.
  CharaParamSet(nullptr, 0, 1111, 7, nullptr, &old);  // no change of state: no redraw
  EXPECT_EQ(g_draws, drawsBefore + 2);
  // A prefix that climbs out of the picture folder is refused, so that every save loads again.
  EXPECT_EQ(CharaParamSet(nullptr, 0, 1901, 0, "..\\x", &old), 0);
  // The two dots are refused at the end of a prefix as well, not only at its start.
  EXPECT_EQ(CharaSetCustom(nullptr, 1, 0, 0, 0, "a..", 0, 0, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{BadParam(), BadParam()}));
  CharaParamGet(nullptr, 0, 1901, nullptr, buf, sizeof buf);
  EXPECT_STREQ(buf, "P");
  EXPECT_EQ(CharaParamGet(nullptr, 0, 1905, nullptr, buf, sizeof buf), 0);
  EXPECT_EQ(CharaParamGet(nullptr, 0, 1902, nullptr, buf, 0), 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{BadParam(), BadParam()}));
}

TEST_F(CharaSlotsTest, PlacingAndRemoving) {
  // CharaSet: an unknown id or a bad direction leaves the slot empty.
  areatest::UnitPut(4, 1, 1, 0);
  EXPECT_EQ(CharaSet(nullptr, 4, 1, 1, 0, 99), 0);
  // The slot is emptied even though the call fails; the unit that stood there is not put back.
  EXPECT_EQ(CharaSlotsGet()[4].flags, 0u);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Sjis("セット情報に存在しないID です。")});
  areatest::UnitPut(4, 1, 1, 0);
  EXPECT_EQ(CharaSet(nullptr, 4, 1, 1, 4, 99), 0);
  EXPECT_EQ(CharaSlotsGet()[4].flags, 0u);
  // CharaSetCustom: colour as given or the default.
  ASSERT_EQ(CharaSetCustom(nullptr, 6, 16, 16, 3, "PRE", 1, 2, 3, 4, 10, 20, 256), 1);
  const CharaSlot& s = CharaSlotsGet()[6];
  EXPECT_EQ(s.flags, kCharaUsed | kCharaOnMap);
  EXPECT_EQ(s.data.charaId, -1);
  // 256 does not fit a colour byte, and one such component replaces the whole colour: the valid 10
  // and 20 are dropped too.
  EXPECT_EQ((std::vector<int>{s.data.through[0], s.data.through[1], s.data.through[2]}),
            (std::vector<int>{0, 255, 255}));
  // Cell 16 was accepted above, so 17 is the first column off the grid. The failed call also
  // empties the slot that was just filled.
  EXPECT_EQ(CharaSetCustom(nullptr, 6, 17, 16, 3, "PRE", 1, 2, 3, 4, 10, 20, 30), 0);
  EXPECT_EQ(CharaSlotsGet()[6].flags, 0u);
  Boxes();
  // Remove releases the sprite even for an empty slot, and empties a used one.
  int releases = 0;
  // The lambda can use a static without capturing it; the pointer is aimed at this run's local
  // counter before the hook is installed.
  static int* counter;
  counter = &releases;
  CharaDispHooksGet().spriteRelease = [](plat::Window*, int32_t) { ++*counter; };
  areatest::UnitPut(2, 0, 0, 0);
  EXPECT_EQ(CharaRemove(nullptr, 2), 1);
  EXPECT_EQ(CharaRemove(nullptr, 2), 1);
  // One release comes from placing the unit and one from each CharaRemove, the second of them on
  // an empty slot.
  EXPECT_EQ(releases, 3);  // placing removes first, too
  EXPECT_EQ(CharaSlotsGet()[2].flags, 0u);
  EXPECT_EQ(CharaRemove(nullptr, -1), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Range()});
}

TEST_F(CharaSlotsTest, TurningMovingAndFinding) {
  areatest::UnitPut(0, 5, 5, 0, 0, 0);
  // Unit 0 stands at (5, 5) and turns along the longer axis: (6, 3) is 1 across and 2 up, so it
  // faces 0. On a tie the horizontal axis wins, (7, 7) giving 1 and (3, 7) giving 3; the same cell
  // gives 1.
  struct Case {
    int bx, by;
    int32_t dir;
  } cases[] = {{5, 2, 0}, {5, 9, 2}, {8, 5, 1}, {1, 5, 3}, {7, 7, 1}, {3, 7, 3}, {5, 5, 1}, {6, 3, 0}};
  for (const Case& c : cases) {
    areatest::UnitPut(1, c.bx, c.by, 1);
    const int32_t before = CharaSlotsGet()[0].dir;
    EXPECT_EQ(CharaDirToCharaSet(nullptr, 0, 1), before);
    EXPECT_EQ(CharaSlotsGet()[0].dir, c.dir) << c.bx << "," << c.by;
  }
  EXPECT_EQ(CharaDirToCharaSet(nullptr, 0, 2), -1);
  EXPECT_EQ(CharaDirSet(nullptr, 0, 4), -1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Unused(), Range()}));
  // The result is the previous direction, 0 from the last case above, so 0 is not a failure here;
  // failure is -1. CharaPosSet instead returns 1 or 0.
  EXPECT_EQ(CharaDirSet(nullptr, 0, 2), 0);
  EXPECT_EQ(CharaPosSet(nullptr, 0, 9, 9, 3), 1);
  EXPECT_EQ(CharaPosSet(nullptr, 0, 9, 17, 3), 0);
  EXPECT_EQ(CharaSlotsGet()[0].x, 9);
  // Finding: the lowest slot in use on the cell, on the map or not.
  areatest::UnitPut(7, 9, 9, 0);
  CharaSlotsGet()[0].flags &= ~kCharaOnMap;
  // Slots 0 and 7 both stand on (9, 9), and slot 0 wins although its on-map flag was just cleared.
  EXPECT_EQ(CharaGridFind(nullptr, 9, 9), 0);
  // An empty cell gives -1 silently, while a cell off the grid gives -1 with a range message; only
  // the second adds a box.
  EXPECT_EQ(CharaGridFind(nullptr, 0, 0), -1);
  EXPECT_EQ(CharaGridFind(nullptr, -1, 0), -1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Range(), Range()}));
}

TEST_F(CharaSlotsTest, MapEvents) {
  // Event i goes to cell (i, 0) and lands in entry i, which the checks on entry 3 below rely on.
  for (int i = 0; i < kMapEvents; ++i) ASSERT_EQ(MapEventSet(nullptr, i, 0, 4000 + i, "E", 0), 1);
  // A full table still replaces the event of a cell.
  EXPECT_EQ(MapEventSet(nullptr, 3, 0, 5000, "NEW", kMapEventStopBit), 1);
  EXPECT_EQ(MapEventsGet()[3].code, 5000);
  EXPECT_EQ(MapEventsGet()[3].flags, kMapEventUsed | kMapEventStopBit);
  EXPECT_EQ(MapEventSet(nullptr, 0, 1, 4000, "E", 0), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Sjis("必要なバッファがいっぱいです。")});
  // Clearing keeps position and name.
  EXPECT_EQ(MapEventSet(nullptr, 3, 0, -1, nullptr, 0), 1);
  EXPECT_EQ(MapEventsGet()[3].flags, 0);
  EXPECT_EQ(MapEventsGet()[3].code, 0);
  EXPECT_EQ(MapEventsGet()[3].x, 3);
  EXPECT_STREQ(MapEventsGet()[3].name, "NEW");
  // The entry still holds x = 3, yet clearing again fails: an entry counts for its cell only while
  // its used flag is set.
  EXPECT_EQ(MapEventSet(nullptr, 3, 0, -1, nullptr, 0), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Sjis("イベントはセットされていません。")});
  // Codes below 4000 (as 16 bits), flag bit 0 and cells off the grid are refused.
  EXPECT_EQ(MapEventSet(nullptr, 3, 3, 3999, "E", 0), 0);
  // The low 16 bits of this code are 100, so it fails the limit although the full number is far
  // above 4000.
  EXPECT_EQ(MapEventSet(nullptr, 3, 3, 0x10000 + 100, "E", 0), 0);
  EXPECT_EQ(MapEventSet(nullptr, 3, 3, 4000, "E", 1), 0);
  EXPECT_EQ(MapEventSet(nullptr, 3, 17, 4000, "E", 0), 0);
  EXPECT_EQ(Boxes().size(), 4u);
  // 65535 is a valid code and must not be mistaken for -1, the value that clears an event.
  EXPECT_EQ(MapEventSet(nullptr, 3, 3, 0xFFFF, nullptr, 0), 1);  // 65535 as unsigned 16 bits
  // The new event took entry 3, freed above, so its y changed from 0 to 3.
  EXPECT_EQ(MapEventsGet()[3].y, 3);
}

TEST_F(CharaSlotsTest, SaveWithoutMapOrWithWrongSizes) {
  // The 0xAA filling shows that a failed save zeroes the buffers and does not leave them
  // untouched.
  std::vector<uint8_t> ev(kMapEventsBytes, 0xAA), sl(kCharaSlotsBytes, 0xAA);
  EXPECT_EQ(MapStateSave(nullptr, ev.data(), ev.size(), sl.data(), sl.size()), 0);
  EXPECT_EQ(ev, std::vector<uint8_t>(kMapEventsBytes, 0));
  EXPECT_EQ(sl, std::vector<uint8_t>(kCharaSlotsBytes, 0));
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  std::vector<uint8_t> small(100, 0xAA);
  // The short buffer is cleared over its own 100 bytes only. A wrong size raises a box, while
  // saving without a map stays silent.
  EXPECT_EQ(MapStateSave(nullptr, ev.data(), ev.size(), small.data(), small.size()), 0);
  EXPECT_EQ(small, std::vector<uint8_t>(100, 0));
  EXPECT_EQ(Boxes(), std::vector<std::string>{Sjis("不正なアクセスです。")});
}

class MapStateTest : public CharaSlotsTest {
 protected:
  std::vector<uint8_t> ev = std::vector<uint8_t>(kMapEventsBytes),
                       sl = std::vector<uint8_t>(kCharaSlotsBytes);
  int32_t word = 0;
  // The base SetUp must run first for the hooks and MapInit, and a map must be loaded before the
  // save, which otherwise returns 0. Slots 0 and 31 and cell (16, 16) cover the ends of the tables
  // and the grid.
  void SetUp() override {
    CharaSlotsTest::SetUp();
    InstallMap(12);
    ASSERT_EQ(MapLoad(nullptr, 12), 1);
    areatest::UnitPut(0, 3, 4, 0, kCharaMarked, 2);
    CharaParamSet(nullptr, 0, 1902, 0, "HERO", nullptr);
    CharaParamSet(nullptr, 0, 1027, 6, nullptr, nullptr);
    CharaParamSet(nullptr, 0, 1070, 2, nullptr, nullptr);
    areatest::UnitPut(31, 16, 16, 1, kCharaDown, 3);
    CharaParamSet(nullptr, 31, 1904, 0, "STEP", nullptr);
    MapEventSet(nullptr, 5, 6, 4321, "GATE", kMapEventTouchBit);
    MapEventSet(nullptr, 7, 7, 4322, "OLD", 0);
    MapEventSet(nullptr, 7, 7, -1, nullptr, 0);  // cleared: stale position and name stay
    g_shown = 1;
    // The result packs the map number 12 into the low bits under two state bits, 0x3000C in all;
    // g_shown has to be 1 before this call to get it.
    word = MapStateSave(nullptr, ev.data(), ev.size(), sl.data(), sl.size());
    ASSERT_EQ(word, 12 | 0x10000 | 0x20000);
    Boxes();
  }
  // The tables as they stand, stored.
  std::vector<uint8_t> Tables() {
    // Both tables are joined into one vector in stored form, so a single comparison covers every
    // stored byte, including the stale ones of a cleared event.
    std::vector<uint8_t> e(kMapEventsBytes), s(kCharaSlotsBytes);
    for (int i = 0; i < kMapEvents; ++i) MapEventWrite(MapEventsGet()[i], e.data() + i * kMapEventSize);
    for (int i = 0; i < kCharaSlots; ++i) CharaSlotWrite(CharaSlotsGet()[i], s.data() + i * kCharaSlotSize);
    e.insert(e.end(), s.begin(), s.end());
    return e;
  }
};

TEST_F(MapStateTest, SaveLoadSaveGivesTheSameBytes) {
  // Pinned fields of the stored form.
  EXPECT_EQ(plat::LoadU32(sl.data()), kCharaUsed | kCharaOnMap | kCharaMarked);
  EXPECT_EQ(plat::LoadU32(sl.data() + 4), 3u);
  EXPECT_EQ(plat::LoadU32(sl.data() + 12), 2u);
  // The character row starts at byte 42 of the slot and NAME at byte 170 of the row. Reading it as
  // a C string also relies on the stored NUL.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sl.data() + 42 + 170)), "HERO");
  EXPECT_EQ(ev[0], kMapEventUsed | kMapEventTouchBit);
  EXPECT_EQ(plat::LoadU16(ev.data() + 2), 4321);
  EXPECT_EQ(plat::LoadU16(ev.data() + 40 + 4), 7);  // the cleared entry keeps its position
  EXPECT_EQ(ev[40], 0);

  // Releasing the map first means the comparison below can only succeed if the load restores the
  // contents.
  MapRelease(nullptr);
  g_shown = 0;
  g_draws = 0;
  ASSERT_EQ(MapStateLoad(nullptr, static_cast<uint32_t>(word), ev.data(), ev.size(), sl.data(), sl.size()),
            1);
  EXPECT_EQ(MapNoGet(), 12);
  EXPECT_EQ(g_dispSets, 1);
  // One draw each for slots 0 and 31.
  EXPECT_EQ(g_draws, 2);  // every unit in use
  // The show request was only recorded by the hook, so the shown state is set by hand; the second
  // save could not return the same word otherwise.
  g_shown = 1;
  std::vector<uint8_t> ev2(kMapEventsBytes), sl2(kCharaSlotsBytes);
  EXPECT_EQ(MapStateSave(nullptr, ev2.data(), ev2.size(), sl2.data(), sl2.size()), word);
  EXPECT_EQ(ev2, ev);
  EXPECT_EQ(sl2, sl);
  // Without the map bit only the release happens.
  EXPECT_EQ(MapStateLoad(nullptr, 0, ev.data(), ev.size(), sl.data(), sl.size()), 1);
  // The call returns 1 although nothing was loaded: the old map is gone and its unit slots are
  // empty.
  EXPECT_EQ(MapNoGet(), -1);
  EXPECT_EQ(CharaSlotsGet()[0].flags, 0u);
}

TEST_F(MapStateTest, HostileRecordsAreRefusedWithoutChange) {
  struct Hostile {
    const char* what;
    std::function<void(std::vector<uint8_t>& e, std::vector<uint8_t>& s)> spoil;
  };
  const size_t row = 42;  // the character row inside slot 0
  // Each case damages one field of an otherwise valid record, so a wrong acceptance points at one
  // check. The direction case uses slot 31 to show that the checks reach the last slot. The text
  // cases fill the whole field, which leaves no room for a NUL.
  const std::vector<Hostile> cases = {
      {"x = 17", [](auto&, auto& s) { plat::StoreU32(s.data() + 4, 17); }},
      {"y = -1", [](auto&, auto& s) { plat::StoreU32(s.data() + 8, 0xFFFFFFFF); }},
      {"direction 9", [](auto&, auto& s) { plat::StoreU32(s.data() + kCharaSlotSize * 31 + 12, 9); }},
      {"unterminated NAME", [&](auto&, auto& s) { std::memset(s.data() + row + 170, 'A', 32); }},
      {"unterminated PREFIX", [&](auto&, auto& s) { std::memset(s.data() + row + 4, 'A', 32); }},
      {"unterminated SENAME", [&](auto&, auto& s) { std::memset(s.data() + row + 54, 'A', 64); }},
      {"PREFIX ..\\x", [&](auto&, auto& s) { std::memcpy(s.data() + row + 4, "..\\x", 5); }},
      {"attack count 5", [&](auto&, auto& s) { plat::StoreU32(s.data() + row + 130, 5); }},
      {"COMMAND2 6", [&](auto&, auto& s) { s[row + 167] = 6; }},
      {"event x = 17", [](auto& e, auto&) { plat::StoreU16(e.data() + 4, 17); }},
      {"event code 3999", [](auto& e, auto&) { plat::StoreU16(e.data() + 2, 3999); }},
      {"unterminated event name", [](auto& e, auto&) { std::memset(e.data() + 8, 'N', 32); }},
  };
  // One snapshot is enough for the whole loop, since no refused load may change the tables.
  const std::vector<uint8_t> before = Tables();
  for (const Hostile& h : cases) {
    // Fresh copies keep the damage of one case out of the next.
    std::vector<uint8_t> e = ev, s = sl;
    h.spoil(e, s);
    EXPECT_EQ(MapStateLoad(nullptr, static_cast<uint32_t>(word), e.data(), e.size(), s.data(), s.size()), 0)
        << h.what;
    EXPECT_EQ(Boxes(), std::vector<std::string>{Sjis("不正なアクセスです。")}) << h.what;
    EXPECT_EQ(MapNoGet(), 12) << h.what;  // the map stays loaded
    EXPECT_EQ(Tables(), before) << h.what;
  }
  // A cleared event's stale bytes are not checked, and the record is accepted.
  std::vector<uint8_t> e = ev;
  // Entry 1 is the cleared event; x = 300 and a name without a NUL would be refused if its used
  // flag were set.
  plat::StoreU16(e.data() + 40 + 4, 300);
  std::memset(e.data() + 40 + 8, 'Z', 32);
  EXPECT_EQ(MapStateLoad(nullptr, static_cast<uint32_t>(word), e.data(), e.size(), sl.data(), sl.size()), 1);
  // Wrong sizes change nothing either.
  EXPECT_EQ(MapStateLoad(nullptr, static_cast<uint32_t>(word), e.data(), 639, sl.data(), sl.size()), 0);
  // The sizes are checked before the current map is released, so the map from the accepted load is
  // still there.
  EXPECT_EQ(MapNoGet(), 12);
}

}  // namespace
