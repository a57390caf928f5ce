// The voice and sound-effect front ends over the sound channel table, and the system sound slots.
#include "sound/voice_se.h"

#include "base/input.h"
#include "platform/clock.h"
#include "sound/sound_slots.h"

namespace zek {

namespace {

// Passes voice and sound-effect requests to the shared sound slots with the kind filled in, and
// keeps a four-entry table of preloaded system sounds. The stop and wait calls for one handle
// first look the slot up under the sound lock and turn away a handle of another kind. The system
// slots hold nothing but handles: these are read or changed under the lock, while the preload
// functions are called outside it.
bool SlotIsKind(uint32_t handle, int32_t kind) {
  SoundLockHold lock;
  SoundSlot* s = SoundSlotFind(handle);
  return s && s->kind == kind;
}

// SoundWait unless the kind is off or the slot is not its kind, then the fallback wait.
int KindWait(plat::Window* window, int32_t kind, uint32_t handle, int32_t fallbackMs, int32_t timeoutMs,
             int click, bool clickInFallback) {
  // The tick is taken before SoundWait, so a fallback after a failed wait covers just the rest of
  // the time: with 500 ms asked and 200 ms gone, about 300 remain.
  const uint32_t start = plat::Clock::Tick();
  if (!SoundKindOff(kind) && SlotIsKind(handle, kind)) {
    const int r = SoundWait(window, handle, timeoutMs, click);
    // -1 is the one answer that leads on to the fallback wait; other results go straight to the
    // caller.
    if (r != -1) return r;
  }
  if (fallbackMs > 0) WaitUntil(start, static_cast<uint32_t>(fallbackMs), clickInFallback && click ? 1 : 0);
  return 0;
}

void KindStopAll(int32_t kind) {
  SoundKindStop(kind);
}

}  // namespace

uint32_t VoicePlay(plat::Window* window, int32_t volume, std::string_view name, int loop) {
  return SoundPlay(window, 0, kSoundVoice, kSoundGroupLow, volume, name, loop);
}

int VoiceStop(uint32_t handle) {
  return SlotIsKind(handle, kSoundVoice) ? SoundStop(handle) : 0;
}

void VoiceStopAll() {
  KindStopAll(kSoundVoice);
}

int VoiceWait(plat::Window* window, uint32_t handle, int32_t fallbackMs, int32_t timeoutMs, int click) {
  return KindWait(window, kSoundVoice, handle, fallbackMs, timeoutMs, click, true);
}

uint32_t SEPlay(plat::Window* window, int32_t group, int32_t volume, std::string_view name, int loop) {
  return SoundPlay(window, 0, kSoundSe, group, volume, name, loop);
}

int SEStop(uint32_t handle) {
  return SlotIsKind(handle, kSoundSe) ? SoundStop(handle) : 0;
}

void SEStopAll() {
  KindStopAll(kSoundSe);
}

int SEWait(plat::Window* window, uint32_t handle, int32_t fallbackMs, int32_t timeoutMs, int click) {
  return KindWait(window, kSoundSe, handle, fallbackMs, timeoutMs, click, false);
}

int SysSESlotLoad(plat::Window* window, int index, int32_t kind, int32_t group, std::string_view path,
                  int32_t volume, int loop) {
  if (index < 0 || index > 3) return -1;
  SysSESlotTable& t = SysSESlotTableGet();
  uint32_t held;
  {
    SoundLockHold lock;
    // The handle is taken out and the entry zeroed in one hold, so nobody can fetch a handle that
    // is about to be freed. The entry also stays 0 if the preload below fails.
    held = t.handles[index];
    t.handles[index] = 0;
  }
  if (held) SoundPreloadFree(window, held);
  const uint32_t h = SoundPreload(window, 0, kind, group, volume, path, loop);
  if (!h) return -1;
  SoundLockHold lock;
  t.handles[index] = h;
  return index;
}

uint32_t SysSESlotPlay(plat::Window* window, int index, int wait, int click, int32_t volume, int loop) {
  if (index < 0 || index > 3) return 0;
  uint32_t h;
  {
    SoundLockHold lock;
    h = SysSESlotTableGet().handles[index];
  }
  // An empty slot has handle 0 and plays nothing.
  if (!h || !SoundPreloadStart(window, h, volume, loop)) return 0;
  if (wait) SoundPreloadWait(window, h, click);
  return h;
}

void SysSESlotFree(plat::Window* window, int index) {
  if (index < 0 || index > 3) return;
  uint32_t h;
  {
    SoundLockHold lock;
    h = SysSESlotTableGet().handles[index];
    SysSESlotTableGet().handles[index] = 0;
  }
  if (h) SoundPreloadFree(window, h);
}

}  // namespace zek
