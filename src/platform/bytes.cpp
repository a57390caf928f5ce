// Bounds-checked little-endian byte readers and writers.
#include "platform/bytes.h"

#include <cstdio>

namespace plat {

// Reads little-endian fields from a span and appends them to a byte vector. The reader's methods
// check the bytes left before touching data_ and move pos_ only on success, so pos_ never passes
// size_ and `size_ - pos_` cannot wrap. Fail records the first error with its offset; later
// failures leave that message alone, so a caller may read many fields and test Ok() once.
bool ByteReader::Fail(const char* what) {
  if (ok_) {
    ok_ = false;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s at byte %zu (of %zu)", what, pos_, size_);
    error_ = buf;
  }
  return false;
}

bool ByteReader::Need(size_t n, const char* what) {
  if (!ok_) return false;
  // Compared with what is left because `pos_ + n` could overflow for a huge `n` read from the
  // data.
  if (n > size_ - pos_) return Fail(what);
  return true;
}

bool ByteReader::Seek(size_t offset, const char* what) {
  if (!ok_) return false;
  // An offset equal to size_ is allowed: nothing is left there, and the next U8 fails.
  if (offset > size_) return Fail(what);
  pos_ = offset;
  return true;
}

uint8_t ByteReader::U8(const char* what) {
  if (!Need(1, what)) return 0;
  return data_[pos_++];
}

uint16_t ByteReader::U16(const char* what) {
  if (!Need(2, what)) return 0;
  uint16_t v = LoadU16(data_ + pos_);
  pos_ += 2;
  return v;
}

uint32_t ByteReader::U32(const char* what) {
  if (!Need(4, what)) return 0;
  uint32_t v = LoadU32(data_ + pos_);
  pos_ += 4;
  return v;
}

uint64_t ByteReader::U64(const char* what) {
  if (!Need(8, what)) return 0;
  uint64_t lo = LoadU32(data_ + pos_), hi = LoadU32(data_ + pos_ + 4);
  pos_ += 8;
  return lo | (hi << 32);
}

bool ByteReader::Bytes(void* out, size_t n, const char* what) {
  if (!Need(n, what)) {
    if (n) std::memset(out, 0, n);
    return false;
  }
  if (n) std::memcpy(out, data_ + pos_, n);
  pos_ += n;
  return true;
}

std::span<const uint8_t> ByteReader::View(size_t n, const char* what) {
  if (!Need(n, what)) return {};
  std::span<const uint8_t> s(data_ + pos_, n);
  pos_ += n;
  return s;
}

std::string_view ByteReader::CString(size_t maxLen, const char* what) {
  if (!ok_) return {};
  const size_t left = size_ - pos_;
  // One byte more than maxLen is searched, for the NUL itself: with maxLen 4 and 10 bytes left, 5
  // are searched; with 3 left, 3. The comparison comes first so that the default SIZE_MAX never
  // gets the + 1.
  const size_t limit = maxLen < left ? maxLen + 1 : left;
  const void* nul = limit ? std::memchr(data_ + pos_, 0, limit) : nullptr;
  if (!nul) {
    Fail(what);
    return {};
  }
  const size_t len = static_cast<const uint8_t*>(nul) - (data_ + pos_);
  std::string_view s(reinterpret_cast<const char*>(data_ + pos_), len);
  pos_ += len + 1;
  return s;
}

void ByteWriter::Bytes(const void* p, size_t n) {
  auto& b = Buffer();
  const auto* s = static_cast<const uint8_t*>(p);
  b.insert(b.end(), s, s + n);
}

void ByteWriter::CString(std::string_view s) {
  Bytes(s.data(), s.size());
  U8(0);
}

void ByteWriter::PadTo(size_t size) {
  if (Buffer().size() < size) Buffer().resize(size, 0);
}

void ByteWriter::U32At(size_t offset, uint32_t v) { StoreU32(Buffer().data() + offset, v); }
void ByteWriter::U16At(size_t offset, uint16_t v) { StoreU16(Buffer().data() + offset, v); }

void ByteWriter::Put(uint64_t v, int n) {
  // Lowest byte first: 0x1234 with `n` 2 appends 0x34, then 0x12.
  for (int i = 0; i < n; ++i) Buffer().push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace plat
