// Sprite animation: fade levels, moves and scrolls frame by frame against their formulas on a stepped
// clock, the time arguments, batches, early ends on skip, quit and run-abort, and the locks let go
// during every sleep.
#include "graphics/sprite_anim.h"

#include <array>
#include <functional>

#include "base/input.h"
#include "graphics/anchors.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "support/bitmap_slots_fixture.h"
#include "support/step_clock.h"

namespace zek {
namespace {

using slottest::DirtyCount;
using slottest::ModelLayer;
using slottest::ModelPixel;
using slottest::Pictures;
using slottest::SlotStageTest;
using slottest::TestPicture;

// A clock whose Sleep calls the test (with the tick before the sleep), then advances.
struct StepClock : testsup::StepClock {
  StepClock() : testsup::StepClock(1000) {}
};

plat::Mutex* g_screen = nullptr;
int g_frozen = 0;
std::function<void()> g_onFrozenCheck;  // runs after each sleep, with the locks taken again
EngineHandle g_bg = 0;
int32_t g_bgAnchor = 99;

int Frozen() {
  if (g_onFrozenCheck) g_onFrozenCheck();
  return g_frozen;
}

class SprtAnim : public SlotStageTest {
 protected:
  void SetUp() override {
    SlotStageTest::SetUp();
    InputReset();
    SkipEnableSet(1);
    plat::Clock::Install(&clock);
    g_screen = &screen;
    g_frozen = 0;
    g_onFrozenCheck = nullptr;
    g_bg = 0;
    g_bgAnchor = 99;
    // The module's set-up also installs its show into the sprite slots.
    SprtAnimHooksSet(SprtAnimHooks{&screen, Frozen, [] { return g_bg; }, [](int32_t c) { g_bgAnchor = c; }});
    // A black fill under everything, as a background would be.
    DispFillInit(&back, 0, 0, 0, W, H, 24);
    DispObjInsertAfter(0, nullptr, root, &root[0], &back);
    Pictures()["RED"] = TestPicture{4, 4, 0xFF0000};
    Pictures()["WIDE"] = TestPicture{12, 6, 0x00FF00};
    Pictures()["HALF"] = TestPicture{4, 4, 0x0000FF, 0, 0, 128};
    Pictures()["ORIGIN"] = TestPicture{4, 4, 0xFFFFFF, 1, 2};
  }
  void TearDown() override {
    clock.onSleep = nullptr;
    g_onFrozenCheck = nullptr;
    SprtAnimHooksSet(SprtAnimHooks{});
    SlotStageTest::TearDown();
    plat::Clock::Install(nullptr);
    EXPECT_FALSE(screen.OwnedByCaller());
    EXPECT_FALSE(surface.mutex && surface.mutex->OwnedByCaller());
  }

  EngineHandle Make(const char* name, int32_t x, int32_t y, bool shown, int32_t w = -1, int32_t h = -1,
                    int32_t u = 0, int32_t v = 0, int32_t mu = -1) {
    return SprtCreateXY(nullptr, 4, 2, name, 0, 5, shown ? 0 : kDispHidden, x, y, w, h, u, v, mu, mu);
  }
  DispObj& Obj(EngineHandle h) { return SprtSlotGet(h)->obj; }

  StepClock clock;
  plat::Mutex screen;
  DispObj back;
};

int LevelAt(uint32_t t, uint32_t total) {
  return t < total ? static_cast<int>(t * 255 / total) : 255;
}

// A fade through the mask of a normal sprite: the private mask holds L(t) at every step, the screen
// blends by it exactly, and the end leaves the sprite's own picture and no mask.
TEST_F(SprtAnim, FadeInStepsTheMaskLevelAndEndsShown) {
  const EngineHandle h = Make("RED", 2, 2, false);
  DispObj& o = Obj(h);
  BitmapImage* own = o.image;
  std::vector<std::pair<uint32_t, int>> frames;  // (elapsed, mask byte)
  clock.onSleep = [&](uint32_t now, uint32_t) {
    ASSERT_NE(o.mask, nullptr);
    ASSERT_TRUE(o.mask->pixels);
    frames.emplace_back(now - 1000, o.mask->pixels[0]);
    if (now - 1000 == 50) {
      const int L = o.mask->pixels[0];
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          ASSERT_EQ(Px(x, y), ModelPixel({ModelLayer{{2, 2, 6, 6}, 0xFF0000, L}}, x, y)) << x << "," << y;
    }
  };
  EXPECT_EQ(SprtShow(h, 1, 100), 0);
  ASSERT_EQ(frames.size(), 20u);  // t = 0, 5, ..., 95; the 20th sleep reaches 100
  for (const auto& [t, level] : frames) EXPECT_EQ(level, LevelAt(t, 100)) << "t=" << t;
  EXPECT_TRUE(DispObjIsVisible(&o));
  EXPECT_EQ(o.image, own);
  EXPECT_EQ(o.mask, nullptr);
  EXPECT_EQ(Px(3, 3), 0xFF0000u);
  EXPECT_EQ(Shown(3, 3), 0xFF0000u);
}

// A fade out of a sprite with its own half mask scales that mask: 255 - L of 128.
TEST_F(SprtAnim, FadeOutScalesTheSpritesOwnMaskAndRestoresIt) {
  const EngineHandle h = Make("HALF", 0, 0, true, -1, -1, 0, 0, 0);
  DispObj& o = Obj(h);
  MaskData* own = o.mask;
  ASSERT_NE(own, nullptr);
  std::vector<std::pair<uint32_t, int>> frames;
  clock.onSleep = [&](uint32_t now, uint32_t) { frames.emplace_back(now - 1000, o.mask->pixels[5]); };
  EXPECT_EQ(SprtShow(h, 0, 40), 1);
  ASSERT_EQ(frames.size(), 8u);
  for (const auto& [t, level] : frames) EXPECT_EQ(level, (255 - LevelAt(t, 40)) * 128 / 255) << "t=" << t;
  EXPECT_FALSE(DispObjIsVisible(&o));
  EXPECT_EQ(o.mask, own);
  EXPECT_EQ(Px(1, 1), 0u);
}

// Blend modes 2-4 scale the picture: a 24-bit sprite drawn from an offset is copied row by row; an
// 8-bit one has only its palette rewritten while its pixels stay the one copy made at the start.
TEST_F(SprtAnim, PictureFadesOfBlendedSprites) {
  PaletteEntry pal[256] = {};
  pal[3] = PaletteEntry{200, 100, 50, 0};
  const EngineHandle h8 = SprtCreateBlank(nullptr, 4, 2, 5, kDispHidden, 0, 8, pal, 256, 0, 0, 4, 4);
  const EngineHandle h24 = Make("WIDE", 0, 0, false, 4, 3, 5, 2);
  ASSERT_TRUE(h8 && h24);
  DispObj& o8 = Obj(h8);
  DispObj& o24 = Obj(h24);
  ASSERT_TRUE(BitmapLock(o8.image));
  memset(o8.image->pixels, 3, o8.image->pixelBytes);
  BitmapUnlock(o8.image);
  DispObjBlendSet(0, &o8, 3u << kDispBlendShift, nullptr, nullptr);
  DispObjBlendSet(0, &o24, 2u << kDispBlendShift, nullptr, nullptr);

  int checked = 0;
  clock.onSleep = [&](uint32_t now, uint32_t) {
    const int L = LevelAt(now - 1000, 50);
    BitmapImage* p = o8.image;
    ASSERT_NE(p, SprtSlotGet(h8) ? BitmapSlotGet(SprtSlotGet(h8)->bitmap)->picture : nullptr);
    EXPECT_EQ(p->palette[3].blue, MulTable[L * 256 + 200]);
    EXPECT_EQ(p->palette[3].green, MulTable[L * 256 + 100]);
    EXPECT_EQ(p->palette[3].red, MulTable[L * 256 + 50]);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(p->pixels[i], 3);
    ++checked;
  };
  SprtShowFade(1, h8, 50);
  EXPECT_EQ(checked, 10);
  EXPECT_TRUE(DispObjIsVisible(&o8));

  checked = 0;
  clock.onSleep = [&](uint32_t now, uint32_t) {
    const int L = 255 - LevelAt(now - 1000, 50);
    BitmapImage* p = o24.image;
    EXPECT_EQ(p->width, 4);
    EXPECT_EQ(p->height, 3);
    EXPECT_EQ(o24.u, 0);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 12; ++x)
        ASSERT_EQ(p->pixels[y * p->stride + x], MulTable[L * 256 + (x % 3 == 1 ? 255 : 0)]) << x << "," << y;
    ++checked;
  };
  DispObjShow(0, &o24, 1, nullptr, nullptr);
  clock.now = 1000;
  SprtShowFade(0, h24, 50);
  EXPECT_EQ(checked, 10);
  EXPECT_EQ(o24.u, 5);
  EXPECT_EQ(o24.v, 2);
  EXPECT_EQ(o24.image, BitmapSlotGet(SprtSlotGet(h24)->bitmap)->picture);

  // The whole picture (no offset, full size, 24 bits) is scaled byte for byte.
  const EngineHandle hw = Make("RED", 0, 0, false);
  DispObj& ow = Obj(hw);
  DispObjBlendSet(0, &ow, 4u << kDispBlendShift, nullptr, nullptr);
  checked = 0;
  clock.now = 1000;
  clock.onSleep = [&](uint32_t now, uint32_t) {
    const int L = LevelAt(now - 1000, 20);
    const BitmapImage* p = ow.image;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) ASSERT_EQ(p->pixels[y * p->stride + 3 * x + 2], MulTable[L * 256 + 255]);
    ++checked;
  };
  SprtShowFade(1, hw, 20);
  EXPECT_EQ(checked, 4);
  EXPECT_EQ(ow.image, BitmapSlotGet(SprtSlotGet(hw)->bitmap)->picture);
}

// The time arguments of SprtShow: 0 draws, -1 only marks a redraw pending, -2 neither; asking for the
// state the sprite is in does nothing.
TEST_F(SprtAnim, ShowTimeArguments) {
  struct Case {
    int32_t time;
    int show;
    bool startShown;
    bool drawn;
    int dirty;
  } cases[] = {
      {0, 1, false, true, 0},  {-1, 1, false, false, 1}, {-2, 1, false, false, 0},
      {0, 0, true, true, 0},   {-1, 0, true, false, 1},  {5, 1, true, false, 0},
      {-1, 1, true, false, 0}, {0, 7, false, false, 0},  // 7 hides, and it is hidden already
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "time " << c.time << " show " << c.show << " shown " << c.startShown);
    const EngineHandle h = Make("RED", 0, 0, c.startShown);
    SurfaceClear(1, 0, &surface);
    if (c.startShown) SprtRedraw(h);
    const int puts = target.puts;
    DirtyCount() = 0;
    EXPECT_EQ(SprtShow(h, c.show, c.time), c.startShown ? 1 : 0);
    EXPECT_EQ(DispObjIsVisible(&Obj(h)), c.show == 1 || (c.startShown && c.show == 1));
    EXPECT_EQ(target.puts > puts, c.drawn);
    EXPECT_EQ(DirtyCount(), c.dirty);
    EXPECT_EQ(clock.sleeps, 0);
    SprtSlotRelease(nullptr, h, 0, -2);
  }
  EXPECT_EQ(SprtShow(0x20010005u, 1, 0), 0);
}

// A frozen screen sets the end state at once and marks the redraw pending; a fade with time -1 too.
TEST_F(SprtAnim, FrozenScreenEndsAtOnce) {
  const EngineHandle h = Make("RED", 0, 0, false);
  g_frozen = 1;
  const int puts = target.puts;
  SprtShowFade(1, h, 500);
  EXPECT_TRUE(DispObjIsVisible(&Obj(h)));
  EXPECT_EQ(DirtyCount(), 1);
  SprtMoveTimed(h, 500, 5, 6, 1);
  EXPECT_EQ(Obj(h).rect.left, 5);
  EXPECT_EQ(Obj(h).rect.top, 6);
  EXPECT_EQ(DirtyCount(), 2);
  EXPECT_EQ(target.puts, puts);
  EXPECT_EQ(clock.sleeps, 0);
}

// A 1000 ms fade cut short at 300 ms by a click, by quitting or by the run-abort flag jumps to its end;
// earlier input does not count; the locks are let go during every sleep and held between them.
TEST_F(SprtAnim, FadeEndsEarlyAndReleasesLocksWhileSleeping) {
  const std::function<void()> stops[] = {
      [] { Button(kButtonLeft).click = true; },
      [] { Engine().quit = true; },
      [] { Engine().runAbort = true; },
  };
  for (const auto& stop : stops) {
    EngineStateReset();
    const EngineHandle h = Make("RED", 0, 0, false);
    BitmapImage* own = Obj(h).image;
    Button(kButtonLeft).click = true;  // before the fade: cleared
    clock.now = 1000;
    int bad = 0, between = 0;
    clock.onSleep = [&](uint32_t now, uint32_t) {
      if (screen.OwnedByCaller() || surface.mutex->OwnedByCaller()) ++bad;
      if (now - 1000 == 300) stop();
    };
    g_onFrozenCheck = [&] {
      if (screen.OwnedByCaller()) ++between;
    };
    SprtShow(h, 1, 1000);
    EXPECT_EQ(clock.now, 1305u);
    EXPECT_EQ(bad, 0);
    EXPECT_GT(between, 50);
    EXPECT_TRUE(DispObjIsVisible(&Obj(h)));
    EXPECT_EQ(Obj(h).image, own);
    EXPECT_EQ(Obj(h).mask, nullptr);
    EXPECT_EQ(Px(0, 0), 0xFF0000u);
    g_onFrozenCheck = nullptr;
    SprtSlotRelease(nullptr, h, 0, -2);
  }
  EngineStateReset();
}

// Moves: truncating interpolation each step, a redraw only when the corner changed, the anchor
// forgotten (also the background's), the skippable argument honoured.
TEST_F(SprtAnim, MoveFramesAndSkip) {
  const EngineHandle h = Make("ORIGIN", 0, 0, true);  // offsets (1, 2)
  SprtSlotGet(h)->anchor = 55;
  g_bg = h;
  const DispRect r0 = Obj(h).rect;
  ASSERT_EQ(r0.left, 1);
  ASSERT_EQ(r0.top, 2);
  std::vector<std::array<int32_t, 3>> frames;
  clock.onSleep = [&](uint32_t now, uint32_t) {
    frames.push_back({int32_t(now - 1000), Obj(h).rect.left, Obj(h).rect.top});
  };
  EXPECT_EQ(SprtMoveTimed(h, 100, 9, -5, 0), 1);  // target (10, -3)
  ASSERT_EQ(frames.size(), 20u);
  for (const auto& f : frames) {
    EXPECT_EQ(f[1], 1 + 9 * f[0] / 100) << f[0];
    EXPECT_EQ(f[2], 2 + (-5 * f[0]) / 100) << f[0];
  }
  EXPECT_EQ(Obj(h).rect.left, 10);
  EXPECT_EQ(Obj(h).rect.top, -3);
  EXPECT_EQ(SprtSlotGet(h)->anchor, -1);
  EXPECT_EQ(g_bgAnchor, -1);
  EXPECT_EQ(Px(10, 0), 0xFFFFFFu);
  EXPECT_EQ(Px(1, 2), 0u);

  // To where it is: nothing, the anchor stays.
  SprtSlotGet(h)->anchor = 44;
  EXPECT_EQ(SprtMoveTimed(h, 100, 9, -5, 1), 1);
  EXPECT_EQ(SprtSlotGet(h)->anchor, 44);

  // A click ends a skippable move only.
  for (int skippable : {0, 1}) {
    clock.now = 1000;
    frames.clear();
    clock.onSleep = [&](uint32_t now, uint32_t) {
      if (now - 1000 == 20) Button(kButtonLeft).click = true;
    };
    SprtMoveTimed(h, 100, skippable ? 0 : 5, 0, skippable);
    EXPECT_EQ(clock.now, skippable ? 1025u : 1100u);
    EXPECT_EQ(Obj(h).rect.left, skippable ? 1 : 6);
    Button(kButtonLeft).click = false;
  }
  EXPECT_EQ(SprtMoveAnchor(0x20010009u, 0, 3, 0), -1);
  int held = 0, steps = 0;
  clock.onSleep = [&](uint32_t, uint32_t) {
    ++steps;
    if (screen.OwnedByCaller()) ++held;
  };
  EXPECT_EQ(SprtMoveAnchor(h, 20, 3, 0), 1);  // the fake places code 3 at (3, 6)
  EXPECT_EQ(steps, 4);
  EXPECT_EQ(held, 0);
  EXPECT_EQ(Obj(h).rect.left, 4);
  EXPECT_EQ(Obj(h).rect.top, 8);
  EXPECT_EQ(SprtSlotGet(h)->anchor, 3);
  EXPECT_EQ(g_bgAnchor, 3);
}

// A bad anchor code moves the sprite anyway, with 0 for the coordinate of the bad digit, answers 0 and
// is kept as the sprite's code (and the background's).
TEST_F(SprtAnim, MoveToABadAnchorCodeUsesZeroForTheBadCoordinate) {
  SlotPictureOpsSet(SlotPictureOps{slottest::FakeLoad, slottest::FakeBlank, AnchorPosGet});
  AnchorsReset(W, H);
  struct Case {
    int32_t code;
    int32_t x, y;
  } cases[] = {{95, W - 4, 0}, {39, 0, H / 2 - 2}, {-7, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const EngineHandle h = Make("RED", 5, 5, true);
    g_bg = h;
    int steps = 0;
    clock.onSleep = [&](uint32_t, uint32_t) { ++steps; };
    EXPECT_EQ(SprtMoveAnchor(h, 20, c.code, 0), 0);
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(Obj(h).rect.left, c.x);
    EXPECT_EQ(Obj(h).rect.top, c.y);
    EXPECT_EQ(SprtSlotGet(h)->anchor, c.code);
    EXPECT_EQ(g_bgAnchor, c.code);
    EXPECT_EQ(Shown(c.x + 1, c.y + 1), 0xFF0000u);
    SprtSlotRelease(nullptr, h, 0, -2);
  }
}

// Releasing a shown sprite with a time fades it out on the stepped clock before the slot is emptied.
TEST_F(SprtAnim, ReleaseWithATimeFadesOut) {
  const EngineHandle h = Make("RED", 2, 2, true);
  DispObj& o = Obj(h);
  std::vector<std::array<int, 3>> frames;  // elapsed, mask byte, red shown at (3, 3)
  clock.onSleep = [&](uint32_t now, uint32_t) {
    ASSERT_NE(o.mask, nullptr);
    frames.push_back({static_cast<int>(now - 1000), o.mask->pixels[0], static_cast<int>(Shown(3, 3) >> 16)});
  };
  EXPECT_EQ(SprtSlotRelease(nullptr, h, 0, 40), 1);
  ASSERT_EQ(frames.size(), 8u);
  for (const auto& f : frames) {
    EXPECT_EQ(f[1], 255 - LevelAt(f[0], 40)) << "t=" << f[0];
    EXPECT_EQ(f[2], f[1]) << "t=" << f[0];  // red over black through the level
  }
  EXPECT_EQ(SprtSlotGet(h), nullptr);
  EXPECT_EQ(Shown(3, 3), 0u);
}

// Moves of a hidden sprite or with time -1 / -2 happen at once; only a shown sprite marks a redraw, and
// -2 never does.
TEST_F(SprtAnim, MoveTimeArguments) {
  struct Case {
    bool shown;
    int32_t time;
    int dirty;
    bool drawn;
  } cases[] = {{false, 100, 0, false}, {true, -1, 1, false}, {true, -2, 0, false}, {true, 0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shown << " " << c.time);
    const EngineHandle h = Make("RED", 0, 0, c.shown);
    DirtyCount() = 0;
    const int puts = target.puts;
    SprtMoveTimed(h, c.time, 3, 4, 1);
    EXPECT_EQ(Obj(h).rect.left, 3);
    EXPECT_EQ(Obj(h).rect.top, 4);
    EXPECT_EQ(DirtyCount(), c.dirty);
    EXPECT_EQ(target.puts > puts, c.drawn);
    EXPECT_EQ(clock.sleeps, 0);
    SprtSlotRelease(nullptr, h, 0, -2);
  }
}

// Scrolls clamp to the picture (u beyond it gives width - drawn width), step the offsets by the formula
// and keep the mask with them; a whole-picture sprite does not scroll.
TEST_F(SprtAnim, ScrollClampsAndSteps) {
  const EngineHandle h = Make("WIDE", 0, 0, true, 4, 3, 1, 1);
  std::vector<std::array<int32_t, 3>> frames;
  clock.onSleep = [&](uint32_t now, uint32_t) {
    frames.push_back({int32_t(now - 1000), Obj(h).u, Obj(h).v});
  };
  SprtMoveUVTimed(h, 50, 100, -4, 0);
  EXPECT_EQ(Obj(h).u, 8);  // 12 - 4
  EXPECT_EQ(Obj(h).v, 0);
  ASSERT_EQ(frames.size(), 10u);
  for (const auto& f : frames) {
    EXPECT_EQ(f[1], 1 + 7 * f[0] / 50);
    EXPECT_EQ(f[2], 1 + (-1 * f[0]) / 50);
  }
  frames.clear();
  SprtMoveUVTimed(h, 50, 8, 0, 0);  // where it is
  EXPECT_TRUE(frames.empty());

  const EngineHandle m = Make("HALF", 0, 0, true, 2, 2, 0, 0, 0);
  SprtMoveUVTimed(m, 0, 9, 9, 0);
  EXPECT_EQ(Obj(m).u, 2);
  EXPECT_EQ(Obj(m).mu, 2);
  EXPECT_EQ(Obj(m).mv, 2);

  const EngineHandle whole = Make("WIDE", 0, 0, true);
  SprtMoveUVTimed(whole, 0, 0, 0, 0);
  SprtMoveXYUVTimed(h, 20, 4, 5, 0, 0, 0);
  EXPECT_EQ(Obj(h).rect.left, 4);
  EXPECT_EQ(Obj(h).rect.top, 5);
  EXPECT_EQ(Obj(h).u, 0);
  EXPECT_EQ(Px(4, 5), 0x00FF00u);
  EXPECT_EQ(SprtSlotGet(h)->anchor, -1);
}

// A cross-fade steps L on the sprite coming in and 255 - L on the one going out, then swaps them.
TEST_F(SprtAnim, CrossFadeLevels) {
  const EngineHandle in = Make("RED", 0, 0, false);
  const EngineHandle out = Make("WIDE", 4, 0, true);
  int checked = 0;
  clock.onSleep = [&](uint32_t now, uint32_t) {
    const int L = LevelAt(now - 1000, 30);
    EXPECT_EQ(Obj(in).mask->pixels[0], L);
    EXPECT_EQ(Obj(out).mask->pixels[0], 255 - L);
    ++checked;
  };
  SprtOLFade(in, out, 30);
  EXPECT_EQ(checked, 6);
  EXPECT_TRUE(DispObjIsVisible(&Obj(in)));
  EXPECT_FALSE(DispObjIsVisible(&Obj(out)));
  EXPECT_EQ(Obj(in).mask, nullptr);
  EXPECT_EQ(Px(0, 0), 0xFF0000u);
  EXPECT_EQ(Px(8, 0), 0u);
  // With one of the two invalid the other fades alone, letting the locks go while it sleeps.
  int held = 0;
  clock.now = 1000;
  clock.onSleep = [&](uint32_t, uint32_t) {
    if (screen.OwnedByCaller()) ++held;
  };
  SprtOLFade(0x20010077u, in, 20);
  EXPECT_FALSE(DispObjIsVisible(&Obj(in)));
  EXPECT_EQ(held, 0);
  SprtShow(in, 1, 0);
  clock.onSleep = nullptr;
  // Time 0 swaps them back at once.
  SprtOLFade(out, in, 0);
  EXPECT_EQ(Px(0, 0), 0u);
  EXPECT_EQ(Px(8, 0), 0x00FF00u);
}

// A batch fades in one sprite while moving it, moves another, hides a third, all on one clock; time 0 on
// a frozen screen does everything at once and only marks the redraw pending.
TEST_F(SprtAnim, BatchRunsFadesAndMovesTogether) {
  const EngineHandle a = Make("RED", 0, 0, false);
  const EngineHandle b = Make("WIDE", 0, 6, true, 4, 4);
  const EngineHandle c = Make("HALF", 12, 0, true, -1, -1, 0, 0, 0);
  SprtBatchEntry e[3];
  e[0].handle = a, e[0].show = 1, e[0].x = 10, e[0].y = 0;
  e[1].handle = b, e[1].show = 1, e[1].x = 0, e[1].y = 6, e[1].anchor = 2;  // the fake: (2, 4)
  e[2].handle = c, e[2].show = 0, e[2].x = 12, e[2].y = 0;
  int checked = 0;
  clock.onSleep = [&](uint32_t now, uint32_t) {
    const int32_t t = int32_t(now - 1000);
    const int L = LevelAt(t, 40);
    EXPECT_EQ(Obj(a).mask->pixels[0], L);
    EXPECT_EQ(Obj(a).rect.left, 10 * t / 40);
    EXPECT_EQ(Obj(b).rect.left, 2 * t / 40);
    EXPECT_EQ(Obj(b).rect.top, 6 - 2 * t / 40);
    EXPECT_EQ(Obj(c).mask->pixels[0], (255 - L) * 128 / 255);
    EXPECT_TRUE(e[0].flags & kBatchActive);
    ++checked;
  };
  SprtMultiDMRun(3, e, 40, 0);
  EXPECT_EQ(checked, 8);
  EXPECT_EQ(Obj(a).rect.left, 10);
  EXPECT_TRUE(DispObjIsVisible(&Obj(a)));
  EXPECT_EQ(Obj(b).rect.left, 2);
  EXPECT_EQ(Obj(b).rect.top, 4);
  EXPECT_FALSE(DispObjIsVisible(&Obj(c)));
  EXPECT_NE(Obj(c).mask, nullptr);  // its own mask is back
  for (const auto& x : e) EXPECT_EQ(x.flags, 0u);
  EXPECT_EQ(Px(10, 0), 0xFF0000u);
  EXPECT_EQ(Px(2, 4), 0x00FF00u);
  EXPECT_EQ(Px(14, 1), 0u);

  g_frozen = 1;
  DirtyCount() = 0;
  clock.onSleep = nullptr;
  const int puts = target.puts;
  e[0].show = 0, e[0].x = 1;
  e[1].anchor = -1, e[1].x = 5, e[1].y = 5;
  SprtMultiDMRun(2, e, 0, 0);
  EXPECT_FALSE(DispObjIsVisible(&Obj(a)));
  EXPECT_EQ(Obj(a).rect.left, 1);
  EXPECT_EQ(Obj(b).rect.left, 5);
  EXPECT_EQ(SprtSlotGet(b)->anchor, -1);
  EXPECT_EQ(DirtyCount(), 1);
  EXPECT_EQ(target.puts, puts);
  // -2 marks nothing.
  e[1].x = 7;
  SprtMultiDMRun(2, e, -2, 0);
  EXPECT_EQ(Obj(b).rect.left, 7);
  EXPECT_EQ(DirtyCount(), 1);
  EXPECT_EQ(target.puts, puts);
  // Time 0 on a live screen draws the union of old and new places at once.
  g_frozen = 0;
  e[1].x = 0, e[1].y = 0;
  SprtMultiDMRun(2, e, 0, 0);
  EXPECT_EQ(Px(0, 0), 0x00FF00u);
  EXPECT_EQ(Px(8, 5), 0u);
  EXPECT_EQ(DirtyCount(), 1);
}

}  // namespace
}  // namespace zek
