// Internal to the mixer and the channel module: the mixer mutex, notices, the stream-reader queue and
// the hand-over of channel shuts from the mixer's threads to the stream-reader thread.
#pragma once
#include <cstdint>

namespace zek {

struct WaveChannel;

namespace mixint {

/// Takes the mixer mutex for 160 ms. False (code 5 set) on a time-out: the caller then fails.
bool Lock();
/// Takes it without limit (the output thread).
void LockWait();
void Unlock();

/// Holds the mixer mutex for a scope: by default waits 160 ms and sets code 5 on a time-out (Held()
/// false: the caller fails and changes nothing); kForever waits without limit (the output thread).
class MixLock {
 public:
  enum WaitKind { kTimed, kForever };
  explicit MixLock(WaitKind wait = kTimed);
  ~MixLock();
  MixLock(const MixLock&) = delete;
  MixLock& operator=(const MixLock&) = delete;
  bool Held() const { return held_; }
  /// Gives the mutex up before the end of the scope.
  void Release();

 private:
  bool held_ = false;
};

/// True when notices have somewhere to go (a notify window or a hook).
bool NoticeTarget();
/// Posts a notice to the notify window and the hook.
void NoticePost(uint32_t msg, uintptr_t wParam, intptr_t lParam);
/// Posts a thread message to the stream-reader thread.
void ReaderPost(uint32_t code, uintptr_t wParam, intptr_t lParam);

/// The play position step (frames at 44100 per second per buffer) and the output rate.
int32_t PositionStep();
uint32_t OutputRate();
bool Suspended();

/// Unlinks a listed channel (mutex held). True when it was listed.
bool Unlink(WaveChannel* channel);

/// Hands the shut of an auto-close channel to the stream-reader thread (never blocks); with `postEnd`
/// the end notice follows the shut. Clears the channel's auto-close flag. Mutex held or not.
void ShutDefer(WaveChannel* channel, bool postEnd);
/// Carries out a shut handed over for `channel`, now, on the calling thread (with the end notice when
/// one was asked for). Every channel operation calls it first. Needs the channel-operations lock.
void ShutSettle(WaveChannel* channel);
/// Carries out every shut handed over (release).
void ShutSettleAll();

/// The channel-operations lock: open, shut, rewind, play, stop and close of any channel take it.
void OpsLock();
bool OpsTryLock();
void OpsUnlock();

/// Holds the channel-operations lock for a scope; kTry does not wait (Held() false when another
/// thread has it).
class OpsHold {
 public:
  enum WaitKind { kWait, kTry };
  explicit OpsHold(WaitKind wait = kWait) {
    if (wait == kTry) {
      held_ = OpsTryLock();
    } else {
      OpsLock();
      held_ = true;
    }
  }
  ~OpsHold() {
    if (held_) OpsUnlock();
  }
  OpsHold(const OpsHold&) = delete;
  OpsHold& operator=(const OpsHold&) = delete;
  bool Held() const { return held_; }

 private:
  bool held_ = false;
};

}  // namespace mixint

/// Channel-module work done on the stream-reader thread.
void WaveStreamRefill(WaveChannel* channel, int index);
/// Shuts an open channel at once (the channel-operations lock held).
void WaveChannelShutNow(WaveChannel* channel);
/// Mixes one channel into `out` (mutex held): returns true when it put anything there.
bool WaveChannelMixInto(WaveChannel* channel, uint8_t* out, uint32_t bytes, bool add);

}  // namespace zek
