// The pixel loops of the transitions: rectangle copies, squeezes, nearest-neighbour stretches, tiled
// hard masks, soft mask mixes and the byte mixers of the fades. Every loop works on top-down rows, each
// pointer advancing by its own pitch; `bpp` is bytes per pixel (1 or 3). Nothing outside the given
// rectangle is read or written.
#pragma once
#include <cstdint>

namespace zek {

/// Copies `rows` rows of `rowBytes` bytes.
void WipeRectCopy(uint8_t* dst, uint32_t dstPitch, const uint8_t* src, uint32_t srcPitch, uint32_t rowBytes,
                  uint32_t rows);

/// Fills a width × height rectangle: 3 bytes a pixel blue, green, red; 1 byte a pixel `blue`.
void WipeRectFill(uint8_t* dst, uint32_t pitch, uint32_t width, uint32_t height, uint32_t bpp, uint8_t blue,
                  uint8_t green, uint8_t red);

/// Squeezes source columns into a band: destination column i (0 ≤ i < band) takes source column
/// srcWidth × i / band, for `rows` rows.
void WipeColumnSqueeze(uint8_t* dst, uint32_t dstPitch, const uint8_t* src, uint32_t srcPitch, uint32_t band,
                       uint32_t srcWidth, uint32_t rows, uint32_t bpp);
/// Squeezes source rows into a band: destination row i takes source row srcHeight × i / band; each row
/// is `rowBytes` bytes.
void WipeRowSqueeze(uint8_t* dst, uint32_t dstPitch, const uint8_t* src, uint32_t srcPitch, uint32_t band,
                    uint32_t srcHeight, uint32_t rowBytes);

/// Nearest-neighbour stretch of a srcWidth × srcHeight source into width × height with 16.16 steps
/// (step = source size × 65536 / destination size): `level` 255 copies, 1-254 mixes
/// d = M[255 − level][d] + M[level][s], 0 draws nothing. A source size of 0 repeats its first pixel.
void WipeStretch(uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height, const uint8_t* src,
                 uint32_t srcPitch, uint32_t srcWidth, uint32_t srcHeight, uint32_t bpp, uint8_t level);

/// Tiled hard mask: pixel (x, y) of the rectangle takes the source pixel where
/// cells[(y mod ph) × pw + (x mod pw)] ≤ level. (x, y) count from the rectangle's corner.
void WipeTileMaskCopy(uint8_t* dst, uint32_t dstPitch, const uint8_t* src, uint32_t srcPitch, uint32_t width,
                      uint32_t height, uint32_t bpp, const uint8_t* cells, uint32_t pw, uint32_t ph,
                      uint8_t level);

/// The colour of the soft mixes "through a colour": bytes blue, green, red, and whether it is used.
struct WipeThrough {
  bool on = false;
  uint8_t bgr[3] = {};
};

/// Soft mix of one rectangle at alpha `a` (24 bits), out from the new picture N and the old O:
/// normal: M[a][N] + M[255 − a][O]; through the colour C: a < 128: M[2a][C] + M[255 − 2a][O],
/// a ≥ 128: M[2a − 256][N] + M[511 − 2a][C].
void WipeSoftMixRect(uint8_t* dst, uint32_t dstPitch, const uint8_t* n, const uint8_t* o, uint32_t srcPitch,
                     uint32_t width, uint32_t height, uint8_t a, const WipeThrough& through);
/// The same for every pixel of a rectangle with its alpha from the tiled cell alphas.
void WipeSoftMixTile(uint8_t* dst, uint32_t dstPitch, const uint8_t* n, const uint8_t* o, uint32_t srcPitch,
                     uint32_t width, uint32_t height, const uint8_t* alphas, uint32_t pw, uint32_t ph,
                     const WipeThrough& through);

/// The two soft mixes one byte at a time through the multiply table: the reference the block loops
/// above are tested against.
void WipeSoftMixRectScalar(uint8_t* dst, uint32_t dstPitch, const uint8_t* n, const uint8_t* o,
                           uint32_t srcPitch, uint32_t width, uint32_t height, uint8_t a,
                           const WipeThrough& through);
void WipeSoftMixTileScalar(uint8_t* dst, uint32_t dstPitch, const uint8_t* n, const uint8_t* o,
                           uint32_t srcPitch, uint32_t width, uint32_t height, const uint8_t* alphas,
                           uint32_t pw, uint32_t ph, const WipeThrough& through);

/// out = first[N] + second[O] for `bytes` bytes.
void WipeCrossMix(uint8_t* dst, const uint8_t* n, const uint8_t* o, uint32_t bytes, const uint8_t* first,
                  const uint8_t* second);
/// WipeCrossMix with first[p] = p × level / 255 and second[p] = p × (255 − level) / 255, computed
/// 16 pixels at a time (WipeCrossMix with those tables is its reference).
void WipeCrossMixLevel(uint8_t* dst, const uint8_t* n, const uint8_t* o, uint32_t bytes, uint8_t level);
/// WipeByteMap with tables[c][p] = p × keep / 255 + terms[c] (each sum at most 255), computed 16 pixels
/// at a time (WipeByteMap with those tables is its reference).
void WipeFadeMix(uint8_t* dst, const uint8_t* src, uint32_t pitch, uint32_t width, uint32_t height,
                 uint32_t bpp, uint8_t keep, const uint8_t terms[3]);

/// Maps each pixel's bytes through a table per byte position (blue, green, red; 1-byte pixels use the
/// first): rows of `width` pixels.
void WipeByteMap(uint8_t* dst, const uint8_t* src, uint32_t pitch, uint32_t width, uint32_t height,
                 uint32_t bpp, const uint8_t* const tables[3]);

}  // namespace zek
