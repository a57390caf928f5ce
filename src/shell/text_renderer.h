// The text renderer: lays marked-up Shift-JIS text out in a message window's text area and draws it
// glyph by glyph into the window's text picture and masks, with Japanese line breaking, ruby, colours,
// temporary font sizes, external glyphs, the per-character delay and a screen update per character.
//
// Threads: the scene thread draws; the window is locked for the whole call. Lock order: the window, the
// font (1000 ms), the text rendering mutex (1000 ms), the display lock.
#pragma once
#include <cstddef>
#include <cstdint>

#include "graphics/display_list.h"

namespace plat {
class Mutex;
class Window;
}  // namespace plat

namespace zek {

struct MessageWindowRec;

/// MessageDraw flag bits (besides kMsgWinVertical 0x8, vertical writing for the call).
inline constexpr uint32_t kDrawNoRecord = 0x20;    ///< do not record the characters
inline constexpr uint32_t kDrawRubyFont = 0x100;   ///< draw with the window's ruby font (ruby text)
inline constexpr uint32_t kDrawTagMask = 0xF0000;  ///< bits 16-19: the caller's tag
inline constexpr uint32_t kDrawTagShift = 16;

/// Codes of the game hook's events that the renderer raises.
inline constexpr int kTextEventGlyphValue = 30;  ///< [+n]: the hook may alter each glyph before it is drawn
inline constexpr int kTextEventEffect = 31;      ///< [*n]: after each character

/// Attribute bits of a laid-out character record.
inline constexpr uint32_t kCharAttrColour = 0x00FFFFFFu;   ///< 0x00BBGGRR, valid with kCharAttrHasColour
inline constexpr uint32_t kCharAttrHasColour = 1u << 24;   ///< explicit [C] colour
inline constexpr uint32_t kCharAttrGlyph = 1u << 25;       ///< external glyph drawn by the engine ([!n])
inline constexpr uint32_t kCharAttrGameGlyph = 1u << 26;   ///< external glyph drawn by the game ([&n])
inline constexpr uint32_t kCharAttrVertical = 1u << 27;    ///< drawn vertically
inline constexpr uint32_t kCharAttrHorizontal = 1u << 28;  ///< drawn horizontally
inline constexpr uint32_t kCharAttrRuby = 1u << 29;        ///< drawn with the ruby font
inline constexpr uint32_t kCharAttrTag = 1u << 30;         ///< the caller's tag was 1
inline constexpr uint32_t kCharAttrMarker = 1u << 31;      ///< a marker record
/// Marker record types (the code field of a marker).
inline constexpr uint16_t kCharMarkGlyphValue = 1;
inline constexpr uint16_t kCharMarkEffect = 2;
inline constexpr uint16_t kCharMarkEnd = 3;
/// The code field of an external glyph drawn at half width carries this bit.
inline constexpr uint16_t kCharCodeHalfGlyph = 0x8000;

/// One laid-out character record (stored as 12 little-endian bytes in the window's character buffer).
struct CharRecord {
  uint16_t code = 0;        ///< character code, external glyph number (+0x8000 half), or marker type
  uint8_t size = 0;         ///< 0 the window font, else the [F] size in force
  uint32_t attributes = 0;  ///< kCharAttr bits; a marker: bit 31 and the value in the low 16 bits
  int16_t x = 0, y = 0;     ///< pen in text coordinates (y the top of the line)
};
/// Writes a record as its 12 stored bytes.
void CharRecordStore(const CharRecord& record, uint8_t* out);
/// Reads a record from its 12 stored bytes.
CharRecord CharRecordLoad(const uint8_t* in);

/// The record handed to the game hook with event 30 (one per glyph while a glyph value is set).
struct TextGlyphValueRec {
  uint16_t value = 0;
  uint16_t width = 0, height = 0;  ///< the cell (swapped for turned cells)
  uint16_t rowBytes = 0;
  uint16_t code = 0;
  uint32_t request = 0;  ///< the glyph request (kGlyphBits or kGlyphGrey, kGlyphTurned)
  uint8_t* glyph = nullptr;
};

/// The record handed to the game hook with event 31 (after each character while an effect is set).
struct TextEffectRec {
  DispRect cell;  ///< the cell in text-picture coordinates, widened by 2 toward the shading
  int32_t value = 0;
  uint32_t windowFlags = 0;   ///< the window's flags & 0xD8
  uint8_t* mask = nullptr;    ///< the cell in the text mask (smooth styles) or the text picture (plain)
  uint8_t* shadow = nullptr;  ///< the cell in the shadow mask (shadow style), else null
};

/// Character classes for the delays.
enum TextCharClass : int {
  kCharClassNone = 0,         ///< codes
  kCharClassSingle = 1,       ///< single-byte
  kCharClassSinglePause = 2,  ///< single-byte pause punctuation
  kCharClassDouble = 3,       ///< double-byte or pair
  kCharClassDoublePause = 4,  ///< double-byte pause punctuation or pair
};
/// The class of a drawn character code (single byte, double byte or pair).
int TextCharClassOf(uint32_t code);
/// True for a character that may not end a line (opening brackets).
bool TextNotAtLineEnd(uint32_t code);
/// True for a character that may not start a line (closing brackets, small kana, punctuation, pairs).
bool TextNotAtLineStart(uint32_t code);

/// The base delay per character of a speed setting (0, 1, 2 give 60, 16, 0 ms; others 0).
int32_t TextSpeedBaseDelay(int32_t speed);
/// The delay after a character of `charClass` at speed setting `speed`.
int32_t TextCharDelay(int32_t speed, int charClass);

/// The text rendering mutex (callers wait 1000 ms): guards the glyph kernels' global geometry.
plat::Mutex& TextRenderMutex();

/// Lays `text` out from pen (x, y) in text coordinates and draws it into the window (0: the default).
/// `flags`: 0x8 vertical, kDrawNoRecord, kDrawRubyFont, the tag in bits 16-19. Full-width characters
/// advance `charPitch`, half-width ones charPitch / 2; lines advance `linePitch`. `units` (may be null)
/// gets the half-width units drawn. realOutput 1: the visible output of a message ([L] values, [W]
/// waits and the per-character delay are honoured); in any call an [L] or [W] code switches the
/// per-character delays on for the rest of it. updatePerChar 1: each character goes to the screen as drawn (when
/// shown). multiLine 1: goes on across line breaks until the area is full; else stops at the first
/// line break and drops the rest. Answers where drawing stopped (the end of the text when all was drawn
/// or dropped; in multi-line mode a position inside the window's nested sources is possible), or null
/// when a [W] wait asked to stop.
const char* MessageDraw(plat::Window* hwnd, uint32_t handle, uint32_t flags, int32_t x, int32_t y,
                        int32_t charPitch, int32_t linePitch, const char* text, int32_t* units,
                        int realOutput, int updatePerChar, int multiLine);

/// Draws `count` stored records (12 bytes each) into the window again, as MessageDraw drew them, without
/// delays, screen updates or new records.
void MessageRedraw(plat::Window* hwnd, uint32_t handle, const uint8_t* records, uint32_t count);

/// Draws the window's own character buffer again (the window locked by the caller or not).
void MessageRedrawWindow(plat::Window* hwnd, MessageWindowRec* rec);

/// Draws `rubyText` with the ruby font over the base span [x0, x1) of the line at y (text coordinates),
/// centred and spread as the base's width asks, kept inside the whole text area.
void MessageRubyDraw(plat::Window* hwnd, uint32_t handle, uint32_t flags, int32_t x0, int32_t x1, int32_t y,
                     const char* rubyText);

/// The start x and pitch of a ruby of `units` half-width units in a font `fullWidth` wide over the base
/// [x0, x1), kept inside [left, right). Divisions truncate toward zero.
void TextRubyLayout(int32_t units, int32_t fullWidth, int32_t x0, int32_t x1, int32_t left, int32_t right,
                    int32_t* startX, int32_t* pitch);

/// Installs MessageRedrawWindow as the message windows' re-render operation.
void TextRendererInstall();

}  // namespace zek
