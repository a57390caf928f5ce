// The engine's background: a colour shown by the background fill object or a picture shown as a kind-1
// sprite above it, set by name (".rgb%d,%d,%d", ".WHITE"/".SIRO", any other dot name black, else a
// picture) and changed through black, white or a colour with the screen transitions.
#pragma once
#include <cstdint>
#include <string>

#include "graphics/bitmap_slots.h"

namespace plat {
class Window;
class Mutex;
}  // namespace plat

namespace zek {

struct SurfaceTarget;

/// Length of the background name buffer.
inline constexpr int kBGNameSize = 512;
/// The colour word of a picture background.
inline constexpr uint32_t kBGPictureColour = 0xFF000000u;

/// The background state.
struct BGInfo {
  EngineHandle sprite = 0;  ///< background sprite handle; 0 = none
  int32_t anchor = 0;       ///< its AnchorCode
  std::string name = ".rgb0,0,0";
  uint32_t colour = 0;  ///< 0x00RRGGBB, or kBGPictureColour
  int reloadForced = 0;
};

/// What the background reaches in other modules (the screen freeze and transitions, the sprite moves,
/// the BGM). A null entry does nothing (and reads as 0 or "not").
struct BGHooks {
  DispObj* fill = nullptr;             ///< the background fill object (linked after root anchor 1)
  plat::Mutex* screenMutex = nullptr;  ///< taken for 2000 ms around the redraw
  int (*frozen)() = nullptr;           ///< the screen is frozen
  int (*redrawPending)() = nullptr;    ///< a redraw is pending
  void (*freeze)() = nullptr;
  void (*freezeFill)(uint32_t colourRef) = nullptr;  ///< 0x00BBGGRR
  void (*unfreeze)(SurfaceTarget* dc) = nullptr;
  /// Runs transition `effect` over `time` ms; keepFrozen 1 leaves the screen frozen.
  void (*effectRun)(int32_t effect, int32_t time, uint32_t colourRef, int keepFrozen) = nullptr;
  int (*quitting)() = nullptr;  ///< the program is quitting or resetting
  /// Moves a sprite to a new AnchorCode at once.
  int (*moveAnchor)(EngineHandle sprite, int32_t anchor) = nullptr;
  /// The current BGM name (may be null) and starting one at `volume` with `loop`.
  const char* (*bgmName)() = nullptr;
  void (*bgmPlay)(plat::Window* window, int32_t volume, const char* name, int loop) = nullptr;
};
void BGHooksSet(const BGHooks& hooks);

/// Parses a colour name (beginning with a dot). Answers 0x00RRGGBB and the name to store.
uint32_t BGColourParse(const std::string& name, std::string* stored);

/// Resets the state with the screen (name ".rgb0,0,0", colour 0, no sprite).
void BGReset();
/// The state.
const BGInfo& BGInfoGet();
/// Releases the background sprite and shows the black fill; presents the stage when `present` is 1.
/// 1 when a background sprite was released. When its release is refused (the surface lock timed out)
/// the sprite stays the background and nothing changes: 0.
int BGClear(plat::Window* window, int present);
/// Sets the background by name with `anchor`; redraw 1 draws it now (frozen: only marks it pending).
/// The background sprite handle (0 for a colour). A bad anchor code is kept as it is: the picture is
/// placed with 0 for the coordinate of the bad digit. When the old background sprite cannot be released
/// (the surface lock timed out) nothing changes and its handle is the result.
EngineHandle BGNameSet(plat::Window* window, int32_t anchor, const char* name, int redraw);
/// Shows bitmap slot `bitmap` as the background by `anchor` (0: black); the name becomes empty and
/// reload-forced 1. The new background sprite handle; refused as BGNameSet is, with the old one.
EngineHandle BGBitmapApply(plat::Window* window, int32_t anchor, EngineHandle bitmap);
/// Changes the background with a transition (256/512/513 via black, 257/514/515 via white, 258/516/517
/// via `colourRef`, 0x00BBGGRR; any other effect as given), starting BGM `bgm` between the halves when it
/// differs from the current one. The background sprite handle.
EngineHandle BGEffectChange(plat::Window* window, SurfaceTarget* dc, int32_t anchor, const char* name,
                            int32_t effect, int32_t time, uint32_t colourRef, const char* bgm, int bgmLoop);
/// The background sprite handle.
EngineHandle BGHandleGet();
/// Copies `text` into the background name (cut to the buffer).
void BGNameStore(const char* text);
/// Sets reload-forced (the picture commands and the game's layer effects after changing the picture).
void BGReloadForce();

}  // namespace zek
