// Writers for cursor fixtures: little-endian fields, RIFF tags and chunks, and the icon directory of a
// one-picture ".CUR" file around its DIB.
#pragma once

#include <cstdint>
#include <vector>

namespace kesttools {

/// Appends a 16-bit little-endian field.
inline void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
/// Appends a 32-bit little-endian field.
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
/// Appends a four-character tag.
inline void RiffTag(std::vector<uint8_t>& v, const char* tag) {
  v.insert(v.end(), tag, tag + 4);
}
/// Appends a RIFF chunk: tag, size, body and a pad byte after an odd body.
inline void RiffChunk(std::vector<uint8_t>& v, const char* tag, const std::vector<uint8_t>& body) {
  RiffTag(v, tag);
  Put32(v, static_cast<uint32_t>(body.size()));
  v.insert(v.end(), body.begin(), body.end());
  if (body.size() & 1) v.push_back(0);
}

/// A ".CUR" file of one picture: the directory (type 2, one entry of w × h, 0 colours, hot spot hx, hy)
/// and `dib` after it at offset 22.
inline std::vector<uint8_t> CurFileWrap(const std::vector<uint8_t>& dib, int w, int h, int hx, int hy) {
  std::vector<uint8_t> f;
  Put16(f, 0);
  Put16(f, 2);
  Put16(f, 1);
  f.push_back(static_cast<uint8_t>(w));
  f.push_back(static_cast<uint8_t>(h));
  f.push_back(0);
  f.push_back(0);
  Put16(f, static_cast<uint32_t>(hx));
  Put16(f, static_cast<uint32_t>(hy));
  Put32(f, static_cast<uint32_t>(dib.size()));
  Put32(f, 22);
  f.insert(f.end(), dib.begin(), dib.end());
  return f;
}

/// A RIFF file of form `form` ("ACON" for an animated cursor) holding `chunks` (RiffChunk output).
inline std::vector<uint8_t> RiffFile(const char* form, const std::vector<uint8_t>& chunks) {
  std::vector<uint8_t> body;
  RiffTag(body, form);
  body.insert(body.end(), chunks.begin(), chunks.end());
  std::vector<uint8_t> f;
  RiffTag(f, "RIFF");
  Put32(f, static_cast<uint32_t>(body.size()));
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

}  // namespace kesttools
