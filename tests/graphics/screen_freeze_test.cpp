// Tests of the screen freeze and the transition dispatcher: freeze and unfreeze, every transition code's
// family, the time and the skip handling, and the locks, on a stepped clock.
#include "graphics/screen_freeze.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "graphics/pixel_kernels.h"
#include "graphics/surface.h"
#include "graphics/transition_effects.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "support/step_clock.h"
#include "support/surface_recorder.h"

namespace zek {
namespace {

// Each test drives the real freeze and transition calls on a 16 by 8 surface with no window. The
// fixture passes the scene surface, the transition surface, the mask patterns and the mutex to the
// code as one stage, and a recorder stands in for the DC. Most runs paint an old scene, freeze it,
// paint a new one, run an effect code and compare the recorder's pixels with the second painting.
// The stepped clock's sleeps provide both the passing of time and the moment at which a test can
// inject input or look at a half-done frame.
constexpr int kW = 16, kH = 8;

// A stepped clock that runs a test's action at every sleep (to inject input mid-transition) and notes
// whether the screen surface lock was held while sleeping.
class StepClock : public testsup::StepClock {
 public:
  StepClock() : testsup::StepClock(1000) {}
  void Sleep(uint32_t ms) override {
    // The lock is looked at before the base class sleeps, so the count reflects what the caller
    // held on entry. The pointer is null until Make sets it, hence the checks.
    if (surface && surface->mutex && surface->mutex->OwnedByCaller()) lockedSleeps++;
    testsup::StepClock::Sleep(ms);
  }
  int lockedSleeps = 0;
  ScreenSurface* surface = nullptr;
};

// The DC: keeps the client area and notes, per copy, the transition surface's kind and the lock.
class Recorder : public testsup::SurfaceRecorder {
 public:
  Recorder() : SurfaceRecorder(kW, kH) {}
  void Put(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* bgr, int32_t stride) override {
    SurfaceRecorder::Put(x, y, width, height, bgr, stride);
    // The kind is read at the moment of the copy, so the list is a history: its front is the kind
    // in force at the first frame, even after the surface has gone back to kind 0.
    kinds.push_back(wipe ? wipe->Kind() : 0);
    // A missing surface or mutex counts as unlocked too, so a count of zero means that the lock
    // was really held at every copy.
    if (!(surface && surface->mutex && surface->mutex->OwnedByCaller())) ++unlockedPuts;
  }
  std::vector<uint32_t> kinds;
  int unlockedPuts = 0;
  WipeSurface* wipe = nullptr;
  ScreenSurface* surface = nullptr;
};

class ScreenFreezeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BlendTablesInit();
    InputReset();
    Engine().quit = false;
    Engine().runAbort = false;
    // 24 bits is the usual depth here because AsClient and the colour checks take three bytes per
    // pixel. A test that needs another depth calls Make again.
    Make(24);
    plat::Clock::Install(&clock);
  }
  void TearDown() override {
    // The clock is a member of the fixture, so it has to be uninstalled before the fixture goes
    // away.
    plat::Clock::Install(nullptr);
    Engine().quit = false;
    InputReset();
    // The stage holds plain pointers to the fixture's members. It is emptied before Free so that
    // the code under test is not left pointing at destroyed surfaces.
    ScreenFreezeStageSet(ScreenFreezeStage{});
    Free();
  }
  // Also runs at the start of Make, the first time on objects that were never created, so the
  // three destroy calls have to accept default-constructed ones.
  void Free() {
    WipePatternTableFree(&patterns);
    WipeSurfaceDestroy(&wipe);
    SurfaceDestroy(&surf);
  }
  void Make(int depth) {
    Free();
    // Starting from a fresh object keeps state flags of the previous surface from reaching the new
    // one.
    surf = ScreenSurface();
    ASSERT_TRUE(SurfaceCreate(nullptr, 0x80000000u, depth, 0, 0, kW, kH, nullptr, 0, &surf));
    ASSERT_EQ(WipeSurfaceCreate(nullptr, 0, 0, kW, kH, depth, &wipe), 1);
    ASSERT_EQ(WipePatternTableCreate(&patterns), 1);
    ScreenFreezeStage stage;
    stage.surface = &surf;
    stage.wipe = &wipe;
    stage.patterns = &patterns;
    stage.screenMutex = &screenMutex;
    ScreenFreezeStageSet(stage);
    // The recorder and the clock need the same objects as the stage, or their lock and kind notes
    // would describe nothing.
    dc.wipe = &wipe;
    dc.surface = &surf;
    clock.surface = &surf;
  }
  // Fills the screen surface (the scene) with a pattern seeded by `seed`.
  std::vector<uint8_t> Paint(int seed) {
    // The sum wraps at 256. Byte 8 is 56 + 31 + 1 = 88 for seed 1 and 119 for seed 2. Neighbouring
    // seeds are 31 apart in every byte, so no byte of an old scene can pass for one of the new.
    for (uint32_t i = 0; i < surf.pixelSize; ++i) surf.pixels[i] = uint8_t(i * 7 + seed * 31 + (i >> 3));
    // Returned as a copy, so a later Paint leaves the earlier scene intact for comparison.
    return std::vector<uint8_t>(surf.pixels, surf.pixels + surf.pixelSize);
  }
  // The surface's rows as the DC holds them (24 bits).
  std::vector<uint8_t> AsClient(const std::vector<uint8_t>& rows) const {
    // A row of the result is 48 bytes with no padding, while the source rows step by the surface's
    // stride. This holds for 24-bit surfaces only.
    std::vector<uint8_t> out(kW * kH * 3);
    for (int y = 0; y < kH; ++y) std::memcpy(&out[y * kW * 3], &rows[y * surf.stride], kW * 3);
    return out;
  }
  // Takes the whole buffer, so comparing it with Paint's result also requires both surfaces to
  // have the same stride.
  std::vector<uint8_t> WipePixels() const {
    return std::vector<uint8_t>(wipe.pixels, wipe.pixels + wipe.pixelSize);
  }

  StepClock clock;
  ScreenSurface surf;
  WipeSurface wipe;
  WipePatternTable patterns;
  plat::Mutex screenMutex;
  Recorder dc;
};

TEST_F(ScreenFreezeTest, FreezeCapturesAndHoldsThenUnfreezePresents) {
  const auto before = Paint(1);
  ScreenFreeze();
  EXPECT_EQ(ScreenFrozenGet(), 1);
  EXPECT_TRUE(WipeSurfaceIsShown(&wipe));
  EXPECT_EQ(WipePixels(), before);
  // A full freeze sets both flags: the scene is neither composed nor presented.
  EXPECT_EQ(surf.state, kSurfaceNoCompose | kSurfaceNoPresent);

  const auto after = Paint(2);
  // While frozen, a dirty mark is only remembered as a pending redraw. The unfreeze below uses it
  // up and shows the scene painted meanwhile.
  ScreenDirtySet();
  EXPECT_EQ(ScreenFreezeStateGet().redrawPending, 1);
  ScreenUnfreeze(&dc);
  EXPECT_EQ(ScreenFrozenGet(), 0);
  EXPECT_FALSE(WipeSurfaceIsShown(&wipe));
  EXPECT_EQ(surf.state, 0u);
  EXPECT_EQ(ScreenFreezeStateGet().redrawPending, 0);
  EXPECT_EQ(dc.px, AsClient(after));
  EXPECT_EQ(dc.unlockedPuts, 0);
  EXPECT_FALSE(screenMutex.OwnedByCaller());
  EXPECT_FALSE(surf.mutex->OwnedByCaller());
}

TEST_F(ScreenFreezeTest, FreezeFillColours) {
  struct Case {
    uint32_t colour;
    uint8_t b, g, r;
  };
  // The colour's low byte is red and its third byte is blue: 0x00302010 gives blue 0x30, green
  // 0x20 and red 0x10, stored in the pixel in that order.
  for (const Case& c :
       {Case{0, 0, 0, 0}, Case{0xFFFFFF, 255, 255, 255}, Case{0x00302010, 0x30, 0x20, 0x10}}) {
    SCOPED_TRACE(c.colour);
    Paint(3);
    ScreenFreezeFill(c.colour);
    EXPECT_EQ(ScreenFrozenGet(), 1);
    EXPECT_TRUE(WipeSurfaceIsShown(&wipe));
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const uint8_t* p = wipe.pixels + y * wipe.stride + x * 3;
        ASSERT_EQ(p[0], c.b);
        ASSERT_EQ(p[1], c.g);
        ASSERT_EQ(p[2], c.r);
      }
    }
    // Unfreezing here makes each colour start from an unfrozen screen.
    ScreenUnfreeze(&dc);
  }
}

TEST_F(ScreenFreezeTest, Settings) {
  EXPECT_EQ(WipeSoftnessGet(), 255u);
  // The setter returns the previous value, and 0 is raised to 1, as the next read and the next
  // call's result show.
  EXPECT_EQ(WipeSoftnessSet(0), 255u);
  EXPECT_EQ(WipeSoftnessGet(), 1u);
  EXPECT_EQ(WipeSoftnessSet(1), 1u);
  EXPECT_EQ(WipeSoftnessSet(200), 1u);
  EXPECT_EQ(WipeSoftnessGet(), 200u);

  // Starts at 9 so that a getter that leaves it unwritten is noticed.
  uint8_t op = 9;
  DispRect r;
  WipeZoomInRectGet(&op, &r);
  EXPECT_EQ(op, 0);
  EXPECT_EQ(r.right, kW);
  EXPECT_EQ(r.bottom, kH);
  const DispRect a{2, 3, 6, 7};
  WipeZoomInRectSet(40, &a);
  // A null rectangle selects the whole screen, 0 to 16 across, while the opacity of 50 is still
  // kept.
  WipeZoomOutRectSet(50, nullptr);
  WipeZoomInRectGet(&op, &r);
  EXPECT_EQ(op, 40);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.bottom, 7);
  WipeZoomOutRectGet(&op, &r);
  EXPECT_EQ(op, 50);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, kW);
}

TEST(WipeEffectDecodeTest, EveryCodeRange) {
  using F = WipeFamily;
  using P = WipePatternPick;
  struct Case {
    uint32_t code;
    F family;
    uint32_t kind;
    P pattern;
    uint32_t slot, useSlotInvert, invert, refill, through, black, number;
  };
  // From 768 on, the codes come in blocks of 256 and the first eight codes of a block pick a user
  // slot with its invert flag: 1030 is 1024 + 6, so slot 6. Later codes of the block, such as
  // 1100, fall back to slot 0 without the flag. Slide numbers count up from 259, but 268 to 271
  // give 9, 8, 11, 10, swapped in pairs. Codes outside the known ranges become the cross-fade.
  const Case cases[] = {
      {0, F::kRule, 1, P::kDefault, 0, 0, 0, 0, 0, 0, 0},
      {1, F::kRule, 1, P::kDefault, 0, 0, 0, 1, 0, 0, 0},
      {2, F::kRule, 1, P::kSecond, 0, 0, 0, 0, 0, 0, 0},
      {3, F::kRule, 1, P::kSecond, 0, 0, 1, 0, 0, 0, 0},
      {4, F::kCross, 12, P::kNone, 0, 0, 0, 0, 0, 0, 0},
      {256, F::kFadeThrough, 4, P::kNone, 0, 0, 0, 0, 0, 1, 0},
      {257, F::kFadeThrough, 4, P::kNone, 0, 0, 0, 0, 0, 0, 0},
      {258, F::kFadeThroughColor, 9, P::kNone, 0, 0, 0, 0, 0, 0, 0},
      {259, F::kSlide, 3, P::kNone, 0, 0, 0, 0, 0, 0, 0},
      {266, F::kSlide, 3, P::kNone, 0, 0, 0, 0, 0, 0, 7},
      {267, F::kCross, 12, P::kNone, 0, 0, 0, 0, 0, 0, 0},
      {268, F::kSlide, 3, P::kNone, 0, 0, 0, 0, 0, 0, 9},
      {269, F::kSlide, 3, P::kNone, 0, 0, 0, 0, 0, 0, 8},
      {270, F::kSlide, 3, P::kNone, 0, 0, 0, 0, 0, 0, 11},
      {271, F::kSlide, 3, P::kNone, 0, 0, 0, 0, 0, 0, 10},
      {272, F::kSlide, 3, P::kNone, 0, 0, 0, 0, 0, 0, 12},
      {279, F::kSlide, 3, P::kNone, 0, 0, 0, 0, 0, 0, 19},
      {280, F::kZoom, 17, P::kNone, 0, 0, 0, 0, 0, 0, 0},
      {284, F::kZoom, 17, P::kNone, 0, 0, 0, 0, 0, 0, 4},
      {285, F::kCross, 12, P::kNone, 0, 0, 0, 0, 0, 0, 0},
      {512, F::kFadeIn, 5, P::kNone, 0, 0, 0, 0, 0, 1, 0},
      {513, F::kFadeOut, 6, P::kNone, 0, 0, 0, 0, 0, 1, 0},
      {514, F::kFadeIn, 7, P::kNone, 0, 0, 0, 0, 0, 0, 0},
      {515, F::kFadeOut, 8, P::kNone, 0, 0, 0, 0, 0, 0, 0},
      {516, F::kFadeInColor, 10, P::kNone, 0, 0, 0, 0, 0, 0, 0},
      {517, F::kFadeOutColor, 11, P::kNone, 0, 0, 0, 0, 0, 0, 0},
      {518, F::kCross, 12, P::kNone, 0, 0, 0, 0, 0, 0, 0},
      {767, F::kCross, 12, P::kNone, 0, 0, 0, 0, 0, 0, 0},
      {768, F::kRuleTile, 2, P::kUser, 0, 1, 0, 0, 0, 0, 0},
      {1023, F::kRuleTile, 2, P::kUser, 0, 0, 0, 0, 0, 0, 0},
      {1030, F::kRule, 1, P::kUser, 6, 1, 0, 0, 0, 0, 0},
      {1100, F::kRule, 1, P::kUser, 0, 0, 0, 0, 0, 0, 0},
      {1287, F::kRuleSoftTile, 14, P::kUser, 7, 1, 0, 0, 0, 0, 0},
      {1288, F::kRuleSoftTile, 14, P::kUser, 0, 0, 0, 0, 0, 0, 0},
      {1537, F::kRuleSoft, 1, P::kUser, 1, 1, 0, 0, 0, 0, 0},
      {1794, F::kRuleSoftTile, 14, P::kUser, 2, 1, 0, 0, 1, 0, 0},
      {2303, F::kRuleSoft, 1, P::kUser, 0, 0, 0, 0, 1, 0, 0},
      {2304, F::kCross, 12, P::kNone, 0, 0, 0, 0, 0, 0, 0},
      {5000, F::kCross, 12, P::kNone, 0, 0, 0, 0, 0, 0, 0},
      {0xFFFFFFFFu, F::kCross, 12, P::kNone, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const WipeEffectChoice d = WipeEffectDecode(c.code);
    EXPECT_EQ(d.family, c.family);
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.pattern, c.pattern);
    EXPECT_EQ(d.slot, c.slot);
    EXPECT_EQ(uint32_t(d.useSlotInvert), c.useSlotInvert);
    EXPECT_EQ(uint32_t(d.invert), c.invert);
    EXPECT_EQ(uint32_t(d.refill), c.refill);
    EXPECT_EQ(uint32_t(d.through), c.through);
    EXPECT_EQ(uint32_t(d.black), c.black);
    EXPECT_EQ(d.number, c.number);
  }
}

// Runs one transition per family from a frozen old scene to a new one: the set-up's first frame carries
// the family's kind, the run lasts T (2T for the two-phase effects), the end shows the new scene and the
// screen is unfrozen, and every copy to the DC was made under the surface lock, no sleep held it.
TEST_F(ScreenFreezeTest, EveryFamilyRunsToTheNewScene) {
  struct Case {
    uint32_t code, kind, phases;
  };
  // The phase count does not follow from the family alone: zoom code 280 runs for one period, zoom
  // code 284 for two.
  const Case cases[] = {{0, 1, 1},    {1, 1, 1},     {3, 1, 1},    {256, 4, 2},  {257, 4, 2},  {258, 9, 2},
                        {260, 3, 1},  {267, 12, 1},  {269, 3, 1},  {275, 3, 1},  {280, 17, 1}, {284, 17, 2},
                        {512, 5, 1},  {514, 7, 1},   {516, 10, 1}, {768, 2, 1},  {1030, 1, 1}, {1281, 14, 1},
                        {1540, 1, 1}, {1793, 14, 1}, {2049, 1, 1}, {5000, 12, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Paint(4);
    ScreenFreeze();
    const auto scene = Paint(5);
    dc.kinds.clear();
    dc.unlockedPuts = 0;
    // The notes are cleared after the freeze, so the checks below judge the transition alone.
    clock.sleeps = clock.lockedSleeps = 0;
    const uint32_t start = clock.now;
    EXPECT_EQ(ScreenEffectRun(&dc, c.code, 100, 0x00302010, 0), 1);
    const uint32_t took = clock.now - start;
    ASSERT_FALSE(dc.kinds.empty());
    EXPECT_EQ(dc.kinds.front(), c.kind);
    EXPECT_GE(took, 100 * c.phases);
    // A run may overshoot by up to three frame steps, because its end is only noticed between
    // sleeps.
    EXPECT_LE(took, 100 * c.phases + 3 * kWipeFrameStepMs);
    EXPECT_EQ(WipePixels(), scene);
    EXPECT_EQ(dc.px, AsClient(scene));
    EXPECT_EQ(ScreenFrozenGet(), 0);
    EXPECT_FALSE(WipeSurfaceIsShown(&wipe));
    EXPECT_EQ(wipe.Kind(), 0u);
    EXPECT_EQ(surf.state, 0u);
    EXPECT_EQ(dc.unlockedPuts, 0);
    // Without at least one sleep, the next check for sleeps under the lock would prove nothing.
    EXPECT_GT(clock.sleeps, 0);
    EXPECT_EQ(clock.lockedSleeps, 0);
    EXPECT_FALSE(surf.mutex->OwnedByCaller());
    EXPECT_FALSE(screenMutex.OwnedByCaller());
  }
}

// The user slot and its invert flag reach the mask: slots 0-7 take their flag, codes past them take
// slot 0 without it. Compared by the frame drawn halfway through.
TEST_F(ScreenFreezeTest, UserSlotAndInvertFlagReachTheMask) {
  // Returns the client area at the first sleep 50 ms or more into a 100 ms run. The two scenes are
  // the same each time, so two results can differ only through the code or the invert flag.
  auto midFrame = [&](uint32_t code) {
    Paint(16);
    ScreenFreeze();
    Paint(17);
    std::vector<uint8_t> mid;
    const uint32_t start = clock.now;
    clock.afterSleep = [&](uint32_t now) {
      if (mid.empty() && now - start >= 50) mid = dc.px;
    };
    EXPECT_EQ(ScreenEffectRun(&dc, code, 100, 0, 0), 1);
    // The hook refers to locals of this lambda, so it must be gone before the lambda returns.
    clock.afterSleep = nullptr;
    return mid;
  };
  patterns.invert[0] = 0;
  const auto plain0 = midFrame(1024);
  patterns.invert[0] = 1;
  const auto inverted0 = midFrame(1024);
  // Slot 0's flag is still 1 here, so a match with the plain frame shows that the flag was not
  // applied.
  const auto past = midFrame(1100);  // slot 0, its flag ignored
  EXPECT_NE(plain0, inverted0);
  EXPECT_EQ(past, plain0);
  patterns.invert[6] = 1;
  const auto inverted6 = midFrame(1030);
  // The flag is cleared before the second run, which must then draw a different frame.
  patterns.invert[6] = 0;
  EXPECT_NE(midFrame(1030), inverted6);
}

// The fades out end on the colour, which the new scene then also holds.
TEST_F(ScreenFreezeTest, FadesOutEndOnTheirColour) {
  struct Case {
    uint32_t code, kind;
    uint8_t b, g, r;
  };
  // Codes 513 and 515 end on black and white whatever colour is passed; only 517 uses the
  // argument.
  for (const Case& c :
       {Case{513, 6, 0, 0, 0}, Case{515, 8, 255, 255, 255}, Case{517, 11, 0x30, 0x20, 0x10}}) {
    SCOPED_TRACE(c.code);
    Paint(6);
    dc.kinds.clear();
    EXPECT_EQ(ScreenEffectRun(&dc, c.code, 50, 0x00302010, 0), 1);
    ASSERT_FALSE(dc.kinds.empty());
    EXPECT_EQ(dc.kinds.front(), c.kind);
    for (int i = 0; i < kW * kH; ++i) {
      ASSERT_EQ(dc.px[i * 3], c.b);
      ASSERT_EQ(dc.px[i * 3 + 1], c.g);
      ASSERT_EQ(dc.px[i * 3 + 2], c.r);
    }
  }
}

TEST_F(ScreenFreezeTest, ColourFadeInOnAnUnfrozenScreenStartsFromTheColour) {
  Paint(7);
  std::vector<uint8_t> firstFrame;
  // The first sleep comes after the first frame, so this keeps the picture before any of the scene
  // has faded in.
  clock.afterSleep = [&](uint32_t) {
    if (firstFrame.empty()) firstFrame = dc.px;
  };
  EXPECT_EQ(ScreenEffectRun(&dc, 516, 100, 0x00302010, 0), 1);
  ASSERT_FALSE(firstFrame.empty());
  for (int i = 0; i < kW * kH; ++i) {
    ASSERT_EQ(firstFrame[i * 3], 0x30);
    ASSERT_EQ(firstFrame[i * 3 + 1], 0x20);
    ASSERT_EQ(firstFrame[i * 3 + 2], 0x10);
  }
}

TEST_F(ScreenFreezeTest, CodeWithColourTakesTwiceItsTime) {
  Paint(8);
  const uint32_t start = clock.now;
  uint32_t phaseSwitch = 0;
  clock.afterSleep = [&](uint32_t) {
    // Notes the first start tick more than 10 ms after the run began. The first phase starts
    // within that margin, so what is caught is the restart for the second phase, expected 1000 to
    // 1010 ms in.
    if (!phaseSwitch && wipe.startTick != start && wipe.startTick > start + 10) phaseSwitch = wipe.startTick;
  };
  EXPECT_EQ(ScreenEffectRun(&dc, 258, 1000, 0x00FF8000, 0), 1);
  EXPECT_GE(clock.now - start, 2000u);
  EXPECT_LE(clock.now - start, 2015u);
  EXPECT_GE(phaseSwitch - start, 1000u);
  EXPECT_LE(phaseSwitch - start, 1010u);
}

// Skipping: the skip test (advance on and a left click), quitting, and a right click only while player
// skipping is on; a right click from before the transition is forgotten.
TEST_F(ScreenFreezeTest, SkipHandling) {
  enum Input { kNone, kLeft, kRight, kQuit, kAbort };
  struct Case {
    int advance;
    Input input;
    bool early;
  };
  // The row with skipping on and no input also guards the stale right click: if it survived the
  // start, that run would end early instead of lasting its full 1000 ms.
  const Case cases[] = {{0, kNone, false}, {1, kNone, false},  {1, kLeft, true}, {0, kLeft, false},
                        {1, kRight, true}, {0, kRight, false}, {0, kQuit, true}, {0, kAbort, true}};
  for (const Case& c : cases) {
    // The trace number packs both values: 21 is a right click with skipping on.
    SCOPED_TRACE(int(c.input) * 10 + c.advance);
    InputReset();
    SkipEnableSet(c.advance);
    Paint(9);
    ScreenFreeze();
    const auto scene = Paint(10);
    Button(kButtonRight).click = true;  // before the transition: cleared at its start
    const uint32_t start = clock.now;
    clock.afterSleep = [&](uint32_t now) {
      // Input begins 300 ms in and is repeated at each later sleep, so a run that reacts must end
      // before 320 ms.
      if (now - start < 300) return;
      if (c.input == kLeft) Button(kButtonLeft).click = true;
      if (c.input == kRight) Button(kButtonRight).click = true;
      if (c.input == kQuit) Engine().quit = true;
      if (c.input == kAbort) Engine().runAbort = true;
    };
    EXPECT_EQ(ScreenEffectRun(&dc, 267, 1000, 0, 0), 1);
    clock.afterSleep = nullptr;
    // Left set, either flag would cut the following cases short.
    Engine().quit = false;
    Engine().runAbort = false;
    const uint32_t took = clock.now - start;
    if (c.early) {
      EXPECT_LT(took, 320u);
    } else {
      EXPECT_GE(took, 1000u);
    }
    // A skipped run must still finish on the complete new scene, not on a half-mixed frame.
    EXPECT_EQ(dc.px, AsClient(scene));
    EXPECT_EQ(ScreenFrozenGet(), 0);
  }
}

TEST_F(ScreenFreezeTest, KeepFrozenHoldsPresentingUntilUnfreeze) {
  Paint(11);
  ScreenFreeze();
  const auto scene = Paint(12);
  // The last argument of 1 keeps the screen frozen after the run: composing is allowed again,
  // presenting is not.
  EXPECT_EQ(ScreenEffectRun(&dc, 267, 50, 0, 1), 1);
  EXPECT_EQ(ScreenFrozenGet(), 1);
  EXPECT_EQ(surf.state, kSurfaceNoPresent);  // composed but not presented
  EXPECT_EQ(dc.px, AsClient(scene));         // the last frame stays

  const auto later = Paint(13);  // a later change stays off the window
  ScreenDirtySet();
  EXPECT_EQ(dc.px, AsClient(scene));
  // The unfreeze shows the latest painting, seed 13, not the scene the transition ended on.
  ScreenUnfreeze(&dc);
  EXPECT_EQ(ScreenFrozenGet(), 0);
  EXPECT_EQ(surf.state, 0u);
  EXPECT_EQ(dc.px, AsClient(later));
  EXPECT_EQ(ScreenFreezeStateGet().redrawPending, 0);
}

// A soft mask cannot run on an 8-bit screen: the set-up fails, no frame loop runs and the new scene
// appears at once.
TEST_F(ScreenFreezeTest, FailedSetUpShowsTheNewSceneAtOnce) {
  Make(8);
  Paint(14);
  ScreenFreeze();
  Paint(15);
  const uint32_t start = clock.now;
  const int puts = int(dc.kinds.size());
  // 1536 is a soft mask with user slot 0. The result 0 reports the failed set-up, and the unmoved
  // clock shows that nothing slept.
  EXPECT_EQ(ScreenEffectRun(&dc, 1536, 1000, 0, 0), 0);
  EXPECT_EQ(clock.now, start);
  EXPECT_EQ(ScreenFrozenGet(), 0);
  EXPECT_FALSE(WipeSurfaceIsShown(&wipe));
  EXPECT_EQ(surf.state, 0u);
  EXPECT_GT(int(dc.kinds.size()), puts);  // presented
  EXPECT_FALSE(surf.mutex->OwnedByCaller());
}

TEST(ScreenFreezeNoStageTest, CallsWithoutAStageDoNothing) {
  // This test has no fixture, so it empties the stage itself. Each call must then return without
  // touching the null DC.
  ScreenFreezeStageSet(ScreenFreezeStage{});
  ScreenFreeze();
  ScreenFreezeFill(0);
  ScreenUnfreeze(nullptr);
  EXPECT_EQ(ScreenFrozenGet(), 0);
  EXPECT_EQ(ScreenEffectRun(nullptr, 267, 100, 0, 0), 0);
}

}  // namespace
}  // namespace zek
