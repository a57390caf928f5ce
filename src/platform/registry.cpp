// Registry values: the desktop back end's ini file and the headless back end's map.
#include "platform/registry.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/text.h"
#include "platform/window.h"

namespace plat {

namespace {

// Lower-cases ASCII letters of Shift-JIS text, leaving both bytes of a double-byte character alone.
std::string SjisLower(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (SjisIsLead(c)) {
      // A trail byte can look like a capital: in 0x83 0x41 the second byte equals 'A', and
      // lower-casing it would make another character. A lead byte at the very end just ends the
      // loop.
      ++i;
      continue;
    }
    if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 32);
  }
  return out;
}

// Lower-cases ASCII letters of UTF-8 text (multi-byte sequences have no ASCII bytes).
std::string Utf8Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// The result is a view into the caller's text, so it must not outlive it. Dropping '\r' lets files
// with CRLF line ends parse the same way.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Set, erase and read all lower-case the pair before touching the map, so lookups ignore case; the
// mutex guards each access.
struct HeadlessMap {
  std::mutex m;
  std::map<std::pair<std::string, std::string>, std::string> values;  // (lower key, lower name) -> value
};
HeadlessMap& Headless() {
  static HeadlessMap h;
  return h;
}

// The strict comparison leaves one byte for the terminator: maxBytes 4 admits three bytes of text,
// and 0 admits not even an empty value.
bool Fits(const std::string& v, size_t maxBytes) {
  return maxBytes > 0 && v.size() < maxBytes;
}

}  // namespace

fs::path RegistryFilePath() {
  return UserConfigFolder() / "registry.ini";
}

bool RegistryIniFind(std::string_view text, std::string_view key, std::string_view name, std::string* value) {
  // A byte order mark left in place would hide the '[' of a header on the first line.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::string wantKey = Utf8Lower(Trim(key));
  const std::string wantName = Utf8Lower(Trim(name));
  bool inSection = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    // A last line without a newline uses up all the text; npos + 1 would wrap to 0 and the loop
    // would never end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // The last ']' closes the header, so a key may contain that character. A header without one
      // matches no key, and the lines below it are skipped until the next header.
      const size_t close = line.rfind(']');
      inSection = close != std::string_view::npos && close > 0 &&
                  Utf8Lower(Trim(line.substr(1, close - 1))) == wantKey;
      continue;
    }
    if (!inSection) continue;
    // Only the first '=' splits the line, so a value may contain more of them.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || Utf8Lower(Trim(line.substr(0, eq))) != wantName) continue;
    std::string_view v = Trim(line.substr(eq + 1));
    // Quotes come off after trimming, so blanks inside them survive. The size test keeps a lone
    // quote from counting as both ends.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (value) value->assign(v);
    return true;
  }
  return false;
}

bool RegistryFileStringRead(const fs::path& file, std::string_view key, std::string_view name,
                            std::string* value, size_t maxBytes) {
  if (value) value->clear();
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  std::vector<uint8_t> bytes;
  // The size is checked before reading to avoid loading a huge file, and again afterwards because
  // the file may have grown in between.
  if (ec || size > kRegistryFileMax || !FileReadAll(file, bytes) || bytes.size() > kRegistryFileMax)
    return false;
  std::string utf8;
  if (!RegistryIniFind(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                       SjisToUtf8(key), SjisToUtf8(name), &utf8))
    return false;
  auto sjis = Utf8ToSjis(utf8);
  // The limit applies to the converted bytes: a kana of three bytes in UTF-8 counts as two here.
  if (!sjis || !Fits(*sjis, maxBytes)) return false;
  if (value) *value = std::move(*sjis);
  return true;
}

bool RegistryStringRead(std::string_view key, std::string_view name, std::string* value, size_t maxBytes) {
  if (BackendGet() != Backend::Headless)
    return RegistryFileStringRead(RegistryFilePath(), key, name, value, maxBytes);
  std::string found;
  bool ok = false;
  {
    HeadlessMap& h = Headless();
    std::lock_guard<std::mutex> lock(h.m);
    auto it = h.values.find({SjisLower(key), SjisLower(name)});
    if (it != h.values.end()) {
      // The value is copied while the lock is held, since another thread may change or erase the
      // entry as soon as it is released.
      found = it->second;
      ok = Fits(found, maxBytes);
    }
  }
  if (value) {
    if (ok)
      *value = std::move(found);
    else
      value->clear();
  }
  return ok;
}

void RegistryHeadlessSet(std::string_view key, std::string_view name, std::string_view value) {
  HeadlessMap& h = Headless();
  std::lock_guard<std::mutex> lock(h.m);
  // An existing value for the same pair is overwritten.
  h.values[{SjisLower(key), SjisLower(name)}] = std::string(value);
}

void RegistryHeadlessErase(std::string_view key, std::string_view name) {
  HeadlessMap& h = Headless();
  std::lock_guard<std::mutex> lock(h.m);
  h.values.erase({SjisLower(key), SjisLower(name)});
}

void RegistryHeadlessClear() {
  HeadlessMap& h = Headless();
  std::lock_guard<std::mutex> lock(h.m);
  h.values.clear();
}

}  // namespace plat
