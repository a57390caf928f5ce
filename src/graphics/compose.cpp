// Composition: SurfaceUpdate, the list walk and the renderers, which pick a kernel for each object from
// the surface depth, the source depth, the blend mode and sub-mode, the opacity, the key and the mask.
#include "graphics/compose.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/compose_cover.h"
#include "graphics/disp_internal.h"
#include "graphics/disp_kernels.h"
#include "graphics/disp_planes.h"
#include "graphics/kernel_simd.h"
#include "graphics/surface.h"
#include "platform/timing.h"

namespace zek {

using disp::KArgs;
using disp::KOp;

const uint8_t kBlendSubModeClass[18] = {2, 2, 2, 2, 1, 2, 2, 3, 1, 2, 2, 2, 2, 2, 2, 2, 2, 1};

namespace {

constexpr int kClassAdd = 1, kClassNormal = 2, kClassDodge = 3;

DispRect SurfaceRect(const ScreenSurface& s) {
  return DispRect{0, 0, s.width, s.height};
}

uint8_t* DstAt(ScreenSurface& s, int32_t x, int32_t y) {
  return s.pixels + static_cast<size_t>(y) * s.stride + static_cast<size_t>(x) * (s.depth == 24 ? 3 : 1);
}

// The part of `area` (surface coordinates) whose pixels lie inside a plane placed with its pixel (0, 0)
// at (ox, oy).
DispRect ClipToPlane(const DispRect& area, int32_t ox, int32_t oy, int32_t w, int32_t h) {
  return DispRectIntersect(area, DispRect{ox, oy, ox + w, oy + h});
}

// A sprite's or masked colour's drawing rectangle: the drawn size from its corner, inside its rectangle.
DispRect DrawRect(const DispObj& obj) {
  return DispRectIntersect(obj.rect, DispRect{obj.rect.left, obj.rect.top, obj.rect.left + obj.drawWidth,
                                              obj.rect.top + obj.drawHeight});
}

const uint8_t* PlaneAt(const disp::PlaneView& p, int32_t x, int32_t y) {
  return p.pixels + static_cast<size_t>(y) * p.stride + static_cast<size_t>(x) * (p.depth == 24 ? 3 : 1);
}

// The kernel arguments the picture draws share: the destination rectangle `r` on the surface, the
// picture read from its pixel (sx, sy), its palette, the object's colour key at the picture's depth,
// the checker phase and the object's opacity.
void PictureArgsSet(KArgs& a, ScreenSurface& s, const DispRect& r, const disp::PlaneView& p, int32_t sx,
                    int32_t sy, const DispObj& obj) {
  a.dstDepth = s.depth;
  a.srcDepth = p.depth;
  a.dst = DstAt(s, r.left, r.top);
  a.dstPitch = s.stride;
  a.src = PlaneAt(p, sx, sy);
  a.srcPitch = p.stride;
  a.width = r.Width();
  a.height = r.Height();
  a.palette = p.palette;
  a.key = p.depth == 8 ? (obj.key & 0xFF) : (obj.key & 0xFFFFFF);
  a.phase = r.left + r.top;
  a.opacity = obj.opacity;
}

#if KEST_AVX2_PATH
// Eight pixels of a 24-bit warp row at a time: the map's entries give each pixel's place in the snapshot,
// gathered four bytes a pixel, packed to three and merged into the row where the entry points inside the
// surface. A pixel whose four bytes would reach past the snapshot's end (only the last one of a surface
// whose rows have no padding) ends the run; the caller's loop takes it and the rest of the row. Answers
// the pixels done.
[[gnu::target("avx2")]] int32_t WarpRow24Avx2(uint8_t* d, const uint8_t* e, int32_t count,
                                              const uint8_t* snapshot, const ScreenSurface& s) {
  const __m256i w = _mm256_set1_epi32(s.width), h = _mm256_set1_epi32(s.height);
  const __m256i stride = _mm256_set1_epi32(s.stride);
  const __m256i lastStart = _mm256_set1_epi32(static_cast<int32_t>(s.pixelSize) - 4);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  // The three bytes of each 32-bit lane, packed to the front of its 128-bit half.
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5,
                                        6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8, e += 32, d += 24) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e));
    const __m256i sx = _mm256_and_si256(v, low16), sy = _mm256_srli_epi32(v, 16);
    const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi32(w, sx), _mm256_cmpgt_epi32(h, sy));
    const __m256i off =
        _mm256_add_epi32(_mm256_mullo_epi32(sy, stride), _mm256_add_epi32(sx, _mm256_add_epi32(sx, sx)));
    if (_mm256_movemask_epi8(_mm256_and_si256(inside, _mm256_cmpgt_epi32(off, lastStart))) != 0) break;
    const __m256i g = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(),
                                                  reinterpret_cast<const int*>(snapshot), off, inside, 1);
    const __m256i px = _mm256_shuffle_epi8(g, pack), keep = _mm256_shuffle_epi8(inside, pack);
    const __m128i pLo = _mm256_castsi256_si128(px), pHi = _mm256_extracti128_si256(px, 1);
    const __m128i kLo = _mm256_castsi256_si128(keep), kHi = _mm256_extracti128_si256(keep, 1);
    // Bytes 0-11 from the low half, 12-23 from the high one.
    const __m128i p0 = _mm_or_si128(pLo, _mm_slli_si128(pHi, 12)), p1 = _mm_srli_si128(pHi, 4);
    const __m128i k0 = _mm_or_si128(kLo, _mm_slli_si128(kHi, 12)), k1 = _mm_srli_si128(kHi, 4);
    const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i d1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_blendv_epi8(d0, p0, k0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm_blendv_epi8(d1, p1, k1));
  }
  return i;
}
#endif

}  // namespace

int SurfaceUpdate(int present, ScreenSurface* surface, const DispRect* rect, DispObj* start) {
  if (!surface) return 1;
  const plat::TimingFrameScope frame(present == 1);
  SurfaceLockHold hold(surface);  // a time-out goes on without the lock, as every caller expects
  if (surface->state & kSurfaceNoCompose) return 1;
  DispRect clip = rect ? DispRectIntersect(*rect, SurfaceRect(*surface)) : SurfaceRect(*surface);
  if (clip.Empty() || !surface->pixels) return 1;
  DispListDraw(start, clip, *surface);
  if (present == 1 && !(surface->state & kSurfaceNoPresent) && surface->target)
    SurfacePresentRect(*surface, *surface->target, clip);
  return 1;
}

namespace disp {
bool ObjectDrawable(const DispObj& obj) {
  switch (obj.type) {
    case kDispFill:
    case kDispSprt:
    case kDispTone:
    case kDispMaskColor:
      return true;
    case kDispImage:
    case kDispDib:
    case kDispBitmap:
      return obj.image != nullptr;
    default:
      return false;
  }
}

void ObjectDraw(ScreenSurface& s, const DispRect& clip, const DispObj& obj) {
  switch (obj.type) {
    case kDispFill:
      DispFillDraw(s, clip, obj);
      break;
    case kDispImage:
    case kDispDib:
    case kDispBitmap:
      if (obj.image) DispImageDraw(s, clip, obj);
      break;
    case kDispSprt:
      DispSprtDraw(s, clip, obj);
      break;
    case kDispTone:
      DispToneDraw(s, clip, obj);
      break;
    case kDispMaskColor:
      DispMaskColorDraw(s, clip, obj);
      break;
    default:
      break;
  }
}
}  // namespace disp

namespace {
void Walk(DispObj* node, DispRect& clip, ScreenSurface& s, int depth) {
  for (DispObj* n = node; n; n = n->next) {
    if (n->type == kDispNone) continue;
    // A hidden group is skipped whole, whatever its children's bits say.
    if (!DispObjShown(*n)) continue;
    if (n->type == kDispGroup) {
      if (depth < disp::kMaxGroupDepth) Walk(n->anchors, clip, s, depth + 1);
    } else if (n->type == kDispWarp) {
      DispWarpDraw(s, clip, *n);
    } else {
      disp::ObjectDraw(s, clip, *n);
    }
  }
}

// The drawable objects Walk would draw, in its order.
void Layers(const DispObj* node, int depth, std::vector<const DispObj*>& out) {
  for (const DispObj* n = node; n; n = n->next) {
    if (n->type == kDispNone || !DispObjShown(*n)) continue;
    if (n->type == kDispGroup) {
      if (depth < disp::kMaxGroupDepth) Layers(n->anchors, depth + 1, out);
    } else if (disp::ObjectDrawable(*n)) {
      out.push_back(n);
    }
  }
}

// Whether the list holds a warp object at a depth that Walk reaches (shown or not).
bool HasWarp(const DispObj* node, int depth) {
  for (const DispObj* n = node; n; n = n->next) {
    if (n->type == kDispWarp) return true;
    if (n->type == kDispGroup && depth < disp::kMaxGroupDepth && HasWarp(n->anchors, depth + 1)) return true;
  }
  return false;
}

// Rows of the surface composed together: every layer of a band is drawn while the band's pixels are
// still in the cache, so a stage of many layers costs little more memory traffic than one copy.
constexpr size_t kBandBytes = 96 * 1024;
}  // namespace

void DispListDraw(DispObj* node, DispRect& clip, ScreenSurface& surface) {
  // Every renderer but the warp draws each pixel from that pixel's layers alone, so a list without a
  // warp draws the same in horizontal bands, and a layer need not be drawn where a layer above it
  // replaces every pixel (compose_cover.cpp). The warp reads the surface anywhere and widens the clip.
  const int32_t rows = static_cast<int32_t>(
      std::max<size_t>(8, kBandBytes / std::max<size_t>(1, static_cast<size_t>(surface.stride))));
  if (clip.Height() <= rows || HasWarp(node, 0)) {
    Walk(node, clip, surface, 0);
    return;
  }
  thread_local std::vector<const DispObj*> layers;
  layers.clear();
  Layers(node, 0, layers);
  disp::BandsDraw(layers, clip, surface, rows);
}

namespace disp {
bool FillKernelPick(int surfaceDepth, const DispObj& obj, KOp& op) {
  const int mode = DispBlendMode(obj);
  if (mode == 7) return false;
  if (surfaceDepth == 24) {
    static constexpr KOp kOps[7] = {KOp::FillCopy, KOp::FillXor,    KOp::FillHalf, KOp::FillAdd,
                                    KOp::FillSub,  KOp::FillScreen, KOp::FillMul};
    op = kOps[mode];
  } else {
    op = mode == 0 ? KOp::FillCopy : mode == 1 ? KOp::FillXor : KOp::FillChecker;
  }
  return true;
}

DispRect FillArea(const ScreenSurface& s, const DispRect& clip, const DispObj& obj) {
  return DispRectIntersect(DispRectIntersect(clip, SurfaceRect(s)), obj.rect);
}
bool ImageKernelPick(int surfaceDepth, int pictureDepth, const DispObj& obj, KOp& op) {
  const int mode = DispBlendMode(obj);
  const uint8_t alpha = obj.opacity;
  if (surfaceDepth == 8) {
    if (pictureDepth != 8) return false;
    if (mode == 0)
      op = KOp::Normal;
    else if (mode >= 2 && mode <= 4)
      op = KOp::Checker;
    else
      return false;
    return true;
  }
  switch (mode) {
    case 0:
      if (alpha == 0) return false;
      op = alpha == 255 ? KOp::Normal : KOp::Opacity;
      return true;
    case 2:
      op = KOp::Half;
      return true;
    case 3:
      if (alpha == 0) return false;
      op = alpha == 255 ? KOp::Add : KOp::AddOpacity;
      return true;
    case 4:
      if (alpha == 0) return false;
      op = alpha == 255 ? KOp::Sub : KOp::SubOpacity;
      return true;
    default:
      return false;
  }
}

DispRect ImageArea(const ScreenSurface& s, const DispRect& clip, const DispObj& obj,
                   const disp::PlaneView& p) {
  const DispRect r = DispRectIntersect(DispRectIntersect(clip, SurfaceRect(s)), obj.rect);
  return ClipToPlane(r, obj.rect.left, obj.rect.top, p.width, p.height);
}

bool SprtKernelPick(int surfaceDepth, int pictureDepth, const DispObj& obj, bool hasMask, SprtChoice& c) {
  if (surfaceDepth == 8 && pictureDepth != 8) return false;
  const int mode = DispBlendMode(obj);
  const uint8_t alpha = obj.opacity;
  const bool keyOn = (obj.flags & kDispKeyOn) != 0;
  const bool onOff = (obj.flags & kDispMaskOnOff) != 0;
  c = SprtChoice{};
  if (surfaceDepth == 8) {
    if (!hasMask) {
      c.op = (mode >= 2 && mode <= 4) ? KOp::Checker : KOp::Normal;
      c.keyed = keyOn;
    } else {
      if (!onOff) return false;
      c.op = KOp::MaskOnOff;
      c.useMask = true;
    }
  } else if (mode == 2) {
    c.op = KOp::Half;
    c.keyed = keyOn;
  } else if (mode == 3 || mode == 4) {
    if (alpha == 0) return false;
    c.op =
        mode == 3 ? (alpha == 255 ? KOp::Add : KOp::AddOpacity) : (alpha == 255 ? KOp::Sub : KOp::SubOpacity);
    c.keyed = keyOn;
  } else if (mode != 5) {
    if (alpha == 0) return false;
    if (!hasMask) {
      c.op = alpha == 255 ? KOp::Normal : KOp::Opacity;
      c.keyed = keyOn;
    } else {
      c.op = alpha == 255 ? (onOff ? KOp::MaskOnOff : KOp::MaskAlpha) : KOp::MaskAlphaOpacity;
      c.useMask = true;
    }
  } else {
    if (obj.subMode > kDispSubModeMax || alpha == 0) return false;
    const int cls = kBlendSubModeClass[obj.subMode];
    if (!hasMask) {
      if (cls == kClassAdd)
        c.op = alpha == 255 ? KOp::Add : KOp::AddOpacity;
      else if (cls == kClassDodge)
        c.op = alpha == 255 ? KOp::Dodge : KOp::DodgeOpacity;
      else if (cls == kClassNormal)
        c.op = alpha == 255 ? KOp::Normal : KOp::Opacity;
      else
        return false;
    } else {
      if (cls == kClassDodge)
        c.op = alpha == 255 ? KOp::DodgeMask : KOp::DodgeMaskOpacity;
      else
        c.op = alpha == 255 ? KOp::MaskAlpha : KOp::MaskAlphaOpacity;
      c.useMask = true;
    }
  }
  return true;
}

// The drawing rectangle starts at the object's corner and is the drawn size, kept inside the object's
// rectangle (which redraws cover), the picture and the mask when it is read, whatever sizes and offsets
// the object was given.
DispRect SprtArea(const ScreenSurface& s, const DispRect& clip, const DispObj& obj, const disp::PlaneView& p,
                  const disp::PlaneView* mask) {
  DispRect r = DispRectIntersect(DispRectIntersect(clip, SurfaceRect(s)), DrawRect(obj));
  r = ClipToPlane(r, obj.rect.left - obj.u, obj.rect.top - obj.v, p.width, p.height);
  if (mask) r = ClipToPlane(r, obj.rect.left - obj.mu, obj.rect.top - obj.mv, mask->width, mask->height);
  return r;
}

}  // namespace disp

void DispFillDraw(ScreenSurface& s, const DispRect& clip, const DispObj& obj) {
  if (s.depth != 8 && s.depth != 24) return;
  const DispRect r = disp::FillArea(s, clip, obj);
  if (r.Empty()) return;
  KArgs a;
  if (!disp::FillKernelPick(s.depth, obj, a.op)) return;
  a.dstDepth = s.depth;
  a.dst = DstAt(s, r.left, r.top);
  a.dstPitch = s.stride;
  a.width = r.Width();
  a.height = r.Height();
  a.colour = obj.colour;
  a.phase = r.left + r.top;
  disp::KernelRun(a);
}

void DispImageDraw(ScreenSurface& s, const DispRect& clip, const DispObj& obj) {
  if (s.depth != 8 && s.depth != 24) return;
  disp::PictureLock pic(obj.image);
  const disp::PlaneView& p = pic.view;
  if (!p.pixels || (p.depth != 8 && p.depth != 24)) return;
  const DispRect r = disp::ImageArea(s, clip, obj, p);
  if (r.Empty()) return;
  KArgs a;
  a.keyed = (obj.flags & kDispKeyOn) != 0;
  if (!disp::ImageKernelPick(s.depth, p.depth, obj, a.op)) return;
  PictureArgsSet(a, s, r, p, r.left - obj.rect.left, r.top - obj.rect.top, obj);
  disp::KernelRun(a);
}

void DispSprtDraw(ScreenSurface& s, const DispRect& clip, const DispObj& obj) {
  if (s.depth != 8 && s.depth != 24) return;
  disp::PictureLock pic(obj.image);
  const disp::PlaneView& p = pic.view;
  if (!p.pixels || (p.depth != 8 && p.depth != 24)) return;
  disp::SprtChoice c;
  if (!disp::SprtKernelPick(s.depth, p.depth, obj, disp::MaskHasMemory(obj.mask), c)) return;
  KArgs a;
  a.op = c.op;
  a.keyed = c.keyed;
  disp::MaskLock mk(c.useMask ? obj.mask : nullptr);
  if (c.useMask && !mk.view.pixels) return;
  const DispRect r = disp::SprtArea(s, clip, obj, p, c.useMask ? &mk.view : nullptr);
  if (r.Empty()) return;
  const int32_t ox = r.left - obj.rect.left, oy = r.top - obj.rect.top;
  PictureArgsSet(a, s, r, p, obj.u + ox, obj.v + oy, obj);
  if (c.useMask) {
    a.mask = PlaneAt(mk.view, obj.mu + ox, obj.mv + oy);
    a.maskPitch = mk.view.stride;
  }
  a.threshold = 127;
  disp::KernelRun(a);
}

void DispToneDraw(ScreenSurface& s, const DispRect& clip, const DispObj& obj) {
  if (s.depth != 24) return;
  const DispRect r = DispRectIntersect(DispRectIntersect(clip, SurfaceRect(s)), obj.rect);
  if (r.Empty()) return;
  const uint16_t* lb = disp::LumaBlue();
  const uint16_t* lg = disp::LumaGreen();
  const uint16_t* lr = disp::LumaRed();
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* d = DstAt(s, r.left, y);
    for (int32_t x = r.left; x < r.right; ++x, d += 3) {
      const uint8_t* e = obj.table + 4 * ((lb[d[0]] + lg[d[1]] + lr[d[2]]) >> 8);
      d[0] = e[0];
      d[1] = e[1];
      d[2] = e[2];
    }
  }
}

void DispMaskColorDraw(ScreenSurface& s, const DispRect& clip, const DispObj& obj) {
  if (s.depth != 24) return;
  disp::MaskLock mk(obj.mask);
  if (!mk.view.pixels) return;
  // Drawn from the mask's drawn size, which keeps the reads inside the mask.
  const DispRect drawRect = DrawRect(obj);
  DispRect r = DispRectIntersect(DispRectIntersect(clip, SurfaceRect(s)), drawRect);
  r = ClipToPlane(r, obj.rect.left - obj.mu, obj.rect.top - obj.mv, mk.view.width, mk.view.height);
  if (r.Empty()) return;
  KArgs a;
  a.op = KOp::MaskColor;
  a.dstDepth = 24;
  a.dst = DstAt(s, r.left, r.top);
  a.dstPitch = s.stride;
  a.mask = PlaneAt(mk.view, obj.mu + r.left - obj.rect.left, obj.mv + r.top - obj.rect.top);
  a.maskPitch = mk.view.stride;
  a.width = r.Width();
  a.height = r.Height();
  a.colour = obj.colour;
  disp::KernelRun(a);
}

void DispWarpDraw(ScreenSurface& s, DispRect& clip, DispObj& obj) {
  if (s.depth != 8 && s.depth != 24) return;
  disp::WarpLock wl(obj.map);
  const disp::PlaneView& m = wl.view;
  if (!m.pixels || !obj.snapshot) return;
  const int bpp = s.depth == 24 ? 3 : 1;
  // The snapshot must still match the surface it was taken from.
  if (obj.warpWidth != s.width || obj.warpHeight != s.height || obj.snapStride != s.stride ||
      obj.snapSize < s.pixelSize)
    return;
  const DispRect r = DispRectIntersect(DispRectIntersect(clip, SurfaceRect(s)), obj.rect);
  if (!r.Empty()) {
    for (int32_t y = r.top; y < r.bottom; ++y)
      memcpy(obj.snapshot + static_cast<size_t>(y) * s.stride + static_cast<size_t>(r.left) * bpp,
             DstAt(s, r.left, y), static_cast<size_t>(r.Width()) * bpp);
  }
  const DispRect all =
      DispRectIntersect(obj.rect, DispRect{0, 0, std::min(s.width, m.width), std::min(s.height, m.height)});
  for (int32_t y = all.top; y < all.bottom; ++y) {
    const uint8_t* e = m.pixels + static_cast<size_t>(y) * m.stride + static_cast<size_t>(all.left) * 4;
    uint8_t* d = DstAt(s, all.left, y);
    int32_t x = all.left;
#if KEST_AVX2_PATH
    if (bpp == 3 && KernelHaveAvx2()) {
      const int32_t done = WarpRow24Avx2(d, e, all.right - x, obj.snapshot, s);
      x += done;
      e += 4 * static_cast<size_t>(done);
      d += 3 * static_cast<size_t>(done);
    }
#endif
    for (; x < all.right; ++x, e += 4, d += bpp) {
      const uint32_t sx = e[0] | (e[1] << 8), sy = e[2] | (e[3] << 8);
      // 0xFFFF keeps the pixel; so does an entry that points outside the surface.
      if (sx >= static_cast<uint32_t>(s.width) || sy >= static_cast<uint32_t>(s.height)) continue;
      const uint8_t* p = obj.snapshot + static_cast<size_t>(sy) * s.stride + static_cast<size_t>(sx) * bpp;
      d[0] = p[0];
      if (bpp == 3) {
        d[1] = p[1];
        d[2] = p[2];
      }
    }
  }
  clip = SurfaceRect(s);
}

}  // namespace zek
