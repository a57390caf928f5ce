// The container decoders: one routine over an input policy (memory or file pieces), a source coding and
// a literal coding, instantiated for all thirty combinations.
#include "base/lz_decode.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/files.h"

namespace zek {

LzVariant LzVariantSelect(bool imageGeometry, uint8_t method) {
  LzVariant v;
  if (method & kLzMethodMtf) {
    v.literal = LzLiteral::kMtf;
  } else if (method & kLzMethodTable) {
    v.literal = LzLiteral::kTable;
  }
  const bool shortOffsets = (method & kLzMethodShort) != 0;
  if (!imageGeometry) {
    v.source = shortOffsets ? LzSource::kPlainShort : LzSource::kPlain;
  } else if (!(method & kLzMethodOffsets)) {
    v.source = LzSource::kImage;
  } else {
    v.source = shortOffsets ? LzSource::kImageShortOffsets : LzSource::kImageOffsets;
  }
  return v;
}

uint8_t LzVariantMethod(LzVariant v) {
  uint8_t m = 0;
  if (v.literal == LzLiteral::kMtf) m |= kLzMethodMtf;
  if (v.literal == LzLiteral::kTable) m |= kLzMethodTable;
  switch (v.source) {
    case LzSource::kPlain:
    case LzSource::kImage:
      break;
    case LzSource::kPlainShort:
      m |= kLzMethodShort;
      break;
    case LzSource::kImageOffsets:
      m |= kLzMethodOffsets;
      break;
    case LzSource::kImageShortOffsets:
      m |= kLzMethodOffsets | kLzMethodShort;
      break;
  }
  return m;
}

void LzDistancesMake(uint32_t unit, uint32_t stride, uint32_t out[8]) {
  const uint64_t u = unit, s = stride;
  uint64_t d[8] = {u, 2 * u, 3 * u, 4 * u, 5 * u, 6 * u, 7 * u, 8 * u};
  if (5 * u < s) {
    d[3] = s - u;
    d[4] = s;
    d[5] = s + u;
    d[6] = s + 2 * u;
    d[7] = 2 * s;
  }
  for (int i = 0; i < 8; ++i) out[i] = d[i] > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(d[i]);
}

MtfTable* MtfTableInit(MtfTable* table) {
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) table->row[i][j] = static_cast<uint8_t>(255 - i - j);
  return table;
}

uint8_t MtfEncode(MtfTable& table, uint8_t context, uint8_t value) {
  uint8_t* row = table.row[context];
  const uint8_t* at = static_cast<const uint8_t*>(std::memchr(row, value, 256));
  const size_t p = static_cast<size_t>(at - row);  // every row holds every value once
  std::memmove(row + 1, row, p);
  row[0] = value;
  return static_cast<uint8_t>(p);
}

uint8_t MtfDecode(MtfTable& table, uint8_t context, uint8_t position) {
  uint8_t* row = table.row[context];
  const uint8_t value = row[position];
  std::memmove(row + 1, row, position);
  row[0] = value;
  return value;
}

namespace {

// Input policies: a window [p, end) over the packed bytes and a refill that fetches the next window.
struct MemInput {
  const uint8_t* p;
  const uint8_t* end;
  bool Refill() { return false; }
};

struct FileInput {
  const uint8_t* p = nullptr;
  const uint8_t* end = nullptr;
  plat::File* file = nullptr;
  uint8_t* buf = nullptr;
  size_t piece = kLzFilePiece;
  uint64_t unread = 0;  // packed bytes not read from the file yet
  bool Refill() {
    if (unread == 0) return false;
    const size_t n = unread < piece ? static_cast<size_t>(unread) : piece;
    if (file->Read(buf, n) != n) return false;
    unread -= n;
    p = buf;
    end = buf + n;
    return true;
  }
};

// Flag bits (most significant first, a new flag byte taken when a bit is needed) and data bytes.
template <class In>
struct Stream {
  In in;
  uint32_t flag = 0;
  int bits = 0;

  bool Byte(uint32_t& b) {
    if (in.p == in.end && !in.Refill()) return false;
    b = *in.p++;
    return true;
  }
  bool Bit(uint32_t& b) {
    if (bits == 0) {
      if (!Byte(flag)) return false;
      bits = 8;
    }
    --bits;
    b = (flag >> bits) & 1;
    return true;
  }
  bool Bits(int n, uint32_t& v) {
    if (bits >= n) {  // all in the current flag byte
      bits -= n;
      v = (flag >> bits) & ((1u << n) - 1);
      return true;
    }
    v = 0;
    for (int i = 0; i < n; ++i) {
      uint32_t b;
      if (!Bit(b)) return false;
      v = (v << 1) | b;
    }
    return true;
  }
};

#define LZ_TRY(expr)              \
  do {                            \
    if (!(expr)) return kLzInput; \
  } while (0)

// Reads one prefix-coded value: the table entry at the left-aligned index must carry the bit count.
template <class In>
inline int CodeRead(Stream<In>& s, const LzCodeEntry* codes, uint32_t& value) {
  uint32_t index = 0, weight = 1u << 14;
  for (uint32_t n = 1; n <= 15; ++n, weight >>= 1) {
    uint32_t b;
    LZ_TRY(s.Bit(b));
    if (b) index += weight;
    if (codes[index].length == n) {
      value = codes[index].value;
      return kLzOk;
    }
  }
  return kLzBadCode;
}

// Copies a match as if one byte at a time, so that a source closer than the length repeats bytes. `src`
// is the match's source, `dist` bytes before `d` (the caller checks that it lies in the output).
// `slack` is how many bytes after the match may be written over (they are written again later); with
// 8 of them the copy moves 8 bytes a step, reading only bytes that are already final.
inline void MatchCopy(uint8_t* d, const uint8_t* src, size_t dist, size_t len, size_t slack) {
  if (slack >= 8) {
    if (dist >= 8) {
      size_t i = 0;
      do {
        std::memcpy(d + i, src + i, 8);
        i += 8;
      } while (i < len);
      return;
    }
    if (len >= 16) {
      // The match repeats with period dist, so also with the period p (a multiple of dist, >= 8) once
      // its first p - dist bytes are in place. Byte i then comes from d + i - p, that is src plus
      // i - (p - dist), which never lies before src.
      const size_t p = dist * ((8 + dist - 1) / dist);
      const size_t head = p - dist;
      size_t i = 0;
      for (; i < head; ++i) d[i] = src[i];
      for (; i < len; i += 8) std::memcpy(d + i, src + (i - head), 8);
      return;
    }
  }
  for (size_t i = 0; i < len; ++i) d[i] = src[i];
}

template <class In, LzSource S, LzLiteral L>
int Decode(Stream<In> s, const LzJob& job, LzWork* work) {
  const size_t unit = job.unit;
  uint8_t* const dest = job.dest;
  const size_t total = job.unpacked;
  // The prefix: the first unit bytes of the output, stored raw.
  for (size_t i = 0; i < unit; ++i) {
    uint32_t b;
    LZ_TRY(s.Byte(b));
    dest[i] = static_cast<uint8_t>(b);
  }
  for (size_t i = 0, pad = (4 - unit % 4) % 4; i < pad; ++i) {
    uint32_t b;
    LZ_TRY(s.Byte(b));
  }
  if constexpr (L != LzLiteral::kRaw) {
    uint8_t lengths[256];
    for (int k = 0; k < 128; ++k) {
      uint32_t b;
      LZ_TRY(s.Byte(b));
      lengths[2 * k] = static_cast<uint8_t>(b & 15);
      lengths[2 * k + 1] = static_cast<uint8_t>(b >> 4);
    }
    std::memset(work->codes, 0, sizeof work->codes);
    if (total == unit) return kLzOk;  // complete after the prefix
    for (int v = 0; v < 256; ++v) {
      if (lengths[v] == 0) continue;
      uint32_t c;
      LZ_TRY(s.Bits(lengths[v], c));
      work->codes[c << (15 - lengths[v])] = LzCodeEntry{lengths[v], static_cast<uint8_t>(v)};
    }
    if constexpr (L == LzLiteral::kMtf) MtfTableInit(&work->mtf);
  }

  constexpr bool kImage = S >= LzSource::kImage;
  const uint32_t* const dist8 = job.distances;
  const size_t distMin = unit == 1 ? 2 : 1;
  size_t pos = unit;
  while (pos < total) {
    // Raw literals: eight of them under a full flag byte are nine consecutive bytes.
    if constexpr (L == LzLiteral::kRaw) {
      while (s.bits == 0 && s.in.end - s.in.p >= 9 && s.in.p[0] == 0xFF && total - pos >= 8) {
        std::memcpy(dest + pos, s.in.p + 1, 8);
        s.in.p += 9;
        pos += 8;
      }
      if (pos == total) break;
      // A run of 1 bits left in the flag byte: that many literal bytes in a row, moved as 8 bytes (the
      // bytes past the run are written again later).
      if (s.bits > 0 && s.in.end - s.in.p >= 8 && total - pos >= 8) {
        const uint32_t top = s.flag << (32 - s.bits);
        const int run = __builtin_clz(~top);  // at most s.bits: the bits below them are 0
        if (run > 0) {
          std::memcpy(dest + pos, s.in.p, 8);
          s.in.p += run;
          s.bits -= run;
          pos += static_cast<size_t>(run);
          continue;
        }
      }
    }
    uint32_t flag;
    LZ_TRY(s.Bit(flag));
    if (flag) {
      uint32_t v;
      if constexpr (L == LzLiteral::kRaw) {
        LZ_TRY(s.Byte(v));
      } else {
        if (int e = CodeRead(s, work->codes, v); e != kLzOk) return e;
        if constexpr (L == LzLiteral::kMtf)
          v = MtfDecode(work->mtf, dest[pos - unit], static_cast<uint8_t>(v));
      }
      dest[pos++] = static_cast<uint8_t>(v);
      continue;
    }
    // A match: its source, then its length.
    size_t dist, min;
    bool explicitOffset = !kImage;
    if constexpr (S == LzSource::kImageOffsets || S == LzSource::kImageShortOffsets) {
      uint32_t e;
      LZ_TRY(s.Bit(e));
      explicitOffset = e != 0;
    }
    if (explicitOffset) {
      constexpr bool kShort = S == LzSource::kPlainShort || S == LzSource::kImageShortOffsets;
      uint32_t one = 1;
      if constexpr (!kShort) LZ_TRY(s.Bit(one));
      uint32_t lo, hi = 0;
      LZ_TRY(s.Byte(lo));
      if (!one) LZ_TRY(s.Byte(hi));
      dist = (lo | (hi << 8)) + 1;
      min = one ? 2 : 3;
    } else {
      uint32_t k = 0;
      if constexpr (kImage) {
        LZ_TRY(s.Bits(3, k));
        dist = dist8[k];
      } else {
        dist = 0;
      }
      min = distMin;
    }
    const size_t left = total - pos;
    size_t len = min;
    uint32_t b;
    LZ_TRY(s.Bit(b));
    if (!b) {
      // Gamma code: k bits up to and including the first 1, then k bits below a leading 1.
      int k = 0;
      do {
        LZ_TRY(s.Bit(b));
        ++k;
        if (k >= 63 || min + (uint64_t{1} << k) - 1 > left) return kLzOverrun;
      } while (!b);
      uint64_t v = 1;
      for (int i = 0; i < k; ++i) {
        LZ_TRY(s.Bit(b));
        v = 2 * v + b;
      }
      len = static_cast<size_t>(min + v - 1);
    }
    if (len > left || dist > pos) return kLzOverrun;
    MatchCopy(dest + pos, dest + pos - dist, dist, len, left - len);
    pos += len;
  }
  return kLzOk;
}

#undef LZ_TRY

template <class In>
using DecodeFn = int (*)(Stream<In>, const LzJob&, LzWork*);

template <class In, LzSource S>
constexpr DecodeFn<In> Pick(LzLiteral l) {
  switch (l) {
    case LzLiteral::kRaw:
      return &Decode<In, S, LzLiteral::kRaw>;
    case LzLiteral::kTable:
      return &Decode<In, S, LzLiteral::kTable>;
    case LzLiteral::kMtf:
      break;
  }
  return &Decode<In, S, LzLiteral::kMtf>;
}

template <class In>
DecodeFn<In> Select(LzVariant v) {
  switch (v.source) {
    case LzSource::kPlain:
      return Pick<In, LzSource::kPlain>(v.literal);
    case LzSource::kPlainShort:
      return Pick<In, LzSource::kPlainShort>(v.literal);
    case LzSource::kImage:
      return Pick<In, LzSource::kImage>(v.literal);
    case LzSource::kImageOffsets:
      return Pick<In, LzSource::kImageOffsets>(v.literal);
    case LzSource::kImageShortOffsets:
      break;
  }
  return Pick<In, LzSource::kImageShortOffsets>(v.literal);
}

// Checks shared by both sources: the output must hold the prefix, and the packed size must hold the
// prefix, its padding, the length table and the first flag byte.
int JobCheck(LzVariant v, const LzJob& job) {
  if (job.unit == 0 || job.unpacked < job.unit || !job.dest) return kLzOverrun;
  if (LzSourceIsImage(v.source) && !job.distances) return kLzOverrun;
  const size_t header = job.unit + (4 - job.unit % 4) % 4 + (v.literal == LzLiteral::kRaw ? 0 : 128) + 1;
  if (job.packed < header) return kLzInput;
  return kLzOk;
}

struct WorkHold {
  std::unique_ptr<LzWork> own;
  LzWork* work = nullptr;
  explicit WorkHold(LzWork* given) : work(given) {
    if (!work) {
      own.reset(new (std::nothrow) LzWork);
      work = own.get();
    }
  }
};

}  // namespace

int LzDecodeMem(LzVariant variant, const LzJob& job, const uint8_t* src, LzWork* work) {
  if (!src) return kLzNoSource;
  if (int e = JobCheck(variant, job); e != kLzOk) return e;
  // Raw decodes from memory need no work area.
  if (variant.literal == LzLiteral::kRaw) {
    Stream<MemInput> s{MemInput{src, src + job.packed}};
    return Select<MemInput>(variant)(s, job, nullptr);
  }
  WorkHold hold(work);
  if (!hold.work) return kLzNoMemory;
  Stream<MemInput> s{MemInput{src, src + job.packed}};
  return Select<MemInput>(variant)(s, job, hold.work);
}

int LzDecodeFile(LzVariant variant, const LzJob& job, plat::File& file, LzWork* work, size_t piece) {
  if (!file.IsOpen()) return kLzNoSource;
  if (int e = JobCheck(variant, job); e != kLzOk) return e;
  WorkHold hold(work);
  if (!hold.work) return kLzNoMemory;
  FileInput in;
  in.file = &file;
  in.buf = hold.work->input;
  in.piece = piece == 0 || piece > kLzFilePiece ? kLzFilePiece : piece;
  in.unread = job.packed;
  Stream<FileInput> s{in};
  return Select<FileInput>(variant)(s, job, hold.work);
}

}  // namespace zek
