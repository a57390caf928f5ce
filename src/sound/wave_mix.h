// The wave mixer: one output device, six 40 ms buffers, an output thread that mixes the next buffer
// whenever the device hands one back, a stream-reader thread, the play list of channels, the volume
// and 8-bit tables, the fade tail of a stopped channel, suspend and resume, and the mixer's error word.
//
// Threads: the calls below may come from any thread (the scene and window threads); the play list and
// the listed channels are guarded by the mixer mutex (callers wait 160 ms for it; on a time-out the
// operation fails with code 5 and changes nothing). Notices reach the notify window only by Post.
#pragma once
#include <cstdint>
#include <string>

namespace plat {
class Window;
}

namespace zek {

struct WaveChannel;

/// Window messages (lParam the channel): a channel ended or was stopped (wParam 0); a stream could not
/// be read (wParam 9 file, 14 codec). Thread message to the stream reader: refill (wParam buffer 0-2).
inline constexpr uint32_t kWaveChannelEndMsg = 0x704;
inline constexpr uint32_t kWaveStreamErrorMsg = 0x705;
inline constexpr uint32_t kWaveStreamRefillMsg = 0x706;

/// The mixer's error codes (WaveMixError).
enum WaveMixErrorCode : uint32_t {
  kWaveMixOk = 0,
  kWaveMixDevice = 1,    // a device call failed (WaveMixDeviceResult has its result)
  kWaveMixNoVolume = 2,  // the device has no volume control
  kWaveMixArgument = 3,  // bad argument
  kWaveMixNotInit = 4,   // the mixer is not initialised
  kWaveMixSystem = 5,    // a thread, event or lock could not be had (also a mixer-mutex time-out)
  kWaveMixNoMemory = 6,
  kWaveMixMemLock = 7,
  kWaveMixFormat = 8,     // unsupported format (rate, bits, channels)
  kWaveMixFile = 9,       // a file could not be opened, positioned or read
  kWaveMixAlready = 10,   // already initialised
  kWaveMixInternal = 11,  // internal state error (channel not open, mono output)
  kWaveMixNoDevice = 12,  // no output device
  kWaveMixNoCodec = 13,   // no codec for the format (WaveAcmError has more)
  kWaveMixCodec = 14,     // codec conversion failed (WaveAcmError has more)
  kWaveMixWaveFile = 15,  // wave file error (WaveFileError has more)
};

/// The mixer's last error code and the last device result.
uint32_t WaveMixError();
uint32_t WaveMixDeviceResult();
/// Sets the error word (the channel module shares it).
void WaveMixErrorSet(uint32_t code, uint32_t deviceResult = 0);
/// The Shift-JIS text of a code (code 1 takes the device's own text for `deviceResult`).
std::string WaveMixErrorText(uint32_t code, uint32_t deviceResult);

/// 256 volume factors (sample × factor / 65536): 0 silences, 65535 passes samples unchanged.
extern const uint16_t WaveVolumeTable[256];
/// Signed 16-bit values of unsigned 8-bit samples (0 → −32768, 128 → 0, 255 → 32767).
const int16_t* WaveByteTable();
/// Builds the 8-bit table (once; WaveMixInit calls it).
void WaveByteTableInit();

/// Starts the mixer on device `deviceId` (plat::kAudioDefaultDevice for the default) with an output
/// format block (16-bit stereo PCM at 44100 or 22050 Hz only) and the window that gets the notices.
/// Answers 1, or 0 with WaveMixError set and nothing left behind.
int WaveMixInit(plat::Window* notify, int32_t deviceId, const uint8_t* format, uint32_t formatSize);
/// Stops and unlinks every channel (an end notice for each), closes the device, ends the threads.
/// Nothing when not initialised.
void WaveMixRelease();
/// Lets go of the device, keeping the channels (they do not advance). 1 (also when already suspended),
/// 0 when not initialised or the mutex could not be had.
int WaveMixSuspend();
/// Takes the device back. 1 (also when not suspended), 0 when not initialised or on failure.
int WaveMixResume(int32_t deviceId);
/// True between WaveMixInit and WaveMixRelease.
bool WaveMixInitialised();

/// What WaveMixInfo reports.
struct WaveMixInfoRec {
  const void* device = nullptr;
  plat::Window* notify = nullptr;
  const void* outputThread = nullptr;
  const void* readerThread = nullptr;
  uint32_t listed = 0;
  uint32_t initialised = 0;
  uint32_t suspended = 0;
  uint32_t releasing = 0;
  uint32_t bufferMs = 40;
  char deviceName[32] = {};
  uint32_t deviceVolume = 0;  // 1 when the device has a volume
  uint32_t bufferBytes = 0;
  uint32_t channels = 0;
  uint32_t rate = 0;
  uint32_t bits = 0;
};
/// Fills `rec` when `size` is at least sizeof(WaveMixInfoRec). Answers 1 or 0 (code 3).
int WaveMixInfo(WaveMixInfoRec* rec, uint32_t size);
/// Changes the notify window; answers the previous one.
plat::Window* WaveMixNotifySet(plat::Window* window);

/// A receiver of the notices besides the window (tests and tools). It counts as a notify window.
using WaveMixNoticeHook = void (*)(uint32_t msg, uintptr_t wParam, intptr_t lParam);
void WaveMixNoticeHookSet(WaveMixNoticeHook hook);

/// Waits up to `timeoutMs` (real time) until the stream reader has worked through everything queued
/// for it before this call, and what that work queued again. True when it has, or when no mixer runs;
/// false on time-out. For tests and tools that must know all of the reader's notices are out.
bool WaveMixReaderSync(uint32_t timeoutMs);

/// Sets a channel's volume index and factor, or (channel null) the device volume. Answers the index,
/// or −1 (code 3 for an index outside 0-255, 2 no device volume, 4 not initialised, 1 device refused,
/// 5 mutex time-out).
int WaveVolumeSet(WaveChannel* channel, int index);
/// A channel's volume index, or (null) the device volume index.
int WaveVolumeGet(WaveChannel* channel);

/// Links an open, unlisted channel at the head of the play list. 1, or 0 (not open, already listed,
/// mutex time-out).
int WavePlayListAdd(WaveChannel* channel);
/// Unlinks a listed channel. 1, or 0 when it was not listed or the mutex could not be had.
int WavePlayListRemove(WaveChannel* channel);
/// Renders the fade tail of a listed channel that is being stopped (called with the mutex held).
void WaveChannelFadeTail(WaveChannel* channel);
/// Mixes output buffer `index` (0-5) from the play list (called with the mutex held, by the output
/// thread). 1 when anything was mixed, 0 when the buffer is silence.
int WaveMixBuffer(int index);
/// The user word of output buffer `index`: its index in bits 0-30, bit 31 set when its last mix held
/// sound (tests and diagnostics).
uint32_t WaveMixBufferUser(int index);

}  // namespace zek
