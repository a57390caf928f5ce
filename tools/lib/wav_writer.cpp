// Test and tool writer of RIFF files, wave format records and PCM sample data.
#include "lib/wav_writer.h"

#include <cmath>
#include <fstream>

#include "platform/bytes.h"

namespace kesttools {

std::vector<uint8_t> WavFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t size,
                               std::span<const uint8_t> extra) {
  // Rounds up to whole bytes: 16-bit stereo gives 4, 12-bit mono gives 2.
  const uint16_t align = static_cast<uint16_t>((bits * channels + 7) / 8);
  std::vector<uint8_t> out;
  plat::ByteWriter w(out);
  w.U16(tag);
  w.U16(channels);
  w.U32(rate);
  w.U32(rate * align);
  w.U16(align);
  w.U16(bits);
  w.U16(static_cast<uint16_t>(size >= 18 ? size - 18 : 0));
  // Written as i + 18 < size because size - 18 would wrap round for short records.
  for (size_t i = 0; i + 18 < size; ++i) w.U8(i < extra.size() ? extra[i] : 0);
  // At least 18 bytes have been written by now, so this cuts sizes 14 and 16 back to their shorter
  // forms.
  out.resize(size);
  return out;
}

std::vector<uint8_t> RiffImage(const std::string& form, const std::vector<RiffChunk>& chunks, bool pad) {
  std::vector<uint8_t> out;
  plat::ByteWriter w(out);
  w.Bytes("RIFF", 4);
  // Holds the place of the form size, which is known only at the end.
  w.U32(0);
  w.Bytes(form.data(), 4);
  for (const RiffChunk& c : chunks) {
    w.Bytes(c.id.data(), 4);
    // The chunk's size leaves out the pad byte, while the form size below counts it. Three bytes
    // of data record 3 but occupy 8 + 3 + 1.
    w.U32(static_cast<uint32_t>(c.data.size()));
    w.Bytes(c.data);
    if (pad && (c.data.size() & 1)) w.U8(0);
  }
  // The form size excludes the "RIFF" tag and the size field itself, hence the 8.
  w.U32At(4, static_cast<uint32_t>(out.size() - 8));
  return out;
}

std::vector<uint8_t> WavImage(const std::vector<uint8_t>& format, const std::vector<uint8_t>& samples) {
  return RiffImage("WAVE", {{"fmt ", format}, {"data", samples}});
}

std::vector<int16_t> Pcm16Samples(uint16_t channels, uint32_t frames, uint32_t seed) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
  // Unsigned arithmetic wraps, so a seed gives the same noise sequence on each run.
  uint32_t noise = seed * 2654435761u + 1;
  for (uint32_t i = 0; i < frames; ++i) {
    for (uint16_t c = 0; c < channels; ++c) {
      noise = noise * 1664525u + 1013904223u;
      const double t = static_cast<double>(i);
      // The peak is at most 9000 + 5000 + 2048 = 16048, so the cast to 16 bits cannot overflow.
      // The first tone's pitch differs by channel.
      const double v = 9000.0 * std::sin(t * (0.031 + 0.007 * c + 0.001 * seed)) +
                       5000.0 * std::sin(t * 0.0047) +
                       static_cast<double>(static_cast<int32_t>(noise >> 20) - 2048);
      out[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(v);
    }
  }
  return out;
}

std::vector<uint8_t> PcmSamples(uint16_t bits, uint16_t channels, uint32_t frames, uint32_t seed) {
  const std::vector<int16_t> s = Pcm16Samples(channels, frames, seed);
  std::vector<uint8_t> out;
  out.reserve(s.size() * (bits == 8 ? 1 : 2));
  for (int16_t v : s) {
    if (bits == 8) {
      // Keeps the high byte and moves silence to 128: a value of -256 becomes 127.
      out.push_back(static_cast<uint8_t>((v >> 8) + 128));
    } else {
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
  }
  return out;
}

bool BytesWriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so that case returns false here too.
  return static_cast<bool>(f);
}

}  // namespace kesttools
