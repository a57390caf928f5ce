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

}  // namespace mixint

/// Channel-module work done on the stream-reader thread.
void WaveStreamRefill(WaveChannel* channel, int index);
/// Shuts an open channel at once (the channel-operations lock held).
void WaveChannelShutNow(WaveChannel* channel);
/// Mixes one channel into `out` (mutex held): returns true when it put anything there.
bool WaveChannelMixInto(WaveChannel* channel, uint8_t* out, uint32_t bytes, bool add);

}  // namespace zek
