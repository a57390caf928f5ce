// Codec service: decodes sound data described by a stored wave format record (any format tag) into 16-bit
// PCM at the same rate, block by block, through libavcodec and libswresample. Also a one-shot decoder and
// encoders that exist only for test fixtures, tools and benchmarks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace plat {

/// The outcome of a codec call.
enum class CodecStatus {
  Ok = 0,
  Failed,       ///< the codec or the converter failed (out of memory, a decoder error it cannot skip)
  NoDriver,     ///< no decoder for this format tag, or the decoder refuses the format's parameters
  NotPossible,  ///< the requested conversion is not one this service makes
  BadArgument,  ///< a null or too short format block, or a call on a stream that is not open
};

/// Flags of CodecStream::Convert.
enum CodecConvertFlags : uint32_t {
  kCodecBlockAlign = 1,  ///< convert whole source blocks only; the rest stays unused
  kCodecEnd = 2,         ///< the source ends here: convert the partial last block and flush the codec
  kCodecStart = 4,       ///< forget all codec state first (with no source bytes this only resets)
};

/// The largest format block this service produces or needs to see (18 bytes + codec bytes).
uint32_t CodecFormatSizeMax();

/// Whether the source format (a wave format record of `srcSize` bytes) can become the target format. The
/// target must be 16-bit PCM (tag 1) at the source's rate with 1 or 2 channels. NoDriver when no decoder
/// takes the source, NotPossible when the target is not such a format. Any thread.
CodecStatus CodecQuery(const uint8_t* src, size_t srcSize, const uint8_t* dst, size_t dstSize);

/// A suggested target for a source: 18-byte 16-bit PCM at the source's rate, 2 channels when the source has
/// more than one, else 1. NoDriver when no decoder takes the source.
CodecStatus CodecSuggest(const uint8_t* src, size_t srcSize, std::vector<uint8_t>& dst);

/// One conversion stream from a source format to 16-bit PCM. Used by one thread at a time.
class CodecStream {
 public:
  CodecStream();
  ~CodecStream();
  CodecStream(const CodecStream&) = delete;
  CodecStream& operator=(const CodecStream&) = delete;

  /// Opens the stream (closing any previous one). The format blocks are copied.
  CodecStatus Open(const uint8_t* src, size_t srcSize, const uint8_t* dst, size_t dstSize);
  void Close();
  bool IsOpen() const;

  /// The source format's block size in bytes (1 or more) while open, else 0.
  uint32_t SourceBlock() const;

  /// An output size that is enough for the PCM that `srcBytes` of source give in one Convert call
  /// (Convert keeps any excess for the next call, so nothing is lost if it is not). Failed when the bound
  /// does not fit in 32 bits.
  CodecStatus OutputBound(uint32_t srcBytes, uint32_t& dstBytes) const;

  /// Converts from `src` (`srcLen` bytes) into `dst` (room for `dstLen` bytes). `srcUsed` gets the source
  /// bytes taken (with kCodecBlockAlign a whole number of blocks; all of them otherwise), `dstUsed` the PCM
  /// bytes written (whole frames). Output that does not fit is kept and comes first in the next call. With
  /// kCodecEnd the stream is flushed; after it only a kCodecStart call makes it take source again.
  CodecStatus Convert(const uint8_t* src, uint32_t srcLen, uint32_t& srcUsed, uint8_t* dst, uint32_t dstLen,
                      uint32_t& dstUsed, uint32_t flags);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// For fixtures, tools and benchmarks: decodes a whole sample region of the given format in one go, straight
/// through libavcodec (one packet per block, frames converted to interleaved 16-bit without the stream
/// machinery), to `channels` (1 or 2) channels. Failed or NoDriver on error.
CodecStatus CodecDecodeAll(const uint8_t* format, size_t formatSize, const uint8_t* data, size_t dataSize,
                           int channels, std::vector<uint8_t>& pcm);

/// Encoders CodecEncodePcm16 offers (libavcodec's own).
enum class CodecEncoder {
  MsAdpcm,   ///< tag 2
  ImaAdpcm,  ///< tag 0x11
  ALaw,      ///< tag 6
  MuLaw,     ///< tag 7
  Mp3,       ///< tag 0x55 (MPEG layer 3, through the encoder library libavcodec was built with)
};

/// For fixtures, tools and benchmarks: encodes interleaved 16-bit PCM (`channels` 1 or 2, `rate`) with one
/// of libavcodec's encoders into a wave format block (18 + codec bytes) and sample data. `blockAlign` 0
/// leaves the encoder's default block size. The last partial frame is padded with silence.
CodecStatus CodecEncodePcm16(CodecEncoder encoder, const int16_t* pcm, size_t frames, int channels,
                             uint32_t rate, uint32_t blockAlign, std::vector<uint8_t>& format,
                             std::vector<uint8_t>& data);

}  // namespace plat
