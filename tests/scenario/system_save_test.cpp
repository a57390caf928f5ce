// The system save: pinned file and slot bytes, header text, layout, damaged and foreign files, the
// write-once rules, range checks, slots and slot info, and failures to write or lock.
#include "scenario/system_save.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/errors.h"
#include "base/input.h"
#include "lib/wait_until.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/memblock.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "scenario/cmd_handler.h"
#include "support/temp_folder.h"

namespace {

using namespace zek;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The game's header text as stored: "KESTRAVANE Try Save 2.1", 0x1A, zero-padded to 28 bytes.
Bytes GameHeader() {
  // The 23 characters and the end mark make 24 bytes, so four zeros follow. The text is spelled
  // out here instead of built with SystemSaveHeaderMake, so that the byte tests don't compare that
  // function with itself. The hex escape must stay last: a hex digit after it would become part of
  // it.
  const char* t = "KESTRAVANE Try Save 2.1\x1A";
  Bytes h(28, 0);
  std::memcpy(h.data(), t, std::strlen(t));
  return h;
}

// Ten bits fill neither a byte nor a 32-bit word, so both bit areas have padding to test against.
// The block is laid out as seen bits at 0, flags at 4, integers at 8, bytes at 16 and slots at 21.
// A slot is 16 header bytes plus 8 data bytes, so the size is 21 + 2 * 24 = 69.
constexpr SystemSaveCounts kSmall{
    .flagBits = 10, .intCount = 2, .seenBits = 10, .byteSize = 5, .slotCount = 2, .slotDataSize = 8};

// The save, the key state and the box log live outside the fixture and would carry over from one
// test to the next. They are therefore reset on both sides of a test, and each test works in a
// folder of its own.
class SystemSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SystemSaveReset();
    InputReset();
    plat::BoxScriptClear();
    plat::BoxLogTake();
    dir_ = testsup::TestFolderMake("kest_syssave_");
    SystemSaveFolderSet(dir_);
  }
  void TearDown() override {
    SystemSaveReset();
    InputReset();
    // The last test turns holding on and leaves it on. Without this line, a box in a later test
    // would wait for an answer.
    plat::BoxScriptHoldSet(false);
    plat::BoxScriptClear();
    plat::BoxLogTake();
    fs::remove_all(dir_);
  }
  // This is the path in the test's own folder. It does not follow the tests that point the save at
  // the "missing" subfolder.
  fs::path File() const { return dir_ / kSystemSaveFileName; }
  Bytes FileRead() const {
    Bytes b;
    EXPECT_TRUE(plat::FileReadAll(File(), b));
    return b;
  }
  // A failed ASSERT leaves just this helper; the test that called it goes on.
  void FileWrite(const Bytes& b) const { ASSERT_TRUE(plat::FileWriteAtomic(File(), b)); }
  // A copy of the live block.
  static Bytes Raw() {
    const plat::MemId id = SystemSaveBlockId();
    uint8_t* p = plat::MemLock(id);
    // A block that can't be locked gives an empty copy, so a comparison fails instead of reading
    // through a null pointer. The size comes from the current layout and so follows the counts of
    // the last set-up.
    if (!p) return {};
    Bytes out(p, p + SystemSaveLayoutGet().blockSize);
    plat::MemUnlock(id);
    return out;
  }
  // Changes the live block directly (as a damaged file would).
  static void Poke(size_t offset, uint8_t value) {
    const plat::MemId id = SystemSaveBlockId();
    uint8_t* p = plat::MemLock(id);
    ASSERT_NE(p, nullptr);
    // Neither the file nor a checksum is updated, which is the point of the helper. The offset is
    // not checked and must stay below the layout's blockSize.
    p[offset] = value;
    plat::MemUnlock(id);
  }
  // Holds or releases the recovery key in the recorded input state. It stays down until released,
  // so a set-up or slot read in between takes the recovery path; InputReset in TearDown covers a
  // test that leaves it down.
  static void Shift(bool down) {
    if (down)
      KeyDownRecord(kSystemSaveRecoveryKey, 1, false, true);
    else
      KeyUpRecord(kSystemSaveRecoveryKey);
  }
  fs::path dir_;
};

// ---- Layout, header, checksum ----

TEST_F(SystemSaveTest, LayoutOfTheGameAndOfSmallCounts) {
  // Default counts: 256 bytes for each bit area and 1024 for the integers bring the byte area to
  // 1536. That area is empty, so the slots start at the same offset. 21 slots of 16 + 152 bytes
  // add 3528, which makes 5064.
  SystemSaveLayout g;
  ASSERT_TRUE(SystemSaveLayoutMake({}, &g));
  EXPECT_EQ(g.seenSize, 256u);
  EXPECT_EQ(g.flagOffset, 256u);
  EXPECT_EQ(g.intOffset, 512u);
  EXPECT_EQ(g.byteOffset, 1536u);
  EXPECT_EQ(g.slotOffset, 1536u);
  EXPECT_EQ(g.slotCount, 21u);
  EXPECT_EQ(g.blockSize, 5064u);

  struct Case {
    SystemSaveCounts counts;
    std::vector<size_t> want;  // seen size, flag size, byte area at, slots at, slot count, block size
  } cases[] = {
      // 1 bit still takes 4 bytes; 33 bits take 8.
      {{.flagBits = 33, .intCount = 1, .seenBits = 1, .byteSize = 3, .slotCount = 2, .slotDataSize = 5},
       {4, 8, 16, 19, 2, 19 + 2 * 21}},
      // No slots when either the count or the data size is 0; no seen area for 0 bits.
      {{.flagBits = 8, .intCount = 0, .seenBits = 0, .byteSize = 0, .slotCount = 3, .slotDataSize = 0},
       {0, 4, 4, 4, 0, 4}},
      {{.flagBits = 0, .intCount = 0, .seenBits = 64, .byteSize = 2, .slotCount = 0, .slotDataSize = 9},
       {8, 0, 8, 10, 0, 10}},
  };
  // Traced for the first row: 4 seen bytes, 8 flag bytes and one 4-byte integer put the byte area
  // at 16. Its 3 bytes end at 19, and the slots start right there without alignment. A slot is 16
  // + 5 = 21 bytes.
  for (const auto& c : cases) {
    SystemSaveLayout l;
    ASSERT_TRUE(SystemSaveLayoutMake(c.counts, &l));
    EXPECT_EQ(
        std::vector<size_t>({l.seenSize, l.flagSize, l.byteOffset, l.slotOffset, l.slotCount, l.blockSize}),
        c.want);
  }
  SystemSaveLayout bad;
  EXPECT_FALSE(SystemSaveLayoutMake({.intCount = -1}, &bad));
  EXPECT_FALSE(SystemSaveLayoutMake({.slotDataSize = -5}, &bad));
}

TEST_F(SystemSaveTest, HeaderTextAndItsCut) {
  uint8_t h[28];
  SystemSaveHeaderMake(sizeof h, h);
  EXPECT_EQ(Bytes(h, h + 28), GameHeader());

  // The cut works on the joined text, name first, so a long name pushes the version out.
  // "KESTRAVANE Try Save With A" is already 26 characters, and such a header no longer tells one
  // version from another.
  struct Case {
    const char* text;
    int major, minor;
    size_t size;
    std::string want;  // before zero padding
  } cases[] = {
      // 23 + "2.1" + 0x1A = 27 bytes: fits with one zero.
      {"ABCDEFGHIJKLMNOPQRSTUVW", 2, 1, 28, "ABCDEFGHIJKLMNOPQRSTUVW2.1\x1A"},
      // 28 bytes would leave no zero: cut to 26, then 0x1A and 0.
      {"ABCDEFGHIJKLMNOPQRSTUVWX", 2, 1, 28, "ABCDEFGHIJKLMNOPQRSTUVWX2.\x1A"},
      {"KESTRAVANE Try Save With A Long Name", 2, 1, 28, "KESTRAVANE Try Save With A\x1A"},
      {"V", 10, 0, 28, "V10.0\x1A"},
      // The save files' 32-byte header uses the same text.
      {"KESTRAVANE Try Save ", 2, 1, 32, "KESTRAVANE Try Save 2.1\x1A"},
  };
  for (const auto& c : cases) {
    SystemSaveConfigSet({.headerText = c.text, .versionMajor = c.major, .versionMinor = c.minor});
    // The 0xEE filling shows that the function writes the zero padding itself and doesn't count on
    // a cleared buffer.
    Bytes got(c.size, 0xEE);
    SystemSaveHeaderMake(got.size(), got.data());
    Bytes want(c.want.begin(), c.want.end());
    want.resize(c.size, 0);
    EXPECT_EQ(got, want) << c.text;
  }
}

TEST_F(SystemSaveTest, ChecksumWrapsAndIgnoresATrailingPart) {
  // The sum runs over little-endian 32-bit words: 0xFFFFFFFF + 2 wraps to 1. The three bytes 0x07
  // don't make a word and are left out; for the same reason a length of 3 gives 0.
  const Bytes b = {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x07, 0x07, 0x07};
  EXPECT_EQ(SystemSaveChecksum(b.data(), b.size()), 1u);
  EXPECT_EQ(SystemSaveChecksum(b.data(), 3), 0u);
}

// ---- The file ----

TEST_F(SystemSaveTest, WrittenFileBytesArePinned) {
  ASSERT_EQ(
      SystemSaveSetup(nullptr, {.flagBits = 8, .intCount = 1, .seenBits = 10, .byteSize = 7, .slotCount = 0}),
      1);
  // 4 bytes for 10 seen bits, 4 for 8 flags, 4 for the integer and 7 in the byte area. The odd 7
  // leaves three bytes after the last whole word.
  EXPECT_EQ(SystemSaveLayoutGet().blockSize, 19u);
  // The setters return the value from before the change, hence the zeros. Bits count from the
  // lowest bit of the first byte: bit 3 gives 0x08 there and bit 9 gives 0x02 in the second byte.
  EXPECT_EQ(SeenBitSet(nullptr, 3), 0);
  EXPECT_EQ(SeenBitChange(nullptr, 9, 1), 0);
  EXPECT_EQ(FlagBitChange(nullptr, 0, 1), 0);
  EXPECT_EQ(FlagBitChange(nullptr, 7, 1), 0);
  EXPECT_EQ(SaveIntSet(nullptr, 0, -2), 0);
  int32_t len = 7;
  EXPECT_EQ(SaveBytesWrite(nullptr, 0, &len, reinterpret_cast<const uint8_t*>("abcdefg")), 1);

  Bytes want = GameHeader();
  // Words 0x208 + 0x81 + 0xFFFFFFFE + 0x64636261 wrap to 0x646364E8; "efg" lies past the last word.
  const Bytes rest = {0xE8, 0x64, 0x63, 0x64,                  // checksum
                      0x08, 0x02, 0x00, 0x00,                  // seen bits 3 and 9
                      0x81, 0x00, 0x00, 0x00,                  // flag bits 0 and 7
                      0xFE, 0xFF, 0xFF, 0xFF,                  // integer -2
                      'a',  'b',  'c',  'd',  'e', 'f', 'g'};  // byte area
  want.insert(want.end(), rest.begin(), rest.end());
  EXPECT_EQ(FileRead(), want);
  // Building the image from the live block must give the same bytes as the file on disk, so memory
  // and file agree after the last change.
  EXPECT_EQ(SystemSaveFileBytes(Raw()), want);

  // Read back by a fresh set-up.
  SystemSaveFree();
  // The block was freed first, so the values below can come only from the file. The counts must be
  // the same as before, since the file holds no offsets and the layout is worked out from the
  // counts.
  ASSERT_EQ(
      SystemSaveSetup(nullptr, {.flagBits = 8, .intCount = 1, .seenBits = 10, .byteSize = 7, .slotCount = 0}),
      1);
  EXPECT_EQ(SeenBitGet(nullptr, 9), 1);
  EXPECT_EQ(FlagBitGet(nullptr, 7), 1);
  EXPECT_EQ(SaveIntGet(nullptr, 0), -2);
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

TEST_F(SystemSaveTest, SlotHeaderBytesArePinned) {
  ASSERT_EQ(SystemSaveSetup(nullptr), 1);
  // Two whole words and one odd byte. Nine bytes also leave most of the 152-byte data area to be
  // zeroed.
  const Bytes data = {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x5A};
  // The slot is stamped with the time of writing, which the test can't know exactly. It reads the
  // clock on both sides and expects the stamp to lie between.
  const plat::LocalTime before = plat::Clock::Now();
  ASSERT_EQ(SaveSlotWrite(nullptr, 3, data.data(), static_cast<int32_t>(data.size())), 1);
  const plat::LocalTime after = plat::Clock::Now();

  const Bytes raw = Raw();
  // The slots start at 1536 and take 168 bytes each. Within a slot the tag is at 0, the date from
  // 2 to 11, the checksum at 12 and the data from 16.
  const size_t at = 1536 + 3 * 168;
  EXPECT_EQ(raw[at], 1);  // tag 1
  EXPECT_EQ(raw[at + 1], 0);
  const int year = plat::LoadU16(&raw[at + 2]);
  // The fields go from the largest unit to the smallest because tuples compare from the left. The
  // day of the week would break that order, so it is left out and checked by its range.
  auto stamp = [](const plat::LocalTime& t) {
    return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
  };
  const auto got = std::make_tuple(year, int{raw[at + 4]}, int{raw[at + 5]}, int{raw[at + 7]},
                                   int{raw[at + 8]}, int{raw[at + 9]}, int{plat::LoadU16(&raw[at + 10])});
  EXPECT_LE(stamp(before), got);
  EXPECT_LE(got, stamp(after));
  EXPECT_LE(raw[at + 6], 6);                            // day of the week
  // Unlike the tail of the file's byte area, the odd byte 0x5A counts here: the sum comes out as
  // if the data were filled up with zeros to a whole word.
  EXPECT_EQ(plat::LoadU32(&raw[at + 12]), 0x5Au + 1u);  // 0xFFFFFFFF + 2 + 0x5A, wrapped
  EXPECT_EQ(Bytes(raw.begin() + at + 16, raw.begin() + at + 25), data);
  // The 16 header bytes and 9 data bytes end at 25; the remaining 168 - 25 = 143 must be zero.
  EXPECT_EQ(Bytes(raw.begin() + at + 25, raw.begin() + at + 168), Bytes(143, 0));
  // The file holds the same block.
  const Bytes file = FileRead();
  // 32 is the 28-byte header plus the 4-byte checksum that stand before the block.
  ASSERT_EQ(file.size(), 32u + 5064u);
  EXPECT_EQ(Bytes(file.begin() + 32, file.end()), raw);

  // A cleared slot: tag -1, year 0, checksum 0, data zero.
  ASSERT_EQ(SaveSlotClear(nullptr, 3), 1);
  Bytes cleared(168, 0);
  cleared[0] = cleared[1] = 0xFF;
  const Bytes raw2 = Raw();
  EXPECT_EQ(Bytes(raw2.begin() + at, raw2.begin() + at + 168), cleared);
}

TEST_F(SystemSaveTest, DamagedShortForeignAndOtherVersionFilesLoadEmpty) {
  SystemSaveConfigSet({});
  Bytes block(40);
  // None of these 40 bytes comes out as 0, even where the value wraps past 255, so a loaded block
  // can't be mistaken for a zeroed one.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 1);
  const Bytes good = SystemSaveFileBytes(block);

  Bytes badSum = good;
  // Byte 5 of the block. The stored checksum stays as it was, so the two no longer agree.
  badSum[32 + 5] ^= 0x40;
  Bytes shortFile(good.begin(), good.end() - 1);
  Bytes longer = good;
  longer.insert(longer.end(), {1, 2, 3});
  Bytes otherVersion = good;
  // Offset 22 is the last character of "2.1". Checksum and block remain good, so it is the header
  // alone that gets this file refused.
  otherVersion[22] = '2';  // "2.2"
  Bytes foreign = good;
  // The 28 bytes are 23 characters, the four written zeros and the literal's own closing zero. A
  // shorter text here would make the copy read past the literal.
  std::memcpy(foreign.data(), "KESTRAVANE Try Setting.\0\0\0\0", 28);
  Bytes headerOnly(good.begin(), good.begin() + 32);

  struct Case {
    const char* name;
    const Bytes* file;  // nullptr: no file
    bool takenPlain, takenShift;
    // The block to expect when the file is taken. Null in a row that is taken stands for the
    // damaged block, which the loop fills in.
    const Bytes* expect;
  } cases[] = {
      {"good", &good, true, true, &block},
      {"trailing bytes ignored", &longer, true, true, &block},
      {"damaged checksum", &badSum, false, true, nullptr},
      {"one byte short", &shortFile, false, false, nullptr},
      {"header only", &headerOnly, false, false, nullptr},
      {"another version", &otherVersion, false, false, nullptr},
      {"foreign header", &foreign, false, false, nullptr},
      {"empty file", nullptr, false, false, nullptr},
      {"no file", nullptr, false, false, nullptr},
  };
  const Bytes zeros(block.size(), 0);
  Bytes damaged(badSum.begin() + 32, badSum.end());
  for (const auto& c : cases) {
    for (bool shift : {false, true}) {
      fs::remove(File());
      if (c.file) FileWrite(*c.file);
      // Both "empty file" and "no file" have a null pointer and differ by name alone. Renaming the
      // row without this line would turn it into a second "no file" case.
      if (std::string(c.name) == "empty file") FileWrite({});
      Shift(shift);
      // The buffer starts as 0xA5 so that a refused load has to clear it; leaving it alone is not
      // enough.
      Bytes live(block.size(), 0xA5);
      const int r = SystemSaveLoad(nullptr, live);
      // The recovery key excuses a wrong checksum and nothing else: short files and wrong headers
      // are refused either way.
      const bool taken = shift ? c.takenShift : c.takenPlain;
      EXPECT_EQ(r, taken ? 1 : 0) << c.name << " shift " << shift;
      const Bytes& want = !taken ? zeros : (c.expect ? *c.expect : damaged);
      EXPECT_EQ(live, want) << c.name << " shift " << shift;
      Shift(false);
    }
  }
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

TEST_F(SystemSaveTest, DamagedChecksumThroughSetUpWithAndWithoutShift) {
  ASSERT_EQ(SystemSaveSetup(nullptr), 1);
  SaveIntSet(nullptr, 10, 1234);
  SeenBitSet(nullptr, 2047);
  Bytes file = FileRead();
  // Block offset 600 is 88 bytes into the integers, which start at 512, so it is the low byte of
  // integer 22. Integer 10 and the seen bits are untouched and can show that the recovery worked.
  file[32 + 600] ^= 1;  // an integer's byte
  FileWrite(file);

  // Set-up succeeds even though the file is refused; the block just starts empty. It must not
  // write that empty block out, because the recovery below reads the same damaged file again.
  ASSERT_EQ(SystemSaveSetup(nullptr), 1);
  EXPECT_EQ(Raw(), Bytes(5064, 0));

  Shift(true);
  ASSERT_EQ(SystemSaveSetup(nullptr), 1);
  Shift(false);
  EXPECT_EQ(SaveIntGet(nullptr, 10), 1234);
  EXPECT_EQ(SeenBitGet(nullptr, 2047), 1);
  EXPECT_EQ(Raw()[600], 1);  // the damage itself is taken as it stands
}

TEST_F(SystemSaveTest, AnotherVersionIsNotTaken) {
  // The file is written under version 2.2 and read under the default 2.1. Its checksum is good, so
  // the header is the one reason to refuse it.
  SystemSaveConfigSet({.versionMinor = 2});
  ASSERT_EQ(SystemSaveSetup(nullptr), 1);
  SaveIntSet(nullptr, 0, 77);
  SystemSaveConfigSet({});
  Shift(true);  // even the recovery path needs the right header
  ASSERT_EQ(SystemSaveSetup(nullptr), 1);
  EXPECT_EQ(SaveIntGet(nullptr, 0), 0);
  EXPECT_EQ(Raw(), Bytes(5064, 0));
}

TEST_F(SystemSaveTest, WithoutAFileNameNothingIsReadOrWritten) {
  FileWrite(Bytes(100, 0x33));
  SystemSaveConfigSet({.fileName = ""});
  Bytes live(16, 0xA5);
  EXPECT_EQ(SystemSaveLoad(nullptr, live), 1);
  // A load that has nothing to read reports success and leaves the buffer as it was, while a
  // refused file zeroes it.
  EXPECT_EQ(live, Bytes(16, 0xA5));
  fs::remove(File());
  EXPECT_EQ(SystemSaveWrite(nullptr, live), 1);
  ASSERT_EQ(SystemSaveSetup(nullptr, kSmall), 1);
  EXPECT_EQ(SaveIntSet(nullptr, 1, 5), 0);
  EXPECT_EQ(SaveIntGet(nullptr, 1), 5);
  EXPECT_FALSE(fs::exists(File()));
  // SaveIntSet did change the value in memory, but a write that goes to no file is not counted.
  EXPECT_EQ(SystemSaveWriteCountGet(), 0);
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

// ---- When the file is written ----

TEST_F(SystemSaveTest, OnlyRealChangesWrite) {
  ASSERT_EQ(SystemSaveSetup(nullptr, kSmall), 1);
  const uint8_t bits[] = {0x00};
  int32_t len = 0;
  struct Step {
    const char* what;
    std::function<int()> op;
    int result;
    int writes;  // writes this step adds
  } steps[] = {
      {"set flag", [] { return FlagBitChange(nullptr, 4, 1); }, 0, 1},
      {"set flag again", [] { return FlagBitChange(nullptr, 4, 1); }, 1, 0},
      {"clear flag", [] { return FlagBitChange(nullptr, 4, 0); }, 1, 1},
      {"clear flag again", [] { return FlagBitChange(nullptr, 4, 0); }, 0, 0},
      {"seen set", [] { return SeenBitSet(nullptr, 9); }, 0, 1},
      {"seen set again", [] { return SeenBitSet(nullptr, 9); }, 1, 0},
      {"seen change to same", [] { return SeenBitChange(nullptr, 9, 5); }, 1, 0},
      {"seen clear", [] { return SeenBitChange(nullptr, 9, 0); }, 1, 1},
      {"int set", [] { return SaveIntSet(nullptr, 1, 9); }, 0, 1},
      {"int same", [] { return SaveIntSet(nullptr, 1, 9); }, 9, 0},
      {"reads", [] { return FlagBitGet(nullptr, 4) + SeenBitGet(nullptr, 9) + SaveIntGet(nullptr, 0); }, 0,
       0},
      // These always write.
      {"copy in", [&] { return FlagBitsCopyIn(nullptr, 0, 1, bits); }, 1, 1},
      {"bytes write of nothing", [&] { return SaveBytesWrite(nullptr, 0, &len, bits); }, 1, 1},
      {"slot clear", [] { return SaveSlotClear(nullptr, 1); }, 1, 1},
      {"slot clear again", [] { return SaveSlotClear(nullptr, 1); }, 1, 1},
  };
  // Bit and integer setters give the old value, the copy gives the number of bits, the byte and
  // slot calls give 1. "seen change to same" passes 5, which counts as 1, and so finds the bit
  // already set.
  for (const auto& s : steps) {
    const int before = SystemSaveWriteCountGet();
    EXPECT_EQ(s.op(), s.result) << s.what;
    EXPECT_EQ(SystemSaveWriteCountGet() - before, s.writes) << s.what;
  }
}

// ---- Ranges ----

TEST_F(SystemSaveTest, EveryRangeCheckChangesNothing) {
  ASSERT_EQ(SystemSaveSetup(nullptr, kSmall), 1);
  // Nine bytes are 0xFF because the longest refused slot write asks for 9; should it go through,
  // the block would visibly change.
  const uint8_t src[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t buf[16];
  int y = 0;
  int32_t len = 3;
  // The last valid index of each area works.
  EXPECT_EQ(SeenBitSet(nullptr, 9), 0);
  EXPECT_EQ(FlagBitChange(nullptr, 9, 1), 0);
  EXPECT_EQ(SaveIntSet(nullptr, 1, 8), 0);
  // Offset 4 is the last of the 5 bytes, so a length of 3 is cut to 1 and reported back through
  // len.
  EXPECT_EQ(SaveBytesWrite(nullptr, 4, &len, src), 1);
  EXPECT_EQ(len, 1);
  EXPECT_EQ(SaveSlotWrite(nullptr, 1, src, 8), 1);
  // The snapshot is taken after the valid calls, so the areas hold non-zero values and an unwanted
  // clearing would show as well.
  const Bytes before = Raw();
  const int writes = SystemSaveWriteCountGet();

  // Flag 31 lies inside the 4 stored bytes but past the count of 10: the count is the limit, not
  // the space. The byte-area entries set len to 3 before the call, because a refused call puts it
  // to 0.
  const std::pair<const char*, std::function<int()>> ops[] = {
      {"seen -1", [] { return SeenBitSet(nullptr, -1); }},
      {"seen count", [] { return SeenBitSet(nullptr, 10); }},
      {"seen change min", [] { return SeenBitChange(nullptr, INT32_MIN, 1); }},
      {"seen get count", [] { return SeenBitGet(nullptr, 10); }},
      {"flag -1", [] { return FlagBitChange(nullptr, -1, 1); }},
      {"flag count", [] { return FlagBitChange(nullptr, 10, 1); }},
      {"flag in padding", [] { return FlagBitGet(nullptr, 31); }},
      {"copy in at count", [&] { return FlagBitsCopyIn(nullptr, 10, 1, src); }},
      {"copy in -1", [&] { return FlagBitsCopyIn(nullptr, -1, 4, src); }},
      {"copy in without bytes", [&] { return FlagBitsCopyIn(nullptr, 0, 4, nullptr); }},
      {"int -1", [] { return SaveIntSet(nullptr, -1, 5); }},
      {"int count", [] { return SaveIntSet(nullptr, 2, 5); }},
      {"int get max", [] { return SaveIntGet(nullptr, INT32_MAX); }},
      {"bytes -1", [&] { return len = 3, SaveBytesWrite(nullptr, -1, &len, src); }},
      {"bytes at size", [&] { return len = 3, SaveBytesWrite(nullptr, 5, &len, src); }},
      {"bytes read at size", [&] { return len = 3, SaveBytesRead(nullptr, 5, &len, buf); }},
      {"bytes no length", [&] { return SaveBytesWrite(nullptr, 0, nullptr, src); }},
      {"bytes no data", [&] { return len = 3, SaveBytesWrite(nullptr, 0, &len, nullptr); }},
      {"slot -1", [&] { return SaveSlotWrite(nullptr, -1, src, 4); }},
      {"slot count", [&] { return SaveSlotWrite(nullptr, 2, src, 4); }},
      {"slot too long", [&] { return SaveSlotWrite(nullptr, 0, src, 9); }},
      {"slot negative length", [&] { return SaveSlotWrite(nullptr, 0, src, -1); }},
      {"slot no data", [&] { return SaveSlotWrite(nullptr, 0, nullptr, 4); }},
      {"slot clear count", [] { return SaveSlotClear(nullptr, 2); }},
      {"slot read -1", [&] { return SaveSlotRead(nullptr, -1, buf, 8); }},
      {"slot info count",
       [&] { return SaveSlotInfoGet(nullptr, 2, &y, &y, &y, &y, &y, &y, &y, &y, 0, 8, buf); }},
  };
  for (const auto& [what, op] : ops) {
    EXPECT_EQ(op(), 0) << what;
    EXPECT_EQ(Raw(), before) << what;
    EXPECT_EQ(SystemSaveWriteCountGet(), writes) << what;
  }
  EXPECT_EQ(len, 0);  // a refused byte-area call gives back length 0
  EXPECT_TRUE(plat::BoxLogTake().empty());

  // With no block at all, or a block without areas, everything gives 0 quietly.
  for (bool none : {true, false}) {
    // First the block is missing, then it exists but has no areas. The same refused calls run in
    // both states and must not show a box.
    if (none)
      SystemSaveFree();
    else
      ASSERT_EQ(SystemSaveSetup(nullptr, {0, 0, 0, 0, 0, 0}), 1);
    for (const auto& [what, op] : ops) EXPECT_EQ(op(), 0) << what;
    EXPECT_EQ(SeenBitGet(nullptr, 0), 0);
    EXPECT_EQ(SaveSlotRead(nullptr, 0, buf, 8), 0);
    std::memset(buf, 0xEE, sizeof buf);
    // No flag bytes exist to copy, so the count is 0, yet the four requested bytes are zeroed: the
    // caller gets no leftovers in its buffer.
    EXPECT_EQ(FlagBitsCopyOut(nullptr, buf, 4), 0);
    EXPECT_EQ(Bytes(buf, buf + 4), Bytes(4, 0));
  }
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

TEST_F(SystemSaveTest, BitRunsAndByteAreaStopAtTheAreaEnd) {
  ASSERT_EQ(SystemSaveSetup(nullptr, kSmall), 1);
  // The integers follow the flag area directly, so a bit run that went too far would change this
  // value.
  SaveIntSet(nullptr, 0, 0x11111111);
  const SystemSaveLayout l = SystemSaveLayoutGet();

  // Bits 0-15 of the source: 1100 0000 1111 1111 (bit 0 first). From flag bit 8 only bits 8 and 9 exist.
  const uint8_t src[] = {0x03, 0xFF};
  // Sixteen bits are asked for and two are copied. Source bits are taken from bit 0 on, wherever
  // the target starts, so flags 8 and 9 get the two ones of 0x03.
  EXPECT_EQ(FlagBitsCopyIn(nullptr, 8, 16, src), 2);
  Bytes raw = Raw();
  EXPECT_EQ(Bytes(raw.begin() + l.flagOffset, raw.begin() + l.flagOffset + 4),
            (Bytes{0x00, 0x03, 0x00, 0x00}));
  EXPECT_EQ(SaveIntGet(nullptr, 0), 0x11111111);
  EXPECT_EQ(FlagBitsCopyIn(nullptr, 1, 3, src), 3);  // bits 1, 2, 3 := 1, 1, 0
  EXPECT_EQ(FlagBitGet(nullptr, 1) * 100 + FlagBitGet(nullptr, 2) * 10 + FlagBitGet(nullptr, 3), 110);

  uint8_t out[6];
  std::memset(out, 0xEE, sizeof out);
  // Six bytes are requested and the area has four, so 4 is returned and the last two are zeroed.
  // The count is in bytes here, whereas the copy in counts bits.
  EXPECT_EQ(FlagBitsCopyOut(nullptr, out, 6), 4);
  EXPECT_EQ(Bytes(out, out + 6), (Bytes{0x06, 0x03, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(FlagBitsCopyOut(nullptr, out, 1), 1);

  // From offset 3 just two of the 5 bytes are left. The length has to be cut before copying, since
  // the source literal is shorter than the 10 claimed.
  int32_t len = 10;
  EXPECT_EQ(SaveBytesWrite(nullptr, 3, &len, reinterpret_cast<const uint8_t*>("vwxyz")), 1);
  EXPECT_EQ(len, 2);
  uint8_t got[8] = {};
  len = 100;
  EXPECT_EQ(SaveBytesRead(nullptr, 0, &len, got), 1);
  EXPECT_EQ(len, 5);
  EXPECT_EQ(Bytes(got, got + 5), (Bytes{0, 0, 0, 'v', 'w'}));
  // A negative length is treated as 0 and the call succeeds; a bad offset, by contrast, makes it
  // fail.
  len = -4;
  EXPECT_EQ(SaveBytesRead(nullptr, 1, &len, got), 1);
  EXPECT_EQ(len, 0);
  // The slot headers after the byte area are untouched.
  raw = Raw();
  EXPECT_EQ(Bytes(raw.begin() + l.slotOffset, raw.end()), Bytes(raw.size() - l.slotOffset, 0));
}

// ---- Slots ----

TEST_F(SystemSaveTest, SlotWrittenWith100BytesReadsBack100AndZeros) {
  // Slot 20 is the last of the 21, so this also checks the end of the block.
  ASSERT_EQ(SystemSaveSetup(nullptr), 1);
  Bytes data(100);
  // The values 1 to 100 contain no zero, so the end of the data can be told from the padding.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
  ASSERT_EQ(SaveSlotWrite(nullptr, 20, data.data(), 100), 1);

  Bytes got(152, 0xCC);
  ASSERT_EQ(SaveSlotRead(nullptr, 20, got.data(), 152), 1);
  Bytes want = data;
  want.resize(152, 0);
  EXPECT_EQ(got, want);

  Bytes big(200, 0xCC);  // longer than the slot: the rest is zeroed
  ASSERT_EQ(SaveSlotRead(nullptr, 20, big.data(), 200), 1);
  want.resize(200, 0);
  EXPECT_EQ(big, want);
  // A buffer shorter than the data gets the first part and no error.
  Bytes small(10, 0xCC);
  ASSERT_EQ(SaveSlotRead(nullptr, 20, small.data(), 10), 1);
  EXPECT_EQ(small, Bytes(data.begin(), data.begin() + 10));

  // An earlier, longer write leaves nothing behind.
  ASSERT_EQ(SaveSlotWrite(nullptr, 20, data.data(), 3), 1);
  ASSERT_EQ(SaveSlotRead(nullptr, 20, got.data(), 152), 1);
  want.assign({1, 2, 3});
  want.resize(152, 0);
  EXPECT_EQ(got, want);
  // And it survives a reload.
  ASSERT_EQ(SystemSaveSetup(nullptr), 1);
  ASSERT_EQ(SaveSlotRead(nullptr, 20, got.data(), 152), 1);
  EXPECT_EQ(got, want);
}

TEST_F(SystemSaveTest, SlotReadAcceptsOnlyGoodSlotsUnlessShiftIsHeld) {
  ASSERT_EQ(SystemSaveSetup(nullptr, kSmall), 1);
  const uint8_t data[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  ASSERT_EQ(SaveSlotWrite(nullptr, 0, data, 8), 1);
  ASSERT_EQ(SaveSlotWrite(nullptr, 1, data, 8), 1);
  // Slots here are 16 + 8 = 24 bytes, so slot 1 starts at 21 + 24 = 45.
  const size_t slot1 = SystemSaveLayoutGet().slotOffset + 24;
  // Data byte 2 changes from 7 to 0x70 in memory alone. Slot reads therefore have to check the
  // slot's checksum each time, not just when the file is loaded.
  Poke(slot1 + 16 + 2, 0x70);  // slot 1's data no longer matches its checksum

  uint8_t buf[8];
  auto read = [&](int slot) {
    std::memset(buf, 0xEE, sizeof buf);
    return SaveSlotRead(nullptr, slot, buf, 8);
  };
  // Outputs that aren't wanted may be null. With length 0 no data is requested, so this asks for
  // the year and the verdict.
  auto info = [&](int slot, int* year) {
    return SaveSlotInfoGet(nullptr, slot, year, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           0, 0, nullptr);
  };
  int year = -1;
  EXPECT_EQ(read(0), 1);
  EXPECT_EQ(Bytes(buf, buf + 8), Bytes(data, data + 8));
  EXPECT_EQ(read(1), 0);
  EXPECT_EQ(Bytes(buf, buf + 8), Bytes(8, 0));
  EXPECT_EQ(info(1, &year), 0);
  EXPECT_EQ(year, 0);

  Shift(true);
  EXPECT_EQ(read(1), 1);
  EXPECT_EQ(buf[2], 0x70);
  year = -1;
  EXPECT_EQ(info(1, &year), 0);  // no recovery path for the slot info
  EXPECT_EQ(year, 0);
  Shift(false);

  // Another game's tag, and a cleared slot.
  SystemSaveConfigSet({.slotTag = 2});
  EXPECT_EQ(read(0), 0);
  EXPECT_EQ(info(0, &year), 0);
  SystemSaveConfigSet({});
  ASSERT_EQ(SaveSlotClear(nullptr, 0), 1);
  EXPECT_EQ(read(0), 0);
  EXPECT_EQ(info(0, &year), 0);
}

TEST_F(SystemSaveTest, SlotInfoGivesTheDateAndAPartOfTheData) {
  ASSERT_EQ(SystemSaveSetup(nullptr), 1);
  Bytes data(152);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0x80 + i);
  ASSERT_EQ(SaveSlotWrite(nullptr, 5, data.data(), 152), 1);
  // The expected date is taken from the slot header itself, which avoids comparing with a clock
  // that moves on.
  const Bytes raw = Raw();
  const uint8_t* h = &raw[1536 + 5 * 168];

  int v[8];
  std::fill(std::begin(v), std::end(v), -7);
  uint8_t part[8];
  std::memset(part, 0xEE, sizeof part);
  ASSERT_EQ(SaveSlotInfoGet(nullptr, 5, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], 4, 8, part),
            1);
  const int want[8] = {plat::LoadU16(h + 2), h[4], h[5], h[6], h[7], h[8], h[9], plat::LoadU16(h + 10)};
  EXPECT_EQ(std::vector<int>(v, v + 8), std::vector<int>(want, want + 8));
  // Guards against two blanks being equal: a refused slot would give year 0.
  EXPECT_NE(v[0], 0);
  EXPECT_EQ(Bytes(part, part + 8), Bytes(data.begin() + 4, data.begin() + 12));

  // The slot holds 152 data bytes: 144 + 8 just fits, 145 + 8 is one too many. A part that doesn't
  // fit is zeroed as a whole, not cut, and the call still returns 1 because the slot is good. With
  // INT32_MAX the sum of offset and length would not fit 32 bits.
  struct Case {
    int32_t offset, length;
    bool copied;
  } cases[] = {{144, 8, true}, {145, 8, false}, {-1, 4, false}, {0, 0, false}, {INT32_MAX, 8, false}};
  for (const auto& c : cases) {
    std::memset(part, 0xEE, sizeof part);
    ASSERT_EQ(SaveSlotInfoGet(nullptr, 5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, c.offset, c.length, part),
              1)
        << c.offset;
    const size_t n = static_cast<size_t>(std::max(c.length, 0));
    const Bytes want2 =
        c.copied ? Bytes(data.begin() + c.offset, data.begin() + c.offset + c.length) : Bytes(n, 0);
    EXPECT_EQ(Bytes(part, part + n), want2) << c.offset;
  }
  // An unused slot zeroes every output.
  std::fill(std::begin(v), std::end(v), -7);
  std::memset(part, 0xEE, sizeof part);
  // Slot 6 was not written, so its tag is 0 and not the expected 1.
  EXPECT_EQ(SaveSlotInfoGet(nullptr, 6, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], 0, 8, part),
            0);
  EXPECT_EQ(std::vector<int>(v, v + 8), std::vector<int>(8, 0));
  EXPECT_EQ(Bytes(part, part + 8), Bytes(8, 0));
}

// ---- Failures ----

TEST_F(SystemSaveTest, WriteFailureKeepsTheDataAndShowsTheBoxEachTime) {
  // The folder does not exist, so writes fail, while set-up succeeds and starts from an empty
  // block.
  SystemSaveFolderSet(dir_ / "missing");
  ASSERT_EQ(SystemSaveSetup(nullptr, kSmall), 1);
  // The result is still the old value, 0, as after a successful write. The failure shows only in
  // the box, and the new value stays in memory.
  EXPECT_EQ(SaveIntSet(nullptr, 0, 5), 0);
  EXPECT_EQ(SaveIntGet(nullptr, 0), 5);
  auto boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].textSjis, plat::Sjis("セーブデータの書き出しに失敗しました。"));
  EXPECT_EQ(boxes[0].titleSjis, AppTitle());
  EXPECT_EQ(boxes[0].icon, plat::BoxIcon::Info);
  EXPECT_EQ(boxes[0].buttons, plat::BoxButtons::Ok);

  EXPECT_EQ(SaveIntSet(nullptr, 0, 5), 5);  // no change: no write, no box
  EXPECT_TRUE(plat::BoxLogTake().empty());
  EXPECT_EQ(SeenBitSet(nullptr, 1), 0);
  EXPECT_EQ(SeenBitGet(nullptr, 1), 1);
  EXPECT_EQ(plat::BoxLogTake().size(), 1u);
  // A direct write reports the failure in its result as well as in a box.
  EXPECT_EQ(SystemSaveWrite(nullptr, Raw()), 0);
  EXPECT_EQ(plat::BoxLogTake().size(), 1u);

  // A slot whose write fails is given up: cleared, written again (a second box), and 0.
  const uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_EQ(SaveSlotWrite(nullptr, 0, data, 4), 0);
  EXPECT_EQ(plat::BoxLogTake().size(), 2u);
  const Bytes raw = Raw();
  const size_t at = SystemSaveLayoutGet().slotOffset;
  // 24 bytes are one whole slot: tag -1 and zeros, the same as after SaveSlotClear.
  EXPECT_EQ(Bytes(raw.begin() + at, raw.begin() + at + 24), [] {
    Bytes b(24, 0);
    b[0] = b[1] = 0xFF;
    return b;
  }());

  // Once the folder exists, the next change writes everything kept in memory.
  fs::create_directories(dir_ / "missing");
  // The file takes the whole block at once, so this one change also brings out integer 0 and seen
  // bit 1, whose own writes had failed.
  EXPECT_EQ(SaveIntSet(nullptr, 1, 6), 0);
  ASSERT_EQ(SystemSaveSetup(nullptr, kSmall), 1);
  EXPECT_EQ(SaveIntGet(nullptr, 0), 5);
  EXPECT_EQ(SaveIntGet(nullptr, 1), 6);
  EXPECT_EQ(SeenBitGet(nullptr, 1), 1);
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

TEST_F(SystemSaveTest, ABlockThatCannotBeLockedIsReported) {
  ASSERT_EQ(SystemSaveSetup(nullptr, kSmall), 1);
  // Frees the memory without telling the save, which keeps its id and fails at the next lock.
  ASSERT_TRUE(plat::MemFree(SystemSaveBlockId()));
  EXPECT_EQ(SaveIntSet(nullptr, 0, 5), 0);
  auto boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  // A search backwards from position 0 can match only at the start, so this checks that the text
  // begins with the memory error and a blank line.
  EXPECT_EQ(boxes[0].textSjis.rfind(ErrorText(kErrMemory) + "\n\n", 0), 0u);
  EXPECT_NE(boxes[0].textSjis.find(kCommandLayerPath), std::string::npos);
  EXPECT_EQ(boxes[0].icon, plat::BoxIcon::Warning);
  // After the failed lock there is nothing to write, so the file is not attempted.
  EXPECT_EQ(SystemSaveWriteCountGet(), 0);
  SystemSaveFree();  // the id is gone already: harmless
}

TEST_F(SystemSaveTest, BadCountsAreReportedAtSetUp) {
  EXPECT_EQ(SystemSaveSetup(nullptr, {.seenBits = -1}), 0);
  auto boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].textSjis.rfind(ErrorText(kErrParameter), 0), 0u);
  // A refused set-up leaves neither a block nor a layout size behind.
  EXPECT_EQ(SystemSaveBlockId(), 0u);
  EXPECT_EQ(SystemSaveLayoutGet().blockSize, 0u);
}

// While one thread waits in the failure box, another must be able to read the save, and it must
// already see the new value. If the block stayed locked behind the box, the reader could not
// finish.
TEST_F(SystemSaveTest, AWriteFailureBoxDoesNotHoldOtherCallersBack) {
  SystemSaveFolderSet(dir_ / "missing");
  ASSERT_EQ(SystemSaveSetup(nullptr, kSmall), 1);
  // Must be set before the writer starts, or its box could be answered at once and the test would
  // prove nothing.
  plat::BoxScriptHoldSet(true);
  std::thread writer([] { SaveIntSet(nullptr, 0, 6); });  // its box waits for an answer
  // The reader runs on its own thread: a read that blocked behind the box would hang the test thread.
  auto reader = std::async(std::launch::async,
                           [] { return kesttools::WaitUntil([] { return SaveIntGet(nullptr, 0) == 6; }); });
  // The limit is 5 seconds longer than WaitUntil's own, so a value that doesn't arrive ends in the
  // reader first. The outcome is kept for later, because leaving the test here would destroy a
  // thread that has not been joined and end the program.
  const bool done =
      reader.wait_for(std::chrono::milliseconds(kesttools::kWaitLimitMs + 5000)) == std::future_status::ready;
  // The box must be answered before the join, as the writer can't finish without it. This also
  // frees a blocked reader, whose future would otherwise wait when get is called.
  plat::BoxScriptPush(plat::BoxAnswer::Ok);
  writer.join();
  EXPECT_TRUE(done);
  EXPECT_TRUE(reader.get());
  EXPECT_EQ(plat::BoxLogTake().size(), 1u);
}

}  // namespace
