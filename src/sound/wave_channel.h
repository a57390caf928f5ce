// Wave channels: one sound as the mixer plays it, held whole in memory (16-bit PCM; 8-bit data is
// widened and compressed data converted at set-up) or streamed from its file through three rotating
// buffers of three seconds that the stream-reader thread refills. Set-up, open, shut, rewind, play,
// stop, pause, loop and level.
//
// The caller owns the record. Set-up and play/stop run on the caller's thread; while a channel is
// listed its flags, counters and stream state change only under the mixer mutex, and its stream
// buffers change hands only through their events and the refill message.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/memblock.h"
#include "platform/sync.h"
#include "sound/wave_acm.h"

namespace zek {

struct WaveData;

/// WaveChannel flags.
enum WaveChannelFlag : uint32_t {
  kWaveChKindMask = 0xFF,
  kWaveChMemory = 1,   // kind: held in memory
  kWaveChStream = 2,   // kind: streamed
  kWaveChRaw = 0x100,  // the stream is read raw (PCM source)
  kWaveChAcm = 0x200,  // the stream is decoded through the codec
  kWaveChPaused = 0x400000,
  kWaveChLoop = 0x800000,
  kWaveChStreamError = 0x10000000,
  kWaveChAutoClose = 0x20000000,  // opened by play; shut when it ends
  kWaveChOpen = 0x40000000,
  kWaveChListed = 0x80000000,
};

/// The body of a channel held in memory.
struct WaveMemBody {
  uint32_t dataSize = 0;           // bytes, whole frames
  plat::MemId samples = 0;         // owned sample block (0 when empty)
  const uint8_t* start = nullptr;  // while open
  const uint8_t* current = nullptr;
  uint32_t left = 0;
};

/// One of a stream's three buffers.
struct WaveStreamBuffer {
  uint32_t wrap = 0;               // bit 0: the data begins at a loop wrap
  plat::Event ready{true, true};   // manual reset; set: filled and owned by the mixer
  uint32_t fill = 0;               // bytes; 0 = nothing (the end)
  std::atomic<bool> error{false};  // the last refill failed (fill 0, event set)
  std::vector<uint8_t> data;       // buffer size while open
};

/// The body of a streamed channel.
struct WaveStream {
  std::filesystem::path path;
  uint64_t dataOffset = 0;
  uint32_t dataLength = 0;
  uint32_t bufferSize = 0;        // 3 seconds of the mixer-side format
  uint16_t sourceBlockAlign = 0;  // bytes per frame in the file (raw streams)
  bool widen8 = false;            // 8-bit source widened to 16 bits while reading
  WaveStreamBuffer buffers[3];
  int current = 0;
  uint32_t left = 0;
  const uint8_t* pointer = nullptr;
  // Raw reader.
  plat::File file;
  uint64_t filePos = 0;
  uint32_t fileLeft = 0;
  // Codec reader.
  bool acmEnd = false;
  WaveAcm acm;
  // Held by the stream reader around the Set of a buffer's event: the event is still being signalled
  // after its waiter has woken, so the body is freed only after taking this.
  std::mutex signalMutex;
};

/// One sound as the mixer plays it (caller-owned; not copyable).
struct WaveChannel {
  std::atomic<uint32_t> flags{0};
  uint32_t caller = 0;          // the owner's own value
  WaveChannel* next = nullptr;  // play list links (mixer mutex)
  WaveChannel* prev = nullptr;
  int32_t rate = 0;               // 22050 or 44100, of the data the mixer reads
  uint16_t bits = 0;              // of the data the mixer reads (16)
  uint16_t blockAlign = 0;        // of the data the mixer reads
  uint16_t channels = 0;          // 1 or 2
  uint16_t sourceBlockAlign = 0;  // of the source data (loop starts count in these frames)
  std::atomic<uint16_t> volumeIndex{0};
  std::atomic<uint32_t> volumeFactor{0};
  int32_t framesPer40ms = 0;           // 882 at 22050 Hz, 1764 at 44100 Hz
  std::atomic<int32_t> position{0};    // frames at 44100 per second since the start or the last wrap
  std::atomic<int32_t> total{0};       // frames at 44100 per second since the start
  std::atomic<int32_t> loopStart{-1};  // byte offset into the source data, −1 for none
  std::vector<uint8_t> format;         // copy of the source's format block
  std::unique_ptr<WaveMemBody> memory;
  std::unique_ptr<WaveStream> stream;

  WaveChannel() = default;
  WaveChannel(const WaveChannel&) = delete;
  WaveChannel& operator=(const WaveChannel&) = delete;
  ~WaveChannel();
  /// The kind (0 unset, kWaveChMemory, kWaveChStream).
  uint32_t Kind() const { return flags.load() & kWaveChKindMask; }
};

/// Takes over a WaveData (its blocks pass to the channel and the record is emptied). Rate 22050 or
/// 44100 (code 8). PCM 8 or 16 bits is taken as it is (8-bit widened to 16); other formats are
/// converted whole to 16-bit PCM (13 no codec, 14 conversion failed, 6/7 memory). 1 or 0.
int WaveChannelSetData(WaveChannel* channel, WaveData* wave, int volumeIndex);
/// Loads a PCM region of a file whole (8 or 16 bits, 22050 or 44100 Hz; code 8; 9 file). The format
/// block stays the caller's. 1 or 0.
int WaveChannelLoadPcm(WaveChannel* channel, const uint8_t* format, uint32_t formatSize,
                       const std::filesystem::path& path, uint64_t dataOffset, uint32_t dataLength,
                       int volumeIndex);
/// Sets up a channel from a file region: a stream when the region holds more than nine seconds of
/// source, else loaded whole (converted when compressed). Codes 3 (path of 256 characters or more),
/// 8, 9, 13, 14, 6. 1 or 0.
int WaveChannelOpenFile(WaveChannel* channel, const uint8_t* format, uint32_t formatSize,
                        const std::filesystem::path& path, uint64_t dataOffset, uint32_t dataLength,
                        int volumeIndex);
/// Stops the channel and frees its body and format copy; the kind becomes 0.
void WaveChannelClose(WaveChannel* channel);

/// Makes the channel ready to play (locks the samples, or opens the stream's file or codec and makes
/// its buffers). Nothing when already open. 1 or 0.
int WaveChannelOpen(WaveChannel* channel);
/// Undoes WaveChannelOpen (a stream waits for a refill in flight first). Nothing when not open.
void WaveChannelShut(WaveChannel* channel);
/// Puts an open channel back to its start (a stream refills its three buffers). 1 or 0 (code 11 not open).
int WaveChannelRewind(WaveChannel* channel);
/// Starts the channel (flag bit 0: paused); a listed channel restarts from the beginning. 1 or 0.
int WaveChannelPlay(WaveChannel* channel, uint32_t flags);
/// Stops a listed channel with a fade tail and posts the end notice. A channel that is not listed is
/// left alone.
void WaveChannelStop(WaveChannel* channel);
/// Pauses or resumes; answers the previous paused state (0 or 1), or −1 on failure.
int WaveChannelPause(WaveChannel* channel, int on);
/// 1 when paused.
int WaveChannelIsPaused(WaveChannel* channel);
/// Sets the loop start in frames (−1: no loop); answers the previous one in frames or −1.
int WaveChannelLoopSet(WaveChannel* channel, int frames);
/// The loop start in frames or −1.
int WaveChannelLoopGet(WaveChannel* channel);
/// The largest magnitude of the next 100 frames, 0-255 (0 when `onlyRunning` and suspended; code 3 when
/// not listed).
int WaveChannelLevelGet(WaveChannel* channel, int onlyRunning);

}  // namespace zek
