// Growing printf-style formatting.
#include "base/format.h"

#include <cstdarg>
#include <cstdio>

namespace zek {

// Formats into a 512-byte buffer first; a result of 512 characters or more is formatted again from
// the copied argument list into a string of exact size, and a formatting error gives an empty
// string.
std::string StrFormat(const char* fmt, ...) {
  char small[512];
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  const int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  std::string out;
  if (n < 0) {
    va_end(again);
    return out;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    out.assign(small, static_cast<size_t>(n));
  } else {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

}  // namespace zek
