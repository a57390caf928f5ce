// The cross-fade compositor: fade pictures (colour and alpha), the over composition of sprites into
// them, the mix of the old and new pictures into the page that is not shown, and the page flips.
#include "graphics/cross_fade.h"

#include <algorithm>
#include <cstring>

#include "graphics/bitmap_access.h"
#include "graphics/compose.h"
#include "graphics/disp_planes.h"
#include "graphics/pixel_kernels.h"
#include "graphics/surface.h"
#include "platform/clock.h"
#include "platform/memblock.h"
#include "platform/timing.h"

namespace zek {

namespace {

// --- Over composition tables ---
// For a source alpha a (1-254) onto a picture alpha t, the over formula's colour weight
// k = 255a / (a + M[255 − a][t]) and its new alpha t' = 255 − M[255 − a][255 − t] depend on (a, t) only,
// so both are read from tables made once. Row a = 0 holds k = 0 and t' = t (nothing changes), which
// the kernels skip anyway; at t = 0 the tables give k = 255, t' = a, at t = 255 k = a, t' = 255, at
// a = 255 k = 255, t' = 255: the special cases of the formula fall out of the same two reads.
struct OverTables {
  // Each value is a truncated integer: a = 128 onto t = 128 gives below = 63, k = 32640 / 191 =
  // 170 and t' = 255 - 63 = 192.
  uint8_t weight[65536];  // [a × 256 + t] = k
  uint8_t alpha[65536];   // [a × 256 + t] = t'
  OverTables() {
    for (int a = 0; a < 256; ++a)
      for (int t = 0; t < 256; ++t) {
        const int i = a * 256 + t;
        if (a == 0) {
          weight[i] = 0;
          alpha[i] = static_cast<uint8_t>(t);
          continue;
        }
        // The part of the picture's alpha that still shows through the source. With a at least 1
        // the divisor below cannot be zero, and with below at least 0 the weight cannot pass 255.
        const int below = (255 - a) * t / 255;
        weight[i] = static_cast<uint8_t>((255 * a) / (a + below));
        alpha[i] = static_cast<uint8_t>(255 - (255 - a) * (255 - t) / 255);
      }
  }
};

const OverTables& Over() {
  // Built on the first call and then shared; the language makes the initialisation of a local
  // static run once even when several threads arrive together.
  static const OverTables tables;
  return tables;
}

const uint8_t* MulRow(int i) {
  // Callers fix one factor for a whole loop and index the returned 256 bytes with the other.
  return MulTable + static_cast<size_t>(i) * 256;
}

// --- Plane access ---

// A fade picture's alpha plane for one operation: locked here when the record is not, unlocked after;
// its geometry is checked against the block.
class AlphaAccess {
 public:
  // Any failed check leaves p_ null, which Ok() reports. Null is accepted too, since PictureAccess
  // passes it for a picture that is not ready.
  explicit AlphaAccess(MaskData* m) : m_(m) {
    if (!m || !m->memory || m->width <= 0 || m->height <= 0 || m->pitch < static_cast<uint32_t>(m->width))
      return;
    // The product is taken in 64 bits because pitch times height can pass 32 bits. Clear and copy
    // work on size bytes as one block, so size itself is held against the real memory block.
    if (uint64_t{m->pitch} * static_cast<uint64_t>(m->height) > m->size || plat::MemSize(m->memory) < m->size)
      return;
    p_ = m->pixels;
    // A record that already has its pixels is used as it is. here_ is set only when this object
    // took the lock, so the destructor leaves an earlier lock in place.
    if (!p_) {
      p_ = MaskLock(m);
      here_ = p_ != nullptr;
    }
  }
  ~AlphaAccess() {
    if (here_) MaskUnlock(m_);
  }
  // A copy would carry here_ along and unlock the same plane twice.
  AlphaAccess(const AlphaAccess&) = delete;
  AlphaAccess& operator=(const AlphaAccess&) = delete;
  bool Ok() const { return p_ != nullptr; }
  uint8_t* Bytes() const { return p_; }
  uint8_t* Row(int32_t y) const { return p_ + static_cast<size_t>(y) * m_->pitch; }
  int32_t Pitch() const { return static_cast<int32_t>(m_->pitch); }
  uint32_t Size() const { return m_->size; }

 private:
  MaskData* m_;
  uint8_t* p_ = nullptr;
  bool here_ = false;
};

bool Ready(const FadePicture* p) {
  // Also the null check for the functions below. The 24-bit test backs the fixed three bytes per
  // pixel used throughout.
  return p && (p->flags & kFadeReady) && p->colour.header.bitCount == 24;
}

// Both planes of a ready fade picture, locked for one operation.
struct PictureAccess {
  explicit PictureAccess(FadePicture* p)
      : colour(Ready(p) ? &p->colour : nullptr), alpha(Ready(p) ? &p->alpha : nullptr) {}
  // Both planes are needed, so callers test this once before they touch either of them.
  bool Ok() const { return colour.Ok() && alpha.Ok(); }
  BitmapAccess colour;
  AlphaAccess alpha;
};

// The pixels every plane of the three pictures covers.
void SharedSize(const FadePicture* a, const FadePicture* b, int32_t& w, int32_t& h) {
  // Colour and alpha planes carry their own sizes, so the smallest of all four bounds a loop that
  // walks them together.
  w = std::min({a->colour.width, a->alpha.width, b->colour.width, b->alpha.width});
  h = std::min({a->colour.height, a->alpha.height, b->colour.height, b->alpha.height});
}

// --- Over kernels ---
// One row of width pixels: d the picture's colours, t its alphas, s the source pixels (through `pal`
// for 8-bit sources), m the mask (when kMask), p the opacity (when kOpacity).

template <bool kPal>
inline void SourceOf(const uint8_t* s, int32_t x, const PaletteEntry* pal, uint8_t out[3]) {
  // A palette entry is written out as blue, green, red, the byte order of the 24-bit rows, so the
  // blend needs no second version for 8-bit sources.
  if constexpr (kPal) {
    const PaletteEntry& e = pal[s[x]];
    out[0] = e.blue;
    out[1] = e.green;
    out[2] = e.red;
  } else {
    out[0] = s[3 * x];
    out[1] = s[3 * x + 1];
    out[2] = s[3 * x + 2];
  }
}

template <bool kPal>
void OverRowCopy(uint8_t* d, uint8_t* t, const uint8_t* s, int32_t width, const PaletteEntry* pal) {
  // An opaque source replaces whatever was there, so neither the old colour nor the old alpha is
  // read, and the alpha becomes 255 across the row.
  if constexpr (kPal) {
    for (int32_t x = 0; x < width; ++x) {
      const PaletteEntry& e = pal[s[x]];
      d[3 * x] = e.blue;
      d[3 * x + 1] = e.green;
      d[3 * x + 2] = e.red;
    }
  } else {
    memcpy(d, s, static_cast<size_t>(width) * 3);
  }
  memset(t, 255, static_cast<size_t>(width));
}

template <bool kPal, bool kMask, bool kOpacity>
void OverRow(uint8_t* d, uint8_t* t, const uint8_t* s, const uint8_t* m, int32_t width,
             const PaletteEntry* pal, uint8_t p) {
  // The source alpha of a pixel is the mask byte, the opacity, or the mask byte scaled by the
  // opacity. The version with neither mask nor opacity is not used here: OverChoose sends that
  // case to OverRowCopyFn.
  const OverTables& ot = Over();
  const uint8_t* mp = MulRow(p);
  for (int32_t x = 0; x < width; ++x) {
    uint8_t a;
    if constexpr (kMask)
      a = kOpacity ? mp[m[x]] : m[x];
    else
      a = p;
    // Nothing is laid over this pixel, so its colour and alpha stay, and the source is not looked
    // up.
    if (a == 0) continue;
    uint8_t src[3];
    SourceOf<kPal>(s, x, pal, src);
    uint8_t* dp = d + 3 * x;
    const uint8_t tv = t[x];
    // Under alpha 0 the stored colour means nothing and must not leak into the blend, so it is
    // replaced whole. This is why FadePictureClear can zero the alpha plane alone.
    if (a == 255 || tv == 0) {
      dp[0] = src[0];
      dp[1] = src[1];
      dp[2] = src[2];
      t[x] = a;  // 255 over anything, or a over nothing
      continue;
    }
    // The two weights add up to 255. With a = 128 and tv = 128, k is 170 and the rest 85, so a
    // source byte of 200 over 100 gives about 166, and the alpha becomes 192.
    const int i = a * 256 + tv;
    const uint8_t k = ot.weight[i];
    const uint8_t* mk = MulRow(k);
    const uint8_t* mr = MulRow(255 - k);
    dp[0] = static_cast<uint8_t>(mk[src[0]] + mr[dp[0]]);
    dp[1] = static_cast<uint8_t>(mk[src[1]] + mr[dp[1]]);
    dp[2] = static_cast<uint8_t>(mk[src[2]] + mr[dp[2]]);
    t[x] = ot.alpha[i];
  }
}

using OverRowFn = void (*)(uint8_t*, uint8_t*, const uint8_t*, const uint8_t*, int32_t, const PaletteEntry*,
                           uint8_t);

template <bool kPal>
void OverRowCopyFn(uint8_t* d, uint8_t* t, const uint8_t* s, const uint8_t*, int32_t w,
                   const PaletteEntry* pal, uint8_t) {
  // Gives the plain copy the signature of OverRowFn; the mask and the opacity are dropped because
  // OverChoose picks it only without a mask and at opacity 255.
  OverRowCopy<kPal>(d, t, s, w, pal);
}

OverRowFn OverChoose(bool pal, bool mask, uint8_t opacity) {
  // Opacity 255 changes nothing, so a masked sprite at 255 uses its mask bytes directly. Opacity 0
  // does not get this far: CrossFadeSprtCompose returns before it.
  const bool op = opacity != 255;
  if (!mask && !op) return pal ? OverRowCopyFn<true> : OverRowCopyFn<false>;
  if (!mask) return pal ? OverRow<true, false, true> : OverRow<false, false, true>;
  if (!op) return pal ? OverRow<true, true, false> : OverRow<false, true, false>;
  return pal ? OverRow<true, true, true> : OverRow<false, true, true>;
}

void FadeZero(FadePicture* p) {
  // Only resets the record and frees nothing, so planes it still owns have to be released first,
  // as FadePictureFree does.
  p->flags = 0;
  memset(static_cast<void*>(&p->colour), 0, sizeof p->colour);
  p->alpha = MaskData{};
}

}  // namespace

// --- Fade pictures ---

int FadePictureCreate(int32_t width, int32_t height, FadePicture* picture) {
  if (!picture) return 0;
  // Done before the size check, so that a refused call still leaves a record that FadePictureFree
  // accepts. Planes the record held before are forgotten, not freed.
  FadeZero(picture);
  if (width <= 0 || height <= 0) return 0;
  if (BitmapCreate(0, 24, width, height, nullptr, 0, &picture->colour)) picture->flags |= kFadeColourMade;
  if (MaskCreate(&picture->alpha, width, height, 0)) picture->flags |= kFadeAlphaMade;
  // Both planes are attempted before the test. If only one was made, its bit alone is set and
  // FadePictureFree releases just that one.
  if ((picture->flags & (kFadeColourMade | kFadeAlphaMade)) != (kFadeColourMade | kFadeAlphaMade)) {
    FadePictureFree(picture);
    return 0;
  }
  // Set last, so Ready() does not accept a picture with one plane missing.
  picture->flags |= kFadeReady;
  return 1;
}

void FadePictureFree(FadePicture* picture) {
  if (!picture) return;
  // The bits decide what is released and FadeZero clears them, so a second call on the same
  // picture does nothing.
  if (picture->flags & kFadeColourMade) BitmapFree(&picture->colour);
  if (picture->flags & kFadeAlphaMade) MaskFree(&picture->alpha);
  FadeZero(picture);
}

int FadePictureClear(FadePicture* picture) {
  if (!Ready(picture)) return 0;
  AlphaAccess a(&picture->alpha);
  if (!a.Ok()) return 0;
  // The colour bytes stay as they are, because OverRow replaces the colour wherever the alpha is
  // 0. The flags are not touched either.
  memset(a.Bytes(), 0, a.Size());
  return 1;
}

int FadePictureCopy(FadePicture* dst, FadePicture* src) {
  if (!Ready(dst) || !Ready(src)) return 0;
  // Must come before the copies, since memcpy may not be given overlapping memory.
  if (dst == src) return 1;
  PictureAccess d(dst), s(src);
  if (!d.Ok() || !s.Ok()) return 0;
  // Planes are copied as whole blocks, the smaller size setting the limit. Rows line up only when
  // both pictures have the same row layout, as pictures made with one size do.
  memcpy(d.colour.Row(0), s.colour.Row(0), std::min(dst->colour.pixelBytes, src->colour.pixelBytes));
  memcpy(d.alpha.Bytes(), s.alpha.Bytes(), std::min(d.alpha.Size(), s.alpha.Size()));
  return 1;
}

int FadePictureCopyLevel(FadePicture* dst, uint8_t level, FadePicture* src) {
  if (!Ready(dst) || !Ready(src)) return 0;
  PictureAccess d(dst), s(src);
  if (!d.Ok() || !s.Ok()) return 0;
  // The same picture may be passed twice: the colours are then already in place and only the alpha
  // is scaled, byte by byte, which works in place.
  if (dst != src)
    memcpy(d.colour.Row(0), s.colour.Row(0), std::min(dst->colour.pixelBytes, src->colour.pixelBytes));
  const uint8_t* ml = MulRow(level);
  uint8_t* da = d.alpha.Bytes();
  const uint8_t* sa = s.alpha.Bytes();
  const uint32_t n = std::min(d.alpha.Size(), s.alpha.Size());
  // Fades by alpha and keeps the colours: at level 64 an alpha of 255 becomes 64.
  for (uint32_t i = 0; i < n; ++i) da[i] = ml[sa[i]];
  return 1;
}

int FadePictureMix(FadePicture* dst, uint8_t level, FadePicture* newPicture, FadePicture* oldPicture) {
  if (!Ready(dst) || !Ready(newPicture) || !Ready(oldPicture)) return 0;
  PictureAccess d(dst), n(newPicture), o(oldPicture);
  if (!d.Ok() || !n.Ok() || !o.Ok()) return 0;
  // The loop covers only what all three pictures share, so the sizes are cut down in two steps,
  // each against dst.
  int32_t w, h, w2, h2;
  SharedSize(dst, newPicture, w, h);
  SharedSize(dst, oldPicture, w2, h2);
  w = std::min(w, w2);
  h = std::min(h, h2);
  // level is the share of the new picture and 255 - level that of the old one.
  const uint8_t* ml = MulRow(level);
  const uint8_t* mi = MulRow(255 - level);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* dc = d.colour.Row(y);
    uint8_t* da = d.alpha.Row(y);
    const uint8_t* nc = n.colour.Row(y);
    const uint8_t* na = n.alpha.Row(y);
    const uint8_t* oc = o.colour.Row(y);
    const uint8_t* oa = o.alpha.Row(y);
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t nv = na[x], ov = oa[x];
      // Where both pictures have something, colours and alphas are mixed alike: at level 64, new
      // 200 and old 100 give 50 + 75, about 125.
      if (nv && ov) {
        dc[3 * x] = static_cast<uint8_t>(ml[nc[3 * x]] + mi[oc[3 * x]]);
        dc[3 * x + 1] = static_cast<uint8_t>(ml[nc[3 * x + 1]] + mi[oc[3 * x + 1]]);
        dc[3 * x + 2] = static_cast<uint8_t>(ml[nc[3 * x + 2]] + mi[oc[3 * x + 2]]);
        da[x] = static_cast<uint8_t>(ml[nv] + mi[ov]);
      } else if (nv) {
        // With only one picture present its colour is taken whole and just the alpha is scaled.
        // Mixing in the colour bytes of an empty pixel would tint the edge.
        memcpy(dc + 3 * x, nc + 3 * x, 3);
        da[x] = ml[nv];
      } else if (ov) {
        memcpy(dc + 3 * x, oc + 3 * x, 3);
        da[x] = mi[ov];
      }
    }
  }
  return 1;
}

// --- Composition into a fade picture ---

int CrossFadeSprtCompose(int32_t width, int32_t height, uint8_t* colour, int32_t colourStride, uint8_t* alpha,
                         int32_t alphaStride, int32_t ox, int32_t oy, DispObj* sprite) {
  if (!sprite || sprite->type != kDispSprt || !colour || !alpha || width <= 0 || height <= 0) return 0;
  // Answers 0, so CrossFadeDraw does not mark the picture as having content.
  if (sprite->opacity == 0) return 0;
  disp::PictureLock pic(sprite->image);
  const disp::PlaneView& p = pic.view;
  if (!p.pixels || (p.depth != 8 && p.depth != 24)) return 0;
  // ox and oy say how far into the sprite the drawn area begins, and u and v where the sprite
  // begins in its picture. The sums are 64-bit so that they cannot wrap.
  const int64_t sx = int64_t{ox} + sprite->u, sy = int64_t{oy} + sprite->v;
  // A start outside the picture is refused, not clipped. Past this test at least one column and
  // one row remain.
  if (sx < 0 || sy < 0 || sx >= p.width || sy >= p.height) return 0;
  int64_t w = std::min<int64_t>(width, p.width - sx), h = std::min<int64_t>(height, p.height - sy);
  const bool hasMask = disp::MaskHasMemory(sprite->mask);
  disp::MaskLock mk(hasMask ? sprite->mask : nullptr);
  int64_t mx = 0, my = 0;
  if (hasMask) {
    // A mask that exists but cannot be locked stops the draw; going on would paint the sprite
    // without its shape.
    if (!mk.view.pixels) return 0;
    // The mask has its own origin, apart from that of the picture: with ox = 10 and mu = 5 the
    // first mask column read is 15. The size is then cut to the mask as well.
    mx = int64_t{ox} + sprite->mu;
    my = int64_t{oy} + sprite->mv;
    if (mx < 0 || my < 0 || mx >= mk.view.width || my >= mk.view.height) return 0;
    w = std::min<int64_t>(w, mk.view.width - mx);
    h = std::min<int64_t>(h, mk.view.height - my);
  }
  const int bpp = p.depth / 8;
  // Chosen once for the whole draw, so the row loop makes one indirect call a row and no per-pixel
  // decision.
  const OverRowFn row = OverChoose(p.depth == 8, hasMask, sprite->opacity);
  for (int64_t r = 0; r < h; ++r) {
    const uint8_t* s = p.pixels + static_cast<size_t>(sy + r) * p.stride + static_cast<size_t>(sx) * bpp;
    const uint8_t* m =
        hasMask ? mk.view.pixels + static_cast<size_t>(my + r) * mk.view.stride + static_cast<size_t>(mx)
                : nullptr;
    row(colour + static_cast<ptrdiff_t>(r) * colourStride, alpha + static_cast<ptrdiff_t>(r) * alphaStride, s,
        m, static_cast<int32_t>(w), p.palette, sprite->opacity);
  }
  return 1;
}

int CrossFadeDraw(const DispRect* area, FadePicture* picture, DispObj* object) {
  if (!area || !object || !Ready(picture)) return 0;
  // The picture covers the area from its corner, as far as both of its planes reach.
  const int32_t pw = std::min(picture->colour.width, picture->alpha.width);
  const int32_t ph = std::min(picture->colour.height, picture->alpha.height);
  // The corner plus the picture size is summed in 64 bits before the minimum. An area from 100 to
  // 500 with a picture 300 wide gives a place from 100 to 400.
  const DispRect place{area->left, area->top,
                       static_cast<int32_t>(std::min<int64_t>(area->right, int64_t{area->left} + pw)),
                       static_cast<int32_t>(std::min<int64_t>(area->bottom, int64_t{area->top} + ph))};
  const DispRect r = DispRectIntersect(place, object->rect);
  if (r.Empty()) return 0;
  int done = 0;
  if (object->type == kDispSprt) {
    PictureAccess pa(picture);
    if (!pa.Ok()) return 0;
    // From screen to picture coordinates. With the area at 100 and the object at 130, px is 30 and
    // the colour starts 90 bytes into the row; with the object at 80, px is 0 and the sprite is
    // read from its column 20.
    const int32_t px = r.left - area->left, py = r.top - area->top;
    uint8_t* c = pa.colour.Row(py) + static_cast<size_t>(px) * 3;
    uint8_t* a = pa.alpha.Row(py) + px;
    done = CrossFadeSprtCompose(r.Width(), r.Height(), c, picture->colour.stride, a, pa.alpha.Pitch(),
                                r.left - object->rect.left, r.top - object->rect.top, object);
  } else if (object->type == kDispMaskColor) {
    done = 1;  // accepted; a colour through a mask adds nothing to a fade picture
  }
  // CrossFadeMix reads this bit to choose between mixing, copying and clearing.
  if (done) picture->flags |= kFadeHasContent;
  return done;
}

// --- Cross-fade ---

namespace {

void CrossFadeZero(CrossFade* cf) {
  cf->flags = 0;
  cf->x = cf->y = cf->width = cf->height = 0;
  cf->area = DispRect{};
  cf->nextPage = 0;
  // -1 means that no page has been shown yet; CrossFadeFlip then has nothing to hide.
  cf->shownPage = -1;
  cf->node = nullptr;
  cf->surface = nullptr;
  for (int i = 0; i < 2; ++i) {
    cf->pageSprite[i] = DispObj{};
    FadeZero(&cf->page[i]);
  }
  FadeZero(&cf->oldPicture);
  FadeZero(&cf->newPicture);
}

// Takes the page sprites out of the list (under one hold of the surface lock) and releases them. False,
// with nothing changed, when the lock could not be had.
bool SpritesRelease(CrossFade* cf) {
  SurfaceLockHold hold(cf->node ? cf->surface : nullptr);
  if (!hold.Held()) return false;
  for (int i = 1; i >= 0; --i) {
    DispObj* s = &cf->pageSprite[i];
    // A failed unlink stops here, and CrossFadeFree then keeps the pictures, which a sprite still
    // in the list would go on using. Unlinking comes before the release for the same reason.
    if (DispObjIsLinked(s) && !DispObjUnlink(0, cf->surface, nullptr, s)) return false;
    DispObjRelease(s, cf->surface);
  }
  return true;
}

// Frees every picture the record's bits say it made.
void PicturesFree(CrossFade* cf) {
  // One bit stands for both pages. If only the first was made, the flags of the second are zero
  // and freeing it does nothing.
  if (cf->flags & kCrossFadePagesMade) {
    FadePictureFree(&cf->page[1]);
    FadePictureFree(&cf->page[0]);
  }
  if (cf->flags & kCrossFadeNewMade) FadePictureFree(&cf->newPicture);
  if (cf->flags & kCrossFadeOldMade) FadePictureFree(&cf->oldPicture);
}

bool CrossFadeReady(const CrossFade* cf) {
  // The page numbers are checked as well because they index arrays of two.
  return cf && (cf->flags & kCrossFadeReady) && (cf->nextPage == 0 || cf->nextPage == 1) &&
         (cf->shownPage >= -1 && cf->shownPage <= 1);
}

}  // namespace

int CrossFadeCreate(int32_t x, int32_t y, int32_t width, int32_t height, CrossFade* crossFade,
                    ScreenSurface* surface, DispObj* node) {
  if (!crossFade) return 0;
  CrossFade* cf = crossFade;
  CrossFadeZero(cf);
  // The far corner must fit in 32 bits: x = 2147483000 with width 1000 ends at 2147484000 and is
  // refused.
  const int64_t right = int64_t{x} + width, bottom = int64_t{y} + height;
  if (width <= 0 || height <= 0 || right > INT32_MAX || bottom > INT32_MAX) return 0;
  // Stored before anything is built, because SpritesRelease reads both if the work has to be
  // undone.
  cf->surface = surface;
  cf->node = node;
  bool ok = FadePictureCreate(width, height, &cf->oldPicture);
  if (ok) cf->flags |= kCrossFadeOldMade;
  ok = ok && FadePictureCreate(width, height, &cf->newPicture);
  if (ok) cf->flags |= kCrossFadeNewMade;
  int pagesMade = 0;
  for (int i = 0; ok && i < 2; ++i) {
    ok = FadePictureCreate(width, height, &cf->page[i]) != 0;
    if (!ok) break;
    ++pagesMade;
    // The sprites start hidden and are handed pointers to planes inside this record, so the record
    // must stay at its address while it is in use.
    DispSprtInit(&cf->pageSprite[i], kDispHidden, x, y, width, height, &cf->page[i].colour, 0, 0,
                 &cf->page[i].alpha, 0, 0);
  }
  // Set even when only one page was made, so that the undo below frees it.
  if (pagesMade) cf->flags |= kCrossFadePagesMade;
  if (ok && node) {
    // Both sprites go in under one hold of the lock, directly before node. Without a node they are
    // made but linked nowhere.
    SurfaceLockHold hold(surface);
    ok = hold.Held() && DispObjInsertBefore(0, surface, nullptr, node, &cf->pageSprite[0]) &&
         DispObjInsertBefore(0, surface, nullptr, node, &cf->pageSprite[1]);
  }
  // Set after a failed insertion too, since the sprites still need their release; SpritesRelease
  // checks each one for being linked.
  if (pagesMade) cf->flags |= kCrossFadeSpritesMade;
  if (!ok) {
    // Undone in reverse order: the sprites (unlinked when they were linked), then the pictures.
    if (cf->flags & kCrossFadeSpritesMade) SpritesRelease(cf);
    PicturesFree(cf);
    CrossFadeZero(cf);
    return 0;
  }
  cf->x = x;
  cf->y = y;
  cf->width = width;
  cf->height = height;
  cf->area = DispRect{x, y, static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
  cf->nextPage = 0;
  cf->shownPage = -1;
  cf->flags |= kCrossFadeReady;
  return 1;
}

int CrossFadeFree(CrossFade* crossFade) {
  if (!crossFade) return 1;
  CrossFade* cf = crossFade;
  // Answers 0 with the pictures kept when the sprites could not be taken out, so the call can be
  // repeated. After a success the flags are zero and another call simply answers 1.
  if ((cf->flags & kCrossFadeSpritesMade) && !SpritesRelease(cf)) return 0;
  PicturesFree(cf);
  CrossFadeZero(cf);
  return 1;
}

int CrossFadeMix(int32_t level, CrossFade* crossFade) {
  if (!CrossFadeReady(crossFade)) return 0;
  CrossFade* cf = crossFade;
  // The page that is not on show is the one written, so the result appears only after
  // CrossFadeFlip.
  FadePicture* page = &cf->page[cf->nextPage];
  FadePicture* o = &cf->oldPicture;
  FadePicture* n = &cf->newPicture;
  // Only the low eight bits count, so 256 acts as 0. At 0 the page is a copy of the old picture
  // and at 255 of the new one; between them, a picture that stands alone fades by its alpha, the
  // old one at 191 for level 64.
  const uint8_t l = static_cast<uint8_t>(level & 0xFF);
  const bool hasO = (o->flags & kFadeHasContent) != 0, hasN = (n->flags & kFadeHasContent) != 0;
  int done;
  if (l == 0)
    done = hasO ? FadePictureCopy(page, o) : FadePictureClear(page);
  else if (l == 255)
    done = hasN ? FadePictureCopy(page, n) : FadePictureClear(page);
  else if (hasO && hasN)
    done = FadePictureMix(page, l, n, o);
  else if (hasO)
    done = FadePictureCopyLevel(page, static_cast<uint8_t>(255 - l), o);
  else if (hasN)
    done = FadePictureCopyLevel(page, l, n);
  else
    done = FadePictureClear(page);
  if (!done) return 0;
  page->flags |= kFadeHasContent;
  return 1;
}

int CrossFadeFlip(int redraw, ScreenSurface* surface, DispObj* list, CrossFade* crossFade) {
  if (!CrossFadeReady(crossFade)) return -1;
  CrossFade* cf = crossFade;
  if (!surface) surface = cf->surface;
  {
    // Visibility bits go on without the lock after a time-out: no link changes here.
    SurfaceLockHold hold(surface);
    // Both visibility changes pass 0 for redraw and the two rectangles are joined, so one
    // SurfaceUpdate shows the change in a single step instead of a moment with both pages or
    // neither.
    DispObj* next = &cf->pageSprite[cf->nextPage];
    DispObjShow(0, next, 1, surface, list);
    DispRect rect = next->rect;
    if (cf->shownPage >= 0 && cf->shownPage != cf->nextPage) {
      DispObj* shown = &cf->pageSprite[cf->shownPage];
      DispObjShow(0, shown, 0, surface, list);
      rect = DispRectUnion(rect, shown->rect);
    }
    if (redraw == 1) SurfaceUpdate(1, surface, &rect, list);
  }
  cf->shownPage = cf->nextPage;
  // The first flip goes from shown -1, next 0 to shown 0, next 1 and answers 0; the second answers
  // 1.
  cf->nextPage = 1 - cf->nextPage;
  return cf->shownPage;
}

int CrossFadeShow(int redraw, CrossFade* crossFade, int show, ScreenSurface* surface, DispObj* list) {
  if (!CrossFadeReady(crossFade)) return -1;
  // Before the first flip there is no page to act on. Hiding a page here leaves shownPage alone,
  // so a later call can show the same page again.
  if (crossFade->shownPage < 0) return 0;
  SurfaceLockHold hold(surface ? surface : crossFade->surface);
  return DispObjShow(redraw, &crossFade->pageSprite[crossFade->shownPage], show, surface, list);
}

int CrossFadeRun(CrossFade* crossFade, uint32_t start, int32_t timeMs, ScreenSurface* surface, DispObj* list,
                 const CrossFadeRunHooks* hooks) {
  if (!CrossFadeReady(crossFade) || timeMs <= 0) return 0;
  const CrossFadeRunHooks none;
  const CrossFadeRunHooks& h = hooks ? *hooks : none;
  auto sleep = [&h](uint32_t ms) {
    if (h.sleep)
      h.sleep(ms, h.context);
    else
      plat::Clock::StepSleep(ms);
  };
  // Starting at 0 means that level 0 is not drawn: over 1000 ms the first mix is level 1, at 4 ms.
  int last = 0;
  for (;;) {
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 is
    // 512.
    const uint32_t elapsed = plat::Clock::Tick() - start;
    if (elapsed >= static_cast<uint32_t>(timeMs)) break;
    if (h.stop && h.stop(h.context)) break;
    // The level follows the clock, so slow frames skip levels and do not lengthen the fade; 500 of
    // 1000 ms gives 127. As elapsed is below timeMs, the result is at most 254, and the loop does
    // not draw 255 itself.
    const int level = static_cast<int>(uint64_t{elapsed} * 255 / static_cast<uint32_t>(timeMs));
    if (level == last) {
      sleep(1);
      continue;
    }
    {
      // The scope covers the mix and the flip and closes before the sleep, so the pause is not
      // part of the frame.
      const plat::TimingFrameScope frame;
      if (!CrossFadeMix(level, crossFade)) break;
      CrossFadeFlip(1, surface, list, crossFade);
    }
    last = level;
    sleep(5);
  }
  // The last level flipped to the screen, or 0 if there was none, whether the time ran out, the
  // hook stopped the run or a mix failed.
  return last;
}

}  // namespace zek
