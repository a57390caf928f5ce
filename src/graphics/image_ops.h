// Operations on image records outside the display engine: depth conversion, pixel reads, clipped
// rectangle copies (plain, keyed, through a mask), fills, mirroring and box blur.
#pragma once
#include <cstdint>

#include "graphics/bitmap.h"

namespace zek {

// Colours here are 0x00BBGGRR (red in the low byte). Rectangle copies place both images in picture
// coordinates (an image covers origin .. origin + size); fills and the mirror use pixel indices. Each
// operation locks a record whose pointer is null for its own use and unlocks it after; a locked record
// is used through its pointer and stays locked. Packed depths (1 and 4 bits) are not copied.

/// Converts the pixels to `target` bits: 24 → 8 through the colour cube; 1, 4 or 8 → 24 through the
/// palette. 1 converted or already that depth; 0 for any other pair or no memory (record unchanged).
int BitmapDepthConvert(int target, BitmapImage* record);
/// The colour (0x00BBGGRR) of the pixel at picture coordinates (x, y) of an 8- or 24-bit image; 0
/// outside or for other depths.
uint32_t BitmapPixelGet(BitmapImage* record, int32_t x, int32_t y);
/// Copies the source rectangle (sx, sy, width, height) to (dx, dy), clipped to both images.
void BitmapRectCopy(BitmapImage* dst, int32_t dx, int32_t dy, int32_t width, int32_t height, BitmapImage* src,
                    int32_t sx, int32_t sy);
/// As BitmapRectCopy, skipping key-coloured source pixels: a key 0x1000000-0x1FFFFFF is an index (8-bit
/// sources: its low byte); any other key a colour 0x00BBGGRR.
void BitmapRectCopyKey(BitmapImage* dst, int32_t dx, int32_t dy, int32_t width, int32_t height,
                       BitmapImage* src, int32_t sx, int32_t sy, uint32_t key);
/// As BitmapRectCopy through `mask`: bytes laid out like an 8-bit image of the source's size (pitch =
/// source width rounded up to 4). 8 → 8 copies where a ≥ 128; 8/24 → 24 blend by a.
void BitmapRectCopyMask(BitmapImage* dst, int32_t dx, int32_t dy, int32_t width, int32_t height,
                        BitmapImage* src, int32_t sx, int32_t sy, const uint8_t* mask);
/// As BitmapRectCopyMask with the luminance of `maskImage` (8 or 24 bits, the source's size) as mask.
void BitmapRectCopyLumaMask(BitmapImage* dst, int32_t dx, int32_t dy, int32_t width, int32_t height,
                            BitmapImage* src, int32_t sx, int32_t sy, BitmapImage* maskImage);
/// Fills `height` rows of `width` pixels from (x, y) of raw pixels: 1 byte per pixel the colour's low
/// byte; 3 bytes blue = bits 16-23, green 8-15, red 0-7; other sizes untouched. Not clipped.
void BitmapFill(uint8_t* pixels, uint32_t colour, int32_t x, int32_t y, int32_t width, int32_t height,
                int32_t stride, uint32_t bytesPerPixel);
/// Fills a rectangle of a record whose start lies inside it, cut at the right and bottom edges;
/// nothing for a null record, a start outside or a width or height ≤ 0. 1- and 4-bit images get the
/// colour's low bit or nibble.
void BitmapRectFill(BitmapImage* record, uint32_t colour, int32_t x, int32_t y, int32_t width, int32_t height);
/// Mirrors an 8- or 24-bit image left to right.
void BitmapMirror(BitmapImage* record);
/// Box-blurs an 8- or 24-bit image `passes` times: kind 1 a 3 × 3 box, kind 2 and above 5 × 5; kind ≤ 0
/// does nothing. 1, or 0 for a null record, another depth or a failed lock.
int BitmapBlur(int kind, int passes, BitmapImage* record);
/// The blur kernels on raw pixels (images under 4 × 4, or 6 × 6 for the large box, stay unchanged).
void BitmapBlur24Small(int passes, int32_t width, int32_t height, int32_t stride, uint32_t pixelBytes,
                       uint8_t* pixels);
void BitmapBlur24Large(int passes, int32_t width, int32_t height, int32_t stride, uint32_t pixelBytes,
                       uint8_t* pixels);
void BitmapBlur8Small(int passes, int32_t width, int32_t height, int32_t stride, uint32_t pixelBytes,
                      uint8_t* pixels);
void BitmapBlur8Large(int passes, int32_t width, int32_t height, int32_t stride, uint32_t pixelBytes,
                      uint8_t* pixels);

}  // namespace zek
