// Glyph kernels: paint a 1-bit glyph cell, fill a cell area or copy an 8-bit cell into the text picture
// (24-bit) and mask planes (8-bit) of a message window, and thicken a grey cell in place.
#pragma once
#include <cstdint>

namespace zek {

/// The kernels' geometry: strides of the 24-bit surface and of the 8-bit planes, and the half and full
/// cell sizes. Process-global; install it under the text rendering mutex.
struct FontBltGeometry {
  int32_t surfaceStride = 0;  ///< bytes from one 24-bit row to the next
  int32_t planeStride = 0;    ///< bytes from one 8-bit plane row to the next
  int32_t halfWidth = 0;
  int32_t halfHeight = 0;
  int32_t fullWidth = 0;
  int32_t fullHeight = 0;
};

/// Installs `*geometry` and writes the previous geometry back into it, so a second call restores it.
void FontBltSetup(FontBltGeometry* geometry);

/// Paints every set pixel of a 1-bit cell (rows of (w + 7) / 8 bytes, most significant bit first) with
/// `colour` (0x00RRGGBB, stored B, G, R) into the 24-bit surface at `dst`: half cell, then full cell.
void FontGlyphDraw(uint8_t* dst, const uint8_t* cell, uint32_t colour);
void FontGlyphDraw2(uint8_t* dst, const uint8_t* cell, uint32_t colour);

/// Fills the w x h cell area of the 24-bit surface at `dst` with `colour` (0x00RRGGBB).
void FontCellFill(uint8_t* dst, uint32_t colour);
void FontCellFill2(uint8_t* dst, uint32_t colour);

/// Copies a packed w x h 8-bit cell (rows of w bytes) into an 8-bit plane at `dst`.
void FontCellCopy(uint8_t* dst, const uint8_t* cell);
void FontCellCopy2(uint8_t* dst, const uint8_t* cell);

/// Thickens a packed w x h 8-bit cell in place: in each row every pixel but the last becomes
/// min(255, itself + its right neighbour's value before the pass).
void FontPixelProc(uint8_t* cell);
void FontPixelProc2(uint8_t* cell);

}  // namespace zek
