// The background: colour names, colour and picture backgrounds over the fill object, the same name with
// another anchor, reload-forced, clearing, and the transitions through black, white or a colour.
#include "graphics/background.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "graphics/anchors.h"
#include "graphics/sprite_anim.h"
#include "platform/clock.h"
#include "support/bitmap_slots_fixture.h"
#include "support/lock_holder.h"
#include "support/step_clock.h"

namespace zek {
namespace {

TEST(BGColourParseTest, Names) {
  struct Case {
    const char* name;
    uint32_t colour;
    const char* stored;
  } cases[] = {
      {".rgb1,2,3", 0x010203, ".rgb1,2,3"},
      {".RGB255,0,0x80", 0xFF0080, ".RGB255,0,0x80"},
      {".Rgb0b11,0,0", 0x030000, ".Rgb0b11,0,0"},
      {".rgb-1,0,0", 0xFF0000, ".rgb-1,0,0"},  // a negative number is limited to 255
      {".rgb300,256,7", 0xFFFF07, ".rgb300,256,7"},
      {".rgb1,2", 0, ".rgb0,0,0"},     // only two numbers
      {".rgb1,2,3x", 0, ".rgb0,0,0"},  // a letter after the third
      {".rgb1,,3", 0, ".rgb0,0,0"},
      {".rgb", 0, ".rgb0,0,0"},
      {".WHITE", 0xFFFFFF, ".rgb255,255,255"},
      {".white", 0xFFFFFF, ".rgb255,255,255"},
      {".SiRo", 0xFFFFFF, ".rgb255,255,255"},
      {".BLACK", 0, ".rgb0,0,0"},
      {".", 0, ".rgb0,0,0"},
      {".WHITEX", 0, ".rgb0,0,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string stored;
    EXPECT_EQ(BGColourParse(c.name, &stored), c.colour);
    EXPECT_EQ(stored, c.stored);
  }
}

std::vector<std::string>& Calls() {
  static std::vector<std::string> v;
  return v;
}
int g_frozen = 0, g_pending = 0, g_quitting = 0;
std::string g_bgm;

class BackgroundTest : public slottest::SlotStageTest {
 protected:
  void SetUp() override {
    SlotStageTest::SetUp();
    SlotPictureOpsSet(SlotPictureOps{slottest::FakeLoad, slottest::FakeBlank, AnchorPosGet});
    AnchorsReset(W, H);
    DispFillInit(&fill, 0, 0, 0, W, H, 24);
    DispObjInsertAfter(0, &surface, root, &root[1], &fill);
    Calls().clear();
    g_frozen = g_pending = g_quitting = 0;
    g_bgm.clear();
    BGHooks& h = hooks;
    h.fill = &fill;
    h.frozen = [] { return g_frozen; };
    h.redrawPending = [] { return g_pending; };
    h.freeze = [] {
      Calls().push_back("freeze");
      g_frozen = 1;
    };
    h.freezeFill = [](uint32_t c) { Calls().push_back("fill " + std::to_string(c)); };
    h.unfreeze = [](SurfaceTarget*) {
      Calls().push_back("unfreeze");
      g_frozen = 0;
    };
    h.effectRun = [](int32_t e, int32_t, uint32_t, int keep) {
      Calls().push_back("effect " + std::to_string(e) + (keep ? " keep" : ""));
      if (!keep) g_frozen = 0;
    };
    h.quitting = [] { return g_quitting; };
    h.moveAnchor = [](EngineHandle s, int32_t a) {
      Calls().push_back("move " + std::to_string(a));
      return SprtSlotGet(s) ? 1 : 0;
    };
    h.bgmName = [] { return g_bgm.c_str(); };
    h.bgmPlay = [](plat::Window*, int32_t v, const char* n, int loop) {
      Calls().push_back("bgm " + std::string(n) + " " + std::to_string(v) + " " + std::to_string(loop));
      g_bgm = n;
    };
    BGHooksSet(h);
    BGReset();
    slottest::Pictures()["BG"] = slottest::TestPicture{W, H, 0x123456};
    slottest::Pictures()["SMALL"] = slottest::TestPicture{4, 4, 0x00FF00};
  }
  void TearDown() override {
    BGClear(nullptr, 0);
    BGHooksSet(BGHooks{});
    DispObjUnlink(0, nullptr, root, &fill);
    SlotStageTest::TearDown();
  }
  DispObj fill;
  BGHooks hooks;
};

TEST_F(BackgroundTest, ColourAndPictureBackgrounds) {
  EXPECT_EQ(BGNameSet(nullptr, 11, ".rgb255,0,0x80", 1), 0u);
  EXPECT_EQ(BGInfoGet().colour, 0xFF0080u);
  EXPECT_EQ(Shown(3, 3), 0xFF0080u);
  EXPECT_EQ(BGNameSet(nullptr, 11, ".siro", 1), 0u);
  EXPECT_EQ(BGInfoGet().name, ".rgb255,255,255");
  EXPECT_EQ(Shown(0, 0), 0xFFFFFFu);

  const EngineHandle s = BGNameSet(nullptr, 11, "BG", 1);
  ASSERT_NE(s, 0u);
  EXPECT_EQ(SprtSlotGet(s)->kind, kSlotBackground);
  EXPECT_EQ(BGHandleGet(), s);
  EXPECT_EQ(BGInfoGet().colour, kBGPictureColour);
  EXPECT_EQ(BGInfoGet().name, "BG");
  EXPECT_FALSE(DispObjShown(fill));  // the picture covers the stage
  EXPECT_EQ(Shown(5, 5), 0x123456u);

  // The same name in another case with another anchor: only moved, not loaded again.
  const int loads = slottest::LoadCalls();
  EXPECT_EQ(BGNameSet(nullptr, 33, "bg", 1), s);
  EXPECT_EQ(slottest::LoadCalls(), loads);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"move 33"}));
  EXPECT_EQ(BGInfoGet().anchor, 33);
  // Reload-forced: the same name loads again.
  BGReloadForce();
  EXPECT_NE(BGNameSet(nullptr, 33, "BG", 1), 0u);
  EXPECT_EQ(slottest::LoadCalls(), loads + 1);
  EXPECT_EQ(BGInfoGet().reloadForced, 0);

  // A small picture leaves the fill shown around it.
  ASSERT_NE(BGNameSet(nullptr, 11, "SMALL", 1), 0u);
  EXPECT_TRUE(DispObjShown(fill));
  EXPECT_EQ(Shown(0, 0), 0x00FF00u);
  EXPECT_EQ(Shown(8, 8), 0u);

  // A missing picture: black, no handle.
  EXPECT_EQ(BGNameSet(nullptr, 11, "NONE", 1), 0u);
  EXPECT_EQ(BGInfoGet().colour, 0u);
  EXPECT_EQ(BGInfoGet().name, ".rgb0,0,0");
  EXPECT_EQ(Shown(0, 0), 0u);
  EXPECT_EQ(SprtSlotCount(kSlotBackground), 0);
}

TEST_F(BackgroundTest, RedrawRulesAndClear) {
  // Frozen: nothing is presented, only a pending redraw is marked.
  g_frozen = 1;
  const int puts = target.puts, dirty = slottest::DirtyCount();
  BGNameSet(nullptr, 11, ".rgb1,1,1", 1);
  EXPECT_EQ(slottest::DirtyCount(), dirty + 1);
  g_frozen = 0;
  BGNameSet(nullptr, 11, ".rgb2,2,2", 0);
  EXPECT_EQ(slottest::DirtyCount(), dirty + 2);
  EXPECT_EQ(target.puts, puts);
  // An empty name clears to black and ends there.
  BGNameSet(nullptr, 11, "BG", 0);
  EXPECT_EQ(BGNameSet(nullptr, 11, "", 1), 0u);
  EXPECT_EQ(BGInfoGet().name, ".rgb0,0,0");
  EXPECT_EQ(SprtSlotCount(kSlotBackground), 0);
  BGNameSet(nullptr, 11, "BG", 0);
  EXPECT_EQ(BGClear(nullptr, 1), 1);
  EXPECT_EQ(BGClear(nullptr, 1), 0);
  EXPECT_EQ(Shown(0, 0), 0u);
  BGNameStore("SOMETHING");
  EXPECT_EQ(BGInfoGet().name, "SOMETHING");
}

TEST_F(BackgroundTest, BitmapApply) {
  const EngineHandle b = slottest::FakeBlank(nullptr, 0, kSlotScenario, 0, 24, nullptr, 0, W, H);
  ASSERT_NE(b, 0u);
  const EngineHandle s = BGBitmapApply(nullptr, 11, b);
  ASSERT_NE(s, 0u);
  EXPECT_EQ(BGInfoGet().name, "");
  EXPECT_EQ(BGInfoGet().reloadForced, 1);
  EXPECT_EQ(BGInfoGet().colour, kBGPictureColour);
  EXPECT_EQ(BGHandleGet(), s);
  BitmapSlotRelease(b);
}

TEST_F(BackgroundTest, EffectChangeSequences) {
  struct Case {
    const char* from;
    const char* to;
    int32_t effect;
    uint32_t colourRef;
    std::vector<std::string> calls;
  } cases[] = {
      {"BG", ".rgb0,0,0", 256, 0, {"freeze", "effect 513 keep", "fill 0", "unfreeze"}},
      {".rgb0,0,0", "BG", 512, 0, {"fill 0", "effect 512"}},
      {"BG", "SMALL", 513, 0, {"freeze", "effect 513 keep", "fill 0", "effect 512"}},
      {".WHITE", ".SIRO", 257, 0, {"fill 16777215", "unfreeze"}},
      {".rgb0,0,0", ".rgb1,2,3", 257, 0, {"freeze", "effect 515 keep", "fill 16777215", "effect 514"}},
      // Via a colour given as 0x00BBGGRR: red 3, green 2, blue 1.
      {"BG", ".rgb3,2,1", 258, 0x010203, {"freeze", "effect 517 keep", "fill 66051", "unfreeze"}},
      {".rgb3,2,1", "BG", 516, 0x010203, {"fill 66051", "effect 516"}},
      {".rgb0,0,0", "BG", 7, 0, {"freeze", "effect 7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to + " by " + std::to_string(c.effect));
    BGNameSet(nullptr, 11, c.from, 0);
    g_frozen = 0;
    Calls().clear();
    BGEffectChange(nullptr, nullptr, 11, c.to, c.effect, 100, c.colourRef, nullptr, 0);
    EXPECT_EQ(Calls(), c.calls);
    std::string expect = c.to;
    BGColourParse(c.to, c.to[0] == '.' ? &expect : nullptr);
    EXPECT_EQ(BGInfoGet().name, expect);
  }
  // Quitting between the halves: the change stops after the first.
  BGNameSet(nullptr, 11, "BG", 0);
  g_quitting = 1;
  Calls().clear();
  BGEffectChange(nullptr, nullptr, 11, "SMALL", 256, 100, 0, nullptr, 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"freeze", "effect 513 keep"}));
  EXPECT_EQ(BGInfoGet().name, ".rgb0,0,0");
  g_quitting = 0;
}

TEST_F(BackgroundTest, EffectChangeToTheSameBackgroundOnlyStartsTheBgm) {
  BGNameSet(nullptr, 11, "BG", 0);
  g_pending = 0;
  Calls().clear();
  const EngineHandle s = BGHandleGet();
  EXPECT_EQ(BGEffectChange(nullptr, nullptr, 11, "bg", 256, 100, 0, "SONG", 1), s);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"bgm SONG 15 1"}));
  // The same BGM name in another case is not started again.
  Calls().clear();
  BGEffectChange(nullptr, nullptr, 11, "BG", 256, 100, 0, "song", 1);
  EXPECT_TRUE(Calls().empty());
  // A pending redraw or another anchor makes the change.
  g_pending = 1;
  BGEffectChange(nullptr, nullptr, 11, "BG", 7, 100, 0, nullptr, 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"freeze", "effect 7"}));
  g_pending = 0;
  Calls().clear();
  BGEffectChange(nullptr, nullptr, 33, "BG", 7, 100, 0, nullptr, 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"freeze", "move 33", "effect 7"}));
}

// A background change and a window paint from another thread meet: the change holds the surface lock
// while the paint holds the screen mutex and waits for the surface. Both take the screen mutex first,
// so neither waits for the other's time-out: the change redraws holding the screen mutex, after the
// paint got through.
plat::Mutex* g_paintScreen = nullptr;
ScreenSurface* g_paintSurface = nullptr;
std::atomic<int> g_painted{-1};
std::atomic<int> g_redrawWithScreen{-1};
std::thread g_painter;
plat::Event g_painterWaits{true}, g_painterDone{true};

// Sleeps of the paint's retry loop: the painter holds the screen mutex and has found the surface taken.
struct PaintClock : testsup::StepClock {
  PaintClock() {
    onSleep = [](uint32_t, uint32_t) { g_painterWaits.Set(); };
  }
};

// Placement by anchor happens with the change's surface lock held: the paint starts there.
int PaintingAnchor(int32_t* x, int32_t* y, int32_t code, int32_t w, int32_t h) {
  if (!g_painter.joinable()) {
    g_painter = std::thread([] {
      g_painted = SurfaceWindowPaint(g_paintSurface, g_paintScreen, nullptr);
      g_painterDone.Set();
    });
    EXPECT_EQ(g_painterWaits.Wait(locktest::kGenerousMs), plat::kWaitDone);
  }
  return AnchorPosGet(x, y, code, w, h);
}

TEST_F(BackgroundTest, APaintDuringAChangeWaitsForNeitherLock) {
  plat::Mutex screen;
  PaintClock clock;
  plat::Clock::Install(&clock);
  g_paintScreen = &screen;
  g_paintSurface = &surface;
  hooks.screenMutex = &screen;
  hooks.frozen = [] {
    g_redrawWithScreen = g_paintScreen->OwnedByCaller() ? 1 : 0;
    return 0;
  };
  BGHooksSet(hooks);
  SlotPictureOpsSet(SlotPictureOps{slottest::FakeLoad, slottest::FakeBlank, PaintingAnchor});
  const EngineHandle b = slottest::FakeBlank(nullptr, 0, kSlotScenario, 0, 24, nullptr, 0, W, H);
  ASSERT_NE(b, 0u);
  const std::function<EngineHandle()> changes[] = {
      [] { return BGNameSet(nullptr, 11, "BG", 1); },
      [b] { return BGBitmapApply(nullptr, 11, b); },
  };
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "BGNameSet" : "BGBitmapApply");
    g_painted = -1;
    g_redrawWithScreen = -1;
    g_painterWaits.Reset();
    g_painterDone.Reset();
    EXPECT_NE(changes[i](), 0u);
    EXPECT_EQ(g_painterDone.Wait(locktest::kGenerousMs), plat::kWaitDone);
    if (g_painter.joinable()) g_painter.join();
    EXPECT_EQ(g_painted.load(), 1);
    EXPECT_EQ(g_redrawWithScreen.load(), 1);  // not after the screen mutex's time-out
    EXPECT_FALSE(screen.OwnedByCaller());
    EXPECT_EQ(Shown(5, 5), i == 0 ? 0x123456u : 0u);
  }
  BGClear(nullptr, 0);
  BitmapSlotRelease(b);
  plat::Clock::Install(nullptr);
}

// A change that cannot release the old background sprite for want of the surface lock is refused as a
// whole: the background keeps its picture and its record, and the next change goes through.
TEST_F(BackgroundTest, AChangeRefusedForWantOfTheSurfaceLockKeepsTheBackground) {
  const EngineHandle s = BGNameSet(nullptr, 11, "BG", 1);
  ASSERT_NE(s, 0u);
  const EngineHandle b = slottest::FakeBlank(nullptr, 0, kSlotScenario, 0, 24, nullptr, 0, W, H);
  surface.lockWaitMs = 0;
  {
    locktest::SurfaceLockHolder holder(&surface);
    EXPECT_EQ(BGClear(nullptr, 0), 0);
    EXPECT_EQ(BGNameSet(nullptr, 11, "SMALL", 1), s);
    EXPECT_EQ(BGBitmapApply(nullptr, 11, b), s);
    EXPECT_EQ(BGHandleGet(), s);
    EXPECT_EQ(BGInfoGet().name, "BG");
    EXPECT_EQ(BGInfoGet().colour, kBGPictureColour);
    EXPECT_EQ(BGInfoGet().reloadForced, 0);
    ASSERT_NE(SprtSlotGet(s), nullptr);
    EXPECT_TRUE(DispObjIsLinked(&SprtSlotGet(s)->obj));
    EXPECT_EQ(SprtSlotCount(kSlotBackground), 1);
  }
  surface.lockWaitMs = 10000;
  EXPECT_EQ(BGClear(nullptr, 1), 1);
  EXPECT_EQ(BGHandleGet(), 0u);
  EXPECT_EQ(SprtSlotCount(kSlotBackground), 0);
  EXPECT_EQ(Shown(5, 5), 0u);
  BitmapSlotRelease(b);
}

// A bad anchor code places the picture with 0 for the coordinate of its bad digit, and it is kept as the
// background's code: setting the background again from what was kept puts it in the same place.
TEST_F(BackgroundTest, ABadAnchorCodeMovesWithZeroForItsBadDigitAndIsKept) {
  hooks.moveAnchor = [](EngineHandle s, int32_t a) { return SprtMoveAnchor(s, 0, a, 0); };
  BGHooksSet(hooks);
  struct Case {
    int32_t code;
    int32_t x, y;
  } cases[] = {{95, W - 4, 0}, {39, 0, H / 2 - 2}, {-7, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const EngineHandle s = BGNameSet(nullptr, 55, "SMALL", 1);
    ASSERT_NE(s, 0u);
    ASSERT_EQ(SprtSlotGet(s)->obj.rect.left, W - 4);
    EXPECT_EQ(BGNameSet(nullptr, c.code, "SMALL", 1), s);
    EXPECT_EQ(SprtSlotGet(s)->obj.rect.left, c.x);
    EXPECT_EQ(SprtSlotGet(s)->obj.rect.top, c.y);
    EXPECT_EQ(SprtSlotGet(s)->anchor, c.code);
    EXPECT_EQ(BGInfoGet().anchor, c.code);
    EXPECT_EQ(Shown(c.x + 1, c.y + 1), 0x00FF00u);
    BGReloadForce();
    const EngineHandle again = BGNameSet(nullptr, BGInfoGet().anchor, "SMALL", 1);
    ASSERT_NE(again, 0u);
    EXPECT_EQ(SprtSlotGet(again)->obj.rect.left, c.x);
    EXPECT_EQ(SprtSlotGet(again)->obj.rect.top, c.y);
  }
}

}  // namespace
}  // namespace zek
