// The desktop audio back end: an SDL2 audio device whose callback (on SDL's audio thread) copies the
// queued buffers into the stream in order and posts a done notice for each buffer it has finished.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/audio_out_sdl.h"
#include "platform/audio_queue.h"

namespace plat {

namespace {

std::mutex g_sdlInitMutex;

bool SdlAudioStart() {
  std::lock_guard lk(g_sdlInitMutex);
  if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

class SdlDevice : public AudioOut {
 public:
  SdlDevice(const AudioFormat& format, MsgQueue* notify) : format_(format), notify_(notify) {}

  ~SdlDevice() override {
    if (dev_) {
      SDL_PauseAudioDevice(dev_, 1);
      SDL_CloseAudioDevice(dev_);  // waits for a callback in progress
    }
    {
      std::lock_guard lk(m_);
      queue_.TakeAll();
    }
    notify_->Post(kAudioNoticeClosed);
  }

  uint32_t OpenDevice(int32_t deviceId) {
    const char* name = nullptr;
    if (deviceId != kAudioDefaultDevice) {
      const int n = SDL_GetNumAudioDevices(0);
      if (deviceId < 0 || deviceId >= n) return kAudioBadDevice;
      name = SDL_GetAudioDeviceName(deviceId, 0);
      if (!name) return kAudioBadDevice;
    }
    name_ = name ? std::string(name).substr(0, 31) : std::string("Default audio device");
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format_.rate);
    want.format = format_.bits == 16 ? AUDIO_S16LSB : AUDIO_U8;
    want.channels = static_cast<Uint8>(format_.channels);
    want.samples = 1024;
    want.callback = &SdlDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    dev_ = SDL_OpenAudioDevice(name, 0, &want, &have, 0);  // SDL converts to the hardware's format
    if (dev_ == 0) return kAudioFailed;
    notify_->Post(kAudioNoticeOpened);
    SDL_PauseAudioDevice(dev_, 0);
    return kAudioOk;
  }

  std::string Name() const override { return name_; }
  bool HasVolume() const override { return true; }

  uint32_t Pause() override {
    SDL_PauseAudioDevice(dev_, 1);
    return kAudioOk;
  }
  uint32_t Restart() override {
    SDL_PauseAudioDevice(dev_, 0);
    return kAudioOk;
  }
  uint32_t Reset() override {
    std::deque<AudioBuffer*> back;
    {
      std::lock_guard lk(m_);
      back = queue_.TakeAll();
      offset_ = 0;
    }
    for (AudioBuffer* b : back) AudioBufferDonePost(notify_, b);
    return kAudioOk;
  }
  uint32_t Write(AudioBuffer* b) override {
    std::lock_guard lk(m_);
    return queue_.Push(b);
  }
  uint32_t VolumeGet(uint32_t* word) const override {
    if (!word) return kAudioBadArgument;
    std::lock_guard lk(m_);
    *word = volume_;
    return kAudioOk;
  }
  uint32_t VolumeSet(uint32_t word) override {
    std::lock_guard lk(m_);
    volume_ = word;
    return kAudioOk;
  }

 private:
  static void Callback(void* userdata, Uint8* stream, int len) {
    static_cast<SdlDevice*>(userdata)->Fill(stream, static_cast<uint32_t>(len));
  }

  // Copies queued bytes into the stream (silence where the queue runs dry) and hands back every buffer
  // it used up.
  void Fill(uint8_t* stream, uint32_t len) {
    const uint8_t silence = format_.bits == 16 ? 0 : 128;
    uint32_t done = 0;
    std::lock_guard lk(m_);
    while (done < len && !queue_.Empty()) {
      AudioBuffer* b = queue_.Front();
      const uint32_t n = std::min(len - done, b->length - offset_);
      std::memcpy(stream + done, b->data + offset_, n);
      done += n;
      offset_ += n;
      if (offset_ >= b->length) {
        AudioBufferDonePost(notify_, queue_.PopFront());
        offset_ = 0;
      }
    }
    if (done < len) std::memset(stream + done, silence, len - done);
    AudioGainApply(stream, len, format_.bits, format_.channels, volume_);
  }

  const AudioFormat format_;
  MsgQueue* const notify_;
  SDL_AudioDeviceID dev_ = 0;
  std::string name_;
  mutable std::mutex m_;
  AudioQueue queue_;
  uint32_t offset_ = 0;  // bytes of the front buffer already played
  uint32_t volume_ = 0xFFFFFFFFu;
};

}  // namespace

uint32_t SdlAudioDeviceCount() {
  if (!SdlAudioStart()) return 0;
  const int n = SDL_GetNumAudioDevices(0);
  // -1: SDL cannot list the devices, but the default one may still open.
  return n < 0 ? 1u : static_cast<uint32_t>(n);
}

std::unique_ptr<AudioOut> SdlAudioOpen(int32_t deviceId, const AudioFormat& format, MsgQueue* notify,
                                       uint32_t* result) {
  if (!SdlAudioStart()) {
    *result = kAudioNoDriver;
    return nullptr;
  }
  auto dev = std::make_unique<SdlDevice>(format, notify);
  *result = dev->OpenDevice(deviceId);
  if (*result != kAudioOk) return nullptr;
  return dev;
}

}  // namespace plat
