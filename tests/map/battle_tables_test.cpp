// The character and motion table loaders (their columns, defaults, checks and exact report texts), the
// stored form of a character row, the look-ups and the script's motion queries.
#include "map/battle_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/format.h"
#include "lib/csv_writer.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "support/captures.h"

namespace {

using namespace zek;
using kesttools::CsvRow;
using plat::Sjis;

// A CSV file from rows written in UTF-8.
std::string Csv(const std::vector<CsvRow>& rows, const char* lineEnd = "\r\n") {
  std::vector<CsvRow> sjis;
  for (const auto& row : rows) {
    CsvRow out;
    // The loaders read Shift-JIS, so each cell is converted; a cell that cannot be converted goes
    // in unchanged.
    for (const auto& cell : row) out.push_back(plat::Utf8ToSjis(cell).value_or(cell));
    sjis.push_back(out);
  }
  // With "\n" as the line end the loader sees no row end. Six header cells and six row cells then
  // merge into one header line of 11 cells, with "FRAME_H" and "1" sharing cell 6, which is why
  // that case reports cells 6 to 11 and then a missing FRAME_H at 12.
  const auto bytes = kesttools::CsvFileMake(sjis, lineEnd);
  return std::string(bytes.begin(), bytes.end());
}

// The first row is taken by value, so shared headers such as kCharaHead stay unchanged. Appended
// cells continue the numbering: the first one after kCharaHead is cell 7, after kMotionHead cell
// 10.
CsvRow Join(CsvRow a, const CsvRow& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One expected loader message. Line and cell count from 1, and comment or blank lines count as
// lines too. The key is the column name shown under the message, or null where the loader names
// none.
struct Report {
  const char* message;  // UTF-8
  const char* key;      // or nullptr
  int line;
  int cell;
  int code;
};

// The whole box text of a loader report.
std::string BoxText(const Report& r, const char* file) {
  // Only the message is converted to Shift-JIS; the key is plain ASCII and gets a line of its own
  // when there is one.
  std::string text = Sjis(r.message);
  if (r.key) text += std::string("\n") + r.key;
  const std::string report =
      StrFormat("%s\n\nFILE:%s\nLINE:%d\nCELL:%d\nCODE:%d\n", text.c_str(), file, r.line, r.cell, r.code);
  // The error box wraps the report and repeats the code in decimal and hex, so code 2014 ends up
  // as "2014 (0x000007DE)". The fixed path text after it is part of the comparison.
  return StrFormat("%s\n\n%d (0x%08X)\n..\\user\\map\\map", report.c_str(), r.code,
                   static_cast<unsigned>(r.code));
}

// Runs one of the two loaders on the text as raw bytes with an explicit length. The name is what a
// report prints after "FILE:".
int Load(bool motion, const std::string& file, const char* name = "TEST") {
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  return motion ? MotionTableLoad(nullptr, bytes, file.size(), name)
                : CharaTableLoad(nullptr, bytes, file.size(), name);
}

// The tests join optional columns after these six, and CharaRow fills the six in the same order,
// so the two must change together.
const CsvRow kCharaHead = {"CHARAID", "PREFIX", "FRAME_X", "FRAME_Y", "FRAME_W", "FRAME_H"};
CsvRow CharaRow(const char* id) {
  return {id, "K", "0", "0", "64", "96"};
}
// THROUGH has to stand in the header even though its cells may be empty, as they are in MotionRow.
const CsvRow kMotionHead = {"MOTIONID", "FILENO",  "NAME",    "TYPE",   "FRAME_X",
                            "FRAME_Y",  "FRAME_W", "FRAME_H", "THROUGH"};
CsvRow MotionRow(const char* id) {
  return {id, "-1", "斬り", "ソード", "0", "0", "32", "32", ""};
}

// Both tables and the engine state are global and a load appends to what is there, so the tables
// are emptied before and after each test. Otherwise rows from one test would show up as duplicate
// ids in the next.
class BattleTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineStateReset();
    plat::BoxScriptClear();
    plat::BoxLogTake();
    CharaTableClear();
    MotionTableClear();
  }
  void TearDown() override {
    CharaTableClear();
    MotionTableClear();
    EngineStateReset();
  }
  // Reading the texts also empties the log, so each call returns just the boxes shown since the
  // last one.
  static std::vector<std::string> BoxTexts() { return testsup::BoxTexts(); }
};

TEST_F(BattleTablesTest, CharaRowsColumnsAndDefaults) {
  // The header is found after a comment line, in any letter case, and "attack2 extra" counts as
  // ATTACK2 because the text after the space is dropped. The column with an empty name swallows
  // "ignored". The second row ends at cell 11, its ATTACK2, so later columns take their defaults.
  // The empty row and the one starting with a slash load nothing.
  const std::string file = Csv({
      {"/ a comment line", "anything"},
      {"CharaId",  "prefix",  "FRAME_X",  "FRAME_Y",       "FRAME_W", "FRAME_H", "HP",
       "NAME",     "THROUGH", "COMMAND1", "attack2 extra", "ATTACK0", "",        "DAMAGE",
       "MOVESTEP", "SENAME",  "ARMNAME",  "STR",           "DEF",     "DEX",     "CHA"},
      {"1",    "KES", "-2", "3",       "64", "96", "0x10078",    "ケスト", " 10 / 20 / 30 ",
       "慎重", "15",  "11", "ignored", "-5", "4",  "\\SE\\STEP", "剣",     "1",
       "2",    "3",   "4"},
      {},
      {"2", "B", "0", "0", "8", "8", "", "", "", "", "22"},
      {"/x", "3", "x"},
  });
  EXPECT_EQ(Load(false, file), 1);
  EXPECT_TRUE(BoxTexts().empty());
  ASSERT_EQ(CharaTableGet().count, 2);

  const CharaData& a = *CharaDataAt(0);
  EXPECT_EQ(a.charaId, 1);
  EXPECT_STREQ(a.prefix, "KES");
  EXPECT_EQ(a.frameX, -2);
  EXPECT_EQ(a.frameW, 64);
  // 0x10078 does not fit the 16-bit field; 0x10078 & 0xFFFF leaves 0x78, which is 120.
  EXPECT_EQ(a.hp, 0x78);  // low 16 bits
  EXPECT_EQ(std::string(a.name), Sjis("ケスト"));
  EXPECT_EQ(a.through[0], 10);
  EXPECT_EQ(a.through[1], 20);
  EXPECT_EQ(a.through[2], 30);
  EXPECT_EQ(a.command1, 3);
  EXPECT_EQ(a.command2, 4);  // defaults
  EXPECT_EQ(a.command3, 1);
  EXPECT_EQ(a.attackCount, 2);  // column order: ATTACK0 before ATTACK2
  // The given attacks are packed from index 0 in order of their number, not of their column:
  // ATTACK2 stands one column before ATTACK0, yet 11 from ATTACK0 comes first. The absent ATTACK1
  // leaves no gap.
  EXPECT_EQ(a.attack[0], 11);
  EXPECT_EQ(a.attack[1], 15);
  EXPECT_EQ(a.damageMotion, -5);
  // The header has no columns for these three motions, so 91, 92 and 99 are defaults, while DAMAGE
  // was given as -5 and keeps its sign.
  EXPECT_EQ(a.guardMotion, 91);
  EXPECT_EQ(a.dodgeMotion, 92);
  EXPECT_EQ(a.recoverMotion, 99);
  EXPECT_EQ(a.moveStep, 4);
  EXPECT_STREQ(a.seName, "\\SE\\STEP");
  EXPECT_EQ(a.str, 1);
  EXPECT_EQ(a.cha, 4);

  const CharaData& b = *CharaDataAt(1);
  EXPECT_EQ(b.hp, 0);
  // An empty colour cell means 0/255/255, not three zeros.
  EXPECT_EQ(b.through[0], 0);
  EXPECT_EQ(b.through[1], 255);
  EXPECT_EQ(b.through[2], 255);
  EXPECT_EQ(b.command1, 1);
  EXPECT_EQ(b.attackCount, 1);  // ATTACK2 alone comes first
  EXPECT_EQ(b.attack[0], 22);
  EXPECT_EQ(b.attack[1], 0);

  // The look-up returns the row index and not the id: id 2 sits at index 1. Misses give -1, and
  // CharaDataAt turns -1 and any index from count upward into null.
  EXPECT_EQ(CharaDataFind(2), 1);
  EXPECT_EQ(CharaDataFind(3), -1);
  EXPECT_EQ(CharaDataAt(2), nullptr);
  EXPECT_EQ(CharaDataAt(-1), nullptr);
}

TEST_F(BattleTablesTest, CharaStoredForm) {
  CharaData d;
  // The values are chosen so that byte order and field width show up in the stored bytes: four
  // different bytes in the id, negative numbers, and 0x1234 in a 16-bit field.
  d.charaId = 0x01020304;
  std::strcpy(d.prefix, "KES");
  d.frameX = -2, d.frameY = 3, d.frameW = 64, d.frameH = 0x1234;
  d.through[0] = 10, d.through[1] = 20, d.through[2] = 30;
  d.moveFrame = 5, d.moveStep = 6, d.moveTime = 7;
  std::strcpy(d.seName, "SE");
  d.hp = 120, d.str = 1, d.def = 2, d.dex = 3, d.cha = 4, d.freeValue = -1;
  d.attackCount = 2, d.attack[0] = 11, d.attack[1] = 15;
  d.damageMotion = 90, d.guardMotion = 91, d.dodgeMotion = 92, d.recoverMotion = 99;
  d.command1 = 3, d.command2 = 4, d.command3 = 1;
  std::strcpy(d.name, "N");
  std::strcpy(d.armName, "W");
  uint8_t out[kCharaDataSize + 1];
  // A guard byte just past the row catches a write that runs over its end.
  out[kCharaDataSize] = 0xEE;
  CharaDataWrite(d, out);
  EXPECT_EQ(out[kCharaDataSize], 0xEE);  // exactly 234 bytes
  struct Pin {
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  // The fields follow one another without alignment gaps here: the 32-byte prefix fills 4 to 35,
  // the four frame numbers 36 to 43, the 64-byte sound name 54 to 117, so hp starts at 118. The
  // attack count at 130 takes four bytes and is followed by four 4-byte motions, which end at 149;
  // the two unused ones are stored as 0.
  const std::vector<Pin> pins = {
      {0, {0x04, 0x03, 0x02, 0x01}},
      {4, {'K', 'E', 'S', 0}},
      {35, {0}},
      {36, {0xFE, 0xFF, 3, 0, 64, 0, 0x34, 0x12}},
      {44, {10, 20, 30, 0}},
      {48, {5, 0, 6, 0, 7, 0}},
      {54, {'S', 'E', 0}},
      {118, {120, 0, 1, 0, 2, 0, 3, 0, 4, 0}},
      {128, {0xFF, 0xFF}},
      {130, {2, 0, 0, 0, 11, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {150, {90, 0, 0, 0, 91, 0, 0, 0, 92, 0, 0, 0, 99, 0, 0, 0}},
      {166, {3, 4, 1, 0, 'N', 0}},
      {202, {'W', 0}},
      {233, {0}},
  };
  for (const auto& p : pins) {
    SCOPED_TRACE(p.offset);
    EXPECT_EQ(std::vector<uint8_t>(out + p.offset, out + p.offset + p.bytes.size()), p.bytes);
  }

  CharaData back;
  // Reading the row and writing it again must give the same bytes, which also covers the bytes
  // that no pin looks at.
  ASSERT_TRUE(CharaDataRead(out, &back));
  uint8_t again[kCharaDataSize];
  CharaDataWrite(back, again);
  EXPECT_EQ(std::memcmp(out, again, kCharaDataSize), 0);

  // Hostile stored rows: texts without a NUL are cut; an attack count outside 0-4 is refused.
  std::memset(out + 4, 'A', 32);
  // The 32 letters fill the whole prefix field, zero byte included. The reader still ends the text
  // inside the field, so 31 letters remain.
  ASSERT_TRUE(CharaDataRead(out, &back));
  EXPECT_EQ(std::strlen(back.prefix), 31u);
  out[130] = 5;
  EXPECT_FALSE(CharaDataRead(out, &back));
  // Four 0xFF bytes read as -1, so the count must be checked at its lower end as well as against
  // 4.
  out[130] = 0xFF, out[131] = 0xFF, out[132] = 0xFF, out[133] = 0xFF;
  EXPECT_FALSE(CharaDataRead(out, &back));
}

TEST_F(BattleTablesTest, MotionRowsFramesAndTrace) {
  // The trace flag and the ring have to be in place before the load, because the lines checked
  // below are written while rows are read.
  Engine().flags = kEngineTraceLines | kEngineDebugMode;
  DebugTraceRingCreate();
  // Frame lengths 100 and -50 become start times: the sign is dropped, giving 0, 100 and an end
  // entry at 150. With no impact column the impact time is that total, and the empty EFFECT_TIME
  // follows the impact time.
  const std::string file = Csv({
      Join(kMotionHead, {"FRAMETIME0", "FRAMETIME1", "FRAMETIME2", "SPECIAL", "RANGE", "TARGET", "FILENAME",
                         "EFFECT_TIME", "SETIME", "SENAME"}),
      Join(MotionRow("10"), {"100", "-50", "", "特殊", "射程３", "全", "SLASH", "", "20", "\\SE\\HIT"}),
      Join(MotionRow("11"), {"10", "0", "30"}),
      Join(MotionRow("-1"), {}),
  });
  EXPECT_EQ(Load(true, file), 1);
  EXPECT_TRUE(BoxTexts().empty());
  ASSERT_EQ(MotionTableGet().count, 3);

  const MotionData& m = *MotionDataAt(0);
  EXPECT_EQ(m.motionId, 10);
  EXPECT_EQ(m.fileNo, -1);
  EXPECT_STREQ(m.fileName, "SLASH");
  EXPECT_EQ(std::string(m.name), Sjis("斬り"));
  EXPECT_EQ(m.type, 5);
  // The digit in the range word is full-width, and the loader takes it like a plain 3.
  EXPECT_EQ(m.range, 3);
  EXPECT_EQ(m.target, 2);
  EXPECT_EQ(m.flags, 1u);
  EXPECT_EQ(m.through[1], 255);  // THROUGH in the header but not given
  EXPECT_EQ(m.frameCount, 3);
  EXPECT_EQ(m.frameTimes[0], 0);
  EXPECT_EQ(m.frameTimes[1], 100);
  EXPECT_EQ(m.frameTimes[2], 150);
  EXPECT_EQ(m.impactTime, 150);
  EXPECT_EQ(m.effectTime, 150);
  EXPECT_EQ(m.effectMotion, -1);
  EXPECT_EQ(m.seTime, 20);
  EXPECT_STREQ(m.seName, "\\SE\\HIT");

  const MotionData& z = *MotionDataAt(1);  // a zero frame time ends the frames
  // The lengths are 10, 0, 30. Reading stops at the 0, so the 30 is lost and the entries are 0 and
  // the end at 10.
  EXPECT_EQ(z.frameCount, 2);
  EXPECT_EQ(z.frameTimes[1], 10);
  EXPECT_EQ(z.frameTimes[2], 0);
  EXPECT_EQ(z.flags, 0u);
  EXPECT_EQ(z.range, 0);
  EXPECT_EQ(z.target, 1);
  // A motion id of -1 is accepted, unlike 0 or less in the character table's key tests, where 0 is
  // refused.
  const MotionData& e = *MotionDataAt(2);  // no frames: only the end entry
  EXPECT_EQ(e.frameCount, 1);
  EXPECT_EQ(e.impactTime, 0);

  DebugTraceRing* ring = DebugTraceRingGet();
  ASSERT_NE(ring, nullptr);
  // Each row traces its id, its entry count and all 16 time slots, unused ones as 0, in the order
  // the rows were loaded.
  EXPECT_STREQ(ring->lines[0], "MID:10  3(0,100,150,0,0,0,0,0,0,0,0,0,0,0,0,0)");
  EXPECT_STREQ(ring->lines[2], "MID:-1  1(0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0)");
  DebugTraceRingFree();

  // Sixteen frames: sixteen entries and no end entry; the impact time defaults to the total.
  CsvRow head = Join(kMotionHead, {"IMPACT_TIME"});
  CsvRow row = Join(MotionRow("12"), {""});
  // The 16 columns are added from 15 down to 0, each with length 10, so the last frame starts at
  // 15 * 10 = 150 and the total is 160. That total has no slot left in the time array and is seen
  // only through the impact time.
  for (int i = 15; i >= 0; --i) {
    head.push_back(StrFormat("FRAMETIME%d", i));
    row.push_back("10");
  }
  head.push_back("EFFECT_TIME");
  row.push_back("");
  EXPECT_EQ(Load(true, Csv({head, row, Join(MotionRow("13"), {"7"})})), 1);
  EXPECT_TRUE(BoxTexts().empty());
  // This load appended to the rows already in the table, so the new ones are looked up by id and
  // not by a fixed index.
  const MotionData& s = *MotionDataAt(MotionDataFind(12));
  EXPECT_EQ(s.frameCount, 16);
  EXPECT_EQ(s.frameTimes[15], 150);
  EXPECT_EQ(s.impactTime, 160);
  EXPECT_EQ(s.effectTime, 160);
  EXPECT_EQ(MotionDataAt(MotionDataFind(13))->impactTime, 7);
  // The effect time takes over a given impact time too, not just the default total.
  EXPECT_EQ(MotionDataAt(MotionDataFind(13))->effectTime, 7);

  MotionTableClear();
  EXPECT_EQ(MotionTableGet().count, 0);
  // Clearing wipes the rows themselves as well as the count, so no old id can be found in them.
  EXPECT_EQ(MotionTableGet().rows[0].motionId, 0);
  EXPECT_EQ(MotionDataFind(10), -1);
}

// result is the loader's return value and count the number of rows kept. The two are independent:
// a load that stops with 0 keeps the rows read before the fault, and one that returns 1 may have
// dropped bad rows. The reports are listed in the order the boxes appear.
struct FaultCase {
  const char* name;
  bool motion;
  std::string file;
  int result;
  int count;
  std::vector<Report> reports;
};

constexpr const char* kBad = "セルの値が不正です。";
constexpr const char* kNeed = "必要な項目が設定されていません。";
constexpr const char* kLine = "行が不正です。";
constexpr const char* kIdErr = "ID 文字列のエラーです。";

TEST_F(BattleTablesTest, LoaderFaultsAndReports) {
  // A 32-byte text field holds 31 bytes and a zero byte, so 32 letters are one too many and
  // longText.substr(1) just fits.
  const std::string longText(32, 'p');
  const CsvRow charaHead2 = Join(kCharaHead, {"NAME", "ARMNAME", "SENAME"});
  const CsvRow motionHead2 = Join(kMotionHead, {"FILENAME", "RANGE", "TARGET", "SPECIAL", "SETIME", "SENAME",
                                                "IMPACT_TIME", "EFFECT_TIME", "EFFECT_MOTION", "FRAMETIME0"});
  const CsvRow motionRow2 = Join(MotionRow("10"), {"", "", "", "", "", "", "", "", "", ""});
  // Starts from a valid row and replaces one cell, numbered from 1 as in the reports. All these
  // rows share id 10, which works because a refused row is not stored and so never counts as a
  // duplicate; only the last row in the list loads.
  auto m2 = [&](int cell, const std::string& text) {
    CsvRow r = motionRow2;
    r[cell - 1] = text;
    return r;
  };
  // Return 0 means the load stopped: a broken line, a repeated or missing header, a doubled
  // column, or a row before the header. Bad cells, bad ids and unknown column names are reported
  // and the load goes on with 1. A doubled column is reported one cell past itself: the second
  // "hp" is cell 8 and the report says 9. Missing required cells are reported one past the last
  // cell read, so a row of four cells gives 5, and a cell starting with a slash counts as not
  // given.
  std::vector<FaultCase> cases = {
      {"second header",
       false,
       Csv({kCharaHead, CharaRow("1"), kCharaHead}),
       0,
       1,
       {{"ID 文字列は既に初期化されています。", nullptr, 3, 1, 2014}}},
      {"header text after a quote",
       false,
       "CHARAID,\"PREFIX\"x,FRAME_X\r\n",
       0,
       0,
       {{kLine, nullptr, 1, 2, 2024}}},
      {"header keys",
       false,
       Csv({Join(kCharaHead, {"FOO", "ATTACKx", "ATTACK4", "Attack"}), CharaRow("1")}),
       1,
       1,
       {{kIdErr, nullptr, 1, 7, 2055},
        {kIdErr, nullptr, 1, 8, 2046},
        {kIdErr, nullptr, 1, 9, 2049},
        {kIdErr, nullptr, 1, 10, 2046}}},
      {"header of 129 cells",
       false,
       Csv({[&] {
              CsvRow h = kCharaHead;
              // Six names and 122 empty cells fill the limit of 128. Empty names cause no report,
              // so the one box comes from cell 129, and the load still goes on.
              h.resize(128, "");
              h.push_back("FOO");  // never read
              return h;
            }(),
            CharaRow("1")}),
       1,
       1,
       {{"行内のセルが多すぎます。", nullptr, 1, 129, 2074}}},
      {"column twice",
       false,
       Csv({Join(kCharaHead, {"HP", "hp"})}),
       0,
       0,
       {{"ID 文字列が重複しています。", "HP", 1, 9, 2089}}},
      {"numbered column twice",
       false,
       Csv({Join(kCharaHead, {"ATTACK1", "attack 1"})}),
       0,
       0,
       {{"ID 文字列が重複しています。", "ATTACK", 1, 9, 2089}}},
      {"key column twice",
       false,
       Csv({Join(kCharaHead, {"CHARAID"})}),
       0,
       0,
       {{"ID 文字列が重複しています。", "CHARAID", 1, 8, 2089}}},
      {"header column missing",
       false,
       Csv({{"CHARAID", "FRAME_X", "FRAME_Y", "FRAME_H"}}),
       0,
       0,
       {{"ID 文字列が足りません。", "PREFIX", 1, 5, 2142}}},
      {"row before the header",
       false,
       Csv({{"ID", "PREFIX"}, kCharaHead}),
       0,
       0,
       {{"ID 文字列が未初期化です。", nullptr, 1, 1, 2177}}},
      {"key column",
       false,
       Csv({{"/c"},
            {},
            kCharaHead,
            CharaRow("abc"),
            CharaRow("12x"),
            CharaRow("0"),
            CharaRow("1"),
            CharaRow("1")}),
       1,
       1,
       {{kBad, "CHARAID", 4, 1, 2213},
        {kBad, nullptr, 5, 1, 2218},
        {kBad, "CHARAID", 6, 1, 2225},
        {"ID が重複しています。", nullptr, 8, 1, 2231}}},
      {"texts too long",
       false,
       Csv({charaHead2,
            {"1", longText, "0", "0", "1", "1"},
            Join(CharaRow("2"), {"一二三四五六七八九十一二三四五六"}),
            Join(CharaRow("3"), {"", longText}),
            Join(CharaRow("4"), {"", "", std::string(64, 's')}),
            Join(CharaRow("5"),
                 {"一二三四五六七八九十一二三四五x", longText.substr(1), std::string(63, 's')})}),
       1,
       1,
       {{kBad, "PREFIX", 2, 2, 2242},
        {kBad, "NAME", 3, 7, 2251},
        {kBad, "ARMNAME", 4, 8, 2260},
        {kBad, "SENAME", 5, 9, 2269}}},
      {"keywords and colour",
       false,
       Csv({Join(kCharaHead, {"COMMAND1", "COMMAND2", "COMMAND3", "THROUGH"}), Join(CharaRow("1"), {"x"}),
            Join(CharaRow("2"), {"", "走る"}), Join(CharaRow("3"), {"", "", "一斉"}),
            Join(CharaRow("4"), {"", "", "", "1/2"}),
            Join(CharaRow("5"), {"絶対", "対応", "避ける", "0/255/255"})}),
       1,
       1,
       {{kBad, "COMMAND1", 2, 7, 2335},
        {kBad, "COMMAND2", 3, 8, 2343},
        {kBad, "COMMAND3", 4, 9, 2351},
        {kBad, "THROUGH", 5, 10, 2326}}},
      {"number cells",
       false,
       Csv({Join(kCharaHead, {"HP", "ATTACK0"}),
            Join(CharaRow("1"), {"x"}),
            Join(CharaRow("2"), {"5 5"}),
            {"3", "K", "0", "0", "w", "1"},
            Join(CharaRow("4"), {"", "x"}),
            Join(CharaRow("5"), {"", "1x"}),
            Join(CharaRow("6"), {"", "0"}),
            Join(CharaRow("7"), {"x", "-3"})}),
       1,
       0,
       {{kBad, "HP", 2, 7, 2381},
        {kBad, "HP", 3, 7, 2386},
        {kBad, "FRAME_W", 4, 5, 2381},
        {kBad, "ATTACK", 5, 8, 2459},
        {kBad, "ATTACK", 6, 8, 2464},
        {kBad, "ATTACK", 7, 8, 2471},
        {kBad, "HP", 8, 7, 2381},
        {kBad, "ATTACK", 8, 8, 2471}}},
      {"row text after a quote",
       false,
       Csv({kCharaHead}) + "1,\"K\"x,0\r\n" + Csv({CharaRow("2")}),
       0,
       0,
       {{kLine, nullptr, 2, 2, 2499}}},
      {"row cell over 255 bytes",
       false,
       Csv({kCharaHead, {"1", std::string(300, 'p'), "0", "0", "1", "1"}}),
       0,
       0,
       {{kBad, "PREFIX", 2, 2, 2242}, {kLine, nullptr, 2, 2, 2499}}},
      {"required cells not given",
       false,
       Csv({kCharaHead,
            {"1", "", "0", "0", "64", "96"},
            {"2", "/c", "0", "0", "", "96"},
            {"3", "K", "0", "0"}}),
       1,
       0,
       {{kNeed, "PREFIX", 2, 7, 2531},
        {kNeed, "PREFIX", 3, 7, 2531},
        {kNeed, "FRAME_W", 3, 7, 2549},
        {kNeed, "FRAME_W", 4, 5, 2549},
        {kNeed, "FRAME_H", 4, 5, 2555}}},
      {"cells past the header",
       false,
       Csv({kCharaHead, Join(CharaRow("1"), {"x", "\"y\r\n\"", "z"})}),
       1,
       1,
       {}},
      // A 128-cell header reads its last cell; rows read 128 cells and skip the rest of the line.
      {"128 cells",
       false,
       Csv({[&] {
              CsvRow h = kCharaHead;
              h.resize(127, "");
              // HP becomes cell 128, the last one within the limit, so the bad "x" below it must
              // still be reported.
              h.push_back("HP");
              return h;
            }(),
            [&] {
              CsvRow r = CharaRow("1");
              r.resize(127, "");
              r.push_back("x");
              // These cells lie past the limit, but the loader still has to honour their quotes
              // while skipping them. If it took the quoted line break for the end of the row, the
              // next character row would not be read as a row of its own.
              r.push_back("l\r\nf");
              r.push_back("\"");
              return r;
            }(),
            CharaRow("2")}),
       1,
       1,
       {{kBad, "HP", 2, 128, 2381}}},
      {"LF only: one line",
       false,
       Csv({kCharaHead, CharaRow("1")}, "\n"),
       0,
       0,
       {{kIdErr, nullptr, 1, 6, 2055},
        {kIdErr, nullptr, 1, 7, 2055},
        {kIdErr, nullptr, 1, 8, 2055},
        {kIdErr, nullptr, 1, 9, 2055},
        {kIdErr, nullptr, 1, 10, 2055},
        {kIdErr, nullptr, 1, 11, 2055},
        {"ID 文字列が足りません。", "FRAME_H", 1, 12, 2142}}},

      {"motion key and file number",
       true,
       Csv({kMotionHead,
            MotionRow("5"),
            MotionRow("x"),
            MotionRow("10x"),
            {"10", "5", "N", "ソード", "0", "0", "1", "1"},
            {"10", "x", "N", "ソード", "0", "0", "1", "1"},
            {"10", "5x", "N", "ソード", "0", "0", "1", "1"},
            MotionRow("10"),
            MotionRow("10"),
            {"-1", "10", "N", "弓", "0", "0", "1", "1"}}),
       1,
       2,
       {{kBad, "MOTIONID", 2, 1, 2983},
        {kBad, "MOTIONID", 3, 1, 2971},
        {kBad, nullptr, 4, 1, 2976},
        {kBad, "FILENO", 5, 2, 3012},
        {kBad, "FILENO", 6, 2, 2999},
        {kBad, nullptr, 7, 2, 3004},
        {"ID が重複しています。", nullptr, 9, 1, 2989}}},
      {"motion cells",
       true,
       Csv({motionHead2, m2(4, "剣"), m2(11, "射程7"), m2(12, "多"), m2(13, "特別"),
            m2(10, std::string(64, 'f')), m2(3, std::string(32, 'n')), m2(15, std::string(64, 's')),
            m2(9, "1/2/3/4"), m2(5, "x"), m2(14, "1 x"), m2(18, "9"), m2(18, "x"), m2(19, "x"), m2(19, "1x"),
            m2(11, "射程６")}),
       1,
       1,
       {{kBad, "TYPE", 2, 4, 3040},
        {kBad, "RANGE", 3, 11, 3058},
        {kBad, "TARGET", 4, 12, 3067},
        {kBad, "SPECIAL", 5, 13, 3049},
        {kBad, "FILENAME", 6, 10, 3023},
        {kBad, "NAME", 7, 3, 3032},
        {kBad, "SENAME", 8, 15, 3202},
        {kBad, "THROUGH", 9, 9, 3125},
        {kBad, "FRAME_X", 10, 5, 3145},
        {kBad, "SETIME", 11, 14, 3150},
        {kBad, "EFFECT_MOTION", 12, 18, 3181},
        {kBad, "EFFECT_MOTION", 13, 18, 3145},
        {kBad, "FRAMETIME", 14, 19, 3227},
        {kBad, "FRAMETIME", 15, 19, 3232}}},
      {"motion header",
       true,
       Csv({Join(kMotionHead, {"FRAMETIME16", "FRAMETIME", "FOO"}), MotionRow("10"), kMotionHead}),
       0,
       1,
       {{kIdErr, nullptr, 1, 10, 2805},
        {kIdErr, nullptr, 1, 11, 2802},
        {kIdErr, nullptr, 1, 12, 2811},
        {"ID 文字列は既に初期化されています。", nullptr, 3, 1, 2770}}},
      {"motion header faults",
       true,
       Csv({Join(kMotionHead, {"name"})}),
       0,
       0,
       {{"ID 文字列が重複しています。", "NAME", 1, 11, 2845}}},
      {"motion colour column required in the header",
       true,
       Csv({{"MOTIONID", "FILENO", "NAME", "TYPE", "FRAME_X", "FRAME_Y", "FRAME_W", "FRAME_H"}}),
       0,
       0,
       {{"ID 文字列が足りません。", "THROUGH", 1, 9, 2894}}},
      {"motion row before the header",
       true,
       Csv({MotionRow("10")}),
       0,
       0,
       {{"ID 文字列が未初期化です。", nullptr, 1, 1, 2935}}},
      {"motion row line", true, Csv({kMotionHead}) + "10,\"-1\"x", 0, 0, {{kLine, nullptr, 2, 2, 3260}}},
      {"motion required cells",
       true,
       Csv({kMotionHead, {"10", "", "", "", "0", "0", "1"}}),
       1,
       0,
       {{kNeed, "FILENO", 2, 8, 3292},
        {kNeed, "NAME", 2, 8, 3298},
        {kNeed, "TYPE", 2, 8, 3304},
        {kNeed, "FRAME_H", 2, 8, 3349}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases reuse ids such as 1 and 10, so rows left by an earlier case would add duplicate
    // reports and change the count.
    CharaTableClear();
    MotionTableClear();
    EXPECT_EQ(Load(c.motion, c.file, "BTL01"), c.result);
    EXPECT_EQ(c.motion ? MotionTableGet().count : CharaTableGet().count, c.count);
    const auto boxes = BoxTexts();
    // The sizes must match before the loop below, which indexes the expected reports by box
    // number.
    ASSERT_EQ(boxes.size(), c.reports.size());
    for (size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(boxes[i], BoxText(c.reports[i], "BTL01")) << i;
  }
}

TEST_F(BattleTablesTest, TableFullAndReload) {
  std::vector<CsvRow> rows = {kCharaHead};
  for (int i = 1; i <= 101; ++i) rows.push_back(CharaRow(StrFormat("%d", i).c_str()));
  rows.push_back({"bad"});  // never read
  const std::string file = Csv(rows);
  // A full table is reported and ends the reading, but the load still counts as successful.
  EXPECT_EQ(Load(false, file, "FULL"), 1);
  EXPECT_EQ(CharaTableGet().count, 100);
  auto boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], BoxText({"情報の格納限界です。", nullptr, 102, 1, 2182}, "FULL"));

  // A second load appends nothing: the table is already full at its first row.
  EXPECT_EQ(Load(false, Csv({kCharaHead, CharaRow("500")}), "FULL"), 1);
  EXPECT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(CharaDataFind(500), -1);

  // Loading a file twice: every row of the second load is a duplicate id.
  CharaTableClear();
  const std::string two = Csv({kCharaHead, CharaRow("1"), CharaRow("2")});
  EXPECT_EQ(Load(false, two, "TWO"), 1);
  EXPECT_EQ(Load(false, two, "TWO"), 1);
  EXPECT_EQ(CharaTableGet().count, 2);
  boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], BoxText({"ID が重複しています。", nullptr, 3, 1, 2231}, "TWO"));

  // An empty image loads nothing and fails nothing.
  EXPECT_EQ(CharaTableLoad(nullptr, nullptr, 0, "E"), 1);
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(BattleTablesTest, MotionQueries) {
  // The word 弓 appears as both type and range, and it is stored as 8 in each; the target word 無し
  // is stored as 0.
  ASSERT_EQ(
      Load(true, Csv({Join(kMotionHead, {"RANGE", "TARGET", "SPECIAL", "FILENAME"}),
                      {"12", "15", "斬り", "弓", "0", "0", "1", "1", "", "弓", "無し", "特殊", "ARROW"}})),
      1);
  const std::string unknown = Sjis("セット情報に存在しないID です。");
  const std::string badParam = Sjis("パラメータが不正です。");
  // Checks that exactly one box was shown and that it starts with the message and an empty line.
  // The rest of the box is left out of the comparison. Reading the texts empties the log for the
  // next check.
  auto oneBox = [&](const std::string& text) {
    const auto boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].substr(0, text.size() + 2), text + "\n\n");
  };

  struct IntCase {
    int32_t id, property;
    int ret;
    int32_t result;
  };
  // Property 2000 asks whether the id exists, so the unknown id 13 is a valid question: return 1,
  // result 0 and no box. The same id with property 2001 fails further down.
  const std::vector<IntCase> ints = {
      {12, 2000, 1, 1}, {13, 2000, 1, 0}, {12, 2001, 1, 12}, {12, 2002, 1, 15},
      {12, 2010, 1, 8}, {12, 2011, 1, 8}, {12, 2012, 1, 0},  {12, 2100, 1, 1},
  };
  for (const auto& c : ints) {
    SCOPED_TRACE(c.property);
    // -99 is none of the expected results, so a call that forgets to write its result is noticed.
    int32_t result = -99;
    EXPECT_EQ(MotionParamGet(nullptr, c.id, c.property, &result, nullptr, 0), c.ret);
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(BoxTexts().empty());
  }
  int32_t result = -99;
  EXPECT_EQ(MotionParamGet(nullptr, 13, 2001, &result, nullptr, 0), 0);
  oneBox(unknown);
  EXPECT_EQ(MotionParamGet(nullptr, 12, 2003, &result, nullptr, 0), 0);
  oneBox(badParam);
  // Both failed calls above leave the caller's result as it was.
  EXPECT_EQ(result, -99);

  char text[32];
  EXPECT_EQ(MotionParamGet(nullptr, 12, 2901, &result, text, sizeof text), 1);
  EXPECT_EQ(std::string(text), Sjis("斬り"));
  EXPECT_EQ(MotionParamGet(nullptr, 12, 2902, &result, text, sizeof text), 1);
  EXPECT_STREQ(text, "ARROW");
  // The name takes four bytes in Shift-JIS. A buffer of 3 leaves two bytes before the zero byte,
  // which is exactly the first character.
  EXPECT_EQ(MotionParamGet(nullptr, 12, 2901, &result, text, 3), 1);  // cut after whole characters
  EXPECT_EQ(std::string(text), Sjis("斬"));
  // A buffer of 2 leaves one byte, half a character, so the text comes out empty but the call
  // still succeeds.
  EXPECT_EQ(MotionParamGet(nullptr, 12, 2901, &result, text, 2), 1);  // a lone lead byte is dropped
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(BoxTexts().empty());
  // With size 0 not even the zero byte fits, and this is an error, not a cut.
  EXPECT_EQ(MotionParamGet(nullptr, 12, 2901, &result, text, 0), 0);
  oneBox(badParam);
  EXPECT_EQ(MotionParamGet(nullptr, 12, 2950, &result, text, sizeof text), 0);
  oneBox(badParam);

  // The "set" entry only answers.
  EXPECT_EQ(MotionParamCheck(nullptr, 12, 2901, 0, "x", &result), 1);
  EXPECT_EQ(result, 1);
  // The 77 is not stored: the answer is the current id 12, and the table row checked below is
  // unchanged.
  EXPECT_EQ(MotionParamCheck(nullptr, 12, 2001, 77, nullptr, &result), 1);
  EXPECT_EQ(result, 12);
  EXPECT_EQ(MotionTableGet().rows[0].motionId, 12);
  EXPECT_TRUE(BoxTexts().empty());
  result = -99;
  // A text given for a number property is refused, and here the result is set to 0.
  EXPECT_EQ(MotionParamCheck(nullptr, 12, 2001, 0, "x", &result), 0);
  EXPECT_EQ(result, 0);
  oneBox(badParam);
  result = -99;
  // A text property without a text is refused too, but this path leaves the result untouched at
  // -99, so a caller cannot rely on one fixed result after a failure.
  EXPECT_EQ(MotionParamCheck(nullptr, 12, 2901, 0, nullptr, &result), 0);
  EXPECT_EQ(result, -99);
  oneBox(badParam);
  EXPECT_EQ(MotionParamCheck(nullptr, 99, 2001, 0, nullptr, &result), 0);
  oneBox(unknown);
}

}  // namespace
