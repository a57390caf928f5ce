// The game's own glyphs: 18 x 18 cells from the glyph strips "FONTEX" (keyed, no mask) and "FONTEX2"
// (with a mask) drawn where message text has an [&n] code (hook event 28), and the glyph scramble applied
// to each glyph raster before it is drawn (hook event 30).
#pragma once
#include <cstdint>
#include <vector>

namespace plat {
class Window;
}

namespace zek {
struct BitmapImage;
struct MaskData;
struct TextGlyphHookRec;
struct TextGlyphValueRec;
}  // namespace zek

namespace kest {

/// The colour key of the unmasked strip (pure green).
inline constexpr uint32_t kGlyphStripKey = 0x00FF00;
/// Attribute bits of the window (the hook record's window flags).
inline constexpr uint32_t kGlyphAttrSmooth = 0x40;
inline constexpr uint32_t kGlyphAttrShadow = 0x80;

/// One glyph strip: its picture (null when absent), its mask and its glyph count.
struct GlyphStrip {
  zek::BitmapImage* picture = nullptr;
  zek::MaskData* mask = nullptr;
  int32_t count = 0;
};
/// Where a glyph goes: a message window's text picture, its first mask plane and its shadow plane.
struct GlyphTarget {
  zek::BitmapImage* picture = nullptr;
  zek::MaskData* mask = nullptr;
  zek::MaskData* shadow = nullptr;
};

/// Sets `mask`'s rectangle (x, y, w, h) from the picture rectangle at (px, py): 0 where the pixel is
/// `key` (0x00BBGGRR), 255 elsewhere. Clipped to the mask and to the picture; 8- and 24-bit pictures.
void MaskFromColorKey(zek::MaskData* mask, int32_t x, int32_t y, zek::BitmapImage* picture, int32_t w,
                      int32_t h, int32_t px, int32_t py, uint32_t key);

/// Draws glyph `number` of the strips at (x, y) of `target` with the window's attribute bits. A number
/// past a strip's end takes its last glyph. 0 for a negative number or when no strip exists, else 1.
int GlyphStripDraw(const GlyphTarget& target, const GlyphStrip& plain, const GlyphStrip& masked, int32_t x,
                   int32_t y, int32_t number, uint32_t attributes);

/// Hook event 28: `record` is the renderer's TextGlyphHookRec; draws into message window `handle` from
/// the game's strips. 1, or 0 for a negative glyph number.
int GlyphStripEvent(plat::Window* window, uint32_t handle, intptr_t record);

/// Scrambles a raster of w x h pixels (`format` 1: one bit per pixel, most significant first; 8: one
/// byte per pixel; `rowBytes` apart) at `level`: 0 turns every 2 x 2 block by 180 degrees (an unpaired
/// last row of an odd height is left as it is; the unpaired last column of an odd width becomes 0 in
/// one-byte rasters); 1-255 permutes the pixels (ShuffleTableMake). 0 when nothing was done.
int GlyphScramble(int32_t level, int32_t width, int32_t height, int32_t rowBytes, uint32_t format,
                  uint8_t* raster);

/// Hook event 30: `record` is the renderer's TextGlyphValueRec. Always 1.
int GlyphScrambleEvent(plat::Window* window, uint32_t handle, intptr_t record);

/// The permutation of n pixels at `level` (>= 255 a full random permutation; below, n x level / 510
/// random disjoint swaps). The table made last is kept and given again for the same n and level. Null
/// for n <= 0 or without memory (the cache is then forgotten).
const std::vector<uint32_t>* ShuffleTableMake(plat::Window* window, int32_t n, int32_t level);
/// Forgets the cached table.
void ShuffleTableFree();

}  // namespace kest
