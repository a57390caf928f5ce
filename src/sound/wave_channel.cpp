// Wave channels: set-up from a WaveData or a file region, open, shut, rewind, play, stop, pause, loop and
// level, and the stream-reader thread's refill of a stream buffer.
#include "sound/wave_channel.h"

#include <algorithm>
#include <cstring>

#include "base/file_lock.h"
#include "sound/wave_file.h"
#include "sound/wave_mix.h"
#include "sound/wave_mix_internal.h"

namespace zek {

namespace {

// Turns sound data into channels that the mixer reads as 16-bit PCM at 22050 or 44100 frames per
// second. Data from a WaveData, and files of up to nine seconds, are converted whole into memory;
// longer files stream through buffers that WaveStreamRefill tops up. A channel is set up, opened,
// rewound, which fills its first buffers, and then put on the play list; WaveChannelPlay does the
// last three steps itself. Where both locks are needed, the operations lock is taken before the
// mixer mutex. The flags are atomic because the reader thread changes them too.
constexpr size_t kPathMax = 4096;
// The longest wait for one buffer's ready event, 20 seconds. When it runs out the caller goes on,
// so three stuck buffers can hold it for a minute.
constexpr uint32_t kEventWaitMs = 20000;
// Ceiling for one converted block. It lies below 2^31, so the 32-bit read sizes in ConvertWhole
// cannot overflow.
constexpr uint64_t kMemoryMax = 0x7FFF0000u;

// Holds the channel-operations lock for a scope and first carries out a shut handed over for the channel.
class Ops {
 public:
  // The member `hold_` is constructed before this body runs, so the pending shut is carried out
  // with the lock already held. A null channel just takes the lock.
  explicit Ops(WaveChannel* ch) {
    if (ch) mixint::ShutSettle(ch);
  }
  Ops(const Ops&) = delete;
  Ops& operator=(const Ops&) = delete;

 private:
  mixint::OpsHold hold_;
};

// Holds the file-access lock for a scope.
class FileHold {
 public:
  // The value WaveFileLock returned is kept, because WaveFileUnlock needs it back.
  FileHold() : r_(WaveFileLock()) {}
  ~FileHold() { WaveFileUnlock(r_); }
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;

 private:
  uint32_t r_;
};

// Records the mixer error and gives 0, so a failing check can return it directly. Callers whose
// failure answer is -1 add that after a comma.
int Fail(uint32_t code) {
  WaveMixErrorSet(code);
  return 0;
}

// Puts a channel back to "unset" (kind 0, nothing held) without touching what it held.
void ChannelUnset(WaveChannel* ch) {
  // Clearing the flags also drops the loop flag, and loopStart goes back to -1, so a loop has to
  // be set after the set-up, not before it.
  ch->flags = 0;
  ch->next = ch->prev = nullptr;
  ch->rate = 0;
  ch->bits = ch->blockAlign = ch->channels = ch->sourceBlockAlign = 0;
  ch->framesPer40ms = 0;
  ch->position = 0;
  ch->total = 0;
  ch->loopStart = -1;
  ch->format.clear();
  ch->memory.reset();
  if (ch->stream) {
    // The reader may still be inside the Set that woke the last wait.
    { std::lock_guard lk(ch->stream->signalMutex); }
    // The guard's scope has to end before this, because the mutex it locks lives in the stream
    // being destroyed.
    ch->stream.reset();
  }
}

// Fields every set-up gives the channel: what the mixer reads is 16-bit PCM.
void ChannelFields(WaveChannel* ch, uint32_t rate, uint16_t channels, uint16_t sourceBlockAlign,
                   int volumeIndex) {
  ch->rate = static_cast<int32_t>(rate);
  ch->bits = 16;
  ch->channels = channels;
  // The frame size after widening, for example 4 bytes for stereo, while sourceBlockAlign keeps
  // the frame or block size of the source for the loop calls.
  ch->blockAlign = static_cast<uint16_t>(channels * 2);
  ch->sourceBlockAlign = sourceBlockAlign;
  // 40 ms of frames: 44100 * 0.04 = 1764 and 22050 * 0.04 = 882. The set-up calls let no other
  // rate through.
  ch->framesPer40ms = rate == 44100 ? 1764 : 882;
  // Clamped to 0-255 because it indexes the volume table: 300 becomes 255 and -5 becomes 0.
  const int v = volumeIndex > 254 ? 255 : (volumeIndex < 0 ? 0 : volumeIndex);
  ch->volumeIndex = static_cast<uint16_t>(v);
  ch->volumeFactor = WaveVolumeTable[v];
  ch->position = 0;
  ch->total = 0;
  ch->loopStart = -1;
}

// Widens unsigned 8-bit samples to signed 16 bits through the 8-bit table.
void Widen8(const uint8_t* src, uint32_t n, uint8_t* dst) {
  // `src` may be the upper half of `dst`, as in RawRead. Going upwards, each write reaches at most
  // the byte just read: with n = 4, step 3 reads byte 7 and then writes bytes 6 and 7. Going
  // downwards would destroy samples not yet read.
  const int16_t* t = WaveByteTable();
  for (uint32_t i = 0; i < n; ++i) {
    const int16_t v = t[src[i]];
    std::memcpy(dst + 2 * i, &v, 2);
  }
}

// Makes a memory body from 16-bit sample bytes (copied into a new block).
int MemoryBodyMake(WaveChannel* ch, const uint8_t* data, uint32_t size) {
  auto body = std::make_unique<WaveMemBody>();
  body->dataSize = size;
  if (size > 0) {
    // Size 0 allocates nothing and leaves `samples` at 0, a valid empty body which WaveChannelOpen
    // handles.
    body->samples = plat::MemAlloc(size);
    if (!body->samples) return Fail(kWaveMixNoMemory);
    uint8_t* p = plat::MemLock(body->samples);
    if (!p) {
      plat::MemFree(body->samples);
      return Fail(kWaveMixMemLock);
    }
    std::memcpy(p, data, size);
    plat::MemUnlock(body->samples);
  }
  // The channel is changed only once the copy has succeeded; the plain assignment to the flags
  // clears the other bits as well.
  ch->memory = std::move(body);
  ch->flags = kWaveChMemory;
  return 1;
}

// Takes PCM bytes of the source layout into a memory body: cut to whole frames, 8-bit widened.
int MemoryBodyFromPcm(WaveChannel* ch, const uint8_t* data, uint32_t size, uint16_t bits, uint16_t channels) {
  // Callers must have checked that there are 8 or 16 bits and at least one channel, since the
  // frame size is a divisor. For 16-bit stereo it is 4, and 1003 bytes are cut to 1000.
  const uint32_t frame = static_cast<uint32_t>(bits / 8) * channels;
  size -= size % frame;
  if (bits == 16) return MemoryBodyMake(ch, data, size);
  std::vector<uint8_t> wide;
  try {
    wide.resize(static_cast<size_t>(size) * 2);
  } catch (...) {
    return Fail(kWaveMixNoMemory);
  }
  Widen8(data, size, wide.data());
  return MemoryBodyMake(ch, wide.data(), static_cast<uint32_t>(wide.size()));
}

// Reads a file region whole (under the file-access lock).
int RegionRead(const std::filesystem::path& path, uint64_t offset, uint32_t length,
               std::vector<uint8_t>& out) {
  try {
    // The memory is taken before the file-access lock, so other users of the lock do not wait for
    // the allocation.
    out.resize(length);
  } catch (...) {
    return Fail(kWaveMixNoMemory);
  }
  FileHold hold;
  plat::File f;
  if (!f.Open(path) || !f.Seek(offset) || !f.ReadExact(out.data(), length)) return Fail(kWaveMixFile);
  return 1;
}

// Maps a failed codec call to the mixer's codes.
uint32_t CodecCode() {
  // Reads this thread's last codec error, so it has to be called straight after the failure,
  // before another codec call can replace it.
  const uint32_t c = WaveAcmError().code;
  if (c == kWaveAcmNoDriver) return kWaveMixNoCodec;
  if (c == 0x1002) return kWaveMixNoMemory;
  return kWaveMixCodec;
}

// The 18-byte 16-bit PCM target of a conversion.
std::vector<uint8_t> PcmTarget(uint32_t rate, uint16_t channels) {
  std::vector<uint8_t> t(kWaveFormatExSize);
  WaveFormatPcm(t.data(), rate, 16, channels > 1 ? 1 : 0);
  return t;
}

// Reads a whole conversion into memory: the block starts at (whole seconds of source + 1) seconds of
// output and grows by a second whenever a read fills it.
int ConvertWhole(WaveAcm& acm, uint32_t sourceLength, uint32_t sourceByteRate, uint32_t outByteRate,
                 bool lockFile, std::vector<uint8_t>& out) {
  // The seconds are rounded up and one is added: 100000 source bytes at 11025 per second give 10 +
  // 1 seconds, which at 88200 output bytes per second is 970200. The source byte rate must not be
  // 0.
  uint64_t cap = (static_cast<uint64_t>(sourceLength) + sourceByteRate - 1) / sourceByteRate + 1;
  cap *= outByteRate;
  uint64_t produced = 0;
  for (;;) {
    if (cap > kMemoryMax) return Fail(kWaveMixNoMemory);
    try {
      out.resize(static_cast<size_t>(cap));
    } catch (...) {
      return Fail(kWaveMixNoMemory);
    }
    const uint32_t want = static_cast<uint32_t>(cap - produced);
    uint32_t count = want;
    int ok;
    if (lockFile) {
      // The lock is held for one read at a time and let go while the block grows.
      FileHold hold;
      ok = WaveAcmRead(&acm, out.data() + produced, &count);
    } else {
      ok = WaveAcmRead(&acm, out.data() + produced, &count);
    }
    if (!ok) return Fail(CodecCode());
    produced += count;
    // A short count means the source has ended. A block filled exactly says nothing about the end,
    // so it grows and another read is tried, which may bring 0 bytes.
    if (count < want) break;
    cap += outByteRate;
  }
  out.resize(static_cast<size_t>(produced));
  return 1;
}

bool RateOk(uint32_t rate) {
  return rate == 22050 || rate == 44100;
}

// Refill of a raw stream buffer from the file: `readSize` source bytes at most. False on a read failure.
bool RawRead(WaveChannel* ch, WaveStreamBuffer& b, bool markWrap) {
  WaveStream& s = *ch->stream;
  // 8-bit data doubles in size when widened, so just half a buffer of it is read.
  const uint32_t readSize = s.widen8 ? s.bufferSize / 2 : s.bufferSize;
  // The jump back happens at the refill after the data ran out, so the buffer before it may be
  // short and the new one begins exactly at the loop start.
  if (s.fileLeft == 0 && (ch->flags.load() & kWaveChLoop)) {
    int64_t ls = ch->loopStart.load();
    // A loop start outside the data falls back to its beginning. Otherwise, with data at offset
    // 44, 500000 bytes long, and a loop start of 8000, reading goes on at 8044 with 492000 bytes
    // left.
    if (ls < 0 || ls >= s.dataLength) ls = 0;
    s.filePos = s.dataOffset + static_cast<uint64_t>(ls);
    s.fileLeft = s.dataLength - static_cast<uint32_t>(ls);
    if (markWrap) b.wrap |= 1;
  }
  const uint32_t n = std::min(readSize, s.fileLeft);
  if (n == 0) {
    b.fill = 0;
    return true;
  }
  // 8-bit bytes go into the upper half of the buffer so that they can be widened in place towards
  // its start.
  uint8_t* dst = s.widen8 ? b.data.data() + readSize : b.data.data();
  bool ok;
  {
    FileHold hold;
    // The position is sought before each read from filePos, which is advanced only on success, so
    // a failed read leaves the bookkeeping where it was.
    ok = s.file.IsOpen() && s.file.Seek(s.filePos) && s.file.ReadExact(dst, n);
  }
  if (!ok) return false;
  s.filePos += n;
  s.fileLeft -= n;
  if (s.widen8) Widen8(dst, n, b.data.data());
  b.fill = s.widen8 ? 2 * n : n;
  return true;
}

// Refill of a codec stream buffer. False on a codec failure.
bool AcmRead(WaveChannel* ch, WaveStreamBuffer& b, bool markWrap) {
  WaveStream& s = *ch->stream;
  // Once the end is reached without a loop, later refills come back empty at once and leave the
  // codec alone.
  if (s.acmEnd) {
    b.fill = 0;
    return true;
  }
  FileHold hold;
  uint32_t count = s.bufferSize;
  if (!WaveAcmRead(&s.acm, b.data.data(), &count)) return false;
  // Only an empty read marks the end; a short one is handed on as it is, and the next refill finds
  // the 0. With the loop flag set, the codec restarts at the beginning of the region, as it cannot
  // be placed at loopStart here.
  if (count == 0) {
    if (ch->flags.load() & kWaveChLoop) {
      if (!WaveAcmRewind(&s.acm)) return false;
      count = s.bufferSize;
      if (!WaveAcmRead(&s.acm, b.data.data(), &count)) return false;
      if (count > 0 && markWrap) b.wrap |= 1;
    } else {
      s.acmEnd = true;
    }
  }
  b.fill = count;
  return true;
}

}  // namespace

WaveChannel::~WaveChannel() {
  if (Kind() != 0 || (flags.load() & (kWaveChOpen | kWaveChListed))) WaveChannelClose(this);
}

// ---- set-up ----

int WaveChannelSetData(WaveChannel* ch, WaveData* wave, int volumeIndex) {
  if (!ch || !wave || !wave->format) return Fail(kWaveMixArgument);
  // Close takes the operations lock itself and releases what the channel held; ChannelUnset below
  // then starts from an empty record.
  if (ch->Kind() != 0) WaveChannelClose(ch);
  Ops ops(ch);
  ChannelUnset(ch);
  std::vector<uint8_t> fmt;
  {
    const uint8_t* p = plat::MemLock(wave->format);
    if (!p) return Fail(kWaveMixMemLock);
    // The smaller of the stated size and the real block size is used, so a formatSize that is too
    // large cannot read past the block.
    const size_t size = std::min<size_t>(wave->formatSize, plat::MemSize(wave->format));
    fmt.assign(p, p + size);
    plat::MemUnlock(wave->format);
  }
  WaveFormat f;
  if (!WaveFormatUsable(fmt.data(), fmt.size()) || !WaveFormatParse(fmt.data(), fmt.size(), f) ||
      !RateOk(f.rate))
    return Fail(kWaveMixFormat);
  const uint8_t* samples = nullptr;
  uint32_t sampleSize = 0;
  if (wave->samples) {
    samples = plat::MemLock(wave->samples);
    if (!samples) return Fail(kWaveMixMemLock);
    sampleSize = static_cast<uint32_t>(std::min<size_t>(wave->sampleSize, plat::MemSize(wave->samples)));
  }
  // Each way out after the samples are locked has to go through this; it does nothing when there
  // were no samples.
  auto unlockSamples = [&] {
    if (samples) plat::MemUnlock(wave->samples);
  };
  int ok;
  if (f.tag == kWaveTagPcm) {
    if (f.bits != 8 && f.bits != 16) {
      unlockSamples();
      return Fail(kWaveMixFormat);
    }
    ok = MemoryBodyFromPcm(ch, samples, sampleSize, f.bits, f.channels);
    if (ok)
      ChannelFields(ch, f.rate, f.channels, static_cast<uint16_t>(f.bits / 8 * f.channels), volumeIndex);
  } else {
    if (!WaveAcmQuery(fmt.data(), static_cast<uint32_t>(fmt.size()), nullptr, 0)) {
      unlockSamples();
      return Fail(kWaveMixNoCodec);
    }
    const uint16_t outChannels = f.channels > 1 ? 2 : 1;
    const std::vector<uint8_t> target = PcmTarget(f.rate, outChannels);
    WaveAcm acm;
    std::vector<uint8_t> pcm;
    static const uint8_t kEmpty = 0;
    ok = WaveAcmOpen(&acm, kWaveAcmMemory, nullptr, samples ? samples : &kEmpty, 0, sampleSize, fmt.data(),
                     static_cast<uint32_t>(fmt.size()), target.data(), static_cast<uint32_t>(target.size()));
    if (!ok) {
      WaveMixErrorSet(CodecCode());
    } else {
      // The output rate is frames times channels times 2 bytes, so 22050 stereo is 88200 bytes per
      // second. No file lock is needed for a memory source.
      ok = ConvertWhole(acm, sampleSize, f.byteRate, f.rate * outChannels * 2, false, pcm);
      WaveAcmClose(&acm);
      if (ok) ok = MemoryBodyFromPcm(ch, pcm.data(), static_cast<uint32_t>(pcm.size()), 16, outChannels);
      if (ok) ChannelFields(ch, f.rate, outChannels, static_cast<uint16_t>(outChannels * 2), volumeIndex);
    }
  }
  unlockSamples();
  if (!ok) {
    ChannelUnset(ch);
    return 0;
  }
  // Up to this point a failure leaves the blocks of `wave` with the caller; from here on the
  // record is used up.
  ch->format = std::move(fmt);
  // The channel holds what it needs; the record's blocks go.
  WaveDataFree(wave);
  wave->formatSize = wave->sampleSize = 0;
  wave->format = wave->samples = 0;
  WaveMixErrorSet(kWaveMixOk);
  return 1;
}

int WaveChannelLoadPcm(WaveChannel* ch, const uint8_t* format, uint32_t formatSize,
                       const std::filesystem::path& path, uint64_t dataOffset, uint32_t dataLength,
                       int volumeIndex) {
  if (!ch || !format) return Fail(kWaveMixArgument);
  if (ch->Kind() != 0) WaveChannelClose(ch);
  Ops ops(ch);
  ChannelUnset(ch);
  WaveFormat f;
  if (!WaveFormatUsable(format, formatSize) || !WaveFormatParse(format, formatSize, f) ||
      f.tag != kWaveTagPcm || (f.bits != 8 && f.bits != 16) || !RateOk(f.rate))
    return Fail(kWaveMixFormat);
  const uint32_t frame = static_cast<uint32_t>(f.bits / 8) * f.channels;
  std::vector<uint8_t> data;
  // The length is cut to whole frames before the read, so a trailing part of a frame is not even
  // fetched. RegionRead has set the error, and the channel is already unset.
  if (!RegionRead(path, dataOffset, dataLength - dataLength % frame, data)) return 0;
  if (!MemoryBodyFromPcm(ch, data.data(), static_cast<uint32_t>(data.size()), f.bits, f.channels)) {
    ChannelUnset(ch);
    return 0;
  }
  ChannelFields(ch, f.rate, f.channels, static_cast<uint16_t>(frame), volumeIndex);
  ch->format.assign(format, format + formatSize);
  WaveMixErrorSet(kWaveMixOk);
  return 1;
}

int WaveChannelOpenFile(WaveChannel* ch, const uint8_t* format, uint32_t formatSize,
                        const std::filesystem::path& path, uint64_t dataOffset, uint32_t dataLength,
                        int volumeIndex) {
  if (!ch || !format || path.native().size() >= kPathMax) return Fail(kWaveMixArgument);
  WaveFormat f;
  // The arguments and the format are checked before the old contents are closed, so a call refused
  // here leaves the channel as it was.
  if (!WaveFormatUsable(format, formatSize) || !WaveFormatParse(format, formatSize, f) || !RateOk(f.rate))
    return Fail(kWaveMixFormat);
  const bool pcm = f.tag == kWaveTagPcm;
  if (pcm && f.bits != 8 && f.bits != 16) return Fail(kWaveMixFormat);
  if (!pcm && !WaveAcmQuery(format, formatSize, nullptr, 0))
    return Fail(WaveAcmError().code == kWaveAcmNoDriver ? kWaveMixNoCodec : kWaveMixCodec);
  // More than nine seconds by the source byte rate is streamed: for 16-bit stereo at 44100, 176400
  // bytes per second, that is above 1587600 bytes. The product is formed in 64 bits so that a
  // large byte rate cannot wrap.
  const bool streamed = static_cast<uint64_t>(dataLength) > 9ull * f.byteRate;
  if (!streamed) {
    if (pcm) return WaveChannelLoadPcm(ch, format, formatSize, path, dataOffset, dataLength, volumeIndex);
    if (ch->Kind() != 0) WaveChannelClose(ch);
    Ops ops(ch);
    ChannelUnset(ch);
    const uint16_t outChannels = f.channels > 1 ? 2 : 1;
    const std::vector<uint8_t> target = PcmTarget(f.rate, outChannels);
    WaveAcm acm;
    int ok;
    {
      // The file lock covers just the opening; ConvertWhole takes it again for each read.
      FileHold hold;
      ok = WaveAcmOpen(&acm, kWaveAcmFile, &path, nullptr, dataOffset, dataLength, format, formatSize,
                       target.data(), static_cast<uint32_t>(target.size()));
    }
    if (!ok) {
      const uint32_t c = WaveAcmError().code;
      return Fail(c == 0x1004 || c == 0x1005 || c == 0x1006 ? kWaveMixFile : CodecCode());
    }
    std::vector<uint8_t> out;
    ok = ConvertWhole(acm, dataLength, f.byteRate, f.rate * outChannels * 2, true, out);
    WaveAcmClose(&acm);
    if (ok) ok = MemoryBodyFromPcm(ch, out.data(), static_cast<uint32_t>(out.size()), 16, outChannels);
    if (!ok) {
      ChannelUnset(ch);
      return 0;
    }
    ChannelFields(ch, f.rate, outChannels, static_cast<uint16_t>(outChannels * 2), volumeIndex);
    ch->format.assign(format, format + formatSize);
    WaveMixErrorSet(kWaveMixOk);
    return 1;
  }
  if (ch->Kind() != 0) WaveChannelClose(ch);
  Ops ops(ch);
  ChannelUnset(ch);
  const uint16_t outChannels = pcm ? f.channels : (f.channels > 1 ? 2 : 1);
  // A streamed set-up only records where the data lies. The file is opened and the buffers
  // allocated in WaveChannelOpen.
  auto s = std::make_unique<WaveStream>();
  s->path = path;
  s->dataOffset = dataOffset;
  s->dataLength = dataLength;
  // Three seconds of output per buffer: stereo at 44100 gives 4 * 44100 * 3 = 529200 bytes, a
  // whole number of frames. The three buffers filled by a rewind thus hold up to nine seconds.
  s->bufferSize = static_cast<uint32_t>(outChannels * 2) * f.rate * 3;
  s->sourceBlockAlign = pcm ? static_cast<uint16_t>(f.bits / 8 * f.channels) : f.blockAlign;
  s->widen8 = pcm && f.bits == 8;
  ch->stream = std::move(s);
  ch->flags = kWaveChStream | (pcm ? kWaveChRaw : kWaveChAcm);
  ChannelFields(ch, f.rate, outChannels, pcm ? static_cast<uint16_t>(f.bits / 8 * f.channels) : f.blockAlign,
                volumeIndex);
  ch->format.assign(format, format + formatSize);
  WaveMixErrorSet(kWaveMixOk);
  return 1;
}

void WaveChannelClose(WaveChannel* ch) {
  if (!ch) return;
  Ops ops(ch);
  // Stop takes the operations lock again inside this hold, so that lock has to allow nesting on
  // one thread.
  if (ch->flags.load() & kWaveChListed) WaveChannelStop(ch);
  if (ch->flags.load() & kWaveChListed) {
    // The stop could not take the mixer mutex; unlink at any cost before the record goes.
    const mixint::MixLock lock(mixint::MixLock::kForever);
    mixint::Unlink(ch);
  }
  // The order matters: off the play list first, then the shut that unlocks the samples, then the
  // free, and last ChannelUnset, which drops the body that names the block.
  WaveChannelShutNow(ch);
  if (ch->memory && ch->memory->samples) plat::MemFree(ch->memory->samples);
  ChannelUnset(ch);
}

// ---- open, shut, rewind ----

int WaveChannelOpen(WaveChannel* ch) {
  if (!ch) return Fail(kWaveMixArgument);
  Ops ops(ch);
  const uint32_t fl = ch->flags.load();
  // Opening an open channel succeeds and leaves its position alone.
  if (fl & kWaveChOpen) return 1;
  if (ch->Kind() == kWaveChMemory) {
    WaveMemBody& b = *ch->memory;
    b.start = nullptr;
    if (b.samples) {
      // The block stays locked for as long as the channel is open; WaveChannelShutNow gives the
      // lock back.
      b.start = plat::MemLock(b.samples);
      if (!b.start) return Fail(kWaveMixMemLock);
    }
    b.current = b.start;
    b.left = b.dataSize;
  } else if (ch->Kind() == kWaveChStream) {
    WaveStream& s = *ch->stream;
    if (fl & kWaveChRaw) {
      FileHold hold;
      if (!s.file.Open(s.path) || !s.file.Seek(s.dataOffset)) {
        s.file.Close();
        return Fail(kWaveMixFile);
      }
      s.filePos = s.dataOffset;
      s.fileLeft = s.dataLength;
    } else {
      WaveFormat f;
      // The result is not checked because the set-up accepted this same format block before
      // storing it.
      WaveFormatParse(ch->format.data(), ch->format.size(), f);
      const std::vector<uint8_t> target = PcmTarget(f.rate, ch->channels);
      FileHold hold;
      if (!WaveAcmOpen(&s.acm, kWaveAcmFile, &s.path, nullptr, s.dataOffset, s.dataLength, ch->format.data(),
                       static_cast<uint32_t>(ch->format.size()), target.data(),
                       static_cast<uint32_t>(target.size())))
        return Fail(kWaveMixFile);
      s.acmEnd = false;
    }
    try {
      for (WaveStreamBuffer& b : s.buffers) {
        b.data.assign(s.bufferSize, 0);
        b.fill = 0;
        b.wrap = 0;
        b.error = false;
        // A set event means the buffer is not waiting for a refill: WaveStreamRefill leaves such a
        // buffer alone, and waits on it return at once.
        b.ready.Set();
      }
    } catch (...) {
      // Swapping with an empty vector gives the memory back, which clear() need not do.
      for (WaveStreamBuffer& b : s.buffers) std::vector<uint8_t>().swap(b.data);
      s.file.Close();
      WaveAcmClose(&s.acm);
      return Fail(kWaveMixNoMemory);
    }
    s.current = 0;
    // Nothing has been read yet; the first data comes from WaveChannelRewind, which has to follow
    // before playing.
    s.left = 0;
    s.pointer = nullptr;
  } else {
    return Fail(kWaveMixArgument);
  }
  ch->flags.fetch_or(kWaveChOpen);
  return 1;
}

void WaveChannelShutNow(WaveChannel* ch) {
  // Does nothing on a channel that is not open, so it can be called again. The callers here hold
  // the operations lock.
  if (!(ch->flags.load() & kWaveChOpen)) return;
  if (ch->Kind() == kWaveChMemory) {
    WaveMemBody& b = *ch->memory;
    if (b.start && b.samples) plat::MemUnlock(b.samples);
    b.start = b.current = nullptr;
    b.left = 0;
  } else if (ch->Kind() == kWaveChStream) {
    WaveStream& s = *ch->stream;
    // A refill in flight finishes before its buffer goes; a buffer whose refill failed is not waited for.
    for (WaveStreamBuffer& b : s.buffers)
      if (!b.error) b.ready.Wait(kEventWaitMs);
    for (WaveStreamBuffer& b : s.buffers) {
      std::vector<uint8_t>().swap(b.data);
      b.fill = 0;
      b.error = false;
      b.wrap = 0;
      // Left set, so that a refill request arriving late does not touch the freed buffer.
      b.ready.Set();
    }
    s.file.Close();
    WaveAcmClose(&s.acm);
    s.pointer = nullptr;
    s.left = 0;
  }
  ch->flags.fetch_and(~kWaveChOpen);
}

void WaveChannelShut(WaveChannel* ch) {
  if (!ch) return;
  Ops ops(ch);
  WaveChannelShutNow(ch);
}

int WaveChannelRewind(WaveChannel* ch) {
  if (!ch) return Fail(kWaveMixArgument);
  Ops ops(ch);
  if (!(ch->flags.load() & kWaveChOpen)) return Fail(kWaveMixInternal);
  bool wasPaused;
  {
    const mixint::MixLock lock;
    if (!lock.Held()) return 0;
    wasPaused = ch->flags.load() & kWaveChPaused;
    // The channel is paused while its buffers are rebuilt, because the reads below run without the
    // mixer mutex. The former state is put back at the end.
    ch->flags.fetch_or(kWaveChPaused);
    ch->position = 0;
    ch->total = 0;
  }

  bool ok = true;
  if (ch->Kind() == kWaveChMemory) {
    ch->memory->current = ch->memory->start;
    ch->memory->left = ch->memory->dataSize;
  } else {
    WaveStream& s = *ch->stream;
    // Refills still running are waited for first, or the reader could write into a buffer while it
    // is being filled again here. A buffer marked with an error has no refill to wait for.
    for (WaveStreamBuffer& b : s.buffers)
      if (!b.error) b.ready.Wait(kEventWaitMs);
    for (WaveStreamBuffer& b : s.buffers) {
      b.ready.Reset();
      b.fill = 0;
      b.wrap = 0;
      b.error = false;
    }
    ch->flags.fetch_and(~kWaveChStreamError);
    if (ch->flags.load() & kWaveChRaw) {
      s.filePos = s.dataOffset;
      s.fileLeft = s.dataLength;
      for (int i = 0; i < 3 && ok; ++i) {
        if (s.fileLeft == 0) break;  // without the loop flag the data has run out
        // The wrap mark is not wanted here: the position starts again from 0, so no jump in the
        // data has to be reported.
        if (!RawRead(ch, s.buffers[i], false)) {
          WaveMixErrorSet(kWaveMixFile);
          ok = false;
          break;
        }
        if (s.fileLeft == 0 && (ch->flags.load() & kWaveChLoop)) {
          int64_t ls = ch->loopStart.load();
          if (ls < 0 || ls >= s.dataLength) ls = 0;
          s.filePos = s.dataOffset + static_cast<uint64_t>(ls);
          s.fileLeft = s.dataLength - static_cast<uint32_t>(ls);
        }
      }
    } else {
      s.acmEnd = false;
      bool rewound;
      {
        FileHold hold;
        rewound = WaveAcmRewind(&s.acm);
      }
      if (!rewound) {
        WaveMixErrorSet(kWaveMixCodec);
        ok = false;
      }
      // Stops early when the codec has run out; the remaining buffers stay at fill 0.
      for (int i = 0; i < 3 && ok && !s.acmEnd; ++i) {
        if (!AcmRead(ch, s.buffers[i], false)) {
          WaveMixErrorSet(kWaveMixCodec);
          ok = false;
        }
        if (s.buffers[i].fill == 0) break;
      }
    }
    s.current = 0;
    s.pointer = s.buffers[0].data.data();
    s.left = s.buffers[0].fill;
  }
  // A channel whose data could not be read again must not stay on the play list, so this waits for
  // the mutex as long as it takes.
  if (!ok && (ch->flags.load() & kWaveChListed)) {
    const mixint::MixLock lock(mixint::MixLock::kForever);
    mixint::Unlink(ch);
  }
  // The events are set after a failure too; left reset, a later shut would sit out the full wait
  // for each buffer.
  if (ch->Kind() == kWaveChStream)
    for (WaveStreamBuffer& b : ch->stream->buffers) b.ready.Set();
  // The pause flag goes back even when the mutex cannot be had.
  const mixint::MixLock lock;
  if (wasPaused)
    ch->flags.fetch_or(kWaveChPaused);
  else
    ch->flags.fetch_and(~kWaveChPaused);
  return ok ? 1 : 0;
}

// ---- play, stop, pause, loop ----

int WaveChannelPlay(WaveChannel* ch, uint32_t flags) {
  if (!WaveMixInitialised()) return Fail(kWaveMixNotInit);
  if (!ch || ch->Kind() == 0) return Fail(kWaveMixArgument);
  Ops ops(ch);
  // A channel already on the list just starts again from the beginning; `flags` is not looked at,
  // and a pause stays in force.
  if (ch->flags.load() & kWaveChListed) return WaveChannelRewind(ch);
  auto undo = [&] {
    if (ch->flags.load() & kWaveChAutoClose) WaveChannelShutNow(ch);
    ch->flags.fetch_and(~kWaveChAutoClose);
    return 0;
  };
  if (!(ch->flags.load() & kWaveChOpen)) {
    if (!WaveChannelOpen(ch)) return 0;
    // Marks that this call opened the channel, so that stopping it, or a failure below, shuts it
    // again. A channel the caller opened stays open.
    ch->flags.fetch_or(kWaveChAutoClose);
  }
  if (!WaveChannelRewind(ch)) return undo();
  int added;
  {
    const mixint::MixLock lock;
    if (!lock.Held()) return undo();
    // Bit 0 starts the channel paused. It is set in the same hold that adds the channel, so the
    // mixer cannot catch it on the list in the wrong state.
    if (flags & 1)
      ch->flags.fetch_or(kWaveChPaused);
    else
      ch->flags.fetch_and(~kWaveChPaused);
    ch->position = 0;
    ch->total = 0;
    added = WavePlayListAdd(ch);
  }
  if (!added) return undo();
  WaveMixErrorSet(kWaveMixOk);
  return 1;
}

void WaveChannelStop(WaveChannel* ch) {
  if (!ch) return;
  if (!WaveMixInitialised()) {
    Fail(kWaveMixNotInit);
    return;
  }
  Ops ops(ch);
  {
    const mixint::MixLock lock;
    // Without the mutex the channel stays on the list; WaveChannelClose checks for that and
    // unlinks it with an unlimited wait.
    if (!lock.Held()) return;
    if (!(ch->flags.load() & kWaveChListed)) return;
    // Called while the channel is still listed and its data open, since the shut below takes the
    // sample pointers away.
    WaveChannelFadeTail(ch);
    mixint::Unlink(ch);
  }
  if (ch->flags.load() & kWaveChAutoClose) WaveChannelShutNow(ch);
  ch->flags.fetch_and(~kWaveChAutoClose);
  // Posted after the mixer mutex is released, and just for a channel that was really on the list.
  // The message carries the channel's address.
  mixint::NoticePost(kWaveChannelEndMsg, 0, reinterpret_cast<intptr_t>(ch));
}

int WaveChannelPause(WaveChannel* ch, int on) {
  // Failures answer -1 here, because 0 already means that the channel was not paused.
  if (!ch) return Fail(kWaveMixArgument), -1;
  if (!WaveMixInitialised()) return Fail(kWaveMixNotInit), -1;
  const mixint::MixLock lock;
  if (!lock.Held()) return -1;
  const int prev = (ch->flags.load() & kWaveChPaused) ? 1 : 0;
  if (on)
    ch->flags.fetch_or(kWaveChPaused);
  else
    ch->flags.fetch_and(~kWaveChPaused);
  return prev;
}

int WaveChannelIsPaused(WaveChannel* ch) {
  if (!ch) return Fail(kWaveMixArgument);
  return (ch->flags.load() & kWaveChPaused) ? 1 : 0;
}

int WaveChannelLoopGet(WaveChannel* ch) {
  if (!ch) return Fail(kWaveMixArgument), -1;
  const int32_t ls = ch->loopStart.load();
  if (ls < 0 || ch->sourceBlockAlign == 0) return -1;
  // The loop start is kept in source bytes and given back in frames: 4000 bytes with a block align
  // of 4 are frame 1000.
  return ls / ch->sourceBlockAlign;
}

int WaveChannelLoopSet(WaveChannel* ch, int frames) {
  if (!ch) return Fail(kWaveMixArgument), -1;
  const int prev = WaveChannelLoopGet(ch);
  const mixint::MixLock lock;  // the loop is set even when the mutex cannot be had
  if (frames < 0) {
    ch->flags.fetch_and(~kWaveChLoop);
    ch->loopStart = -1;
  } else {
    // Multiplied in 64 bits and capped at INT32_MAX, since a large frame number would overflow the
    // 32-bit field. A block align of 0, on a channel not set up, counts as 1.
    const int64_t bytes = static_cast<int64_t>(frames) * std::max<uint16_t>(ch->sourceBlockAlign, 1);
    ch->loopStart = static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));
    ch->flags.fetch_or(kWaveChLoop);
  }
  return prev;
}

int WaveChannelLevelGet(WaveChannel* ch, int onlyRunning) {
  if (!ch) return Fail(kWaveMixArgument);
  if (!WaveMixInitialised()) return Fail(kWaveMixNotInit);
  if (onlyRunning && mixint::Suspended()) return 0;
  const mixint::MixLock lock;
  if (!lock.Held()) return 0;
  const uint32_t fl = ch->flags.load();
  if (!(fl & kWaveChListed)) return Fail(kWaveMixArgument);
  int level = 0;
  if (!(fl & (kWaveChPaused | kWaveChStreamError))) {
    const uint8_t* p = nullptr;
    uint32_t left = 0;
    if (ch->Kind() == kWaveChStream) {
      p = ch->stream->pointer;
      left = ch->stream->left;
    } else if (ch->memory) {
      p = ch->memory->current;
      left = ch->memory->left;
    }
    // At most 100 frames from the current position are looked at, fewer when less is left in the
    // buffer, so the scan never runs past the data.
    const uint32_t frames = std::min<uint32_t>(left / std::max<uint16_t>(ch->blockAlign, 1), 100);
    int peak = 0;
    for (uint32_t i = 0; p && i < frames * ch->channels; ++i) {
      int16_t s;
      std::memcpy(&s, p + 2 * i, 2);
      // Compared as int because 32768, the magnitude of the lowest sample, does not fit into 16
      // bits.
      peak = std::max(peak, s < 0 ? -static_cast<int>(s) : static_cast<int>(s));
    }
    // Scales the peak to 0-255: 16384 gives 128, and 32768 would give 256 and is cut to 255.
    level = std::min(peak >> 7, 255);
  }
  return level;
}

// ---- stream-reader thread ----

void WaveStreamRefill(WaveChannel* ch, int index) {
  WaveStream* s = ch->stream.get();
  // A request that arrives after the channel was shut is dropped.
  if (!s || !(ch->flags.load() & kWaveChOpen)) return;
  WaveStreamBuffer& b = s->buffers[index];
  if (b.ready.IsSet()) return;  // not handed over for a refill
  const bool raw = ch->flags.load() & kWaveChRaw;
  // Wraps are marked here, unlike in a rewind, so that a buffer starting after a jump back can be
  // told apart.
  const bool ok = raw ? RawRead(ch, b, true) : AcmRead(ch, b, true);
  if (!ok) {
    // The buffer is handed back empty and marked, so that nobody waits for it; the channel is paused.
    b.fill = 0;
    // The mark and the flags are set before the event below, so a thread woken by it already sees
    // the failure.
    b.error = true;
    ch->flags.fetch_or(kWaveChStreamError | kWaveChPaused);
    // With nobody to receive a notice, the reader takes the channel off the list itself. The shut
    // is handed over because this thread does not hold the operations lock; the next Ops on the
    // channel can carry it out.
    if (!mixint::NoticeTarget()) {
      mixint::MixLock lock;
      if (lock.Held()) {
        mixint::Unlink(ch);
        lock.Release();
        if (ch->flags.load() & kWaveChAutoClose) mixint::ShutDefer(ch, false);
      }
    }
  }
  {
    std::lock_guard lk(s->signalMutex);
    b.ready.Set();  // after this the channel may be shut and freed: only its address is used below
  }
  // Posted after the event is set, with `raw` read beforehand, so nothing is fetched from a
  // channel that may be gone by now.
  if (!ok && mixint::NoticeTarget())
    mixint::NoticePost(kWaveStreamErrorMsg, raw ? kWaveMixFile : kWaveMixCodec,
                       reinterpret_cast<intptr_t>(ch));
}

}  // namespace zek
