// Mask planes: life and pitch, masks from grey pictures, luminance and keys, the combining operations
// against a per-pixel model, and pictures and colours drawn through masks.
#include "graphics/mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "graphics/pixel_kernels.h"

namespace zek {
namespace {

// Copies the whole block, row padding included. A mask that is already locked is read through its
// own pointer, so the lock count is the same after the call as before it.
std::vector<uint8_t> Bytes(MaskData& m) {
  const bool locked = m.pixels != nullptr;
  uint8_t* p = locked ? m.pixels : MaskLock(&m);
  std::vector<uint8_t> v(p, p + m.size);
  if (!locked) MaskUnlock(&m);
  return v;
}

// Copies all of `v` without a length check, so `v` must hold no more than `m.size` bytes, counted
// with the row padding.
void SetBytes(MaskData& m, const std::vector<uint8_t>& v) {
  uint8_t* p = MaskLock(&m);
  std::copy(v.begin(), v.end(), p);
  MaskUnlock(&m);
}

// Locks through a copy of the record because the parameter is const and BitmapLock needs a record
// it can write to. The bytes include row padding: 3 pixels of 24 bits give 12, not 9.
std::vector<uint8_t> ImageBytes(const BitmapImage& b) {
  BitmapImage view = b;
  uint8_t* p = BitmapLock(&view);
  std::vector<uint8_t> v(p, p + b.pixelBytes);
  BitmapUnlock(&view);
  return v;
}

void SetImageBytes(BitmapImage& b, const std::vector<uint8_t>& v) {
  uint8_t* p = BitmapLock(&b);
  std::copy(v.begin(), v.end(), p);
  BitmapUnlock(&b);
}

// The same seed gives the same bytes on each run. Padding gets random values too, so an operation
// that writes beyond the width shows up in a comparison. The caller frees the mask. EXPECT is used
// because gtest's ASSERT macros need a void function.
MaskData RandomMask(int32_t w, int32_t h, uint32_t seed) {
  MaskData m;
  EXPECT_EQ(MaskCreate(&m, w, h, 0), 1);
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(m.size);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  SetBytes(m, v);
  return m;
}

// Compares the number of memory blocks before and after each test, so a test body has to free
// every mask and picture it creates. A body stopped early by an ASSERT skips its frees and may
// report a leak as well.
class MaskTest : public ::testing::Test {
 protected:
  void SetUp() override { blocks_ = plat::MemBlockCount(); }
  void TearDown() override { EXPECT_EQ(plat::MemBlockCount(), blocks_) << "a block leaked"; }
  size_t blocks_ = 0;
};

TEST_F(MaskTest, CreateFillsPaddingAndLocksNest) {
  MaskData m;
  ASSERT_EQ(MaskCreate(&m, 5, 3, 0x7E), 1);
  // Rows are padded to a multiple of 4 bytes: width 5 gives pitch 8, and 3 rows give 24 bytes.
  EXPECT_EQ(m.pitch, 8u);
  EXPECT_EQ(m.size, 24u);
  EXPECT_EQ(m.bytesPerPixel, 1u);
  EXPECT_EQ(m.pixels, nullptr);
  EXPECT_EQ(Bytes(m), std::vector<uint8_t>(24, 0x7E));
  uint8_t* p = MaskLock(&m);
  EXPECT_EQ(MaskLock(&m), p);
  // MaskUnlock returns the locks still held. The pointer survives the inner unlock, is cleared by
  // the last one, and one unlock too many still gives 0.
  EXPECT_EQ(MaskUnlock(&m), 1);
  EXPECT_EQ(m.pixels, p);
  EXPECT_EQ(MaskUnlock(&m), 0);
  EXPECT_EQ(m.pixels, nullptr);
  EXPECT_EQ(MaskUnlock(&m), 0);
  MaskLock(&m);
  MaskFree(&m);  // a locked mask is freed too
  EXPECT_EQ(m.memory, 0u);
  MaskFree(nullptr);
  EXPECT_EQ(MaskCreate(&m, 0, 3, 1), 0);
  // The product of these sides does not fit in 32 bits. Creation has to fail without leaving a
  // block behind.
  EXPECT_EQ(MaskCreate(&m, 0x7FFFFFFF, 0x7FFFFFFF, 1), 0);
  EXPECT_EQ(m.memory, 0u);
}

TEST_F(MaskTest, DuplicateAndMirror) {
  MaskData m = RandomMask(5, 2, 1), c;
  ASSERT_EQ(MaskDuplicate(&c, &m), 1);
  EXPECT_NE(c.memory, m.memory);
  EXPECT_EQ(Bytes(c), Bytes(m));
  const auto before = Bytes(m);
  EXPECT_EQ(MaskMirror(&m), 0);
  const auto after = Bytes(m);
  for (int y = 0; y < 2; ++y) {
    // Only the 5 visible pixels swap, so x 0 takes the old x 4. The padding at x 5 to 7 stays in
    // place.
    for (int x = 0; x < 5; ++x) EXPECT_EQ(after[y * 8 + x], before[y * 8 + 4 - x]);
    for (int x = 5; x < 8; ++x) EXPECT_EQ(after[y * 8 + x], before[y * 8 + x]);
  }
  MaskLock(&m);
  EXPECT_EQ(MaskMirror(&m), 1);  // an outer lock stays
  EXPECT_EQ(MaskUnlock(&m), 0);
  MaskFree(&m);
  MaskFree(&c);
}

TEST_F(MaskTest, FromGreySharesTheBlockOnlyForAGreyRamp) {
  BitmapImage img;
  PaletteEntry ramp[256];
  for (int i = 0; i < 256; ++i) ramp[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
  ASSERT_EQ(BitmapCreate(kBitmapFill | 9, 8, 6, 2, ramp, 256, &img), 1);
  MaskData m;
  ASSERT_EQ(MaskFromGrey(&m, &img), 1);
  EXPECT_EQ(m.memory, img.memory);
  EXPECT_EQ(m.pitch, 8u);
  EXPECT_EQ(m.width, 6);
  EXPECT_EQ(Bytes(m)[0], 9);
  // Freeing both frees the shared block once.
  MaskFree(&m);
  BitmapFree(&img);

  // Red is 8 where blue and green are 7. This single entry off the ramp is enough for MaskFromGrey
  // to refuse the picture.
  ramp[7] = {7, 7, 8, 0};
  ASSERT_EQ(BitmapCreate(kBitmapFill | 7, 8, 2, 1, ramp, 256, &img), 1);
  MaskData untouched;
  // A marker value: a refused call must leave the caller's record as it was.
  untouched.width = 42;
  EXPECT_EQ(MaskFromGrey(&untouched, &img), 0);
  EXPECT_EQ(untouched.width, 42);
  // That image goes through the luminance path: (7 × 28 + 7 × 150 + 8 × 77) >> 8 = 7.
  ASSERT_EQ(MaskFromDib(&m, &img), 1);
  EXPECT_NE(m.memory, img.memory);
  EXPECT_EQ(Bytes(m)[0], (7 * 28 + 7 * 150 + 8 * 77) >> 8);
  MaskFree(&m);
  BitmapFree(&img);
}

TEST_F(MaskTest, FromDibGivesLuminance) {
  BitmapImage img;
  ASSERT_EQ(BitmapCreate(0, 24, 3, 1, nullptr, 0, &img), 1);
  // Bytes run blue, green, red, and the last three are padding. The weights 28, 150 and 77 add up
  // to 255 but the sum is shifted by 8, so white gives 65025 >> 8 = 254 and pure red 19635 >> 8 =
  // 76.
  SetImageBytes(img, {255, 255, 255, 0, 0, 255, 10, 20, 30, 0, 0, 0});
  MaskData m;
  ASSERT_EQ(MaskFromDib(&m, &img), 1);
  const auto v = Bytes(m);
  EXPECT_EQ(v[0], 254);
  EXPECT_EQ(v[1], 76);
  EXPECT_EQ(v[2], (10 * 28 + 20 * 150 + 30 * 77) >> 8);
  MaskFree(&m);
  BitmapFree(&img);
  ASSERT_EQ(BitmapCreate(0, 16, 3, 1, nullptr, 0, &img), 1);
  EXPECT_EQ(MaskFromDib(&m, &img), 0);
  EXPECT_EQ(m.memory, 0u);
  BitmapFree(&img);
}

TEST_F(MaskTest, FromKeyAndFromKeyAdd) {
  // 24-bit picture at origin (2, 0): pixels 0 and 2 are red (bytes 0, 0, 255).
  BitmapImage img;
  ASSERT_EQ(BitmapCreate(0, 24, 3, 1, nullptr, 0, &img), 1);
  SetImageBytes(img, {0, 0, 255, 1, 2, 3, 0, 0, 255, 0, 0, 0});
  img.originX = 2;
  MaskData m;
  ASSERT_EQ(MaskCreate(&m, 4, 1, 0x55), 1);
  // The image position counts from the origin, so x 2 is pixel 0. Pixels of the key colour become
  // 0 and the others 255; mask x 0 lies outside the rectangle and keeps 0x55.
  MaskFromKey(&m, 1, 0, 3, 1, &img, 2, 0, 0x0000FF);
  EXPECT_EQ(Bytes(m), (std::vector<uint8_t>{0x55, 0, 255, 0}));
  SetBytes(m, {0x55, 0x55, 0x55, 0x55});
  // The adding form writes 255 for pixels that differ from the key and leaves the mask alone where
  // the key matches, so earlier contents survive there.
  MaskFromKeyAdd(&m, 0, 0, 3, 1, &img, 2, 0, 0x0000FF);
  EXPECT_EQ(Bytes(m), (std::vector<uint8_t>{0x55, 255, 0x55, 0x55}));
  // Clipped: the image rectangle starts left of the image (x 0 < origin 2).
  SetBytes(m, {0x55, 0x55, 0x55, 0x55});
  // Image x 0 and 1 lie before the origin, so mask x 0 and 1 are skipped. Mask x 2 then takes
  // pixel 0 (red, 0) and x 3 takes pixel 1 (255).
  MaskFromKey(&m, 0, 0, 4, 1, &img, 0, 0, 0x0000FF);
  EXPECT_EQ(Bytes(m), (std::vector<uint8_t>{0x55, 0x55, 0, 255}));
  BitmapFree(&img);

  // 8-bit: the palette entry's colour is compared field by field.
  ASSERT_EQ(BitmapCreate(0, 8, 2, 1, nullptr, 0, &img), 1);
  // The entry is stored blue, green, red, while the key 0x332211 carries blue in its high byte and
  // red in its low byte.
  img.palette[4] = {0x33, 0x22, 0x11, 0};
  SetImageBytes(img, {4, 5, 0, 0});
  MaskFromKey(&m, 0, 0, 2, 1, &img, 0, 0, 0x332211);
  EXPECT_EQ(Bytes(m)[0], 0);
  EXPECT_EQ(Bytes(m)[1], 255);
  BitmapFree(&img);
  MaskFree(&m);
}

TEST_F(MaskTest, CombiningMatchesTheModelAndClips) {
  struct Rect {
    int32_t dx, dy, w, h, sx, sy;
  };
  // In order: fully inside, source starting left of its plane, target starting above and left,
  // overrun at the right and bottom, target wholly outside, and source wholly below its plane. The
  // last two must change nothing.
  const Rect rects[] = {{1, 1, 3, 2, 0, 0}, {0, 0, 6, 6, -3, 0}, {-2, -1, 9, 9, 0, 0},
                        {5, 3, 9, 9, 1, 1}, {9, 0, 2, 2, 0, 0},  {0, 0, 2, 2, 0, 5}};
  for (int op = 0; op < 4; ++op)
    for (const Rect& r : rects) {
      SCOPED_TRACE(testing::Message() << "op " << op << " rect " << r.dx << "," << r.dy << " " << r.w << "x" << r.h
                                      << " from " << r.sx << "," << r.sy);
      MaskData src = RandomMask(5, 4, op * 7 + r.dx), dst = RandomMask(7, 5, op * 11 + r.dy);
      // The model starts from the target's full block, so the final comparison also proves that
      // padding and pixels outside the clipped rectangle are untouched.
      auto want = Bytes(dst);
      const auto s = Bytes(src);
      for (int32_t Y = 0; Y < dst.height; ++Y)
        for (int32_t X = 0; X < dst.width; ++X) {
          // Works back from each target pixel to its source pixel. With dx 5 and sx 1, target x 6
          // reads source x 2. The two tests below drop what is outside the rectangle, then what is
          // outside the source.
          const int32_t SX = X - r.dx + r.sx, SY = Y - r.dy + r.sy;
          if (SX < r.sx || SY < r.sy || SX >= r.sx + r.w || SY >= r.sy + r.h) continue;
          if (SX < 0 || SY < 0 || SX >= src.width || SY >= src.height) continue;
          const int sv = s[SY * src.pitch + SX];
          uint8_t& d = want[Y * dst.pitch + X];
          // The level scales with truncation: 200 * 77 / 255 = 60. Adding stops at 255, so 200 +
          // 100 gives 255 instead of wrapping to 44.
          d = static_cast<uint8_t>(op == 0 ? sv : op == 1 ? sv * 77 / 255 : op == 2 ? std::max<int>(d, sv)
                                                                                   : std::min(255, d + sv));
        }
      switch (op) {
        case 0: MaskCopy(&dst, r.dx, r.dy, r.w, r.h, &src, r.sx, r.sy); break;
        case 1: MaskCopyLevel(&dst, r.dx, r.dy, r.w, r.h, &src, r.sx, r.sy, 77); break;
        case 2: MaskMax(&dst, r.dx, r.dy, r.w, r.h, &src, r.sx, r.sy); break;
        case 3: MaskAdd(&dst, r.dx, r.dy, r.w, r.h, &src, r.sx, r.sy); break;
      }
      EXPECT_EQ(Bytes(dst), want);
      MaskFree(&src);
      MaskFree(&dst);
    }
  // A locked mask is used through its pointer and stays locked.
  MaskData a = RandomMask(4, 4, 1), b = RandomMask(4, 4, 2);
  MaskLock(&a);
  MaskCopy(&a, 0, 0, 4, 4, &b, 0, 0);
  EXPECT_NE(a.pixels, nullptr);
  EXPECT_EQ(plat::MemLockCount(a.memory), 1);
  EXPECT_EQ(plat::MemLockCount(b.memory), 0);
  EXPECT_EQ(Bytes(a), Bytes(b));
  MaskUnlock(&a);
  MaskFree(&a);
  MaskFree(&b);
}

TEST_F(MaskTest, FillThroughAMask) {
  // 8 bits: painted where the mask is 128 or more.
  BitmapImage img;
  ASSERT_EQ(BitmapCreate(0, 8, 4, 1, nullptr, 0, &img), 1);
  MaskData m;
  ASSERT_EQ(MaskCreate(&m, 4, 1, 0), 1);
  SetBytes(m, {128, 127, 255, 0});
  // For an 8-bit picture the low byte of the colour, 0x33, is written as the pixel value.
  MaskFill(&img, 0, 0, 4, 1, &m, 0, 0, 0x000033);
  EXPECT_EQ(ImageBytes(img), (std::vector<uint8_t>{0x33, 0, 0x33, 0}));
  BitmapFree(&img);

  // 24 bits: the colour reference blended by the mask byte; placed at (x, y) in picture coordinates.
  ASSERT_EQ(BitmapCreate(kBitmapFill | 0x102030, 24, 4, 1, nullptr, 0, &img), 1);  // bytes 30 20 10
  img.originX = 1;
  // Picture x 2 with origin 1 is pixel 1, so mask bytes 128, 127 and 255 land on pixels 1 to 3 and
  // the fourth falls off the right edge.
  MaskFill(&img, 2, 0, 4, 1, &m, 0, 0, 0x0000FF);  // red
  const auto v = ImageBytes(img);
  // Row m of the table weighs the colour byte and row 255 - m the byte already in the picture.
  auto blend = [](int m, int c, int d) { return MulTable[m * 256 + c] + MulTable[(255 - m) * 256 + d]; };
  const std::vector<uint8_t> want = {0x30, 0x20, 0x10,  // x 1: left of the placed mask
                                     static_cast<uint8_t>(blend(128, 0, 0x30)), static_cast<uint8_t>(blend(128, 0, 0x20)),
                                     static_cast<uint8_t>(blend(128, 255, 0x10)),
                                     static_cast<uint8_t>(blend(127, 0, 0x30)), static_cast<uint8_t>(blend(127, 0, 0x20)),
                                     static_cast<uint8_t>(blend(127, 255, 0x10)),
                                     0, 0, 255};  // m 255
  EXPECT_EQ(std::vector<uint8_t>(v.begin(), v.begin() + 12), want);
  BitmapFree(&img);
  MaskFree(&m);
}

TEST_F(MaskTest, BitmapCopyNeedsAMaskOfTheSourceSize) {
  BitmapImage src, dst;
  ASSERT_EQ(BitmapCreate(kBitmapFill | 0x0A0B0C, 24, 3, 1, nullptr, 0, &src), 1);
  ASSERT_EQ(BitmapCreate(0, 24, 3, 1, nullptr, 0, &dst), 1);
  MaskData m;
  ASSERT_EQ(MaskCreate(&m, 2, 1, 255), 1);
  // The mask is 2 wide and the source 3, so nothing is drawn and the target stays zero.
  MaskBitmapCopy(&dst, 0, 0, 3, 1, &src, 0, 0, &m);
  EXPECT_EQ(ImageBytes(dst), std::vector<uint8_t>(12, 0));
  MaskFree(&m);
  ASSERT_EQ(MaskCreate(&m, 3, 1, 0), 1);
  // The fourth byte is row padding. The 0 in the middle keeps the target's second pixel black.
  SetBytes(m, {255, 0, 255, 0});
  MaskBitmapCopy(&dst, 0, 0, 3, 1, &src, 0, 0, &m);
  EXPECT_EQ(ImageBytes(dst), (std::vector<uint8_t>{0x0C, 0x0B, 0x0A, 0, 0, 0, 0x0C, 0x0B, 0x0A, 0, 0, 0}));
  MaskBitmapCopy(&dst, 0, 0, 3, 1, &src, 0, 0, nullptr);
  MaskFree(&m);
  BitmapFree(&src);
  BitmapFree(&dst);
}

}  // namespace
}  // namespace zek
