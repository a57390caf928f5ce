// The audio output service: a device that plays queued PCM buffers in order and hands each one back to
// its owner's thread queue when it has finished with it. Desktop back end: an SDL2 audio device.
// Headless back end: a fake device that plays at real-time pace or one buffer per test step.
//
// Threads: a device is opened, driven and closed by its owner from any one thread at a time (the mixer
// does it under its own mutex). Buffers belong to the device from Write until their done notice; the
// owner must not touch their bytes in between. Notices are posted to the MsgQueue given at Open.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/thread.h"

namespace plat {

/// The back end the next Open uses: the window back end's kind (headless until BackendInit chooses
/// the desktop), unless AudioBackendSet has chosen one.
enum class AudioBackend { Headless, Desktop };
void AudioBackendSet(AudioBackend backend);
AudioBackend AudioBackendGet();

/// Device results (0 is success). AudioResultText gives a text for each.
enum AudioResult : uint32_t {
  kAudioOk = 0,
  kAudioFailed = 1,       // the back end reported an error
  kAudioBadDevice = 2,    // no such device
  kAudioNoDriver = 3,     // no audio driver could be started
  kAudioBadFormat = 4,    // the format cannot be played
  kAudioBadArgument = 5,  // a null or malformed buffer or argument
  kAudioNotOpen = 6,      // the device is closed
  kAudioNoVolume = 7,     // the device has no volume
  kAudioBusy = 8,         // the buffer is already queued
};

/// A text (ASCII) for a device result.
std::string AudioResultText(uint32_t result);

/// The default device (the system's choice).
inline constexpr int32_t kAudioDefaultDevice = -1;

/// How many output devices there are (0: none).
uint32_t AudioDeviceCount();

/// PCM layout of a device.
struct AudioFormat {
  uint32_t rate = 44100;
  uint16_t channels = 2;
  uint16_t bits = 16;
};

/// A buffer to play. The owner keeps it alive until its done notice (or the device's close).
struct AudioBuffer {
  uint8_t* data = nullptr;
  uint32_t length = 0;  // bytes; whole frames
  uint32_t user = 0;    // the owner's word, untouched by the device
  uint32_t flags = 0;   // kAudioBufferQueued while the device holds it
};
inline constexpr uint32_t kAudioBufferQueued = 1;

/// Notices posted to the owner's queue (lParam the buffer for kAudioNoticeDone).
enum AudioNotice : uint32_t {
  kAudioNoticeOpened = 0xA0D10001,
  kAudioNoticeDone = 0xA0D10002,
  kAudioNoticeClosed = 0xA0D10003,
};

/// An open output device. Destroying it closes it (queued buffers are dropped without notices; the
/// closed notice is posted).
class AudioOut {
 public:
  /// Opens device `deviceId` (kAudioDefaultDevice or 0..count-1) for `format` (PCM 8 or 16 bits, 1 or 2
  /// channels). Notices go to `notify`, which must outlive the device. The device starts running.
  /// nullptr with `*result` set on failure.
  static std::unique_ptr<AudioOut> Open(int32_t deviceId, const AudioFormat& format, MsgQueue* notify,
                                        uint32_t* result);
  virtual ~AudioOut() = default;

  /// The device's name (up to 31 characters).
  virtual std::string Name() const = 0;
  /// True when the device has a volume (both back ends apply it as a software gain).
  virtual bool HasVolume() const = 0;
  /// Stops taking samples from the queue (the position holds).
  virtual uint32_t Pause() = 0;
  /// Goes on after Pause.
  virtual uint32_t Restart() = 0;
  /// Stops playing and hands every queued buffer back (a done notice for each, in queue order).
  virtual uint32_t Reset() = 0;
  /// Queues a buffer behind the others.
  virtual uint32_t Write(AudioBuffer* buffer) = 0;
  /// The volume word: left in bits 0-15, right in bits 16-31 (0xFFFF full).
  virtual uint32_t VolumeGet(uint32_t* word) const = 0;
  virtual uint32_t VolumeSet(uint32_t word) = 0;
};

/// Control of the headless back end (tests).
namespace HeadlessAudio {

/// How the headless device plays.
enum class Mode {
  Paced,    // a thread plays each buffer for its duration on plat::Clock
  Stepped,  // nothing plays until Step
};

/// The headless back end's settings, taken by the next Open.
struct Config {
  Mode mode = Mode::Paced;
  uint32_t deviceCount = 1;  // 0: there is no device
  bool hasVolume = true;
  bool refuseVolume = false;  // VolumeSet fails with kAudioFailed
  std::string wavPath;        // when set, what was played is written there as a WAV file at close
  bool capture = true;        // keep what was played for Captured (always kept while wavPath is set); a
                              // run of the program turns it off, as its sound would pile up unread
};
void Configure(const Config& config);
/// Puts the default settings back and forgets what was captured.
void ConfigReset();

/// Plays the next `count` buffers of the open stepped device, one at a time: each is captured, handed
/// back, and the call waits (up to `waitMs` of real time) until its owner has queued it again. Answers
/// how many were played (fewer when the device is paused, empty, closed or the wait ran out).
uint32_t Step(uint32_t count = 1, uint32_t waitMs = 5000);
/// Buffers queued on the open device (0 when none is open).
uint32_t Queued();
/// Every sample played since the last Open or CaptureClear (16-bit output as samples; 8-bit widened).
std::vector<int16_t> Captured();
void CaptureClear();
/// True while a headless device is open.
bool IsOpen();
/// The volume word the open device holds.
uint32_t VolumeWord();

}  // namespace HeadlessAudio

}  // namespace plat
