// Image operations against slow per-pixel models: depth conversion, pixel reads, clipped copies for
// every depth pair (plain, keyed, masked, luminance-masked), fills, mirroring and box blur.
#include "graphics/image_ops.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/bitmap.h"

namespace zek {
namespace {

// Locks through a copy of the record, so the const argument keeps its own `pixels` pointer. The
// copy names the same block, which is why it is unlocked but not freed here. The result holds all
// `pixelBytes` bytes, row padding included.
std::vector<uint8_t> Bytes(const BitmapImage& b) {
  BitmapImage view = b;
  uint8_t* p = BitmapLock(&view);
  std::vector<uint8_t> v(p, p + b.pixelBytes);
  BitmapUnlock(&view);
  return v;
}

// Writes from the start of the block and stops after `v.size()` bytes, so `v` must not be longer
// than `pixelBytes`. A shorter vector leaves the tail of the block as it was.
void SetBytes(BitmapImage& b, const std::vector<uint8_t>& v) {
  uint8_t* p = BitmapLock(&b);
  std::copy(v.begin(), v.end(), p);
  BitmapUnlock(&b);
}

// A record of random pixels (padding included) and a random palette.
BitmapImage Random(int bits, int32_t w, int32_t h, uint32_t seed, int32_t ox = 0, int32_t oy = 0) {
  // The same seed gives the same record on each run, so a failing case can be repeated. The
  // standard fixes both the mt19937 sequence and the left-to-right order of the calls inside the
  // braces below.
  std::mt19937 rng(seed);
  BitmapImage b;
  EXPECT_EQ(BitmapCreate(0, bits, w, h, nullptr, 0, &b), 1);
  // Entries are laid out blue, green, red, and the fourth byte is held at 0.
  for (auto& e : b.palette) e = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 0};
  std::vector<uint8_t> v(b.pixelBytes);
  for (auto& x : v) x = static_cast<uint8_t>(rng());
  SetBytes(b, v);
  // The origin is set on the finished record. It changes no pixel, just the picture coordinates at
  // which the first column and row lie.
  b.originX = ox;
  b.originY = oy;
  return b;
}

// Compares the number of live memory blocks before and after each test. The starting count is
// stored rather than taken as zero, so blocks held elsewhere do not matter, but each record a test
// creates must be given to BitmapFree before the test ends.
class ImageOpsTest : public ::testing::Test {
 protected:
  void SetUp() override { blocks_ = plat::MemBlockCount(); }
  void TearDown() override { EXPECT_EQ(plat::MemBlockCount(), blocks_) << "a pixel block leaked"; }
  size_t blocks_ = 0;
};

// --- Depth conversion and pixel reads ---

TEST_F(ImageOpsTest, TwentyFourToEightThroughTheCube) {
  BitmapImage b;
  ASSERT_EQ(BitmapCreate(0, 24, 3, 1, nullptr, 0, &b), 1);
  // Three pixels take 9 bytes and the row is padded to a multiple of 4, hence 12 values. Bytes run
  // blue, green, red, so 0, 0, 255 is red.
  SetBytes(b, {255, 255, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0});  // white, black, pure red
  ASSERT_EQ(BitmapDepthConvert(8, &b), 1);
  EXPECT_EQ(b.header.bitCount, 8);
  EXPECT_EQ(b.stride, 4);
  EXPECT_EQ(b.bytesPerPixel, 1u);
  EXPECT_EQ(b.coloursUsed, 224);
  EXPECT_EQ(b.header.clrUsed, 224u);
  EXPECT_EQ(b.header.sizeImage, 4u);
  // White gets index 0 and black 223, the last of the 224 used entries, so a higher index does not
  // mean a brighter colour. The fourth byte is row padding: 3 pixels in a stride of 4.
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0, 223, 199, 0}));
  EXPECT_EQ(BitmapDepthConvert(8, &b), 1);  // already 8 bits
  // A refused target depth returns 0, and the record still owns its block, so it is freed below as
  // usual.
  EXPECT_EQ(BitmapDepthConvert(16, &b), 0);
  BitmapFree(&b);
}

TEST_F(ImageOpsTest, PalettedToTwentyFourReadsPackedPixels) {
  struct Case {
    int bits;
    std::vector<uint8_t> row;  // one row, 5 pixels, then padding
    std::vector<int> indices;
  };
  // Packed pixels start at the high end of each byte. The bits of 0b10110000 read 1, 0, 1, 1, 0,
  // and the nibbles of 0x31, 0x20, 0xF0 read 3, 1, 2, 0, 15. Five pixels leave the last used byte
  // partly filled in both cases.
  const Case cases[] = {
      {1, {0b10110000, 0, 0, 0}, {1, 0, 1, 1, 0}},
      {4, {0x31, 0x20, 0xF0, 0}, {3, 1, 2, 0, 15}},
      {8, {9, 8, 7, 6, 5, 0, 0, 0}, {9, 8, 7, 6, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    BitmapImage b = Random(c.bits, 5, 1, 3);
    SetBytes(b, c.row);
    // Keeps the palette from before the conversion, which supplies the expected colours. Just the
    // palette of this copy is read later, because its memory handle belongs to the record as it
    // was.
    const BitmapImage before = b;
    ASSERT_EQ(BitmapDepthConvert(24, &b), 1);
    // 5 pixels of 3 bytes make 15, rounded up to 16.
    EXPECT_EQ(b.stride, 16);
    const auto px = Bytes(b);
    for (int x = 0; x < 5; ++x) {
      const PaletteEntry& e = before.palette[c.indices[x]];
      EXPECT_EQ(px[3 * x], e.blue);
      EXPECT_EQ(px[3 * x + 1], e.green);
      EXPECT_EQ(px[3 * x + 2], e.red);
    }
    BitmapFree(&b);
  }
}

TEST_F(ImageOpsTest, ConversionKeepsALockedRecordLockedOnItsNewBlock) {
  BitmapImage b = Random(8, 6, 4, 5);
  // The lock is held across both conversions. A caller with a locked record must be able to go on
  // through `b.pixels`, although the conversion moves the pixels to another block.
  ASSERT_NE(BitmapLock(&b), nullptr);
  const plat::MemId old = b.memory;
  ASSERT_EQ(BitmapDepthConvert(24, &b), 1);
  EXPECT_NE(b.memory, old);
  EXPECT_EQ(plat::MemSize(old), 0u);  // the old block is gone
  ASSERT_NE(b.pixels, nullptr);
  // The lock is carried over to the new block with a count of exactly 1. A count of 0 would leave
  // `pixels` without a lock behind it, and 2 would outlast the single unlock at the end.
  EXPECT_EQ(plat::MemLockCount(b.memory), 1);
  ASSERT_EQ(BitmapDepthConvert(8, &b), 1);
  EXPECT_EQ(b.coloursUsed, 224);
  EXPECT_EQ(b.palette[0], (PaletteEntry{255, 255, 255, 0}));
  // One unlock answers the one lock taken at the start, even though the record was converted twice
  // in between.
  EXPECT_EQ(BitmapUnlock(&b), 0);
  BitmapFree(&b);
}

TEST_F(ImageOpsTest, PixelReadsUsePictureCoordinatesAndColourReferences) {
  BitmapImage b;
  ASSERT_EQ(BitmapCreate(0, 8, 2, 2, nullptr, 0, &b), 1);
  b.palette[3] = {0x10, 0x20, 0x30, 0};
  // Rows are 4 bytes apart, so the 3 is column 1 of row 0.
  SetBytes(b, {0, 3, 0, 0, 0, 0, 0, 0});
  b.originX = 10;
  // With the origin at 10, picture x 11 is column 1. A colour reference keeps red in its low byte,
  // so the entry with blue 0x10, green 0x20, red 0x30 reads as 0x102030.
  EXPECT_EQ(BitmapPixelGet(&b, 11, 0), 0x102030u);
  // Picture x 1 lies left of the origin, and 12 is one past the last column (10 + 2 - 1 = 11).
  // Both reads give 0 instead of touching memory outside the row.
  EXPECT_EQ(BitmapPixelGet(&b, 1, 0), 0u);
  EXPECT_EQ(BitmapPixelGet(&b, 12, 0), 0u);
  BitmapFree(&b);
  // The fill value given to BitmapCreate is stored low byte first, so 0x302010 puts blue 0x10
  // first. The pixel read returns a colour reference, where the same pixel is 0x102030.
  ASSERT_EQ(BitmapCreate(kBitmapFill | 0x302010, 24, 2, 2, nullptr, 0, &b), 1);  // bytes 10 20 30
  EXPECT_EQ(BitmapPixelGet(&b, 1, 1), 0x102030u);
  EXPECT_EQ(BitmapPixelGet(&b, -1, 1), 0u);
  BitmapFree(&b);
}

// --- Rectangle copies against a per-pixel model ---

enum class CopyKind { kPlain, kKey, kMask, kLuma };

// The model: for every destination pixel, find the source pixel that lands there (if it lies inside
// both the source and the asked rectangle) and apply the per-pixel rule of the depth pair.
std::vector<uint8_t> ModelCopy(CopyKind kind, const BitmapImage& dst, int32_t dx, int32_t dy, int32_t w, int32_t h,
                               const BitmapImage& src, int32_t sx, int32_t sy, uint32_t key,
                               const std::vector<uint8_t>& mask) {
  // Starting from the destination's bytes means that pixels which are clipped, keyed or masked
  // out, and the row padding, are expected to stay unchanged.
  std::vector<uint8_t> out = Bytes(dst);
  const std::vector<uint8_t> in = Bytes(src);
  const int sd = src.header.bitCount, dd = dst.header.bitCount;
  // If either side has less than 8 bits per pixel, the expected result is no change at all.
  if (sd < 8 || dd < 8) return out;
  // Mask rows are one byte per source pixel, rounded up to 4: a source 7 wide has mask rows of 8
  // bytes.
  const size_t mpitch = (static_cast<size_t>(src.width) + 3) & ~size_t{3};
  for (int32_t Y = dst.originY; Y < dst.originY + dst.height; ++Y)
    for (int32_t X = dst.originX; X < dst.originX + dst.width; ++X) {
      // Works backwards from the destination. For the copy to (2, 1) of 5 x 4 from (1, 2), X = 2
      // gives SX = 1 and X = 6 gives SX = 5, while X = 7 gives 6 = sx + w and is rejected.
      const int32_t SX = X - dx + sx, SY = Y - dy + sy;
      if (SX < sx || SX >= sx + w || SY < sy || SY >= sy + h) continue;
      // Subtracting the source origin turns picture coordinates into column and row. This second
      // test is needed because the asked rectangle may reach past the source, as with sx = -3.
      const int32_t ix = SX - src.originX, iy = SY - src.originY;
      if (ix < 0 || iy < 0 || ix >= src.width || iy >= src.height) continue;
      const uint8_t* s = in.data() + static_cast<size_t>(iy) * src.stride + static_cast<size_t>(ix) * src.bytesPerPixel;
      uint8_t* d = out.data() + static_cast<size_t>(Y - dst.originY) * dst.stride +
                   static_cast<size_t>(X - dst.originX) * dst.bytesPerPixel;
      uint8_t col[3];
      if (sd == 8) col[0] = src.palette[s[0]].blue, col[1] = src.palette[s[0]].green, col[2] = src.palette[s[0]].red;
      else col[0] = s[0], col[1] = s[1], col[2] = s[2];
      if (kind == CopyKind::kMask || kind == CopyKind::kLuma) {
        // The mask is read at the source position, so it moves with the source and not with the
        // destination.
        const int a = mask[static_cast<size_t>(iy) * mpitch + ix];
        if (dd == 8 && sd == 8) {
          // Palette indices cannot be blended, so between 8-bit images the mask is a switch: 128
          // and above copies the index, 127 and below keeps the destination.
          if (a >= 128) d[0] = s[0];
        } else if (dd == 24 && (sd == 8 || sd == 24)) {
          if (a == 0) continue;
          // Both products are summed before the one division. With a = 128, source 200 and
          // destination 100 that is 38300 / 255 = 150, where dividing each product on its own
          // would give 100 + 49 = 149.
          for (int k = 0; k < 3; ++k) d[k] = a == 255 ? col[k] : static_cast<uint8_t>((a * col[k] + (255 - a) * d[k]) / 255);
        }
        // Masked copies end here for each depth pair. A pair with no rule above, such as 24 to 8,
        // is expected to leave the destination alone.
        continue;
      }
      if (kind == CopyKind::kKey) {
        // A key whose top byte is 1 names a palette index, so 0x1000021 means index 0x21.
        // Otherwise the key is a colour reference with red in the low byte, and an 8-bit source
        // compares it with the palette colour of the pixel.
        const bool indexKey = key >= 0x1000000 && key <= 0x1FFFFFF;
        const uint8_t kr = key & 0xFF, kg = (key >> 8) & 0xFF, kb = (key >> 16) & 0xFF;
        if (sd == 8 && indexKey && s[0] == (key & 0xFF)) continue;
        if (sd == 8 && !indexKey && (key >> 24) == 0 && src.palette[s[0]].red == kr && src.palette[s[0]].green == kg &&
            src.palette[s[0]].blue == kb)
          continue;
        if (sd == 24 && s[0] == kb && s[1] == kg && s[2] == kr) continue;
      }
      // The depth pair decides how many bytes move. From 24 to 8 the first byte alone is copied,
      // and a 16- or 32-bit source copies as many bytes as the smaller pixel has, so 32 to 24
      // moves three. Pairs without a rule, such as 8 to 16 or 24 to 32, change nothing.
      if (sd == 8 && dd == 8) d[0] = s[0];
      else if (sd == 8 && dd == 24) d[0] = col[0], d[1] = col[1], d[2] = col[2];
      else if (sd == 24 && dd == 24) d[0] = s[0], d[1] = s[1], d[2] = s[2];
      else if (sd == 24 && dd == 8) d[0] = s[0];
      else if (sd == 16 || sd == 32)
        for (uint32_t k = 0; k < std::min(src.bytesPerPixel, dst.bytesPerPixel); ++k) d[k] = s[k];
    }
  return out;
}

TEST_F(ImageOpsTest, CopiesMatchTheModelForEveryDepthPairAndClip) {
  struct Rect {
    int32_t dx, dy, w, h, sx, sy;
  };
  const Rect rects[] = {
      {2, 1, 5, 4, 1, 2},      // inside both
      {0, 0, 40, 40, -3, -2},  // asked rectangle larger than the source, partly outside it
      {-4, 3, 9, 9, 0, 0},     // partly left of the destination
      {9, 7, 8, 8, 0, 0},      // partly past the destination's right and bottom
      {50, 0, 4, 4, 0, 0},     // outside the destination
      {0, 0, 4, 4, 30, 0},     // outside the source
      {0, 0, 0, 5, 0, 0},      // empty
      {13, -1, 6, 3, 10, 0},   // the source starts at its origin 10
  };
  const int pairs[][2] = {{8, 8}, {8, 24}, {24, 24}, {24, 8}, {16, 24}, {32, 24}, {24, 32},
                          {32, 16}, {8, 16}, {24, 32}, {4, 8}, {8, 4}, {1, 24}};
  const CopyKind kinds[] = {CopyKind::kPlain, CopyKind::kKey, CopyKind::kMask};
  uint32_t seed = 1;
  for (CopyKind kind : kinds)
    for (const auto& pair : pairs)
      for (const Rect& r : rects) {
        SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " " << pair[0] << "->" << pair[1] << " rect "
                                        << r.dx << "," << r.dy << " " << r.w << "x" << r.h << " from " << r.sx << ","
                                        << r.sy);
        const bool originCase = r.sx == 10;
        BitmapImage src = Random(pair[0], 7, 5, seed++, originCase ? 10 : 0, 0);
        BitmapImage dst = Random(pair[1], 13, 9, seed++);
        // Make keys and extreme mask values occur.
        std::vector<uint8_t> sp = Bytes(src);
        // Plants the key colour in every third 24-bit pixel. Rows are 24 bytes (21 and 3 of
        // padding), a multiple of 3, so steps of 9 bytes stay on pixel boundaries from row to row.
        if (pair[0] == 24) {
          for (size_t i = 0; i + 3 <= sp.size(); i += 9) sp[i] = 0x33, sp[i + 1] = 0x22, sp[i + 2] = 0x11;
        } else {
          for (size_t i = 0; i < sp.size(); i += 5) sp[i] = 0x21;
        }
        SetBytes(src, sp);
        // Entry 0x21 gets the planted colour, so the index key 0x1000021 and the colour key
        // 0x332211 both hit the planted pixels.
        src.palette[0x21] = {0x33, 0x22, 0x11, 0};
        std::mt19937 rng(seed);
        std::vector<uint8_t> mask(8 * 5);
        // About a third of the mask is 0, a third 255 and the rest random, so the two special
        // values and the blend between them all occur.
        for (auto& m : mask) m = rng() % 3 == 0 ? 0 : rng() % 2 ? 255 : static_cast<uint8_t>(rng());
        // The seed rises by 2 for each rectangle, so its bit 1 flips each time: at 3 an 8-bit
        // source is tested with the index key, at 5 with the colour key.
        const uint32_t key = pair[0] == 8 && (seed & 2) ? 0x1000021u : 0x332211u;
        // Must run before the copy, because the model starts from the destination's present bytes.
        const auto want = ModelCopy(kind, dst, r.dx, r.dy, r.w, r.h, src, r.sx, r.sy, key, mask);
        switch (kind) {
          case CopyKind::kPlain: BitmapRectCopy(&dst, r.dx, r.dy, r.w, r.h, &src, r.sx, r.sy); break;
          case CopyKind::kKey: BitmapRectCopyKey(&dst, r.dx, r.dy, r.w, r.h, &src, r.sx, r.sy, key); break;
          case CopyKind::kMask: BitmapRectCopyMask(&dst, r.dx, r.dy, r.w, r.h, &src, r.sx, r.sy, mask.data()); break;
          case CopyKind::kLuma: break;
        }
        EXPECT_EQ(Bytes(dst), want);
        // The copy has to give back its own lock on the destination, even when clipping left
        // nothing to draw.
        EXPECT_EQ(dst.pixels, nullptr);
        BitmapFree(&src);
        BitmapFree(&dst);
      }
}

TEST_F(ImageOpsTest, KeysCompareColoursFieldByField) {
  // A 24-bit source: key 0x0000FF is pure red (bytes 0, 0, 255).
  BitmapImage src, dst;
  ASSERT_EQ(BitmapCreate(0, 24, 2, 1, nullptr, 0, &src), 1);
  SetBytes(src, {0, 0, 255, 255, 0, 0, 0, 0});
  ASSERT_EQ(BitmapCreate(kBitmapFill | 0x070707, 24, 2, 1, nullptr, 0, &dst), 1);
  // The first pixel is red and is skipped, so it keeps the 7s. The second is blue and is copied.
  BitmapRectCopyKey(&dst, 0, 0, 2, 1, &src, 0, 0, 0x0000FF);
  EXPECT_EQ(Bytes(dst), (std::vector<uint8_t>{7, 7, 7, 255, 0, 0, 0, 0}));
  BitmapFree(&src);
  BitmapFree(&dst);
  // An 8-bit source with a colour key: entry (blue 0x33, green 0x22, red 0x11) matches 0x332211 only.
  ASSERT_EQ(BitmapCreate(0, 8, 2, 1, nullptr, 0, &src), 1);
  src.palette[1] = {0x33, 0x22, 0x11, 0};
  SetBytes(src, {1, 1, 0, 0});
  ASSERT_EQ(BitmapCreate(0, 8, 2, 1, nullptr, 0, &dst), 1);
  BitmapRectCopyKey(&dst, 0, 0, 2, 1, &src, 0, 0, 0x112233);  // as a word the entry reads 0x112233
  EXPECT_EQ(Bytes(dst)[0], 1);
  // The earlier copy left a 1 here. The reset to 9 makes a skipped pixel tell itself apart from a
  // copied one.
  SetBytes(dst, {9, 9, 0, 0});
  BitmapRectCopyKey(&dst, 0, 0, 2, 1, &src, 0, 0, 0x332211);
  EXPECT_EQ(Bytes(dst)[0], 9);
  BitmapFree(&src);
  BitmapFree(&dst);
}

TEST_F(ImageOpsTest, LuminanceMaskCopies) {
  for (int maskBits : {8, 24}) {
    SCOPED_TRACE(maskBits);
    BitmapImage src = Random(24, 6, 3, 11), dst = Random(24, 6, 3, 12), m = Random(maskBits, 6, 3, 13);
    // The model's mask: the luminance of each mask pixel.
    const LumaTables& t = LumaTablesGet();
    const auto mp = Bytes(m);
    std::vector<uint8_t> mask(8 * 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 6; ++x) {
        const uint8_t* p = mp.data() + y * m.stride + x * m.bytesPerPixel;
        mask[y * 8 + x] = static_cast<uint8_t>(maskBits == 8 ? LumaOf(t, m.palette[p[0]].blue, m.palette[p[0]].green, m.palette[p[0]].red)
                                                             : LumaOf(t, p[0], p[1], p[2]));
      }
    // The copy is shifted by one column, so destination column 1 must use mask column 0. Reading
    // the mask at the destination column would show up as a difference.
    const auto want = ModelCopy(CopyKind::kLuma, dst, 1, 0, 6, 3, src, 0, 0, 0, mask);
    BitmapRectCopyLumaMask(&dst, 1, 0, 6, 3, &src, 0, 0, &m);
    EXPECT_EQ(Bytes(dst), want);
    // A mask of another size does nothing.
    BitmapImage small = Random(8, 5, 3, 14);
    const auto before = Bytes(dst);
    BitmapRectCopyLumaMask(&dst, 0, 0, 6, 3, &src, 0, 0, &small);
    EXPECT_EQ(Bytes(dst), before);
    BitmapFree(&small);
    BitmapFree(&src);
    BitmapFree(&dst);
    BitmapFree(&m);
  }
}

// --- Fills and mirror ---

TEST_F(ImageOpsTest, RectFillStartsInsideAndIsCutAtTheEdges) {
  struct Case {
    int32_t x, y, w, h;
    int cells;  // pixels filled
  };
  // The start must lie inside the image or nothing is filled: (-1, 0) with size 3 x 3 gives 0
  // cells although two of its columns overlap. A start inside is cut at the edges, so 10 x 10 from
  // (3, 0) fills one column of 3.
  const Case cases[] = {{0, 0, 4, 3, 12}, {4, 0, 1, 1, 0}, {3, 0, 10, 10, 3}, {1, 1, 0, 5, 0},
                        {1, 1, -2, 5, 0}, {1, 1, 2, -1, 0}, {-1, 0, 3, 3, 0}, {0, 3, 1, 1, 0}};
  for (int bits : {8, 24, 4, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << bits << " bits at " << c.x << "," << c.y << " " << c.w << "x" << c.h);
      BitmapImage b;
      ASSERT_EQ(BitmapCreate(0, bits, 4, 3, nullptr, 0, &b), 1);
      // At 8 bits and below the low bits of the value serve as the index: 0xFF at 8 bits, 15 at 4
      // bits and 1 at 1 bit, as the reads below expect.
      BitmapRectFill(&b, 0x0000FF, c.x, c.y, c.w, c.h);  // red as a colour reference (index 0xFF)
      int filled = 0;
      const auto px = Bytes(b);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
          const uint8_t* row = px.data() + y * b.stride;
          int v;
          if (bits == 24) v = row[3 * x] == 0 && row[3 * x + 1] == 0 && row[3 * x + 2] == 255;
          else if (bits == 8) v = row[x] == 0xFF;
          else if (bits == 4) v = ((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15) == 15;
          else v = (row[x >> 3] >> (7 - (x & 7))) & 1;
          filled += v;
        }
      EXPECT_EQ(filled, c.cells);
      // The check begins at the first byte past the 4 pixels. At 24 and 8 bits the pixels fill the
      // whole stride (12 and 4), so it has work at 4 bits, from byte 2, and at 1 bit, from byte 1.
      for (int y = 0; y < 3; ++y)  // padding stays
        for (int i = bits == 24 ? 12 : (bits == 8 ? 4 : (bits == 4 ? 2 : 1)); i < b.stride; ++i)
          EXPECT_EQ(px[y * b.stride + i], 0);
      BitmapFree(&b);
    }
  }
  BitmapRectFill(nullptr, 0, 0, 0, 1, 1);
}

TEST_F(ImageOpsTest, RawFillByPixelSize) {
  uint8_t buf[2][12] = {};
  // Colours here are colour references: for 3-byte pixels the high byte 0x33 is blue and is
  // written first. Starting at x = 1, two pixels cover bytes 3 to 8 of each 12-byte row. A 1-byte
  // pixel, as in the next call, takes the low byte 0x11.
  BitmapFill(&buf[0][0], 0x332211, 1, 0, 2, 2, 12, 3);
  EXPECT_EQ((std::vector<uint8_t>(buf[1], buf[1] + 12)),
            (std::vector<uint8_t>{0, 0, 0, 0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0, 0, 0}));
  BitmapFill(&buf[0][0], 0x332211, 0, 0, 1, 1, 12, 1);
  EXPECT_EQ(buf[0][0], 0x11);
  BitmapFill(&buf[0][0], 0x332211, 0, 1, 1, 1, 12, 4);  // other sizes: untouched
  EXPECT_EQ(buf[1][0], 0);
}

TEST_F(ImageOpsTest, MirrorSwapsPixelsAndKeepsTheMiddleColumn) {
  for (int bits : {8, 24}) {
    BitmapImage b = Random(bits, 5, 3, 21);
    const auto before = Bytes(b);
    BitmapMirror(&b);
    const auto after = Bytes(b);
    const int bpp = bits / 8;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        for (int k = 0; k < bpp; ++k)
          EXPECT_EQ(after[y * b.stride + x * bpp + k], before[y * b.stride + (4 - x) * bpp + k]);
    // Padding must not be mirrored with the pixels: 3 bytes per row at 8 bits, 1 byte at 24 bits.
    for (int y = 0; y < 3; ++y)
      for (int i = 5 * bpp; i < b.stride; ++i) EXPECT_EQ(after[y * b.stride + i], before[y * b.stride + i]);
    BitmapFree(&b);
  }
}

// --- Blur ---

// One pass of the box model: the plain average of the clipped box, for each channel on its own.
std::vector<uint8_t> ModelBlur(const std::vector<uint8_t>& in, int w, int h, int stride, int ch, int r) {
  // Sums are read from `in` and written to `out`, so an average is not fed by neighbours already
  // blurred in the same pass. Starting from a copy also keeps the padding.
  std::vector<uint8_t> out = in;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < ch; ++c) {
        int sum = 0, n = 0;
        for (int yy = y - r; yy <= y + r; ++yy)
          for (int xx = x - r; xx <= x + r; ++xx)
            if (xx >= 0 && yy >= 0 && xx < w && yy < h) sum += in[yy * stride + xx * ch + c], ++n;
        // Divides by the number of pixels that were inside the image and truncates. With r = 1 a
        // corner averages 4 pixels, an edge 6 and the inside 9.
        out[y * stride + x * ch + c] = static_cast<uint8_t>(sum / n);
      }
  return out;
}

TEST_F(ImageOpsTest, BlurMatchesTheBoxModel) {
  for (int bits : {8, 24})
    for (int kind : {1, 2, 3})
      for (int passes : {1, 3}) {
        SCOPED_TRACE(testing::Message() << bits << " bits, kind " << kind << ", " << passes << " passes");
        BitmapImage b = Random(bits, 13, 9, kind * 10 + passes);
        std::vector<uint8_t> want = Bytes(b);
        // Kind 1 uses radius 1, kinds 2 and 3 radius 2. Each pass works on the result of the one
        // before, so rounding losses add up and must be matched pass by pass.
        for (int p = 0; p < passes; ++p) want = ModelBlur(want, 13, 9, b.stride, bits / 8, kind == 1 ? 1 : 2);
        EXPECT_EQ(BitmapBlur(kind, passes, &b), 1);
        EXPECT_EQ(Bytes(b), want);  // padding bytes included
        BitmapFree(&b);
      }
}

TEST_F(ImageOpsTest, BlurValuesAndSizeLimits) {
  BitmapImage b;
  // A flat image must stay flat up to its edges. Dividing a corner's 4 pixels by a fixed 9 would
  // give 400 / 9 = 44 instead of 100.
  ASSERT_EQ(BitmapCreate(kBitmapFill | 100, 8, 8, 8, nullptr, 0, &b), 1);
  ASSERT_EQ(BitmapBlur(1, 1, &b), 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(Bytes(b)[y * 8 + x], 100);
  BitmapFree(&b);

  ASSERT_EQ(BitmapCreate(kBitmapFill, 8, 8, 8, nullptr, 0, &b), 1);
  std::vector<uint8_t> v(64, 0);
  // A single bright pixel at column 4, row 3 reaches the 3 x 3 block around it, where each box
  // holds 9 pixels: 255 / 9 = 28.
  v[3 * 8 + 4] = 255;
  SetBytes(b, v);
  ASSERT_EQ(BitmapBlur(1, 1, &b), 1);
  const auto px = Bytes(b);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool box = y >= 2 && y <= 4 && x >= 3 && x <= 5;
      EXPECT_EQ(px[y * 8 + x], box ? 28 : 0) << x << "," << y;
    }
  BitmapFree(&b);

  struct Size {
    int kind, w, h;
    bool changes;
  };
  // Both sides must be larger than the box, 3 for kind 1 and 5 for kind 2. So 4 x 4 changes under
  // kind 1 but 9 x 3 does not, and 6 x 5 fails under kind 2 through its height. An image that is
  // too small still returns 1.
  const Size sizes[] = {{1, 3, 3, false}, {1, 4, 4, true}, {1, 9, 3, false}, {2, 5, 5, false},
                        {2, 6, 6, true},  {2, 6, 5, false}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(testing::Message() << "kind " << s.kind << " " << s.w << "x" << s.h);
    BitmapImage r = Random(24, s.w, s.h, 77);
    const auto before = Bytes(r);
    EXPECT_EQ(BitmapBlur(s.kind, 1, &r), 1);
    EXPECT_EQ(Bytes(r) != before, s.changes);
    BitmapFree(&r);
  }
  BitmapImage other = Random(16, 8, 8, 1);
  EXPECT_EQ(BitmapBlur(1, 1, &other), 0);
  // Kind 0 succeeds even on the 16-bit image that kind 1 has just refused, so the unsupported
  // depth matters just when there is something to blur.
  EXPECT_EQ(BitmapBlur(0, 1, &other), 1);
  EXPECT_EQ(BitmapBlur(1, 1, nullptr), 0);
  BitmapFree(&other);
}

}  // namespace
}  // namespace zek
