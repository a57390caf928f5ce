// Bounds-checked little-endian readers and writers over byte spans: every stored format goes through
// them. A failed read sets a sticky error (what and at which offset) and yields zeros.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

/// Reads little-endian fields from a span. Once a read fails, Ok() stays false and reads yield 0.
class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit ByteReader(std::span<const uint8_t> s) : data_(s.data()), size_(s.size()) {}

  bool Ok() const { return ok_; }
  size_t Offset() const { return pos_; }
  size_t Size() const { return size_; }
  size_t Remaining() const { return size_ - pos_; }
  const uint8_t* Data() const { return data_; }
  /// What failed and where, or "" while Ok().
  const std::string& Error() const { return error_; }

  /// True when `n` more bytes can be read; otherwise fails with `what`.
  bool Need(size_t n, const char* what = "data");
  /// Moves to an absolute offset (≤ Size()).
  bool Seek(size_t offset, const char* what = "offset");
  bool Skip(size_t n, const char* what = "data") { return Need(n, what) && (pos_ += n, true); }

  uint8_t U8(const char* what = "byte");
  uint16_t U16(const char* what = "16-bit field");
  uint32_t U32(const char* what = "32-bit field");
  int8_t I8(const char* what = "byte") { return static_cast<int8_t>(U8(what)); }
  int16_t I16(const char* what = "16-bit field") { return static_cast<int16_t>(U16(what)); }
  int32_t I32(const char* what = "32-bit field") { return static_cast<int32_t>(U32(what)); }
  uint64_t U64(const char* what = "64-bit field");
  /// Copies `n` bytes into `out` (zeros on failure).
  bool Bytes(void* out, size_t n, const char* what = "data");
  /// A view of the next `n` bytes (empty on failure).
  std::span<const uint8_t> View(size_t n, const char* what = "data");
  /// A NUL-terminated string (without the NUL) that must end before Size(); `maxLen` bounds its length.
  std::string_view CString(size_t maxLen = SIZE_MAX, const char* what = "string");
  /// Fails with a caller's message at the current offset.
  bool Fail(const char* what);

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool ok_ = true;
  std::string error_;
};

/// Appends little-endian fields to a byte vector.
class ByteWriter {
 public:
  ByteWriter() = default;
  explicit ByteWriter(std::vector<uint8_t>& out) : ext_(&out) {}

  std::vector<uint8_t>& Buffer() { return ext_ ? *ext_ : own_; }
  const std::vector<uint8_t>& Buffer() const { return ext_ ? *ext_ : own_; }
  size_t Size() const { return Buffer().size(); }

  void U8(uint8_t v) { Buffer().push_back(v); }
  void U16(uint16_t v) { Put(v, 2); }
  void U32(uint32_t v) { Put(v, 4); }
  void I32(int32_t v) { Put(static_cast<uint32_t>(v), 4); }
  void I16(int16_t v) { Put(static_cast<uint16_t>(v), 2); }
  void U64(uint64_t v) { Put(v, 8); }
  void Bytes(const void* p, size_t n);
  void Bytes(std::span<const uint8_t> s) { Bytes(s.data(), s.size()); }
  /// The string's bytes, then NUL.
  void CString(std::string_view s);
  /// `n` zero bytes.
  void Zeros(size_t n) { Buffer().resize(Buffer().size() + n, 0); }
  /// Pads with zeros up to `size` bytes in all (nothing when already longer).
  void PadTo(size_t size);
  /// Overwrites a field written earlier (the offset must lie inside the buffer).
  void U32At(size_t offset, uint32_t v);
  void U16At(size_t offset, uint16_t v);

 private:
  void Put(uint64_t v, int n);
  std::vector<uint8_t>* ext_ = nullptr;
  std::vector<uint8_t> own_;
};

/// Little-endian loads and stores on raw memory whose bounds the caller has checked.
inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

/// Overflow-safe size arithmetic: false when a*b (or a+b) does not fit in size_t.
inline bool SizeMul(size_t a, size_t b, size_t& out) { return !__builtin_mul_overflow(a, b, &out); }
inline bool SizeAdd(size_t a, size_t b, size_t& out) { return !__builtin_add_overflow(a, b, &out); }
/// True when [offset, offset+length) lies within a buffer of `size` bytes.
inline bool RangeFits(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace plat
