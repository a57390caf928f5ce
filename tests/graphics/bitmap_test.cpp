// Image records: create, lock, copy, free, owner kinds, BMP reading (row orders, palettes, header
// sizes, hostile files) and writing, the colour cube and the luminance tables.
#include "graphics/bitmap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <random>

#include <unistd.h>

#include "base/errors.h"
#include "lib/bmp_writer.h"
#include "platform/files.h"
#include "support/temp_folder.h"

namespace zek {
namespace {

using kesttools::BmpSpec;
using kesttools::BmpWrite;

// Reads the pixels through a copy of the record, so the lock sets the copy's pixels field and
// leaves the one in b as it was, which lets a test still check b.pixels afterwards. The copy names
// the same memory block, so b must own or point to pixels. The result holds pixelBytes bytes, row
// padding included.
std::vector<uint8_t> Pixels(const BitmapImage& b) {
  BitmapImage copy = b;
  uint8_t* p = BitmapLock(&copy);
  std::vector<uint8_t> v(p, p + b.pixelBytes);
  BitmapUnlock(&copy);
  return v;
}

// Builds a file description that depends on its arguments alone: the generator is seeded by the
// caller, so a failing case repeats with the same bytes. The pixel rows are kept top-down and
// without padding, whatever row order is written later.
BmpSpec RandomSpec(int bits, int32_t w, int32_t rows, uint32_t seed) {
  BmpSpec s;
  s.width = w;
  s.rows = rows;
  s.bitCount = bits;
  std::mt19937 rng(seed);
  // Up to 8 bits the table is full, 1 << bits entries, so any random pixel value has an entry.
  // Deeper images get no table. The palette is drawn from the generator before the pixels, so
  // changing this order changes the test data.
  if (bits <= 8)
    for (int i = 0; i < (1 << bits); ++i)
      s.palette.push_back(
          {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 0});
  s.pixels.resize(static_cast<size_t>(s.RowBytes()) * rows);
  for (auto& b : s.pixels) b = static_cast<uint8_t>(rng());
  return s;
}

// Expected memory rows: the spec's top-down rows padded to the stride with zeros.
std::vector<uint8_t> PaddedRows(const BmpSpec& s) {
  // Starts at zero so that bytes between RowBytes and Stride stay 0. With 24 bits and width 3 a
  // row has 9 bytes and a stride of 12, leaving 3 zero bytes at the end of each row.
  std::vector<uint8_t> v(static_cast<size_t>(s.Stride()) * s.rows, 0);
  for (int32_t r = 0; r < s.rows; ++r)
    memcpy(v.data() + static_cast<size_t>(r) * s.Stride(),
           s.pixels.data() + static_cast<size_t>(r) * s.RowBytes(), s.RowBytes());
  return v;
}

// Compares the number of live memory blocks before and after a test. Every test on this fixture
// must therefore free each record that got a block; a refused read or create must leave nothing
// behind.
class BitmapTest : public ::testing::Test {
 protected:
  void SetUp() override { blocks_ = plat::MemBlockCount(); }
  void TearDown() override { EXPECT_EQ(plat::MemBlockCount(), blocks_) << "a pixel block leaked"; }
  size_t blocks_ = 0;
};

TEST_F(BitmapTest, BothRowOrdersLoadToIdenticalRecordsAtEveryDepth) {
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    // The widths are odd, so the row ends differ by depth: at 1 bit, width 33 needs 5 bytes and is
    // padded to 8, while at 32 bits no width needs padding.
    for (int32_t w : {1, 3, 7, 33}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, width " << w);
      BmpSpec s = RandomSpec(bits, w, 5, bits * 100 + w);
      auto up = BmpWrite(s);
      // Only the stored row order changes here. The description's pixels stay top-down, so the
      // same PaddedRows result serves both files.
      s.topDown = true;
      auto down = BmpWrite(s);
      BitmapImage a, b;
      ASSERT_EQ(BitmapBmpRead(&a, up.data(), up.size(), 0), 1);
      ASSERT_EQ(BitmapBmpRead(&b, down.data(), down.size(), 0), 1);
      EXPECT_EQ(Pixels(a), PaddedRows(s));
      EXPECT_EQ(Pixels(a), Pixels(b));
      // The whole header must match, so the sign of the height in the file may not survive: both
      // records say -5, the sign for top-down rows in memory, while the record's own height stays
      // positive.
      EXPECT_EQ(memcmp(&a.header, &b.header, sizeof a.header), 0);
      EXPECT_EQ(memcmp(a.palette, b.palette, sizeof a.palette), 0);
      EXPECT_EQ(a.header.height, -5);
      EXPECT_EQ(a.height, 5);
      EXPECT_EQ(a.width, w);
      EXPECT_EQ(a.stride, static_cast<int32_t>(s.Stride()));
      // Depths below 8 bits count as 1 byte per pixel here, so this field can't be used to work
      // out the stride of a 1-bit or 4-bit image.
      EXPECT_EQ(a.bytesPerPixel, bits <= 8 ? 1u : static_cast<uint32_t>(bits / 8));
      EXPECT_EQ(a.owner, BitmapOwner::kBlock);
      EXPECT_EQ(a.pixels, nullptr);
      BitmapFree(&a);
      BitmapFree(&b);
    }
  }
}

// Written out by hand, so reader and test writer can't agree on a shared mistake. Each row is 2 ×
// 3 = 6 bytes padded to 8, and the file is 54 + 16 = 70 bytes.
TEST_F(BitmapTest, PinnedTwoByTwoBottomUpFile) {
  // 2 × 2, 24 bits, bottom-up: the first stored row is the bottom one.
  const std::vector<uint8_t> file = {'B',  'M',  70, 0,  0,    0,    0, 0, 0, 0, 54, 0, 0, 0,  // file header
                                     40,   0,    0,  0,  2,    0,    0, 0, 2, 0, 0,  0, 1, 0, 24, 0,
                                     0,    0,    0,  0,  16,   0,    0, 0,  // info header
                                     0x13, 0x0B, 0,  0,  0x13, 0x0B, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0,  //
                                     1,    2,    3,  4,  5,    6,    0, 0,   // bottom row
                                     7,    8,    9,  10, 11,   12,   0, 0};  // top row
  BitmapImage b;
  ASSERT_EQ(BitmapBmpRead(&b, file.data(), file.size(), 0), 1);
  const std::vector<uint8_t> rows = {7, 8, 9, 10, 11, 12, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0};
  EXPECT_EQ(Pixels(b), rows);
  EXPECT_EQ(b.header.height, -2);
  EXPECT_EQ(b.coloursUsed, 0);
  EXPECT_EQ(b.pixelBytes, 16u);
  BitmapFree(&b);
}

TEST_F(BitmapTest, PaletteCounts) {
  // A colour count of 0 in the file stands for the full table of the depth: 256 entries at 8 bits,
  // 16 at 4, 2 at 1. Any other count is taken as given.
  struct Case {
    int bits;
    int entriesInFile;
    uint32_t field;
    int wantRead;  // entries that land in the palette
    int wantUsed;  // record colours used
  };
  const Case cases[] = {
      {8, 256, 0, 256, 256}, {8, 16, 16, 16, 16}, {4, 16, 0, 16, 16},
      {1, 2, 0, 2, 2},       {24, 2, 2, 2, 0},  // a table in a 24-bit file is still read, but the image has
                                                // no palette
      {8, 3, 3, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.field);
    BmpSpec s = RandomSpec(c.bits, 3, 2, 7);
    // Replaces the random table by numbered entries, so a shifted read shows up as a wrong value.
    // The numbers wrap at 256: entry 255 is 0, 1, 2.
    s.palette.clear();
    for (int i = 0; i < c.entriesInFile; ++i)
      s.palette.push_back(
          {static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 2), static_cast<uint8_t>(i + 3), 0});
    s.coloursUsed = c.field;
    auto f = BmpWrite(s);
    BitmapImage b;
    ASSERT_EQ(BitmapBmpRead(&b, f.data(), f.size(), 0), 1);
    EXPECT_EQ(b.coloursUsed, c.wantUsed);
    // For paletted images the record's header holds the number of entries read, so a 0 in the file
    // becomes 256, 16 or 2. The 24-bit case keeps the 2 from the file although coloursUsed is 0.
    EXPECT_EQ(b.header.clrUsed, c.bits <= 8 ? static_cast<uint32_t>(c.wantRead) : c.field);
    for (int i = 0; i < 256; ++i) {
      const PaletteEntry want = i < c.wantRead
                                    ? PaletteEntry{static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 2),
                                                   static_cast<uint8_t>(i + 3), 0}
                                    : PaletteEntry{};
      ASSERT_EQ(b.palette[i], want) << "entry " << i;
    }
    // With 3 entries at 8 bits the random pixels may name colours past the table. Such a file
    // still loads, and its pixel bytes are not altered.
    EXPECT_EQ(Pixels(b), PaddedRows(s));
    BitmapFree(&b);
  }
}

// The table starts at 14 plus the header size, for example at 122 for a 108-byte header. A reader
// that assumed 54 would be off by 12 bytes, or three entries, for the 52-byte header. With a pixel
// offset of 0 the pixels must be found behind the table.
TEST_F(BitmapTest, PaletteFollowsTheInfoHeaderWhateverItsSize) {
  for (uint32_t headerSize : {40u, 52u, 108u, 124u}) {
    for (bool zeroOffset : {false, true}) {
      SCOPED_TRACE(testing::Message() << headerSize << (zeroOffset ? " offset 0" : ""));
      BmpSpec s = RandomSpec(8, 5, 3, headerSize);
      s.headerSize = headerSize;
      s.pixelOffsetZero = zeroOffset;
      auto f = BmpWrite(s);
      BitmapImage b;
      ASSERT_EQ(BitmapBmpRead(&b, f.data(), f.size(), 0), 1);
      EXPECT_EQ(b.palette[0], (PaletteEntry{s.palette[0][0], s.palette[0][1], s.palette[0][2], 0}));
      EXPECT_EQ(b.palette[255], (PaletteEntry{s.palette[255][0], s.palette[255][1], s.palette[255][2], 0}));
      EXPECT_EQ(Pixels(b), PaddedRows(s));
      // The record keeps the plain 40-byte header form whatever size the file used, so later code
      // needs to handle one layout only.
      EXPECT_EQ(b.header.size, 40u);
      BitmapFree(&b);
    }
  }
}

// The pixel offset counts from the start of the bitmap, not of the buffer. With 37 bytes in front
// and a gap of 10, the rows begin at 37 + 54 + 10 = 101.
TEST_F(BitmapTest, PixelOffsetIsHonouredAndStartOffsetAddsToIt) {
  BmpSpec s = RandomSpec(24, 3, 2, 3);
  s.gapBeforePixels = 10;
  auto f = BmpWrite(s);
  std::vector<uint8_t> inside(37, 0xEE);
  inside.insert(inside.end(), f.begin(), f.end());
  BitmapImage b;
  ASSERT_EQ(BitmapBmpRead(&b, inside.data(), inside.size(), 37), 1);
  EXPECT_EQ(Pixels(b), PaddedRows(s));
  BitmapFree(&b);
}

TEST_F(BitmapTest, LargerImageSizeGivesALargerBlock) {
  BmpSpec s = RandomSpec(24, 1, 2, 5);  // stride 4, 8 bytes of rows
  s.topDown = true;
  // The header claims 20 bytes for 8 bytes of rows. The larger number sets the block size, and 12
  // trailing bytes make the file long enough to supply it.
  s.sizeImage = 20;
  s.trailing = 12;
  auto f = BmpWrite(s);
  BitmapImage b;
  ASSERT_EQ(BitmapBmpRead(&b, f.data(), f.size(), 0), 1);
  EXPECT_EQ(b.pixelBytes, 20u);
  EXPECT_EQ(plat::MemSize(b.memory), 20u);
  BitmapFree(&b);
  // A top-down file must then hold that many bytes.
  s.trailing = 11;
  // Now 8 + 11 = 19 bytes follow the headers, one fewer than the 20 claimed, so the read is
  // refused. Nothing is freed afterwards because a refused read leaves no block.
  f = BmpWrite(s);
  EXPECT_EQ(BitmapBmpRead(&b, f.data(), f.size(), 0), 0);
  EXPECT_EQ(BitmapError(), kErrFileRead);
}

TEST_F(BitmapTest, HostileFilesAreRefusedWithTheirCodes) {
  using SpecEdit = void (*)(BmpSpec&);
  using ByteEdit = void (*)(std::vector<uint8_t>&);
  // Each case damages a good file in one of two ways: spec edits the description before writing,
  // bytes edits the finished file. A null pointer skips that step.
  struct Case {
    const char* name;
    SpecEdit spec;
    ByteEdit bytes;
    uint32_t code;
  };
  // The undamaged file is 54 + 1024 + 16 = 1094 bytes. Byte 14 is the low byte of the info header
  // size, byte 28 that of the bit count, and byte 11 the second byte of the pixel offset, which
  // turns 1078 into 32566. Data that ends too early gives kErrFileRead, while a start position
  // past the end gives kErrFileOperation.
  const Case cases[] = {
      {"not BM", nullptr, [](std::vector<uint8_t>& f) { f[1] = 'A'; }, kErrFileBad},
      {"width 0", [](BmpSpec& s) { s.widthField = 0; }, nullptr, kErrFileBad},
      {"width -3", [](BmpSpec& s) { s.widthField = -3; }, nullptr, kErrFileBad},
      {"height 0", [](BmpSpec& s) { s.heightField = 0; }, nullptr, kErrFileBad},
      {"height INT_MIN", [](BmpSpec& s) { s.heightField = INT_MIN; }, nullptr, kErrFileBad},
      {"core header", nullptr, [](std::vector<uint8_t>& f) { f[14] = 12; }, kErrFileBad},
      {"257 colours", [](BmpSpec& s) { s.coloursUsed = 257; }, nullptr, kErrFileBad},
      {"compressed", [](BmpSpec& s) { s.compression = 1; }, nullptr, kErrUnsupported},
      {"2 bits", nullptr, [](std::vector<uint8_t>& f) { f[28] = 2; }, kErrUnsupported},
      {"rows missing", nullptr, [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); }, kErrFileRead},
      {"image size past the end", [](BmpSpec& s) { s.sizeImage = 0x7FFFFFF0; }, nullptr, kErrFileRead},
      {"huge size", [](BmpSpec& s) { s.widthField = 0x7FFFFFFF, s.heightField = 0x7FFFFFFF; }, nullptr,
       kErrFileRead},
      {"headers cut", nullptr, [](std::vector<uint8_t>& f) { f.resize(40); }, kErrFileRead},
      {"palette cut", nullptr, [](std::vector<uint8_t>& f) { f.resize(54 + 100); }, kErrFileRead},
      {"pixel offset past the end", nullptr, [](std::vector<uint8_t>& f) { f[11] = 0x7F; },
       kErrFileOperation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec s = RandomSpec(8, 4, 4, 1);
    if (c.spec) c.spec(s);
    auto f = BmpWrite(s);
    if (c.bytes) c.bytes(f);
    BitmapImage b;
    // A leftover value from earlier use: the check for width 0 below shows that a refused read
    // clears the record instead of leaving old fields next to an empty block.
    b.width = 99;
    EXPECT_EQ(BitmapBmpRead(&b, f.data(), f.size(), 0), 0);
    EXPECT_EQ(BitmapError(), c.code);
    EXPECT_EQ(b.memory, 0u);
    EXPECT_EQ(b.width, 0);
  }
  BitmapImage b;
  const uint8_t bm[60] = {'B', 'M'};
  // Start offset 61 lies past the 60 bytes, so it fails as a bad position before any header is
  // examined.
  EXPECT_EQ(BitmapBmpRead(&b, bm, sizeof bm, 61), 0);
  EXPECT_EQ(BitmapError(), kErrFileOperation);
  // A null record also returns 0, but with kErrNone in place of the code left by the call before.
  // Callers must test the result, not the error code alone.
  EXPECT_EQ(BitmapBmpRead(nullptr, bm, sizeof bm, 0), 0);
  EXPECT_EQ(BitmapError(), kErrNone);
}

TEST_F(BitmapTest, FilesLoadFromAnOffsetAndSaveRoundTrips) {
  const auto dir = testsup::TestFolderMake("kest_bitmap_");
  BmpSpec s = RandomSpec(8, 7, 3, 9);
  auto f = BmpWrite(s);
  // The bitmap sits 100 bytes into a larger file, so loading must begin at the given offset and
  // count the file's own pixel offset from there.
  std::vector<uint8_t> pack(100, 0);
  pack.insert(pack.end(), f.begin(), f.end());
  ASSERT_TRUE(plat::FileWriteAtomic(dir / "pack.bin", pack));
  BitmapImage b;
  ASSERT_EQ(BitmapBmpLoad(&b, dir / "pack.bin", 100), 1);
  EXPECT_EQ(Pixels(b), PaddedRows(s));
  BitmapFree(&b);
  EXPECT_EQ(BitmapBmpLoad(&b, dir / "missing.bmp", 0), 0);
  EXPECT_EQ(BitmapError(), kErrFileOpen);

  ASSERT_EQ(BitmapBmpLoad(&b, dir / "pack.bin", 100), 1);
  // Lowering the count must not shorten the table that is saved: the size check and the comparison
  // of all 256 entries below both depend on the full table being written. The rows add 3 × 8
  // bytes, as width 7 is padded to 8.
  b.coloursUsed = 3;
  ASSERT_EQ(BitmapBmpSave(&b, dir / "out.bmp"), 1);
  std::vector<uint8_t> saved;
  ASSERT_TRUE(plat::FileReadAll(dir / "out.bmp", saved));
  EXPECT_EQ(saved.size(), 54u + 1024 + 8 * 3);  // 8-bit saves always write 1024 palette bytes
  BitmapImage again;
  ASSERT_EQ(BitmapBmpLoad(&again, dir / "out.bmp", 0), 1);
  EXPECT_EQ(Pixels(again), Pixels(b));
  EXPECT_EQ(memcmp(again.palette, b.palette, sizeof b.palette), 0);
  BitmapFree(&again);
  BitmapFree(&b);
  EXPECT_EQ(BitmapBmpSave(nullptr, dir / "x.bmp"), 0);
  EXPECT_EQ(BitmapError(), kErrParameter);
  // A record with pixels is needed here, so that the two refusals below come from the missing
  // folder and the bit count and not from a missing block.
  ASSERT_EQ(BitmapCreate(0, 24, 2, 2, nullptr, 0, &b), 1);
  EXPECT_EQ(BitmapBmpSave(&b, dir / "no such folder" / "x.bmp"), 0);
  EXPECT_EQ(BitmapError(), kErrFileCreate);
  b.header.bitCount = 12;  // a bit count without a palette size
  EXPECT_EQ(BitmapBmpSave(&b, dir / "x.bmp"), 0);
  EXPECT_EQ(BitmapError(), kErrParameter);
  // The bad bit count must be noticed before the file is created; otherwise an empty or partial
  // file would remain.
  EXPECT_FALSE(std::filesystem::exists(dir / "x.bmp"));
  BitmapFree(&b);
  std::filesystem::remove_all(dir);
}

TEST_F(BitmapTest, SavedBytesArePinned) {
  // A created 24-bit record has the cube palette but no colour table in its file: colours used 0.
  BitmapImage b;
  // The fill colour is written as 0xRRGGBB but stored blue first, hence 33 22 11 in the expected
  // bytes, then one padding byte. The file is 54 + 4 = 58 bytes.
  ASSERT_EQ(BitmapCreate(kBitmapFill | 0x112233, 24, 1, 1, nullptr, 0, &b), 1);
  EXPECT_EQ(b.header.clrUsed, 0u);
  b.header.clrUsed = 224;  // even a record that claims colours writes none above 8 bits
  std::vector<uint8_t> out;
  ASSERT_EQ(BitmapBmpEncode(&b, out), 1);
  const std::vector<uint8_t> want = {'B',  'M',  58,   0, 0,    0,    0, 0, 0, 0, 54, 0, 0, 0,  //
                                     40,   0,    0,    0, 1,    0,    0, 0, 1, 0, 0,  0, 1, 0, 24, 0,
                                     0,    0,    0,    0, 0,    0,    0, 0,                            //
                                     0xC3, 0x0E, 0,    0, 0xC3, 0x0E, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0,  //
                                     0x33, 0x22, 0x11, 0};
  EXPECT_EQ(out, want);
  BitmapFree(&b);
  // Packed depths with the cube write colours used no larger than their table.
  ASSERT_EQ(BitmapCreate(0, 4, 3, 1, nullptr, 0, &b), 1);
  ASSERT_EQ(BitmapBmpEncode(&b, out), 1);
  // The 16 entries take 64 bytes, and three 4-bit pixels take 2 bytes padded to 4. Byte 46 is the
  // low byte of the colour count, cut to 16 although the cube has 224 colours, so that a reader
  // does not look for entries that are not there.
  EXPECT_EQ(out.size(), 54u + 64 + 4);
  EXPECT_EQ(out[46], 16);
  BitmapFree(&b);
  ASSERT_EQ(BitmapCreate(kBitmapHeaderOnly, 8, 3, 1, nullptr, 0, &b), 1);
  EXPECT_EQ(BitmapBmpEncode(&b, out), 0);
  EXPECT_EQ(BitmapError(), kErrMemory);
}

TEST_F(BitmapTest, CreateFillsStridesAndPalettes) {
  BitmapImage b;
  // A negative height is accepted and only its size counts: the record has height 2. Each row is 9
  // bytes with a stride of 12, and the fill leaves the 3 padding bytes at 0.
  ASSERT_EQ(BitmapCreate(kBitmapFill | 0xA1B2C3, 24, 3, -2, nullptr, 0, &b), 1);
  EXPECT_EQ(b.height, 2);
  EXPECT_EQ(b.header.height, -2);
  EXPECT_EQ(b.stride, 12);
  EXPECT_EQ(b.coloursUsed, 0);
  const auto px = Pixels(b);
  EXPECT_EQ(px, (std::vector<uint8_t>{0xC3, 0xB2, 0xA1, 0xC3, 0xB2, 0xA1, 0xC3, 0xB2, 0xA1, 0, 0, 0,
                                      0xC3, 0xB2, 0xA1, 0xC3, 0xB2, 0xA1, 0xC3, 0xB2, 0xA1, 0, 0, 0}));
  BitmapFree(&b);

  // Below 8 bits the fill value is a palette index repeated through the byte, so 5 becomes 0x55.
  // Three pixels need 12 bits, yet the unused half of the second byte is filled too; only whole
  // padding bytes stay 0.
  ASSERT_EQ(BitmapCreate(kBitmapFill | 5, 4, 3, 1, nullptr, 0, &b), 1);
  EXPECT_EQ(b.stride, 4);
  EXPECT_EQ(Pixels(b), (std::vector<uint8_t>{0x55, 0x55, 0, 0}));
  EXPECT_EQ(b.header.clrUsed, 224u);
  BitmapFree(&b);

  for (int bits : {8, 24}) {
    ASSERT_EQ(BitmapCreate(0, bits, 1, 1, nullptr, 0, &b), 1);
    EXPECT_EQ(b.stride, 4);
    BitmapFree(&b);
  }

  // A header-only record still gets its sizes: 30 bytes padded to 32, times 10 rows, is 320.
  // Callers can use pixelBytes to allocate a block of their own.
  ASSERT_EQ(BitmapCreate(kBitmapHeaderOnly, 24, 10, 10, nullptr, 0, &b), 1);
  EXPECT_EQ(b.memory, 0u);
  EXPECT_EQ(b.pixelBytes, 320u);
  EXPECT_EQ(BitmapLock(&b), nullptr);
  BitmapFree(&b);

  // A palette count above 256 copies 256 entries only.
  std::vector<PaletteEntry> big(300, PaletteEntry{1, 2, 3, 0});
  ASSERT_EQ(BitmapCreate(0, 8, 2, 2, big.data(), 300, &b), 1);
  EXPECT_EQ(b.coloursUsed, 256);
  EXPECT_EQ(b.palette[255], (PaletteEntry{1, 2, 3, 0}));
  BitmapFree(&b);

  // The byte count of such an image does not fit in 32 bits. It must be refused rather than wrap
  // round to a small block that later writes would overrun.
  EXPECT_EQ(BitmapCreate(0, 24, 0x7FFFFFFF, 0x7FFFFFFF, nullptr, 0, &b), 0);
  EXPECT_EQ(BitmapError(), kErrNoMemory);
  EXPECT_EQ(BitmapCreate(0, 24, 1, 1, nullptr, 0, nullptr), 0);
  EXPECT_EQ(BitmapError(), kErrNone);
}

// Block-owning records count their locks: the pointer stays valid until the last unlock, which
// returns 0 and clears pixels. A further unlock also returns 0 and takes nothing below zero.
TEST_F(BitmapTest, LocksNestAndOwnerKindsAreKeptApart) {
  BitmapImage b;
  ASSERT_EQ(BitmapCreate(0, 8, 4, 4, nullptr, 0, &b), 1);
  uint8_t* p = BitmapLock(&b);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(BitmapLock(&b), p);
  EXPECT_EQ(BitmapUnlock(&b), 1);
  EXPECT_EQ(b.pixels, p);
  EXPECT_EQ(BitmapUnlock(&b), 0);
  EXPECT_EQ(b.pixels, nullptr);
  EXPECT_EQ(BitmapUnlock(&b), 0);
  BitmapLock(&b);
  BitmapFree(&b);  // frees a locked block too
  EXPECT_EQ(b.memory, 0u);

  // Pixels owned elsewhere: never locked, unlocked or freed through the record; copies get a block.
  std::vector<uint8_t> screen(16 * 2);
  for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(BitmapCreate(kBitmapHeaderOnly, 24, 5, 2, nullptr, 0, &b), 1);
  BitmapPixelsSet(&b, screen.data());
  EXPECT_EQ(BitmapLock(&b), screen.data());
  // For pixels owned elsewhere, unlocking returns 1 and keeps the pointer, because the record has
  // no lock of its own to give back.
  EXPECT_EQ(BitmapUnlock(&b), 1);
  EXPECT_EQ(b.pixels, screen.data());
  BitmapImage c;
  ASSERT_EQ(BitmapCopy(&c, &b), 1);
  EXPECT_EQ(c.owner, BitmapOwner::kBlock);
  EXPECT_EQ(Pixels(c), screen);
  BitmapFree(&c);
  BitmapFree(&b);
  EXPECT_EQ(screen[5], 5);

  // A header-only record that is given a block owns it.
  ASSERT_EQ(BitmapCreate(kBitmapHeaderOnly, 8, 4, 1, nullptr, 0, &b), 1);
  // The block must have at least pixelBytes bytes. From here on the record owns it, so BitmapFree
  // releases it and the caller must not.
  BitmapBlockSet(&b, plat::MemAlloc(b.pixelBytes));
  EXPECT_NE(BitmapLock(&b), nullptr);
  BitmapFree(&b);
}

TEST_F(BitmapTest, CopyKeepsTheWholeRecordWithItsOwnBlock) {
  BitmapImage b, c;
  ASSERT_EQ(BitmapCreate(kBitmapFill | 0x030201, 24, 3, 3, nullptr, 0, &b), 1);
  b.originX = -4;
  b.extra = 77;
  // The source is locked on purpose: the copy must not take over the lock or the pixel pointer,
  // which would refer to the source's block.
  BitmapLock(&b);
  ASSERT_EQ(BitmapCopy(&c, &b), 1);
  EXPECT_NE(c.memory, b.memory);
  EXPECT_EQ(c.pixels, nullptr);
  EXPECT_EQ(c.originX, -4);
  EXPECT_EQ(c.extra, 77);
  EXPECT_EQ(Pixels(c), Pixels(b));
  EXPECT_EQ(plat::MemLockCount(b.memory), 1);  // the source keeps its own lock
  BitmapFree(&c);
  // The id has to be saved first, because the copy overwrites b.memory with the new block, and
  // without it the old one could no longer be freed.
  const plat::MemId old = b.memory;
  ASSERT_EQ(BitmapCopy(&b, &b), 1);  // copying onto itself leaves a good record (the old block is the
  EXPECT_EQ(Pixels(b)[0], 1);        // caller's, as for any destination)
  BitmapBlockFree(old);
  BitmapFree(&b);
  BitmapFree(&c);

  // A default record has no block, so there is nothing to copy. The destination ends without a
  // block as well.
  BitmapImage empty;
  EXPECT_EQ(BitmapCopy(&c, &empty), 0);
  EXPECT_EQ(BitmapError(), kErrMemory);
  EXPECT_EQ(c.memory, 0u);
}

// The cube has 8 green, 7 red and 4 blue levels, 8 × 7 × 4 = 224, ordered from bright to dark with
// blue changing fastest. Entry 199 is 7 × 28 + 0 × 4 + 3: darkest green, brightest red, darkest
// blue, which is pure red.
TEST(BitmapCube, PaletteEntriesAndNearestLevelTables) {
  PaletteEntry p[256];
  EXPECT_EQ(BitmapCubePalette(p), 224);
  EXPECT_EQ(BitmapCubePalette(static_cast<PaletteEntry*>(nullptr)), 224);
  EXPECT_EQ(p[0], (PaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(p[3], (PaletteEntry{0, 255, 255, 0}));
  EXPECT_EQ(p[223], (PaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(p[199], (PaletteEntry{0, 0, 255, 0}));
  for (int i = 224; i < 256; ++i) EXPECT_EQ(p[i], PaletteEntry{});
  uint8_t bytes[1024];
  BitmapCubePalette(bytes);
  EXPECT_EQ(memcmp(bytes, p, sizeof bytes), 0);

  // The tables hold offsets already multiplied by their scale, so a palette index is the plain sum
  // of three lookups. Pure red gives 196 + 0 + 3 = 199.
  const CubeTables& t = BitmapCubeTables();
  // The level changes at these values (the first value of each new, darker level counted from 255).
  struct Channel {
    const uint8_t* table;
    int scale;
    std::vector<int> changes;  // ascending values where the level index drops by one
  };
  const Channel channels[] = {{t.green, 28, {18, 55, 91, 128, 164, 201, 237}},
                              {t.red, 4, {22, 64, 107, 149, 192, 234}},
                              {t.blue, 1, {43, 128, 213}}};
  for (const Channel& c : channels) {
    int index = static_cast<int>(c.changes.size());  // value 0 is the darkest level
    size_t next = 0;
    for (int v = 0; v < 256; ++v) {
      // The size test comes first because next runs past the last change before v reaches 255. For
      // blue, the index goes from 3 to 2 at 43, to 1 at 128 and to 0 at 213.
      if (next < c.changes.size() && v == c.changes[next]) --index, ++next;
      ASSERT_EQ(c.table[v], index * c.scale) << "value " << v;
    }
  }
  EXPECT_EQ(t.green[237], 0);
  EXPECT_EQ(t.green[236], 28);
  EXPECT_EQ(t.red[234], 0);
  EXPECT_EQ(t.blue[213], 0);
  EXPECT_EQ(t.blue[212], 1);
}

TEST(BitmapLuma, TablesAndWhite) {
  const LumaTables& t = LumaTablesGet();
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(t.blue[i], i * 28);
    ASSERT_EQ(t.green[i], i * 150);
    ASSERT_EQ(t.red[i], i * 77);
  }
  // The weights 28, 150 and 77 add up to 255, so white sums to 65025, and dividing by 256 gives
  // 254, not 255. Code that looks for white by luminance must allow for this. The arguments go
  // blue, green, red: 255 × 77 / 256 truncates to 76.
  EXPECT_EQ(LumaOf(t, 255, 255, 255), 254);
  EXPECT_EQ(LumaOf(t, 0, 0, 255), 76);
}

TEST(BitmapHelpers, StridesHeadersPalettesAndBuffers) {
  int32_t stride = -1;
  // Rows are rounded up to 4 bytes: three 4-bit pixels take 2 bytes and so 4, times 2 rows is 8.
  // Negative sizes count by their amount: 5 × 3 = 15 becomes 16, times 2 is 32.
  EXPECT_EQ(BitmapStrideSize(&stride, 3, 2, 4), 8u);
  EXPECT_EQ(stride, 4);
  EXPECT_EQ(BitmapStrideSize(&stride, -5, -2, 24), 32u);
  EXPECT_EQ(stride, 16);
  EXPECT_EQ(BitmapStrideSize(&stride, 9, 1, 1), 4u);
  // One row would be 0x40000000 × 4 bytes, which is 2 to the power 32 and does not fit. Both
  // results become 0, so callers must treat 0 as a failure.
  EXPECT_EQ(BitmapStrideSize(&stride, 0x40000000, 4, 32), 0u);
  EXPECT_EQ(stride, 0);
  EXPECT_EQ(BitmapStrideSize(nullptr, 2, 2, 16), 8u);

  BitmapInfoHeader h;
  BitmapInfoFill(&h, 7, -3, 8);
  EXPECT_EQ(h.size, 40u);
  EXPECT_EQ(h.planes, 1);
  EXPECT_EQ(h.xPelsPerMeter, 3779);
  const plat::MemId id = BitmapInfoBlockCreate(7, -3, 8);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(plat::MemSize(id), 40u);
  const uint8_t* p = plat::MemLock(id);
  EXPECT_EQ(p[0], 40);
  EXPECT_EQ(p[8], 0xFD);  // -3
  EXPECT_EQ(p[14], 8);
  // The block is freed while still locked, and its id then reports size 0.
  BitmapBlockFree(id);
  EXPECT_EQ(plat::MemSize(id), 0u);

  std::vector<PaletteEntry> e(300, PaletteEntry{10, 20, 30, 0});
  auto pal = BitmapPaletteCreate(e.data(), 300);
  ASSERT_TRUE(pal);
  EXPECT_EQ(pal->version, 0x300);
  ASSERT_EQ(pal->entries.size(), 256u);
  // The source entries are blue first, so red and blue change places by name when the palette is
  // built. The count is limited to 256 entries.
  EXPECT_EQ(pal->entries[0].red, 30);
  EXPECT_EQ(pal->entries[0].blue, 10);
  EXPECT_EQ(pal->entries[0].flags, kPaletteNoCollapse);
  EXPECT_FALSE(BitmapPaletteCreate(nullptr, 4));
  EXPECT_FALSE(BitmapPaletteCreate(e.data(), 0));

  DibSection d;
  // A depth of 16 is refused, and no section needs freeing. At 24 bits, 15 bytes a row become 16,
  // and three rows give 48.
  EXPECT_EQ(DibSectionCreate(nullptr, 5, 3, 16, &d), 0);
  ASSERT_EQ(DibSectionCreate(nullptr, 5, 3, 24, &d), 1);
  EXPECT_EQ(d.stride, 16);
  EXPECT_EQ(d.size, 48);
  EXPECT_NE(d.pixels, nullptr);
  DibSectionFree(&d);
  EXPECT_EQ(d.pixels, nullptr);
}

}  // namespace
}  // namespace zek
