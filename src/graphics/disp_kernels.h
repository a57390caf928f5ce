// The one call through which the renderers run a pixel kernel: the operation chosen by the decision
// table and the clipped pointers it works on.
#pragma once
#include <cstdint>

namespace zek::disp {

/// The kernel operations the renderers choose from.
enum class KOp : uint8_t {
  // Colour into a rectangle.
  FillCopy,
  FillXor,
  FillHalf,
  FillAdd,
  FillSub,
  FillScreen,
  FillMul,
  FillChecker,
  // Picture onto the surface (keyed when KArgs::keyed).
  Normal,
  Opacity,
  Half,
  Add,
  AddOpacity,
  Sub,
  SubOpacity,
  Checker,
  // Picture through a mask.
  MaskOnOff,
  MaskAlpha,
  MaskAlphaOpacity,
  // Colour dodge: plain, with opacity, through a mask, through a mask with opacity.
  Dodge,
  DodgeOpacity,
  DodgeMask,
  DodgeMaskOpacity,
  // Colour through a mask.
  MaskColor,
};

/// Everything a kernel call needs; the rectangle is already clipped and never empty.
struct KArgs {
  KOp op = KOp::Normal;
  int dstDepth = 24;  // 8 or 24
  int srcDepth = 24;  // 8 or 24 (blits)
  uint8_t* dst = nullptr;
  int32_t dstPitch = 0;
  const uint8_t* src = nullptr;
  int32_t srcPitch = 0;
  const uint8_t* mask = nullptr;
  int32_t maskPitch = 0;
  int32_t width = 0, height = 0;
  const void* palette = nullptr;  // 8-bit sources onto 24 bits: 256 entries blue, green, red, x
  uint32_t colour = 0;            // fills and colour through a mask: 0x00RRGGBB
  uint32_t key = 0;               // 8-bit sources: low byte; 24-bit: low 24 bits
  bool keyed = false;
  int32_t phase = 0;        // checker: left + top of the clipped rectangle
  uint8_t opacity = 255;    // 1-254 for the opacity forms
  uint8_t threshold = 127;  // on/off masks
};

/// Runs one kernel.
void KernelRun(const KArgs& a);

}  // namespace zek::disp
