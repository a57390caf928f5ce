// Message text markup: characters, codes, escapes, text variables and the shared scans.
#include "shell/text_markup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/errors.h"
#include "base/format.h"
#include "base/input.h"
#include "base/sjis_text.h"
#include "base/utility.h"
#include "platform/bytes.h"
#include "platform/memblock.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "shell/message_window.h"

namespace zek {
namespace {

// Splits raw message text into tokens: characters, line breaks, bracketed codes and end marks.
// TextTokenNext is the step the scans share, and it passes a '[' to TextCodeParse, which checks
// the letter and its arguments. TextLengthGet and TextCharNext build on it, going into text
// variables down to a nesting limit and asking the event hook about external glyphs. The variables
// are shared state, written under g_varMutex. The last functions size and enlarge a message
// window's character buffer and report when it is full.
std::mutex g_varMutex;
int32_t g_numVars[kTextVarCount] = {};
char g_strVars[kTextVarCount][kTextStrVarSize] = {};

// Plain char may be signed; bytes from 0x80 up would then be negative and fail the lead-byte tests
// or pass as control characters.
uint8_t U8(const char* p) {
  return static_cast<uint8_t>(*p);
}
bool IsBackslash(const char* p) {
  return *p == '\\';
}
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Steps over one character of a scan (a lead byte with its trail; never past the NUL).
const char* Step(const char* p) {
  if (TextIsLead(U8(p)) && p[1] != '\0') return p + 2;
  // Callers test for the NUL first, because a step taken on the NUL itself would leave the text.
  return p + 1;
}

// The matching ']' of the '[' at `open` (brackets inside counted), or the NUL.
const char* CodeClose(const char* open) {
  int depth = 1;
  const char* p = open + 1;
  while (*p) {
    if (*p == '[') {
      ++depth;
    } else if (*p == ']') {
      if (--depth == 0) return p;
    }
    // Moves by whole characters, since the trail byte of a Shift-JIS character can equal '[' or
    // ']' and would upset the depth.
    p = Step(p);
  }
  return p;
}

// Reads `n` comma-separated numbers filling [p, end) exactly.
bool ArgsRead(const char* p, const char* end, int32_t* out, int n) {
  for (int i = 0; i < n; ++i) {
    if (p >= end) return false;
    const char* q = NumberParse(p, &out[i]);
    // NumberParse is not told where the code ends, so a number running past end is refused here.
    if (!q || q > end) return false;
    p = q;
    if (i + 1 < n) {
      if (p >= end || *p != ',') return false;
      ++p;
    }
  }
  // Anything left over fails: "3,4" passes for n = 2, but "3,4," and "3,4,5" do not. On failure,
  // out may already hold the first numbers.
  return p == end;
}

// A default form: nothing after the letter, or exactly 'D' in either case.
bool IsDefaultForm(const char* p, const char* end) {
  return p == end || (end - p == 1 && Lower(*p) == 'd');
}

// Decimal as the glyph and variable codes read it: an optional sign and digits (wrapping).
bool DecimalRead(const char* p, const char* end, int32_t* value, const char** after) {
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  // Unsigned arithmetic makes overlong numbers wrap without signed overflow: 4294967297 reads as
  // 1. A sign without digits fails with value 0, though after already points past the sign.
  uint32_t v = 0;
  const char* start = p;
  while (p < end && *p >= '0' && *p <= '9') {
    v = v * 10u + static_cast<uint32_t>(*p - '0');
    ++p;
  }
  if (after) *after = p;
  if (p == start) {
    *value = 0;
    return false;
  }
  *value = static_cast<int32_t>(negative ? 0u - v : v);
  return true;
}

// The low 8 bits of a decimal value as a signed byte.
int32_t LowSigned(int32_t v) {
  // 127 stays 127, 200 becomes -56 and 256 becomes 0. Callers refuse negative results, which
  // leaves 0 to 127.
  return static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF));
}

MessageEventHookFn Hook() {
  return MessageEventHookGet();
}

}  // namespace

// ---- Text variables ----

int TextNumVarSet(int index, int32_t value) {
  if (index < 0 || index >= kTextVarCount) return -1;
  std::lock_guard lock(g_varMutex);
  g_numVars[index] = value;
  return index;
}

int TextStrVarSet(int index, const char* text) {
  if (index < 0 || index >= kTextVarCount) return -1;
  std::lock_guard lock(g_varMutex);
  // A null text empties the variable.
  StrCopyBounded(g_strVars[index], text ? text : "", kTextStrVarSize);
  return index;
}

int32_t TextNumVarGet(int index) {
  if (index < 0 || index >= kTextVarCount) return 0;
  std::lock_guard lock(g_varMutex);
  return g_numVars[index];
}

const char* TextStrVarGet(int index) {
  if (index < 0 || index >= kTextVarCount) return "";
  // Points at the stored text, not at a copy, so a later TextStrVarSet or TextVarsClear shows
  // through it.
  return g_strVars[index];
}

void TextVarsClear() {
  std::lock_guard lock(g_varMutex);
  std::fill(std::begin(g_numVars), std::end(g_numVars), 0);
  for (auto& s : g_strVars) std::memset(s, 0, sizeof s);
}

// A string variable comes back as the stored text with the buffer left empty, while numbers are
// written into the buffer, so that result lasts only as long as the caller's buffer. A bad index
// gives an empty text.
const char* TextVarText(TextCodeKind kind, int32_t index, char (&buffer)[32]) {
  buffer[0] = '\0';
  if (index < 0 || index >= kTextVarCount) return buffer;
  if (kind == kTextCodeStrVar) return TextStrVarGet(index);
  // The longest value, -2147483648, takes 11 characters and a NUL, so 16 bytes are enough.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", TextNumVarGet(index));
  if (kind == kTextCodeNumVarWide) {
    StrToFullWidth(buffer, digits);  // at most 11 characters: 23 bytes
  } else if (kind == kTextCodeNumVar) {
    std::memcpy(buffer, digits, std::strlen(digits) + 1);
  }
  return buffer;
}

// ---- Characters ----

const char* TextCharGet(const char* text, uint32_t* code) {
  uint32_t c = 0;
  const char* p = text;
  const uint8_t b = U8(p);
  if (b == 0) {
    // The end: the position stays.
  } else if (TextIsLead(b)) {
    if (p[1] == '\0') {
      p += 1;  // a lone lead byte before the NUL is dropped
    } else {
      c = static_cast<uint32_t>(b) << 8 | U8(p + 1);
      p += 2;
    }
  } else if ((b == '!' || b == '?') && (p[1] == '!' || p[1] == '?')) {
    // Two marks in a row make one code: "!?" gives 0x213F. Being above 0xFF it counts as two half
    // widths in LengthOf, the same as the two marks would apart.
    c = static_cast<uint32_t>(b) << 8 | U8(p + 1);
    p += 2;
  } else {
    c = b;
    p += 1;
  }
  if (code) *code = c;
  return p;
}

// ---- Codes ----

const char* TextCodeParse(const char* text, TextCode* code) {
  // The kind keeps its default unless a branch below accepts the code, so unknown letters and
  // malformed arguments need no handling of their own.
  TextCode c;
  const char* close = CodeClose(text);
  // Reading resumes after the ']' even when the code is invalid, so a bad code is swallowed
  // instead of printed. An unclosed one resumes at the NUL.
  const char* after = *close ? close + 1 : close;
  c.letter = text + 1;
  const char* end = close;
  const char* p = c.letter;
  // An empty "[]" has no letter and is returned with the default kind.
  if (p >= end) {
    if (code) *code = c;
    return after;
  }
  // The double-byte form is tested before the single-byte switch; the test of p + 1 against end
  // keeps both of its bytes inside the brackets.
  const bool wideHash = U8(p) == (kTextWideHash >> 8) && U8(p + 1) == (kTextWideHash & 0xFF) && p + 1 < end;
  const char* b = wideHash ? p + 2 : Step(p);
  if (b > end) b = end;
  c.body = b;
  c.bodyLength = static_cast<size_t>(end - b);
  // Sets the kind only when exactly n numbers fill the body. On failure c.args may be partly
  // filled, so the kind must be checked before they are used.
  auto args = [&](TextCodeKind kind, int n) {
    if (ArgsRead(b, end, c.args, n)) {
      c.kind = kind;
      c.argCount = n;
    }
  };
  if (wideHash) {
    args(kTextCodeNumVarWide, 1);
  } else {
    switch (Lower(*p)) {
      case 'c':
        // "[c]", "[cd]" and "[cD]" choose the default colour. Otherwise three numbers from 0 to
        // 255 are needed: "[c255,0,0]" is accepted and "[c256,0,0]" is invalid.
        if (IsDefaultForm(b, end)) {
          c.kind = kTextCodeColorDefault;
        } else {
          args(kTextCodeColor, 3);
          for (int i = 0; i < 3 && c.kind == kTextCodeColor; ++i)
            if (c.args[i] < 0 || c.args[i] > 255) c.kind = kTextCodeInvalid;
        }
        break;
      case 'f':
        if (IsDefaultForm(b, end)) {
          c.kind = kTextCodeFontDefault;
        } else {
          args(kTextCodeFont, 1);
          if (c.kind == kTextCodeFont && c.args[0] < 1) c.kind = kTextCodeInvalid;
        }
        break;
      case 'l':
        // The bare letter is valid too; argCount is set to 1 only when a number was written.
        if (b == end)
          c.kind = kTextCodeSpeed;
        else
          args(kTextCodeSpeed, 1);
        break;
      case 'm':
        if (IsDefaultForm(b, end))
          c.kind = kTextCodePitchDefault;
        else
          args(kTextCodePitch, 2);
        break;
      case 'o':
        args(kTextCodeOffset, 2);
        break;
      case 'p':
        args(kTextCodePos, 2);
        break;
      case 'r': {
        // The base runs to the first '/' outside nested brackets.
        int depth = 0;
        // "[rab/cd]" gives the base "ab" and the ruby "cd", each of length 2. A '/' inside an
        // inner code is passed over while depth is above 0.
        const char* q = b;
        while (q < end && !(depth == 0 && *q == '/')) {
          if (*q == '[') ++depth;
          if (*q == ']' && depth > 0) --depth;
          q = Step(q);
        }
        if (q < end && *q == '/') {
          const size_t baseLength = static_cast<size_t>(q - b), rubyLength = static_cast<size_t>(end - q - 1);
          // The limit matters beyond this function: LengthOf copies the base into an array of
          // kTextRubyMax + 1 bytes without checking again.
          if (baseLength <= kTextRubyMax && rubyLength <= kTextRubyMax) {
            c.kind = kTextCodeRuby;
            c.base = b;
            c.baseLength = baseLength;
            c.ruby = q + 1;
            c.rubyLength = rubyLength;
          }
        }
        break;
      }
      case 's':
        // Only the first letter is folded to lower case: "[Ss]" is accepted, "[sS]" is not.
        if (end - b == 1 && *b == 's') c.kind = kTextCodeNoDelayStart;
        if (end - b == 1 && *b == 'e') c.kind = kTextCodeNoDelayEnd;
        break;
      case 'w':
        args(kTextCodeWait, 1);
        break;
      case '*':
      case '+': {
        const TextCodeKind kind = *p == '*' ? kTextCodeEffect : kTextCodeGlyphValue;
        if (b == end) {
          c.kind = kind;
        } else {
          args(kind, 1);
          // Values out of range are clamped here, not rejected: "[*300]" gives 255.
          if (c.kind == kind) c.args[0] = std::clamp(c.args[0], 0, 255);
        }
        break;
      }
      case '!':
      case '&': {
        int32_t v = 0;
        const char* q = nullptr;
        // The digits must fill the body, and the low byte must not be negative: "[!5]" gives 5,
        // "[!200]" is refused as -56, and "[!256]" gives 0.
        if (DecimalRead(b, end, &v, &q) && q == end && LowSigned(v) >= 0) {
          c.kind = *p == '!' ? kTextCodeGlyph : kTextCodeGameGlyph;
          c.args[0] = LowSigned(v);
          c.argCount = 1;
        }
        break;
      }
      case '#':
        args(kTextCodeNumVar, 1);
        break;
      case '$':
        args(kTextCodeStrVar, 1);
        break;
      default:
        break;
    }
    // An index outside the variable table makes the code invalid, so the scans pass over it
    // without an expansion.
    if ((c.kind == kTextCodeNumVar || c.kind == kTextCodeStrVar) &&
        (c.args[0] < 0 || c.args[0] >= kTextVarCount))
      c.kind = kTextCodeInvalid;
  }
  if (c.kind == kTextCodeNumVarWide && (c.args[0] < 0 || c.args[0] >= kTextVarCount))
    c.kind = kTextCodeInvalid;
  // A code that is never closed runs to the end of the text and does nothing.
  if (*close == '\0') c = TextCode{kTextCodeInvalid, {}, 0, c.letter, c.body, c.bodyLength};
  if (code) *code = c;
  return after;
}

// Returns the position after one token. At the NUL the position stays, so further calls go on
// giving the end token.
const char* TextTokenNext(const char* text, TextToken* token) {
  TextToken t;
  const char* p = text;
  const uint8_t b = U8(p);
  if (b == 0) {
    t.kind = kTextTokEnd;
  } else if (b == '\n' || b == '\r') {
    t.kind = kTextTokBreak;
    t.code = b;
    ++p;
    // Two equal bytes stay two breaks, so an empty line written as "\n\n" is kept.
    if ((*p == '\n' || *p == '\r') && *p != static_cast<char>(b)) ++p;  // "\r\n" and "\n\r" are one break
  } else if (IsBackslash(p) && IsBackslash(p + 1)) {
    // After two backslashes a third gives a literal one, 'n' or 'N' a line break, and the NUL an
    // end mark. A single backslash is an ordinary character. Tokens start on character boundaries,
    // so a trail byte equal to a backslash is not mistaken for one.
    if (IsBackslash(p + 2)) {
      t.kind = kTextTokBackslash;
      t.code = '\\';
      p += 3;
    } else if (p[2] == 'n' || p[2] == 'N') {
      t.kind = kTextTokBreak;
      t.code = '\n';
      p += 3;
    } else if (p[2] == '\0') {
      t.kind = kTextTokEndMark;
      p += 2;
    } else {
      // Dropped with the character after them (a double-byte one whole).
      t.kind = kTextTokDropped;
      p = Step(p + 2);
    }
  } else if (b == '[') {
    if (p[1] == '[') {
      t.kind = kTextTokBracket;
      t.code = '[';
      p += 2;
    } else {
      t.kind = kTextTokCode;
      p = TextCodeParse(p, &t.markup);
    }
  } else if (b < 0x20) {
    t.kind = kTextTokControl;
    ++p;
  } else {
    p = TextCharGet(p, &t.code);
    // Code 0 means a lone lead byte before the NUL, which is reported as the end of the text.
    t.kind = t.code ? kTextTokChar : kTextTokEnd;
  }
  if (token) *token = t;
  return p;
}

// Takes the text from the letter on, without the bracket, and returns the event number of the code
// or 0 if it has no effect. Without a hook the answer is 0 for every code, variables included.
int TextCodeDecode(plat::Window* hwnd, const char* code, TextGlyphHookRec* rec, int32_t x, int32_t y,
                   MessageWindowRec* window, int depth) {
  MessageEventHookFn hook = Hook();
  if (!hook || !code) return 0;
  const bool wideHash = U8(code) == (kTextWideHash >> 8) && U8(code + 1) == (kTextWideHash & 0xFF);
  const char* digits = wideHash ? code + 2 : code + 1;
  if (!wideHash && *code == '\0') return 0;
  int32_t v = 0;
  // The text still runs on past the closing bracket; reading stops at the first character that is
  // not a digit. A code without digits counts as number 0.
  DecimalRead(digits, digits + std::strlen(digits), &v, nullptr);
  const int32_t n = LowSigned(v);
  if (n < 0) return 0;
  // The depth limit stops a variable whose text names itself from nesting for ever.
  if (wideHash) return depth < kTextNestMax ? kTextEventNumVarWide : 0;
  switch (*code) {
    case '#':
      return depth < kTextNestMax ? kTextEventNumVar : 0;
    case '$':
      return depth < kTextNestMax ? kTextEventStrVar : 0;
    case '!':
    case '&': {
      TextGlyphHookRec local;
      TextGlyphHookRec& r = rec ? *rec : local;
      // Reset on each call, so that a width the hook left in the caller's record last time does
      // not count for this glyph.
      r = TextGlyphHookRec{};
      r.x = window ? x : -1;
      r.y = window ? y : -1;
      if (window) {
        r.cellWidth = window->cellWidth;
        r.cellHeight = window->cellHeight;
        // The gap between cells is the pitch less the cell: a pitch of 26 with a cell of 24 gives
        // 2.
        r.extraChar = window->charPitch - window->cellWidth;
        r.extraLine = window->linePitch - window->cellHeight;
        r.windowFlags = window->flags & 0xD8;
      }
      r.number = n;
      r.text = digits;
      const int event = *code == '!' ? kTextEventGlyph : kTextEventGameGlyph;
      const uint32_t value = window ? window->handle : 0;
      // Only an answer of exactly 1 accepts the glyph.
      return hook(hwnd, value, event, reinterpret_cast<intptr_t>(&r)) == 1 ? event : 0;
    }
    default:
      return 0;
  }
}

namespace {

bool IsVarCode(TextCodeKind k) {
  return k == kTextCodeNumVar || k == kTextCodeNumVarWide || k == kTextCodeStrVar;
}
bool IsGlyphCode(TextCodeKind k) {
  return k == kTextCodeGlyph || k == kTextCodeGameGlyph;
}

// An external glyph the hook accepts: 1 half width, 2 full width, 0 refused.
int GlyphWidth(plat::Window* hwnd, const TextCode& c, int depth) {
  // Measuring passes no window, so the hook sees position -1, -1 and window value 0; the width is
  // whatever it leaves in halfWidth.
  TextGlyphHookRec rec;
  if (!TextCodeDecode(hwnd, c.letter, &rec, -1, -1, nullptr, depth)) return 0;
  return rec.halfWidth ? 1 : 2;
}

// Adds up half-width units: in "A[rab/cd]" the A counts 1 and the base 2, while the ruby adds
// nothing, so the length is 3. The depth grows with each ruby base or variable entered, which ends
// the recursion.
int LengthOf(plat::Window* hwnd, const char* text, int depth) {
  int n = 0;
  const char* p = text;
  for (;;) {
    TextToken t;
    const char* start = p;
    p = TextTokenNext(p, &t);
    switch (t.kind) {
      case kTextTokEnd:
      case kTextTokEndMark:
        return n;
      case kTextTokChar:
        n += t.code >= 0x100 ? 2 : 1;
        break;
      case kTextTokBreak:
        n += *start == '\\' ? 0 : static_cast<int>(p - start);  // newline bytes count one each
        break;
      case kTextTokBracket:
      case kTextTokBackslash:
        n += 1;
        break;
      case kTextTokCode: {
        const TextCode& c = t.markup;
        if (c.kind == kTextCodeRuby && depth < kTextNestMax) {
          // The base points into the message and has no NUL of its own, so it is copied before it
          // is measured as a text.
          char base[kTextRubyMax + 1];
          std::memcpy(base, c.base, c.baseLength);
          base[c.baseLength] = '\0';
          n += LengthOf(hwnd, base, depth + 1);
        } else if (IsVarCode(c.kind) && Hook() && depth < kTextNestMax) {
          char buffer[32];
          n += LengthOf(hwnd, TextVarText(c.kind, c.args[0], buffer), depth + 1);
        } else if (IsGlyphCode(c.kind)) {
          n += GlyphWidth(hwnd, c, depth);
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

// Gives the next character code to be drawn, looking into variables and passing over codes that
// draw nothing; 0 means the end. The returns array holds the positions at which the enclosing
// texts go on, outermost first, and depth says how many there are.
uint32_t TextCharNext(plat::Window* hwnd, const char* text, uint32_t* code, int depth,
                      const char* const returns[kTextNestMax]) {
  const char* stack[kTextNestMax] = {};
  // One buffer per level, so a number expanded further in does not overwrite a text still being
  // read further out.
  char buffers[kTextNestMax][32];
  // Keeps the indexes into stack and buffers within their arrays whatever depth the caller passes.
  depth = std::clamp(depth, 0, kTextNestMax);
  for (int i = 0; i < depth; ++i) stack[i] = returns ? returns[i] : nullptr;
  const char* p = text ? text : "";
  uint32_t result = 0;
  for (;;) {
    TextToken t;
    p = TextTokenNext(p, &t);
    if (t.kind == kTextTokEnd || t.kind == kTextTokEndMark) {
      // Back to the outer source, if any.
      while (depth > 0 && !stack[depth - 1]) --depth;
      if (depth == 0) break;
      // Goes on just after the code that led into the finished text.
      p = stack[--depth];
      continue;
    }
    if (t.kind == kTextTokChar || t.kind == kTextTokBreak || t.kind == kTextTokBracket ||
        t.kind == kTextTokBackslash) {
      result = t.code;
      break;
    }
    if (t.kind != kTextTokCode) continue;
    const TextCode& c = t.markup;
    if (IsVarCode(c.kind) && Hook() && depth < kTextNestMax) {
      // The position after the code is saved before the variable's text is entered. At the nesting
      // limit this branch is not taken and the code is passed over.
      stack[depth] = p;
      p = TextVarText(c.kind, c.args[0], buffers[depth]);
      ++depth;
    } else if (IsGlyphCode(c.kind)) {
      const int w = GlyphWidth(hwnd, c, depth);
      if (w) {
        // An external glyph has no character code, so only its width is reported. 255 and 0xFFFF
        // fall on either side of the 0x100 boundary by which LengthOf tells half from full width.
        result = w == 1 ? 255u : 0xFFFFu;
        break;
      }
    }
  }
  if (code) *code = result;
  return result;
}

int TextLengthGet(plat::Window* hwnd, const char* text) {
  return text ? LengthOf(hwnd, text, 0) : 0;
}

// ---- Character buffer ----

uint32_t MessageBufferFirstSize(const MessageWindowRec* rec) {
  // 0 means that no size can be given; these tests also keep the divisions below from a zero cell.
  if (!rec || rec->cellWidth <= 0 || rec->cellHeight <= 0 || rec->width < 0 || rec->height < 0) return 0;
  // Two half-width places per cell and two spare per line. A 480 x 96 window with 24 x 24 cells
  // has 42 per line and 4 lines, and the doubling makes 336 records.
  const uint64_t perLine = uint64_t(rec->width / rec->cellWidth) * 2 + 2;
  const uint64_t n = 2 * perLine * uint64_t(rec->height / rec->cellHeight);
  return n > UINT32_MAX ? 0 : static_cast<uint32_t>(n);
}

// Allocates a larger block, copies the records over and only then changes the window record, so a
// failure returns null and leaves the old buffer in use. On success the new block is still locked,
// and the caller receives its address.
uint8_t* MessageBufferGrow(MessageWindowRec* rec) {
  if (!rec) return nullptr;
  const uint64_t first = MessageBufferFirstSize(rec);
  // Each call adds twice the first size: with a first size of 336, the capacity goes from 0 to 672
  // and then to 1344.
  const uint64_t capacity = uint64_t{rec->bufferCapacity} + 2 * first;
  if (first == 0 || capacity > UINT32_MAX) return nullptr;
  size_t bytes = 0;
  if (!plat::SizeMul(static_cast<size_t>(capacity), kMessageCharRecordSize, bytes)) return nullptr;
  const plat::MemId block = plat::MemAlloc(bytes);
  if (!block) return nullptr;
  uint8_t* dst = plat::MemLock(block);
  if (!dst) {
    plat::MemFree(block);
    return nullptr;
  }
  if (rec->buffer) {
    const uint8_t* src = plat::MemLock(rec->buffer);
    if (!src) {
      // The records cannot be read: keep the old block as it is.
      plat::MemUnlock(block);
      plat::MemFree(block);
      return nullptr;
    }
    // The byte count is held to the real size of the old block, so a bufferCount that is too high
    // cannot make the copy read beyond it.
    const size_t used =
        std::min<size_t>(size_t{rec->bufferCount} * kMessageCharRecordSize, plat::MemSize(rec->buffer));
    std::memcpy(dst, src, std::min(used, bytes));
    plat::MemFreeFully(rec->buffer);
  }
  rec->buffer = block;
  rec->bufferCapacity = static_cast<uint32_t>(capacity);
  rec->flags |= kMsgWinBufferGrown;
  return dst;
}

void MessageBufferFullBox(plat::Window* hwnd, int number) {
  plat::BoxSpec spec;
  spec.owner = hwnd;
  spec.titleSjis = AppTitle();
  // The wording is converted to Shift-JIS before the number is put in, as the box takes its text
  // in that encoding.
  spec.textSjis = StrFormat(plat::Sjis("\nメッセージバッファが一杯です。\n\n[%d]\n").c_str(), number);
  spec.buttons = plat::BoxButtons::Ok;
  spec.icon = plat::BoxIcon::Warning;
  ReportBoxShow(spec);
}

}  // namespace zek
