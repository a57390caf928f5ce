// Test and tool writer of RIFF files: wave format records of any size (14, 16, 18 and more bytes), chunks
// with their pad bytes, forms of any type, and deterministic PCM sample data.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kesttools {

/// One chunk of a RIFF form: a four-character id and its data.
struct RiffChunk {
  std::string id;
  std::vector<uint8_t> data;
};

/// A wave format record of `size` bytes for PCM-style fields: block align (bits × channels + 7) / 8 and
/// byte rate rate × block align. Size 14 stops before the bit count, 16 before the extra size; from 18 on
/// the extra size is size − 18 and `extra` fills the codec bytes (zeros beyond it).
std::vector<uint8_t> WavFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                               uint32_t size = 16, std::span<const uint8_t> extra = {});

/// A RIFF form: "RIFF", the size, the form type, then each chunk with a zero pad byte after odd-sized data
/// (left out when `pad` is false, as broken writers do).
std::vector<uint8_t> RiffImage(const std::string& form, const std::vector<RiffChunk>& chunks,
                               bool pad = true);

/// A RIFF WAVE with a "fmt " chunk holding `format` and a "data" chunk holding `samples`.
std::vector<uint8_t> WavImage(const std::vector<uint8_t>& format, const std::vector<uint8_t>& samples);

/// Interleaved PCM test samples: a few mixed tones with a little noise, deterministic for a seed. 8-bit
/// samples are unsigned, 16-bit signed little-endian.
std::vector<uint8_t> PcmSamples(uint16_t bits, uint16_t channels, uint32_t frames, uint32_t seed = 1);
/// The same as 16-bit values.
std::vector<int16_t> Pcm16Samples(uint16_t channels, uint32_t frames, uint32_t seed = 1);

/// Writes bytes to a file (creating or replacing it). False on failure.
bool BytesWriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace kesttools
