// The screen freeze (the window shows the transition surface while the display list is held) and the
// transition dispatcher that plays a `WipeEffectCode` from the frozen picture to the new scene.
#pragma once
#include <cstdint>

#include "graphics/display_list.h"
#include "graphics/transition_surface.h"

namespace plat {
class Mutex;
}

namespace zek {

struct ScreenSurface;
class SurfaceTarget;

/// The wait of the screen mutex; after a time-out the work goes on and the mutex is not released.
inline constexpr uint32_t kScreenMutexWaitMs = 2000;
/// The sleep between transition frames.
inline constexpr uint32_t kWipeFrameStepMs = 5;

/// The screen freeze state, read and written under the screen mutex.
struct ScreenFreezeState {
  int frozen = 0;         ///< the window shows the transition surface; composing is held
  int redrawPending = 0;  ///< a change was made without presenting
};
/// The one freeze state.
ScreenFreezeState& ScreenFreezeStateGet();

/// What the freeze and the dispatcher work on; set by the shell when the screen is made. Any may be
/// null (then the calls that need it do nothing).
struct ScreenFreezeStage {
  ScreenSurface* surface = nullptr;
  DispObj* rootList = nullptr;  ///< recomposed on unfreeze
  WipeSurface* wipe = nullptr;
  WipePatternTable* patterns = nullptr;
  plat::Mutex* screenMutex = nullptr;
};
/// Installs the stage, clears the freeze state and resets the transition settings.
void ScreenFreezeStageSet(const ScreenFreezeStage& stage);
const ScreenFreezeStage& ScreenFreezeStageGet();

/// redraw pending := 1 (no lock).
void ScreenDirtySet();
/// The frozen flag, read under the screen mutex.
int ScreenFrozenGet();
/// Copies the screen into the transition surface, shows it and holds composing; frozen := 1.
void ScreenFreeze();
/// As ScreenFreeze, but the transition surface is filled with `colour` (COLORREF: 0 black, 0xFFFFFF
/// white, else that colour) instead of the screen's picture.
void ScreenFreezeFill(uint32_t colour);
/// Stops showing the transition surface, recomposes the whole stage and presents it to `dc`
/// (null: the window's target); frozen := 0, redraw pending := 0.
void ScreenUnfreeze(SurfaceTarget* dc);

/// Transition settings: edge softness (1-255, start 255). Values 0 and 1 store 1. Answers the old value.
uint32_t WipeSoftnessSet(uint8_t value);
uint32_t WipeSoftnessGet();
/// Zoom-in rectangle A (the new screen grows from it) and its starting opacity; null: the whole stage.
void WipeZoomInRectSet(uint8_t opacity, const DispRect* rect);
void WipeZoomInRectGet(uint8_t* opacity, DispRect* rect);
/// Zoom-out rectangle B (the old screen shrinks into it) and its final opacity; null: the whole stage.
void WipeZoomOutRectSet(uint8_t opacity, const DispRect* rect);
void WipeZoomOutRectGet(uint8_t* opacity, DispRect* rect);
/// Puts the settings back to their start values (softness 255, both rectangles the whole stage,
/// opacities 0).
void WipeSettingsReset();

/// The effect families a transition code selects.
enum class WipeFamily {
  kRule,          // hard mask, stretched
  kRuleTile,      // hard mask, tiled
  kRuleSoft,      // soft mask, stretched
  kRuleSoftTile,  // soft mask, tiled
  kSlide,
  kZoom,
  kCross,
  kFadeThrough,       // out to black or white and back
  kFadeThroughColor,  // out to the parameter's colour and back
  kFadeIn,            // from black or white
  kFadeOut,           // to black or white
  kFadeInColor,
  kFadeOutColor,
};

/// Which pattern a mask family uses.
enum class WipePatternPick { kNone, kDefault, kSecond, kUser };

/// What a `WipeEffectCode` selects.
struct WipeEffectChoice {
  WipeFamily family = WipeFamily::kCross;
  uint32_t kind = 0;  ///< the running kind the set-up gives the transition surface
  WipePatternPick pattern = WipePatternPick::kNone;
  uint32_t slot = 0;      ///< user slot (kUser)
  int useSlotInvert = 0;  ///< kUser: take the slot's invert flag
  int invert = 0;         ///< kDefault/kSecond: inverted
  int refill = 0;         ///< refill the default pattern with a new random dissolve first
  int through = 0;        ///< soft families: through the parameter's colour
  int black = 0;          ///< fades through, in or out: 1 black, 0 white
  uint32_t number = 0;    ///< slide or zoom number
};
/// Maps a transition code to its family and arguments (unlisted codes cross-fade).
WipeEffectChoice WipeEffectDecode(uint32_t code);

/// Plays transition `code` over `time` ms (two-phase effects take 2 × time) from the frozen picture
/// (freezing first when the transition surface is not shown) to the newly composed scene; the player
/// may skip it. `parameter` is the colour (COLORREF) of the colour effects. With keepFrozen 1 the screen
/// stays frozen until ScreenUnfreeze. Answers 1 when the transition ran, 0 when its set-up could not
/// (the new scene is then shown at once) or there is no stage.
int ScreenEffectRun(SurfaceTarget* dc, uint32_t code, uint32_t time, uint32_t parameter, int keepFrozen);

}  // namespace zek
