// Text renderer: layout of plain text, line breaking by the kinsoku sets, page and line ends, ruby
// placement, colour codes, the per-character delay on a stepped clock (ended by skip or quit), [W]
// stops, the stored records and redraw, and the pixels drawn compared with the glyph kernels.
#include "shell/text_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "graphics/image_ops.h"
#include "graphics/mask.h"
#include "graphics/surface.h"
#include "platform/clock.h"
#include "platform/glyphs.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "shell/glyph_font.h"
#include "shell/glyph_kernels.h"
#include "shell/message_window.h"
#include "shell/settings_file.h"
#include "shell/text_markup.h"
#include "support/step_clock.h"

namespace zek {
namespace {

using plat::Sjis;

// Turns a COLORREF, which has red in the low byte, into the order the glyph kernels take, and
// back: 0x3366CC becomes 0xCC6633. The top byte is dropped.
uint32_t SwapRB(uint32_t c) {
  return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// The width is half the height in a fixed-pitch face, so a 16-pixel font has 8-pixel single-byte
// cells, which the expected positions rely on. The caller owns the font and must destroy it.
FontRec* FontMake(int32_t size) {
  plat::FontSpec s;
  s.height = -size;
  s.width = size / 2;
  s.weight = 400;
  s.pitchFamily = plat::kFontFamilyModern | plat::kFontPitchFixed;
  s.face = Sjis("ＭＳ ゴシック");
  FontRec* f = nullptr;
  EXPECT_EQ(FontCreate(nullptr, &f, s, size, size), 1);
  return f;
}

// A stepped clock from tick 1000 that can click or quit once a given tick is reached.
class StepClock : public testsup::StepClock {
 public:
  // The callback captures this, so a clock must stay where it was built; the tests keep it as a
  // local variable.
  StepClock() : testsup::StepClock(1000) {
    afterSleep = [this](uint32_t tick) {
      // The comparison is >= because a sleep may step past the chosen tick. Clearing clickAt makes
      // it a single click, and 0 means no click is planned.
      if (clickAt && tick >= clickAt) {
        Button(kButtonLeft).click = true;
        clickAt = 0;
      }
      if (quitAt && tick >= quitAt) Engine().quit = true;
    };
  }
  uint32_t clickAt = 0, quitAt = 0;
};

struct HookLog {
  std::vector<int> events;
  // With -1 no event matches. Set it only to an event whose argument is a ClickWaitRec, because
  // the hook writes the stop field through that type.
  int stopOn = -1;  // event whose ClickWaitRec gets stop = 1
  std::vector<TextGlyphValueRec> glyphValues;
  std::vector<TextEffectRec> effects;
  int glyphAnswer = 0;  // answer to events 27 and 28
  uint8_t glyphHalf = 0, glyphWait = 0;
  // Sixteen rows of two bytes. The engine gets a pointer to it, so it lives in the global log and
  // not on the hook's stack.
  uint8_t bits[32] = {};  // the 1-bit glyph handed out with event 27
};
HookLog g_hook;

// Copies the value and effect records instead of keeping their pointers, so tests can read them
// after the call. Width and wait class are filled in even when the answer is a refusal; the 1-bit
// glyph is given with event 27 alone.
int Hook(plat::Window*, uint32_t, int event, intptr_t arg) {
  g_hook.events.push_back(event);
  if (event == g_hook.stopOn) reinterpret_cast<ClickWaitRec*>(arg)->stop = 1;
  if (event == kTextEventGlyphValue) g_hook.glyphValues.push_back(*reinterpret_cast<TextGlyphValueRec*>(arg));
  if (event == kTextEventEffect) g_hook.effects.push_back(*reinterpret_cast<TextEffectRec*>(arg));
  if (event == kTextEventGlyph || event == kTextEventGameGlyph) {
    auto* r = reinterpret_cast<TextGlyphHookRec*>(arg);
    r->halfWidth = g_hook.glyphHalf;
    r->waitClass = g_hook.glyphWait;
    if (event == kTextEventGlyph) r->glyph = g_hook.bits;
    return g_hook.glyphAnswer;
  }
  return 0;
}

class TextRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp here with no fonts made, and TearDown still runs, which is why
    // it begins with IsSkipped.
    if (std::string why; !plat::GlyphFaceCheck(&why)) GTEST_SKIP() << why;  // the windows draw with a face
    EngineStateReset();
    InputReset();
    SkipEnableSet(1);
    SettingsStateReset();
    MessageWindowTableClear();
    MessageWindowOpsSet(MessageWindowOps{});
    MessageEventHookSet(nullptr);
    g_hook = HookLog{};
    DispAnchorInit(root_, 32);
    MessageStage stage;
    stage.rootList = root_;
    MessageStageSet(stage);
    plat::BoxLogTake();
    font_ = FontMake(16);
    ruby_ = FontMake(8);
    // Counted after the fonts are made, so that their blocks do not show up as leaks when TearDown
    // compares before destroying them.
    blocks_ = plat::MemBlockCount();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    // Windows go first: they point to the fonts, and their blocks must be gone before the count is
    // compared.
    for (auto& s : MessageWindowTableGet().slots)
      if (s.handle) MessageWindowFree(nullptr, s.handle);
    EXPECT_EQ(plat::MemBlockCount(), blocks_) << "blocks leaked";
    FontDestroy(&font_);
    FontDestroy(&ruby_);
    MessageStageSet(MessageStage{});
    MessageEventHookSet(nullptr);
    // The stepped clocks are locals of the tests, and some tests leave theirs installed, so the
    // global pointer is cleared here.
    plat::Clock::Install(nullptr);
    EngineStateReset();
    InputReset();
    SettingsStateReset();
  }

  // A created, shown window of w x h at (100, 100) with the 16-pixel font, an 8-pixel ruby font, a
  // character buffer of `capacity` records and the style bits in `style` (0x40, 0xC0, 0x4000).
  uint32_t Make(int32_t w, int32_t h, uint32_t style = 0, uint32_t capacity = 256) {
    const uint32_t handle = MessageWindowAlloc(nullptr);
    MessageWindowRec* r = MessageWindowLock(nullptr, handle);
    EXPECT_NE(r, nullptr);
    // The picture has a margin of 8 pixels on all sides for shading and ruby, so window (0, 0) is
    // picture (8, 8). The display object below is placed at 92 = 100 - 8 for the same reason.
    EXPECT_EQ(BitmapCreate(0, 24, w + 16, h + 16, nullptr, 0, &r->textPicture), 1);
    r->background = 0xFFFFFF;
    DispSprtInit(&r->textObj, kDispKeyOn, 92, 92, w + 16, h + 16, &r->textPicture, 0, 0, nullptr, 0, 0);
    DispAnchorInit(r->layerAnchors, kMessageLayerBands);
    DispGroupInit(&r->layer, 0, kMessageLayerBands, r->layerAnchors);
    DispGroupAdd(0, nullptr, root_, &r->layer, kMessageBandText, &r->textObj);
    DispObjInsertBefore(0, nullptr, root_, &root_[13], &r->layer);
    // Records are 12 bytes each, and the capacity counts records, not bytes.
    r->buffer = plat::MemAlloc(12 * capacity);
    r->bufferCapacity = capacity;
    r->x = 100, r->y = 100, r->width = w, r->height = h;
    r->wholeArea = r->textArea = DispRect{0, 0, w, h};
    // An empty cell of line height at the origin: nothing has been drawn and the pen is at the top
    // left.
    r->cursor = r->lastCell = DispRect{0, 0, 0, 16};
    r->cellWidth = r->cellHeight = r->charPitch = r->linePitch = 16;
    r->font = font_;
    r->rubyFont = ruby_;
    r->flags |= kMsgWinCreated | kMsgWinHorizontal | kMsgWinTextLinked | (style & kMsgWinNoShade);
    // Smooth text needs a mask as large as the picture. The shadow mask is made only inside this
    // branch, so a shadow bit without the smooth bit has no effect here.
    if (style & kMsgWinSmooth) {
      EXPECT_EQ(MaskCreate(&r->textMask, w + 16, h + 16, 0), 1);
      r->flags |= kMsgWinSmooth | kMsgWinTextMask;
      if (style & kMsgWinShadow) {
        EXPECT_EQ(MaskCreate(&r->shadowMask, w + 16, h + 16, 0), 1);
        r->flags |= kMsgWinShadow | kMsgWinShadowObj;
      }
    }
    // Sets black ink on the 0x808080 background, replacing the white set above. The colour test
    // uses that grey as an ink, and the screen test treats it as the key colour.
    MessageWindowColorSet(nullptr, r, 0, 0x000000, 0x808080);
    // A window that is not shown gets no character delays, so the timing tests depend on this.
    r->shown = 1;
    MessageWindowUnlock(r);
    return handle;
  }
  // The low 16 bits of a handle are the slot index. The slot is reached without a lock or a handle
  // check, so pass only handles that came from Make.
  MessageWindowRec& Rec(uint32_t h) { return MessageWindowTableGet().slots[h & 0xFFFF]; }

  // The character records (markers left out) of the window.
  std::vector<CharRecord> Chars(uint32_t h, bool markers = false) {
    std::vector<CharRecord> out;
    MessageWindowRec& r = Rec(h);
    const uint8_t* p = plat::MemLock(r.buffer);
    for (uint32_t i = 0; i < r.bufferCount; ++i) {
      CharRecord c = CharRecordLoad(p + 12 * i);
      if (markers || !(c.attributes & kCharAttrMarker)) out.push_back(c);
    }
    plat::MemUnlock(r.buffer);
    return out;
  }

  const char* Draw(uint32_t h, const std::string& text, int real = 0, int multi = 1, int32_t* units = nullptr,
                   uint32_t flags = 0, int32_t x = 0, int32_t y = 0) {
    // MessageDraw returns a pointer into this text, so it is kept in a member. The next Draw
    // replaces it, and pointers from earlier calls must not be used after that.
    text_ = text;
    // The 0 before `multi` turns off the per-character screen update; the screen test calls
    // MessageDraw directly to set it.
    return MessageDraw(nullptr, h, flags, x, y, 16, 16, text_.c_str(), units, real, 0, multi);
  }

  DispObj root_[32];
  FontRec* font_ = nullptr;
  FontRec* ruby_ = nullptr;
  size_t blocks_ = 0;
  std::string text_;
};

// ---- Records and layout ----

TEST_F(TextRendererTest, RecordStoresTwelveLittleEndianBytes) {
  CharRecord r;
  r.code = 0x82A0;
  r.size = 24;
  r.attributes = kCharAttrHasColour | 0x0000FF | kCharAttrHorizontal;
  r.x = -2;
  r.y = 0x123;
  uint8_t b[12];
  CharRecordStore(r, b);
  // Code and size take two bytes each, the attributes four, x and y two each. -2 is stored as FE
  // FF, and the two flag bits make up the high attribute byte 0x11.
  const uint8_t want[12] = {0xA0, 0x82, 24, 0, 0xFF, 0x00, 0x00, 0x11, 0xFE, 0xFF, 0x23, 0x01};
  EXPECT_EQ(std::memcmp(b, want, 12), 0);
  // Loads from the expected bytes, not from the stored ones, so that matching errors in store and
  // load cannot cancel out.
  const CharRecord back = CharRecordLoad(want);
  EXPECT_EQ(back.code, r.code);
  EXPECT_EQ(back.size, r.size);
  EXPECT_EQ(back.attributes, r.attributes);
  EXPECT_EQ(back.x, -2);
  EXPECT_EQ(back.y, 0x123);
}

TEST_F(TextRendererTest, PlainTextAdvancesByPitchAndHalfPitch) {
  const uint32_t h = Make(160, 64);
  int32_t units = 0;
  const char* end = Draw(h, Sjis("あい") + "ab" + Sjis("う"), 0, 1, &units);
  EXPECT_EQ(*end, '\0');
  // The units are half-width cells: three kana count 2 each and two letters 1 each, 3 * 2 + 2 = 8.
  EXPECT_EQ(units, 8);
  const auto c = Chars(h);
  ASSERT_EQ(c.size(), 5u);
  // Kana advance by the pitch of 16 and letters by 8, so the letters stand at 32 and 40 and the
  // last kana at 48.
  const int16_t xs[] = {0, 16, 32, 40, 48};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(c[i].x, xs[i]) << i;
    EXPECT_EQ(c[i].y, 0);
    EXPECT_EQ(c[i].attributes, kCharAttrHorizontal);
  }
  EXPECT_EQ(c[0].code, 0x82A0);
  EXPECT_EQ(c[2].code, 'a');
  // The end marker closes the call; the cursor sits after the last character.
  const auto all = Chars(h, true);
  EXPECT_EQ(all.back().code, kCharMarkEnd);
  // A marker keeps its value in the low 16 bits, and 0xFFFF stands there when it has none.
  EXPECT_EQ(all.back().attributes, kCharAttrMarker | 0xFFFF);
  MessageWindowRec& r = Rec(h);
  EXPECT_EQ(r.cursor.left, 64);
  EXPECT_EQ(r.cursor.bottom, 16);
  EXPECT_EQ(r.lastCell.left, 48);
  EXPECT_EQ(r.lastCell.right, 64);
  EXPECT_EQ(r.lastChar, 0);
}

TEST_F(TextRendererTest, KinsokuMovesCharactersToTheNextLine) {
  // Four full-width cells a line.
  struct Case {
    const char* name;
    std::string text;
    // Window positions with cells and lines of 16. In the full stop case 。 would open the second
    // line, so え leaves its free place at x 48 and moves down with it to (0, 16). An opening
    // bracket in the last cell moves down itself.
    std::vector<std::pair<int16_t, int16_t>> pens;
  } cases[] = {
      {"plain wrap", Sjis("あいうえお"), {{0, 0}, {16, 0}, {32, 0}, {48, 0}, {0, 16}}},
      {"opening bracket last", Sjis("あいう「え"), {{0, 0}, {16, 0}, {32, 0}, {0, 16}, {16, 16}}},
      {"full stop first", Sjis("あいうえ。"), {{0, 0}, {16, 0}, {32, 0}, {0, 16}, {16, 16}}},
      {"small kana first", Sjis("あいうえっ"), {{0, 0}, {16, 0}, {32, 0}, {0, 16}, {16, 16}}},
      {"pair first", Sjis("あいうえ") + "!?", {{0, 0}, {16, 0}, {32, 0}, {0, 16}, {16, 16}}},
      {"line break after", Sjis("あいうえ\nお"), {{0, 0}, {16, 0}, {32, 0}, {48, 0}, {0, 16}}},
      {"single-byte closing",
       "abcdefgh)",
       {{0, 0}, {8, 0}, {16, 0}, {24, 0}, {32, 0}, {40, 0}, {48, 0}, {0, 16}, {8, 16}}},
      {"bracket not at end",
       "abcdefg(x",
       {{0, 0}, {8, 0}, {16, 0}, {24, 0}, {32, 0}, {40, 0}, {48, 0}, {0, 16}, {8, 16}}},
  };
  for (auto& c : cases) {
    const uint32_t h = Make(64, 64);
    Draw(h, c.text);
    const auto chars = Chars(h);
    // Fatal so that the loop below does not index past the expected positions.
    ASSERT_EQ(chars.size(), c.pens.size()) << c.name;
    for (size_t i = 0; i < chars.size(); ++i) {
      EXPECT_EQ(chars[i].x, c.pens[i].first) << c.name << " " << i;
      EXPECT_EQ(chars[i].y, c.pens[i].second) << c.name << " " << i;
    }
    MessageWindowFree(nullptr, h);
  }
  // The sets as listed.
  EXPECT_TRUE(TextNotAtLineEnd(0x8175));     // 「
  EXPECT_TRUE(TextNotAtLineEnd(0xA2));       // ｢
  EXPECT_FALSE(TextNotAtLineEnd(0x8176));    // 」
  EXPECT_TRUE(TextNotAtLineStart(0x8142));   // 。
  EXPECT_TRUE(TextNotAtLineStart(0x815B));   // ー
  // The set also holds ン, so it is wider than punctuation and small kana.
  EXPECT_TRUE(TextNotAtLineStart(0x8393));   // ン
  EXPECT_TRUE(TextNotAtLineStart(0xDF));     // ﾟ
  EXPECT_TRUE(TextNotAtLineStart(0x3F3F));   // ??
  EXPECT_FALSE(TextNotAtLineStart(0x82A0));  // あ
}

TEST_F(TextRendererTest, FullPageAndSingleLineStops) {
  const uint32_t h = Make(64, 32);  // two lines of four
  const std::string text = Sjis("あいうえおかきくけこ");
  int32_t units = 0;
  const char* stop = Draw(h, text, 0, 1, &units);
  // Eight kana of two bytes fill the page, so the call stops at byte 16. The offset is taken from
  // text_, the copy that was drawn, and not from the local string.
  EXPECT_EQ(stop - text_.c_str(), 16) << "the first undrawn character";
  EXPECT_EQ(units, 16);
  EXPECT_EQ(Chars(h).size(), 8u);

  const uint32_t h2 = Make(64, 32);
  const char* end = Draw(h2, Sjis("あい\nうえ"), 0, 0, &units);
  // Unlike a full page, a single-line call reports the whole text as consumed, so a caller cannot
  // go on with the remainder.
  EXPECT_EQ(end, text_.c_str() + text_.size()) << "single line: the rest is dropped";
  EXPECT_EQ(Chars(h2).size(), 2u);
  // Single line also stops where the line is full.
  const uint32_t h3 = Make(32, 32);
  end = Draw(h3, Sjis("あいうえ"), 0, 0, &units);
  EXPECT_EQ(*end, '\0');
  EXPECT_EQ(units, 4);

  // Two backslashes at the very end stop before them.
  const uint32_t h4 = Make(64, 32);
  const char* mark = Draw(h4, Sjis("あ") + "\\\\", 0, 1);
  // The end mark itself is not consumed: the returned pointer stands on its first backslash, after
  // the two bytes of the kana.
  EXPECT_EQ(mark - text_.c_str(), 2);
}

TEST_F(TextRendererTest, PenCodesAndVariables) {
  // Without a hook the variable codes are skipped, so the text of [$3] would not appear.
  MessageEventHookSet(Hook);
  TextNumVarSet(2, -45);
  TextStrVarSet(3, "xy[#2]");
  const uint32_t h = Make(160, 64);
  // [O8,0] moves the pen relative to where it is, so b is at 32 + 8 + 8 = 48. [P999,0] lies
  // outside the area and is ignored, which leaves c at 56. [M8,20] sets both pitches: the next
  // line is at 16 + 20 = 36, and い advances by 8. [M] comes after that advance, so う still stands
  // at x 8.
  Draw(h, "[P32,16]a[O8,0]b[P999,0]c[$3]" + Sjis("[M8,20]あ\nい[M]う"));
  const auto c = Chars(h);
  ASSERT_EQ(c.size(), 11u);
  const int32_t want[][3] = {{'a', 32, 16},     {'b', 48, 16},   {'c', 56, 16},  {'x', 64, 16},
                             {'y', 72, 16},     {'-', 80, 16},   {'4', 88, 16},  {'5', 96, 16},
                             {0x82A0, 104, 16}, {0x82A2, 0, 36}, {0x82A4, 8, 36}};
  for (size_t i = 0; i < c.size(); ++i) {
    EXPECT_EQ(c[i].code, static_cast<uint16_t>(want[i][0])) << i;
    EXPECT_EQ(c[i].x, want[i][1]) << i;
    EXPECT_EQ(c[i].y, want[i][2]) << i;
  }
  // Zero means that all nested sources were left again; the next call starts from its own text.
  EXPECT_EQ(Rec(h).sourceDepth, 0);
}

TEST_F(TextRendererTest, TokensInsideAndOutsideNestedSources) {
  MessageEventHookSet(Hook);
  TextStrVarSet(1, "ab\\\\");  // an end mark inside a variable does not end the message
  TextStrVarSet(2, "ab\ncd");
  struct Case {
    const char* name;
    std::string text;
    int multi;
    std::string codes;  // the characters drawn
    size_t stopOffset;  // where the call stops (npos: the end of the text)
  } cases[] = {
      {"end mark in a variable", "[$1]c", 1, "abc", std::string::npos},
      {"control bytes are ignored", "a\x01\x1F" "b", 1, "ab", std::string::npos},
      {"two backslashes and a letter are dropped", "a\\\\xb", 1, "ab", std::string::npos},
      {"literal bracket and backslash", "[[\\\\\\", 1, "[\\", std::string::npos},
      {"single line ends inside a variable: the rest is dropped", "[$2]tail", 0, "ab", std::string::npos},
      {"multi-line goes on across the variable's break", "[$2]e", 1, "abcde", std::string::npos},
  };
  for (const auto& c : cases) {
    const uint32_t h = Make(160, 64);
    const char* stop = Draw(h, c.text, 0, c.multi);
    std::string drawn;
    // The cast is enough because the characters in this table are single bytes.
    for (const CharRecord& r : Chars(h)) drawn += static_cast<char>(r.code);
    EXPECT_EQ(drawn, c.codes) << c.name;
    EXPECT_EQ(static_cast<size_t>(stop - text_.c_str()),
              c.stopOffset == std::string::npos ? text_.size() : c.stopOffset)
        << c.name;
    // Also checked where the call ends while it is still inside a variable, as in the single-line
    // case.
    EXPECT_EQ(Rec(h).sourceDepth, 0) << c.name;
    MessageWindowFree(nullptr, h);
  }
  // The second line of the variable is drawn on the next line.
  const uint32_t h = Make(160, 64);
  Draw(h, "[$2]");
  const auto chars = Chars(h);
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(chars[2].x, 0);
  EXPECT_EQ(chars[2].y, 16);
}

TEST_F(TextRendererTest, ExternalGlyphThatDoesNotFitStartsTheNextCall) {
  MessageEventHookSet(Hook);
  // The hook accepts glyphs and glyphHalf stays 0, so the glyph needs a full cell and finds none
  // left on the page.
  g_hook.glyphAnswer = 1;
  const uint32_t h = Make(64, 32);  // two lines of four
  int32_t units = 0;
  const char* stop = Draw(h, Sjis("あいうえおかきく") + "[!5]" + Sjis("け"), 0, 1, &units);
  EXPECT_EQ(stop - text_.c_str(), 16) << "at the glyph's opening bracket";
  EXPECT_EQ(units, 16);
  EXPECT_EQ(Chars(h).size(), 8u);
  // Drawn from there on a fresh page, the glyph comes first.
  const uint32_t h2 = Make(64, 32);
  // `stop` points into text_ itself, so the remainder is copied into a temporary string before
  // text_ is overwritten.
  text_ = std::string(stop);
  MessageDraw(nullptr, h2, 0, 0, 0, 16, 16, text_.c_str(), nullptr, 0, 0, 1);
  const auto c = Chars(h2);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].attributes & kCharAttrGlyph, kCharAttrGlyph);
  // For an external glyph the record keeps its number instead of a character code.
  EXPECT_EQ(c[0].code, 5);
  EXPECT_EQ(c[1].x, 16);
}

// ---- Ruby ----

TEST_F(TextRendererTest, RubyLayoutCasesAndPlacement) {
  struct Case {
    // The ruby is n half-width units of font size f, so it is n * f / 2 pixels wide. With n = 6
    // and f = 8 that is 24 pixels over a base of 32: three kana at 2, 12 and 22 end at 30, with 2
    // pixels free on both sides. With n = 8 it is 32 wide; centred over [144, 160) it would run to
    // 168, so it starts at 160 - 32 = 128.
    int32_t n, f, x0, x1, left, right, start, pitch;
  } cases[] = {
      {6, 8, 0, 32, 0, 160, 2, 10},      // narrower: spread, u = 1
      {4, 8, 16, 32, 0, 160, 16, 8},     // equal
      {4, 8, 150, 166, 0, 160, 144, 8},  // equal, past the right edge
      {8, 8, 16, 32, 0, 160, 8, 8},      // wider: centred
      {8, 8, 0, 16, 0, 160, 0, 8},       // wider: not left of the left edge
      {8, 8, 144, 160, 0, 160, 128, 8},  // wider: kept inside on the right
  };
  for (const auto& c : cases) {
    int32_t s = 0, p = 0;
    TextRubyLayout(c.n, c.f, c.x0, c.x1, c.left, c.right, &s, &p);
    EXPECT_EQ(s, c.start) << c.n << " " << c.x0;
    EXPECT_EQ(p, c.pitch) << c.n << " " << c.x0;
  }

  const uint32_t h = Make(160, 64);
  // The ruby font is 8 pixels high and stands on top of its line, so a base at y 16 puts the ruby
  // at y 8, above the text area.
  Rec(h).textArea = DispRect{0, 16, 160, 64};  // room above the first line for the ruby
  Draw(h, Sjis("[R漢字/かんじ]だ"), 0, 1, nullptr, 0, 0, 16);
  const auto c = Chars(h);
  // Two base characters, three ruby characters, then だ: the ruby is recorded after its base and
  // before the text that follows.
  ASSERT_EQ(c.size(), 6u);
  EXPECT_EQ(c[0].code, 0x8ABF);  // 漢
  EXPECT_EQ(c[1].x, 16);
  const int16_t rubyX[] = {2, 12, 22};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c[2 + i].attributes & kCharAttrRuby, kCharAttrRuby) << i;
    EXPECT_EQ(c[2 + i].x, rubyX[i]) << i;
    EXPECT_EQ(c[2 + i].y, 8) << i;
  }
  EXPECT_EQ(c[5].code, 0x82BE);  // だ goes on after the base
  EXPECT_EQ(c[5].x, 32);
  MessageWindowRec& r = Rec(h);
  EXPECT_EQ(r.rubyState, 0);
  EXPECT_EQ(r.sourceDepth, 0);
  EXPECT_EQ(r.textArea.top, 16) << "the text area is put back";
  EXPECT_EQ(r.lastCell.left, 32) << "the last cell is the base text's, not the ruby's";

  // A ruby ending the text keeps the click mark by the base.
  const uint32_t h2 = Make(160, 64);
  Rec(h2).textArea = DispRect{0, 16, 160, 64};
  Draw(h2, Sjis("[R字/じ]"), 0, 1, nullptr, 0, 0, 16);
  EXPECT_EQ(Rec(h2).lastCell.left, 0);
  EXPECT_EQ(Rec(h2).cursor.left, 16);
  EXPECT_EQ(Chars(h2).size(), 2u);
}

TEST_F(TextRendererTest, RubyCoversOnlyTheFirstLineOfAWrappedBase) {
  const uint32_t h = Make(48, 64);  // three cells a line
  Rec(h).textArea = DispRect{0, 16, 48, 64};
  Draw(h, Sjis("あ[R漢字漢/かかか]"), 0, 1, nullptr, 0, 0, 16);
  // The ruby comes before the last 漢 in the records because it is placed when the base's first
  // line ends, not when the whole base has been drawn.
  const auto c = Chars(h);
  // あ, 漢, 字, the ruby over [16, 48) and 漢 on the next line.
  ASSERT_EQ(c.size(), 7u);
  EXPECT_EQ(c[3].attributes & kCharAttrRuby, kCharAttrRuby);
  EXPECT_EQ(c[3].y, 8);
  EXPECT_EQ(c[6].code, 0x8ABF);
  EXPECT_EQ(c[6].x, 0);
  EXPECT_EQ(c[6].y, 32);
  EXPECT_EQ(c[6].attributes & kCharAttrRuby, 0u);
}

// ---- Colours and pixels ----

// The reference picture: the window's empty picture with each glyph painted by the kernels.
struct RefPicture {
  // These are declared before the pixels because members are initialised in declaration order, and
  // the pixel vector takes its size from stride and h.
  int32_t w, h, stride;
  std::vector<uint8_t> px;
  RefPicture(const BitmapImage& img, uint32_t background)
      : w(img.width), h(img.height), stride(img.width * 3), px(static_cast<size_t>(stride) * h) {
    for (int32_t i = 0; i < w * h; ++i) {
      // The background is a COLORREF, so its highest colour byte, blue, goes first in the pixel.
      px[3 * i] = static_cast<uint8_t>(background >> 16);
      px[3 * i + 1] = static_cast<uint8_t>(background >> 8);
      px[3 * i + 2] = static_cast<uint8_t>(background);
    }
  }
  // Paints a 1-bit cell with the shading (COLORREF shade) through the kernels.
  void Paint(const std::vector<uint8_t>& cell, int32_t cw, int32_t ch, int32_t x, int32_t y,
             const uint32_t shade[4], bool shading, bool mirror) {
    FontBltGeometry g{stride, 0, cw, ch, cw, ch};
    // The kernels take just a target, a cell and a colour; size and stride come from this setup,
    // so it has to precede the drawing.
    FontBltSetup(&g);
    struct Off {
      // Painted from back to front: the shade copies to the right and below come first and the ink
      // at (0, 0) last, so that the ink covers them where they overlap.
      int dx, dy, i;
    } offs[] = {{2, 1, 3}, {1, 1, 3}, {0, 1, 2}, {1, 0, 1}, {0, 0, 0}};
    for (auto& o : offs) {
      if (!shading && o.i != 0) continue;
      // Vertical writing shades to the left, so the horizontal offset changes sign while the
      // downward one stays.
      FontGlyphDraw2(px.data() + (y + o.dy) * stride + (x + (mirror ? -o.dx : o.dx)) * 3, cell.data(),
                     SwapRB(shade[o.i]));
    }
    FontBltSetup(&g);
  }
  // Rows are compared one at a time because the reference has no row padding and the bitmap may
  // have some. The caller must hold the bitmap locked, since its pixels are read directly.
  bool Same(const BitmapImage& img) const {
    for (int32_t y = 0; y < h; ++y)
      if (std::memcmp(img.pixels + y * img.stride, px.data() + y * stride, static_cast<size_t>(stride)) != 0)
        return false;
    return true;
  }
};

// Returns a copy, so that a cell does not depend on the font's own buffer when another glyph is
// fetched. For a missing glyph it gives zero bytes, and the test fails by its checks instead of
// reading through null.
std::vector<uint8_t> GlyphCopy(FontRec* f, uint32_t request, uint32_t code, size_t bytes) {
  const uint8_t* g = FontGlyphGet(request, code, f);
  EXPECT_NE(g, nullptr);
  return g ? std::vector<uint8_t>(g, g + bytes) : std::vector<uint8_t>(bytes);
}

TEST_F(TextRendererTest, PlainStylesMatchTheKernels) {
  struct Case {
    const char* name;
    uint32_t style;
    bool vertical;
  } cases[] = {{"shaded", 0, false}, {"no shading", kMsgWinNoShade, false}, {"shaded vertical", 0, true}};
  for (const auto& c : cases) {
    const uint32_t h = Make(64, 64, c.style);
    Draw(h, Sjis("あ") + " " + Sjis("い"), 0, 1, nullptr, c.vertical ? uint32_t{kMsgWinVertical} : 0u);
    MessageWindowRec& r = Rec(h);
    RefPicture ref(r.textPicture, r.background);
    const uint32_t req = kGlyphBits | (c.vertical ? kGlyphTurned : 0);
    // A 1-bit cell of 16 x 16 pixels is 2 bytes a row and 16 rows. The second kana is drawn at 24
    // because the space between them advances by half a cell.
    const auto a = GlyphCopy(font_, req, 0x82A0, 2 * 16), i = GlyphCopy(font_, req, 0x82A2, 2 * 16);
    const bool shading = !(c.style & kMsgWinNoShade);
    if (c.vertical) {
      // Columns right to left: the first at window x 48, characters downward.
      ref.Paint(a, 16, 16, 48 + 8, 0 + 8, r.shade, shading, true);
      ref.Paint(i, 16, 16, 48 + 8, 24 + 8, r.shade, shading, true);
    } else {
      ref.Paint(a, 16, 16, 8, 8, r.shade, shading, false);
      ref.Paint(i, 16, 16, 24 + 8, 8, r.shade, shading, false);
    }
    // The reference comparison reads the pixels directly, so the picture is locked around it.
    BitmapLock(&r.textPicture);
    EXPECT_TRUE(ref.Same(r.textPicture)) << c.name;
    BitmapUnlock(&r.textPicture);
    MessageWindowFree(nullptr, h);
  }
}

TEST_F(TextRendererTest, ColourCodesChangeTheInkAndTheRecords) {
  const uint32_t h = Make(160, 64);
  // The second code asks for the window's own background 0x808080, which would make the text
  // invisible; it is ignored, and い stays red.
  Draw(h, Sjis("[C255,0,0]あ[C128,128,128]い[C]う[C256,0,0]え"));
  const auto c = Chars(h);
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].attributes, kCharAttrHasColour | 0x0000FF | kCharAttrHorizontal);
  EXPECT_EQ(c[1].attributes, kCharAttrHasColour | 0x0000FF | kCharAttrHorizontal)
      << "the background colour is ignored";
  EXPECT_EQ(c[2].attributes, kCharAttrHorizontal);
  EXPECT_EQ(c[3].attributes, kCharAttrHorizontal) << "256 skips the code";
  MessageWindowRec& r = Rec(h);
  RefPicture ref(r.textPicture, r.background);
  uint32_t red[4];
  // The shades depend on both ink and background, so the red text needs its own set of four.
  // Painting goes from left to right because a glyph's shading reaches two pixels into the next
  // cell.
  TextShadeMake(red, 0x0000FF, r.background);
  const uint32_t codes[] = {0x82A0, 0x82A2, 0x82A4, 0x82A6};
  for (int k = 0; k < 4; ++k)
    ref.Paint(GlyphCopy(font_, kGlyphBits, codes[k], 32), 16, 16, 8 + 16 * k, 8, k < 2 ? red : r.shade, true,
              false);
  BitmapLock(&r.textPicture);
  EXPECT_TRUE(ref.Same(r.textPicture));
  BitmapUnlock(&r.textPicture);
}

TEST_F(TextRendererTest, SmoothStylesFillTheCellAndCopyTheThickenedGlyph) {
  const uint32_t h = Make(64, 64, kMsgWinSmooth | kMsgWinShadow);
  MessageWindowRec& r = Rec(h);
  MessageWindowColorSet(nullptr, &r, 0, 0x3366CC, 0x808080);
  Draw(h, Sjis("あ"));
  // A grey cell has one byte a pixel, so 16 x 16 needs 256 bytes instead of the 32 of a 1-bit
  // cell.
  std::vector<uint8_t> g = GlyphCopy(font_, kGlyphGrey, 0x82A0, 256);
  // The slow model of the thickening: each pixel but the last adds its right neighbour, capped.
  std::vector<uint8_t> thick(g);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x + 1 < 16; ++x)
      thick[y * 16 + x] = static_cast<uint8_t>(std::min(255, g[y * 16 + x] + g[y * 16 + x + 1]));
  const uint8_t* m = MaskLock(&r.textMask);
  const uint8_t* s = MaskLock(&r.shadowMask);
  const uint8_t* p = BitmapLock(&r.textPicture);
  int ink = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) {
      const bool inCell = x >= 8 && x < 24 && y >= 8 && y < 24;
      // The shadow is the same thickened glyph, two pixels further right and down in a mask of its
      // own.
      const bool inShadow = x >= 10 && x < 26 && y >= 10 && y < 26;
      const int want = inCell ? thick[(y - 8) * 16 + x - 8] : 0;
      const int wantShadow = inShadow ? thick[(y - 10) * 16 + x - 10] : 0;
      ASSERT_EQ(m[y * r.textMask.pitch + x], want) << x << "," << y;
      ASSERT_EQ(s[y * r.shadowMask.pitch + x], wantShadow) << x << "," << y;
      // Counts the inked pixels, so that an empty glyph, which would match an empty mask, cannot
      // pass.
      ink += want != 0;
      const uint8_t* q = p + y * r.textPicture.stride + x * 3;
      // The picture holds the plain ink colour over the whole cell; the glyph's shape is in the
      // mask alone.
      const uint32_t colour = inCell ? 0x3366CC : 0x808080;  // COLORREF: red low
      ASSERT_EQ(q[2] | q[1] << 8 | q[0] << 16, static_cast<int>(colour)) << x << "," << y;
    }
  EXPECT_GT(ink, 20);
  MaskUnlock(&r.textMask);
  MaskUnlock(&r.shadowMask);
  BitmapUnlock(&r.textPicture);
}

TEST_F(TextRendererTest, PairIsDrawnUprightSideBySideInVerticalWriting) {
  const uint32_t h = Make(64, 64, kMsgWinNoShade);
  Draw(h, "!?", 0, 1, nullptr, kMsgWinVertical);
  MessageWindowRec& r = Rec(h);
  RefPicture ref(r.textPicture, r.background);
  // Upright half cells (8 x 16), one bit-row byte each.
  const auto bang = GlyphCopy(font_, kGlyphBits, '!', 16), q = GlyphCopy(font_, kGlyphBits, '?', 16);
  FontBltGeometry g{ref.stride, 0, 8, 16, 8, 16};
  FontBltSetup(&g);
  // The rightmost column is 16 wide and starts at window x 48. The two halves share it at 48 and
  // 56, each shifted by the margin of 8.
  FontGlyphDraw(ref.px.data() + 8 * ref.stride + (48 + 8) * 3, bang.data(), SwapRB(r.shade[0]));
  FontGlyphDraw(ref.px.data() + 8 * ref.stride + (56 + 8) * 3, q.data(), SwapRB(r.shade[0]));
  FontBltSetup(&g);
  BitmapLock(&r.textPicture);
  EXPECT_TRUE(ref.Same(r.textPicture));
  BitmapUnlock(&r.textPicture);
  const auto c = Chars(h);
  ASSERT_EQ(c.size(), 1u);
  // The pair is one record with the packed code, so a redraw handles it as one character.
  EXPECT_EQ(c[0].code, 0x213F);
  EXPECT_EQ(c[0].attributes, kCharAttrVertical);
}

TEST_F(TextRendererTest, RedrawRepeatsWhatWasDrawn) {
  const uint32_t h = Make(160, 64);
  Draw(h, Sjis("[C0,0,255]あ[C]い\nう[F24]え[FD]o"));
  MessageWindowRec& r = Rec(h);
  // The lock is held through the clearing and the redraw, so p can be used for all three
  // comparisons.
  const uint8_t* p = BitmapLock(&r.textPicture);
  std::vector<uint8_t> before(p, p + r.textPicture.pixelBytes);
  BitmapRectFill(&r.textPicture, r.background, 0, 0, r.textPicture.width, r.textPicture.height);
  // Makes sure the clearing changed the picture; otherwise the comparison after the redraw would
  // prove nothing.
  ASSERT_NE(std::memcmp(p, before.data(), before.size()), 0);
  const uint32_t count = r.bufferCount;
  const auto sizes = Chars(h);
  ASSERT_EQ(sizes.size(), 5u);
  EXPECT_EQ(sizes[3].size, 24);
  // Size 0 means the window's own font; a temporary font is recorded with its size, so the redraw
  // can select it again.
  EXPECT_EQ(sizes[4].size, 0);
  // SetUp empties the window operations, so the redraw function has to be installed before it can
  // be called through them.
  TextRendererInstall();
  ASSERT_NE(MessageWindowOpsGet().textRedraw, nullptr);
  MessageWindowOpsGet().textRedraw(nullptr, &r);
  EXPECT_EQ(std::memcmp(p, before.data(), before.size()), 0);
  EXPECT_EQ(r.bufferCount, count) << "no new records";
  BitmapUnlock(&r.textPicture);
}

TEST_F(TextRendererTest, StyleSwitchRendersTheStoredPageThroughTheMask) {
  // Installed before the style switch, which needs the redraw operation to render the stored page
  // again.
  TextRendererInstall();
  const uint32_t h = Make(64, 32);
  Draw(h, Sjis("あ"));
  EXPECT_EQ(MessageWindowTextStyleSet(nullptr, 0, h, kMsgWinSmooth), 0);
  MessageWindowRec& r = Rec(h);
  ASSERT_TRUE(r.flags & kMsgWinTextMask);
  std::vector<uint8_t> g = GlyphCopy(font_, kGlyphGrey, 0x82A0, 256);
  const uint8_t* m = MaskLock(&r.textMask);
  // The last column is left out because it has no right neighbour to add.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x + 1 < 16; ++x)
      ASSERT_EQ(m[(y + 8) * r.textMask.pitch + x + 8], std::min(255, g[y * 16 + x] + g[y * 16 + x + 1]))
          << x << "," << y;
  MaskUnlock(&r.textMask);
}

TEST_F(TextRendererTest, EachCharacterGoesToTheScreenWhenAskedFor) {
  ScreenSurface surface;
  ASSERT_NE(SurfaceCreate(nullptr, 0x80000000u, 24, 0, 0, 320, 240, nullptr, 0, &surface), nullptr);
  MessageStage stage = MessageStageGet();
  stage.surface = &surface;
  MessageStageSet(stage);
  const uint32_t h = Make(64, 32);
  MessageWindowRec& r = Rec(h);
  text_ = Sjis("あ");
  MessageDraw(nullptr, h, 0, 0, 0, 16, 16, text_.c_str(), nullptr, 0, 0, 1);
  auto screenInk = [&] {
    int n = 0;
    // The area is the 16-pixel cell and the two pixels of shading to the right and below.
    for (int y = 100; y < 118; ++y)
      for (int x = 100; x < 118; ++x) n += surface.pixels[y * surface.stride + x * 3 + 2] != 0;
    return n;
  };
  EXPECT_EQ(screenInk(), 0) << "without the per-character update nothing reaches the screen";
  // Differs from the first call in the x position and in the 1 that asks for the per-character
  // update.
  MessageDraw(nullptr, h, 0, 16, 0, 16, 16, text_.c_str(), nullptr, 0, 1, 1);
  // The second character's cell (window x 16) and its shading: the picture shows through where it is
  // not the key colour.
  const uint8_t* p = BitmapLock(&r.textPicture);
  int ink = 0;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 18; ++x) {
      // Window x 16 is picture x 24 because of the margin, and screen x 116 because the window
      // stands at 100.
      const uint8_t* q = p + (y + 8) * r.textPicture.stride + (x + 24) * 3;
      const uint8_t* s = surface.pixels + (y + 100) * surface.stride + (x + 116) * 3;
      const bool key = q[0] == 0x80 && q[1] == 0x80 && q[2] == 0x80;
      if (!key) {
        ++ink;
        ASSERT_EQ(std::memcmp(q, s, 3), 0) << x << "," << y;
      }
    }
  BitmapUnlock(&r.textPicture);
  EXPECT_GT(ink, 20);
  MessageWindowFree(nullptr, h);
  // The surface is a local variable, so the window is freed and the stage is cleared before it is
  // destroyed.
  MessageStageSet(MessageStage{});
  SurfaceDestroy(&surface);
}

TEST_F(TextRendererTest, BufferGrowsWhenFull) {
  // Room for two records, while five characters and the end marker need six.
  const uint32_t h = Make(64, 32, 0, 2);
  Draw(h, Sjis("あいうえお"), 0, 1);
  MessageWindowRec& r = Rec(h);
  EXPECT_TRUE(r.flags & kMsgWinBufferGrown);
  EXPECT_EQ(Chars(h).size(), 5u);
  EXPECT_GE(r.bufferCapacity, 6u);
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

TEST_F(TextRendererTest, NoRecordFlagAndBadHandle) {
  const uint32_t h = Make(64, 32);
  Draw(h, Sjis("あい"), 0, 1, nullptr, kDrawNoRecord);
  EXPECT_EQ(Rec(h).bufferCount, 0u);
  text_ = Sjis("あい");
  // No window has been made in that slot. The call returns the end of the text and not null, which
  // is the result of a stopped output.
  const char* end = MessageDraw(nullptr, 0x40000007, 0, 0, 0, 16, 16, text_.c_str(), nullptr, 0, 0, 1);
  EXPECT_EQ(end, text_.c_str() + text_.size()) << "a window that cannot be locked draws nothing";
  EXPECT_FALSE(plat::BoxLogTake().empty()) << "with the lock report";
}

// ---- Delays and waits ----

TEST_F(TextRendererTest, PerCharacterDelayFollowsSpeedClassAndCodes) {
  struct Case {
    const char* name;
    int speed;
    std::string text;
    int real;
    // At speed 0 a kana takes 60 ms, a single byte 30, and a full stop six times its width's
    // delay: あ。い is 60 + 360, with nothing after the last character. Under [L100] a single byte
    // takes half, and the last character waits too: 50 + 50 + 100.
    uint32_t ms;
  } cases[] = {
      {"speed 0 kana and full stop", 0, Sjis("あ。い"), 1, 60 + 360},
      {"speed 0 single bytes", 0, "a.b", 1, 30 + 180},
      {"speed 1", 1, Sjis("あ。い"), 1, 16 + 16},
      {"speed 1 single", 1, "ab", 1, 8},
      {"speed 2 instant", 2, Sjis("あ。い"), 1, 0},
      {"not real output", 0, Sjis("あい"), 0, 0},
      {"[L] whatever the speed", 2, "[L100]ab" + Sjis("あ"), 1, 50 + 50 + 100},
      {"[L] negative restores", 0, "[L100][L-1]ab", 1, 30},
      // Outside real output the value is not taken, but the code switches the speed delays on.
      {"[L] outside real output", 0, "[L100]ab" + Sjis("あ"), 0, 30 + 30},
      {"[W] outside real output", 0, "[W500]ab" + Sjis("あ"), 0, 30 + 30},
      {"[Ss] stretch", 0, Sjis("[Ss]あい[Se]うえ"), 1, 60},
      {"codes draw nothing", 0, Sjis("[C1,2,3][M16,16]あい"), 1, 60},
  };
  for (const auto& c : cases) {
    StepClock clock;
    plat::Clock::Install(&clock);
    // Set before the window is drawn to; speed 1 has no pause for the full stop, and speed 2 has
    // no delays at all.
    SettingsGet().textSpeed = c.speed;
    const uint32_t h = Make(160, 64);
    const uint32_t t0 = clock.now;
    Draw(h, c.text, c.real);
    EXPECT_EQ(clock.now - t0, c.ms) << c.name;
    MessageWindowFree(nullptr, h);
    // Removed before the clock of this round goes out of scope.
    plat::Clock::Install(nullptr);
  }
  EXPECT_EQ(TextCharDelay(0, kCharClassDoublePause), 6 * TextSpeedBaseDelay(0));
}

TEST_F(TextRendererTest, DelaysAreOffForAHiddenOrFrozenWindow) {
  StepClock clock;
  plat::Clock::Install(&clock);
  const uint32_t h = Make(160, 64);
  Rec(h).shown = 0;
  Draw(h, Sjis("あいう"), 1);
  // The clock starts at 1000, so the unchanged value means that no delay ran, even with real
  // output asked for.
  EXPECT_EQ(clock.now, 1000u);
  Rec(h).shown = 1;
  MessageStage stage = MessageStageGet();
  stage.frozen = [] { return true; };
  MessageStageSet(stage);
  Draw(h, Sjis("あいう"), 1);
  EXPECT_EQ(clock.now, 1000u);
  // [L] switches the delays on again even so.
  Draw(h, Sjis("[L10]あいう"), 1);
  // Three characters of 10 ms each, the last one included.
  EXPECT_EQ(clock.now, 1030u);
}

TEST_F(TextRendererTest, SkipEndsTheDelaysAndQuitEndsTheDrawing) {
  {
    StepClock clock;
    plat::Clock::Install(&clock);
    clock.clickAt = 1030;  // a click during the first delay
    const uint32_t h = Make(160, 64);
    Draw(h, Sjis("あいうえ"), 1);
    // The click at 1030 does not cut the running delay, which ends at 1060; the later characters
    // have none.
    EXPECT_EQ(clock.now - 1000, 60u) << "the next character's skip test turns the delays off";
    EXPECT_EQ(Chars(h).size(), 4u) << "everything is still drawn";
    MessageWindowFree(nullptr, h);
  }
  {
    // A click before a ruby is drawn still ends the delays after it.
    StepClock clock;
    plat::Clock::Install(&clock);
    clock.clickAt = 1001;
    const uint32_t h = Make(160, 64);
    Rec(h).textArea = DispRect{0, 16, 160, 64};
    Draw(h, Sjis("[R字/じ]あいう"), 1, 1, nullptr, 0, 0, 16);
    EXPECT_EQ(clock.now - 1000, 60u);
    MessageWindowFree(nullptr, h);
  }
  {
    StepClock clock;
    plat::Clock::Install(&clock);
    clock.quitAt = 1100;
    const uint32_t h = Make(160, 64);
    Draw(h, Sjis("[L1000]あいうえ"), 1);
    // The first character would wait 1000 ms, and the quit set at tick 1100 ends that wait after
    // 100.
    EXPECT_EQ(clock.now - 1000, 100u) << "quitting ends the delay at once";
    EXPECT_EQ(Chars(h).size(), 1u) << "and the drawing";
  }
}

TEST_F(TextRendererTest, TimedWaitCodeCanStopTheOutput) {
  StepClock clock;
  plat::Clock::Install(&clock);
  // Speed 2 has no character delays, so the time that passes comes from the wait code alone.
  SettingsGet().textSpeed = 2;
  MessageEventHookSet(Hook);
  const uint32_t h = Make(160, 64);
  EXPECT_NE(Draw(h, Sjis("あ[W50]い"), 1), nullptr);
  EXPECT_GE(clock.now - 1000, 50u);
  EXPECT_EQ(Chars(h).size(), 2u);
  g_hook.stopOn = 24;  // the timed wait's poll
  const char* r = Draw(h, Sjis("あ[W50]い"), 1);
  // Null tells the caller that the hook stopped the output, in contrast to a pointer into the
  // text.
  EXPECT_EQ(r, nullptr);
  // Records add up over calls: two from the first call, and the one あ drawn before the stopped
  // wait.
  EXPECT_EQ(Chars(h).size(), 3u);
  // [W] is ignored outside real output.
  EXPECT_NE(Draw(h, Sjis("あ[W50]い"), 0), nullptr);
}

TEST_F(TextRendererTest, GlyphValueAndEffectReachTheHookAndTheRecords) {
  MessageEventHookSet(Hook);
  const uint32_t h = Make(160, 64);
  Draw(h, Sjis("[+7]あ[+][*3]い"));
  ASSERT_EQ(g_hook.glyphValues.size(), 1u);
  EXPECT_EQ(g_hook.glyphValues[0].value, 7);
  EXPECT_EQ(g_hook.glyphValues[0].code, 0x82A0);
  EXPECT_EQ(g_hook.glyphValues[0].width, 16);
  EXPECT_EQ(g_hook.glyphValues[0].rowBytes, 2);
  ASSERT_EQ(g_hook.effects.size(), 1u);
  EXPECT_EQ(g_hook.effects[0].value, 3);
  // The cell is in picture coordinates and includes the shading: い stands at window x 16, so it
  // goes from 16 + 8 = 24 to 24 + 16 + 2 = 42.
  EXPECT_EQ(g_hook.effects[0].cell.left, 24);
  EXPECT_EQ(g_hook.effects[0].cell.right, 42);
  const auto all = Chars(h, true);
  // In order: the marker of [+7], あ, the marker of [+], the effect marker, い and the end marker.
  // The markers come before the character they apply to.
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0].code, kCharMarkGlyphValue);
  EXPECT_EQ(all[0].attributes, kCharAttrMarker | 7);
  EXPECT_EQ(all[2].attributes, kCharAttrMarker | 0xFFFF);
  EXPECT_EQ(all[3].code, kCharMarkEffect);
}

TEST_F(TextRendererTest, ExternalGlyphsFromTheHook) {
  MessageEventHookSet(Hook);
  g_hook.glyphAnswer = 1;
  for (int y = 0; y < 16; ++y) g_hook.bits[2 * y] = 0x80;  // a line down the left column
  const uint32_t h = Make(160, 64, kMsgWinNoShade);
  Draw(h, Sjis("[!5]あ[&3]い"));
  auto c = Chars(h);
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].code, 5);
  EXPECT_EQ(c[0].attributes, kCharAttrGlyph | kCharAttrHorizontal);
  EXPECT_EQ(c[1].x, 16);
  EXPECT_EQ(c[2].code, 3);
  EXPECT_EQ(c[2].attributes, kCharAttrGameGlyph | kCharAttrHorizontal);
  EXPECT_EQ(c[3].x, 48);
  MessageWindowRec& r = Rec(h);
  const uint8_t* p = BitmapLock(&r.textPicture);
  for (int y = 0; y < 80; ++y)
    for (int x = 8; x < 24; ++x) {
      const uint8_t* q = p + y * r.textPicture.stride + x * 3;
      // The glyph has the leftmost bit of each row set, so ink is expected at picture x 8 in rows
      // 8 to 23 and nowhere else in these columns.
      const bool ink = x == 8 && y >= 8 && y < 24;
      EXPECT_EQ(q[0] == 0 && q[1] == 0 && q[2] == 0, ink) << x << "," << y;
    }
  BitmapUnlock(&r.textPicture);

  // A half-width glyph of the pause class: code + 0x8000, half advance, the punctuation delay.
  StepClock clock;
  plat::Clock::Install(&clock);
  g_hook.glyphHalf = 1;
  g_hook.glyphWait = 1;
  const uint32_t h2 = Make(160, 64);
  Draw(h2, Sjis("[!9]あ"), 1);
  c = Chars(h2);
  ASSERT_EQ(c.size(), 2u);
  // 0x8000 marks the half width in the record, on top of glyph number 9.
  EXPECT_EQ(c[0].code, 0x8009);
  EXPECT_EQ(c[1].x, 8);
  // The same as for a single-byte full stop at speed 0, 6 * 30 ms. The あ after it ends the text
  // and adds nothing.
  EXPECT_EQ(clock.now - 1000, 180u);
  // Under a temporary font the game's glyph keeps the window's cell size that the hook was told.
  g_hook.glyphHalf = 0;
  const uint32_t h4 = Make(160, 64, kMsgWinNoShade);
  Draw(h4, Sjis("[F24][!5]あ"));
  c = Chars(h4);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[1].x, 24) << "the pitch of the font in force";
  {
    MessageWindowRec& r4 = Rec(h4);
    const uint8_t* q = BitmapLock(&r4.textPicture);
    int column = 0;
    for (int y = 0; y < 80; ++y) column += q[y * r4.textPicture.stride + 8 * 3] == 0;
    // Sixteen inked rows, not 24: the bitmap is drawn at the window's cell size, although the pen
    // advances by the pitch of the larger font.
    EXPECT_EQ(column, 16);
    BitmapUnlock(&r4.textPicture);
  }
  // Refused glyphs draw nothing.
  g_hook.glyphAnswer = 0;
  const uint32_t h3 = Make(160, 64);
  Draw(h3, Sjis("[!9]あ"));
  EXPECT_EQ(Chars(h3).size(), 1u);
}

TEST_F(TextRendererTest, HostileTextEndsSafely) {
  MessageEventHookSet(Hook);
  // The variable refers to itself. One letter is drawn per level, and the nesting limit ends the
  // recursion after eight.
  TextStrVarSet(0, "a[$0]");
  struct Case {
    std::string text;
    size_t chars;
  } cases[] = {
      {"[", 0},
      {"[Rab", 0},
      {"[Rab/", 0},
      {"ab\x82", 2},
      {"[R[R" + Sjis("漢/x]/y]") + "z", 1},  // the inner ruby is skipped while one is in progress
      {"[$0]", 8},                           // eight levels of nesting, the ninth is ignored
      {"[F9999]ab[F1]cd", 4},
      {"[M0,0]abcd", 4},
      {"[O-100,0][P-1,-1]a", 1},
      {std::string(2, '\\'), 0},
      {"[W5]a", 1},
  };
  for (const auto& c : cases) {
    const uint32_t h = Make(64, 32);
    const char* r = Draw(h, c.text);
    // Null is kept for an output stopped by a wait, so broken markup must still return a position
    // in the text.
    ASSERT_NE(r, nullptr) << c.text;
    EXPECT_EQ(Chars(h).size(), c.chars) << c.text;
    EXPECT_EQ(Rec(h).sourceDepth, 0) << c.text;
    MessageWindowFree(nullptr, h);
  }
  // A cell wider than the area with no line advance stops instead of wrapping for ever.
  const uint32_t h = Make(64, 64);
  // The area is 8 pixels wide and the cell 16, so not even the first character of a line fits.
  Rec(h).textArea = DispRect{0, 0, 8, 64};
  text_ = Sjis("あい");
  const char* r = MessageDraw(nullptr, h, 0, 0, 0, 16, 0, text_.c_str(), nullptr, 0, 0, 1);
  // The returned pointer is the start of the text: nothing was drawn and nothing was consumed.
  EXPECT_EQ(r, text_.c_str());
}

}  // namespace
}  // namespace zek
