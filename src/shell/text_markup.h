// Message text markup: characters (double-byte and "!?" pairs), bracket codes and escapes, the 16
// numeric and 16 string text variables, and the scans shared by the renderer, the output layer and the
// choices: next character, look-ahead through codes and variables, display length, buffer growth.
// Text is Shift-JIS and NUL-terminated; every scan keeps a lead byte with its trail byte.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat {
class Window;
}

namespace zek {

struct MessageWindowRec;

/// Text variables of each kind, and the bytes of a string variable's slot (63 bytes and a NUL).
inline constexpr int kTextVarCount = 16;
inline constexpr size_t kTextStrVarSize = 64;
/// Nested text sources (variables, ruby bases) that may be open at once.
inline constexpr int kTextNestMax = 8;
/// The longest ruby base or ruby text, in bytes.
inline constexpr size_t kTextRubyMax = 255;
/// Codes of the game hook's events that the markup raises.
inline constexpr int kTextEventStrVar = 26;
inline constexpr int kTextEventGlyph = 27;      ///< [!n]: the hook supplies a 1-bit glyph
inline constexpr int kTextEventGameGlyph = 28;  ///< [&n]: the hook draws the glyph itself
inline constexpr int kTextEventNumVar = 29;
inline constexpr int kTextEventNumVarWide = 34;
/// The full-width number sign "＃" as a double-byte code.
inline constexpr uint32_t kTextWideHash = 0x8194;

// ---- Text variables (process-wide, shared by every window) ----

/// Stores a numeric variable. The index, or -1 outside 0..15 (nothing stored).
int TextNumVarSet(int index, int32_t value);
/// Copies `text` (null: empty) into a string variable, at most 63 bytes, never ending on a lead byte.
/// The index, or -1 outside 0..15.
int TextStrVarSet(int index, const char* text);
/// A numeric variable; 0 outside 0..15.
int32_t TextNumVarGet(int index);
/// A string variable's text; "" outside 0..15.
const char* TextStrVarGet(int index);
/// Zeroes every variable (start-up and tests).
void TextVarsClear();

// ---- Characters ----

/// True for a Shift-JIS lead byte (0x81-0x9F, 0xE0-0xFC).
inline bool TextIsLead(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
/// True for a pair character code ("!!", "!?", "?!", "??").
inline bool TextIsPair(uint32_t code) {
  const uint32_t a = code >> 8, b = code & 0xFF;
  return code < 0x4000 && (a == '!' || a == '?') && (b == '!' || b == '?');
}
/// Takes the character at `text`: a double-byte character (lead << 8 | trail), a pair (first << 8 |
/// second) or a single byte; answers the position after it. At the NUL the code is 0 and the position
/// stays; a lead byte right before the NUL is dropped (code 0, position at the NUL).
const char* TextCharGet(const char* text, uint32_t* code);

// ---- Codes ----

/// What a bracket code asks for.
enum TextCodeKind : int32_t {
  kTextCodeInvalid = 0,   ///< unknown, or arguments that do not parse or are out of range: skipped
  kTextCodeColor,         ///< [Cr,g,b]: args r, g, b (0-255)
  kTextCodeColorDefault,  ///< [CD] or [C]
  kTextCodeFont,          ///< [Fn]: args[0] the size (1 or more)
  kTextCodeFontDefault,   ///< [FD] or [F]
  kTextCodeSpeed,         ///< [Ln]: args[0] ms; argCount 0 for [L] (restore the speed setting)
  kTextCodePitch,         ///< [Mx,y]
  kTextCodePitchDefault,  ///< [MD] or [M]
  kTextCodeOffset,        ///< [Ox,y]
  kTextCodePos,           ///< [Px,y]
  kTextCodeRuby,          ///< [Rbase/ruby]: the base and ruby spans
  kTextCodeNoDelayStart,  ///< [Ss]
  kTextCodeNoDelayEnd,    ///< [Se]
  kTextCodeWait,          ///< [Wn]: args[0] ms
  kTextCodeEffect,        ///< [*n]: args[0] 0-255 (clamped); argCount 0 for [*] (off)
  kTextCodeGlyphValue,    ///< [+n]: as [*n]
  kTextCodeGlyph,         ///< [!n]: args[0] 0-127
  kTextCodeGameGlyph,     ///< [&n]: args[0] 0-127
  kTextCodeNumVar,        ///< [#n]: args[0] variable 0-15
  kTextCodeNumVarWide,    ///< [＃n]: args[0] variable 0-15
  kTextCodeStrVar,        ///< [$n]: args[0] variable 0-15
};

/// One parsed bracket code. Spans point into the parsed text and are not NUL-terminated.
struct TextCode {
  TextCodeKind kind = kTextCodeInvalid;
  int32_t args[3] = {};
  int argCount = 0;
  const char* letter = nullptr;  ///< the code letter (after '[')
  const char* body = nullptr;    ///< the text after the code letter
  size_t bodyLength = 0;         ///< up to the closing ']'
  const char* base = nullptr;    ///< ruby base
  size_t baseLength = 0;
  const char* ruby = nullptr;  ///< ruby text
  size_t rubyLength = 0;
};

/// Parses the code that starts at `text` ('[' not followed by '['). Answers the position after its
/// matching ']' (brackets nested inside are counted), or the NUL when it is not closed.
const char* TextCodeParse(const char* text, TextCode* code);

/// What the next piece of a text is.
enum TextTokenKind : int32_t {
  kTextTokEnd = 0,    ///< the NUL
  kTextTokChar,       ///< a character (code)
  kTextTokBreak,      ///< a line break: "\n", "\r", "\r\n", "\n\r", or two backslashes and 'n'/'N'
  kTextTokBracket,    ///< "[[": a literal '[' (code '[')
  kTextTokBackslash,  ///< three backslashes: a literal backslash (code '\\')
  kTextTokDropped,    ///< two backslashes and another character: dropped
  kTextTokEndMark,    ///< two backslashes right before the NUL: the end, with no click wait after it
  kTextTokControl,    ///< another byte below 0x20: ignored
  kTextTokCode,       ///< a bracket code (markup)
};
/// One piece of text.
struct TextToken {
  TextTokenKind kind = kTextTokEnd;
  uint32_t code = 0;  ///< the character for kTextTokChar, kTextTokBracket and kTextTokBackslash
  TextCode markup;    ///< for kTextTokCode
};
/// Reads the piece at `text` and answers the position after it (at the NUL for kTextTokEnd; the
/// end mark answers the position of its first backslash's end, i.e. the NUL).
const char* TextTokenNext(const char* text, TextToken* token);

/// The record handed to the game hook with events 27 and 28.
struct TextGlyphHookRec {
  int32_t x = -1, y = -1;  ///< where the glyph would go in the window's text picture, -1 without a window
  int32_t cellWidth = 0, cellHeight = 0;
  int32_t extraChar = 0;           ///< character pitch - cell width
  int32_t extraLine = 0;           ///< line pitch - cell height
  int32_t number = 0;              ///< n
  uint8_t waitClass = 0;           ///< 0 normal, 1 punctuation, 2 no wait
  uint8_t halfWidth = 0;           ///< set to 1 by the hook for a half-width glyph
  uint32_t windowFlags = 0;        ///< the window's flags & 0xD8
  const char* text = nullptr;      ///< the text after the code letter
  const uint8_t* glyph = nullptr;  ///< a 1-bit glyph, filled by the hook for event 27
};

/// The kind of a code that needs the game, given `code` at its letter: the number after the letter is
/// read as decimal and its low 8 bits kept as a signed value (negative: 0). '#' 29, '$' 26 and '＃' 34
/// while depth < 8 (0 otherwise), without asking the hook; '!' and '&' fill `rec` and ask the hook
/// (events 27, 28): the event number when it answers 1, else 0. 0 without a game hook.
int TextCodeDecode(plat::Window* hwnd, const char* code, TextGlyphHookRec* rec, int32_t x, int32_t y,
                   MessageWindowRec* window, int depth);

/// The next character that will be displayed from `text` (a look-ahead for line breaking): skips codes
/// except variables (entered while fewer than 8 sources are open and a game hook is installed) and
/// external glyphs (255 half width, 0xFFFF full width when the hook accepts them); "[[" gives '[';
/// line breaks give '\n' or '\r'; other control bytes are skipped; at the end of a nested source it
/// goes on in the outer one (`returns[0..depth-1]`, innermost last). 0 at the end of everything. The
/// code is also stored in *code when given.
uint32_t TextCharNext(plat::Window* hwnd, const char* text, uint32_t* code, int depth,
                      const char* const returns[kTextNestMax]);

/// The display length in half-width units: single bytes (newlines too) 1, double-byte and pair
/// characters 2, "[[" 1, three backslashes 1, two backslashes and the next character 0, codes 0 except
/// ruby (its base), variables (their text) and accepted external glyphs (1 or 2).
int TextLengthGet(plat::Window* hwnd, const char* text);

/// The text of variable code `kind` (kTextCodeNumVar, kTextCodeNumVarWide, kTextCodeStrVar) with index
/// `index`: numbers are written into `buffer` ("%d", full-width digits for the wide code). "" for an
/// index outside 0..15.
const char* TextVarText(TextCodeKind kind, int32_t index, char (&buffer)[32]);

// ---- Character buffer ----

/// Bytes of one laid-out character record.
inline constexpr size_t kMessageCharRecordSize = 12;
/// The first size of a window's character buffer, in records:
/// 2 × (width / cell width × 2 + 2) × (height / cell height); 0 for a cell size of 0 or less.
uint32_t MessageBufferFirstSize(const MessageWindowRec* rec);
/// Grows the window's character buffer by twice its first size, copying the records in use; the old
/// block is freed and flag 0x8000 set. Answers the new block locked once, or null (old block kept).
uint8_t* MessageBufferGrow(MessageWindowRec* rec);
/// The warning "\nメッセージバッファが一杯です。\n\n[%d]\n" with `number` naming the place.
void MessageBufferFullBox(plat::Window* hwnd, int number);

}  // namespace zek
