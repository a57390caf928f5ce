// Maps the renderers' kernel choice onto the pixel kernels.
#include "graphics/disp_kernels.h"

#include "graphics/pixel_kernels.h"

namespace zek::disp {

void KernelRun(const KArgs& a) {
  KernelExtra x;
  x.palette = reinterpret_cast<const PaletteEntry*>(a.palette);
  x.keyed = a.keyed;
  x.key = a.key;
  x.phase = a.phase;
  x.opacity = a.opacity;
  x.threshold = a.threshold;
  const KernelFormats dstFmt = a.dstDepth == 24 ? KernelFormats::k24 : KernelFormats::k8;
  const KernelFormats blitFmt = a.dstDepth == 8 ? KernelFormats::k8
                                : a.srcDepth == 8 ? KernelFormats::k8to24
                                                  : KernelFormats::k24;
  auto fill = [&](FillOp op) { FillKernel(op, dstFmt, a.dst, a.dstPitch, a.width, a.height, a.colour, a.phase); };
  auto blit = [&](BlitOp op) {
    BlitKernel(op, blitFmt, a.dst, a.dstPitch, a.src, a.srcPitch, a.width, a.height, x);
  };
  auto maskBlit = [&](MaskBlitOp op) {
    MaskBlitKernel(op, blitFmt, a.dst, a.dstPitch, a.src, a.srcPitch, a.mask, a.maskPitch, a.width, a.height, x);
  };
  auto dodge = [&](DodgeOp op) {
    DodgeKernel(op, blitFmt, a.dst, a.dstPitch, a.src, a.srcPitch, a.mask, a.maskPitch, a.width, a.height, x);
  };
  switch (a.op) {
    case KOp::FillCopy: fill(FillOp::kCopy); break;
    case KOp::FillXor: fill(FillOp::kXor); break;
    case KOp::FillHalf: fill(FillOp::kHalf); break;
    case KOp::FillAdd: fill(FillOp::kAdd); break;
    case KOp::FillSub: fill(FillOp::kSubtract); break;
    case KOp::FillScreen: fill(FillOp::kScreen); break;
    case KOp::FillMul: fill(FillOp::kMultiply); break;
    case KOp::FillChecker: fill(FillOp::kChecker); break;
    case KOp::Normal: blit(BlitOp::kNormal); break;
    case KOp::Opacity: blit(BlitOp::kOpacity); break;
    case KOp::Half: blit(BlitOp::kHalf); break;
    case KOp::Add: blit(BlitOp::kAdd); break;
    case KOp::AddOpacity: blit(BlitOp::kAddOpacity); break;
    case KOp::Sub: blit(BlitOp::kSubtract); break;
    case KOp::SubOpacity: blit(BlitOp::kSubtractOpacity); break;
    case KOp::Checker: blit(BlitOp::kChecker); break;
    case KOp::MaskOnOff: maskBlit(MaskBlitOp::kOnOff); break;
    case KOp::MaskAlpha: maskBlit(MaskBlitOp::kAlpha); break;
    case KOp::MaskAlphaOpacity: maskBlit(MaskBlitOp::kAlphaOpacity); break;
    case KOp::Dodge: dodge(DodgeOp::kPlain); break;
    case KOp::DodgeOpacity: dodge(DodgeOp::kOpacity); break;
    case KOp::DodgeMask: dodge(DodgeOp::kMask); break;
    case KOp::DodgeMaskOpacity: dodge(DodgeOp::kMaskOpacity); break;
    case KOp::MaskColor: MaskColorKernel(a.dst, a.dstPitch, a.mask, a.maskPitch, a.colour, a.width, a.height); break;
  }
}

}  // namespace zek::disp
