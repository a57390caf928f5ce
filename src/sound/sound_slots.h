// The engine's sound channel table: 32 sound slots handed out by handle (kind 3), each holding one mixer
// channel; loading a sound by name (".WAV", ".FPN", ".FWA") from its kind's folder and pack set, playing
// with the on/off switches and the quiet-while-talking mode, preloaded slots, stop and wait, positions,
// and what the main window calls when a channel ends or fails.
//
// Threads: the scene thread and the window thread call here. The table, the settings and the BGM state
// are guarded by the sound mutex (2000 ms; work goes on unlocked after a time-out). Boxes are shown and
// busy waits run with the mutex released.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "sound/wave_channel.h"

namespace plat {
class Window;
}

namespace zek {

struct ArcSet;

/// Sound kinds (slot kinds; 0 is a free slot).
enum SoundKind : int32_t { kSoundFree = 0, kSoundBgm = 1, kSoundVoice = 2, kSoundSe = 3 };

/// Slot groups: group 3 takes slots from the top (BGM), any other from the bottom.
inline constexpr int32_t kSoundGroupHigh = 3;
inline constexpr int32_t kSoundGroupLow = 4;

/// SoundSlot flags.
enum SoundSlotFlag : uint32_t {
  kSoundPlaying = 1,
  kSoundFreeAtEnd = 2,     // the slot is freed when its sound ends
  kSoundPending = 4,       // its kind is switched off; started when switched on again
  kSoundSilenced = 8,      // paused while a voice talks
  kSoundPreloaded = 0x10,  // kept until freed
};

/// Slots in the table.
inline constexpr int kSoundSlotCount = 32;
/// Names and paths are shorter than this (bytes).
inline constexpr size_t kSoundNameMax = 256;

/// One sound slot.
struct SoundSlot {
  std::atomic<uint32_t> handle{0};  // 0x30000000 | serial << 16 | index; 0 when free
  int32_t kind = 0;                 // SoundKind
  int32_t group = 0;
  std::atomic<uint32_t> flags{0};  // SoundSlotFlag (read by waits without the mutex)
  int32_t volume = 0;              // 0-15
  std::string name;                // the sound's name as asked, without extension
  std::string path;                // the file (pack or loose file) in which it was found
  bool voiceCounted = false;       // counted among the voices playing
  WaveChannel channel;             // its caller value holds the handle
};

/// The switches and master volumes of the three kinds.
struct SoundSettings {
  int32_t bgmMode = 0;  // 0 always on, 1 silent while a voice plays, 2 always off
  int32_t voiceOff = 0;
  int32_t seOff = 0;
  int32_t bgmVolume = 15;  // master volumes 0-15
  int32_t voiceVolume = 15;
  int32_t seVolume = 15;
  int32_t voicesPlaying = 0;
};

/// The current BGM: its name (empty when none or when it does not loop), slot handle and volume.
struct BGMState {
  std::string name;
  uint32_t handle = 0;
  int32_t volume = 0;
};

/// The four system sound slots of the choice loops (0 decide, 1 cancel, 2 and 3 focus).
struct SysSESlotTable {
  uint32_t handles[4] = {};
};

/// The table, settings, BGM state and system slots. Read and change them under SoundLockHold.
SoundSlot* SoundSlotTable();
SoundSettings& SoundSettingsGet();
BGMState& BGMStateGet();
SysSESlotTable& SysSESlotTableGet();

/// Holds the sound mutex for a scope (2000 ms; goes on without it after a time-out). Recursive.
class SoundLockHold {
 public:
  SoundLockHold();
  ~SoundLockHold();
  SoundLockHold(const SoundLockHold&) = delete;
  SoundLockHold& operator=(const SoundLockHold&) = delete;
  /// True when the mutex was taken.
  bool Held() const { return held_; }

 private:
  bool held_;
};

/// Where a kind's sounds are found: a pack set (may be null) and a loose host folder (empty for none).
/// Set at start-up; the caller keeps the set.
void SoundKindSourceSet(int32_t kind, ArcSet* set, std::string_view looseFolder);

/// The slot of a valid handle (kind 3, index in range, still stored in its slot), or null.
SoundSlot* SoundSlotFind(uint32_t handle);
/// The mixer volume index of a slot volume of a kind: volume × master × 255 / 225.
int SoundVolumeIndex(int32_t kind, int32_t volume);
/// True when the kind is switched off (BGM in mode 2, voice off, SE off).
bool SoundKindOff(int32_t kind);

// ---- slots ----

/// Allocates a slot (kind 1-3): group 3 takes the highest free slot from 31 down to 1, any other group
/// the lowest from 0 up. The handle, or 0 when none is free.
uint32_t SoundChannelAlloc(int32_t kind, int32_t group, int32_t volume);
/// Takes the free slot that `handle` names, with exactly that handle (a saved game brings its sounds back
/// under their old handles). The handle, or 0 when it is malformed or its slot is in use.
uint32_t SoundChannelRestore(uint32_t handle, int32_t kind, int32_t group, int32_t volume);
/// Frees a slot: while its channel is in the play list only marks it to be freed at its end and stops
/// it; otherwise forgets the BGM state when it is the current BGM, closes the channel and clears it.
void SoundSlotFree(uint32_t handle);
/// Used slots of a group.
int SoundGroupCount(int32_t group);
/// Free slots.
int SoundSlotFreeCount();

// ---- loading and playing ----

/// SoundLoad flags.
enum SoundLoadFlag : uint32_t { kSoundLoadPlay = 1, kSoundLoadPreload = 2, kSoundLoadLoop = 4 };

/// Finds name + ".WAV", ".FPN" or ".FWA" for the slot's kind and sets its channel up; with play starts
/// it. Retry boxes on failures. 1 or 0. Called with the sound mutex held.
int SoundLoad(plat::Window* window, uint32_t handle, std::string_view name, uint32_t flags);
/// Loop arguments here and below loop only when they are exactly 1.
/// Plays a sound (a new slot when `handle` is 0): the kind's switch and the game's hook apply. The slot
/// handle, or 0 (the handle passed for a one-shot sound of a switched-off kind) when nothing started.
uint32_t SoundPlay(plat::Window* window, uint32_t handle, int32_t kind, int32_t group, int32_t volume,
                   std::string_view name, int loop);
/// Loads a sound without starting it into a slot that stays until freed. The handle or 0.
uint32_t SoundPreload(plat::Window* window, uint32_t handle, int32_t kind, int32_t group, int32_t volume,
                      std::string_view path, int loop);
/// Starts a preloaded slot (from the beginning). 1 started or left pending, 0 otherwise.
int SoundPreloadStart(plat::Window* window, uint32_t handle, int32_t volume, int loop);
/// Waits for a preloaded slot (SoundWait without a time-out); 0 for another slot.
int SoundPreloadWait(plat::Window* window, uint32_t handle, int click);
/// Stops a preloaded slot; 0 for another slot.
int SoundPreloadStop(uint32_t handle);
/// Frees a preloaded slot; 0 for another slot, else 1.
int SoundPreloadFree(plat::Window* window, uint32_t handle);

/// Stops a slot (a pending one is dropped). 1, or 0 for a bad handle or when its end did not arrive
/// within 1000 ms. On the main (window) thread, which serves the end message, it does not wait.
int SoundStop(uint32_t handle);
/// Stops every slot of a kind (0: all).
void SoundKindStop(int32_t kind);
/// Sets a slot's volume (kinds 1-3; outside 0-14 becomes 15). The previous volume, or −1.
int SoundVolumeSet(plat::Window* window, uint32_t handle, int32_t volume);

/// The kind was switched off: one-shot sounds are freed, looping ones wait as pending.
void SoundKindSuspend(plat::Window* window, int32_t kind);
/// The kind was switched on: pending sounds start again (reloaded by name when their data was dropped).
void SoundKindResume(plat::Window* window, int32_t kind);
/// Pauses (on) or resumes the playing slots of a kind (0: all) and sets or clears their flag 8.
void SoundKindSilenceSet(int32_t kind, int on);
/// The same for one slot.
void SoundSilenceSet(uint32_t handle, int on);

/// Waits for a slot's sound to end: −1 not waitable or quitting, 0 ended, 1 time-out, 2 stopped by a
/// click (with `click`). `timeoutMs` −1 waits without limit.
int SoundWait(plat::Window* window, uint32_t handle, int32_t timeoutMs, int click);
/// The play position, or the time played since the start, in ms; −1 unless the slot is playing.
int SoundPosGet(plat::Window* window, uint32_t handle);
int SoundPlayedTimeGet(plat::Window* window, uint32_t handle);
/// Waits while the position lies in [low, high], then (ended, or below low) until `fallback` ms have
/// passed since the call. The last position read, or −1 when quitting.
int SoundPosWait(plat::Window* window, uint32_t handle, int32_t low, int32_t high, int32_t fallback,
                 int click);

/// Milliseconds of `frames` at 44100 frames per second.
int SoundFramesToMs(int32_t frames);

// ---- the game's hook ----

/// What the hook is asked about. It may put a replacement name and change the volume.
struct SoundPlayRequest {
  int32_t kind = 0;
  std::string_view name;
  int32_t volume = 0;
  int32_t loop = 0;
  char replacement[512] = {};  // cleared before the call
};
/// The game's sound hook: 1 to play.
using SoundPlayHookFn = int (*)(plat::Window* window, SoundPlayRequest* request);
void SoundPlayHookSet(SoundPlayHookFn hook);

// ---- what the main window calls ----

/// A channel ended (window message 0x704, lParam the channel): voice bookkeeping; unless the slot is
/// pending, forgets the BGM state for the current BGM and frees the slot (flag 2) or clears flag 1.
void SoundChannelEnd(plat::Window* window, intptr_t channel);
/// A stream failed (0x705, wParam the mixer code 9 or 14): as an end, and for BGM or voice the box that
/// switches that kind off.
void SoundStreamError(plat::Window* window, intptr_t channel, uint32_t code);

// ---- switches (the menu commands) ----

/// BGM mode 0 on, 1 silent while a voice plays, 2 off; the BGM slots follow. The previous mode.
int BGMModeSet(plat::Window* window, int32_t mode);
/// Voice off (1) or on (0); the voice slots follow. The previous setting.
int VoiceOffSet(plat::Window* window, int off);
/// Sound effects off (1) or on (0). The previous setting.
int SEOffSet(plat::Window* window, int off);

/// Stops and frees everything and puts the table, settings, BGM state, system slots, sources, hook and
/// serial back as start-up leaves them (tests and shutdown).
void SoundTableReset();

}  // namespace zek
