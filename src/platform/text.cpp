// CP932 conversion through iconv.
#include "platform/text.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>

namespace plat {

size_t SjisCutLength(std::string_view s, size_t maxBytes) {
  size_t i = 0;
  while (i < s.size()) {
    const size_t w = (SjisIsLead(s[i]) && i + 1 < s.size()) ? 2 : 1;
    if (i + w > maxBytes) break;
    i += w;
  }
  return i;
}

namespace {

// Converts with iconv; `lossy` replaces a byte that does not convert with `replacement` and goes on.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out, bool lossy,
             std::string_view replacement) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buf[1024];
  bool ok = true;
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, dst - buf);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      if (!lossy) {
        ok = false;
        break;
      }
      out.append(replacement);
      ++src;
      --left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return ok;
}

}  // namespace

std::string SjisToUtf8(std::string_view sjis) {
  std::string out;
  Convert("UTF-8", "CP932", sjis, out, true, "\xEF\xBF\xBD");
  return out;
}

std::optional<std::string> Utf8ToSjis(std::string_view utf8) {
  std::string out;
  if (!Convert("CP932", "UTF-8", utf8, out, false, {})) return std::nullopt;
  return out;
}

const std::string& Sjis(const char* utf8Literal) {
  static std::mutex m;
  static std::unordered_map<const char*, std::string> cache;
  std::lock_guard lk(m);
  auto it = cache.find(utf8Literal);
  if (it == cache.end()) {
    auto s = Utf8ToSjis(utf8Literal);
    it = cache.emplace(utf8Literal, s ? *s : std::string(utf8Literal)).first;
  }
  return it->second;
}

}  // namespace plat
