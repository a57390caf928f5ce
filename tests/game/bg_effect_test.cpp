// Background effects: each kind's first frames against a per-pixel model of the effect, the defaults
// that stand in for divisors of 0, the restore into the same picture only, and the thread's stop.
#include "game/bg_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "base/utility.h"
#include "graphics/bitmap.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "scenario/scn_machine.h"

namespace kest {
namespace {

// Draws background effects into small patterned bitmaps and compares the resulting bytes with
// values computed independently here. In the first group a Picture holds the pattern, a Model
// copies it before the first frame, and BgEffectWork goes through Build, Frame and sometimes
// Restore at times the test passes in, so neither thread nor clock takes part. The later tests run
// the real effect thread through BgEffectStart and BgEffectStop under a virtual clock. They share
// process-wide state, namely the installed clock, the random generator and the running effect, so
// the effect has to be stopped before its clock or background goes away.
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kW = 24, kH = 14;

// The pattern makes position visible: the first byte grows by 9 per column and the second by 17
// per row, and neither wraps at the default size (at most 23 * 9 + 1 = 208 and 13 * 17 + 2 = 223).
// A pixel taken from the wrong place therefore shows up as a wrong value. Rows are addressed
// through img.stride, which may be more than w * 3.
struct Picture {
  zek::BitmapImage img{};
  Picture(int32_t w = kW, int32_t h = kH) {
    EXPECT_EQ(zek::BitmapCreate(0, 24, w, h, nullptr, 0, &img), 1);
    zek::BitmapLock(&img);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = img.pixels + y * img.stride + x * 3;
        p[0] = static_cast<uint8_t>(x * 9 + 1), p[1] = static_cast<uint8_t>(y * 17 + 2),
        p[2] = static_cast<uint8_t>((x * 31 + y * 7) % 256);
      }
  }
  ~Picture() { zek::BitmapFree(&img); }
  const uint8_t* At(int32_t x, int32_t y) const { return img.pixels + y * img.stride + x * 3; }
};

// The model's own picture access: the original pixel, stretched to W x H (nearest neighbour).
struct Model {
  std::vector<uint8_t> orig;  // kW x kH x 3
  // Must run before the first Frame, because Frame writes into the same picture. The copy is
  // packed at kW * 3 bytes per row without stride padding, and it reads kW x kH pixels whatever
  // the picture's size, so it suits default-sized pictures only.
  explicit Model(const Picture& p) {
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) orig.insert(orig.end(), p.At(x, y), p.At(x, y) + 3);
  }
  uint8_t O(int32_t x, int32_t y, int c) const { return orig[(y * kW + x) * 3 + c]; }
  // Rounds down to the source pixel: with W = 30, column 5 reads 5 * 24 / 30 = 4 and column 29
  // reads 23. There is no bounds check, so callers keep x in 0..W-1 and y in 0..H-1 by adding the
  // effect's margin.
  uint8_t Stretched(int32_t W, int32_t H, int32_t x, int32_t y, int c) const {
    return O(static_cast<int32_t>(int64_t{x} * kW / W), static_cast<int32_t>(int64_t{y} * kH / H), c);
  }
};

// Entries not listed stay -1, the value the effect takes as a missing parameter. The list may hold
// at most 16 values.
int32_t P(std::initializer_list<int32_t> l, std::array<int32_t, 16>* out) {
  out->fill(-1);
  int i = 0;
  for (int32_t v : l) (*out)[i++] = v;
  return i;
}

TEST(BgEffect, ShakeWithoutXAmplitudeMovesOnlyInYAgainstTheModel) {
  Picture pic;
  Model m(pic);
  BgEffectWork work;
  std::array<int32_t, 16> p;
  P({50, 0, 4}, &p);
  ASSERT_TRUE(work.Build(1, p.data(), pic.img, 1000));
  // The margin is the amplitude plus 2, here 6, on both sides, so the picture is stretched to 14 +
  // 12 = 26 rows. It exceeds the largest step of 5, which keeps the source row y + 6 - dy between
  // 1 and 24.
  const int32_t my = 4 + 2, W = kW, H = kH + 12;
  zek::RandomSeedSet(7);
  int32_t lastDy = 0;
  for (uint32_t t : {1000u, 1050u, 1100u, 1150u, 1160u}) {
    work.Frame(&pic.img, t);
    const int32_t dx = work.Dx(), dy = work.Dy();
    EXPECT_EQ(dx, 0);
    // The first frame comes at the build time and the last only 10 after the step at 1150, both
    // short of the period of 50, so the offset must stay as it was (0 at the start).
    if (t == 1000 || t == 1160) {
      EXPECT_EQ(dy, lastDy) << "no step before the period has passed";
    } else {
      EXPECT_GE(std::abs(dy), 2);
      EXPECT_LT(std::abs(dy), 2 + 4);
      // The first step has no earlier direction to compare with.
      if (lastDy) {
        EXPECT_EQ(dy > 0, lastDy < 0) << "each step turns the other way";
      }
    }
    lastDy = dy;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(pic.At(x, y)[c], m.Stretched(W, H, x, y - (dy - my), c)) << t << " " << x << "," << y;
  }
}

TEST(BgEffect, DoubleImageIsOneThirdAtTheOldPlaceAndTwoThirdsAtTheNew) {
  Picture pic;
  Model m(pic);
  BgEffectWork work;
  std::array<int32_t, 16> p;
  P({10, 2, 2}, &p);
  ASSERT_TRUE(work.Build(2, p.data(), pic.img, 0));
  const int32_t mg = 3, W = kW + 6, H = kH + 6;
  zek::RandomSeedSet(3);
  work.Frame(&pic.img, 0);
  // Read before the second frame, since Dx and Dy then report the new place while the blend still
  // needs the old one.
  int32_t px = work.Dx(), py = work.Dy();
  work.Frame(&pic.img, 10);
  const int32_t dx = work.Dx(), dy = work.Dy();
  EXPECT_TRUE(dx != 0 || dy != 0);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c) {
        const int a = m.Stretched(W, H, x - (px - mg), y - (py - mg), c) / 3;
        // The division comes before the doubling, as rounding differs otherwise: a byte of 200 in
        // both places gives 66 + 132 = 198. The largest sum is 85 + 170 = 255, so the limit is
        // reached but never exceeded.
        const int b = 2 * (m.Stretched(W, H, x - (dx - mg), y - (dy - mg), c) / 3);
        ASSERT_EQ(pic.At(x, y)[c], std::min(255, a + b)) << x << "," << y;
      }
}

// The shaking kinds step as often as the thread gets to run, so how many numbers they draw depends on
// the machine's speed. With a player they draw from the engine's generator; in a run without one
// (repeatable numbers) they draw from their own, and the numbers the scenario draws next (an enemy's
// choice) are the same however many steps ran. The offsets move either way, and repeat run by run.
TEST(BgEffect, ShakingStepsDrawFromTheEnginesGeneratorOnlyWithAPlayer) {
  struct Case {
    int32_t kind;
    bool repeatable;
  };
  // Turns repeatable mode off in its destructor, so a failing ASSERT that leaves the test early
  // does not carry the mode into later tests.
  struct Restore {
    ~Restore() { zek::RandomRepeatableSet(false); }
  } restore;
  for (const Case c : {Case{1, false}, Case{2, false}, Case{1, true}, Case{2, true}}) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind
                                    << (c.repeatable ? " repeatable" : " with a player"));
    zek::RandomRepeatableSet(c.repeatable);
    zek::RandomSeedSet(5);
    // The first number after seed 5. Each run sets the same seed again, so drawing this number
    // once more afterwards shows that no step took one from the engine's generator.
    const int untouched = zek::RandomNext();
    std::vector<int32_t> offsets[2];
    for (std::vector<int32_t>& run : offsets) {
      zek::RandomSeedSet(5);
      Picture pic;
      BgEffectWork work;
      std::array<int32_t, 16> p;
      P({10, 3, 3}, &p);
      ASSERT_TRUE(work.Build(c.kind, p.data(), pic.img, 0));
      for (uint32_t t = 10; t <= 200; t += 10) {
        work.Frame(&pic.img, t);
        run.push_back(work.Dx());
        run.push_back(work.Dy());
      }
      EXPECT_EQ(zek::RandomNext() == untouched, c.repeatable) << "the engine's generator moved";
      EXPECT_NE(std::count(run.begin(), run.end(), 0), static_cast<std::ptrdiff_t>(run.size()))
          << "the picture did not shake";
    }
    // Compared only in repeatable mode, where the seed set above does not reach the effect's own
    // generator and equal offsets show that it starts afresh with each run.
    if (c.repeatable) {
      EXPECT_EQ(offsets[0], offsets[1]);
    }
  }
}

TEST(BgEffect, CirclingCopiesAtTheStartAndAQuarterTurnLater) {
  for (uint32_t t : {0u, 1000u}) {
    Picture pic;
    Model m(pic);
    BgEffectWork work;
    std::array<int32_t, 16> p;
    P({4000, -4000, 2, 3}, &p);
    ASSERT_TRUE(work.Build(3, p.data(), pic.img, 0));
    work.Frame(&pic.img, t);
    const int32_t W = kW + 6, H = kH + 6;
    // fmod keeps the sign of the time, so the negative period turns the second copy the other way:
    // at 1000 the angles are a quarter turn forward and a quarter turn back.
    const double a1 = std::fmod(double(t), 4000) / 2000 * kPi, a2 = std::fmod(double(t), -4000) / -2000 * kPi;
    // The radius is subtracted so that offsets never become positive and the enlarged copy covers
    // the left and top edges. At time 0 the first copy sits at (-2, 0), at 1000 at (0, -2); the
    // second goes from (-3, 0) to (-6, -3).
    const int32_t x1 = int32_t(std::sin(a1) * 2) - 2, y1 = int32_t(std::cos(a1) * 2) - 2;
    const int32_t x2 = int32_t(std::sin(a2) * 3) - 3, y2 = int32_t(std::cos(a2) * 3) - 3;
    auto e = [&](int32_t x, int32_t y, int c) {
      // Outside the enlarged copy nothing is added, so the byte keeps what the other layers gave.
      if (x < 0 || y < 0 || x >= W || y >= H) return 0;
      return m.O(int32_t(int64_t{x} * kW / W), int32_t(int64_t{y} * kH / H), c) / 3;
    };
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        for (int c = 0; c < 3; ++c) {
          const int v =
              std::min(255, std::min(255, m.O(x, y, c) / 3 + e(x - x1, y - y1, c)) + e(x - x2, y - y2, c));
          ASSERT_EQ(pic.At(x, y)[c], v) << t << " " << x << "," << y;
        }
  }
}

// The shift of a row of kinds 4-6 at time t.
int32_t WaveShift(int32_t y, double t, int32_t T, int32_t A) {
  // G is larger than the greatest swing of one and a half times A, which keeps the result
  // negative. For A = 3, G is 2 + 6 = 8; at time 0 row 0 gets int(1.5 + 0) - 8 = -7.
  const int32_t G = (A + 1) / 2 + 2 * A, T2 = T * 13 / 10;
  const double f1 = std::fmod(t, T) / (T / 2.0) * kPi, f2 = std::fmod(t, T2) / (T2 / 2.0) * kPi;
  // The sine is cut to a whole number before the cosine is added, and the sum is cut again.
  // Merging the two roundings would move some rows by a pixel.
  return int32_t(std::cos(2 * kPi * y / (1.3 * kH) + f2) * A / 2 +
                 int32_t(std::sin(2 * kPi * y / kH + f1) * A)) -
         G;
}

TEST(BgEffect, WavesShiftAndRemapRowsAsTheModelDoes) {
  struct Case {
    int32_t kind;
    std::array<int32_t, 3> p;
    uint32_t t;
  };
  const Case cases[] = {{4, {2000, 3, -1}, 0},     {4, {2000, 3, -1}, 777}, {5, {3000, 2, 500}, 0},
                        {5, {3000, 2, 500}, 2100}, {6, {4000, 2, 300}, 0},  {6, {4000, 2, 300}, 1500}};
  for (const Case& k : cases) {
    Picture pic;
    Model m(pic);
    BgEffectWork work;
    std::array<int32_t, 16> p;
    P({k.p[0], k.p[1], k.p[2]}, &p);
    // Built at 100 and drawn at 100 + t, so the waves must count from the build time and not from
    // zero.
    ASSERT_TRUE(work.Build(k.kind, p.data(), pic.img, 100));
    work.Frame(&pic.img, 100 + k.t);
    const int32_t T = k.p[0], A = k.p[1], G = (A + 1) / 2 + 2 * A;
    // The model's row table and reach.
    std::vector<int32_t> table(kH, 0);
    int32_t R = 0, base = 0;
    if (k.kind >= 5) {
      // Kind 5 fits one table period to the picture height, while kind 6 repeats every 45 rows and
      // so uses just the first 14 entries here.
      const int32_t period = k.kind == 5 ? kH : 45;
      for (int32_t j = 0; j < kH; ++j) {
        const int32_t i = j % period;
        // Steps evenly in cosine from 30 to 150 degrees and turns the angle back into a row. For
        // kind 5, row 12 gives an angle near 128 degrees, hence int(11.46) - 12 = -1.
        const double v = std::cos(kPi / 6) + i * (std::cos(5 * kPi / 6) - std::cos(kPi / 6)) / period;
        table[j] = int32_t(period * (std::acos(v) - kPi / 6) * 3 / (2 * kPi)) - i;
        R = std::max(R, std::abs(table[j]));
      }
      const double S = k.p[2], t = k.t;
      const double s1 = std::sin(2 * kPi * std::fmod(t, S * 23) / (S * 23)),
                   s2 = std::sin(2 * kPi * std::fmod(t, S * 17) / (S * 17));
      // The remainder keeps its sign in C++, so a start of -3 becomes -3 + 14 = 11 and stays a
      // valid table index.
      base = ((int32_t((s1 + s2) * 0.5 * kH) % kH) + kH) % kH;
    }
    EXPECT_EQ(work.RowReach(), R);
    const int32_t W = kW + 2 * G, H = kH + 2 * R;
    for (int32_t y = 0; y < kH; ++y) {
      const int32_t d = WaveShift(y, k.t, T, A);
      // A negative shift keeps x - d at or above 0, as Stretched needs.
      ASSERT_LT(d, 0);
      const int32_t src = k.kind >= 5 ? R + y + table[(base + y) % kH] : y;
      for (int32_t x = 0; x < kW; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(pic.At(x, y)[c], m.Stretched(W, H, x - d, src, c))
              << k.kind << " t " << k.t << " " << x << "," << y;
    }
  }
}

TEST(BgEffect, DivisorsOfZeroAndNegativeAmplitudesTakeTheDefaults) {
  const int32_t zero[16] = {};
  // With kind 3 the two radii of 0 are replaced as well, not just the periods.
  EXPECT_EQ(BgEffectParamsResolve(3, zero), (std::array<int32_t, 4>{4000, -7000, 5, 10}));
  const int32_t s0[16] = {0, 3, 0};
  EXPECT_EQ(BgEffectParamsResolve(5, s0)[0], 5000);
  EXPECT_EQ(BgEffectParamsResolve(5, s0)[2], 1000);
  // The default of the third value depends on the kind: 1000 for kind 5 and 6000 for kind 6, which
  // also replaces a negative one.
  EXPECT_EQ(BgEffectParamsResolve(6, s0)[2], 6000);
  const int32_t neg[16] = {100, -5, -3};
  EXPECT_EQ(BgEffectParamsResolve(4, neg)[1], 40);
  EXPECT_EQ(BgEffectParamsResolve(6, neg)[2], 6000);
  // The frames stay finite and inside the picture.
  for (int32_t kind : {3, 5, 6}) {
    Picture pic;
    BgEffectWork work;
    ASSERT_TRUE(work.Build(kind, zero, pic.img, 0));
    // No pixels are compared; the frames just have to run to the end.
    for (uint32_t t : {0u, 1u, 99999u}) work.Frame(&pic.img, t);
  }
}

TEST(BgEffect, RestoresTheUntouchedPixelsOnlyIntoAPictureOfTheSameSize) {
  Picture pic;
  Model m(pic);
  BgEffectWork work;
  std::array<int32_t, 16> p;
  P({}, &p);
  ASSERT_TRUE(work.Build(4, p.data(), pic.img, 0));
  work.Frame(&pic.img, 300);
  // Makes sure the effect changed the picture, since otherwise the restore below would pass
  // without doing anything.
  EXPECT_NE(std::memcmp(pic.At(0, 0), m.orig.data(), 3 * kW), 0);
  Picture smaller(kW - 4, kH - 2);
  const std::vector<uint8_t> before(smaller.img.pixels, smaller.img.pixels + smaller.img.pixelBytes);
  EXPECT_FALSE(work.Restore(&smaller.img));
  EXPECT_EQ(std::vector<uint8_t>(smaller.img.pixels, smaller.img.pixels + smaller.img.pixelBytes), before);
  EXPECT_TRUE(work.Restore(&pic.img));
  for (int32_t y = 0; y < kH; ++y) EXPECT_EQ(std::memcmp(pic.At(0, y), &m.orig[y * kW * 3], kW * 3), 0);
}

TEST(BgEffect, ThreadStartsAndStopsCooperativelyOnTheVirtualClock) {
  plat::VirtualClock clock(5000);
  plat::Clock::Install(&clock);
  EXPECT_EQ(BgEffectStart(nullptr, 4, nullptr), 1);
  EXPECT_EQ(BgEffectKindGet(), 4);
  // A null parameter pointer is stored as -1 throughout the checked entry, the same as leaving the
  // value out.
  EXPECT_EQ(BgEffectParamsGet()[0], -1);
  const int32_t params[16] = {100, 2, 2};
  EXPECT_EQ(BgEffectStart(nullptr, 1, params), 1) << "a new kind replaces the running one";
  EXPECT_EQ(BgEffectParamsGet()[1], 2);
  EXPECT_EQ(BgEffectStop(nullptr, 1), 1);
  EXPECT_EQ(BgEffectKindGet(), 0);
  EXPECT_EQ(BgEffectStop(nullptr, 1), 0) << "nothing runs any more";
  EXPECT_EQ(BgEffectStart(nullptr, 0, nullptr), 0);

  // Command 70: the previous kind as result; a kind outside 0-6 warns and stops the effect.
  auto num = [](int32_t v) {
    zek::ScnOperand o;
    o.code = 0x07;
    o.value = v;
    return o;
  };
  // Empties the box log so that the count at the end covers only the commands below.
  plat::BoxLogTake();
  std::vector<zek::ScnOperand> ops = {num(5), num(800), num(3), num(200)};
  int32_t result = -9;
  EXPECT_EQ(CmdBgEffectStart(nullptr, 70, 4, ops.data(), &result), 1);
  EXPECT_EQ(result, 0);
  // The first operand is the kind, so parameter n comes from operand n + 1: 200 is the fourth
  // operand and parameter 2.
  EXPECT_EQ(BgEffectParamsGet()[2], 200);
  EXPECT_EQ(BgEffectParamsGet()[3], -1) << "missing parameters are -1";
  ops = {num(7)};
  EXPECT_EQ(CmdBgEffectStart(nullptr, 70, 1, ops.data(), &result), 1);
  EXPECT_EQ(result, 5);
  EXPECT_EQ(BgEffectKindGet(), 0);
  EXPECT_EQ(plat::BoxLogTake().size(), 1u);
  // The clock lives in this function. Kind 7 has already stopped the effect, so no effect thread
  // is left to use it.
  plat::Clock::Install(nullptr);
}

}  // namespace
}  // namespace kest

// The thread over a real background sprite: the effect follows a new background picture, and stopping
// puts back only that picture's own pixels.
#include "graphics/anchors.h"
#include "graphics/background.h"
#include "support/bitmap_slots_fixture.h"

namespace kest {
namespace {

class BgEffectThreadTest : public zek::slottest::SlotStageTest {
 protected:
  void SetUp() override {
    SlotStageTest::SetUp();
    zek::SlotPictureOpsSet(
        zek::SlotPictureOps{zek::slottest::FakeLoad, zek::slottest::FakeBlank, zek::AnchorPosGet});
    zek::AnchorsReset(W, H);
    zek::BGReset();
    plat::Clock::Install(&clock_);
  }
  void TearDown() override {
    // Stopped first, while the background and the clock still exist. After a test that already
    // stopped the effect this call just finds none running.
    BgEffectStop(nullptr, 0);
    zek::BGClear(nullptr, 0);
    plat::Clock::Install(nullptr);
    SlotStageTest::TearDown();
  }
  // A patterned picture in a new bitmap slot, made the background.
  zek::EngineHandle Background(int32_t w, int32_t h, uint8_t seed) {
    // The returned handle stays usable through the background sprite's reference alone, so a test
    // reads it only while that picture is the background.
    const zek::EngineHandle b = zek::slottest::FakeBlank(nullptr, 0, zek::kSlotGame, 0, 24, nullptr, 0, w, h);
    zek::BitmapImage* img = zek::BitmapSlotGet(b)->picture;
    uint8_t* px = zek::BitmapLock(img);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w * 3; ++x)
        px[y * img->stride + x] = static_cast<uint8_t>(seed + x * 5 + y * 11);
    zek::BitmapUnlock(img);
    EXPECT_NE(zek::BGBitmapApply(nullptr, 0, b), 0u);
    zek::BitmapSlotRelease(b);  // the background sprite keeps its reference
    return b;
  }
  // Takes no surface lock itself. A caller holds it while the effect runs, or calls this before
  // the start or after the stop.
  std::vector<uint8_t> Pixels(zek::EngineHandle b) {
    zek::BitmapImage* img = zek::BitmapSlotGet(b)->picture;
    uint8_t* px = zek::BitmapLock(img);
    std::vector<uint8_t> v(px, px + img->pixelBytes);
    zek::BitmapUnlock(img);
    return v;
  }
  // Waits (bounded) until the picture differs from `before`.
  bool WaitChanged(zek::EngineHandle b, const std::vector<uint8_t>& before) {
    // The lock is taken anew for each look, so a half-drawn frame is not compared, and is let go
    // before the yield so that the effect thread can draw.
    for (int i = 0; i < 20000; ++i) {
      {
        zek::SurfaceLockHold lock(&surface);
        if (Pixels(b) != before) return true;
      }
      std::this_thread::yield();
    }
    return false;
  }
  plat::VirtualClock clock_{1000};
};

TEST_F(BgEffectThreadTest, StoppingRestoresTheUntouchedPixels) {
  const zek::EngineHandle b = Background(W, H, 3);
  const std::vector<uint8_t> original = Pixels(b);
  const int32_t params[16] = {1000, 2};
  ASSERT_EQ(BgEffectStart(nullptr, 4, params), 1);
  // The clock does not advance here, yet the first frame already differs, because the wave shifts
  // rows at time 0 too: row 0 moves by 1 - 5 = -4 for amplitude 2.
  ASSERT_TRUE(WaitChanged(b, original));
  EXPECT_EQ(BgEffectStop(nullptr, 1), 1);
  EXPECT_EQ(Pixels(b), original);
}

TEST_F(BgEffectThreadTest, ANewBackgroundTakesTheEffectAndTheOldPictureIsNotPutBack) {
  const zek::EngineHandle first = Background(W, H, 3);
  const std::vector<uint8_t> firstOriginal = Pixels(first);
  const int32_t params[16] = {1000, 2};
  ASSERT_EQ(BgEffectStart(nullptr, 4, params), 1);
  ASSERT_TRUE(WaitChanged(first, firstOriginal));
  zek::EngineHandle second = 0;
  std::vector<uint8_t> secondOriginal;
  {
    zek::SurfaceLockHold lock(&surface);  // between two passes
    second = Background(W - 6, H - 4, 90);
    // Read under the same hold that made the picture the background, before the effect can draw
    // into it.
    secondOriginal = Pixels(second);
  }
  ASSERT_TRUE(WaitChanged(second, secondOriginal)) << "the effect goes on over the new picture";
  EXPECT_EQ(BgEffectStop(nullptr, 1), 1);
  EXPECT_EQ(Pixels(second), secondOriginal) << "the smaller picture gets its own pixels back";
}

}  // namespace
}  // namespace kest
