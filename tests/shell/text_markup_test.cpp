// Text markup: the engine's own texts in Shift-JIS and the conversion check, characters and pairs,
// escapes and line breaks, code parsing with nesting and ranges, the text variables, the look-ahead,
// display lengths, the game's codes, and the character buffer.
#include "shell/text_markup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/input.h"
#include "platform/memblock.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "shell/message_window.h"

namespace zek {
namespace {

using plat::Sjis;

// The game hook: records events; accepts glyphs below 100, half width below 50.
struct HookLog {
  std::vector<int> events;
  TextGlyphHookRec last;
  uint32_t value = 0;
};
HookLog g_hook;
// The event's argument is read as a TextGlyphHookRec whatever the event number is, so install this
// hook only for texts whose codes raise glyph events.
int GlyphHook(plat::Window*, uint32_t value, int event, intptr_t arg) {
  g_hook.events.push_back(event);
  g_hook.value = value;
  auto* rec = reinterpret_cast<TextGlyphHookRec*>(arg);
  // The copy is taken before the answer is written below, so `last` shows the request as the
  // engine filled it in, not what the hook returned.
  g_hook.last = *rec;
  if (rec->number >= 100) return 0;
  // Number 44 is answered as half width and 70 as full width; from 100 on the hook has already
  // returned 0 and left the record untouched.
  rec->halfWidth = rec->number < 50 ? 1 : 0;
  return 1;
}

class TextMarkupTest : public ::testing::Test {
 protected:
  // Variables, hook and box log are global state that outlives a test, so each test starts by
  // clearing them; BufferFullBox counts on the emptied log when it expects exactly one box.
  void SetUp() override {
    TextVarsClear();
    MessageEventHookSet(nullptr);
    g_hook = HookLog{};
    plat::BoxLogTake();
  }
  void TearDown() override {
    MessageEventHookSet(nullptr);
    TextVarsClear();
  }
};

// At namespace scope so that the log hook, a lambda without captures, can append to it.
std::vector<std::string> g_logLines;

TEST(ShiftJisTexts, ConversionCheckAndTextsWithoutAShiftJisForm) {
  // A marker text: a successful check must leave the string alone, which an empty start value
  // could not show.
  std::string why = "untouched";
  ASSERT_TRUE(plat::SjisConversionCheck(&why)) << why;
  EXPECT_EQ(why, "untouched");
  EXPECT_TRUE(plat::SjisConversionCheck(nullptr));
  // A character of the text has no CP932 form: '?' in its place, the rest converted, and a log line.
  g_logLines.clear();
  plat::LogHookSet([](const char* line) { g_logLines.emplace_back(line); });
  // The literal is split before B because a hex escape takes in all hex digits that follow, and B
  // is one.
  static const char kMixed[] =
      "A\xF0\x9F\x98\x80\xE8\xA1\xA8\xE2\x98\x83"
      "B";  // A, an emoji, 表, a snowman, B
  const std::string& sjis = Sjis(kMixed);
  // The emoji's four UTF-8 bytes become a single '?', 表 becomes 95 5C, and the snowman's three
  // bytes become the second '?'.
  EXPECT_EQ(sjis, "A?\x95\x5C?B") << "never the UTF-8 bytes";
  // Both calls must give the same string object. The single log line expected below also shows
  // that the second call reported nothing again.
  EXPECT_EQ(&Sjis(kMixed), &sjis) << "converted once";
  // Removed before the ASSERT, which returns from the test on failure and would otherwise leave
  // the hook installed for later tests.
  plat::LogHookSet(nullptr);
  ASSERT_EQ(g_logLines.size(), 1u);
  EXPECT_NE(g_logLines[0].find(kMixed), std::string::npos) << g_logLines[0];
  // Texts that convert are unchanged by it.
  EXPECT_EQ(Sjis("メモリ管理"), "\x83\x81\x83\x82\x83\x8A\x8A\xC7\x97\x9D");
}

// The tokens of a text as (kind, code) pairs.
std::vector<std::pair<int, uint32_t>> Tokens(const std::string& s) {
  std::vector<std::pair<int, uint32_t>> out;
  const char* p = s.c_str();
  // The check that the token moves on is not fatal, so this bound is what ends the loop if a token
  // has no length.
  for (int guard = 0; guard < 1000; ++guard) {
    TextToken t;
    const char* q = TextTokenNext(p, &t);
    if (t.kind == kTextTokEnd) break;
    EXPECT_GT(q, p) << "every token moves on";
    out.emplace_back(t.kind, t.kind == kTextTokCode ? static_cast<uint32_t>(t.markup.kind) : t.code);
    p = q;
  }
  return out;
}

TEST_F(TextMarkupTest, CharactersPairsAndTheEnd) {
  // A pair packs its two bytes with the first one high: '!' and '?' give 0x213F. A lead byte with
  // nothing after it yields code 0 but still advances by one, so a caller does not stall on it;
  // the empty text yields 0 and does not advance.
  struct Case {
    std::string text;
    uint32_t code;
    size_t advance;
  } cases[] = {
      {Sjis("あ"), 0x82A0, 2}, {"!?x", 0x213F, 2},      {"??", 0x3F3F, 2},
      {"!a", '!', 1},          {"A", 'A', 1},           {"", 0, 0},
      {"\x82", 0, 1},          {"\xA6", 0xA6, 1},  // half-width kana
      {"\xFD", 0xFD, 1},       {"\x81\x5D", 0x815D, 2},
  };
  for (const Case& c : cases) {
    // Starts at 99 because 0 is an expected result, so a call that writes nothing is noticed.
    uint32_t code = 99;
    const char* p = TextCharGet(c.text.c_str(), &code);
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(static_cast<size_t>(p - c.text.c_str()), c.advance) << c.text;
  }
  // "!!!" is a pair and a single '!'.
  const char* t = "!!!";
  uint32_t a = 0, b = 0;
  const char* p = TextCharGet(TextCharGet(t, &a), &b);
  EXPECT_EQ(a, 0x2121u);
  EXPECT_EQ(b, uint32_t('!'));
  EXPECT_EQ(p, t + 3);
  EXPECT_TRUE(TextIsPair(0x213F));
  // 0x8149 is the full-width exclamation mark, a two-byte character and not two joined single
  // bytes.
  EXPECT_FALSE(TextIsPair(0x8149));
}

TEST_F(TextMarkupTest, LineBreaksEscapesAndControlBytes) {
  using V = std::vector<std::pair<int, uint32_t>>;
  const int C = kTextTokChar, B = kTextTokBreak;
  // Two different break bytes in a row, in either order, make one break that is reported by its
  // first byte: CR LF LF CR CR CR splits into CR LF, LF CR, CR and CR, four tokens. Two equal
  // bytes stay two breaks. An escape starts with two backslashes, so three of them give a literal
  // one, and a lone backslash is an ordinary character.
  struct Case {
    std::string text;
    V tokens;
  } cases[] = {
      {"a\nb", {{C, 'a'}, {B, '\n'}, {C, 'b'}}},
      {"\r\n\n\r\r\r", {{B, '\r'}, {B, '\n'}, {B, '\r'}, {B, '\r'}}},
      {"\n\n", {{B, '\n'}, {B, '\n'}}},
      {"\\\\n\\\\N", {{B, '\n'}, {B, '\n'}}},
      {"\\\\\\x", {{kTextTokBackslash, '\\'}, {C, 'x'}}},
      {"\\\\qx", {{kTextTokDropped, 0}, {C, 'x'}}},
      {"\\\\" + Sjis("表") + "x", {{kTextTokDropped, 0}, {C, 'x'}}},  // the whole character goes
      {"ab\\\\", {{C, 'a'}, {C, 'b'}, {kTextTokEndMark, 0}}},
      {"\x01\x1Fz", {{kTextTokControl, 0}, {kTextTokControl, 0}, {C, 'z'}}},
      {"[[C1,2,3]",
       {{kTextTokBracket, '['}, {C, 'C'}, {C, '1'}, {C, ','}, {C, '2'}, {C, ','}, {C, '3'}, {C, ']'}}},
      {"[C256,0,0]x", {{kTextTokCode, kTextCodeInvalid}, {C, 'x'}}},
      {Sjis("表") + "\\", {{C, 0x955C}, {C, '\\'}}},  // a trail byte 0x5C is no backslash
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST_F(TextMarkupTest, CodesParseTheirArgumentsOrAreSkippedWhole) {
  // Out-of-range numbers are treated differently by code: [*300] and [*-5] are clamped to 255 and
  // 0, [&256] keeps its low byte, and [!128], [#16] or a colour of 256 make the code invalid.
  struct Case {
    std::string text;
    TextCodeKind kind;
    std::vector<int32_t> args;
    // Checked for invalid codes too, since they must be stepped over as a whole. The count is in
    // Shift-JIS bytes: the wide sign takes two, so its code with the digit 3 is 1 + 2 + 1 + 1 = 5.
    size_t length;  // bytes up to and including ']'
  } cases[] = {
      {"[C1,2,3]", kTextCodeColor, {1, 2, 3}, 8},
      {"[c0x10,0b11,255]", kTextCodeColor, {16, 3, 255}, 16},
      {"[C1,2]", kTextCodeInvalid, {}, 6},
      {"[C1,2,3,4]", kTextCodeInvalid, {}, 10},
      {"[C-1,0,0]", kTextCodeInvalid, {}, 9},
      {"[C 1,2,3]", kTextCodeInvalid, {}, 9},
      {"[CD]", kTextCodeColorDefault, {}, 4},
      {"[cd]", kTextCodeColorDefault, {}, 4},
      {"[C]", kTextCodeColorDefault, {}, 3},
      {"[F24]", kTextCodeFont, {24}, 5},
      {"[F0]", kTextCodeInvalid, {}, 4},
      {"[fd]", kTextCodeFontDefault, {}, 4},
      {"[L-1]", kTextCodeSpeed, {-1}, 5},
      {"[L]", kTextCodeSpeed, {}, 3},
      {"[M2,-3]", kTextCodePitch, {2, -3}, 7},
      {"[M]", kTextCodePitchDefault, {}, 3},
      {"[O-4,5]", kTextCodeOffset, {-4, 5}, 7},
      {"[P10,20]", kTextCodePos, {10, 20}, 8},
      {"[Ss]", kTextCodeNoDelayStart, {}, 4},
      {"[se]", kTextCodeNoDelayEnd, {}, 4},
      {"[SS]", kTextCodeInvalid, {}, 4},
      {"[W500]", kTextCodeWait, {500}, 6},
      {"[W]", kTextCodeInvalid, {}, 3},
      {"[*300]", kTextCodeEffect, {255}, 6},
      {"[*-5]", kTextCodeEffect, {0}, 5},
      {"[*]", kTextCodeEffect, {}, 3},
      {"[+7]", kTextCodeGlyphValue, {7}, 4},
      {"[!127]", kTextCodeGlyph, {127}, 6},
      {"[!128]", kTextCodeInvalid, {}, 6},
      {"[&256]", kTextCodeGameGlyph, {0}, 6},  // the low 8 bits
      {"[#15]", kTextCodeNumVar, {15}, 5},
      {"[#16]", kTextCodeInvalid, {}, 5},
      {"[$-1]", kTextCodeInvalid, {}, 5},
      {"[$0]", kTextCodeStrVar, {0}, 4},
      {Sjis("[＃3]"), kTextCodeNumVarWide, {3}, 5},
      {Sjis("[＃16]"), kTextCodeInvalid, {}, 6},
      {"[Q1]", kTextCodeInvalid, {}, 4},
      {"[]", kTextCodeInvalid, {}, 2},
      {"[C1,[x]2,3]", kTextCodeInvalid, {}, 11},  // nested brackets belong to the code
      {"[C1,2,3", kTextCodeInvalid, {}, 7},       // not closed: skipped to the end
  };
  for (const Case& c : cases) {
    TextCode code;
    const char* end = TextCodeParse(c.text.c_str(), &code);
    EXPECT_EQ(code.kind, c.kind) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text.c_str()), c.length) << c.text;
    if (code.kind == c.kind && c.kind != kTextCodeInvalid) {
      // Fatal so that the loop below does not read arguments that were not parsed. The count also
      // separates [L-1] from [L], which share one kind.
      ASSERT_EQ(code.argCount, static_cast<int>(c.args.size())) << c.text;
      for (size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(code.args[i], c.args[i]) << c.text;
    }
  }
}

TEST_F(TextMarkupTest, RubySplitsAtTheFirstSlashOutsideBrackets) {
  // In the second case the slash inside [C1,2,3/x] is passed over, the next one splits, and the
  // third stays in the ruby as "c/d". Each part may hold 255 bytes; a base of 256 makes the whole
  // code invalid.
  struct Case {
    std::string text, base, ruby;
    bool ok;
  } cases[] = {
      {Sjis("[R漢字/かんじ]"), Sjis("漢字"), Sjis("かんじ"), true},
      {"[Ra[C1,2,3/x]b/c/d]", "a[C1,2,3/x]b", "c/d", true},
      {Sjis("[R‐/x]"), Sjis("‐"), "x", true},  // a trail byte ']' does not close the code
      {"[Rabc]", "", "", false},
      {"[R" + std::string(255, 'a') + "/" + std::string(255, 'b') + "]", std::string(255, 'a'),
       std::string(255, 'b'), true},
      {"[R" + std::string(256, 'a') + "/b]", "", "", false},
  };
  for (const Case& c : cases) {
    TextCode code;
    const char* end = TextCodeParse(c.text.c_str(), &code);
    // Holds for refused codes as well: the parser must still reach the end of the text, or the
    // rest of the code would be drawn as characters.
    EXPECT_EQ(*end, '\0') << c.text;
    EXPECT_EQ(code.kind == kTextCodeRuby, c.ok) << c.text;
    if (!c.ok || code.kind != kTextCodeRuby) continue;
    EXPECT_EQ(std::string(code.base, code.baseLength), c.base);
    EXPECT_EQ(std::string(code.ruby, code.rubyLength), c.ruby);
  }
}

TEST_F(TextMarkupTest, VariablesRefuseBadIndexesAndStayWithinTheirSlot) {
  // Indexes run from 0 to 15. A refused set returns -1 and an accepted one returns the index it
  // stored to.
  for (int bad : {-1, 16, 1000}) {
    EXPECT_EQ(TextNumVarSet(bad, 5), -1);
    EXPECT_EQ(TextStrVarSet(bad, "x"), -1);
  }
  EXPECT_EQ(TextNumVarSet(15, -7), 15);
  EXPECT_EQ(TextNumVarGet(15), -7);
  EXPECT_EQ(TextStrVarSet(0, "abc"), 0);
  EXPECT_STREQ(TextStrVarGet(0), "abc");
  // A null text is stored as an empty one, so a later read still gets a string.
  EXPECT_EQ(TextStrVarSet(1, nullptr), 1);
  EXPECT_STREQ(TextStrVarGet(1), "");
  // 62 bytes and a kanji: the kanji would end at byte 64, so it is dropped whole.
  const std::string longText = std::string(62, 'a') + Sjis("漢") + "zz";
  TextStrVarSet(2, longText.c_str());
  EXPECT_EQ(std::string(TextStrVarGet(2)), std::string(62, 'a'));
  // A slot holds 63 bytes and the terminator, so 100 single bytes are cut to 63.
  TextStrVarSet(3, std::string(100, 'b').c_str());
  EXPECT_EQ(std::strlen(TextStrVarGet(3)), 63u);
  // Room for the longest number in full-width digits: 11 characters of two bytes and the
  // terminator are 23 bytes.
  char buf[32];
  // The smallest 32-bit value is written as a difference because 2147483648 does not fit in an
  // int.
  TextNumVarSet(4, -2147483647 - 1);
  EXPECT_STREQ(TextVarText(kTextCodeNumVar, 4, buf), "-2147483648");
  TextNumVarSet(5, 42);
  EXPECT_EQ(std::string(TextVarText(kTextCodeNumVarWide, 5, buf)), Sjis("４２"));
  EXPECT_STREQ(TextVarText(kTextCodeStrVar, 0, buf), "abc");
  EXPECT_STREQ(TextVarText(kTextCodeNumVar, 16, buf), "");
}

TEST_F(TextMarkupTest, LengthCountsHalfWidthUnits) {
  // The variable and glyph codes in the table need a hook; the last part of the test shows them
  // skipped without one.
  MessageEventHookSet(GlyphHook);
  TextNumVarSet(0, 1234);
  TextStrVarSet(1, Sjis("名前").c_str());
  struct Case {
    std::string text;
    // Full-width characters count 2 and ruby text counts nothing, so 漢字 with a reading is 4. A raw
    // break adds its bytes: four letters and three break bytes make 7. The escaped break between a
    // and b adds nothing.
    int length;
  } cases[] = {
      {Sjis("漢字") + "a", 5},
      {Sjis("[R漢字/かんじ]"), 4},
      {"ab\ncd\r\n", 7},
      {"[[", 1},
      {"\\\\\\", 1},
      {"a\\\\nb", 2},
      {"a\\\\", 1},
      {"[C1,2,3]x[CD][W100]", 1},
      {"[C256,0,0]", 0},
      {"[#0]", 4},
      {Sjis("[＃0]"), 8},
      {"[$1]!", 5},
      {"[#16]", 0},
      {"[!1][!60][!120]", 3},  // half, full, refused
      {"[&7]", 1},
      {"!?", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(TextLengthGet(nullptr, c.text.c_str()), c.length) << c.text;
  MessageEventHookSet(nullptr);
  EXPECT_EQ(TextLengthGet(nullptr, "[#0][$1][!1]x"), 1) << "without a game hook those codes are skipped";
  EXPECT_EQ(TextLengthGet(nullptr, nullptr), 0);
}

TEST_F(TextMarkupTest, VariablesNestEightLevelsDeep) {
  MessageEventHookSet(GlyphHook);
  // Variable 3 holds the number code for variable 0.
  TextNumVarSet(0, 77);
  TextStrVarSet(3, "[#0]");
  EXPECT_EQ(TextLengthGet(nullptr, "[$3]"), 2);
  EXPECT_EQ(TextCharNext(nullptr, "[$3]", nullptr, 0, nullptr), uint32_t('7'));
  // A chain of eight string variables is followed to its end; a ninth level is ignored.
  for (int i = 0; i < 7; ++i) TextStrVarSet(i, ("[$" + std::to_string(i + 1) + "]").c_str());
  // [$0] opens variable 0 as the first level, so variable 7 is the eighth and its text is still
  // read.
  TextStrVarSet(7, "XY");
  EXPECT_EQ(TextLengthGet(nullptr, "[$0]"), 2);
  EXPECT_EQ(TextCharNext(nullptr, "[$0]", nullptr, 0, nullptr), uint32_t('X'));
  // Variable 7 now points on to variable 8, which would be the ninth level. That reference yields
  // nothing, and reading resumes in the outer text at z.
  TextStrVarSet(7, "[$8]");
  TextStrVarSet(8, "XY");
  EXPECT_EQ(TextLengthGet(nullptr, "[$0]z"), 1);
  EXPECT_EQ(TextCharNext(nullptr, "[$0]z", nullptr, 0, nullptr), uint32_t('z'));
}

TEST_F(TextMarkupTest, LookAheadSkipsCodesAndReturnsToOuterSources) {
  MessageEventHookSet(GlyphHook);
  TextNumVarSet(2, -5);
  // An external glyph has no character code, so the look-ahead reports 255 for a half-width one
  // and 0xFFFF for a full-width one. A glyph the hook refuses is passed over like a code that
  // draws nothing.
  struct Case {
    std::string text;
    uint32_t code;
  } cases[] = {
      {"[C1,2,3][W100][Ss]" + Sjis("あ"), 0x82A0},
      {"[[x", '['},
      {"\x01\x02\nx", '\n'},
      {"\rx", '\r'},
      {"\\\\qz", 'z'},
      {"\\\\\\", '\\'},
      {"[#2]", '-'},
      {"[!3]", 255},
      {"[!70]", 0xFFFF},
      {"[!120]k", 'k'},
      {"?!", 0x3F21},
      {"[C1,2]", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    uint32_t code = 1;
    EXPECT_EQ(TextCharNext(nullptr, c.text.c_str(), &code, 0, nullptr), c.code) << c.text;
    EXPECT_EQ(code, c.code);
  }
  // At the end of a nested source the look-ahead goes on in the outer ones, innermost first.
  const char* returns[kTextNestMax] = {"outer", "[CD]inner"};
  // The depth says how many entries are in use, and the entry at depth - 1 is the innermost. Here
  // that is "[CD]inner", whose code is skipped too.
  EXPECT_EQ(TextCharNext(nullptr, "[W1]", nullptr, 2, returns), uint32_t('i'));
  EXPECT_EQ(TextCharNext(nullptr, "", nullptr, 1, returns), uint32_t('o'));
  MessageEventHookSet(nullptr);
  EXPECT_EQ(TextCharNext(nullptr, "[#2][!3]q", nullptr, 0, nullptr), uint32_t('q'));
}

TEST_F(TextMarkupTest, CodeDecodeAsksTheGameOnlyForExternalGlyphs) {
  const char* sharp = "#3]";
  EXPECT_EQ(TextCodeDecode(nullptr, sharp, nullptr, 0, 0, nullptr, 0), 0) << "no hook";
  MessageEventHookSet(GlyphHook);
  // Held in a named string because the table keeps its c_str(), which must stay valid through the
  // loop.
  const std::string wide = Sjis("＃1]");
  struct Case {
    const char* code;
    // The code text starts after the opening bracket. Depth is the number of levels already open:
    // at 7 a variable may still be opened, at 8 it is refused.
    int depth, result;
  } cases[] = {
      {"#3]", 0, 29},  {"#3]", 7, 29},        {"#3]", 8, 0},        {"$0]", 2, 26},
      {"$0]", 8, 0},   {wide.c_str(), 0, 34}, {wide.c_str(), 8, 0}, {"#200]", 0, 0},  // bit 7 set
      {"!120]", 0, 0},                                                                // the hook refuses
      {"&128]", 0, 0},  // never reaches the hook
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextCodeDecode(nullptr, c.code, nullptr, 0, 0, nullptr, c.depth), c.result)
        << c.code << " " << c.depth;
  EXPECT_EQ(g_hook.events, std::vector<int>{27}) << "only the glyph code asked the hook";
  // With a window the record carries its geometry and where the glyph would go.
  MessageWindowRec win;
  win.handle = 0x40020001;
  // The record reports the gaps between cells, not the pitches: 23 - 20 = 3 between characters and
  // 30 - 22 = 8 between lines.
  win.cellWidth = 20, win.cellHeight = 22, win.charPitch = 23, win.linePitch = 30;
  // All low bits are set to show which ones the hook gets to see: 0xD8 of them.
  win.flags = 0xFF;
  TextGlyphHookRec rec;
  g_hook.events.clear();
  EXPECT_EQ(TextCodeDecode(nullptr, "&300]", &rec, 11, 12, &win, 0), 28);  // 300 & 0xFF = 44
  EXPECT_EQ(g_hook.events, std::vector<int>{28});
  EXPECT_EQ(g_hook.value, win.handle);
  EXPECT_EQ(g_hook.last.x, 11);
  EXPECT_EQ(g_hook.last.y, 12);
  EXPECT_EQ(g_hook.last.cellWidth, 20);
  EXPECT_EQ(g_hook.last.extraChar, 3);
  EXPECT_EQ(g_hook.last.extraLine, 8);
  EXPECT_EQ(g_hook.last.number, 44);
  EXPECT_EQ(g_hook.last.windowFlags, 0xD8u);
  EXPECT_STREQ(g_hook.last.text, "300]");
  EXPECT_EQ(rec.halfWidth, 1) << "the hook's answer comes back";
  EXPECT_EQ(TextCodeDecode(nullptr, "!5]", &rec, 11, 12, nullptr, 0), 27);
  EXPECT_EQ(g_hook.last.x, -1) << "no window: no position";
}

TEST_F(TextMarkupTest, BufferGrowsByTwiceItsFirstSizeKeepingTheRecords) {
  const size_t blocks = plat::MemBlockCount();
  MessageWindowRec rec;
  rec.width = 64, rec.height = 40, rec.cellWidth = 16, rec.cellHeight = 16;
  // A width of 64 gives 4 cells a line and a height of 40 gives 2 whole lines, so the size is 2 *
  // (4 * 2 + 2) * 2 = 40 records.
  ASSERT_EQ(MessageBufferFirstSize(&rec), 2u * (4 * 2 + 2) * 2);  // 40
  rec.buffer = plat::MemAlloc(40 * kMessageCharRecordSize);
  rec.bufferCapacity = 40;
  rec.bufferCount = 40;
  // The growth has to move this lock to the new block: the lock count is expected to be 1 there,
  // and the returned pointer is used without locking again.
  uint8_t* old = plat::MemLock(rec.buffer);  // the renderer holds it locked
  for (size_t i = 0; i < 40 * kMessageCharRecordSize; ++i) old[i] = static_cast<uint8_t>(i * 7);
  const plat::MemId oldId = rec.buffer;
  uint8_t* grown = MessageBufferGrow(&rec);
  ASSERT_NE(grown, nullptr);
  EXPECT_NE(rec.buffer, oldId);
  EXPECT_EQ(plat::MemSize(oldId), 0u) << "old block freed";
  // The growth adds twice the first size, not twice the current one: 40 + 80 = 120, and the second
  // call below gives 200.
  EXPECT_EQ(rec.bufferCapacity, 120u);
  EXPECT_EQ(rec.bufferCount, 40u);
  EXPECT_TRUE(rec.flags & kMsgWinBufferGrown);
  EXPECT_EQ(plat::MemLockCount(rec.buffer), 1);
  for (size_t i = 0; i < 40 * kMessageCharRecordSize; ++i)
    ASSERT_EQ(grown[i], static_cast<uint8_t>(i * 7)) << i;
  EXPECT_EQ(grown[40 * kMessageCharRecordSize], 0);
  ASSERT_NE(MessageBufferGrow(&rec), nullptr);
  EXPECT_EQ(rec.bufferCapacity, 200u);
  // No cell size: nothing to grow by; the buffer stays.
  const plat::MemId kept = rec.buffer;
  rec.cellWidth = 0;
  EXPECT_EQ(MessageBufferGrow(&rec), nullptr);
  EXPECT_EQ(rec.buffer, kept);
  EXPECT_EQ(rec.bufferCapacity, 200u);
  // Releases the locks still held, since the block is freed next and the block count must come
  // back to its starting value.
  while (plat::MemUnlock(rec.buffer) > 0) {
  }
  plat::MemFree(rec.buffer);
  EXPECT_EQ(plat::MemBlockCount(), blocks);
}

TEST_F(TextMarkupTest, BufferFullBox) {
  MessageBufferFullBox(nullptr, 3);
  auto boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].textSjis, Sjis("\nメッセージバッファが一杯です。\n\n[3]\n"));
  EXPECT_EQ(boxes[0].icon, plat::BoxIcon::Warning);
}

}  // namespace
}  // namespace zek
