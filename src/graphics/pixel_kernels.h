// The pixel kernels that every composition goes through (fills, blits, masked blits, colour through a
// mask, colour dodge) and the 256 × 256 blend tables they read.
#pragma once
#include <cstdint>

#include "graphics/bitmap.h"

namespace zek {

/// A 256 × 256 byte table, row-major: entry [i][j] is at i × 256 + j.
using BlendTable = uint8_t[65536];
/// M[i][j] = i × j / 255.
extern BlendTable MulTable;
/// S[i][j] = j + i × (255 − j) / 255.
extern BlendTable ScreenTable;
/// D[i][j] = 0 for j = 0, else min(255, 256 × j / (256 − i)).
extern BlendTable DodgeTable;
/// Builds the multiply and screen tables (done at start-up; idempotent).
void BlendTablesInit();
/// Builds the dodge table (done at start-up; idempotent).
void DodgeTableInit();

/// The pixel formats of a kernel: destination depth and source depth. 8 → 24 sources go through a
/// palette of 256 entries.
enum class KernelFormats : uint8_t {
  k8 = 0,         // 8-bit destination (fills); 8-bit source onto 8-bit destination (blits)
  k24 = 1,        // 24-bit destination (fills); 24-bit source onto 24-bit destination (blits)
  k8to24 = 2,     // 8-bit source through a palette onto a 24-bit destination
};

/// The operations of `FillKernel`. 8-bit fills have copy, xor and checker; 24-bit fills every one but
/// checker. Colours are 0x00RRGGBB (8 bits: its low byte).
enum class FillOp : uint8_t {
  kCopy,      // d = c
  kXor,       // d = d ^ c
  kChecker,   // 8 bits: d = c on the pixels whose surface x + y is odd
  kHalf,      // d = (d >> 1) + (c >> 1)
  kAdd,       // d = min(255, d + c)
  kSubtract,  // d = max(0, d − c)
  kScreen,    // d = S[c][d]
  kMultiply,  // d = M[c][d]
};

/// The operations of `BlitKernel`. 8 → 8 has normal and checker; 8 → 24 and 24 → 24 every one but
/// checker.
enum class BlitOp : uint8_t {
  kNormal,           // d = s
  kOpacity,          // d = M[a][s] + M[255 − a][d]
  kChecker,          // 8 → 8: d = s on the pixels whose surface x + y is odd
  kHalf,             // d = (d >> 1) + (s >> 1)
  kAdd,              // d = min(255, d + s)
  kAddOpacity,       // d = min(255, d + M[a][s])
  kSubtract,         // d = max(0, d − s)
  kSubtractOpacity,  // d = max(0, d − M[a][s])
};

/// The variants of `MaskBlitKernel`.
enum class MaskBlitOp : uint8_t {
  kOnOff,         // d = s where m > threshold (every format)
  kAlpha,         // m = 0: unchanged; else M[m][s] + M[255 − m][d] (8 → 8 draws nothing)
  kAlphaOpacity,  // e = M[a][m]; e = 0: unchanged; else M[e][s] + M[255 − e][d] (8 → 8 draws nothing)
};

/// The variants of `DodgeKernel` (8 → 24 and 24 → 24 only).
enum class DodgeOp : uint8_t {
  kPlain,        // d = D[s][d]
  kOpacity,      // d = M[a][D[s][d]] + M[255 − a][d]; opacity 0 draws nothing
  kMask,         // m = 0: unchanged; m = 255: D[s][d]; else M[m][D[s][d]] + M[255 − m][d]
  kMaskOpacity,  // as kMask with e = M[a][m] in place of m
};

/// The extra arguments of the blit-style kernels; each variant reads only what it needs.
struct KernelExtra {
  const PaletteEntry* palette = nullptr;  // 8 → 24: the source's 256-entry palette
  bool keyed = false;                     // skip source pixels equal to the key
  uint32_t key = 0;    // 8-bit sources: its low byte (the index); 24-bit: 0x00RRGGBB (low byte = blue)
  int32_t phase = 0;   // checker: left + top of the rectangle in surface coordinates
  uint8_t opacity = 255;    // a, 1-254 for the opacity variants
  uint8_t threshold = 127;  // on/off masks: drawn where m > threshold
};

// Every kernel: rectangles of `width` pixels × `height` rows (both ≥ 1; callers clip first), rows
// top-down, each pointer advancing by its own pitch after a row. Exactly `width` pixels of each row are
// read and written; nothing outside the rectangle is touched. A combination that does not exist (an
// operation the formats lack) draws nothing and answers false.

/// Fills a rectangle of an 8- or 24-bit destination with `colour` (0x00RRGGBB) by `op`.
bool FillKernel(FillOp op, KernelFormats formats, uint8_t* dst, int32_t dstPitch, int32_t width,
                int32_t height, uint32_t colour, int32_t phase = 0);

/// Draws a source picture by `op` (keyed when extra.keyed: 8 → 8 normal and checker, and every 8 → 24
/// and 24 → 24 operation).
bool BlitKernel(BlitOp op, KernelFormats formats, uint8_t* dst, int32_t dstPitch, const uint8_t* src,
                int32_t srcPitch, int32_t width, int32_t height, const KernelExtra& extra);

/// Draws a source picture through an 8-bit mask (one byte per pixel, its own pitch).
bool MaskBlitKernel(MaskBlitOp op, KernelFormats formats, uint8_t* dst, int32_t dstPitch, const uint8_t* src,
                    int32_t srcPitch, const uint8_t* mask, int32_t maskPitch, int32_t width, int32_t height,
                    const KernelExtra& extra);

/// Blends `colour` (0x00RRGGBB) through a mask onto a 24-bit destination: m = 0 leaves the pixel, else
/// d = M[m][c] + M[255 − m][d] per channel.
void MaskColorKernel(uint8_t* dst, int32_t dstPitch, const uint8_t* mask, int32_t maskPitch, uint32_t colour,
                     int32_t width, int32_t height);

/// Colour dodge of a source picture (8 → 24 with extra.palette, or 24 → 24) onto a 24-bit destination.
/// `mask` is read only by the mask variants.
bool DodgeKernel(DodgeOp op, KernelFormats formats, uint8_t* dst, int32_t dstPitch, const uint8_t* src,
                 int32_t srcPitch, const uint8_t* mask, int32_t maskPitch, int32_t width, int32_t height,
                 const KernelExtra& extra);

}  // namespace zek
