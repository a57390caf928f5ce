// Internal to the audio output service: the queue of written buffers that both back ends keep, with the
// rule that a buffer carries kAudioBufferQueued from Write until the device hands it back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/audio_out.h"

namespace plat {

/// Buffers written to a device and not yet handed back, in order. Not locked: the device holds its own
/// lock around every call.
class AudioQueue {
 public:
  /// Queues a buffer. kAudioBadArgument for a null or empty buffer, kAudioBusy while it is still queued.
  uint32_t Push(AudioBuffer* b) {
    if (!b || !b->data || b->length == 0) return kAudioBadArgument;
    if (b->flags & kAudioBufferQueued) return kAudioBusy;
    b->flags |= kAudioBufferQueued;
    items_.push_back(b);
    return kAudioOk;
  }
  bool Empty() const { return items_.empty(); }
  size_t Size() const { return items_.size(); }
  /// The buffer playing or next to play. The queue must not be empty.
  AudioBuffer* Front() const { return items_.front(); }
  /// Takes the front buffer off and clears its flag: the device is done with it. Not empty.
  AudioBuffer* PopFront() {
    AudioBuffer* b = items_.front();
    items_.pop_front();
    b->flags &= ~kAudioBufferQueued;
    return b;
  }
  /// Takes every buffer off, clearing their flags; gives them in order.
  std::deque<AudioBuffer*> TakeAll() {
    std::deque<AudioBuffer*> all;
    all.swap(items_);
    for (AudioBuffer* b : all) b->flags &= ~kAudioBufferQueued;
    return all;
  }

 private:
  std::deque<AudioBuffer*> items_;
};

/// Hands a buffer back to the writer: the done notice with the buffer in lParam.
inline void AudioBufferDonePost(MsgQueue* notify, AudioBuffer* b) {
  notify->Post(kAudioNoticeDone, 0, reinterpret_cast<intptr_t>(b));
}

}  // namespace plat
