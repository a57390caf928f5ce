// Name-code builders and the body and background handle tests.
#include "scenario/cmd_names.h"

#include <array>
#include <atomic>
#include <cstring>

#include "base/sjis_text.h"
#include "scenario/cmd_handler.h"
#include "scenario/scn_machine.h"

namespace zek {

namespace {

// Turns a name code into a resource name through one format per NameKind, and tests sprite handles
// for two sprite kinds. The public name makers all go through Make, which first lets
// EnsureDefaults fill the shared format table, then screens negative codes, then either formats
// the number or reads a string from the scenario's data block. NameFormatSet replaces one entry of
// that table. The handle tests go through SprtQuery, which needs the hook from
// SprtHandleQueryHookSet.
constexpr const char* kNameCodeErr = "NameCodeErr";

// A checked format: prefix, the number's zero flag and width, suffix.
struct NameFormat {
  bool set = false;
  std::string prefix, suffix;
  bool zero = false;
  int width = 0;
};

// Indexed by the value of NameKind, so the order must match that enum.
const char* const kDefaults[] = {"BG%04d", "ST%04d", "SP%04d", "SP%04d", "BGM%04d", "VO%05d", "SE%04d"};

std::array<NameFormat, 7> g_formats;
bool g_formatsReady = false;

// Parses a format with exactly one "%[0][width]d"; "%%" stands for '%'.
bool FormatParse(const std::string& f, NameFormat& out) {
  NameFormat r;
  // An empty format succeeds with `set` left false, which is what sends Make to FromData.
  if (f.empty()) {
    out = r;
    return true;
  }
  bool seen = false;
  for (size_t i = 0; i < f.size(); ++i) {
    std::string& part = seen ? r.suffix : r.prefix;
    if (f[i] != '%') {
      part += f[i];
      continue;
    }
    if (i + 1 < f.size() && f[i + 1] == '%') {
      part += '%';
      ++i;
      continue;
    }
    if (seen) return false;
    size_t j = i + 1;
    // In "%04d" the 0 becomes the flag and 4 the width; "%d" leaves width 0, so nothing is padded.
    if (j < f.size() && f[j] == '0') r.zero = true, ++j;
    int width = 0;
    while (j < f.size() && f[j] >= '0' && f[j] <= '9' && width < 100) width = width * 10 + (f[j++] - '0');
    if (j >= f.size() || f[j] != 'd' || width > 32) return false;
    r.width = width;
    seen = true;
    i = j;
  }
  if (!seen) return false;
  r.set = true;
  out = r;
  return true;
}

void EnsureDefaults() {
  // Filled on first use; later calls leave formats set by NameFormatSet alone.
  if (g_formatsReady) return;
  for (size_t i = 0; i < g_formats.size(); ++i) FormatParse(kDefaults[i], g_formats[i]);
  g_formatsReady = true;
}

std::string Format(const NameFormat& f, int32_t code) {
  std::string digits = std::to_string(code);
  // Width is a minimum: with "BG%04d", 7 gives "BG0007" and 12345 gives "BG12345".
  if (static_cast<int>(digits.size()) < f.width)
    digits.insert(0, f.width - digits.size(), f.zero ? '0' : ' ');
  return f.prefix + digits + f.suffix;
}

// The string at a data-block offset, bounded by the block's end.
std::string FromData(plat::Window* window, int32_t offset) {
  const uint8_t* block = ScnDataBlock();
  const uint32_t size = ScnDataSize();
  if (!block || offset < 0 || static_cast<uint32_t>(offset) >= size) {
    // An error already recorded by the machine is kept, since the box shows that text.
    if (ScnErrorGet() == 0) ScnErrorSet(kScnErrDataRange);
    ScenarioErrorBox(window);
    return kNameCodeErr;
  }
  const char* s = reinterpret_cast<const char*>(block + offset);
  // The search for the terminator stops at the block's end, so an unterminated last string is
  // still bounded.
  const size_t len = strnlen(s, size - static_cast<uint32_t>(offset));
  std::string text(s, len);
  char buf[512];
  StrCopyBounded(buf, text.c_str(), sizeof buf);
  return buf;
}

std::string Make(plat::Window* window, NameKind kind, int32_t code, bool minusOneEmpty) {
  EnsureDefaults();
  // Tested before the format, so -1 means the same whether the kind formats numbers or reads
  // offsets.
  if (code == -1) return minusOneEmpty ? std::string() : std::string(kNameCodeErr);
  if (code < -1) return kNameCodeErr;
  const NameFormat& f = g_formats[static_cast<size_t>(kind)];
  if (!f.set) return FromData(window, code);
  return Format(f, code);
}

std::atomic<SprtHandleQueryFn> g_sprtQuery{nullptr};

bool SprtQuery(uint32_t handle, int* kind, int* group) {
  // The top four bits must be 2 and the low 16 at most 255: 0x20010005 goes on to the hook,
  // 0x20000100 does not.
  if ((handle >> 28) != 2 || (handle & 0xFFFF) > 255) return false;
  SprtHandleQueryFn fn = g_sprtQuery.load();
  return fn && fn(handle, kind, group) == 1;
}

}  // namespace

bool NameFormatSet(NameKind kind, const std::string& format) {
  // Defaults must be in place first; otherwise the next Make would fill the table and overwrite
  // this format.
  EnsureDefaults();
  NameFormat f;
  if (!FormatParse(format, f)) return false;
  g_formats[static_cast<size_t>(kind)] = f;
  return true;
}

void NameFormatsReset() {
  g_formatsReady = false;
  EnsureDefaults();
}

std::string BGNameMake(plat::Window* w, int32_t code) {
  return Make(w, NameKind::BG, code, true);
}
std::string BodyNameMake(plat::Window* w, int32_t code) {
  return Make(w, NameKind::Body, code, false);
}
std::string BitmapNameMake(plat::Window* w, int32_t code) {
  return Make(w, NameKind::Bitmap, code, false);
}
std::string SprtNameMake(plat::Window* w, int32_t code) {
  return Make(w, NameKind::Sprt, code, false);
}
std::string BgmNameMake(plat::Window* w, int32_t code) {
  return Make(w, NameKind::Bgm, code, true);
}
std::string VoiceNameMake(plat::Window* w, int32_t code) {
  return Make(w, NameKind::Voice, code, true);
}
std::string SENameMake(plat::Window* w, int32_t code) {
  return Make(w, NameKind::SE, code, true);
}

void SprtHandleQueryHookSet(SprtHandleQueryFn fn) {
  g_sprtQuery = fn;
}

int SprtHandleIsBody(uint32_t handle, int group) {
  int kind = 0, g = 0;
  if (!SprtQuery(handle, &kind, &g)) return 0;
  // Group 0 accepts a body of any group.
  return (kind == 4 && (group == 0 || g == group)) ? 1 : 0;
}

int SprtHandleIsBG(uint32_t handle) {
  int kind = 0, g = 0;
  return (SprtQuery(handle, &kind, &g) && kind == 1) ? 1 : 0;
}

}  // namespace zek
