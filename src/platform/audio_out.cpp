// The audio output service: back-end choice, result texts, the software gain and the headless device
// (paced or stepped, with a capture that can be written as a WAV file).
#include "platform/audio_out.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/audio_out_sdl.h"
#include "platform/audio_queue.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/window.h"

namespace plat {

namespace {
// -1: follow the window back end; else an AudioBackend chosen by AudioBackendSet.
std::atomic<int> g_backend{-1};
}  // namespace

void AudioBackendSet(AudioBackend backend) {
  g_backend.store(static_cast<int>(backend));
}
AudioBackend AudioBackendGet() {
  // The stored value is a choice only when it is 0 or more. At -1 the window back end is asked
  // afresh on each call, so the answer can change until AudioBackendSet fixes it.
  const int b = g_backend.load();
  if (b >= 0) return static_cast<AudioBackend>(b);
  return BackendGet() == Backend::Desktop ? AudioBackend::Desktop : AudioBackend::Headless;
}

std::string AudioResultText(uint32_t result) {
  switch (result) {
    case kAudioOk:
      return "The audio device reported no error.";
    case kAudioFailed:
      return "The audio device reported an error.";
    case kAudioBadDevice:
      return "There is no such audio device.";
    case kAudioNoDriver:
      return "No audio driver could be started.";
    case kAudioBadFormat:
      return "The audio device cannot play this format.";
    case kAudioBadArgument:
      return "A bad argument was given to the audio device.";
    case kAudioNotOpen:
      return "The audio device is not open.";
    case kAudioNoVolume:
      return "The audio device has no volume control.";
    case kAudioBusy:
      return "The audio buffer is still queued.";
    default:
      return "Unknown audio device error " + std::to_string(result) + ".";
  }
}

// Scales each sample towards silence by gain / 65535. In stereo, odd sample indices take the right
// gain; mono uses the left gain alone.
void AudioGainApply(uint8_t* data, uint32_t length, uint16_t bits, uint16_t channels, uint32_t word) {
  const uint32_t left = word & 0xFFFF, right = word >> 16;
  // Full gain on both sides would leave the samples unchanged, so the loop is skipped.
  if (left == 0xFFFF && right == 0xFFFF) return;
  if (bits == 16) {
    const uint32_t n = length / 2;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t g = (channels == 2 && (i & 1)) ? right : left;
      int16_t s;
      std::memcpy(&s, data + 2 * i, 2);
      // The largest product, 32768 * 65535, still fits a signed 32-bit integer. The division
      // rounds towards zero: with gain 32768, 1000 becomes 500 and -1000 becomes -500.
      s = static_cast<int16_t>((static_cast<int32_t>(s) * static_cast<int32_t>(g)) / 65535);
      std::memcpy(data + 2 * i, &s, 2);
    }
  } else {
    for (uint32_t i = 0; i < length; ++i) {
      const uint32_t g = (channels == 2 && (i & 1)) ? right : left;
      // 8-bit PCM is unsigned with silence at 128, so the offset is removed before scaling and put
      // back after. With gain 32768, byte 255 gives 127, then 63, then 191.
      const int32_t s = static_cast<int32_t>(data[i]) - 128;
      data[i] = static_cast<uint8_t>(128 + s * static_cast<int32_t>(g) / 65535);
    }
  }
}

// Later code relies on this check: the pacing thread divides by the frame size and the rate, and
// the sample loops treat whatever is not 16 bits as 8. Both rate limits are themselves accepted.
AudioResult AudioFormatCheck(const AudioFormat& f) {
  if ((f.bits != 8 && f.bits != 16) || (f.channels != 1 && f.channels != 2) || f.rate < 1000 ||
      f.rate > 192000)
    return kAudioBadFormat;
  return kAudioOk;
}

namespace {

// The headless device: buffers wait in a queue; a pacing thread or Step plays them.
class HeadlessDevice;

// State shared by the open device and the control functions, guarded by `m`. Where both locks are
// needed, `m` is taken before the device's m_, so device code must not take `m` while it holds m_.
// `open` does not own the device.
struct HeadlessGlobal {
  std::mutex m;
  HeadlessAudio::Config config;
  HeadlessDevice* open = nullptr;
  std::vector<int16_t> captured;
};
HeadlessGlobal& G() {
  static HeadlessGlobal g;
  return g;
}

class HeadlessDevice : public AudioOut {
 public:
  HeadlessDevice(const AudioFormat& format, MsgQueue* notify, const HeadlessAudio::Config& config)
      : format_(format), notify_(notify), config_(config) {}

  ~HeadlessDevice() override {
    {
      // Setting the flag under m_ means the pacing thread cannot miss it between testing its
      // condition and going to sleep.
      std::lock_guard lk(m_);
      closing_ = true;
      queue_.TakeAll();
    }
    cv_.notify_all();
    // The join lets a buffer in mid-play finish its sleep and post its done notice, so closing can
    // take as long as that buffer lasts. In stepped mode there is no thread to join.
    if (pacer_.joinable()) pacer_.join();
    std::vector<int16_t> captured;
    {
      // Unregistering and copying happen under the registry lock; the file is then written from
      // the copy, so the lock is not held during disk work.
      std::lock_guard lk(G().m);
      if (G().open == this) G().open = nullptr;
      captured = G().captured;
    }
    if (!config_.wavPath.empty()) WavWrite(captured);
    notify_->Post(kAudioNoticeClosed);
  }

  // Kept apart from the constructor so that the device is registered before its thread runs. The
  // opened notice is posted first and so precedes any done notice.
  void Start() {
    notify_->Post(kAudioNoticeOpened);
    if (config_.mode == HeadlessAudio::Mode::Paced) pacer_ = std::thread([this] { PaceLoop(); });
  }

  std::string Name() const override { return "Headless audio"; }
  bool HasVolume() const override { return config_.hasVolume; }

  // A buffer the pacing thread has already taken still plays to its end; the pause holds back the
  // next one.
  uint32_t Pause() override {
    std::lock_guard lk(m_);
    paused_ = true;
    return kAudioOk;
  }
  uint32_t Restart() override {
    {
      std::lock_guard lk(m_);
      paused_ = false;
    }
    cv_.notify_all();
    return kAudioOk;
  }
  uint32_t Reset() override {
    std::deque<AudioBuffer*> back;
    {
      std::lock_guard lk(m_);
      back = queue_.TakeAll();
      // The new count ends a StepOne that is waiting for its buffer to come back, since the reset
      // has overtaken it.
      ++resets_;
    }
    cv_.notify_all();
    for (AudioBuffer* b : back) AudioBufferDonePost(notify_, b);
    return kAudioOk;
  }
  uint32_t Write(AudioBuffer* b) override {
    {
      std::lock_guard lk(m_);
      const uint32_t r = queue_.Push(b);
      if (r != kAudioOk) return r;
      // Counts accepted buffers only, so a refused one cannot satisfy a waiting StepOne.
      ++writes_;
    }
    cv_.notify_all();
    return kAudioOk;
  }
  uint32_t VolumeGet(uint32_t* word) const override {
    if (!config_.hasVolume) return kAudioNoVolume;
    if (!word) return kAudioBadArgument;
    std::lock_guard lk(m_);
    *word = volume_;
    return kAudioOk;
  }
  uint32_t VolumeSet(uint32_t word) override {
    if (!config_.hasVolume) return kAudioNoVolume;
    if (config_.refuseVolume) return kAudioFailed;
    std::lock_guard lk(m_);
    volume_ = word;
    return kAudioOk;
  }

  // Plays the front buffer; with `waitRequeue`, waits until that buffer comes back. False when nothing
  // could be played.
  bool StepOne(uint32_t waitMs) {
    AudioBuffer* b = nullptr;
    uint64_t writesBefore = 0, resetsBefore = 0;
    std::vector<uint8_t> bytes;
    {
      std::lock_guard lk(m_);
      if (paused_ || closing_ || queue_.Empty()) return false;
      b = queue_.PopFront();
      // The samples are copied before the done notice goes out, because the owner may refill the
      // buffer as soon as it has the notice.
      bytes = PlayLocked(b);
      // Both counts are read under the same lock as the pop, so a requeue or reset that follows
      // the notice is seen even if it happens before the wait begins.
      writesBefore = writes_;
      resetsBefore = resets_;
    }
    CaptureAppend(bytes);
    AudioBufferDonePost(notify_, b);
    std::unique_lock lk(m_);
    // PopFront cleared the queued flag, so finding it set again after a new write means this very
    // buffer is back. A timeout, close or reset answers false although the buffer was played and
    // captured.
    return cv_.wait_for(lk, std::chrono::milliseconds(waitMs),
                        [&] {
                          return closing_ || resets_ != resetsBefore ||
                                 (writes_ != writesBefore && (b->flags & kAudioBufferQueued));
                        }) &&
           !closing_ && resets_ == resetsBefore;
  }

  uint32_t QueuedCount() const {
    std::lock_guard lk(m_);
    return static_cast<uint32_t>(queue_.Size());
  }
  uint32_t Volume() const {
    std::lock_guard lk(m_);
    return volume_;
  }

 private:
  // Takes the samples of a buffer just taken off the queue, after the device gain, for the capture.
  // Called with m_ held.
  std::vector<uint8_t> PlayLocked(AudioBuffer* b) {
    // The gain works on a copy, so the owner's bytes stay as written.
    std::vector<uint8_t> bytes(b->data, b->data + b->length);
    AudioGainApply(bytes.data(), b->length, format_.bits, format_.channels, volume_);
    return bytes;
  }

  // Appends played bytes to the capture. Called without m_ (the registry lock comes first).
  void CaptureAppend(const std::vector<uint8_t>& bytes) const {
    if (!config_.capture && config_.wavPath.empty()) return;
    std::lock_guard gl(G().m);
    auto& cap = G().captured;
    if (format_.bits == 16) {
      const size_t n = bytes.size() / 2;
      const size_t at = cap.size();
      cap.resize(at + n);
      std::memcpy(cap.data() + at, bytes.data(), n * 2);
    } else {
      // Widens to 16 bits: 128 becomes 0, 255 becomes 32512 and 0 becomes -32768.
      for (uint8_t v : bytes) cap.push_back(static_cast<int16_t>((static_cast<int>(v) - 128) << 8));
    }
  }

  void PaceLoop() {
    std::unique_lock lk(m_);
    for (;;) {
      cv_.wait(lk, [&] { return closing_ || (!paused_ && !queue_.Empty()); });
      if (closing_) return;
      AudioBuffer* b = queue_.PopFront();
      const uint32_t frameBytes = format_.channels * format_.bits / 8;
      // Play time in whole milliseconds: 17640 bytes of 16-bit stereo at 44100 Hz are 4410 frames,
      // hence 100. The minimum of 1 keeps very short buffers from playing with no delay at all.
      const uint32_t ms = std::max<uint32_t>(1, b->length / frameBytes * 1000 / format_.rate);
      const std::vector<uint8_t> bytes = PlayLocked(b);
      // Unlocked while the buffer plays, so Write, Pause and Reset need not wait for it, and
      // because CaptureAppend takes the registry lock.
      lk.unlock();
      CaptureAppend(bytes);
      Clock::Sleep(ms);
      AudioBufferDonePost(notify_, b);
      lk.lock();
    }
  }

  void WavWrite(const std::vector<int16_t>& samples) const {
    // The file is 16-bit whatever the device format, since the capture has already been widened.
    const uint32_t blockAlign = format_.channels * 2;
    // The cap keeps the RIFF sizes within 32 bits and, being a multiple of 4, ends on a whole
    // frame in mono and stereo.
    const uint32_t dataBytes = static_cast<uint32_t>(std::min<size_t>(samples.size() * 2, 0x7FFF0000u));
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.Bytes("RIFF", 4);
    // The 36 counts what follows this field before the samples: 4 bytes for WAVE, 24 for the
    // format chunk and 8 for the data header.
    w.U32(36 + dataBytes);
    w.Bytes("WAVEfmt ", 8);
    w.U32(16);
    w.U16(1);
    w.U16(format_.channels);
    w.U32(format_.rate);
    w.U32(format_.rate * blockAlign);
    w.U16(static_cast<uint16_t>(blockAlign));
    w.U16(16);
    w.Bytes("data", 4);
    w.U32(dataBytes);
    w.Bytes(samples.data(), dataBytes);
    FileWriteAtomic(config_.wavPath, out);
  }

  const AudioFormat format_;
  MsgQueue* const notify_;
  // A copy, so a later Configure does not alter a device that is already open.
  const HeadlessAudio::Config config_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  AudioQueue queue_;
  bool paused_ = false;
  bool closing_ = false;
  uint32_t volume_ = 0xFFFFFFFFu;
  uint64_t writes_ = 0;
  uint64_t resets_ = 0;
  std::thread pacer_;
};

std::unique_ptr<AudioOut> HeadlessOpen(int32_t deviceId, const AudioFormat& format, MsgQueue* notify,
                                       uint32_t* result) {
  HeadlessAudio::Config config;
  {
    std::lock_guard lk(G().m);
    config = G().config;
    if (G().open) {
      *result = kAudioFailed;  // one headless device at a time
      return nullptr;
    }
  }
  if (config.deviceCount == 0) {
    *result = kAudioNoDriver;
    return nullptr;
  }
  // With a deviceCount of 2, the ids -1, 0 and 1 pass.
  if (deviceId != kAudioDefaultDevice &&
      (deviceId < 0 || static_cast<uint32_t>(deviceId) >= config.deviceCount)) {
    *result = kAudioBadDevice;
    return nullptr;
  }
  auto dev = std::make_unique<HeadlessDevice>(format, notify, config);
  {
    std::lock_guard lk(G().m);
    G().open = dev.get();
    // Cleared here and not at close, so the samples of a closed device can still be read until the
    // next one opens.
    G().captured.clear();
  }
  dev->Start();
  *result = kAudioOk;
  return dev;
}

// Runs `fn` on the open headless device under the registry lock's protection against a close.
template <class Fn>
auto WithOpen(Fn fn, decltype(fn(nullptr)) none) {
  // `fn` runs with the registry lock held and may take the device's m_, but must not call anything
  // that takes the registry lock again.
  std::lock_guard lk(G().m);
  if (!G().open) return none;
  return fn(G().open);
}

}  // namespace

uint32_t AudioDeviceCount() {
  if (AudioBackendGet() == AudioBackend::Desktop) return SdlAudioDeviceCount();
  std::lock_guard lk(G().m);
  return G().config.deviceCount;
}

std::unique_ptr<AudioOut> AudioOut::Open(int32_t deviceId, const AudioFormat& format, MsgQueue* notify,
                                         uint32_t* result) {
  uint32_t dummy = 0;
  // Lets the code below write `*result` without testing for null each time.
  if (!result) result = &dummy;
  if (!notify) {
    *result = kAudioBadArgument;
    return nullptr;
  }
  if (AudioFormatCheck(format) != kAudioOk) {
    *result = kAudioBadFormat;
    return nullptr;
  }
  if (AudioBackendGet() == AudioBackend::Desktop) return SdlAudioOpen(deviceId, format, notify, result);
  return HeadlessOpen(deviceId, format, notify, result);
}

namespace HeadlessAudio {

void Configure(const Config& config) {
  std::lock_guard lk(G().m);
  G().config = config;
}

void ConfigReset() {
  std::lock_guard lk(G().m);
  G().config = Config{};
  G().captured.clear();
}

uint32_t Step(uint32_t count, uint32_t waitMs) {
  uint32_t played = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // The device stays open while a step runs: only its owner closes it, and a test steps from its
    // own thread between the owner's calls.
    HeadlessDevice* dev = nullptr;
    {
      // The lock is released before StepOne, which takes it again in CaptureAppend and would
      // otherwise deadlock.
      std::lock_guard lk(G().m);
      dev = G().open;
    }
    if (!dev || !dev->StepOne(waitMs)) break;
    ++played;
  }
  return played;
}

uint32_t Queued() {
  return WithOpen([](HeadlessDevice* d) { return d->QueuedCount(); }, 0u);
}

std::vector<int16_t> Captured() {
  std::lock_guard lk(G().m);
  return G().captured;
}

void CaptureClear() {
  std::lock_guard lk(G().m);
  G().captured.clear();
}

bool IsOpen() {
  std::lock_guard lk(G().m);
  return G().open != nullptr;
}

uint32_t VolumeWord() {
  // An answer of 0 can mean that no device is open or that both sides are at zero volume; IsOpen
  // tells them apart.
  return WithOpen([](HeadlessDevice* d) { return d->Volume(); }, 0u);
}

}  // namespace HeadlessAudio

}  // namespace plat
