// The container decoders: one bit-oriented LZ77 format in fifteen variants (how a match names its
// source, how long explicit offsets are, how literals are coded), each reading from memory or a file.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat {
class File;
}

namespace zek {

/// Decoder results: 0 for success, otherwise the number the container reader keeps as its decode error.
enum LzDecodeError : int {
  kLzOk = 0,
  kLzNoMemory = 7,   ///< the output or work area can't be had
  kLzBadCode = 12,   ///< no literal code matched within 15 bits
  kLzOverrun = 13,   ///< a match reaches past the output or before its start; output smaller than the unit
  kLzNoSource = 14,  ///< no source, or both, given (the container reader's check)
  kLzInput = 15,     ///< packed input exhausted or unreadable, or a failed seek
};

/// How a match names its source.
enum class LzSource : uint8_t {
  kPlain,              ///< a bit: 1 one-byte offset (min 2), 0 two-byte offset (min 3)
  kPlainShort,         ///< always a one-byte offset (min 2)
  kImage,              ///< a 3-bit index into the eight image distances
  kImageOffsets,       ///< a bit: 0 distance index, 1 an explicit offset as in kPlain
  kImageShortOffsets,  ///< a bit: 0 distance index, 1 a one-byte offset
};

/// How a literal is coded.
enum class LzLiteral : uint8_t {
  kRaw,    ///< the next data byte
  kTable,  ///< a prefix code of byte values (a 128-byte code-length table precedes the stream)
  kMtf,    ///< a prefix code of move-to-front positions in the context of the byte one unit back
};

/// One decoder variant.
struct LzVariant {
  LzSource source = LzSource::kPlain;
  LzLiteral literal = LzLiteral::kRaw;
};

/// Method bits of a container entry.
inline constexpr uint8_t kLzMethodOffsets = 0x01;  ///< image entries: explicit offsets besides distances
inline constexpr uint8_t kLzMethodTable = 0x02;    ///< literals by a length-table prefix code
inline constexpr uint8_t kLzMethodMtf = 0x04;      ///< literals by move-to-front positions (wins over 0x02)
inline constexpr uint8_t kLzMethodShort = 0x08;    ///< explicit offsets are always one byte
inline constexpr uint8_t kLzMethodStored = 0x80;   ///< stored, not coded (the container reader copies it)

/// The variant that decodes an entry with these method bits, with or without image geometry.
LzVariant LzVariantSelect(bool imageGeometry, uint8_t method);
/// True for the sources that use the eight image distances.
constexpr bool LzSourceIsImage(LzSource s) {
  return s >= LzSource::kImage;
}
/// Method bits that select `v` (the inverse of LzVariantSelect; kImage gives no 0x01).
uint8_t LzVariantMethod(LzVariant v);

/// The eight image distances for unit `unit` and row stride `stride`: u, 2u, 3u, then when 5u < s
/// s-u, s, s+u, s+2u, 2s, else 4u .. 8u.
void LzDistancesMake(uint32_t unit, uint32_t stride, uint32_t out[8]);

/// The move-to-front state: 256 rows of 256 byte values, one row per context byte.
struct MtfTable {
  uint8_t row[256][256];
};
/// Resets every row i to 255-i, 254-i, ... (wrapping) and gives the table.
MtfTable* MtfTableInit(MtfTable* table);
/// Gives the position of `value` in the row of `context` and moves it to the front.
uint8_t MtfEncode(MtfTable& table, uint8_t context, uint8_t value);
/// Gives the value at `position` in the row of `context` and moves it to the front.
uint8_t MtfDecode(MtfTable& table, uint8_t context, uint8_t position);

/// One entry of the literal decoding table, indexed by the left-aligned 15-bit code.
struct LzCodeEntry {
  uint8_t length;
  uint8_t value;
};

/// The file decoders read the packed bytes in pieces of at most this many bytes.
inline constexpr size_t kLzFilePiece = 32768;

/// The working state of one decode (about 160 KB): each decode needs its own, so decodes on different
/// threads never share tables. Contents need no initialisation.
struct LzWork {
  LzCodeEntry codes[32768];
  MtfTable mtf;
  uint8_t input[kLzFilePiece];
};

/// One decode: the output buffer of exactly `unpacked` bytes, the packed size, the unit (1 without image
/// geometry; bytes per pixel, or 3 for palettes) and, for image sources, the eight distances.
struct LzJob {
  uint8_t* dest = nullptr;
  size_t unpacked = 0;
  size_t packed = 0;
  uint32_t unit = 1;
  const uint32_t* distances = nullptr;
};

/// Decodes `job.packed` bytes at `src`. `work` may be null (one is allocated for the call). Answers
/// kLzOk or an error number; on error the output holds no usable data. Any thread.
int LzDecodeMem(LzVariant variant, const LzJob& job, const uint8_t* src, LzWork* work = nullptr);

/// Decodes `job.packed` bytes read from `file` at its current position, in pieces of at most `piece`
/// bytes (1 to kLzFilePiece). The output is identical to LzDecodeMem's. The caller holds the file
/// (and the file-access lock) for the call.
int LzDecodeFile(LzVariant variant, const LzJob& job, plat::File& file, LzWork* work = nullptr,
                 size_t piece = kLzFilePiece);

}  // namespace zek
