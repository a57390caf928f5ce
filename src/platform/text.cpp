// CP932 conversion through iconv.
#include "platform/text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "platform/thread.h"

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

namespace {

// Bytes of the UTF-8 sequence that starts with `lead` (1 for a byte that starts none).
size_t Utf8SequenceLength(uint8_t lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// UTF-8 to CP932 where every character without a CP932 form (every non-ASCII one when iconv has no
// CP932) becomes '?'. False when anything was replaced.
bool Utf8ToSjisLossy(std::string_view utf8, std::string& out) {
  out.clear();
  bool whole = true;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto c = static_cast<uint8_t>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const size_t n = std::min(Utf8SequenceLength(c), utf8.size() - i);
    std::optional<std::string> one = Utf8ToSjis(utf8.substr(i, n));
    if (one && !one->empty()) {
      out += *one;
    } else {
      out.push_back('?');
      whole = false;
    }
    i += n;
  }
  return whole;
}

}  // namespace

const std::string& Sjis(const char* utf8Literal) {
  static std::mutex m;
  static std::unordered_map<const char*, std::string> cache;
  std::lock_guard lk(m);
  auto it = cache.find(utf8Literal);
  if (it == cache.end()) {
    std::optional<std::string> s = Utf8ToSjis(utf8Literal);
    std::string text;
    if (s) {
      text = std::move(*s);
    } else if (!Utf8ToSjisLossy(utf8Literal, text)) {
      LogLine(("text without a Shift-JIS form, shown with '?': " + std::string(utf8Literal)).c_str());
    }
    it = cache.emplace(utf8Literal, std::move(text)).first;
  }
  return it->second;
}

bool SjisConversionCheck(std::string* why) {
  // A kana, a kanji whose trail byte is a backslash, a half-width kana and a full-width tilde (which
  // plain Shift-JIS tables map elsewhere than CP932 does). Empty when all convert as they should.
  static const std::string reason = []() -> std::string {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
      return "no CP932 (Shift-JIS) conversion: iconv does not know CP932";
    iconv_close(cd);
    const std::string_view utf8 = "\xE3\x81\x82\xE8\xA1\xA8\xEF\xBD\xB1\xEF\xBD\x9E";
    const std::string_view sjis = "\x82\xA0\x95\x5C\xB1\x81\x60";
    std::optional<std::string> to = Utf8ToSjis(utf8);
    std::string back;
    if (!to || *to != sjis || !Convert("UTF-8", "CP932", sjis, back, false, {}) || back != utf8)
      return "CP932 (Shift-JIS) conversion through iconv gives wrong bytes";
    return {};
  }();
  if (!reason.empty() && why) *why = reason;
  return reason.empty();
}

}  // namespace plat
