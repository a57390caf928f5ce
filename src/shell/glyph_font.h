// Glyph fonts: a font object that hands out one glyph at a time as a small pixel cell, 1-bit or 8-bit
// grey, upright or turned a quarter turn for vertical writing. The message windows draw text with them.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/glyphs.h"
#include "platform/sync.h"

namespace plat {
class Window;
}

namespace zek {

/// FontRec flag bits.
inline constexpr uint32_t kFontReady = 0x80000000u;     ///< the object is filled and usable
inline constexpr uint32_t kFontOwnsFace = 0x20000000u;  ///< the object made (and deletes) its face

/// Glyph request bits of FontGlyphGet.
inline constexpr uint32_t kGlyphBits = 1;        ///< 1-bit cell
inline constexpr uint32_t kGlyphGrey = 8;        ///< 8-bit grey cell (0-255)
inline constexpr uint32_t kGlyphTurned = 0x200;  ///< turned a quarter turn clockwise

/// How long FontLock and FontFree wait for a font's lock.
inline constexpr uint32_t kFontLockTimeoutMs = 1000;

/// The rasterising part of a font (owned by the font): the face, its ascent and the working buffers.
struct FontGdi {
  plat::GlyphFont* face = nullptr;  ///< deleted by FontFree when the font has kFontOwnsFace
  int32_t ascent = 0;               ///< the face's ascent: the baseline's row in a cell
  std::vector<uint8_t> outline;     ///< one glyph's bitmap as the face gives it
  std::vector<uint8_t> cell;        ///< the scratch cell handed out by FontGlyphGet
  std::vector<uint8_t> extra;       ///< a larger cell, grown on demand
  char faceName[32] = {};           ///< face name (Shift-JIS, NUL-terminated)
};

/// The glyph font object. Fields in the documented order.
struct FontRec {
  uint32_t flags = 0;
  plat::Mutex* lock = nullptr;  ///< the font's own mutex
  int32_t cellHeight = 0;       ///< glyph cell height in pixels
  int32_t halfWidth = 0;        ///< cell width of a single-byte character (full width / 2)
  int32_t fullWidth = 0;        ///< cell width of a double-byte character
  int32_t halfRowBytes = 0;     ///< (halfWidth + 7) / 8
  int32_t fullRowBytes = 0;     ///< (fullWidth + 7) / 8
  int32_t turnedRowBytes = 0;   ///< (cellHeight + 7) / 8
  FontGdi* gdi = nullptr;
};

/// Grey level table: the face's 65 levels (0-64) to 0-255; entry i = i * 255 >> 6 below 64, else 255.
const uint8_t* FontGreyTable();

/// Makes a font from `spec` with cells of `width` (full width) x `height` into *font: an existing
/// object is freed and refilled, else a new one is allocated and stored. 1 on success (the font then owns
/// its face). 0 on failure with *font set to null: a new object is deleted, an existing one is left
/// allocated and zeroed (windows may still name it; it draws nothing). When the existing object's lock
/// cannot be had within 1000 ms it is left alone (still in use) and the call gives 0. `window` may be null.
int FontCreate(plat::Window* window, FontRec** font, const plat::FontSpec& spec, int32_t width,
               int32_t height);

/// Fills `font` for the face `face` (not owned unless the caller sets kFontOwnsFace afterwards) with
/// cells of `width` x `height`. 1 on success; on failure everything is freed and 0 given. Widths and
/// heights must be 1-4096.
int FontInit(FontRec* font, plat::GlyphFont* face, const char* faceName, int32_t width, int32_t height);

/// Frees what the font holds and zeroes it. Waits up to 1000 ms for its lock; when another thread keeps
/// it longer, nothing is freed and false is given (the font stays usable). A zeroed font gives true.
bool FontFree(FontRec* font);

/// Frees a font made by FontCreate (FontFree, then the object itself) and sets *font to null. False,
/// with nothing changed, when its lock cannot be had within 1000 ms.
bool FontDestroy(FontRec** font);

/// Takes the font's lock (up to 1000 ms): plat::kWaitDone, or plat::kWaitTimeout (also for a null
/// font or one without a lock).
uint32_t FontLock(FontRec* font);
/// Releases the lock when `waitResult` was not a time-out.
void FontUnlock(FontRec* font, uint32_t waitResult);

/// One glyph of `code` (single byte 0x00-0xFF, or Shift-JIS double byte with the lead byte high) as a
/// cell: `request` bits 0-3 are kGlyphBits or kGlyphGrey, kGlyphTurned turns it. Null when the font
/// is not ready, another thread holds its lock (never waits), the request is unknown or the glyph cannot
/// be rasterised. Codes from 256 use the full width. The cell stays valid until the next request on the
/// font: hold FontLock across the request and its use.
const uint8_t* FontGlyphGet(uint32_t request, uint32_t code, FontRec* font);

}  // namespace zek
