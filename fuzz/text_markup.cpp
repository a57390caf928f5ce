// Fuzz target: message text markup from scenarios: the token walk with code parsing, the look-ahead
// through variables and external glyphs (with a game hook installed), and the display length.
#include <cstring>
#include <string>
#include <vector>

#include "base/input.h"
#include "fuzz_seeds.h"
#include "shell/text_markup.h"

namespace {

// Accepts every external glyph; half width for even numbers.
int Hook(plat::Window*, uint32_t, int, intptr_t arg) {
  auto* rec = reinterpret_cast<zek::TextGlyphHookRec*>(arg);
  rec->halfWidth = (rec->number & 1) == 0;
  return 1;
}

std::vector<uint8_t> Bytes(const char* s) {
  return std::vector<uint8_t>(s, s + std::strlen(s));
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  return {
      Bytes("[C255,0,0]\x8a\xbf\x8e\x9a[CD]\\\\n[W100]!?"),
      Bytes("[R\x8a\xbf\x8e\x9a/\x82\xa9\x82\xf1\x82\xb6][$0][#1][\x81\x94"
            "2]"),
      Bytes("[[C1,2,3]\\\\\\[Rab[C1,2,3/x]/c][!5][&6][*3][+4][Ss][Se][P1,2][O3,4]\r\n\\\\"),
      Bytes("[C1,[[x]2\x81"),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte chooses how deep a chain of string variables runs; the rest is the text.
  if (size == 0 || size > 4096) return 0;
  zek::MessageEventHookSet(Hook);
  zek::TextVarsClear();
  const int chain = data[0] & 15;
  for (int i = 0; i < chain; ++i) zek::TextStrVarSet(i, ("[$" + std::to_string(i + 1) + "]x").c_str());
  zek::TextNumVarSet(1, static_cast<int32_t>(size));
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  zek::TextStrVarSet(15, "[#1][!2][R\x8a\xbf/x]");  // fixed: a text naming itself grows exponentially
  const char* p = text.c_str();
  const char* end = p + std::strlen(p);
  while (*p) {
    zek::TextToken t;
    const char* q = zek::TextTokenNext(p, &t);
    if (q <= p || q > end) __builtin_trap();
    if (t.kind == zek::kTextTokCode && t.markup.kind == zek::kTextCodeRuby) {
      if (t.markup.base < p || t.markup.ruby + t.markup.rubyLength > q) __builtin_trap();
      zek::TextLengthGet(nullptr, std::string(t.markup.base, t.markup.baseLength).c_str());
    }
    uint32_t c = 0;
    zek::TextCharGet(p, &c);
    zek::TextCharNext(nullptr, p, nullptr, 0, nullptr);
    p = q;
  }
  if (zek::TextLengthGet(nullptr, text.c_str()) < 0) __builtin_trap();
  zek::MessageEventHookSet(nullptr);
  return 0;
}
