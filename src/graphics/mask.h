// Mask planes (`MaskData`, 8-bit alpha: 0 transparent, 255 opaque): their life, masks made from
// pictures and colour keys, combining masks, and drawing pictures and colours through them.
#pragma once
#include <cstdint>

#include "graphics/bitmap.h"
#include "platform/memblock.h"

namespace zek {

/// An 8-bit plane of top-down rows `pitch` bytes apart. A mask whose memory is 0 counts as absent. A
/// mask may share its block with an 8-bit image (MaskFromGrey); freeing either frees the block once.
struct MaskData {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t bytesPerPixel = 0;  // always 1
  uint32_t pitch = 0;          // width rounded up to a multiple of 4
  uint32_t size = 0;           // pitch × height
  plat::MemId memory = 0;      // the movable block
  uint8_t* pixels = nullptr;   // the block's address while locked through this record, else null
};

// --- Record life ---

/// Makes a width × height mask with every byte (padding included) set to `value`; the block is left
/// unlocked. 1, or 0 (record zeroed) for a size ≤ 0 or too large, or no memory.
int MaskCreate(MaskData* mask, int32_t width, int32_t height, uint8_t value);
/// Frees the block (unlocked to zero first; an already freed block is left alone), zeroes the record.
void MaskFree(MaskData* mask);
/// Locks the block (one more lock) and keeps the address in the record; null on failure.
uint8_t* MaskLock(MaskData* mask);
/// Unlocks once: 1 while the block stays locked (pointer kept), 0 when now unlocked (pointer cleared)
/// or not locked through the record.
int MaskUnlock(MaskData* mask);
/// Makes `copy` a copy of `mask` with a block of its own (pointer null). 1 or 0 (copy zeroed).
int MaskDuplicate(MaskData* copy, MaskData* mask);
/// Reverses each row's width bytes in place; answers the result of the closing MaskUnlock (0 when the
/// mask could not be locked).
int MaskMirror(MaskData* mask);

// --- Masks from pictures ---

/// For an 8-bit image whose 256 palette entries are the grey ramp (entry i = i, i, i): the mask shares
/// the image's block (fields copied, nothing copied). 1, or 0 with the mask untouched.
int MaskFromGrey(MaskData* mask, const BitmapImage* image);
/// For 8- and 24-bit images: a new plane holding each pixel's luminance (8 bits through the palette:
/// grey entries give their value). 1, or 0 (mask untouched) for other depths or no memory.
int MaskFromDib(MaskData* mask, const BitmapImage* image);
/// Writes 0 where the image pixel has colour `key` (0x00BBGGRR, red in the low byte) and 255 elsewhere,
/// for the image rectangle (ix, iy, width, height) in the image's coordinates (origin counts), clipped
/// to the image, placed at (mx, my) in the mask and clipped to it. 8- and 24-bit images only.
void MaskFromKey(MaskData* mask, int32_t mx, int32_t my, int32_t width, int32_t height, const BitmapImage* image,
                 int32_t ix, int32_t iy, uint32_t key);
/// As MaskFromKey, but writes 255 where the pixel differs and leaves matching bytes alone.
void MaskFromKeyAdd(MaskData* mask, int32_t mx, int32_t my, int32_t width, int32_t height,
                    const BitmapImage* image, int32_t ix, int32_t iy, uint32_t key);

// --- Combining masks ---
// Each clips the source rectangle (sx, sy, width, height) to `src`, moves it by (dx − sx, dy − sy) and
// clips it to `dst`; only the overlap is touched. Masks not already locked are locked for the call.

/// d = s.
void MaskCopy(MaskData* dst, int32_t dx, int32_t dy, int32_t width, int32_t height, MaskData* src, int32_t sx,
              int32_t sy);
/// d = M[level][s].
void MaskCopyLevel(MaskData* dst, int32_t dx, int32_t dy, int32_t width, int32_t height, MaskData* src,
                   int32_t sx, int32_t sy, uint8_t level);
/// d = max(d, s).
void MaskMax(MaskData* dst, int32_t dx, int32_t dy, int32_t width, int32_t height, MaskData* src, int32_t sx,
             int32_t sy);
/// d = min(255, d + s).
void MaskAdd(MaskData* dst, int32_t dx, int32_t dy, int32_t width, int32_t height, MaskData* src, int32_t sx,
             int32_t sy);

// --- Masks with pictures ---

/// Copies a rectangle between images through `mask` (BitmapRectCopyMask) when all three are given and
/// the mask has exactly the source's width and height; otherwise nothing.
void MaskBitmapCopy(BitmapImage* dstImage, int32_t dx, int32_t dy, int32_t width, int32_t height,
                    BitmapImage* srcImage, int32_t sx, int32_t sy, MaskData* mask);
/// Paints `colour` through the mask rectangle (mx, my, width, height) placed at (x, y) in the image's
/// coordinates: 8 bits: the low byte (an index) where the mask is ≥ 128; 24 bits: the colour
/// (0x00BBGGRR) blended by the mask byte. Other depths: nothing.
void MaskFill(BitmapImage* image, int32_t x, int32_t y, int32_t width, int32_t height, MaskData* mask,
              int32_t mx, int32_t my, uint32_t colour);

}  // namespace zek
