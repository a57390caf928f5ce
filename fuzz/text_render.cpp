// Fuzz target: message text from scenarios laid out and drawn into a small message window (styles,
// orientation and line mode chosen by the first byte), then the stored records drawn again, and the
// input's bytes taken as stored records for the redraw.
#include <cstring>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "fuzz_seeds.h"
#include "graphics/bitmap.h"
#include "graphics/mask.h"
#include "platform/memblock.h"
#include "platform/text.h"
#include "shell/glyph_font.h"
#include "shell/message_window.h"
#include "shell/text_markup.h"
#include "shell/text_renderer.h"

namespace {

constexpr int32_t kW = 64, kH = 48;
uint8_t g_bits[64];

// Accepts every external glyph (a full block); half width for even numbers.
int Hook(plat::Window*, uint32_t, int event, intptr_t arg) {
  if (event == zek::kTextEventGlyph || event == zek::kTextEventGameGlyph) {
    auto* rec = reinterpret_cast<zek::TextGlyphHookRec*>(arg);
    rec->halfWidth = (rec->number & 1) == 0;
    rec->glyph = g_bits;
    return 1;
  }
  return 0;
}

zek::FontRec* FontMake(int size) {
  plat::FontSpec spec;
  spec.height = -size;
  spec.width = size / 2;
  spec.pitchFamily = plat::kFontFamilyModern | plat::kFontPitchFixed;
  spec.face = plat::Sjis("ＭＳ ゴシック");
  zek::FontRec* f = nullptr;
  zek::FontCreate(nullptr, &f, spec, size, size);
  return f;
}

std::vector<uint8_t> Bytes(uint8_t options, const char* s) {
  std::vector<uint8_t> v{options};
  v.insert(v.end(), s, s + std::strlen(s));
  return v;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  return {
      Bytes(0x01, "\x81\x75\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x81\x42!?[C255,0,0]ab\\\\n(x)"),
      Bytes(0x03,
            "[R\x8a\xbf\x8e\x9a/\x82\xa9\x82\xf1\x82\xb6][$0][#1][\x81\x94"
            "2][F24]\x82\xa0[FD][M8,20]cd"),
      Bytes(0x0D, "[!5][&6][*3][+4][Ss]x[Se][P1,2][O3,4]\r\n[R[$0]/[#1]]\\\\"),
      Bytes(0x06, "[F8]abc[F254][O-5,0][R\x8a\xbf/\x82\xa9\x82\xa9\x82\xa9\x82\xa9\x82\xa9]"),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 2048) return 0;
  static zek::FontRec* font = FontMake(16);
  static zek::FontRec* ruby = FontMake(8);
  if (!font || !ruby) return 0;
  std::memset(g_bits, 0xFF, sizeof g_bits);
  zek::EngineStateReset();
  zek::MessageWindowTableClear();
  zek::MessageEventHookSet(Hook);
  zek::TextVarsClear();
  zek::TextStrVarSet(0, "a[$0]");
  zek::TextNumVarSet(1, -1234567);

  const uint8_t options = data[0];
  const uint32_t h = zek::MessageWindowAlloc(nullptr);
  zek::MessageWindowRec* r = zek::MessageWindowLock(nullptr, h);
  if (!r) return 0;
  zek::BitmapCreate(0, 24, kW + 16, kH + 16, nullptr, 0, &r->textPicture);
  r->width = kW, r->height = kH;
  r->wholeArea = r->textArea = zek::DispRect{0, 0, kW, kH};
  if (options & 0x10) r->textArea = zek::DispRect{8, 16, kW - 8, kH};
  r->cellWidth = r->cellHeight = r->charPitch = r->linePitch = 16;
  r->font = font;
  r->rubyFont = ruby;
  r->bufferCapacity = 4;
  r->buffer = plat::MemAlloc(12 * 4);
  r->flags |= zek::kMsgWinCreated | zek::kMsgWinHorizontal;
  if (options & 0x02) {
    zek::MaskCreate(&r->textMask, kW + 16, kH + 16, 0);
    zek::MaskCreate(&r->shadowMask, kW + 16, kH + 16, 0);
    r->flags |= zek::kMsgWinSmooth | zek::kMsgWinShadow | zek::kMsgWinTextMask | zek::kMsgWinShadowObj;
  }
  zek::TextShadeMake(r->shade, 0xFFFFFF, 0);
  zek::MessageWindowUnlock(r);

  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const uint32_t flags = (options & 0x04) ? zek::kMsgWinVertical : 0u;
  const int multiLine = (options & 0x01) ? 1 : 0;
  const char* p = text.c_str();
  // Page by page, as the message output does, with a page cleared between.
  for (int page = 0; page < 8 && p && (*p || r->sourceDepth > 0); ++page) {
    int32_t units = 0;
    const char* q =
        zek::MessageDraw(nullptr, h, flags, 0, r->textArea.top, 16, 16, p, &units, 0, 0, multiLine);
    if (q == p && units == 0) break;  // nothing fits in the area
    p = q;
    if (!multiLine) break;
  }
  zek::MessageRedrawWindow(nullptr, r);
  // The raw bytes as records (a block the game may hand back).
  zek::MessageRedraw(nullptr, h, data, static_cast<uint32_t>(size / zek::kMessageCharRecordSize));

  zek::BitmapFree(&r->textPicture);
  zek::MaskFree(&r->textMask);
  zek::MaskFree(&r->shadowMask);
  plat::MemFree(r->buffer);
  r->buffer = 0;
  r->flags &= ~zek::kMsgWinCreated;
  zek::MessageWindowFree(nullptr, h);
  zek::MessageEventHookSet(nullptr);
  return 0;
}
