// The BGM front end: one current piece by name, played, cross-faded, stopped and waited for.
#pragma once
#include <cstdint>
#include <string_view>

namespace plat {
class Window;
}

namespace zek {

/// Plays BGM `name` (kind 1, group 3). Without a name (null) only answers the current handle; an empty
/// name stops the BGM; any non-zero `loop` loops; another name than the current one (case aside) starts it;
/// the same name only takes the new volume. A looping piece is remembered by name. The current BGM handle.
uint32_t BGMPlay(plat::Window* window, int32_t volume, const char* name, int loop);
/// Cross-fades from the current piece to `name` (none: fades out) over `timeMs`; a click ends the fade
/// early. In BGM mode 2 or for a time of 0 or less, BGMPlay. The current BGM handle.
uint32_t BGMCrossFade(plat::Window* window, int32_t volume, const char* name, int loop, int32_t timeMs);
/// Stops every BGM slot and forgets the current piece. 1.
int BGMStop();
/// Waits for the current piece to end (SoundWait); without one (or in mode 2) until `fallbackMs` have
/// passed since the call. SoundWait's result, or 0.
int BGMWait(plat::Window* window, int32_t fallbackMs, int32_t timeoutMs, int click);

}  // namespace zek
