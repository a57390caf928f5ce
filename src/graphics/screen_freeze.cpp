// The screen freeze, the transition settings and the transition dispatcher.
#include "graphics/screen_freeze.h"

#include <atomic>

#include "base/engine_state.h"
#include "base/input.h"
#include "graphics/surface.h"
#include "graphics/transition_effects.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/timing.h"

namespace zek {
namespace {

// Keeps a picture on the screen while the scene behind it changes, then plays a transition from
// one to the other. A freeze fills the transition surface and holds composing; ScreenEffectRun
// decodes a code, lets EffectStart pick the family's set-up and step routine, and calls that step
// until it answers 0. The stage lends the surfaces, patterns and mutex, so it has to be installed
// before the rest can do any work. Where both locks are taken, the screen mutex comes before the
// surface lock; keep that order, or two threads could wait for each other.
ScreenFreezeState g_state;
ScreenFreezeStage g_stage;

// The rectangles and opacities are plain fields that EffectStart reads once, when it sets up a
// zoom, so they have to be in place before the transition starts. While a whole flag is true, the
// rectangle beside it is ignored.
struct WipeSettings {
  std::atomic<uint32_t> softness{255};
  uint8_t zoomInOpacity = 0;
  bool zoomInWhole = true;
  DispRect zoomIn;
  uint8_t zoomOutOpacity = 0;
  bool zoomOutWhole = true;
  DispRect zoomOut;
};
WipeSettings g_settings;

// Takes the screen mutex for a scope; after a time-out the work goes on without it.
class ScreenMutexHold {
 public:
  // A null mutex leaves held_ false, so the scope runs unlocked and the destructor releases
  // nothing. The pointer is kept in m_, so the release goes to the mutex that was waited on even
  // if the stage has been replaced meanwhile.
  ScreenMutexHold() : m_(g_stage.screenMutex) {
    if (m_) held_ = m_->Wait(kScreenMutexWaitMs) == plat::kWaitDone;
  }
  ~ScreenMutexHold() {
    if (held_) m_->Release();
  }
  ScreenMutexHold(const ScreenMutexHold&) = delete;
  ScreenMutexHold& operator=(const ScreenMutexHold&) = delete;

 private:
  plat::Mutex* m_;
  bool held_ = false;
};

// Worked out at each call, so a whole-stage setting follows the surface of the moment and not the
// one in place when it was set. Without a surface the result is a default rectangle.
DispRect StageRect() {
  DispRect r;
  if (g_stage.surface) {
    r.right = g_stage.surface->width;
    r.bottom = g_stage.surface->height;
  }
  return r;
}

// Shows the transition surface (filled by `fill`) and holds composing, under both locks.
template <typename Fill>
void FreezeWith(Fill fill) {
  ScreenSurface* s = g_stage.surface;
  if (!s || !g_stage.wipe) return;
  ScreenMutexHold screen;
  SurfaceLockHold lock(s);
  // The fill comes before the hold, so the transition surface already has its picture when it
  // takes the place of the screen.
  fill(s, g_stage.wipe);
  SurfaceHold(nullptr, 1, kSurfaceNoCompose, s, nullptr);
  g_state.frozen = 1;
}

// The player-skipping switch, read without changing it.
bool SkipEnabled() {
  // SkipEnableSet answers the previous value, so the switch is turned on for a moment to learn it
  // and the next call puts it back.
  int on = SkipEnableSet(1);
  SkipEnableSet(on);
  return on != 0;
}

// Answers a pattern owned by the stage, or null when there is no table or the choice names no
// pattern. The invert flag comes from the choice, except for a user slot that asks for its own
// flag; the mask with 7 keeps the index within slots 0 to 7.
WipePattern* PatternOf(const WipeEffectChoice& c, int* invert) {
  WipePatternTable* t = g_stage.patterns;
  *invert = c.invert;
  if (!t) return nullptr;
  switch (c.pattern) {
    case WipePatternPick::kDefault:
      return &t->defaultPattern;
    case WipePatternPick::kSecond:
      return &t->second;
    case WipePatternPick::kUser:
      if (c.useSlotInvert) *invert = t->invert[c.slot & 7] ? 1 : 0;
      return &t->user[c.slot & 7];
    case WipePatternPick::kNone:
      break;
  }
  return nullptr;
}

// Calls the set-up of the code's family; answers 1 and its per-frame routine, or 0.
int EffectStart(SurfaceTarget* dc, const WipeEffectChoice& c, uint32_t time, uint32_t parameter,
                WipeStepFn* step) {
  ScreenSurface* s = g_stage.surface;
  WipeSurface* ws = g_stage.wipe;
  const uint8_t* colours = s->palette;
  const int32_t count = s->paletteCount;
  int invert = 0;
  const uint32_t colour = parameter & 0xFFFFFFu;
  // The flag keeps a pass through black apart from no pass at all: with parameter 0 the value
  // still carries kWipeThroughColour, while a plain soft effect hands over 0.
  const uint32_t softColour = c.through ? (parameter | kWipeThroughColour) : 0;
  switch (c.family) {
    case WipeFamily::kRule: {
      // The refill is done in place, before PatternOf hands out the pointer, so each run of such a
      // code gets a new dissolve.
      if (c.refill && g_stage.patterns) WipePatternRandom(&g_stage.patterns->defaultPattern, 80, 60);
      WipePattern* p = PatternOf(c, &invert);
      *step = WipeRuleStep;
      // The step routine is already set here although nothing will run, so a caller has to test
      // the answer and not just the pointer.
      if (!p) break;
      return WipeRuleStart(dc, ws, time, colours, count, p, invert);
    }
    case WipeFamily::kRuleTile: {
      WipePattern* p = PatternOf(c, &invert);
      *step = WipeRuleTileStep;
      if (!p) break;
      return WipeRuleTileStart(dc, ws, time, colours, count, p, invert);
    }
    case WipeFamily::kRuleSoft: {
      WipePattern* p = PatternOf(c, &invert);
      *step = WipeRuleSoftStep;
      if (!p) break;
      return WipeRuleSoftStart(dc, ws, time, colours, count, p, invert, WipeSoftnessGet(), softColour);
    }
    case WipeFamily::kRuleSoftTile: {
      WipePattern* p = PatternOf(c, &invert);
      *step = WipeRuleSoftTileStep;
      if (!p) break;
      return WipeRuleSoftTileStart(dc, ws, time, colours, count, p, invert, WipeSoftnessGet(), softColour);
    }
    case WipeFamily::kSlide:
      *step = WipeSlideStep;
      return WipeSlideStart(dc, ws, time, colours, count, c.number);
    case WipeFamily::kZoom: {
      uint8_t aOp = 0, bOp = 0;
      DispRect a, b;
      WipeZoomInRectGet(&aOp, &a);
      WipeZoomOutRectGet(&bOp, &b);
      *step = WipeZoomStep;
      // The zoom-out pair B goes before the zoom-in pair A. Both have the same types, so swapping
      // them would compile and quietly exchange the two rectangles.
      return WipeZoomStart(dc, ws, time, colours, count, c.number, bOp, b, aOp, a, colour);
    }
    case WipeFamily::kCross:
      *step = WipeCrossStep;
      return WipeCrossStart(dc, ws, time, colours, count);
    case WipeFamily::kFadeThrough:
      *step = WipeFadeThroughStep;
      return WipeFadeThroughStart(dc, ws, time, colours, count, c.black);
    case WipeFamily::kFadeThroughColor:
      *step = WipeFadeThroughColorStep;
      return WipeFadeThroughColorStart(dc, ws, time, colours, count, colour);
    case WipeFamily::kFadeIn:
      *step = WipeFadeInStep;
      return WipeFadeInStart(dc, ws, time, colours, count, c.black);
    case WipeFamily::kFadeOut:
      *step = WipeFadeOutStep;
      return WipeFadeOutStart(dc, ws, time, colours, count, c.black);
    case WipeFamily::kFadeInColor:
      *step = WipeFadeInColorStep;
      return WipeFadeInColorStart(dc, ws, time, colours, count, colour);
    case WipeFamily::kFadeOutColor:
      *step = WipeFadeOutColorStep;
      return WipeFadeOutColorStart(dc, ws, time, colours, count, colour);
  }
  // No pattern table: nothing can run; the surface is released as a failed set-up would.
  WipeSurfaceRelease(ws);
  return 0;
}

}  // namespace

ScreenFreezeState& ScreenFreezeStateGet() {
  return g_state;
}

// Takes no lock, since the mutex is itself part of what is replaced; no freeze or transition may
// be running. Only the pointers are copied, so the objects must outlive their use here.
void ScreenFreezeStageSet(const ScreenFreezeStage& stage) {
  g_stage = stage;
  g_state = ScreenFreezeState{};
  WipeSettingsReset();
}

const ScreenFreezeStage& ScreenFreezeStageGet() {
  return g_stage;
}

void ScreenDirtySet() {
  g_state.redrawPending = 1;
}

int ScreenFrozenGet() {
  ScreenMutexHold screen;
  return g_state.frozen;
}

void ScreenFreeze() {
  FreezeWith([](ScreenSurface* s, WipeSurface* ws) {
    WipeSurfaceCapture(ws, s->pixels, s->palette, s->paletteCount);
  });
}

void ScreenFreezeFill(uint32_t colour) {
  FreezeWith([colour](ScreenSurface* s, WipeSurface* ws) {
    // Black and white share one routine, told apart by its last argument (1 black, 0 white), the
    // same meaning that black has in WipeEffectChoice.
    if (colour == 0) {
      WipeFadeInPrepare(ws, s->palette, s->paletteCount, 1);
    } else if (colour == 0xFFFFFFu) {
      WipeFadeInPrepare(ws, s->palette, s->paletteCount, 0);
    } else {
      WipeFadeInColorPrepare(ws, s->palette, s->paletteCount, colour);
    }
  });
}

void ScreenUnfreeze(SurfaceTarget* dc) {
  ScreenSurface* s = g_stage.surface;
  if (!s) return;
  {
    ScreenMutexHold screen;
    SurfaceLockHold lock(s);
    if (g_stage.wipe) WipeSurfaceRelease(g_stage.wipe);
    g_state.frozen = 0;
    // Both holds are lifted because either may be set: a plain freeze leaves composing held, while
    // a transition that ran with keepFrozen 1 has let composing go and left presenting held.
    SurfaceHold(dc, 0, kSurfaceNoPresent | kSurfaceNoCompose, s, g_stage.rootList);
  }
  // The whole stage has just been recomposed, so changes that were waiting for a redraw are
  // covered as well.
  g_state.redrawPending = 0;
}

uint32_t WipeSoftnessSet(uint8_t value) {
  // The exchange stores the new value and fetches the old one in a single step, so two threads
  // setting it cannot both be told the same old value.
  return g_settings.softness.exchange(value < 1 ? 1u : value);
}

uint32_t WipeSoftnessGet() {
  return g_settings.softness.load();
}

// A null rectangle only raises the whole flag; the stored one stays as it was and is not read
// until another is set.
void WipeZoomInRectSet(uint8_t opacity, const DispRect* rect) {
  g_settings.zoomInOpacity = opacity;
  g_settings.zoomInWhole = rect == nullptr;
  if (rect) g_settings.zoomIn = *rect;
}

void WipeZoomInRectGet(uint8_t* opacity, DispRect* rect) {
  if (opacity) *opacity = g_settings.zoomInOpacity;
  if (rect) *rect = g_settings.zoomInWhole ? StageRect() : g_settings.zoomIn;
}

void WipeZoomOutRectSet(uint8_t opacity, const DispRect* rect) {
  g_settings.zoomOutOpacity = opacity;
  g_settings.zoomOutWhole = rect == nullptr;
  if (rect) g_settings.zoomOut = *rect;
}

void WipeZoomOutRectGet(uint8_t* opacity, DispRect* rect) {
  if (opacity) *opacity = g_settings.zoomOutOpacity;
  if (rect) *rect = g_settings.zoomOutWhole ? StageRect() : g_settings.zoomOut;
}

void WipeSettingsReset() {
  g_settings.softness = 255;
  g_settings.zoomInOpacity = 0;
  g_settings.zoomInWhole = true;
  g_settings.zoomIn = DispRect{};
  g_settings.zoomOutOpacity = 0;
  g_settings.zoomOutWhole = true;
  g_settings.zoomOut = DispRect{};
}

WipeEffectChoice WipeEffectDecode(uint32_t code) {
  WipeEffectChoice c;
  c.family = WipeFamily::kCross;
  c.kind = kWipeKindCross;
  // The user-slot ranges: 256 codes each, slot = code - base (8 and above: slot 0, not inverted).
  struct Range {
    uint32_t base;
    WipeFamily family;
    uint32_t kind;
    int through;
  };
  static constexpr Range kRanges[] = {
      {768, WipeFamily::kRuleTile, kWipeKindRuleTile, 0},
      {1024, WipeFamily::kRule, kWipeKindRule, 0},
      {1280, WipeFamily::kRuleSoftTile, kWipeKindRuleSoftTile, 0},
      {1536, WipeFamily::kRuleSoft, kWipeKindRule, 0},
      {1792, WipeFamily::kRuleSoftTile, kWipeKindRuleSoftTile, 1},
      {2048, WipeFamily::kRuleSoft, kWipeKindRule, 1},
  };
  for (const Range& r : kRanges) {
    // The first test guards the subtraction, which is unsigned and would wrap for a smaller code.
    // Code 1027 gives base 1024 and slot 3 with that slot's invert flag; code 1290 gives base 1280
    // and 10, which falls back to slot 0 without inverting.
    if (code >= r.base && code - r.base < 256) {
      const uint32_t slot = code - r.base;
      c.family = r.family;
      c.kind = r.kind;
      c.through = r.through;
      c.pattern = WipePatternPick::kUser;
      c.slot = slot < 8 ? slot : 0;
      c.useSlotInvert = slot < 8 ? 1 : 0;
      return c;
    }
  }
  auto set = [&c](WipeFamily f, uint32_t kind) {
    c.family = f;
    c.kind = kind;
  };
  if (code <= 3) {
    set(WipeFamily::kRule, kWipeKindRule);
    // Codes 0 and 1 use the default pattern, and 1 refills it first; 2 and 3 use the second one,
    // and 3 inverts it.
    c.pattern = code <= 1 ? WipePatternPick::kDefault : WipePatternPick::kSecond;
    c.refill = code == 1;
    c.invert = code == 3;
  } else if (code == 256 || code == 257) {
    set(WipeFamily::kFadeThrough, kWipeKindFadeThrough);
    c.black = code == 256;
  } else if (code == 258) {
    set(WipeFamily::kFadeThroughColor, kWipeKindFadeThroughColor);
  } else if (code >= 259 && code <= 266) {
    set(WipeFamily::kSlide, kWipeKindSlide);
    c.number = code - 259;
  } else if (code >= 268 && code <= 271) {
    // These four codes do not follow the numbers in order: 268 gives 9, 269 gives 8, 270 gives 11
    // and 271 gives 10. Numbers 0 to 7 come from the range above and 12 to 19 from the one below.
    static constexpr uint32_t kSwapped[] = {9, 8, 11, 10};
    set(WipeFamily::kSlide, kWipeKindSlide);
    c.number = kSwapped[code - 268];
  } else if (code >= 272 && code <= 279) {
    set(WipeFamily::kSlide, kWipeKindSlide);
    c.number = code - 272 + 12;
  } else if (code >= 280 && code <= 284) {
    set(WipeFamily::kZoom, kWipeKindZoom);
    c.number = code - 280;
  } else if (code == 512 || code == 514) {
    set(WipeFamily::kFadeIn, code == 512 ? kWipeKindFadeInBlack : kWipeKindFadeInWhite);
    c.black = code == 512;
  } else if (code == 513 || code == 515) {
    set(WipeFamily::kFadeOut, code == 513 ? kWipeKindFadeOutBlack : kWipeKindFadeOutWhite);
    c.black = code == 513;
  } else if (code == 516) {
    set(WipeFamily::kFadeInColor, kWipeKindFadeInColor);
  } else if (code == 517) {
    set(WipeFamily::kFadeOutColor, kWipeKindFadeOutColor);
  }
  // A code that matched nothing, such as 267, leaves here with the cross-fade set at the top.
  return c;
}

int ScreenEffectRun(SurfaceTarget* dc, uint32_t code, uint32_t time, uint32_t parameter, int keepFrozen) {
  ScreenSurface* s = g_stage.surface;
  WipeSurface* ws = g_stage.wipe;
  if (!s || !ws) return 0;
  const WipeEffectChoice choice = WipeEffectDecode(code);

  // 1. Freeze unless the caller already did (the frozen picture is then the old scene).
  if (!WipeSurfaceIsShown(ws)) {
    // This effect starts from the colour, so the frozen picture is filled with it and the old
    // screen is not captured.
    if (code == 516) {
      ScreenFreezeFill(parameter);
    } else {
      ScreenFreeze();
    }
  }

  // 2. The family's set-up paints the first frame.
  WipeStepFn step = nullptr;
  int ran = 0;
  {
    SurfaceLockHold lock(s);
    ran = EffectStart(dc, choice, time, parameter, &step);
  }

  if (ran && step) {
    // 3. Compose the new scene without presenting it; forget input from before the transition.
    uint32_t wait = SurfaceLock(s);
    SurfaceHold(nullptr, 0, kSurfaceNoCompose, s, g_stage.rootList);
    SurfaceHold(nullptr, 1, kSurfaceNoPresent, s, nullptr);
    Button(kButtonLeft).click = false;
    Button(kButtonRight).click = false;
    KeyClear();

    // 4. One frame every 5 ms until the effect is over or skipped.
    int going = 1;
    while (going) {
      // The lock is let go for the sleep, so other threads can use the surface between frames.
      // SurfaceUnlockIf gets the result of the latest wait, because that wait may have failed.
      SurfaceUnlockIf(s, wait);
      // A skip does not break the loop. It is passed to the step routine, and the loop ends only
      // when that answers 0, so the effect can finish its own work.
      int skip = SkipCheck() || Engine().quit.load() || Engine().runAbort.load() ||
                 (SkipEnabled() && Button(kButtonRight).click.load());
      plat::Clock::StepSleep(kWipeFrameStepMs);
      wait = SurfaceLock(s);
      const plat::TimingFrameScope frame;
      // Pixels and palette are read from the surface again for each frame, under the lock just
      // taken, and not kept across the sleep.
      going = step(dc, ws, s->pixels, s->palette, s->paletteCount, skip ? 1 : 0);
    }
    SurfaceUnlockIf(s, wait);
  }

  // 5. Show the new scene (unless the caller keeps the screen frozen).
  g_state.redrawPending = 0;
  // Reached after a failed set-up too, since the freeze made above still has to be undone; the new
  // scene then appears without a transition.
  if (keepFrozen != 1) {
    ScreenMutexHold screen;
    SurfaceLockHold lock(s);
    g_state.frozen = 0;
    SurfaceHold(dc, 0, kSurfaceNoPresent | kSurfaceNoCompose, s, g_stage.rootList);
  }
  return ran ? 1 : 0;
}

}  // namespace zek
