// A quake step: the stage presented shifted, checked pixel by pixel against the rule.
#include "graphics/stage_quake.h"

#include <gtest/gtest.h>

#include <climits>

#include "graphics/surface.h"
#include "support/bitmap_slots_fixture.h"

namespace {

using namespace zek;

TEST(StageQuakeTest, ShiftedFrameMatchesTheRule) {
  ScreenSurface s;
  ASSERT_TRUE(SurfaceCreate(nullptr, 0x80000000u, 24, 0, 0, 13, 7, nullptr, 0, &s));
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      uint8_t* p = s.pixels + static_cast<size_t>(y) * s.stride + 3 * x;
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 7;
    }
  std::vector<uint8_t> out(s.pixelSize);
  const std::pair<int, int> offsets[] = {{0, 0},  {3, 0},  {-4, 2},   {0, -6},
                                         {12, 6}, {13, 0}, {-50, 50}, {INT_MAX, INT_MIN}};
  for (auto [dx, dy] : offsets) {
    StageQuakeFrame(s, s.pixels, dx, dy, out.data());
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const int64_t sx = int64_t{x} - dx, sy = int64_t{y} - dy;
        const bool inside = sx >= 0 && sx < s.width && sy >= 0 && sy < s.height;
        const uint8_t* p = &out[static_cast<size_t>(y) * s.stride + 3 * x];
        EXPECT_EQ(p[0], inside ? sx : x) << dx << "," << dy << " at " << x << "," << y;
        EXPECT_EQ(p[1], inside ? sy : y) << dx << "," << dy << " at " << x << "," << y;
        EXPECT_EQ(p[2], 7);
      }
  }
  // Presenting puts the shifted frame in the surface's place and leaves the surface's pixels alone.
  slottest::RecordTarget target(13, 7);
  std::vector<uint8_t> scratch;
  const std::vector<uint8_t> before(s.pixels, s.pixels + s.pixelSize);
  StageQuakePresent(&s, nullptr, &target, 2, 1, scratch);
  EXPECT_EQ(std::vector<uint8_t>(s.pixels, s.pixels + s.pixelSize), before);
  EXPECT_EQ(target.px[(3 * 13 + 5) * 3], 3);  // (5, 3) shows (3, 2)
  EXPECT_EQ(target.px[(3 * 13 + 5) * 3 + 1], 2);
  EXPECT_EQ(target.px[(0 * 13 + 1) * 3], 1);  // the uncovered strip shows its own pixel
  SurfaceDestroy(&s);
}

}  // namespace
