// The voice and sound-effect front ends, and the four system sound slots of the choice loops.
#pragma once
#include <cstdint>
#include <string_view>

namespace plat {
class Window;
}

namespace zek {

/// Plays a voice (kind 2, group 4). The handle or 0.
uint32_t VoicePlay(plat::Window* window, int32_t volume, std::string_view name, int loop);
/// Stops a voice slot. SoundStop's result; 0 for a slot of another kind.
int VoiceStop(uint32_t handle);
/// Stops every voice.
void VoiceStopAll();
/// Waits for a voice (SoundWait); with voice off, or when it cannot be waited for, until `fallbackMs`
/// have passed since the call (a click ends that with `click`). SoundWait's result, or 0.
int VoiceWait(plat::Window* window, uint32_t handle, int32_t fallbackMs, int32_t timeoutMs, int click);

/// Plays a sound effect (kind 3) in `group`. The handle or 0.
uint32_t SEPlay(plat::Window* window, int32_t group, int32_t volume, std::string_view name, int loop);
/// Stops an SE slot. SoundStop's result; 0 for a slot of another kind.
int SEStop(uint32_t handle);
/// Stops every sound effect.
void SEStopAll();
/// Waits for a sound effect as VoiceWait does (the fallback wait takes no click).
int SEWait(plat::Window* window, uint32_t handle, int32_t fallbackMs, int32_t timeoutMs, int click);

/// Preloads `path` into system slot `index` (0-3), freeing what it held. The index, or −1.
int SysSESlotLoad(plat::Window* window, int index, int32_t kind, int32_t group, std::string_view path,
                  int32_t volume, int loop);
/// Starts system slot `index` and, with `wait`, waits for it. The slot's handle, or 0.
uint32_t SysSESlotPlay(plat::Window* window, int index, int wait, int click, int32_t volume, int loop);
/// Frees system slot `index` and clears it.
void SysSESlotFree(plat::Window* window, int index);

}  // namespace zek
