// Codec conversion to 16-bit PCM on the portable codec service: a source buffer of about one second of
// whole blocks, converted block-aligned until the last partial block, which is converted with the end flag.
#include "sound/wave_acm.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/errors.h"
#include "base/format.h"
#include "platform/text.h"
#include "sound/wave_file.h"

namespace zek {

namespace {

// Turns a region of encoded sound, in memory or in a file, into PCM piece by piece. WaveAcmOpen
// sets up a codec stream with one source and one output buffer. WaveAcmRead then hands out what
// the output buffer holds and, when that is empty, has WaveAcmConvertBlock top up the source
// buffer and run the codec. Failures are noted in this per-thread state and answered with 0; a
// success does not clear it, so it says something about a call only after that call has failed.
thread_local WaveAcmErrorState t_error;

// Returns 0, the module's failure answer, so that a check can record its error and leave in a
// single return statement.
int SetError(uint32_t code, int32_t result, int32_t line) {
  t_error.code = code;
  t_error.result = result;
  t_error.line = line;
  return 0;
}

// These are macros so that __LINE__ gives the line of the check that failed; inside a function it
// would be the same line each time.
#define ACM_FAIL(code) SetError((code), 0, __LINE__)
#define ACM_FAIL_CODEC(status) SetError(CodecCode(status), static_cast<int32_t>(status), __LINE__)

// A codec status as this module's code.
uint32_t CodecCode(plat::CodecStatus st) {
  switch (st) {
    case plat::CodecStatus::NoDriver:
      return kWaveAcmNoDriver;
    case plat::CodecStatus::NotPossible:
      return kWaveAcmUnsupported;
    default:
      return kWaveAcmCodecFailed;
  }
}

// The largest source buffer: formats claiming more per second than this are refused as out of memory.
constexpr uint64_t kSourceBufferLimit = 64u << 20;

}  // namespace

const WaveAcmErrorState& WaveAcmError() {
  return t_error;
}

std::string WaveAcmErrorText() {
  const WaveAcmErrorState& e = t_error;
  switch (e.code) {
    case kWaveAcmOk:
      return ErrorText(kErrNone);
    case kWaveAcmCodecFailed:
      return StrFormat(plat::Sjis("ACM ドライバのエラーです。\n\n(%d,%d)\n").c_str(), e.result, e.line);
    case kWaveAcmNoDriver:
      return plat::Sjis("ACM ドライバがありません。");
    case kWaveAcmUnsupported:
      return plat::Sjis("指定された変換はドライバでサポートされていません。");
    case kErrNoMemory:
    case kErrFileOpen:
    case kErrFileRead:
    case kErrFileOperation:
    case kErrParameter:
      return StrFormat("%s\n\n(%d)\n", ErrorText(e.code).c_str(), e.line);
    default:
      return StrFormat("%s\n\n(%d,%d)\n", ErrorText(kErrNoText).c_str(), e.result, e.line);
  }
}

int WaveAcmQuery(const uint8_t* src, uint32_t srcSize, const uint8_t* dst, uint32_t dstSize) {
  if (!WaveFormatUsable(src, srcSize)) return ACM_FAIL(kWaveAcmNoDriver);
  if (dst) {
    const plat::CodecStatus st = plat::CodecQuery(src, srcSize, dst, dstSize);
    if (st == plat::CodecStatus::Ok) return 1;
    // With a target format given, a status other than NoDriver counts as an unsupported
    // conversion, whereas CodecCode would report most of them as a codec failure.
    return SetError(st == plat::CodecStatus::NoDriver ? kWaveAcmNoDriver : kWaveAcmUnsupported,
                    static_cast<int32_t>(st), __LINE__);
  }
  if (plat::CodecFormatSizeMax() < kWaveFormatExSize) return ACM_FAIL(kWaveAcmCodecFailed);
  std::vector<uint8_t> suggested;
  // Without a target the question is just whether a codec offers an output format at all; the
  // suggested block itself is dropped.
  const plat::CodecStatus st = plat::CodecSuggest(src, srcSize, suggested);
  if (st != plat::CodecStatus::Ok) return SetError(kWaveAcmNoDriver, static_cast<int32_t>(st), __LINE__);
  return 1;
}

int WaveAcmOpen(WaveAcm* acm, uint32_t flags, const std::filesystem::path* path, const uint8_t* memory,
                uint64_t offset, uint32_t length, const uint8_t* srcFormat, uint32_t srcFormatSize,
                const uint8_t* dstFormat, uint32_t dstFormatSize) {
  if (!acm) return ACM_FAIL(kErrParameter);
  // Whatever the record held is released first, so it must be either default-constructed or left
  // by an earlier call, not raw memory.
  WaveAcmClose(acm);
  const uint32_t kind = flags & (kWaveAcmMemory | kWaveAcmFile);
  // Exactly one source bit may be set: both together give 3, which matches neither value.
  if (kind != kWaveAcmMemory && kind != kWaveAcmFile) return ACM_FAIL(kErrParameter);
  // A null memory pointer is accepted for an empty region, because nothing will be read through
  // it.
  if ((kind == kWaveAcmMemory && !memory && length) || (kind == kWaveAcmFile && !path))
    return ACM_FAIL(kErrParameter);
  // Block align and byte rate divide below: a format without them is refused.
  WaveFormat sf;
  if (!WaveFormatUsable(srcFormat, srcFormatSize) || !WaveFormatParse(srcFormat, srcFormatSize, sf) ||
      !dstFormat || dstFormatSize < kWaveFormatBaseSize) {
    return ACM_FAIL(kErrParameter);
  }
  if (kind == kWaveAcmFile) {
    if (!acm->file.Open(*path)) return ACM_FAIL(kErrFileOpen);
    if (!acm->file.Seek(offset)) {
      WaveAcmClose(acm);
      return ACM_FAIL(kErrFileOperation);
    }
    acm->fileOffset = offset;
  } else {
    acm->memStart = memory ? memory + offset : nullptr;
    acm->memCur = acm->memStart;
  }
  acm->flags = kind;
  acm->stream = std::make_unique<plat::CodecStream>();
  if (const plat::CodecStatus st = acm->stream->Open(srcFormat, srcFormatSize, dstFormat, dstFormatSize);
      st != plat::CodecStatus::Ok) {
    WaveAcmClose(acm);
    return ACM_FAIL_CODEC(st);
  }
  // One second of source in whole blocks, but no more than the region needs.
  const uint64_t block = sf.blockAlign;
  // The byte rate is rounded up to whole blocks: with blocks of 1024 and 11100 bytes per second,
  // 11 blocks or 11264 bytes.
  uint64_t srcFull = block * ((uint64_t{sf.byteRate} + block - 1) / block);
  // A short region shrinks the buffer, but never below one block: with blocks of 1024, a length of
  // 3000 gives 3072 and a length of 0 gives 1024.
  srcFull =
      std::min<uint64_t>(srcFull, std::max<uint64_t>(block, (uint64_t{length} + block - 1) / block * block));
  // The limit is checked on the 64-bit value, before the cast to 32 bits below, which therefore
  // loses nothing.
  if (srcFull > kSourceBufferLimit) {
    WaveAcmClose(acm);
    return ACM_FAIL(kErrNoMemory);
  }
  uint32_t dstFull = 0;
  if (const plat::CodecStatus st = acm->stream->OutputBound(static_cast<uint32_t>(srcFull), dstFull);
      st != plat::CodecStatus::Ok) {
    WaveAcmClose(acm);
    return ACM_FAIL_CODEC(st);
  }
  try {
    acm->src.assign(static_cast<size_t>(srcFull), 0);
    acm->dst.assign(dstFull, 0);
    acm->srcFormat.assign(srcFormat, srcFormat + srcFormatSize);
    acm->dstFormat.assign(dstFormat, dstFormat + dstFormatSize);
  } catch (const std::bad_alloc&) {
    WaveAcmClose(acm);
    return ACM_FAIL(kErrNoMemory);
  }
  acm->length = length;
  acm->srcLeft = length;
  acm->srcLength = 0;
  acm->srcUsed = 0;
  acm->dstUsed = 0;
  acm->readPos = 0;
  acm->ended = false;
  // Set last, so that reading, converting and rewinding refuse a record whose set-up did not
  // finish.
  acm->flags |= kWaveAcmPrepared;
  return 1;
}

int WaveAcmSourceRead(WaveAcm* acm, uint8_t* buffer, uint32_t* count) {
  if (!acm || !count || (*count && !buffer)) return ACM_FAIL(kErrParameter);
  // The count is cut to what is left of the region, so the data behind it is never read; at the
  // end this gives 0 bytes with success.
  const uint32_t n = std::min(*count, acm->srcLeft);
  *count = 0;
  if (n == 0) return 1;
  if (acm->flags & kWaveAcmMemory) {
    std::memcpy(buffer, acm->memCur, n);
    acm->memCur += n;
  } else {
    if (!acm->file.ReadExact(buffer, n)) {
      acm->file.Seek(acm->fileOffset + (acm->length - acm->srcLeft));
      return ACM_FAIL(kErrFileRead);
    }
  }
  // Lowered only after a successful read, so a failed one can be repeated from the same place.
  acm->srcLeft -= n;
  *count = n;
  return 1;
}

int WaveAcmConvertBlock(WaveAcm* acm) {
  if (!acm || !(acm->flags & kWaveAcmPrepared) || !acm->stream) return ACM_FAIL(kErrParameter);
  const uint32_t full = static_cast<uint32_t>(acm->src.size());
  if (acm->srcUsed >= acm->srcLength) {
    uint32_t n = full;
    if (!WaveAcmSourceRead(acm, acm->src.data(), &n)) return 0;
    acm->srcLength = n;
  } else {
    // The bytes the codec left are moved to the front and the gap is filled: of 3072 bytes with
    // 2048 taken, 1024 move down and up to 2048 new ones follow.
    const uint32_t rest = acm->srcLength - acm->srcUsed;
    std::memmove(acm->src.data(), acm->src.data() + acm->srcUsed, rest);
    uint32_t n = full - rest;
    if (!WaveAcmSourceRead(acm, acm->src.data() + rest, &n)) return 0;
    acm->srcLength = rest + n;
  }
  acm->srcUsed = 0;
  // Output not yet handed out is dropped here, so the caller has to empty `dst` first; WaveAcmRead
  // calls this only when dstUsed is 0.
  acm->dstUsed = 0;
  acm->readPos = 0;
  // Whole blocks while there is more than one block or more source to come; the end flag only for the
  // last, partial block (a buffer of exactly one block is not the end while the region goes on).
  const uint32_t block = acm->stream->SourceBlock();
  // With blocks of 1024, 300 bytes held and nothing left to read is the last conversion. An empty
  // buffer at the end of the region counts as last too, so the end conversion can be repeated.
  const bool last = acm->srcLength <= block && acm->srcLeft == 0;
  const uint32_t flags = last ? plat::kCodecEnd : plat::kCodecBlockAlign;
  uint32_t used = 0, produced = 0;
  const plat::CodecStatus st = acm->stream->Convert(acm->src.data(), acm->srcLength, used, acm->dst.data(),
                                                    static_cast<uint32_t>(acm->dst.size()), produced, flags);
  if (st != plat::CodecStatus::Ok) return ACM_FAIL_CODEC(st);
  // A codec that takes no block of a buffer holding one would make the reader loop for ever.
  if (!last && used == 0)
    return SetError(kWaveAcmCodecFailed, static_cast<int32_t>(plat::CodecStatus::Failed), __LINE__);
  // The codec's counts are cut to the buffer sizes, since later copies and moves rely on them.
  acm->srcUsed = std::min(used, acm->srcLength);
  acm->dstUsed = std::min<uint32_t>(produced, static_cast<uint32_t>(acm->dst.size()));
  // An end conversion that still gave output is followed by another one; the stream counts as
  // ended only when nothing more comes out.
  acm->ended = last && acm->dstUsed == 0;
  return 1;
}

int WaveAcmRead(WaveAcm* acm, uint8_t* buffer, uint32_t* count) {
  if (!count) return ACM_FAIL(kErrParameter);
  const uint32_t want = *count;
  *count = 0;
  if (!acm || !(acm->flags & kWaveAcmPrepared) || !acm->stream || (want && !buffer))
    return ACM_FAIL(kErrParameter);
  uint32_t delivered = 0;
  // A request may span several conversions: for 5000 bytes with 2000 converted, those are copied
  // and the next block is converted for the rest. A conversion that gives no output just goes
  // round again unless it ended the stream.
  while (delivered < want) {
    if (acm->dstUsed > 0) {
      const uint32_t n = std::min(acm->dstUsed, want - delivered);
      std::memcpy(buffer + delivered, acm->dst.data() + acm->readPos, n);
      acm->readPos += n;
      acm->dstUsed -= n;
      delivered += n;
      continue;
    }
    if (acm->ended) break;
    if (!WaveAcmConvertBlock(acm)) {
      *count = delivered;
      return 0;
    }
  }
  *count = delivered;
  return 1;
}

int WaveAcmRewind(WaveAcm* acm) {
  if (!acm || !(acm->flags & kWaveAcmPrepared) || !acm->stream) return ACM_FAIL(kErrParameter);
  acm->srcLength = acm->srcUsed = acm->dstUsed = 0;
  uint32_t used = 0, produced = 0;
  // A call with no input and the start flag resets the codec's state; without it, data from the
  // old position could carry over into the new start.
  const plat::CodecStatus st =
      acm->stream->Convert(nullptr, 0, used, acm->dst.data(), 0, produced, plat::kCodecStart);
  if (st != plat::CodecStatus::Ok) return SetError(kWaveAcmCodecFailed, static_cast<int32_t>(st), __LINE__);
  acm->srcLength = acm->srcUsed = acm->dstUsed = 0;
  acm->readPos = 0;
  acm->ended = false;
  acm->srcLeft = acm->length;
  if (acm->flags & kWaveAcmMemory) {
    acm->memCur = acm->memStart;
  } else if (!acm->file.Seek(acm->fileOffset)) {
    return ACM_FAIL(kErrFileOperation);
  }
  return 1;
}

void WaveAcmClose(WaveAcm* acm) {
  if (!acm) return;
  // The error state lies outside the record, so WaveAcmOpen can close first and the caller can
  // still read why it failed.
  if (acm->stream) acm->stream->Close();
  acm->file.Close();
  *acm = WaveAcm{};
}

}  // namespace zek
