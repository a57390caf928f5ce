// The BGM front end: the current piece, its volume, the cross-fade and the waits.
#include "sound/bgm.h"

#include <cctype>
#include <string>

#include "base/engine_state.h"
#include "base/input.h"
#include "base/utility.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "sound/sound_slots.h"

namespace zek {

namespace {

// Names compared without regard to case: ASCII letters fold, double-byte characters compare whole.
bool NameEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The second byte of a double-byte character can have the value of an ASCII letter, such as
    // 0x41, so a pair is matched exactly and skipped whole. Folding it would make different
    // characters equal.
    if (plat::SjisIsLead(a[i]) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool Quitting() {
  return Engine().quit.load() || Engine().runAbort.load();
}

int32_t BgmMode() {
  SoundLockHold lock;
  return SoundSettingsGet().bgmMode;
}

// Makes `handle` the current BGM, remembering its name and volume when it loops.
void CurrentSet(uint32_t handle, std::string_view name, int32_t volume) {
  SoundLockHold lock;
  BGMState& bgm = BGMStateGet();
  // Cleared first, so that a handle whose slot has already gone leaves no current piece behind.
  bgm = BGMState{};
  SoundSlot* s = SoundSlotFind(handle);
  if (!s) return;
  bgm.handle = handle;
  // A piece that plays once gets a handle but no name, so BGMPlay with the same name starts it
  // again instead of only changing its volume.
  if (s->channel.flags.load() & kWaveChLoop || (s->flags.load() & kSoundPending)) {
    bgm.name = std::string(name);
    bgm.volume = volume;
  }
}

uint32_t CurrentHandle() {
  SoundLockHold lock;
  return BGMStateGet().handle;
}

}  // namespace

uint32_t BGMPlay(plat::Window* window, int32_t volume, const char* name, int loop) {
  loop = loop ? 1 : 0;
  if (!name) return CurrentHandle();
  if (!*name) {
    BGMStop();
    return CurrentHandle();
  }
  std::string current;
  {
    SoundLockHold lock;
    current = BGMStateGet().name;
  }
  if (!NameEqual(current, name)) {
    BGMStop();
    const uint32_t h = SoundPlay(window, 0, kSoundBgm, kSoundGroupHigh, volume, name, loop);
    if (h) CurrentSet(h, name, volume > 14 || volume < 0 ? 15 : volume);
    return CurrentHandle();
  }
  SoundLockHold lock;
  BGMState& bgm = BGMStateGet();
  if (volume > 14) volume = 15;
  if (volume != bgm.volume) {
    bgm.volume = volume;
    SoundVolumeSet(window, bgm.handle, volume);
  }
  return bgm.handle;
}

int BGMStop() {
  // Each stop may wait for its end message, so the mutex is taken only afterwards, to forget the
  // piece.
  SoundKindStop(kSoundBgm);
  SoundLockHold lock;
  BGMStateGet() = BGMState{};
  return 1;
}

uint32_t BGMCrossFade(plat::Window* window, int32_t volume, const char* name, int loop, int32_t timeMs) {
  loop = loop ? 1 : 0;
  if (BgmMode() == 2 || timeMs <= 0) return BGMPlay(window, volume, name, loop);
  if (volume > 14 || volume < 0) volume = 15;
  uint32_t oldHandle = 0;
  int32_t oldVolume = 0;
  {
    SoundLockHold lock;
    oldHandle = BGMStateGet().handle;
    // The volume comes from the slot, because BGMState keeps none for a piece that does not loop.
    // A handle without a slot counts as no old piece.
    if (SoundSlot* s = SoundSlotFind(oldHandle))
      oldVolume = s->volume;
    else
      oldHandle = 0;
  }
  const uint32_t newHandle =
      (name && *name) ? SoundPlay(window, 0, kSoundBgm, kSoundGroupHigh, 0, name, loop) : 0;
  if (!oldHandle && !newHandle) return 0;
  // Drops earlier clicks, which could otherwise end the fade at once.
  Button(kButtonLeft).click = false;
  Button(kButtonRight).click = false;
  const uint32_t start = plat::Clock::Tick();
  const int64_t time = timeMs;
  if (oldHandle && newHandle) {
    // The new piece rises over the first 55 % of the time; the old one falls over the last 55 %.
    const int64_t m = time * 45 / 100;
    // For 1000 ms m is 450 and window55 is 550. At e = 725 an old volume of 15 has fallen to 15 *
    // 275 / 550 = 7, and the new piece has been at its full volume since 550.
    const int64_t window55 = time - m;
    for (;;) {
      const int64_t e = TimeElapsed(start);
      if (e >= time || Quitting() || SkipCheck()) break;
      if (e > m)
        SoundVolumeSet(window, oldHandle,
                       e - m < window55 ? static_cast<int32_t>(oldVolume * (time - e) / window55) : 0);
      SoundVolumeSet(window, newHandle, e < window55 ? static_cast<int32_t>(volume * e / window55) : volume);
      plat::Clock::StepSleep(10);
    }
  } else {
    // With only one piece the ramp takes the whole time, in steps of 50 ms.
    for (;;) {
      const int64_t d = TimeElapsed(start);
      if (d >= time || Quitting() || SkipCheck()) break;
      if (oldHandle) SoundVolumeSet(window, oldHandle, static_cast<int32_t>(oldVolume * (time - d) / time));
      if (newHandle) SoundVolumeSet(window, newHandle, static_cast<int32_t>(volume * d / time));
      plat::Clock::StepSleep(50);
    }
  }
  // Reached after a skipped fade as well, so the old piece is stopped however far it had fallen.
  if (oldHandle) SoundStop(oldHandle);
  {
    SoundLockHold lock;
    BGMStateGet() = BGMState{};
  }
  if (newHandle) {
    // The last step of the loop may lie short of the target, and a skip can leave it far below, so
    // the full volume is set here.
    SoundVolumeSet(window, newHandle, volume);
    CurrentSet(newHandle, name, volume);
  }
  return CurrentHandle();
}

int BGMWait(plat::Window* window, int32_t fallbackMs, int32_t timeoutMs, int click) {
  const uint32_t start = plat::Clock::Tick();
  const uint32_t h = CurrentHandle();
  if (h) {
    const int r = SoundWait(window, h, timeoutMs, click);
    // A result of -1 means that the piece could not be waited for, so the fallback applies. It
    // counts from the start of the call, and time already spent in SoundWait is part of it.
    if (r != -1 && BgmMode() != 2) return r;
  }
  if (fallbackMs > 0) WaitUntil(start, static_cast<uint32_t>(fallbackMs), 0);
  return 0;
}

}  // namespace zek
