// The text renderer: layout, line breaking, ruby, colours, temporary fonts, external glyphs, recording,
// redraw and the per-character delay.
#include "shell/text_renderer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/input.h"
#include "base/utility.h"
#include "graphics/compose.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"
#include "platform/clock.h"
#include "platform/memblock.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "shell/glyph_font.h"
#include "shell/glyph_kernels.h"
#include "shell/message_window.h"
#include "shell/settings_file.h"
#include "shell/text_markup.h"

namespace zek {
namespace {

plat::Mutex g_renderMutex;
constexpr uint32_t kRenderWaitMs = 1000;

// Opening brackets: not at the end of a line.
constexpr uint16_t kNotAtEndDouble[] = {0x8165, 0x8167, 0x8169, 0x816B, 0x816D, 0x816F,
                                        0x8171, 0x8173, 0x8175, 0x8177, 0x8179};
constexpr uint8_t kNotAtEndSingle[] = {'(', '<', '[', '{', 0xA2};
// Closing brackets, punctuation, iteration marks, long vowel, small kana: not at the start of a line.
constexpr uint16_t kNotAtStartDouble[] = {
    0x8141, 0x8142, 0x8143, 0x8144, 0x8145, 0x8149, 0x8148, 0x8152, 0x8153, 0x8154, 0x8155,
    0x8156, 0x8157, 0x8158, 0x815B, 0x8163, 0x8164, 0x8166, 0x8168, 0x816A, 0x816C, 0x816E,
    0x8170, 0x8172, 0x8174, 0x8176, 0x8178, 0x817A, 0x817C, 0x8160, 0x829F, 0x82A1, 0x82A3,
    0x82A5, 0x82A7, 0x82C1, 0x82E1, 0x82E3, 0x82E5, 0x82EC, 0x82F1, 0x8340, 0x8342, 0x8344,
    0x8346, 0x8348, 0x8395, 0x8396, 0x8362, 0x8383, 0x8385, 0x8387, 0x838E, 0x8393};
constexpr uint8_t kNotAtStartSingle[] = {'!', '?', ')',  '>',  ']',  '}',  0xA3,
                                         ',', '.', 0xA4, 0xA1, 0xA5, 0xDE, 0xDF};
// Pause punctuation: the longer delays.
constexpr uint16_t kPauseDouble[] = {0x8144, 0x8143, 0x8141, 0x8142, 0x8163, 0x8149, 0x8148};
constexpr uint8_t kPauseSingle[] = {'.', ',', 0xA4, 0xA1};

template <typename T, size_t N>
bool InSet(const T (&set)[N], uint32_t code) {
  return std::find(std::begin(set), std::end(set), code) != std::end(set);
}

bool Quitting() {
  return Engine().quit.load() || Engine().runAbort.load();
}

const std::string& LockFailText() {
  return plat::Sjis("ロックできませんでした。\n");
}

// The picture and the masks of a window, locked for a call.
struct Planes {
  BitmapImage* picture = nullptr;
  MaskData* mask = nullptr;
  MaskData* shadow = nullptr;
  uint8_t* pic = nullptr;
  int32_t picW = 0, picH = 0, picStride = 0;
  uint8_t* maskPx = nullptr;
  uint8_t* shadowPx = nullptr;
  int32_t planeW = 0, planeH = 0, planePitch = 0;
  bool smooth = false, shading = false;

  bool Lock(MessageWindowRec* rec) {
    smooth = (rec->flags & kMsgWinSmooth) != 0;
    shading = !smooth && !(rec->flags & kMsgWinNoShade);
    if (rec->textPicture.bytesPerPixel != 3 || rec->textPicture.width <= 0 || rec->textPicture.height <= 0)
      return false;
    pic = BitmapLock(&rec->textPicture);
    if (!pic) return false;
    picture = &rec->textPicture;
    picW = picture->width, picH = picture->height, picStride = picture->stride;
    if (!smooth) return true;
    if (!(rec->flags & kMsgWinTextMask) || !(maskPx = MaskLock(&rec->textMask))) return false;
    mask = &rec->textMask;
    planeW = mask->width, planeH = mask->height, planePitch = static_cast<int32_t>(mask->pitch);
    if ((rec->flags & kMsgWinShadow) && (rec->flags & kMsgWinShadowObj) && rec->shadowMask.width == planeW &&
        rec->shadowMask.height == planeH && rec->shadowMask.pitch == mask->pitch) {
      shadowPx = MaskLock(&rec->shadowMask);
      if (shadowPx) shadow = &rec->shadowMask;
    }
    return true;
  }
  void Unlock() {
    if (shadow) MaskUnlock(shadow);
    if (mask) MaskUnlock(mask);
    if (picture) BitmapUnlock(picture);
    *this = Planes{};
  }
};

// True when a w x h block at (x, y) lies inside a w0 x h0 plane.
bool Fits(int32_t x, int32_t y, int32_t w, int32_t h, int32_t w0, int32_t h0) {
  return x >= 0 && y >= 0 && w >= 0 && h >= 0 && int64_t{x} + w <= w0 && int64_t{y} + h <= h0;
}

// Puts one glyph cell (w x h as drawn) at picture position (px, py) under the text rendering mutex with
// the kernel geometry installed: the plain style paints the 1-bit cell with the shading, the smooth
// styles thicken the grey cell, fill the picture cell with the text colour and copy the cell into the
// masks. `mirror` flips the shading offsets for vertical writing.
void InkPut(Planes& s, uint8_t* glyph, bool full, int32_t w, int32_t h, int32_t px, int32_t py, bool mirror,
            const uint32_t shade[4]) {
  if (!glyph || w <= 0 || h <= 0) return;
  plat::MutexHold hold(g_renderMutex, kRenderWaitMs);
  if (!hold.Held()) return;  // the ink is skipped; the character still advances
  FontBltGeometry g{s.picStride, s.planePitch, w, h, w, h};
  FontBltSetup(&g);
  auto paint = full ? FontGlyphDraw2 : FontGlyphDraw;
  if (!s.smooth) {
    struct Off {
      int dx, dy, colour;
    };
    static constexpr Off kShaded[] = {{2, 1, 3}, {1, 1, 3}, {0, 1, 2}, {1, 0, 1}, {0, 0, 0}};
    static constexpr Off kPlainOnly[] = {{0, 0, 0}};
    const Off* list = s.shading ? kShaded : kPlainOnly;
    const size_t n = s.shading ? std::size(kShaded) : std::size(kPlainOnly);
    for (size_t i = 0; i < n; ++i) {
      const int32_t x = px + (mirror ? -list[i].dx : list[i].dx), y = py + list[i].dy;
      if (!Fits(x, y, w, h, s.picW, s.picH)) continue;
      paint(s.pic + static_cast<ptrdiff_t>(y) * s.picStride + x * 3, glyph,
            DispColorSwapRB(shade[list[i].colour]));
    }
  } else {
    (full ? FontPixelProc2 : FontPixelProc)(glyph);
    if (Fits(px, py, w, h, s.picW, s.picH))
      (full ? FontCellFill2 : FontCellFill)(s.pic + static_cast<ptrdiff_t>(py) * s.picStride + px * 3,
                                            DispColorSwapRB(shade[0]));
    auto copy = full ? FontCellCopy2 : FontCellCopy;
    if (Fits(px, py, w, h, s.planeW, s.planeH))
      copy(s.maskPx + static_cast<ptrdiff_t>(py) * s.planePitch + px, glyph);
    const int32_t sx = px + (mirror ? -2 : 2), sy = py + 2;
    if (s.shadowPx && Fits(sx, sy, w, h, s.planeW, s.planeH))
      copy(s.shadowPx + static_cast<ptrdiff_t>(sy) * s.planePitch + sx, glyph);
  }
  FontBltSetup(&g);
}

enum class Kind { kChar, kGlyph, kGameGlyph };

// What drawing one character needs.
struct Pen {
  plat::Window* hwnd = nullptr;
  MessageWindowRec* rec = nullptr;
  Planes* planes = nullptr;
  FontRec* font = nullptr;
  bool vertical = false;
  const uint32_t* shade = nullptr;
  int32_t glyphValue = -1;
  int32_t effectValue = -1;
};

uint32_t VFlags(bool vertical) {
  return vertical ? kMsgWinVertical : 0u;
}

// Hands a glyph to the game hook (event 30) while a glyph value is set.
void GlyphValueHook(Pen& pen, uint8_t* glyph, uint32_t code, uint32_t request, int32_t w, int32_t h) {
  MessageEventHookFn hook = MessageEventHookGet();
  if (pen.glyphValue < 0 || !hook || !glyph) return;
  TextGlyphValueRec r;
  r.value = static_cast<uint16_t>(pen.glyphValue);
  r.width = static_cast<uint16_t>(w);
  r.height = static_cast<uint16_t>(h);
  r.rowBytes = static_cast<uint16_t>((request & 0xF) == kGlyphGrey ? w : (w + 7) / 8);
  r.code = static_cast<uint16_t>(code);
  r.request = request;
  r.glyph = glyph;
  hook(pen.hwnd, pen.rec->handle, kTextEventGlyphValue, reinterpret_cast<intptr_t>(&r));
}

// One glyph of the font: requested, handed to the hook, inked. Under the font's lock.
void FontInk(Pen& pen, uint32_t code, uint32_t request, bool full, int32_t px, int32_t py) {
  FontRec* font = pen.font;
  const int32_t cw = full ? font->fullWidth : font->halfWidth, ch = font->cellHeight;
  const bool turned = (request & kGlyphTurned) != 0;
  const int32_t w = turned ? ch : cw, h = turned ? cw : ch;
  const uint32_t wait = FontLock(font);
  auto* glyph = const_cast<uint8_t*>(FontGlyphGet(request, code, font));
  if (glyph) {
    GlyphValueHook(pen, glyph, code, request, w, h);
    InkPut(*pen.planes, glyph, full, w, h, px, py, pen.vertical, pen.shade);
  }
  FontUnlock(font, wait);
}

// Draws one character's ink at its text cell; answers the cell mapped to window coordinates.
DispRect CharInk(Pen& pen, uint32_t code, Kind kind, const uint8_t* bits, bool full, const DispRect& cell) {
  DispRect mapped;
  MessageRectMap(pen.rec, VFlags(pen.vertical), &cell, &mapped);
  const int32_t px = mapped.left + kMessageMargin, py = mapped.top + kMessageMargin;
  const bool grey = pen.planes->smooth;
  const uint32_t request = (grey ? kGlyphGrey : kGlyphBits) | (pen.vertical ? kGlyphTurned : 0u);
  if (kind == Kind::kGameGlyph) return mapped;  // the game drew it itself
  if (kind == Kind::kGlyph) {
    if (!bits) return mapped;
    const int32_t cw = cell.right - cell.left, ch = cell.bottom - cell.top;
    const int32_t w = pen.vertical ? ch : cw, h = pen.vertical ? cw : ch;
    if (w <= 0 || h <= 0) return mapped;
    const size_t rowBytes = (static_cast<size_t>(w) + 7) / 8;
    std::vector<uint8_t> work;
    if (grey) {
      // The smooth styles take the 1-bit glyph as full ink.
      work.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          if (bits[y * rowBytes + x / 8] & (0x80 >> (x % 8))) work[static_cast<size_t>(y * w + x)] = 255;
    } else {
      work.assign(bits, bits + rowBytes * static_cast<size_t>(h));
    }
    GlyphValueHook(pen, work.data(), code, request, w, h);
    InkPut(*pen.planes, work.data(), full, w, h, px, py, pen.vertical, pen.shade);
    return mapped;
  }
  if (code == 0x8140 || code == ' ') return mapped;  // spaces have no ink
  if (TextIsPair(code)) {
    // Two single-byte glyphs side by side in one full-width cell, always upright.
    const uint32_t upright = request & ~kGlyphTurned;
    FontInk(pen, code >> 8, upright, false, px, py);
    FontInk(pen, code & 0xFF, upright, false, px + pen.font->halfWidth, py);
    return mapped;
  }
  FontInk(pen, code, request, full, px, py);
  return mapped;
}

// The mapped cell widened by 2 pixels toward the shading.
DispRect ShadeWiden(const DispRect& mapped, bool vertical) {
  DispRect r = mapped;
  if (vertical)
    r.left -= 2;
  else
    r.right += 2;
  r.bottom += 2;
  return r;
}

// Tells the game hook about a drawn character while an effect value is set (event 31).
void EffectHook(Pen& pen, const DispRect& mapped) {
  MessageEventHookFn hook = MessageEventHookGet();
  if (pen.effectValue < 0 || !hook) return;
  TextEffectRec r;
  DispRect c = ShadeWiden(mapped, pen.vertical);
  c.left += kMessageMargin, c.right += kMessageMargin, c.top += kMessageMargin, c.bottom += kMessageMargin;
  r.cell = c;
  r.value = pen.effectValue;
  r.windowFlags = pen.rec->flags & 0xD8;
  const Planes& s = *pen.planes;
  const int32_t px = mapped.left + kMessageMargin, py = mapped.top + kMessageMargin;
  if (s.smooth) {
    if (Fits(px, py, 1, 1, s.planeW, s.planeH)) {
      r.mask = s.maskPx + static_cast<ptrdiff_t>(py) * s.planePitch + px;
      if (s.shadowPx) r.shadow = s.shadowPx + static_cast<ptrdiff_t>(py) * s.planePitch + px;
    }
  } else if (Fits(px, py, 1, 1, s.picW, s.picH)) {
    r.mask = s.pic + static_cast<ptrdiff_t>(py) * s.picStride + px * 3;
  }
  hook(pen.hwnd, pen.rec->handle, kTextEventEffect, reinterpret_cast<intptr_t>(&r));
}

// A temporary n x n font of `base`'s face for [Fn]; null when it cannot be made.
FontRec* TempFontMake(plat::Window* hwnd, FontRec* base, int32_t n) {
  plat::FontSpec spec;
  spec.height = -n;
  spec.width = n / 2;
  spec.weight = 400;
  spec.charSet = plat::kFontCharSetShiftJis;
  spec.outPrecision = 2;   // character precision
  spec.clipPrecision = 1;  // character clipping
  spec.quality = 1;        // draft
  spec.pitchFamily = plat::kFontFamilyModern | plat::kFontPitchFixed;
  spec.face = base && base->gdi ? base->gdi->faceName : "";
  FontRec* font = nullptr;
  if (FontCreate(hwnd, &font, spec, n, n) != 1) return nullptr;
  return font;
}

void TempFontFree(FontRec*& font) {
  if (font && !FontDestroy(&font)) font = nullptr;  // still in use elsewhere: left to its holder
}

// Appends a record to the window's character buffer, growing it when full.
void RecordAppend(plat::Window* hwnd, MessageWindowRec* rec, const CharRecord& r, bool* boxShown) {
  if (!rec->buffer) return;
  const uint64_t end = (uint64_t{rec->bufferCount} + 1) * kMessageCharRecordSize;
  if (rec->bufferCount >= rec->bufferCapacity || end > plat::MemSize(rec->buffer)) {
    uint8_t* grown = MessageBufferGrow(rec);
    if (!grown) {
      if (!*boxShown) MessageBufferFullBox(hwnd, 1);
      *boxShown = true;
      return;
    }
    plat::MemUnlock(rec->buffer);
    if (end > plat::MemSize(rec->buffer)) return;
  }
  uint8_t* base = plat::MemLock(rec->buffer);
  if (!base) return;
  CharRecordStore(r, base + size_t{rec->bufferCount} * kMessageCharRecordSize);
  ++rec->bufferCount;
  plat::MemUnlock(rec->buffer);
}

CharRecord MarkerRecord(uint16_t type, int32_t value) {
  CharRecord r;
  r.code = type;
  r.attributes = kCharAttrMarker | (static_cast<uint32_t>(value < 0 ? 0xFFFF : value) & 0xFFFFu);
  return r;
}

// Copies a screen rectangle of the window (window coordinates) to the screen.
void ScreenCopy(const MessageWindowRec* rec, const DispRect& windowRect) {
  const MessageStage& stage = MessageStageGet();
  if (!stage.surface) return;
  const DispRect r{windowRect.left + rec->x, windowRect.top + rec->y, windowRect.right + rec->x,
                   windowRect.bottom + rec->y};
  SurfaceUpdate(1, stage.surface, &r, stage.rootList);
}

// The class of an external glyph by the hook's wait class.
int GlyphClass(uint8_t waitClass, bool full) {
  if (waitClass == 2) return kCharClassNone;
  if (waitClass == 1) return full ? kCharClassDoublePause : kCharClassSinglePause;
  return full ? kCharClassDouble : kCharClassSingle;
}

// A character that a token gives to be drawn.
struct PendingChar {
  uint32_t code = 0;
  Kind kind = Kind::kChar;
  bool full = false;
  TextGlyphHookRec hookRec;  // an external glyph's cell, bits and wait class
};

// One MessageDraw call. Run reads the text token by token: Token and Code act on a token; a token that
// gives a character goes on to Character, which places its cell (Place), draws and records it; Finish
// closes the call. Each step answers how the loop goes on.
class Layout {
 public:
  Layout(plat::Window* hwnd, MessageWindowRec* rec, Planes* planes, uint32_t flags)
      : hwnd_(hwnd), rec_(rec), flags_(flags), rubyMode_((flags & kDrawRubyFont) != 0) {
    pen_.hwnd = hwnd;
    pen_.rec = rec;
    pen_.planes = planes;
    pen_.vertical = (flags & kMsgWinVertical) != 0;
    baseFont_ = rubyMode_ ? rec->rubyFont : rec->font;
    pen_.font = baseFont_;
    std::copy(std::begin(rec->shade), std::end(rec->shade), shade_);
    pen_.shade = shade_;
  }
  ~Layout() { TempFontFree(tempFont_); }

  const char* Run(const char* text, int32_t x, int32_t y, int32_t charPitch, int32_t linePitch,
                  int32_t* units, int realOutput, int updatePerChar, int multiLine);

 private:
  // How the loop goes on after a step.
  enum class Flow {
    kNext,       // read the next token at the position the step left
    kCharacter,  // the token gave a character to draw
    kStop,       // the call ends here
  };

  void Begin(int32_t x, int32_t y, int32_t charPitch, int32_t linePitch, int realOutput);
  Flow Token(const TextToken& t, const char* next, const char** p, PendingChar* pc);
  Flow Code(const TextToken& t, const char* next, const char** p, PendingChar* pc);
  Flow Character(const PendingChar& pc, const char* next, uint32_t start, const char** p);
  bool Place(const PendingChar& pc, const char* next, int32_t cw, int32_t ch, int32_t adv, DispRect* cell);
  void Record(const PendingChar& pc);
  const char* Finish(const char* p, int32_t* units);

  bool TextRemains(const char* next) const { return *next != '\0' || rec_->sourceDepth > floor_; }
  void Push(const char* ret, MessageSourceKind kind) {
    rec_->sourceReturns[rec_->sourceDepth] = ret;
    rec_->sourceKinds[rec_->sourceDepth] = kind;
    ++rec_->sourceDepth;
  }
  // Leaves the innermost source; answers where to go on.
  const char* Pop() {
    --rec_->sourceDepth;
    const char* ret = rec_->sourceReturns[rec_->sourceDepth];
    const MessageSourceKind kind = rec_->sourceKinds[rec_->sourceDepth];
    rec_->sourceReturns[rec_->sourceDepth] = nullptr;
    rec_->sourceKinds[rec_->sourceDepth] = kSourceNone;
    if (kind == kSourceRubyBase && !rubyMode_) {
      RubyFlush();
      rec_->rubyState = kRubyNone;
    }
    return ret ? ret : "";
  }
  void RubyFlush() {
    if (rubyMode_ || rec_->rubyState != kRubyBaseStarted) return;
    rec_->rubyState = kRubyDrawn;
    MessageRubyDraw(hwnd_, rec_->handle, flags_ & ~kDrawRubyFont, rec_->rubyStartX, x_, rec_->rubyStartY,
                    rec_->rubyText);
  }
  void LineNext() {
    x_ = area_.left;
    y_ += linePitch_;
  }
  void FontBack() {
    if (!tempFont_) return;
    TempFontFree(tempFont_);
    pen_.font = baseFont_;
    size_ = 0;
    charPitch_ = startCharPitch_;
    linePitch_ = startLinePitch_;
  }
  void FontSet(int32_t n) {
    FontBack();
    if (n > 253) n = 254;
    if (n > rec_->width || n > rec_->height || !baseFont_) return;
    FontRec* f = TempFontMake(hwnd_, baseFont_, n);
    if (!f) return;
    charPitch_ = n + (charPitch_ - baseFont_->fullWidth);
    linePitch_ = n + (linePitch_ - baseFont_->cellHeight);
    tempFont_ = f;
    pen_.font = f;
    size_ = static_cast<uint8_t>(n);
  }
  bool Inside(int32_t px, int32_t py) const {
    return px >= area_.left && px < area_.right && py >= area_.top && py < area_.bottom;
  }
  void Delay(uint32_t start, int charClass, bool remains);

  plat::Window* hwnd_;
  MessageWindowRec* rec_;
  uint32_t flags_;
  bool rubyMode_;
  Pen pen_;
  FontRec* baseFont_ = nullptr;
  FontRec* tempFont_ = nullptr;
  uint8_t size_ = 0;
  uint32_t shade_[4] = {};
  uint32_t colour_ = 0;
  bool hasColour_ = false;
  DispRect area_;
  int32_t x_ = 0, y_ = 0;
  int32_t charPitch_ = 0, linePitch_ = 0, startCharPitch_ = 0, startLinePitch_ = 0;
  int32_t floor_ = 0;
  int32_t speed_ = 0;
  bool realOutput_ = false;
  bool multiLine_ = false;
  bool updatePerChar_ = false;
  bool shown_ = false;
  bool record_ = false;
  uint32_t vflags_ = 0;
  uint32_t tagBits_ = 0;
  int32_t drawn_ = 0;      // half-width units drawn
  bool waitStop_ = false;  // a [W] wait asked to stop
  bool delaysOff_ = false;
  bool noDelay_ = false;
  int32_t speedCode_ = -1;  // [Ln]
  bool boxShown_ = false;
  char numberText_[32] = {};  // number texts of a ruby call (the window's own one may be in use)
};

void Layout::Delay(uint32_t start, int charClass, bool remains) {
  if (ClickWaitAnsweredGet()) return;  // no player to read along
  int32_t ms = 0;
  if (speedCode_ >= 0) {
    if (noDelay_) return;
    ms = (charClass == kCharClassSingle || charClass == kCharClassSinglePause) ? speedCode_ / 2 : speedCode_;
  } else {
    if (delaysOff_ || noDelay_ || charClass == kCharClassNone || !remains) return;
    if (SkipCheck() == 1) {
      delaysOff_ = true;  // skipped: no more delays in this call
      return;
    }
    ms = TextCharDelay(speed_, charClass);
  }
  while (TimeElapsed(start) < static_cast<uint32_t>(ms) && !Quitting()) plat::Clock::StepSleep(1);
}

const char* Layout::Run(const char* text, int32_t x, int32_t y, int32_t charPitch, int32_t linePitch,
                        int32_t* units, int realOutput, int updatePerChar, int multiLine) {
  multiLine_ = multiLine == 1;
  updatePerChar_ = updatePerChar == 1;
  Begin(x, y, charPitch, linePitch, realOutput);
  const char* p = text;
  Flow flow = Flow::kNext;
  while (flow != Flow::kStop && !Quitting()) {
    const uint32_t start = plat::Clock::Tick();
    TextToken t;
    const char* next = TextTokenNext(p, &t);
    PendingChar pc;
    flow = Token(t, next, &p, &pc);
    if (flow == Flow::kCharacter) flow = Character(pc, next, start, &p);
  }
  return Finish(p, units);
}

// Takes the call's pen, pitches, speed and delay mode, and settles the window's sources and ruby.
void Layout::Begin(int32_t x, int32_t y, int32_t charPitch, int32_t linePitch, int realOutput) {
  MessageWindowRec& r = *rec_;
  shown_ = r.shown != 0;
  vflags_ = VFlags(pen_.vertical);
  MessageRectMapBack(rec_, vflags_, &r.textArea, &area_);
  x_ = x, y_ = y;
  charPitch_ = startCharPitch_ = charPitch;
  linePitch_ = startLinePitch_ = linePitch;
  realOutput_ = realOutput == 1;
  speed_ = std::atomic_ref<int32_t>(SettingsGet().textSpeed).load();
  const MessageStage& stage = MessageStageGet();
  const bool frozen = stage.frozen && stage.frozen();
  delaysOff_ = !realOutput_ || speed_ == 2 || !shown_ || frozen;
  if (!rubyMode_) {
    // A ruby is drawn in the middle of an output: a click the player made meanwhile is kept for the
    // output's own skip test.
    Button(kButtonLeft).click = false;
    KeyClear();
  }

  r.sourceDepth = std::clamp(r.sourceDepth, 0, kMessageSourceDepthMax);
  floor_ = rubyMode_ ? r.sourceDepth : 0;
  if (!rubyMode_ && r.rubyState != kRubyNone) {
    // A ruby whose base is no longer open (its sources were reset) is over.
    bool open = false;
    for (int i = 0; i < r.sourceDepth; ++i) open = open || r.sourceKinds[i] == kSourceRubyBase;
    if (!open) r.rubyState = kRubyNone;
  }
  tagBits_ = ((flags_ & kDrawTagMask) >> kDrawTagShift) == 1 ? kCharAttrTag : 0u;
  record_ = !(flags_ & kDrawNoRecord) && r.buffer != 0;
}

// One token: the ends of the text and of its nested sources, line breaks, ignored bytes, codes and
// characters. Moves *p on as far as the token is used.
Layout::Flow Layout::Token(const TextToken& t, const char* next, const char** p, PendingChar* pc) {
  const bool nested = rec_->sourceDepth > floor_;
  switch (t.kind) {
    case kTextTokEnd:
      if (nested) {
        *p = Pop();
        return Flow::kNext;
      }
      *p = next;
      return Flow::kStop;
    case kTextTokEndMark:
      if (nested) {  // only the message's own end counts
        *p = next;
        return Flow::kNext;
      }
      return Flow::kStop;  // *p stays at the two backslashes: no click wait follows
    case kTextTokControl:
    case kTextTokDropped:
      *p = next;
      return Flow::kNext;
    case kTextTokBreak:
      RubyFlush();
      *p = next;
      if (!multiLine_) return Flow::kStop;
      LineNext();
      return Flow::kNext;
    case kTextTokCode:
      *p = next;
      return Code(t, next, p, pc);
    case kTextTokChar:
    case kTextTokBracket:
    case kTextTokBackslash:
      pc->code = t.code;
      pc->full = t.code >= 0x100;
      return Flow::kCharacter;
  }
  return Flow::kNext;
}

// One bracket code: colours, fonts, speeds, pitches, pen moves, ruby, waits, hook values, external
// glyphs (which go on as a character) and variables (which open a nested source).
Layout::Flow Layout::Code(const TextToken& t, const char* next, const char** p, PendingChar* pc) {
  MessageWindowRec& r = *rec_;
  const TextCode& c = t.markup;
  switch (c.kind) {
    case kTextCodeColor: {
      const uint32_t colour = static_cast<uint32_t>(c.args[0]) | static_cast<uint32_t>(c.args[1]) << 8 |
                              static_cast<uint32_t>(c.args[2]) << 16;
      if (colour != r.background) {
        colour_ = colour;
        hasColour_ = true;
        TextShadeMake(shade_, colour, r.background);
      }
      break;
    }
    case kTextCodeColorDefault:
      hasColour_ = false;
      std::copy(std::begin(r.shade), std::end(r.shade), shade_);
      break;
    case kTextCodeFont:
      FontSet(c.args[0]);
      break;
    case kTextCodeFontDefault:
      FontBack();
      break;
    case kTextCodeSpeed:
      // The value counts only in real output; the code switches the delays on in any call.
      if (realOutput_) speedCode_ = (c.argCount == 0 || c.args[0] < 0) ? -1 : c.args[0];
      delaysOff_ = false;
      break;
    case kTextCodePitch:
      charPitch_ = c.args[0];
      linePitch_ = c.args[1];
      break;
    case kTextCodePitchDefault:
      charPitch_ = startCharPitch_;
      linePitch_ = startLinePitch_;
      break;
    case kTextCodeOffset: {
      const int64_t nx = int64_t{x_} + c.args[0], ny = int64_t{y_} + c.args[1];
      if (nx >= area_.left && nx < area_.right && ny >= area_.top && ny < area_.bottom)
        x_ = static_cast<int32_t>(nx), y_ = static_cast<int32_t>(ny);
      break;
    }
    case kTextCodePos:
      if (Inside(c.args[0], c.args[1])) x_ = c.args[0], y_ = c.args[1];
      break;
    case kTextCodeRuby:
      if (!rubyMode_ && r.rubyState == kRubyNone && r.sourceDepth < kMessageSourceDepthMax) {
        std::memcpy(r.rubyBase, c.base, c.baseLength);
        r.rubyBase[c.baseLength] = '\0';
        std::memcpy(r.rubyText, c.ruby, c.rubyLength);
        r.rubyText[c.rubyLength] = '\0';
        r.rubyState = kRubyCaptured;
        Push(next, kSourceRubyBase);
        *p = r.rubyBase;
      }
      break;
    case kTextCodeNoDelayStart:
      noDelay_ = true;
      break;
    case kTextCodeNoDelayEnd:
      noDelay_ = false;
      break;
    case kTextCodeWait:
      delaysOff_ = false;  // as [L]: in any call, also when it started with the delays off
      if (realOutput_) {
        ClickWaitRec w;
        w.kind = 3;
        w.handle = r.handle;
        w.tag = r.tag;
        ClickWait(hwnd_, &w, c.args[0], 0);
        if (w.stop == 1) {
          waitStop_ = true;
          return Flow::kStop;
        }
      }
      break;
    case kTextCodeEffect:
      pen_.effectValue = c.argCount ? c.args[0] : -1;
      if (record_) RecordAppend(hwnd_, rec_, MarkerRecord(kCharMarkEffect, pen_.effectValue), &boxShown_);
      break;
    case kTextCodeGlyphValue:
      pen_.glyphValue = c.argCount ? c.args[0] : -1;
      if (record_) RecordAppend(hwnd_, rec_, MarkerRecord(kCharMarkGlyphValue, pen_.glyphValue), &boxShown_);
      break;
    case kTextCodeGlyph:
    case kTextCodeGameGlyph: {
      if (!pen_.font) break;
      const DispRect probe{x_, y_, x_ + pen_.font->fullWidth, y_ + pen_.font->cellHeight};
      DispRect mapped;
      MessageRectMap(rec_, vflags_, &probe, &mapped);
      const int ev = TextCodeDecode(hwnd_, c.letter, &pc->hookRec, mapped.left + kMessageMargin,
                                    mapped.top + kMessageMargin, rec_, r.sourceDepth);
      if (ev == kTextEventGlyph)
        pc->kind = Kind::kGlyph;
      else if (ev == kTextEventGameGlyph)
        pc->kind = Kind::kGameGlyph;
      else
        break;
      pc->code = static_cast<uint32_t>(pc->hookRec.number);
      pc->full = pc->hookRec.halfWidth != 1;
      *p = c.letter - 1;  // a glyph that does not fit starts the next call
      return Flow::kCharacter;
    }
    case kTextCodeNumVar:
    case kTextCodeNumVarWide:
    case kTextCodeStrVar:
      if (MessageEventHookGet() && r.sourceDepth < kMessageSourceDepthMax) {
        const char* vt = nullptr;
        if (c.kind == kTextCodeStrVar)
          vt = TextStrVarGet(c.args[0]);
        else
          vt = TextVarText(c.kind, c.args[0], rubyMode_ ? numberText_ : r.numberText);
        Push(next, c.kind == kTextCodeStrVar ? kSourceStrVar : kSourceNumber);
        *p = vt;
      }
      break;
    default:
      break;
  }
  return Flow::kNext;
}

// One character: placed, drawn, recorded, sent to the screen when asked, then the pen advances and the
// delay runs. *p stays at the character when it does not fit.
Layout::Flow Layout::Character(const PendingChar& pc, const char* next, uint32_t start, const char** p) {
  MessageWindowRec& r = *rec_;
  if (!pen_.font) {
    *p = next;
    return Flow::kNext;
  }
  FontRec* font = pen_.font;
  int32_t cw = pc.full ? font->fullWidth : font->halfWidth, ch = font->cellHeight;
  if (pc.kind != Kind::kChar) {
    // The game's glyph has the cell size the hook was told (the window's), whatever [F] is in force.
    cw = pc.full ? pc.hookRec.cellWidth : pc.hookRec.cellWidth / 2;
    ch = pc.hookRec.cellHeight;
  }
  const int32_t adv = pc.full ? charPitch_ : charPitch_ / 2;
  DispRect cell;
  if (!Place(pc, next, cw, ch, adv, &cell)) return Flow::kStop;
  if (!rubyMode_ && r.rubyState == kRubyCaptured) {
    r.rubyStartX = x_;
    r.rubyStartY = y_;
    r.rubyState = kRubyBaseStarted;
  }
  const DispRect mapped = CharInk(pen_, pc.code, pc.kind, pc.hookRec.glyph, pc.full, cell);
  if (record_) Record(pc);
  const int charClass =
      pc.kind == Kind::kChar ? TextCharClassOf(pc.code) : GlyphClass(pc.hookRec.waitClass, pc.full);
  if (!rubyMode_) r.lastCell = mapped;
  r.lastChar = static_cast<int32_t>(pc.code);
  r.drawnExtent = DispRectUnion(r.drawnExtent, mapped);
  drawn_ += pc.full ? 2 : 1;
  EffectHook(pen_, mapped);
  if (updatePerChar_ && shown_) ScreenCopy(rec_, ShadeWiden(mapped, pen_.vertical));
  x_ += adv;
  *p = next;
  Delay(start, charClass, TextRemains(next));
  return Flow::kNext;
}

// Finds the character's cell from the pen: a cell outside the area goes to the next line (multi-line
// only, while the area has lines left); by the line-break rule a character moves down with the next one
// when that one would not fit and the pair may not be split. False when the call stops here.
bool Layout::Place(const PendingChar& pc, const char* next, int32_t cw, int32_t ch, int32_t adv,
                   DispRect* cell) {
  MessageWindowRec& r = *rec_;
  bool wrapped = false;
  for (;;) {
    *cell = DispRect{x_, y_, x_ + cw, y_ + ch};
    if (!RectInside(area_, *cell)) {
      RubyFlush();
      if (cell->bottom > area_.bottom || !multiLine_ || (wrapped && linePitch_ <= 0)) return false;
      LineNext();
      wrapped = true;
      continue;
    }
    // Line-break rule: only a character that does not start its line can move down.
    if (!multiLine_ || x_ <= area_.left) return true;
    uint32_t nc = 0;
    TextCharNext(hwnd_, next, &nc, r.sourceDepth, r.sourceReturns);
    if (nc == 0 || nc == '\n' || nc == '\r') return true;
    const int32_t ncw = nc >= 0x100 ? pen_.font->fullWidth : pen_.font->halfWidth;
    const DispRect ncell{x_ + adv, y_, x_ + adv + ncw, y_ + ch};
    const bool moves = pc.kind == Kind::kChar ? (TextNotAtLineEnd(pc.code) || TextNotAtLineStart(nc))
                                              : TextNotAtLineStart(nc);
    if (RectInside(area_, ncell) || !moves) return true;
    RubyFlush();
    LineNext();
    wrapped = true;
  }
}

// Appends the drawn character's record at the pen.
void Layout::Record(const PendingChar& pc) {
  CharRecord cr;
  cr.code = static_cast<uint16_t>(pc.kind == Kind::kChar ? pc.code
                                                         : (pc.code | (pc.full ? 0u : kCharCodeHalfGlyph)));
  cr.size = size_;
  cr.attributes = (hasColour_ ? kCharAttrHasColour | (colour_ & kCharAttrColour) : 0u) |
                  (pc.kind == Kind::kGlyph ? kCharAttrGlyph : 0u) |
                  (pc.kind == Kind::kGameGlyph ? kCharAttrGameGlyph : 0u) |
                  (pen_.vertical ? kCharAttrVertical : kCharAttrHorizontal) |
                  (rubyMode_ ? kCharAttrRuby : 0u) | tagBits_;
  cr.x = static_cast<int16_t>(x_);
  cr.y = static_cast<int16_t>(y_);
  RecordAppend(hwnd_, rec_, cr, &boxShown_);
}

// Closes the call: the ruby still open is drawn, the cursor and end marker set, the temporary font let
// go. Answers where drawing stopped: null after a stopping wait; in single-line mode the end of the text
// (the rest of the line and of every open source is dropped); else the position reached.
const char* Layout::Finish(const char* p, int32_t* units) {
  MessageWindowRec& r = *rec_;
  RubyFlush();
  if (!rubyMode_) {
    const DispRect c{x_, y_, x_, y_ + r.cellHeight};
    MessageRectMap(rec_, vflags_, &c, &r.cursor);
    if (record_) RecordAppend(hwnd_, rec_, MarkerRecord(kCharMarkEnd, -1), &boxShown_);
  }
  FontBack();
  const char* result = p;
  if (waitStop_) {
    result = nullptr;
  } else if (!multiLine_) {
    const char* outer = r.sourceDepth > floor_ ? r.sourceReturns[floor_] : p;
    while (r.sourceDepth > floor_) Pop();
    if (!outer) outer = "";
    result = outer + std::strlen(outer);
  }
  r.lastChar = 0;
  if (units) *units = drawn_;
  return result;
}

}  // namespace

// ---- Records ----

void CharRecordStore(const CharRecord& r, uint8_t* out) {
  out[0] = static_cast<uint8_t>(r.code);
  out[1] = static_cast<uint8_t>(r.code >> 8);
  out[2] = r.size;
  out[3] = 0;
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(r.attributes >> (8 * i));
  const auto x = static_cast<uint16_t>(r.x), y = static_cast<uint16_t>(r.y);
  out[8] = static_cast<uint8_t>(x);
  out[9] = static_cast<uint8_t>(x >> 8);
  out[10] = static_cast<uint8_t>(y);
  out[11] = static_cast<uint8_t>(y >> 8);
}

CharRecord CharRecordLoad(const uint8_t* in) {
  CharRecord r;
  r.code = static_cast<uint16_t>(in[0] | in[1] << 8);
  r.size = in[2];
  r.attributes = 0;
  for (int i = 0; i < 4; ++i) r.attributes |= static_cast<uint32_t>(in[4 + i]) << (8 * i);
  r.x = static_cast<int16_t>(static_cast<uint16_t>(in[8] | in[9] << 8));
  r.y = static_cast<int16_t>(static_cast<uint16_t>(in[10] | in[11] << 8));
  return r;
}

// ---- Character sets and delays ----

bool TextNotAtLineEnd(uint32_t code) {
  return code < 0x100 ? InSet(kNotAtEndSingle, code) : InSet(kNotAtEndDouble, code);
}

bool TextNotAtLineStart(uint32_t code) {
  if (TextIsPair(code)) return true;
  return code < 0x100 ? InSet(kNotAtStartSingle, code) : InSet(kNotAtStartDouble, code);
}

int TextCharClassOf(uint32_t code) {
  if (code == 0) return kCharClassNone;
  if (TextIsPair(code)) return kCharClassDoublePause;
  if (code < 0x100) return InSet(kPauseSingle, code) ? kCharClassSinglePause : kCharClassSingle;
  return InSet(kPauseDouble, code) ? kCharClassDoublePause : kCharClassDouble;
}

int32_t TextSpeedBaseDelay(int32_t speed) {
  switch (speed) {
    case 0:
      return 60;
    case 1:
      return 16;
    default:
      return 0;
  }
}

int32_t TextCharDelay(int32_t speed, int charClass) {
  const int32_t base = TextSpeedBaseDelay(speed);
  if (speed == 0) {
    switch (charClass) {
      case kCharClassSingle:
        return base / 2;
      case kCharClassSinglePause:
        return base * 3;
      case kCharClassDouble:
        return base;
      case kCharClassDoublePause:
        return base * 6;
      default:
        return 0;
    }
  }
  switch (charClass) {
    case kCharClassSingle:
    case kCharClassSinglePause:
      return base / 2;
    case kCharClassDouble:
    case kCharClassDoublePause:
      return base;
    default:
      return 0;
  }
}

plat::Mutex& TextRenderMutex() {
  return g_renderMutex;
}

// ---- Drawing ----

const char* MessageDraw(plat::Window* hwnd, uint32_t handle, uint32_t flags, int32_t x, int32_t y,
                        int32_t charPitch, int32_t linePitch, const char* text, int32_t* units,
                        int realOutput, int updatePerChar, int multiLine) {
  if (units) *units = 0;
  if (!text) return "";
  const char* end = text + std::strlen(text);
  MessageWindowHold windowLock(hwnd, MessageWindowResolve(handle));
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) {
    ErrorBox(hwnd, AppTitle(), 3, __LINE__, LockFailText());
    return end;
  }
  FontRec* font = (flags & kDrawRubyFont) ? rec->rubyFont : rec->font;
  Planes planes;
  if (!(rec->flags & kMsgWinCreated) || !font || !planes.Lock(rec)) {
    planes.Unlock();
    return end;
  }
  const char* result = nullptr;
  {
    Layout layout(hwnd, rec, &planes, flags);
    result = layout.Run(text, x, y, charPitch, linePitch, units, realOutput, updatePerChar, multiLine);
  }
  planes.Unlock();
  return result;
}

void TextRubyLayout(int32_t n, int32_t f, int32_t x0, int32_t x1, int32_t left, int32_t right,
                    int32_t* startX, int32_t* pitch) {
  const int64_t R = int64_t{n} * f / 2, T = int64_t{x1} - x0;
  int64_t start = x0, p = f;
  if (R == T) {
    if (x1 > right) start = right - R;
  } else if (R > T) {
    start = x0 - (R - T) / 2;
    if (start + R > right) start = right - R;
  } else {
    const int64_t u = (T - R) / (int64_t{n} + 2);
    p = f + 2 * u;
    start = x0 + (T - R - (int64_t{n} - 2) * u) / 2;
    const int64_t w = int64_t{n} * (f + 2 * u) / 2 - 2 * u;
    if (start + w > right) start = right - w;
  }
  if (start < left) start = left;
  *startX = static_cast<int32_t>(std::clamp<int64_t>(start, INT32_MIN, INT32_MAX));
  *pitch = static_cast<int32_t>(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
}

void MessageRubyDraw(plat::Window* hwnd, uint32_t handle, uint32_t flags, int32_t x0, int32_t x1, int32_t y,
                     const char* rubyText) {
  MessageWindowHold windowLock(hwnd, MessageWindowResolve(handle));
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) {
    ErrorBox(hwnd, AppTitle(), 3, __LINE__, LockFailText());
    return;
  }
  MessageWindowRec& r = *rec;
  FontRec* ruby = r.rubyFont;
  if (ruby && rubyText && *rubyText && r.sourceDepth >= 0 && r.sourceDepth < kMessageSourceDepthMax) {
    const uint32_t vflags = flags & kMsgWinVertical;
    DispRect whole;
    MessageRectMapBack(rec, vflags, &r.wholeArea, &whole);
    int32_t start = 0, pitch = 0;
    TextRubyLayout(TextLengthGet(hwnd, rubyText), ruby->fullWidth, x0, x1, whole.left, whole.right, &start,
                   &pitch);
    // The ruby text is a source of its own; a copy, since the window's ruby buffers may change under it.
    char text[kTextRubyMax + 1];
    std::strncpy(text, rubyText, kTextRubyMax);
    text[kTextRubyMax] = '\0';
    const int32_t level = r.sourceDepth;
    r.sourceReturns[level] = nullptr;
    r.sourceKinds[level] = kSourceRubyBase;
    r.sourceDepth = level + 1;
    const DispRect saved = r.textArea;
    r.textArea = r.wholeArea;
    MessageDraw(hwnd, r.handle, (flags & ~kDrawRubyFont) | kDrawRubyFont, start, y - ruby->cellHeight, pitch,
                ruby->cellHeight, text, nullptr, 0, 1, 0);
    r.textArea = saved;
    r.sourceDepth = level;
    r.sourceReturns[level] = nullptr;
    r.sourceKinds[level] = kSourceNone;
  }
}

void MessageRedraw(plat::Window* hwnd, uint32_t handle, const uint8_t* records, uint32_t count) {
  MessageWindowHold windowLock(hwnd, MessageWindowResolve(handle));
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) {
    ErrorBox(hwnd, AppTitle(), 3, __LINE__, LockFailText());
    return;
  }
  Planes planes;
  if (!records || !(rec->flags & kMsgWinCreated) || !planes.Lock(rec)) {
    planes.Unlock();
    return;
  }
  MessageWindowRec& r = *rec;
  int32_t glyphValue = -1, effectValue = -1;
  FontRec* temp = nullptr;
  FontRec* tempBase = nullptr;
  uint8_t tempSize = 0;
  uint32_t shade[4];
  for (uint32_t i = 0; i < count; ++i) {
    const CharRecord cr = CharRecordLoad(records + size_t{i} * kMessageCharRecordSize);
    if (cr.attributes & kCharAttrMarker) {
      const int32_t v =
          (cr.attributes & 0xFFFF) == 0xFFFF ? -1 : static_cast<int32_t>(cr.attributes & 0xFFFF);
      if (cr.code == kCharMarkGlyphValue) glyphValue = v;
      if (cr.code == kCharMarkEffect) effectValue = v;
      if (cr.code == kCharMarkEnd) glyphValue = effectValue = -1;
      continue;
    }
    const bool rubyChar = (cr.attributes & kCharAttrRuby) != 0;
    FontRec* base = rubyChar ? r.rubyFont : r.font;
    if (!base) continue;
    if (cr.size != tempSize || base != tempBase) {
      TempFontFree(temp);
      tempSize = 0;
      tempBase = base;
      if (cr.size != 0 && cr.size <= r.width && cr.size <= r.height) {
        temp = TempFontMake(hwnd, base, cr.size);
        if (temp) tempSize = cr.size;
      }
    }
    if (cr.attributes & kCharAttrHasColour)
      TextShadeMake(shade, cr.attributes & kCharAttrColour, r.background);
    else
      std::copy(std::begin(r.shade), std::end(r.shade), shade);
    Pen pen;
    pen.hwnd = hwnd;
    pen.rec = rec;
    pen.planes = &planes;
    pen.font = temp && tempSize == cr.size ? temp : base;
    pen.vertical = (cr.attributes & kCharAttrVertical) != 0;
    pen.shade = shade;
    // A ruby text is drawn by a call of its own, which starts without glyph or effect values.
    pen.glyphValue = rubyChar ? -1 : glyphValue;
    pen.effectValue = rubyChar ? -1 : effectValue;
    Kind kind = Kind::kChar;
    uint32_t code = cr.code;
    bool full = code >= 0x100;
    TextGlyphHookRec hookRec;
    if (cr.attributes & (kCharAttrGlyph | kCharAttrGameGlyph)) {
      kind = (cr.attributes & kCharAttrGlyph) ? Kind::kGlyph : Kind::kGameGlyph;
      full = !(code & kCharCodeHalfGlyph);
      code &= ~static_cast<uint32_t>(kCharCodeHalfGlyph);
      const DispRect probe{cr.x, cr.y, cr.x + pen.font->fullWidth, cr.y + pen.font->cellHeight};
      DispRect mapped;
      MessageRectMap(rec, VFlags(pen.vertical), &probe, &mapped);
      char letter[8];
      std::snprintf(letter, sizeof letter, "%c%u", kind == Kind::kGlyph ? '!' : '&', code & 0x7F);
      const int ev = TextCodeDecode(hwnd, letter, &hookRec, mapped.left + kMessageMargin,
                                    mapped.top + kMessageMargin, rec, 0);
      if (ev != (kind == Kind::kGlyph ? kTextEventGlyph : kTextEventGameGlyph)) continue;
    }
    int32_t cw = full ? pen.font->fullWidth : pen.font->halfWidth, ch = pen.font->cellHeight;
    if (kind != Kind::kChar) {
      cw = full ? hookRec.cellWidth : hookRec.cellWidth / 2;
      ch = hookRec.cellHeight;
    }
    const DispRect cell{cr.x, cr.y, cr.x + cw, cr.y + ch};
    const DispRect mapped = CharInk(pen, code, kind, hookRec.glyph, full, cell);
    EffectHook(pen, mapped);
  }
  TempFontFree(temp);
  planes.Unlock();
}

void MessageRedrawWindow(plat::Window* hwnd, MessageWindowRec* rec) {
  if (!rec || !rec->buffer) return;
  const uint32_t handle = rec->handle;
  // A copy of the records: the drawing may not change them, and the block may move meanwhile.
  std::vector<uint8_t> copy;
  {
    MessageWindowHold windowLock(hwnd, handle);
    MessageWindowRec* held = windowLock.Get();
    if (!held) return;
    const uint8_t* base = plat::MemLock(held->buffer);
    if (base) {
      const size_t n =
          std::min<size_t>(held->bufferCount, plat::MemSize(held->buffer) / kMessageCharRecordSize);
      copy.assign(base, base + n * kMessageCharRecordSize);
      plat::MemUnlock(held->buffer);
    }
  }
  if (!copy.empty())
    MessageRedraw(hwnd, handle, copy.data(), static_cast<uint32_t>(copy.size() / kMessageCharRecordSize));
}

void TextRendererInstall() {
  MessageWindowOps ops = MessageWindowOpsGet();
  ops.textRedraw = MessageRedrawWindow;
  MessageWindowOpsSet(ops);
}

}  // namespace zek
