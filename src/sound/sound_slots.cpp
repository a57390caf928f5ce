// The sound channel table: slots and handles, loading by name, play with the kind switches, preloaded
// slots, stop, volume, suspend and resume, waits and positions, and the end and stream-error handling.
#include "sound/sound_slots.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/archive.h"
#include "base/engine_state.h"
#include "base/errors.h"
#include "base/extract.h"
#include "base/file_lock.h"
#include "base/format.h"
#include "base/input.h"
#include "base/utility.h"
#include "platform/clock.h"
#include "platform/memblock.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/window.h"
#include "sound/wave_container.h"
#include "sound/wave_file.h"
#include "sound/wave_mix.h"

namespace zek {

namespace {

constexpr uint32_t kLockMs = 2000;
// A handle is this top digit, a 12-bit serial from bit 16 and the slot index in the low 16 bits:
// serial 5 in slot 3 gives 0x30050003.
constexpr uint32_t kHandleKind = 0x30000000u;
// SoundStop gives up waiting for the end message after this time and answers 0.
constexpr uint32_t kStopWaitMs = 1000;

// Reporting places carried in the boxes' first number.
constexpr int kPlaceRecognise = 1301;
constexpr int kPlaceMissing = 1302;
constexpr int kPlaceSetUp = 1303;
constexpr int kPlacePlay = 1304;
constexpr int kPlaceCompressed = 1305;
constexpr int kPlaceNoChannel = 1306;
constexpr int kPlaceStream = 1307;

// Where the sounds of one kind are looked up: both members go to ArcFileFind, an empty folder as
// null.
struct KindSource {
  ArcSet* set = nullptr;
  std::string folder;
};

// The state behind every function here, guarded by the mutex. Only the hook is atomic, so that it
// can be set and read without it. The sources are indexed by kind; entry 0 is never filled.
struct SoundTable {
  plat::Mutex mutex;
  SoundSlot slots[kSoundSlotCount];
  SoundSettings settings;
  BGMState bgm;
  SysSESlotTable sys;
  KindSource sources[4];
  uint32_t serial = 0;
  std::atomic<SoundPlayHookFn> hook{nullptr};
};

SoundTable& T() {
  static SoundTable t;
  return t;
}

// Levels of the sound mutex this thread holds (only levels actually taken count).
thread_local int t_depth = 0;

bool LockTake() {
  // A wait that times out leaves t_depth alone, so that LockGive never releases a level this
  // thread did not get.
  if (T().mutex.Wait(kLockMs) != plat::kWaitDone) return false;
  ++t_depth;
  return true;
}
void LockGive() {
  if (t_depth > 0 && T().mutex.Release()) --t_depth;
}

// Lets go of every level this thread holds for a scope (boxes and busy waits), then takes them back.
class LockLetGo {
 public:
  // The depth is saved before the loop, since LockGive lowers t_depth. While the object lives
  // other threads may free or reuse slots, so a slot pointer from before must be looked up again
  // by handle.
  LockLetGo() : levels_(t_depth) {
    for (int i = 0; i < levels_; ++i) LockGive();
  }
  ~LockLetGo() {
    for (int i = 0; i < levels_; ++i) LockTake();
  }
  LockLetGo(const LockLetGo&) = delete;
  LockLetGo& operator=(const LockLetGo&) = delete;

 private:
  int levels_;
};

const char* KindLabel(int32_t kind) {
  switch (kind) {
    case kSoundBgm:
      return "BGM";
    case kSoundVoice:
      return "VOICE";
    default:
      return "SE";
  }
}

int32_t Clamp15(int32_t v) {
  return std::clamp<int32_t>(v, 0, 15);
}

// The player's volume for the kind, 0 to 15. An unknown kind gets 15, which leaves the slot's own
// volume unreduced.
int32_t Master(int32_t kind) {
  const SoundSettings& s = T().settings;
  switch (kind) {
    case kSoundBgm:
      return Clamp15(s.bgmVolume);
    case kSoundVoice:
      return Clamp15(s.voiceVolume);
    case kSoundSe:
      return Clamp15(s.seVolume);
    default:
      return 15;
  }
}

bool Quitting() {
  return Engine().quit.load() || Engine().runAbort.load();
}

void ClickStateClear() {
  Button(kButtonLeft).click = false;
  Button(kButtonRight).click = false;
}

int SlotIndex(const SoundSlot* s) {
  return static_cast<int>(s - T().slots);
}

// Clears a slot whose channel is not listed (under the mutex).
void SlotClear(SoundSlot* s) {
  // The BGM state is dropped while the slot still has its handle, since the match needs it. The
  // handle goes to 0 last: that marks the slot free for SoundChannelAlloc and ends the loops in
  // SoundStop and SoundWait that watch it.
  if (T().bgm.handle != 0 && T().bgm.handle == s->handle) T().bgm = BGMState{};
  WaveChannelClose(&s->channel);
  s->name.clear();
  s->path.clear();
  s->flags = 0;
  s->kind = 0;
  s->group = 0;
  s->voiceCounted = false;
  s->channel.caller = 0;
  s->handle = 0;
}

// A voice starts or stops counting among the voices playing; the first and the last switch the BGM's
// silence in mode 1.
void VoiceCountUp(SoundSlot* s) {
  // voiceCounted lets a slot count once, however often this is called. With two voices the count
  // goes 0, 1, 2 and back 1, 0: the BGM is silenced at the first 1 and heard again only at the
  // last 0.
  if (s->kind != kSoundVoice || s->voiceCounted) return;
  s->voiceCounted = true;
  SoundSettings& st = T().settings;
  if (++st.voicesPlaying == 1 && st.bgmMode == 1) SoundKindSilenceSet(kSoundBgm, 1);
}
void VoiceCountDown(SoundSlot* s) {
  if (s->kind != kSoundVoice || !s->voiceCounted) return;
  s->voiceCounted = false;
  SoundSettings& st = T().settings;
  if (st.voicesPlaying > 0) --st.voicesPlaying;
  if (st.voicesPlaying == 0 && st.bgmMode == 1) SoundKindSilenceSet(kSoundBgm, 0);
}

// Starts a set-up slot's channel: a BGM while voices talk in mode 1 is silenced and starts paused; a
// voice counts. 1, or 0 with the count undone.
int SlotStart(SoundSlot* s) {
  const SoundSettings& st = T().settings;
  // The flag is set directly because SoundSilenceSet passes over a slot that is not marked playing
  // yet. It then makes the channel start paused, and the silence is lifted when the last voice
  // ends.
  if (s->kind == kSoundBgm && st.bgmMode == 1 && st.voicesPlaying > 0) s->flags.fetch_or(kSoundSilenced);
  VoiceCountUp(s);
  const uint32_t paused = (s->flags.load() & kSoundSilenced) ? 1 : 0;
  if (!WaveChannelPlay(&s->channel, paused)) {
    // The voice was counted before the start, so a failed start must take it back, or the BGM
    // would stay silenced in mode 1.
    VoiceCountDown(s);
    return 0;
  }
  s->flags.fetch_or(kSoundPlaying);
  return 1;
}

// Finds the slot of a channel address from the mixer (compared, never followed, until it matches).
SoundSlot* SlotOfChannel(intptr_t channel) {
  // The address may come from a message sent before the slot was freed; a slot without a handle
  // therefore answers null.
  for (SoundSlot& s : T().slots)
    if (reinterpret_cast<intptr_t>(&s.channel) == channel) return s.handle != 0 ? &s : nullptr;
  return nullptr;
}

// The lookup of one extension. 0 not found, else 1 with the real file and the member's place.
bool Find(int32_t kind, const std::string& file, std::string* real, uint32_t* offset, uint32_t* size) {
  const KindSource& src = T().sources[std::clamp(kind, 0, 3)];
  return ArcFileFind(real, offset, size, nullptr, nullptr, file, src.set,
                     src.folder.empty() ? nullptr : src.folder.c_str()) != 0;
}

// kRetry starts the load again from the slot lookup. kFail has already been reported, while
// kSetUpFailed still needs SetUpFailure to report it.
enum class Step { kDone, kRetry, kFail, kSetUpFailed };

// Reads the wave header of a found ".WAV" or ".FPN" and sets the channel up from it.
Step LoadRiff(plat::Window* window, SoundSlot* s, const std::string& file, const std::string& real,
              uint32_t offset, uint32_t size, bool fpn, uint32_t flags, int index) {
  plat::MemId format = 0;
  uint32_t formatSize = 0;
  uint64_t dataOffset = 0;
  uint32_t dataSize = 0;
  int ok;
  {
    const uint32_t lock = WaveFileLock();
    ok = fpn ? WaveFpnRead(real, nullptr, offset, &format, &formatSize, &dataOffset, &dataSize, size)
             : WaveRiffRead(real, nullptr, offset, &format, &formatSize, &dataOffset, &dataSize, size);
    WaveFileUnlock(lock);
  }
  uint32_t code = WaveFileError();
  // The samples must lie inside the member, not run on into the pack's next one.
  if (ok && (dataOffset < offset || dataOffset - offset > size || dataSize > size - (dataOffset - offset))) {
    // The tests above run in this order so that neither subtraction wraps below zero. With a
    // member at 1000 of 500 bytes and samples at 1044, at most 456 bytes of samples pass.
    ok = 0;
    code = kWaveFileBad;
  }
  if (!ok) {
    // A failed read can still have handed out a format block.
    if (format) plat::MemFree(format);
    LockLetGo let;
    std::string detail = real + "\n" + WaveFileErrorText(code);
    return ErrorBoxWarn(window, plat::Sjis("サウンドファイルの認識エラーです。"), file, detail,
                        kPlaceRecognise, static_cast<int>(code), 0)
               ? Step::kRetry
               : Step::kFail;
  }
  const uint8_t* f = plat::MemLock(format);
  // The size passed on never exceeds the block. A stated size below kWaveFormatExSize is raised to
  // it when the block is large enough.
  const uint32_t blockSize = static_cast<uint32_t>(plat::MemSize(format));
  const uint32_t useSize =
      std::max(std::min(formatSize, blockSize), std::min<uint32_t>(blockSize, kWaveFormatExSize));
  const plat::fs::path path(real);
  if (flags & kSoundLoadPreload)
    ok = WaveChannelLoadPcm(&s->channel, f, useSize, path, dataOffset, dataSize, index);
  else
    ok = WaveChannelOpenFile(&s->channel, f, useSize, path, dataOffset, dataSize, index);
  plat::MemUnlock(format);
  plat::MemFree(format);
  return ok ? Step::kDone : Step::kSetUpFailed;
}

// Sets a failed set-up's box or trace; kRetry when the player asked to try again.
Step SetUpFailure(plat::Window* window, const std::string& file, const std::string& real, int place) {
  const uint32_t code = WaveMixError();
  // A missing codec is only traced: no box comes up and the load cannot be retried.
  if (code == kWaveMixNoCodec) {
    DebugTrace(StrFormat("%s ACM Driver not find.", file.c_str()));
    return Step::kFail;
  }
  const int n3 =
      code == kWaveMixCodec ? static_cast<int>(WaveAcmError().code) : static_cast<int>(WaveMixDeviceResult());
  LockLetGo let;
  return SoundErrorBox(window, file, real, place, static_cast<int>(code), n3) ? Step::kRetry : Step::kFail;
}

}  // namespace

// ---- lock, table, settings ----

SoundLockHold::SoundLockHold() : held_(LockTake()) {}
SoundLockHold::~SoundLockHold() {
  // After a timed-out wait held_ is false and there is no level to give back.
  if (held_) LockGive();
}

// This and the next three functions hand out the shared state itself, not a copy, so callers hold
// a SoundLockHold while they use it.
SoundSlot* SoundSlotTable() {
  return T().slots;
}
SoundSettings& SoundSettingsGet() {
  return T().settings;
}
BGMState& BGMStateGet() {
  return T().bgm;
}
SysSESlotTable& SysSESlotTableGet() {
  return T().sys;
}

void SoundKindSourceSet(int32_t kind, ArcSet* set, std::string_view looseFolder) {
  if (kind < 1 || kind > 3) return;
  SoundLockHold lock;
  T().sources[kind].set = set;
  T().sources[kind].folder = std::string(looseFolder);
}

// Takes no lock itself; the callers here hold it. The whole handle is compared, serial included,
// so an old handle does not match a slot that has since been given to another sound. Handle 0
// fails the first test.
SoundSlot* SoundSlotFind(uint32_t handle) {
  if ((handle & 0xF0000000u) != kHandleKind) return nullptr;
  const uint32_t index = handle & 0xFFFFu;
  if (index >= kSoundSlotCount) return nullptr;
  SoundSlot* s = &T().slots[index];
  return s->handle == handle ? s : nullptr;
}

int SoundVolumeIndex(int32_t kind, int32_t volume) {
  // Both volumes run from 0 to 15, so their product is at most 225 and the result lies in 0 to
  // 255. Volume 10 under a master of 12 gives 120 * 255 / 225 = 136.
  return Clamp15(volume) * Master(kind) * 255 / 225;
}

bool SoundKindOff(int32_t kind) {
  SoundLockHold lock;
  const SoundSettings& s = T().settings;
  switch (kind) {
    case kSoundBgm:
      // Only mode 2 is off. In mode 1 the BGM is merely silenced while voices play.
      return s.bgmMode == 2;
    case kSoundVoice:
      return s.voiceOff != 0;
    case kSoundSe:
      return s.seOff != 0;
    default:
      return false;
  }
}

int SoundFramesToMs(int32_t frames) {
  if (frames < 0) return -1;
  // Whole seconds and the rest are converted apart, because frames * 1000 would overflow 32 bits
  // after about 48 seconds. 100000 frames are 2 seconds and 11800 frames, which gives 267 + 2000 =
  // 2267 ms.
  return (frames % 44100) * 1000 / 44100 + (frames / 44100) * 1000;
}

// ---- slots ----

uint32_t SoundChannelAlloc(int32_t kind, int32_t group, int32_t volume) {
  if (kind < kSoundBgm || kind > kSoundSe) return 0;
  SoundLockHold lock;
  SoundTable& t = T();
  SoundSlot* s = nullptr;
  // The high group takes the highest free slot and never slot 0. The other groups fill from slot 0
  // upward, so the two meet only when the table is nearly full.
  if (group == kSoundGroupHigh) {
    for (int i = kSoundSlotCount - 1; i >= 1 && !s; --i)
      if (t.slots[i].handle == 0) s = &t.slots[i];
  } else {
    for (int i = 0; i < kSoundSlotCount && !s; ++i)
      if (t.slots[i].handle == 0) s = &t.slots[i];
  }
  if (!s) return 0;
  // The serial runs over the whole table, not per slot, and goes from 4095 back to 1. It is never
  // 0 in a handle, which is why SoundChannelRestore refuses that value.
  t.serial = t.serial >= 4095 ? 1 : t.serial + 1;
  s->handle = kHandleKind | (t.serial << 16) | static_cast<uint32_t>(SlotIndex(s));
  s->kind = kind;
  s->group = group;
  s->volume = Clamp15(volume);
  s->flags = 0;
  s->voiceCounted = false;
  s->name.clear();
  s->path.clear();
  s->channel.caller = s->handle;
  return s->handle;
}

uint32_t SoundChannelRestore(uint32_t handle, int32_t kind, int32_t group, int32_t volume) {
  const uint32_t index = handle & 0xFFFFu, serial = (handle >> 16) & 0xFFFu;
  if ((handle & 0xF0000000u) != kHandleKind || index >= kSoundSlotCount || serial == 0) return 0;
  if (kind < kSoundBgm || kind > kSoundSe) return 0;
  SoundLockHold lock;
  SoundSlot* s = &T().slots[index];
  // Brings a slot back under exactly the handle it had, so it fails when the slot is in use.
  // Nothing is loaded, and the running serial stays as it is.
  if (s->handle != 0) return 0;
  s->handle = handle;
  s->kind = kind;
  s->group = group;
  s->volume = Clamp15(volume);
  s->flags = 0;
  s->voiceCounted = false;
  s->name.clear();
  s->path.clear();
  s->channel.caller = handle;
  return handle;
}

void SoundSlotFree(uint32_t handle) {
  SoundLockHold lock;
  SoundSlot* s = SoundSlotFind(handle);
  if (!s) return;
  // A listed channel still belongs to the mixer and must not be cleared yet. It is marked and
  // stopped, and SoundChannelEnd frees the slot when the end message arrives.
  if (s->channel.flags.load() & kWaveChListed) {
    s->flags.fetch_or(kSoundFreeAtEnd);
    WaveChannelStop(&s->channel);
    return;
  }
  VoiceCountDown(s);
  SlotClear(s);
}

int SoundGroupCount(int32_t group) {
  SoundLockHold lock;
  int n = 0;
  // Counts slots in use, whether they play, are pending or only hold a preloaded sound.
  for (const SoundSlot& s : T().slots)
    if (s.handle != 0 && s.group == group) ++n;
  return n;
}

int SoundSlotFreeCount() {
  SoundLockHold lock;
  int n = 0;
  for (const SoundSlot& s : T().slots)
    if (s.handle == 0) ++n;
  return n;
}

// ---- loading ----

int SoundLoad(plat::Window* window, uint32_t handle, std::string_view name, uint32_t flags) {
  SoundLockHold lock;
  // Every retry starts over from the handle, because the mutex was let go while the box was up and
  // the slot may be gone.
  for (;;) {
    SoundSlot* s = SoundSlotFind(handle);
    // The limit leaves room for the four characters of the extension.
    if (!s || name.empty() || name.size() >= kSoundNameMax - 4) return 0;
    const int32_t kind = s->kind;
    const int index = SoundVolumeIndex(kind, s->volume);
    if (s->channel.Kind() != 0) {
      // Dropping the old channel may end it: that end must not free the slot being loaded.
      const uint32_t keep = s->flags.load() & kSoundFreeAtEnd;
      s->flags.fetch_and(~kSoundFreeAtEnd);
      WaveChannelClose(&s->channel);
      s->flags.fetch_or(keep);
    }
    const std::string base(name);
    std::string real, file;
    uint32_t offset = 0, size = 0;
    Step step = Step::kFail;
    // The first match wins, in the order .WAV, .FPN, .FWA. The assignment inside each call leaves
    // the name last tried in file, which tells the header kind below and names the file in the
    // boxes.
    if (Find(kind, file = base + ".WAV", &real, &offset, &size) ||
        Find(kind, file = base + ".FPN", &real, &offset, &size)) {
      const bool fpn = file.size() >= 4 && file.compare(file.size() - 4, 4, ".FPN") == 0;
      step = LoadRiff(window, s, file, real, offset, size, fpn, flags, index);
      if (step == Step::kRetry) continue;
      if (step == Step::kFail) return 0;
      if (step == Step::kSetUpFailed) {
        if (SetUpFailure(window, file, real, kPlaceSetUp) == Step::kRetry) continue;
        return 0;
      }
    } else if (Find(kind, file = base + ".FWA", &real, &offset, &size)) {
      WaveData wave;
      int ok;
      {
        const uint32_t lock2 = WaveFileLock();
        ok = ExtractWaveLoad(&wave, real, offset, size);
        WaveFileUnlock(lock2);
      }
      if (!ok) {
        const int stage = ExtractStage, code = static_cast<int>(ExtractCode);
        LockLetGo let;
        if (SoundErrorBox(window, file, real, kPlaceCompressed, stage, code)) continue;
        return 0;
      }
      ok = WaveChannelSetData(&s->channel, &wave, index);
      // Freed before the result is tested, so the failure and retry paths do not leak it.
      WaveDataFree(&wave);
      if (!ok) {
        step = SetUpFailure(window, file, real, kPlaceSetUp);
        if (step == Step::kRetry) continue;
        return 0;
      }
    } else {
      const KindSource& src = T().sources[std::clamp(kind, 0, 3)];
      // A kind without packs or folder (its set was left out at start-up) stays silent.
      if (!src.set && src.folder.empty() && !ArcGlobalGet()) return 0;
      LockLetGo let;
      if (ErrorBoxWarn(window, ErrorText(kErrFileNotFound), base, KindLabel(kind), kPlaceMissing,
                       static_cast<int>(ArcError), 0))
        continue;
      return 0;
    }
    // The slot may have been freed while a box was up.
    s = SoundSlotFind(handle);
    if (!s) return 0;
    // 0 makes the channel loop and -1 lets it play once. SoundKindSuspend later reads the
    // channel's loop flag to decide whether a sound is kept for resuming.
    WaveChannelLoopSet(&s->channel, (flags & kSoundLoadLoop) ? 0 : -1);
    // A preloaded sound is not started here, even if the play flag is set too; SoundPreloadStart
    // does that.
    if (flags & kSoundLoadPreload) {
      s->flags.fetch_or(kSoundPreloaded);
    } else if (flags & kSoundLoadPlay) {
      if (!SlotStart(s)) {
        // The channel is closed before the box, so a retry loads the file afresh.
        WaveChannelClose(&s->channel);
        LockLetGo let;
        if (SoundErrorBox(window, file, real, kPlacePlay, static_cast<int>(WaveMixError()),
                          static_cast<int>(WaveMixDeviceResult())))
          continue;
        return 0;
      }
    }
    // Set only after success; SoundStreamError reports this path.
    s->path = real;
    return 1;
  }
}

namespace {

// The slot to play `name` in: `handle` when it names a slot, or a new channel when it is 0 (asking
// again through the warning box while none is free). 0 when there is none.
uint32_t SlotFor(plat::Window* window, uint32_t handle, int32_t kind, int32_t group, int32_t volume,
                 std::string_view name) {
  // A handle that no longer names a slot is an error and does not lead to a new channel.
  if (handle != 0) return SoundSlotFind(handle) ? handle : 0;
  for (;;) {
    handle = SoundChannelAlloc(kind, group, volume);
    if (handle) return handle;
    // With the mutex let go, playing sounds can end and free their slots while the box is up, so
    // asking again can succeed.
    LockLetGo let;
    if (!ErrorBoxWarn(window, plat::Sjis("サウンドチャンネルを確保できませんでした。"), name, KindLabel(kind),
                      kPlaceNoChannel, 0, 0))
      return 0;
  }
}

// Loads `name` into the slot with `flags` (plus looping when `loop` is 1); the handle, or 0 with the slot
// freed when the load failed.
uint32_t LoadOrFree(plat::Window* window, uint32_t handle, std::string_view name, uint32_t flags, int loop) {
  // Only a loop value of exactly 1 loops.
  if (!SoundLoad(window, handle, name, flags | (loop == 1 ? static_cast<uint32_t>(kSoundLoadLoop) : 0u))) {
    SoundSlotFree(handle);
    return 0;
  }
  return handle;
}

// The slot of `handle` when it holds a preloaded sound, else nullptr.
SoundSlot* PreloadedSlot(uint32_t handle) {
  SoundSlot* s = SoundSlotFind(handle);
  return s && (s->flags.load() & kSoundPreloaded) ? s : nullptr;
}

}  // namespace

uint32_t SoundPlay(plat::Window* window, uint32_t handle, int32_t kind, int32_t group, int32_t volume,
                   std::string_view name, int loop) {
  if (name.empty()) return 0;
  SoundLockHold lock;
  bool pending = false;
  if (SoundKindOff(kind)) {
    // With its kind off, a sound that plays once is dropped and the caller's handle comes back
    // unchanged, 0 if there was none. A looping one gets a slot and waits for its kind.
    if (loop != 1) return handle;
    pending = true;
  }
  std::string useName(name);
  if (SoundPlayHookFn hook = T().hook.load()) {
    SoundPlayRequest req;
    req.kind = kind;
    req.name = name;
    req.volume = volume;
    req.loop = loop;
    int answer;
    {
      // The hook runs with the mutex let go, so it may take its time or call back into the sound
      // functions from other threads.
      LockLetGo let;
      answer = hook(window, &req);
    }
    // Any answer but 1 ends the call, except for a pending sound, which is kept in any case. Of
    // the request only the replacement name and the volume are read back.
    if (answer != 1 && !pending) return handle;
    req.replacement[sizeof req.replacement - 1] = 0;
    if (req.replacement[0]) useName = req.replacement;
    volume = req.volume;
  }
  if (useName.size() >= kSoundNameMax) return 0;
  handle = SlotFor(window, handle, kind, group, volume, useName);
  if (!handle) return 0;
  SoundSlot* s = SoundSlotFind(handle);
  // SoundLoad does not store the name itself. SoundKindResume needs it to load a suspended sound
  // again.
  s->name = useName;
  s->volume = Clamp15(volume);
  s->flags.fetch_or(kSoundFreeAtEnd);
  if (pending) {
    // No file is opened yet; SoundKindResume loads the stored name when the kind is switched on.
    s->flags.fetch_or(kSoundFreeAtEnd | kSoundPending);
    return handle;
  }
  return LoadOrFree(window, handle, useName, kSoundLoadPlay, loop);
}

uint32_t SoundPreload(plat::Window* window, uint32_t handle, int32_t kind, int32_t group, int32_t volume,
                      std::string_view path, int loop) {
  if (path.empty() || path.size() >= kSoundNameMax) return 0;
  SoundLockHold lock;
  handle = SlotFor(window, handle, kind, group, volume, path);
  if (!handle) return 0;
  SoundSlotFind(handle)->name = std::string(path);
  // kSoundFreeAtEnd is not set here, unlike in SoundPlay, so a new slot outlives the end of its
  // sound and can be started again until SoundPreloadFree. The kind switches are left to
  // SoundPreloadStart.
  return LoadOrFree(window, handle, path, kSoundLoadPreload, loop);
}

int SoundPreloadStart(plat::Window* window, uint32_t handle, int32_t volume, int loop) {
  SoundLockHold lock;
  SoundSlot* s = PreloadedSlot(handle);
  if (!s) return 0;
  SoundStop(handle);
  // SoundStop may have let the mutex go while waiting, so the slot is looked up again.
  s = SoundSlotFind(handle);
  if (!s) return 0;
  // A volume of 0 or less keeps the slot's present volume.
  if (volume > 0) SoundVolumeSet(window, handle, volume);
  WaveChannelLoopSet(&s->channel, loop == 1 ? 0 : -1);
  s->flags.fetch_and(~kSoundPending);
  if (SoundKindOff(s->kind)) {
    // Answers success although nothing is heard, since a sound that plays once is not made up for
    // later.
    if (loop != 1) return 1;
    // Left pending: it starts when its kind is switched on again (and does not count as a voice now).
    s->flags.fetch_or(kSoundPending | kSoundPlaying);
    return 1;
  }
  if (!SlotStart(s)) return 0;
  return 1;
}

int SoundPreloadWait(plat::Window* window, uint32_t handle, int click) {
  {
    SoundLockHold lock;
    if (!PreloadedSlot(handle)) return 0;
  }
  // The check above has its own scope, so this function does not hold the mutex during the wait.
  return SoundWait(window, handle, -1, click);
}

int SoundPreloadStop(uint32_t handle) {
  {
    SoundLockHold lock;
    if (!PreloadedSlot(handle)) return 0;
  }
  return SoundStop(handle);
}

int SoundPreloadFree(plat::Window*, uint32_t handle) {
  SoundLockHold lock;
  if (!PreloadedSlot(handle)) return 0;
  SoundSlotFree(handle);
  return 1;
}

// ---- stop and volume ----

int SoundStop(uint32_t handle) {
  SoundLockHold lock;
  SoundSlot* s = SoundSlotFind(handle);
  if (!s) return 0;
  const uint32_t f = s->flags.load();
  // A pending slot has no end message to wait for, so it is settled here: freed, or for a
  // preloaded sound kept and merely marked as not playing.
  if (f & kSoundPending) {
    if (f & kSoundFreeAtEnd) {
      VoiceCountDown(s);
      SlotClear(s);
    } else {
      s->flags.fetch_and(~(kSoundPlaying | kSoundPending));
    }
    return 1;
  }
  if (!(f & kSoundPlaying)) return 1;
  WaveChannelStop(&s->channel);
  // The end message clears flag 1 (or frees the slot) on the window thread: wait with the mutex let go.
  // The window thread itself serves that message only after this returns, so it does not wait.
  if (Engine().quit.load() || plat::IsMainThread()) return 1;
  LockLetGo let;
  const uint32_t start = plat::Clock::Tick();
  for (;;) {
    // The handle is compared too, because the slot may be freed and given to another sound between
    // two looks.
    if (s->handle != handle || !(s->flags.load() & kSoundPlaying)) return 1;
    if (TimeElapsed(start) >= kStopWaitMs) return 0;
    plat::Clock::Sleep(1);
  }
}

void SoundKindStop(int32_t kind) {
  // The handles are collected first, since SoundStop lets the mutex go and the table may change
  // meanwhile. A handle that went stale just makes SoundStop answer 0. Kind 0 stops all kinds.
  uint32_t handles[kSoundSlotCount];
  int n = 0;
  {
    SoundLockHold lock;
    for (const SoundSlot& s : T().slots)
      if (s.handle != 0 && (kind == 0 || s.kind == kind)) handles[n++] = s.handle;
  }
  for (int i = 0; i < n; ++i) SoundStop(handles[i]);
}

int SoundVolumeSet(plat::Window*, uint32_t handle, int32_t volume) {
  SoundLockHold lock;
  SoundSlot* s = SoundSlotFind(handle);
  if (!s || s->kind < kSoundBgm || s->kind > kSoundSe) return -1;
  // Out of range on either side means full volume, so both -1 and 20 become 15. The answer is the
  // volume before the call, or -1 without a slot.
  if (volume > 14 || volume < 0) volume = 15;
  const int32_t prev = s->volume;
  if (volume != prev) {
    s->volume = volume;
    WaveVolumeSet(&s->channel, SoundVolumeIndex(s->kind, volume));
  }
  return prev;
}

// ---- switches ----

void SoundKindSuspend(plat::Window*, int32_t kind) {
  SoundLockHold lock;
  for (SoundSlot& s : T().slots) {
    if (s.handle == 0 || (kind != 0 && s.kind != kind) || (s.flags.load() & kSoundPending)) continue;
    const bool looping = (s.channel.flags.load() & kWaveChLoop) != 0;
    if (s.flags.load() & kSoundPreloaded) {
      // Marked pending before the stop, because SoundChannelEnd leaves pending slots alone. The
      // sound data stays in the channel for the resume.
      if (looping) s.flags.fetch_or(kSoundPending);
      WaveChannelStop(&s.channel);
      VoiceCountDown(&s);
    } else if (!looping) {
      // A sound that plays once is given up instead of being resumed later.
      SoundSlotFree(s.handle);
    } else {
      // Only the slot with its name and volume is kept; the channel is closed and loaded again on
      // resume. The flag comes first so that the end of the channel does not free the slot.
      s.flags.fetch_or(kSoundPending);
      WaveChannelClose(&s.channel);
      VoiceCountDown(&s);
    }
  }
}

void SoundKindResume(plat::Window* window, int32_t kind) {
  SoundLockHold lock;
  for (SoundSlot& s : T().slots) {
    if (s.handle == 0 || (kind != 0 && s.kind != kind) || !(s.flags.load() & kSoundPending)) continue;
    // Asked for each slot, because kind 0 covers all kinds and some of them may still be off.
    if (SoundKindOff(s.kind)) continue;
    const uint32_t handle = s.handle;
    s.flags.fetch_and(~(kSoundPending | kSoundPlaying));
    if (s.flags.load() & kSoundPreloaded) {
      if (!SlotStart(&s)) SoundSlotFree(handle);
    } else {
      // Copied, since SoundLoad can let the mutex go and the slot's own name could then be cleared
      // under it. Looping is always asked for here, as only looping sounds are left pending.
      const std::string name = s.name;
      if (!SoundLoad(window, handle, name, kSoundLoadPlay | kSoundLoadLoop)) SoundSlotFree(handle);
    }
  }
}

void SoundKindSilenceSet(int32_t kind, int on) {
  SoundLockHold lock;
  for (SoundSlot& s : T().slots) {
    if (s.handle == 0 || (kind != 0 && s.kind != kind)) continue;
    SoundSilenceSet(s.handle, on);
  }
}

void SoundSilenceSet(uint32_t handle, int on) {
  SoundLockHold lock;
  SoundSlot* s = SoundSlotFind(handle);
  // Pending and stopped slots are passed over. SlotStart settles the silence of a BGM when it
  // starts.
  if (!s || (s->flags.load() & (kSoundPlaying | kSoundPending)) != kSoundPlaying) return;
  WaveChannelPause(&s->channel, on ? 1 : 0);
  if (on)
    s->flags.fetch_or(kSoundSilenced);
  else
    s->flags.fetch_and(~kSoundSilenced);
}

int BGMModeSet(plat::Window* window, int32_t mode) {
  if (mode < 0 || mode > 2) mode = 0;
  SoundLockHold lock;
  SoundSettings& st = T().settings;
  const int32_t old = st.bgmMode;
  if (old == mode) return old;
  // Stored before the switches below act, because SoundKindResume asks SoundKindOff and SlotStart
  // reads the mode. Going from 2 to 1 while a voice plays thus resumes the BGM already silenced.
  st.bgmMode = mode;
  if (mode == 2) {
    SoundKindSuspend(window, kSoundBgm);
  } else if (old == 2) {
    SoundKindResume(window, kSoundBgm);
  } else if (mode == 0) {
    SoundKindSilenceSet(kSoundBgm, 0);
  } else if (st.voicesPlaying > 0) {
    SoundKindSilenceSet(kSoundBgm, 1);
  }
  return old;
}

namespace {

// Switches a kind off (its sounds suspended) or on again (resumed); the old switch.
int KindOffSet(plat::Window* window, int32_t SoundSettings::*field, int32_t kind, int off) {
  SoundLockHold lock;
  const int old = T().settings.*field;
  // Written before the resume, which would otherwise still find the kind off and skip its sounds.
  // Setting the same state again does nothing.
  T().settings.*field = off ? 1 : 0;
  if (off && !old) SoundKindSuspend(window, kind);
  if (!off && old) SoundKindResume(window, kind);
  return old;
}

}  // namespace

int VoiceOffSet(plat::Window* window, int off) {
  return KindOffSet(window, &SoundSettings::voiceOff, kSoundVoice, off);
}

int SEOffSet(plat::Window* window, int off) {
  return KindOffSet(window, &SoundSettings::seOff, kSoundSe, off);
}

// ---- waits and positions ----

int SoundWait(plat::Window*, uint32_t handle, int32_t timeoutMs, int click) {
  if (click) ClickStateClear();
  SoundSlot* s;
  {
    SoundLockHold lock;
    s = SoundSlotFind(handle);
    if (!s) return -1;
    const uint32_t f = s->flags.load();
    const uint32_t cf = s->channel.flags.load();
    // A BGM paused by talking voices still counts as playing, since it goes on when they end. Any
    // other pause has no foreseeable end and is not waited for, like a looping sound.
    const bool paused = (cf & kWaveChPaused) && !(f & kSoundSilenced);
    if (!(f & kSoundPlaying) || (f & kSoundPending) || (cf & kWaveChLoop) || paused) return -1;
  }
  const uint32_t start = plat::Clock::Tick();
  bool stopped = false;
  // Polled without the mutex, so that the end message can be handled and clear the flag or the
  // handle.
  while (s->handle == handle && (s->flags.load() & kSoundPlaying)) {
    if (Quitting()) return -1;
    // A timeout of 0 returns at the first look, and a negative one sets no limit.
    if (timeoutMs >= 0 && TimeElapsed(start) >= static_cast<uint32_t>(timeoutMs)) return 1;
    if (click && !stopped && SkipCheck()) {
      if (Quitting()) return -1;
      SoundStop(handle);
      // Keeps a second click from stopping again while the loop waits for the flag to clear.
      stopped = true;
      continue;
    }
    plat::Clock::StepSleep(5);
  }
  // 0 means the sound ended by itself, 2 that a click stopped it.
  return stopped ? 2 : 0;
}

int SoundPosGet(plat::Window*, uint32_t handle) {
  SoundLockHold lock;
  SoundSlot* s = SoundSlotFind(handle);
  if (!s || !(s->flags.load() & kSoundPlaying)) return -1;
  return SoundFramesToMs(s->channel.position.load());
}

int SoundPlayedTimeGet(plat::Window*, uint32_t handle) {
  SoundLockHold lock;
  SoundSlot* s = SoundSlotFind(handle);
  if (!s || !(s->flags.load() & kSoundPlaying)) return -1;
  // Works like SoundPosGet, but on the channel's total counter instead of its position.
  return SoundFramesToMs(s->channel.total.load());
}

int SoundPosWait(plat::Window* window, uint32_t handle, int32_t low, int32_t high, int32_t fallback,
                 int click) {
  const uint32_t start = plat::Clock::Tick();
  if (click) ClickStateClear();
  int pos = SoundPosGet(window, handle);
  // Waits only while the position is inside low to high. With 1000 and 2000, a sound at 1500 is
  // followed until it passes 2000, ends or jumps back below 1000.
  while (pos != -1 && pos >= low && pos <= high) {
    if (Quitting()) return -1;
    if (click && SkipCheck()) return Quitting() ? -1 : pos;
    plat::Clock::StepSleep(5);
    pos = SoundPosGet(window, handle);
  }
  // The sound is over or lies before the range, so time stands in for it, counted from the start
  // of the call. A position past high returns at once.
  if ((pos == -1 || pos < low) && fallback > 0)
    WaitUntil(start, static_cast<uint32_t>(fallback), click ? 1 : 0);
  if (Quitting()) return -1;
  return pos;
}

// ---- hook ----

void SoundPlayHookSet(SoundPlayHookFn hook) {
  T().hook.store(hook);
}

// ---- end and stream error ----

void SoundChannelEnd(plat::Window*, intptr_t channel) {
  SoundLockHold lock;
  SoundSlot* s = SlotOfChannel(channel);
  // A channel that plays again already (restarted before this message came) is not ended.
  if (!s || (s->channel.flags.load() & kWaveChListed)) return;
  // Done before the pending test, so a suspended voice cannot keep the BGM silenced. The count
  // drops only once, even if the suspend has already lowered it.
  VoiceCountDown(s);
  const uint32_t f = s->flags.load();
  if (f & kSoundPending) return;
  if (T().bgm.handle != 0 && T().bgm.handle == s->handle) T().bgm = BGMState{};
  // A slot made by SoundPlay goes with its sound, while a preloaded one only stops playing and can
  // be started again.
  if (f & kSoundFreeAtEnd)
    SlotClear(s);
  else
    s->flags.fetch_and(~kSoundPlaying);
}

void SoundStreamError(plat::Window* window, intptr_t channel, uint32_t code) {
  SoundLockHold lock;
  SoundSlot* s = SlotOfChannel(channel);
  if (!s) return;
  const uint32_t handle = s->handle;
  VoiceCountDown(s);
  const int32_t kind = s->kind;
  // Copied because the slot may be freed while the mutex is let go for the report.
  const std::string name = s->name, path = s->path;
  {
    LockLetGo let;
    if (kind == kSoundBgm) BgmErrorOff(window, path, name, kPlaceStream, static_cast<int>(code), 0);
    if (kind == kSoundVoice) VoiceErrorOff(window, path, name, kPlaceStream, static_cast<int>(code), 0);
  }
  s = SoundSlotFind(handle);
  if (!s) return;
  WaveChannelStop(&s->channel);
  // Looked up once more after the stop. A slot that has become pending in the meantime is left for
  // SoundKindResume.
  s = SoundSlotFind(handle);
  if (!s || (s->flags.load() & kSoundPending)) return;
  if (T().bgm.handle == handle) T().bgm = BGMState{};
  if (s->flags.load() & kSoundFreeAtEnd)
    SlotClear(s);
  else
    s->flags.fetch_and(~kSoundPlaying);
}

// ---- reset ----

void SoundTableReset() {
  SoundLockHold lock;
  SoundTable& t = T();
  for (SoundSlot& s : t.slots) {
    // A slot is skipped only when it has neither a handle nor a channel set up. Voices are not
    // counted down one by one, since the settings with their count are replaced below.
    if (s.handle == 0 && s.channel.Kind() == 0) continue;
    WaveChannelClose(&s.channel);
    s.handle = 0;
    s.name.clear();
    s.path.clear();
    s.flags = 0;
    s.kind = 0;
    s.group = 0;
    s.voiceCounted = false;
    s.channel.caller = 0;
  }
  t.settings = SoundSettings{};
  t.bgm = BGMState{};
  t.sys = SysSESlotTable{};
  for (KindSource& k : t.sources) k = KindSource{};
  // Serials start again at 1, so handles from before the reset can come up a second time and must
  // not be kept.
  t.serial = 0;
  t.hook.store(nullptr);
}

}  // namespace zek
