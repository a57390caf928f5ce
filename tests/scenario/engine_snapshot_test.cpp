// The engine-state snapshot: the record's offsets pinned byte by byte, save - load - save giving the same
// 34,499 bytes on a stage with bodies, and records with broken entries (a band of 40, a handle naming
// slot 300, a name without its end, the wrong size) refused entry by entry.
#include "scenario/engine_snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/screen_freeze.h"
#include "graphics/sprite_slots.h"
#include "picture_stage.h"
#include "platform/bytes.h"

namespace {

using namespace zek;
using pictest::PictureStage;

// Each field set here gets its own value, often in the last element or byte of an array, so a
// wrong start, entry size or length moves a pinned value.
TEST(EngineSnapshotCodec, FieldsLieAtTheirOffsets) {
  auto s = std::make_unique<EngineSnapshot>();
  s->sprites[1].handle = 0x11;
  s->sprites[1].v = 0x12;
  s->bitmaps[2].handle = 0x21;
  s->bitmaps[2].name[0] = 'B';
  // Last byte of the last sound entry: 28672 + 31 * 80 + 79 = 31231, right before registryFlag at
  // 31232.
  s->sounds[31].name[63] = 'S';
  s->registryFlag = 0x31;
  s->anchors[5] = 0x32;
  s->pendingSound = 0x33;
  s->pendingName[0] = 'P';
  s->bgmName[0] = 'M';
  s->bgmVolume = 0x34;
  s->defaultBgAnchor = 0x35;
  s->defaultBgName[0] = 'D';
  s->currentBgAnchor = 0x36;
  s->currentBgName[0] = 'C';
  s->bodyCurrent = 0x37;
  s->bodyAnchor = 0x38;
  s->bodyName[0] = 'N';
  s->bodyValues[0] = 0x39;
  s->bodies[2].name[63] = 'Q';
  s->channelValues[0] = 0x3A;
  s->channelValue = 0x3B;
  s->channels[7] = 0x3C;
  s->userInts[15] = 0x3D;
  s->userNames[15][63] = 'U';
  s->returnPos = 0x3E;
  s->loopSE = 0x3F;
  s->objectsShown = 0x40;
  s->fillBlend = 0x41;
  s->fillColour = 0x42;
  s->tone[1023] = 0x43;
  s->softEdge = 0x44;
  s->shrinkOpacity = 0x45;
  s->growOpacity = 0x46;
  s->shrinkRect[0] = 0x47;
  s->growRect[3] = 0x48;
  std::vector<uint8_t> b(kEngineSnapshotSize);
  EngineSnapshotEncode(*s, b.data());
  // A pin with byte set compares one byte, the others a 32-bit value. Sprite entries take 64 bytes
  // and bitmap entries 96, so bitmaps[2] starts 192 bytes into its table. The three single bytes
  // at 34464 to 34466 put the rectangles at the odd offset 34467 with no padding, and the last
  // value, at 34495, ends the record at 34,499 bytes.
  struct Pin {
    size_t offset;
    uint32_t value;
    bool byte;
  } pins[] = {
      {64, 0x11, false},
      {124, 0x12, false},
      {16384 + 192, 0x21, false},
      {16384 + 192 + 32, 'B', true},
      {28672 + 31 * 80 + 79, 'S', true},
      {31232, 0x31, false},
      {31256, 0x32, false},
      {31260, 0x33, false},
      {31264, 'P', true},
      {31776, 'M', true},
      {31840, 0x34, false},
      {31844, 0x35, false},
      {31848, 'D', true},
      {31912, 0x36, false},
      {31916, 'C', true},
      {31984, 0x37, false},
      {31988, 0x38, false},
      {31992, 'N', true},
      {32056, 0x39, false},
      {32283, 'Q', true},
      {32284, 0x3A, false},
      {32296, 0x3B, false},
      {32328, 0x3C, false},
      {32392, 0x3D, false},
      {33419, 'U', true},
      {33420, 0x3E, false},
      {33424, 0x3F, false},
      {33428, 0x40, false},
      {33432, 0x41, false},
      {33436, 0x42, false},
      {34463, 0x43, true},
      {34464, 0x44, true},
      {34465, 0x45, true},
      {34466, 0x46, true},
      {34467, 0x47, false},
      {34495, 0x48, false},
  };
  for (const Pin& p : pins)
    EXPECT_EQ(p.byte ? b[p.offset] : plat::LoadU32(&b[p.offset]), p.value) << "offset " << p.offset;

  // Decoding gives the fields back; a record of another size is not read.
  auto back = std::make_unique<EngineSnapshot>();
  ASSERT_TRUE(EngineSnapshotDecode(b, back.get()));
  std::vector<uint8_t> again(kEngineSnapshotSize);
  // Encoding the decoded copy and comparing whole records also catches a field that decoding drops
  // or puts elsewhere.
  EngineSnapshotEncode(*back, again.data());
  EXPECT_EQ(again, b);
  b.push_back(0);
  EXPECT_FALSE(EngineSnapshotDecode(b, back.get()));
}

TEST(EngineSnapshotCodec, CheckRefusesEntriesOutOfRange) {
  // Builds a valid pair for each case to spoil: a blank 8 by 8 picture in bitmap slot 3 and a
  // sprite in slot 4 that uses it. The last argument of SlotHandleMake is the slot index and
  // matches the entry's place in its table.
  auto make = [] {
    auto s = std::make_unique<EngineSnapshot>();
    s->bitmaps[3] = {SlotHandleMake(1, 5, 3), kSlotScenario, 0, 1, 0, 24, 8, 8, {}};
    s->sprites[4].handle = SlotHandleMake(2, 7, 4);
    s->sprites[4].kind = kSlotScenario;
    s->sprites[4].bitmap = s->bitmaps[3].handle;
    // The band sits in the upper 16 bits, so this is band 6 with 1 in the lower half.
    s->sprites[4].layer = 6 << 16 | 1;
    s->sprites[4].anchor = -1;
    s->sprites[4].whole = 1;
    return s;
  };
  // The unspoiled pair must pass, or the refusals below would not show that the spoiled field
  // caused them.
  EXPECT_TRUE(EngineSnapshotCheck(make().get()).empty());
  // The two flags tell which entries survive. A refused bitmap takes the sprite that uses it
  // along, while a refused sprite leaves its bitmap in place.
  struct Case {
    const char* name;
    void (*spoil)(EngineSnapshot&);
    bool spriteKept, bitmapKept;
  } cases[] = {
      {"band 40", [](EngineSnapshot& s) { s.sprites[4].layer = 40 << 16 | 1; }, false, true},
      {"band 0", [](EngineSnapshot& s) { s.sprites[4].layer = 1; }, false, true},
      {"slot index 300", [](EngineSnapshot& s) { s.sprites[4].handle = SlotHandleMake(2, 7, 300); }, false,
       true},
      {"bitmap index 300", [](EngineSnapshot& s) { s.bitmaps[3].handle = SlotHandleMake(1, 5, 300); }, false,
       false},
      {"name without an end", [](EngineSnapshot& s) { std::memset(s.bitmaps[3].name, 'A', 64); }, false,
       false},
      {"blank picture of width 0", [](EngineSnapshot& s) { s.bitmaps[3].width = 0; }, false, false},
      {"blank picture of 7 bits", [](EngineSnapshot& s) { s.bitmaps[3].bits = 7; }, false, false},
      {"bitmap of kind 2", [](EngineSnapshot& s) { s.bitmaps[3].kind = kSlotMessage; }, false, false},
      {"anchor code 500", [](EngineSnapshot& s) { s.sprites[4].anchor = 500; }, false, true},
  };
  for (const Case& c : cases) {
    auto s = make();
    c.spoil(*s);
    EXPECT_FALSE(EngineSnapshotCheck(s.get()).empty()) << c.name;
    // A refused entry has its handle set to 0, which marks it as empty.
    EXPECT_EQ(s->sprites[4].handle != 0, c.spriteKept) << c.name;
    EXPECT_EQ(s->bitmaps[3].handle != 0, c.bitmapKept) << c.name;
  }
  // Names of the other fields are cut to nothing, never read past their end.
  auto s = make();
  // Both names fill all 64 bytes without a NUL. Each gives one report and is emptied through its
  // first byte.
  std::memset(s->bgmName, 'M', 64);
  std::memset(s->userNames[2], 'U', 64);
  EXPECT_EQ(EngineSnapshotCheck(s.get()).size(), 2u);
  EXPECT_EQ(s->bgmName[0], 0);
  EXPECT_EQ(s->userNames[2][0], 0);
}

// Builds a small scene and saves it. The tests use the same two handles before and after a load,
// because restored bodies must answer to their old handles.
class EngineSnapshotStage : public PictureStage {
 protected:
  // Two bodies (one from a picture file, one on a blank picture) over a colour background.
  void Build() {
    Picture("BODY", 8, 6, 0xFF0000);
    named_ = SprtCreateXY(nullptr, kSlotScenario, 1, "BODY", 0, 6, 0, 10, 12, -1, -1, 0, 0, -1, -1);
    ASSERT_NE(named_, 0u);
    blank_ = SprtCreateBlank(nullptr, kSlotScenario, 2, 8, 0, 0, 24, nullptr, 0, 30, 5, 4, 4);
    ASSERT_NE(blank_, 0u);
    BGNameSet(nullptr, 33, ".rgb0,0,255", 0);
  }
  std::vector<uint8_t> Save() {
    // The fill is not zero, so a byte the save leaves unwritten does not look like a zero field,
    // and it is the same for each save, so comparing two records never depends on stale memory.
    std::vector<uint8_t> b(kEngineSnapshotSize, 0xCC);
    EXPECT_EQ(EngineStateSave(nullptr, b.data()), 1);
    return b;
  }
  EngineHandle named_ = 0, blank_ = 0;
};

TEST_F(EngineSnapshotStage, SaveLoadSaveGivesTheSameRecord) {
  Build();
  uint8_t table[1024];
  // The cast wraps at 256, so entry 37 holds 259 - 256 = 3.
  for (int i = 0; i < 1024; ++i) table[i] = static_cast<uint8_t>(i * 7);
  DispToneSet(0, &tone, table, nullptr, nullptr);
  DispObjShow(0, &tone, 1, nullptr, nullptr);
  DispFillColorSet(0, &layer, 0x123456, nullptr, nullptr);
  WipeSoftnessSet(40);
  const DispRect grow{1, 2, 30, 40};
  WipeZoomInRectSet(9, &grow);
  const std::vector<uint8_t> first = Save();
  auto s = std::make_unique<EngineSnapshot>();
  ASSERT_TRUE(EngineSnapshotDecode(first, s.get()));
  // An entry's place in the record is its slot index, so the handle leads straight to the saved
  // sprite.
  const uint32_t namedIndex = SlotHandleIndex(named_);
  EXPECT_EQ(s->sprites[namedIndex].handle, named_);
  EXPECT_EQ(s->sprites[namedIndex].layer >> 16, 6u);
  EXPECT_EQ(s->sprites[namedIndex].x, 10);
  // The sprite entry holds the handle of its bitmap, whose index finds the bitmap entry. That
  // entry keeps the picture's name, not its pixels.
  EXPECT_STREQ(s->bitmaps[SlotHandleIndex(s->sprites[namedIndex].bitmap)].name, "BODY");

  // Released and changed between save and load: the load brings them back.
  DispObjShow(0, &tone, 0, nullptr, nullptr);
  DispFillColorSet(0, &layer, 0, nullptr, nullptr);
  // The tone object, fill colour and wipe settings now differ from the saved ones, so the second
  // record can match the first only if the load restores them.
  WipeSettingsReset();
  SprtSlotRelease(nullptr, named_, 0, -2);
  SprtSlotRelease(nullptr, blank_, 0, -2);
  // Comes after both releases, when no body uses the bitmaps any more, so the load has to make the
  // pictures again.
  BitmapSlotCollect(nullptr, kSlotScenario);
  ASSERT_EQ(EngineStateLoad(nullptr, first.data(), first.size()), 1);
  EXPECT_TRUE(Boxes().empty());
  ASSERT_NE(SprtSlotGet(named_), nullptr);
  EXPECT_EQ(SprtSlotGet(named_)->kind, kSlotScenario);
  ASSERT_NE(SprtSlotGet(blank_), nullptr);
  EXPECT_TRUE(DispObjShown(tone));
  EXPECT_EQ(WipeSoftnessGet(), 40u);
  const std::vector<uint8_t> second = Save();
  ASSERT_EQ(second.size(), first.size());
  // Stops at the first differing byte, whose offset can be looked up among the pins of
  // FieldsLieAtTheirOffsets.
  for (size_t i = 0; i < first.size(); ++i)
    ASSERT_EQ(second[i], first[i]) << "first difference at offset " << i;
}

TEST_F(EngineSnapshotStage, BrokenEntriesAreSkippedAndABrokenRecordLoadsNothing) {
  Build();
  std::vector<uint8_t> rec = Save();
  // Another size: nothing happens to the stage.
  EXPECT_EQ(EngineStateLoad(nullptr, rec.data(), rec.size() - 1), 0);
  // The body is still there, so a record of the wrong size is refused before the stage is cleared.
  EXPECT_NE(SprtSlotGet(named_), nullptr);
  // Drops anything the refused load reported, so the one box counted below belongs to the skipped
  // entry.
  Boxes();

  // The named body with a band of 40: reported and skipped; the blank one comes back.
  const size_t at = static_cast<size_t>(SlotHandleIndex(named_)) * 64 + 24;
  plat::StoreU32(&rec[at], 40u << 16 | 1);
  ASSERT_EQ(EngineStateLoad(nullptr, rec.data(), rec.size()), 1);
  EXPECT_EQ(Boxes().size(), 1u);
  // The body was live before this load, so its absence shows that a load clears the old scene and
  // does not leave a skipped entry's former sprite standing.
  EXPECT_EQ(SprtSlotGet(named_), nullptr);
  EXPECT_NE(SprtSlotGet(blank_), nullptr);
}

}  // namespace
