// Codec conversion of sound data (ADPCM and the like) to 16-bit PCM, block by block, from a source held in
// memory or from a region of a file, with the module's error state and its texts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/codec.h"
#include "platform/files.h"

namespace zek {

/// WaveAcm flags and WaveAcmOpen source flags.
enum WaveAcmFlags : uint32_t {
  kWaveAcmMemory = 1,              ///< the source is a region of memory
  kWaveAcmFile = 2,                ///< the source is a region of a file
  kWaveAcmPrepared = 0x80000000u,  ///< the buffers are set up (the stream is usable)
};

/// One conversion, owned by its caller (movable, not copyable). A default-constructed record is closed;
/// WaveAcmClose returns it to that state. Used by one thread at a time.
struct WaveAcm {
  uint32_t flags = 0;                         ///< kWaveAcm* bits
  std::unique_ptr<plat::CodecStream> stream;  ///< the codec stream (null while closed)
  std::vector<uint8_t> src;                   ///< source buffer; its size is the full source size
  uint32_t srcLength = 0;                     ///< source bytes the buffer holds now
  uint32_t srcUsed = 0;                       ///< of those, bytes the codec took in the last conversion
  std::vector<uint8_t> dst;                   ///< destination buffer; its size is the full output size
  uint32_t dstUsed = 0;                       ///< converted bytes not yet handed out
  uint32_t readPos = 0;                       ///< read position in `dst`
  uint32_t srcLeft = 0;                       ///< source bytes of the region not yet read
  uint32_t length = 0;                        ///< bytes of the region
  bool ended = false;                         ///< the last conversion was the final one and gave nothing
  std::vector<uint8_t> srcFormat;             ///< copy of the source format block
  std::vector<uint8_t> dstFormat;             ///< copy of the target format block
  const uint8_t* memStart = nullptr;          ///< memory source: the region's start
  const uint8_t* memCur = nullptr;            ///< memory source: the next byte to read
  plat::File file;                            ///< file source: the open file
  uint64_t fileOffset = 0;                    ///< file source: the region's offset in the file
};

/// Error codes besides the engine codes 0x1002 (memory), 0x1004 (open), 0x1005 (read), 0x1006 (seek) and
/// 0x100D (bad argument).
enum WaveAcmErrorCode : uint32_t {
  kWaveAcmOk = 0,
  kWaveAcmCodecFailed = 1,  ///< a codec call failed
  kWaveAcmNoDriver = 2,     ///< no codec can decode the format
  kWaveAcmUnsupported = 3,  ///< the requested conversion is not supported
};

/// The module's error state (per thread): code, the codec's result for code 1 (a plat::CodecStatus value)
/// and the source line at which the failure was found.
struct WaveAcmErrorState {
  uint32_t code = 0;
  int32_t result = 0;
  int32_t line = 0;
};

/// This thread's last error of the module.
const WaveAcmErrorState& WaveAcmError();
/// The Shift-JIS text of the current error, with the codec result and line as documented for each code.
std::string WaveAcmErrorText();

/// With a target format: 1 when the source can be converted to it, else 0 with code 3 (or 2 when no codec
/// takes the source). Without one (`dst` null): 1 when some codec decodes the source, else 0 with code 2.
/// Sizes are those of the blocks; a source block that is not a usable format gives 0 with code 2.
int WaveAcmQuery(const uint8_t* src, uint32_t srcSize, const uint8_t* dst, uint32_t dstSize);

/// Opens a conversion. `flags` is kWaveAcmMemory (the region starts at `memory` + `offset`) or kWaveAcmFile
/// (`path` is opened for reading and positioned at `offset`: code 0x1004 or 0x1006); both, neither or a
/// missing pointer: 0x100D. A format that cannot be converted: 2 or 3; a codec failure: 1; memory: 0x1002.
/// The source buffer holds one second of source rounded up to whole blocks. Any failure closes what was made.
/// Answers 1 or 0.
int WaveAcmOpen(WaveAcm* acm, uint32_t flags, const std::filesystem::path* path, const uint8_t* memory,
                uint64_t offset, uint32_t length, const uint8_t* srcFormat, uint32_t srcFormatSize,
                const uint8_t* dstFormat, uint32_t dstFormatSize);

/// Hands out up to `*count` converted bytes into `buffer`, converting further blocks as needed; `*count`
/// comes back as the bytes delivered, less than asked only at the end of the source (then 0 on every
/// further call, with success). 0 when a conversion fails (`*count` then tells what was delivered before)
/// or when the conversion is not open (0x100D).
int WaveAcmRead(WaveAcm* acm, uint8_t* buffer, uint32_t* count);

/// Restarts at the region's start with the codec state reset. Answers 1, or 0 (code 1, 0x1006 or 0x100D).
int WaveAcmRewind(WaveAcm* acm);

/// Closes the codec stream and a source file, frees the buffers and format copies and resets the record.
void WaveAcmClose(WaveAcm* acm);

/// Converts the next source block into the destination buffer (steps of WaveAcmRead). Answers 1, or 0
/// with the error set; sets `acm->ended` when an end conversion gave nothing.
int WaveAcmConvertBlock(WaveAcm* acm);

/// Reads up to `*count` source bytes into `buffer`; `*count` becomes the number read. Answers 1, or 0 with
/// code 0x1005 when the file read fails (the file is put back where the region's unread part begins).
int WaveAcmSourceRead(WaveAcm* acm, uint8_t* buffer, uint32_t* count);

}  // namespace zek
