// Shift-JIS string helpers: full-width conversion, markup escaping, bounded copy and text extent.
#include "base/sjis_text.h"

#include <cstring>

#include "platform/text.h"

namespace zek {

namespace {

using plat::SjisIsLead;

// Bytes of the character at `p`: 2 for a lead byte followed by a trail byte, else 1 (0 at the NUL).
size_t CharLen(const char* p) {
  if (*p == '\0') return 0;
  if (SjisIsLead(*p) && p[1] != '\0') return 2;
  return 1;
}

// Appends pieces to a bounded buffer; stops writing for good once a piece does not fit whole.
struct BoundedOut {
  char* dst;
  size_t size;
  size_t total = 0;    // length of the whole result
  size_t written = 0;  // bytes written
  bool full = false;

  void Put(const char* bytes, size_t n) {
    total += n;
    if (!dst || size == 0 || full) return;
    if (written + n > size - 1) {
      full = true;
      return;
    }
    std::memcpy(dst + written, bytes, n);
    written += n;
  }
  size_t Finish() {
    if (dst && size > 0) dst[written] = '\0';
    return total + 1;
  }
};

}  // namespace

char* StrToFullWidth(char* dst, const char* src) {
  char* out = dst;
  for (const char* p = src; *p != '\0';) {
    const size_t n = CharLen(p);
    const unsigned char c = static_cast<unsigned char>(*p);
    if (n == 1 && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) {
      *out++ = static_cast<char>(0x82);
      *out++ = static_cast<char>(c + 0x1F);
    } else if (n == 1 && c >= 'a' && c <= 'z') {
      *out++ = static_cast<char>(0x82);
      *out++ = static_cast<char>(c + 0x20);
    } else if (n == 1 && c == ' ') {
      *out++ = static_cast<char>(0x81);
      *out++ = static_cast<char>(0x40);
    } else {
      std::memcpy(out, p, n);
      out += n;
    }
    p += n;
  }
  *out = '\0';
  return dst;
}

size_t MessageTextUnescape(const char* src, char* dst, size_t size) {
  BoundedOut out{dst, size};
  for (const char* p = src; *p != '\0';) {
    if (p[0] == '\\' && p[1] == '\\' && p[2] == '\\') {
      out.Put("\\", 1);
      p += 3;
    } else if (p[0] == '[' && p[1] == '[') {
      out.Put("[", 1);
      p += 2;
    } else {
      const size_t n = CharLen(p);
      out.Put(p, n);
      p += n;
    }
  }
  return out.Finish();
}

size_t MessageTextEscape(const char* src, char* dst, size_t size) {
  BoundedOut out{dst, size};
  for (const char* p = src; *p != '\0';) {
    if (p[0] == '\\' && p[1] == '\\') {
      out.Put("\\\\\\\\\\\\", 6);
      p += 2;
    } else if (p[0] == '[') {
      out.Put("[[", 2);
      p += 1;
    } else {
      const size_t n = CharLen(p);
      out.Put(p, n);
      p += n;
    }
  }
  return out.Finish();
}

char* StrCopyBounded(char* dst, const char* src, size_t n) {
  if (n == 0) return dst;
  const size_t len = std::strlen(src);
  if (len < n) {
    std::memcpy(dst, src, len + 1);
    return dst;
  }
  // Keep n - 1 bytes without splitting a character: a lead byte whose trail would be cut goes too.
  const size_t keep = plat::SjisCutLength(std::string_view(src, len), n - 1);
  std::memcpy(dst, src, keep);
  dst[keep] = '\0';
  return dst;
}

void TextExtent(const char* text, int* widest, int* lines) {
  int best = 0, count = 0, current = 0;
  bool open = false;  // a line has begun and not yet ended
  for (const char* p = text; p && *p != '\0';) {
    if (*p == '\n') {
      if (current > best) best = current;
      current = 0;
      ++count;
      open = false;
      ++p;
      continue;
    }
    open = true;
    if (p[0] == '[' && p[1] == '[') {
      current += 1;
      p += 2;
    } else if (*p == '[') {
      ++p;
      while (*p != '\0' && *p != ']') p += CharLen(p);
      if (*p == ']') ++p;
    } else {
      const size_t n = CharLen(p);
      current += static_cast<int>(n);
      p += n;
    }
  }
  if (open) {
    if (current > best) best = current;
    ++count;
  }
  if (widest) *widest = best;
  if (lines) *lines = count;
}

}  // namespace zek
