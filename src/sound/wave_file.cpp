// Wave files: RIFF WAVE and packed-wave readers, PCM format blocks, WaveData and the RIFF writer.
#include "sound/wave_file.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/errors.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/text.h"

namespace zek {

namespace {

// Result code of the calling thread's last reader or writer call. The public calls that use it
// reset it on entry, so it must be read before the next such call on the same thread.
thread_local uint32_t t_error = 0;

// The 0 returned is the failure result of the public calls, so they can record a code and leave in
// one statement.
int Fail(uint32_t code) {
  t_error = code;
  return 0;
}

// The largest format block a file can carry: the 18-byte record and a 16-bit count of codec bytes.
constexpr uint64_t kFormatSizeLimit = kWaveFormatExSize + 0xFFFF;

// The stream a reader works on: the caller's, or one it opened itself (closed on leaving).
struct ReaderFile {
  plat::File own;
  // Points either at the caller's stream or at `own` in this same object, so the object must stay
  // in place once Open has succeeded.
  plat::File* f = nullptr;

  // A stream that is passed but not open is ignored, and `path` is opened instead.
  bool Open(const std::filesystem::path& path, plat::File* stream) {
    if (stream && stream->IsOpen()) {
      f = stream;
      return true;
    }
    if (!own.Open(path)) return false;
    f = &own;
    return true;
  }
};

// Leaves the stream just after the bytes read and does not restore the old position. WaveFpnRead
// relies on this, and a caller's own stream comes back moved.
bool ReadAt(plat::File& f, uint64_t pos, void* out, size_t n) {
  return f.Seek(pos) && f.ReadExact(out, n);
}

// Unlocks a movable block until its lock count is 0, then frees it.
void BlockRelease(plat::MemId id) {
  if (id) plat::MemFreeFully(id);
}

// Reads `size` bytes at `pos` into a new movable block of max(size, 18) bytes (the rest zero).
uint32_t FormatBlockRead(plat::File& f, uint64_t pos, uint32_t size, plat::MemId& out) {
  // The minimum of 18 bytes gives RiffFormatFix room to write the bit count at 14 and the extra
  // size at 16 even when the chunk holds only 14 bytes.
  out = plat::MemAlloc(std::max<uint32_t>(size, kWaveFormatExSize));
  if (!out) return kWaveFileNoMemory;
  uint8_t* p = plat::MemLock(out);
  if (!p) {
    plat::MemFree(out);
    out = 0;
    return kWaveFileLock;
  }
  const bool ok = ReadAt(f, pos, p, size);
  plat::MemUnlock(out);
  if (!ok) {
    plat::MemFree(out);
    out = 0;
    return kWaveFileRead;
  }
  return kWaveFileOk;
}

// Applies the fix-ups of a RIFF fmt chunk of `chunkSize` bytes read into `p` (at least 18 bytes) and checks
// it. A 14-byte chunk has no bit count: it is derived from block align and channels. Chunks of 16 bytes or
// less get extra size 0.
bool RiffFormatFix(uint8_t* p, uint32_t chunkSize) {
  if (chunkSize < 14) return false;
  WaveFormat f;
  WaveFormatParse(p, chunkSize, f);
  // The channel count must be checked before the division below, which would otherwise divide by
  // zero.
  if (f.channels < 1 || f.channels > 2 || f.blockAlign < 1) return false;
  // Block align 4 with 2 channels gives 2 bytes a sample, so 16 bits.
  if (chunkSize == 14) plat::StoreU16(p + 14, static_cast<uint16_t>((f.blockAlign / f.channels) * 8));
  if (chunkSize <= kWaveFormatBaseSize) plat::StoreU16(p + 16, 0);
  // The block is now judged as a full 18-byte record, so a compressed format whose chunk has only
  // 16 bytes passes with extra size 0.
  return WaveFormatUsable(p, std::max<uint32_t>(chunkSize, kWaveFormatExSize));
}

// Hands a format block to the caller's out arguments, or frees it.
void FormatHandOut(plat::MemId block, uint32_t size, plat::MemId* format, uint32_t* formatSize) {
  // Ownership of the block goes to the caller when `format` is given. The size is reported even
  // when the block is not wanted.
  if (format) {
    *format = block;
  } else {
    BlockRelease(block);
  }
  if (formatSize) *formatSize = size;
}

}  // namespace

// Reads only the fields that `size` covers: 14 bytes reach the block align, 16 the bit count and
// 18 the extra size. Fields beyond that keep their defaults.
bool WaveFormatParse(const uint8_t* data, size_t size, WaveFormat& out) {
  out = WaveFormat{};
  if (!data || size < 14) return false;
  out.tag = plat::LoadU16(data);
  out.channels = plat::LoadU16(data + 2);
  out.rate = plat::LoadU32(data + 4);
  out.byteRate = plat::LoadU32(data + 8);
  out.blockAlign = plat::LoadU16(data + 12);
  if (size >= 16) out.bits = plat::LoadU16(data + 14);
  if (size >= 18) out.extraSize = plat::LoadU16(data + 16);
  return true;
}

// Writes 18 bytes, so `out` must have room for the full record.
void WaveFormatStore(const WaveFormat& f, uint8_t* out) {
  plat::StoreU16(out, f.tag);
  plat::StoreU16(out + 2, f.channels);
  plat::StoreU32(out + 4, f.rate);
  plat::StoreU32(out + 8, f.byteRate);
  plat::StoreU16(out + 12, f.blockAlign);
  plat::StoreU16(out + 14, f.bits);
  plat::StoreU16(out + 16, f.extraSize);
}

bool WaveFormatUsable(const uint8_t* data, size_t size) {
  WaveFormat f;
  if (size < kWaveFormatBaseSize || !WaveFormatParse(data, size, f)) return false;
  if (f.channels < 1 || f.channels > 2 || f.blockAlign < 1 || f.rate == 0 || f.byteRate == 0) return false;
  // PCM may stop at 16 bytes, and its extra size is not checked. Other tags must hold all their
  // codec bytes: with extra size 32, a block of 50 bytes passes and one of 49 fails. Testing for
  // 18 bytes first keeps the subtraction from wrapping.
  if (f.tag != kWaveTagPcm && (size < kWaveFormatExSize || size - kWaveFormatExSize < f.extraSize))
    return false;
  return true;
}

void WaveFormatPcm(uint8_t* format, uint32_t rate, uint16_t bits, int stereo) {
  WaveFormat f;
  f.tag = kWaveTagPcm;
  // Only the value 1 selects two channels; any other value gives mono.
  f.channels = stereo == 1 ? 2 : 1;
  f.rate = rate;
  // Rounds up to whole bytes: 16 bits in stereo give (32 + 7) / 8 = 4, and 12 bits in mono give 19
  // / 8 = 2.
  f.blockAlign = static_cast<uint16_t>((bits * f.channels + 7) / 8);
  f.byteRate = rate * f.blockAlign;
  f.bits = bits;
  f.extraSize = 0;
  WaveFormatStore(f, format);
}

uint32_t WaveFileError() {
  return t_error;
}

// Several codes share a text, such as kWaveFileBad and kWaveFileNotRiff, so callers that must tell
// them apart need the code itself.
const std::string& WaveFileErrorText(uint32_t code) {
  switch (code) {
    case kWaveFileOk:
      return ErrorText(kErrNone);
    case kWaveFileArgument:
      return ErrorText(kErrParameter);
    case kWaveFileNoMemory:
      return ErrorText(kErrNoMemory);
    case kWaveFileLock:
      return ErrorText(kErrMemory);
    case kWaveFileBad:
      return ErrorText(kErrFileBad);
    case kWaveFileRead:
      return ErrorText(kErrFileRead);
    case kWaveFileNotFpn:
      return ErrorText(kErrProgram);
    case kWaveFileNotRiff:
      return ErrorText(kErrFileBad);
    default:
      return ErrorText(kErrNoText);
  }
}

void WaveFileErrorTextCopy(char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  const std::string& text = WaveFileErrorText(t_error);
  // One byte is kept for the terminator. A size of 0 has to return earlier, or `size - 1` would
  // wrap.
  const size_t n = plat::SjisCutLength(text, size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Walks the chunk headers from `start` and answers the first match, with `position` at the chunk's
// data, past its 8-byte header. A read error and a missing chunk both give false, leaving the out
// arguments and the error code untouched.
bool RiffChunkFind(plat::File& stream, uint32_t id, uint64_t start, uint64_t length, uint64_t* position,
                   uint32_t* size) {
  uint64_t pos = start;
  uint64_t left = length;
  while (left > 0) {
    if (left < 8) return false;
    uint8_t head[8];
    if (!ReadAt(stream, pos, head, 8)) return false;
    pos += 8;
    left -= 8;
    const uint32_t chunkId = plat::LoadU32(head);
    const uint32_t chunkSize = plat::LoadU32(head + 4);
    // A chunk that overruns the area ends the search even if it is the one wanted; this also keeps
    // `left` from wrapping below.
    if (chunkSize > left) return false;
    if (chunkId == id) {
      if (position) *position = pos;
      if (size) *size = chunkSize;
      return true;
    }
    // An odd-sized chunk is followed by a pad byte (absent only at the very end of the area).
    const uint64_t step = chunkSize + ((chunkSize & 1) && chunkSize < left ? 1 : 0);
    // With 20 bytes left, a 5-byte chunk advances by 6; with exactly 5 left it advances by 5 and
    // the loop ends.
    pos += step;
    left -= step;
  }
  return false;
}

// Steps over other RIFF forms laid end to end until the first WAVE form, which alone decides the
// result. The samples are located but not read, and the out arguments are written only on success.
int WaveRiffRead(const std::filesystem::path& path, plat::File* stream, uint64_t offset, plat::MemId* format,
                 uint32_t* formatSize, uint64_t* dataOffset, uint32_t* dataSize, uint64_t size) {
  t_error = kWaveFileOk;
  ReaderFile rf;
  if (!rf.Open(path, stream)) return Fail(kWaveFileRead);
  plat::File& f = *rf.f;
  const uint64_t fileSize = f.Size();
  // Must come before `fileSize - offset`, which would wrap for an offset past the end.
  if (offset > fileSize) return Fail(kWaveFileRead);
  uint64_t pos = offset;
  uint64_t remaining = std::min(fileSize - offset, size);
  if (remaining == 0) return Fail(kWaveFileNotRiff);
  while (remaining > 0) {
    if (remaining < 12) return Fail(kWaveFileNotRiff);
    uint8_t head[12];
    if (!ReadAt(f, pos, head, 12)) return Fail(kWaveFileRead);
    if (plat::LoadU32(head) != RiffId("RIFF")) return Fail(kWaveFileNotRiff);
    const uint32_t formSize = plat::LoadU32(head + 4);
    // The form size includes the 4-byte form type, so a smaller value would wrap in `formSize - 4`
    // below.
    if (formSize < 4) return Fail(kWaveFileNotRiff);
    // From here `remaining` counts from the form type, as `formSize` does, so the two can be
    // compared directly.
    remaining -= 8;
    if (plat::LoadU32(head + 8) != RiffId("WAVE")) {
      // Another form: skip it whole (with its pad byte). One that runs past the file ends the search.
      if (formSize > remaining) return Fail(kWaveFileNotRiff);
      const uint64_t step = formSize + ((formSize & 1) && formSize < remaining ? 1 : 0);
      // The 8 header bytes were already taken from `remaining`, so only `pos` adds them. A form of
      // 101 bytes with more after it has step 102 and moves `pos` by 110.
      pos += 8 + step;
      remaining -= step;
      continue;
    }
    // The chunk area, cut to what the file holds.
    const uint64_t areaStart = pos + 12;
    // Both sides drop the form type: a form size of 1000 with 600 bytes remaining gives an area of
    // 596. Unlike other forms, a WAVE form that overruns is still read.
    const uint64_t areaLength = std::min<uint64_t>(formSize - 4, remaining - 4);
    uint64_t fmtPos = 0, dataPos = 0;
    uint32_t fmtSize = 0, samplesSize = 0;
    if (!RiffChunkFind(f, RiffId("fmt "), areaStart, areaLength, &fmtPos, &fmtSize))
      return Fail(kWaveFileNotRiff);
    // Tested before allocating, so a damaged size cannot ask for a huge block.
    if (fmtSize > kFormatSizeLimit) return Fail(kWaveFileBad);
    plat::MemId block = 0;
    if (const uint32_t code = FormatBlockRead(f, fmtPos, fmtSize, block)) return Fail(code);
    uint8_t* p = plat::MemLock(block);
    if (!p) {
      BlockRelease(block);
      return Fail(kWaveFileLock);
    }
    const bool usable = RiffFormatFix(p, fmtSize);
    plat::MemUnlock(block);
    if (!usable) {
      BlockRelease(block);
      return Fail(kWaveFileBad);
    }
    // Searches again from the start of the area, so the two chunks may come in either order. The
    // format block already exists here and must be released on failure.
    if (!RiffChunkFind(f, RiffId("data"), areaStart, areaLength, &dataPos, &samplesSize)) {
      BlockRelease(block);
      return Fail(kWaveFileNotRiff);
    }
    // The size handed out is the chunk's own: a 14-byte chunk reports 14, though its block holds
    // 18 bytes.
    FormatHandOut(block, fmtSize, format, formatSize);
    if (dataOffset) *dataOffset = dataPos;
    if (dataSize) *dataSize = samplesSize;
    return 1;
  }
  return Fail(kWaveFileNotRiff);
}

int WaveFpnRead(const std::filesystem::path& path, plat::File* stream, uint64_t offset, plat::MemId* format,
                uint32_t* formatSize, uint64_t* dataOffset, uint32_t* dataSize, uint64_t size) {
  t_error = kWaveFileOk;
  ReaderFile rf;
  if (!rf.Open(path, stream)) return Fail(kWaveFileRead);
  plat::File& f = *rf.f;
  const uint64_t fileSize = f.Size();
  // Where the container's bytes stop: the end of its member, at most the end of the file.
  const uint64_t end = offset > fileSize ? fileSize : offset + std::min(fileSize - offset, size);
  // An offset past the file gives length 0 and fails the next test. For a 1000-byte file, offset
  // 900 and size 500 give end 1000 and length 100.
  const uint64_t length = end - std::min(end, offset);
  uint8_t head[12];
  if (length < 12) return Fail(kWaveFileRead);
  if (!ReadAt(f, offset, head, 12)) return Fail(kWaveFileRead);
  if (std::memcmp(head, "FZD\x1A", 4) != 0 || std::memcmp(head + 4, "WAV\0", 4) != 0 ||
      plat::LoadU32(head + 8) < 2) {
    return Fail(kWaveFileNotFpn);
  }
  uint8_t entries[24];
  // Continues right after the 12-byte head without a seek, hence 12 + 24 = 36 bytes. The two
  // 12-byte entries are taken by order, format first and samples second; each holds its position
  // at 4, relative to `offset`, and its size at 8.
  if (length < 36 || !f.ReadExact(entries, 24)) return Fail(kWaveFileRead);
  const uint64_t fmtPos = offset + plat::LoadU32(entries + 4);
  const uint32_t fmtSize = plat::LoadU32(entries + 8);
  const uint64_t samplesPos = offset + plat::LoadU32(entries + 16);
  const uint32_t samplesSize = plat::LoadU32(entries + 20);
  // Entries that point past the container fail as a read would.
  if (!plat::RangeFits(fmtPos, fmtSize, end) || !plat::RangeFits(samplesPos, samplesSize, end)) {
    return Fail(kWaveFileRead);
  }
  if (fmtSize < kWaveFormatBaseSize || fmtSize > kFormatSizeLimit) return Fail(kWaveFileBad);
  plat::MemId block = 0;
  if (const uint32_t code = FormatBlockRead(f, fmtPos, fmtSize, block)) return Fail(code);
  const uint8_t* p = plat::MemLock(block);
  if (!p) {
    BlockRelease(block);
    return Fail(kWaveFileLock);
  }
  // No fix-ups are made here, and the stored size is what counts, so a compressed format of only
  // 16 bytes is refused, unlike in WaveRiffRead.
  const bool usable = WaveFormatUsable(p, fmtSize);
  plat::MemUnlock(block);
  if (!usable) {
    BlockRelease(block);
    return Fail(kWaveFileBad);
  }
  FormatHandOut(block, fmtSize, format, formatSize);
  if (dataOffset) *dataOffset = samplesPos;
  if (dataSize) *dataSize = samplesSize;
  return 1;
}

// Takes the file's bytes as raw samples without looking for a header. The record is overwritten at
// the start, so one that still owns blocks must go through WaveDataFree first.
int WaveDataCreate(WaveData* wave, const std::filesystem::path* path, uint32_t rate, uint16_t bits,
                   int stereo, uint32_t byteCount) {
  t_error = kWaveFileOk;
  if (!wave) return Fail(kWaveFileArgument);
  *wave = WaveData{};
  uint32_t sampleSize = byteCount;
  plat::MemId samples = 0;
  if (path) {
    plat::File f;
    if (!f.Open(*path)) return Fail(kWaveFileRead);
    const uint64_t fileSize = f.Size();
    // Sample sizes are 32-bit, so this must precede the narrowing cast below.
    if (fileSize > UINT32_MAX) return Fail(kWaveFileNoMemory);
    // The larger size wins: a `byteCount` of 1000 with a 600-byte file gives a 1000-byte block, of
    // which the file fills the first 600.
    sampleSize = std::max<uint32_t>(byteCount, static_cast<uint32_t>(fileSize));
    if (sampleSize > 0) {
      samples = plat::MemAlloc(sampleSize);
      if (!samples) return Fail(kWaveFileNoMemory);
      uint8_t* p = plat::MemLock(samples);
      if (!p) {
        BlockRelease(samples);
        return Fail(kWaveFileLock);
      }
      const bool ok = f.ReadExact(p, static_cast<size_t>(fileSize));
      plat::MemUnlock(samples);
      if (!ok) {
        BlockRelease(samples);
        return Fail(kWaveFileRead);
      }
    }
  } else if (byteCount > 0) {
    samples = plat::MemAlloc(byteCount);
    if (!samples) return Fail(kWaveFileNoMemory);
  }
  const plat::MemId fmt = plat::MemAlloc(kWaveFormatExSize);
  if (!fmt) {
    BlockRelease(samples);
    return Fail(kWaveFileNoMemory);
  }
  uint8_t* p = plat::MemLock(fmt);
  if (!p) {
    BlockRelease(samples);
    BlockRelease(fmt);
    return Fail(kWaveFileLock);
  }
  WaveFormatPcm(p, rate, bits, stereo);
  plat::MemUnlock(fmt);
  // The record is filled only once both blocks exist, so a failure leaves it empty, and each
  // earlier exit has to release what it allocated.
  wave->formatSize = kWaveFormatExSize;
  wave->format = fmt;
  wave->sampleSize = samples ? sampleSize : 0;
  wave->samples = samples;
  return 1;
}

void WaveDataFree(WaveData* wave) {
  if (!wave) return;
  BlockRelease(wave->format);
  BlockRelease(wave->samples);
  // Clearing the handles makes a second call harmless. The sizes are not reset, so the handles
  // tell whether the record holds anything.
  wave->format = 0;
  wave->samples = 0;
  wave->state = 0;
}

// Builds the whole file in memory. The size sums are 32-bit, so the caller must make sure they
// fit, as WaveRiffWrite does.
std::vector<uint8_t> WaveRiffImage(uint32_t formatSize, const uint8_t* format, uint32_t dataSize,
                                   const uint8_t* data) {
  const uint32_t fmtEven = formatSize + (formatSize & 1);
  const uint32_t dataEven = dataSize + (dataSize & 1);
  std::vector<uint8_t> out;
  plat::ByteWriter w(out);
  w.Bytes("RIFF", 4);
  // 20 is the form type (4) plus two chunk headers (8 each). A format of 18 bytes and 5 data bytes
  // give 6 + 18 + 20 = 44. Pad bytes count here but not in the chunks' own sizes.
  w.U32(dataEven + fmtEven + 20);
  w.Bytes("WAVE", 4);
  w.Bytes("fmt ", 4);
  w.U32(formatSize);
  if (formatSize) w.Bytes(format, formatSize);
  if (formatSize & 1) w.U8(0);
  w.Bytes("data", 4);
  w.U32(dataSize);
  if (dataSize) w.Bytes(data, dataSize);
  if (dataSize & 1) w.U8(0);
  return out;
}

int WaveRiffWrite(const std::filesystem::path& path, uint32_t formatSize, const uint8_t* format,
                  uint32_t dataSize, const uint8_t* data) {
  t_error = kWaveFileOk;
  if ((formatSize && !format) || (dataSize && !data)) return Fail(kWaveFileArgument);
  // Summed in 64 bits so that an oversized request is caught before WaveRiffImage repeats the sum
  // in 32 bits.
  const uint64_t total = uint64_t{formatSize} + (formatSize & 1) + dataSize + (dataSize & 1) + 20;
  if (total > UINT32_MAX) return Fail(kWaveFileArgument);
  if (!plat::FileWriteAtomic(path, WaveRiffImage(formatSize, format, dataSize, data)))
    return Fail(kWaveFileRead);
  return 1;
}

int WaveDataWrite(const WaveData* wave, const std::filesystem::path& path) {
  t_error = kWaveFileOk;
  if (!wave || !wave->format) return Fail(kWaveFileArgument);
  // The recorded sizes decide how many bytes are read from the locked blocks, so they may not
  // exceed the blocks themselves.
  if (wave->formatSize > plat::MemSize(wave->format) ||
      (wave->sampleSize && wave->sampleSize > plat::MemSize(wave->samples))) {
    return Fail(kWaveFileArgument);
  }
  const uint8_t* fmt = plat::MemLock(wave->format);
  if (!fmt) return Fail(kWaveFileLock);
  // Stays null for an empty sound, which WaveRiffWrite accepts when the data size is 0.
  const uint8_t* samples = nullptr;
  if (wave->sampleSize) {
    samples = plat::MemLock(wave->samples);
    if (!samples) {
      plat::MemUnlock(wave->format);
      return Fail(kWaveFileLock);
    }
  }
  const int ok = WaveRiffWrite(path, wave->formatSize, fmt, wave->sampleSize, samples);
  // Keeps the write's own code across the unlocks, so that is the one the caller sees.
  const uint32_t code = t_error;
  plat::MemUnlock(wave->format);
  if (samples) plat::MemUnlock(wave->samples);
  t_error = code;
  return ok;
}

}  // namespace zek
