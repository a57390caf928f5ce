// A slow per-pixel reference of the composition blend rules, written from the rules and not from the
// kernels: a display list walked onto a plain copy of the surface, for tests to compare against what
// the compositor draws.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"
#include "graphics/surface.h"
#include "graphics/warp.h"
#include "platform/memblock.h"

namespace zek::compose_ref {

// Integer division drops the fraction, so M(128, 100) is 12800 / 255 = 50. Two weighted terms are
// cut separately: at weight 100, mixing 100 with 100 gives 39 + 60 = 99, not 100.
inline int M(int i, int j) {
  return i * j / 255;
}
// Moves j towards 255 by the share i: 0 leaves j alone, 255 gives 255, and Sc(128, 100) is 100 +
// 77 = 177.
inline int Sc(int i, int j) {
  return j + i * (255 - j) / 255;
}
// i is the picture's byte and j the destination's. With i at most 255 the divisor stays at least
// 1. Dg(128, 100) is 25600 / 128 = 200, and Dg(255, 1) reaches 256 and is capped.
inline int Dg(int i, int j) {
  return j == 0 ? 0 : std::min(255, 256 * j / (256 - i));
}

// The blend that ImageRule or SprtRule picks and RefPicture carries out. The names ending in Op
// also weigh by the node's alpha. Checker is handled in RefPicture for 8-bit surfaces and has no
// case in Apply24.
enum class R {
  None,
  Normal,
  Opacity,
  Half,
  Add,
  AddOp,
  Sub,
  SubOp,
  Checker,
  OnOff,
  Alpha,
  AlphaOp,
  Dodge,
  DodgeOp,
  DodgeMask,
  DodgeMaskOp
};

// Owns its pixels, unlike RefPic. At checks no bounds, so callers clip to 0..w and 0..h first;
// stride counts bytes, not pixels.
struct RefSurf {
  int w, h, depth, stride;
  std::vector<uint8_t> px;
  uint8_t* At(int x, int y) {
    return px.data() + static_cast<size_t>(y) * stride + x * (depth == 24 ? 3 : 1);
  }
};

// A view that owns nothing. A null px means there is no picture or mask, and pal matters just for
// 8-bit pictures.
struct RefPic {
  const uint8_t* px = nullptr;
  int stride = 0, w = 0, h = 0, depth = 0;
  const PaletteEntry* pal = nullptr;
};

// A picture's bytes whether or not it is locked (the test reads blocks directly).
inline RefPic PicOf(const BitmapImage* im) {
  RefPic p;
  // The empty result has depth 0, so the callers' test for 8 or 24 bits also turns away a missing
  // picture.
  if (!im || !im->memory) return p;
  p.px = plat::MemLock(im->memory);  // blocks do not move while nothing resizes them
  plat::MemUnlock(im->memory);
  p.stride = im->stride;
  p.w = im->width;
  p.h = im->height;
  p.depth = im->header.bitCount;
  p.pal = im->palette;
  return p;
}

// Reads a mask as one coverage byte per pixel. The sprite case takes a null px as "no mask", which
// changes the rule SprtRule picks.
inline RefPic MaskOf(const MaskData* m) {
  RefPic p;
  if (!m || !m->memory) return p;
  p.px = plat::MemLock(m->memory);
  plat::MemUnlock(m->memory);
  p.stride = static_cast<int>(m->pitch);
  p.w = m->width;
  p.h = m->height;
  p.depth = 8;
  return p;
}

// Right and bottom are exclusive, so a rectangle with r <= l or b <= t is empty and the pixel
// loops do not run.
struct RefRect {
  int l, t, r, b;
};

// Applies one picture pixel (blue, green, red) to a 24-bit destination pixel.
inline void Apply24(R op, uint8_t* d, const uint8_t* s, int a, int m) {
  // For the two masked blends with alpha, the mask is scaled by alpha first and the result used as
  // one weight: a = 128 and m = 128 give 64. Doing two mixes in turn would round differently.
  int e = m;
  if (op == R::AlphaOp || op == R::DodgeMaskOp) e = M(a, m);
  for (int c = 0; c < 3; ++c) {
    const int dv = d[c], sv = s[c];
    int out = dv;
    switch (op) {
      case R::Normal:
        out = sv;
        break;
      case R::Opacity:
        out = M(a, sv) + M(255 - a, dv);
        break;
      case R::Half:
        // Each side is halved before adding, so low bits are lost: 255 with 255 gives 254, and 1
        // with 1 gives 0.
        out = (dv >> 1) + (sv >> 1);
        break;
      case R::Add:
        out = std::min(255, dv + sv);
        break;
      case R::AddOp:
        out = std::min(255, dv + M(a, sv));
        break;
      case R::Sub:
        out = std::max(0, dv - sv);
        break;
      case R::SubOp:
        out = std::max(0, dv - M(a, sv));
        break;
      case R::OnOff:
        out = m > 127 ? sv : dv;
        break;
      case R::Alpha:
      case R::AlphaOp:
        out = e == 0 ? dv : M(e, sv) + M(255 - e, dv);
        break;
      case R::Dodge:
        out = Dg(sv, dv);
        break;
      case R::DodgeOp:
        // The dodge is worked out at full strength and then mixed by alpha: a = 128, sv = 128, dv
        // = 100 gives Dg = 200, then 100 + 49 = 149.
        out = M(a, Dg(sv, dv)) + M(255 - a, dv);
        break;
      case R::DodgeMask:
      case R::DodgeMaskOp:
        out = e == 0 ? dv : e == 255 ? Dg(sv, dv) : M(e, Dg(sv, dv)) + M(255 - e, dv);
        break;
      default:
        break;
    }
    d[c] = static_cast<uint8_t>(out);
  }
}

// The defaults mean "draw nothing", and the rule functions return an untouched op for combinations
// that have no drawing.
struct RefChoice {
  R op = R::None;
  bool keyed = false;
  bool mask = false;
};

// The rules for pictures (types 2-4).
inline RefChoice ImageRule(int surfDepth, int picDepth, int mode, int alpha, bool keyOn) {
  RefChoice c;
  c.keyed = keyOn;
  if (surfDepth == 8) {
    if (picDepth != 8) return c;
    if (mode == 0) c.op = R::Normal;
    // Palette indices cannot be blended, so the blending modes become a checkerboard. Alpha plays
    // no part on an 8-bit surface.
    if (mode >= 2 && mode <= 4) c.op = R::Checker;
    return c;
  }
  // Tested before alpha, because Half ignores it: a picture with alpha 0 is still drawn at half.
  if (mode == 2) {
    c.op = R::Half;
    return c;
  }
  if (alpha == 0) return c;
  if (mode == 0) c.op = alpha == 255 ? R::Normal : R::Opacity;
  if (mode == 3) c.op = alpha == 255 ? R::Add : R::AddOp;
  if (mode == 4) c.op = alpha == 255 ? R::Sub : R::SubOp;
  return c;
}

// The rules for sprites.
inline RefChoice SprtRule(int surfDepth, int picDepth, int mode, int sub, int alpha, bool keyOn, bool onOff,
                          bool hasMask) {
  RefChoice c;
  if (surfDepth == 8) {
    if (picDepth != 8) return c;
    // On an 8-bit surface a masked sprite is drawn only with the on/off flag; a soft mask leaves
    // op at None. The colour key is not used with a mask.
    if (hasMask) {
      if (onOff) c.op = R::OnOff, c.mask = true;
      return c;
    }
    c.keyed = keyOn;
    // Unlike ImageRule, the remaining modes, 1 and 5 among them, draw normally here.
    c.op = (mode >= 2 && mode <= 4) ? R::Checker : R::Normal;
    return c;
  }
  // Modes 2 to 4 never consult the mask, even when the sprite has one.
  if (mode == 2) return RefChoice{R::Half, keyOn, false};
  if (mode == 3 || mode == 4) {
    if (alpha == 0) return c;
    if (mode == 3) return RefChoice{alpha == 255 ? R::Add : R::AddOp, keyOn, false};
    return RefChoice{alpha == 255 ? R::Sub : R::SubOp, keyOn, false};
  }
  if (mode != 5) {
    if (alpha == 0) return c;
    if (!hasMask) return RefChoice{alpha == 255 ? R::Normal : R::Opacity, keyOn, false};
    // The on/off flag counts only at full alpha. Below 255 the mask is soft coverage whether or
    // not the flag is set.
    if (alpha == 255) return RefChoice{onOff ? R::OnOff : R::Alpha, false, true};
    return RefChoice{R::AlphaOp, false, true};
  }
  // Returning for sub above 17 also keeps the index inside the 18-entry table below.
  if (sub > 17 || alpha == 0) return c;
  // Class 1 adds, 2 draws normally and 3 dodges. Sub-modes 4, 8 and 17 add, and 7 dodges.
  static const int kClass[18] = {2, 2, 2, 2, 1, 2, 2, 3, 1, 2, 2, 2, 2, 2, 2, 2, 2, 1};
  const int cls = kClass[sub];
  if (!hasMask) {
    if (cls == 1) return RefChoice{alpha == 255 ? R::Add : R::AddOp, false, false};
    if (cls == 3) return RefChoice{alpha == 255 ? R::Dodge : R::DodgeOp, false, false};
    return RefChoice{alpha == 255 ? R::Normal : R::Opacity, false, false};
  }
  if (cls == 3) return RefChoice{alpha == 255 ? R::DodgeMask : R::DodgeMaskOp, false, true};
  // With a mask, class 1 is no longer additive: it shares the soft alpha blend with class 2. Mode
  // 5 ignores the colour key in every branch.
  return RefChoice{alpha == 255 ? R::Alpha : R::AlphaOp, false, true};
}

// Draws a picture (types 2-5) per pixel. (ox, oy): surface position of picture pixel (0, 0); the
// mask's pixel (0, 0) lies at (mx, my).
inline void RefPicture(RefSurf& s, const RefRect& area, const RefPic& p, int ox, int oy, const RefChoice& ch,
                       uint32_t key, int alpha, const RefPic* mk, int mx, int my) {
  if (ch.op == R::None || !p.px) return;
  for (int y = area.t; y < area.b; ++y)
    for (int x = area.l; x < area.r; ++x) {
      const int px = x - ox, py = y - oy;
      // The area may reach beyond the picture; nothing is stretched or repeated, so those surface
      // pixels stay as they are.
      if (px < 0 || py < 0 || px >= p.w || py >= p.h) continue;
      int m = 255;
      if (ch.mask) {
        const int qx = x - mx, qy = y - my;
        // Outside the mask counts as not covered, so a mask smaller than the picture also crops
        // it.
        if (!mk || !mk->px || qx < 0 || qy < 0 || qx >= mk->w || qy >= mk->h) continue;
        m = mk->px[static_cast<size_t>(qy) * mk->stride + qx];
      }
      const uint8_t* sp = p.px + static_cast<size_t>(py) * p.stride + px * (p.depth == 24 ? 3 : 1);
      // The key's low byte is the palette index, or blue at 24 bits: key 0x112233 skips a pixel
      // with blue 0x33, green 0x22 and red 0x11.
      if (ch.keyed) {
        if (p.depth == 8 && sp[0] == (key & 0xFF)) continue;
        if (p.depth == 24 && sp[0] == (key & 0xFF) && sp[1] == ((key >> 8) & 0xFF) &&
            sp[2] == ((key >> 16) & 0xFF))
          continue;
      }
      uint8_t* d = s.At(x, y);
      if (s.depth == 8) {
        // The pattern follows surface coordinates, not picture ones, so it stays put when a
        // picture moves: (0, 0) is skipped and (1, 0) drawn.
        if (ch.op == R::Checker && ((x + y) & 1) == 0) continue;
        if (ch.op == R::OnOff && m <= 127) continue;
        d[0] = sp[0];
        continue;
      }
      uint8_t src[3];
      if (p.depth == 8) {
        src[0] = p.pal[sp[0]].blue;
        src[1] = p.pal[sp[0]].green;
        src[2] = p.pal[sp[0]].red;
      } else {
        memcpy(src, sp, 3);
      }
      Apply24(ch.op, d, src, alpha, m);
    }
}

// The result may be inverted when the two do not overlap, which the loops treat as empty.
inline RefRect Meet(const RefRect& a, const RefRect& b) {
  return RefRect{std::max(a.l, b.l), std::max(a.t, b.t), std::min(a.r, b.r), std::min(a.b, b.b)};
}
inline RefRect Of(const DispRect& r) {
  return RefRect{r.left, r.top, r.right, r.bottom};
}

// RefWalk neither sets obj nor sizes snap. Before a walk that reaches the warp, snap must hold
// stride × h bytes of the surface. Its contents carry over between walks.
struct RefWarpState {
  const DispObj* obj = nullptr;
  std::vector<uint8_t> snap;  // the reference's own copy of the snapshot
};

// Draws nodes in list order, later ones over earlier. The clip is a reference because a warp
// widens it for the nodes that follow, including those after the group that holds the warp.
inline void RefWalk(const DispObj* node, RefRect& clip, RefSurf& s, RefWarpState& warp) {
  const RefRect whole{0, 0, s.w, s.h};
  for (const DispObj* n = node; n; n = n->next) {
    if (n->type == kDispNone) continue;
    // Skipping a hidden group also skips its children, since the recursion is never reached.
    if (n->flags & (kDispHidden | kDispGroupHidden)) continue;
    const int mode = static_cast<int>((n->flags >> 28) & 7);
    // Worked out anew for each node, as an earlier warp may have changed the clip.
    const RefRect area = Meet(Meet(clip, whole), Of(n->rect));
    switch (n->type) {
      case kDispGroup:
        // Children get the clip and not area, so a group's own rectangle does not crop them.
        RefWalk(n->anchors, clip, s, warp);
        break;
      case kDispFill: {
        const uint32_t c = n->colour;
        for (int y = area.t; y < area.b; ++y)
          for (int x = area.l; x < area.r; ++x) {
            uint8_t* d = s.At(x, y);
            // Modes 2 to 6 fill the same odd (x + y) squares as RefPicture's checkerboard; mode 7
            // changes nothing.
            if (s.depth == 8) {
              if (mode == 0)
                d[0] = static_cast<uint8_t>(c);
              else if (mode == 1)
                d[0] ^= static_cast<uint8_t>(c);
              else if (mode <= 6 && ((x + y) & 1))
                d[0] = static_cast<uint8_t>(c);
              continue;
            }
            for (int k = 0; k < 3; ++k) {
              const int cv = (c >> (8 * k)) & 0xFF, dv = d[k];
              int out = dv;
              switch (mode) {
                case 0:
                  out = cv;
                  break;
                case 1:
                  out = dv ^ cv;
                  break;
                case 2:
                  out = (dv >> 1) + (cv >> 1);
                  break;
                case 3:
                  out = std::min(255, dv + cv);
                  break;
                case 4:
                  out = std::max(0, dv - cv);
                  break;
                case 5:
                  out = Sc(cv, dv);
                  break;
                case 6:
                  out = M(cv, dv);
                  break;
                default:
                  break;
              }
              d[k] = static_cast<uint8_t>(out);
            }
          }
        break;
      }
      case kDispImage:
      case kDispDib:
      case kDispBitmap: {
        if (!n->image) break;
        const RefPic p = PicOf(n->image);
        if (p.depth != 8 && p.depth != 24) break;
        const RefChoice ch = ImageRule(s.depth, p.depth, mode, n->opacity, (n->flags & kDispKeyOn) != 0);
        RefPicture(s, area, p, n->rect.left, n->rect.top, ch, n->key, n->opacity, nullptr, 0, 0);
        break;
      }
      case kDispSprt: {
        const RefPic p = PicOf(n->image);
        if (p.depth != 8 && p.depth != 24) break;
        const RefPic mk = MaskOf(n->mask);
        const bool hasMask = mk.px != nullptr;
        const RefChoice ch =
            SprtRule(s.depth, p.depth, mode, n->subMode, n->opacity, (n->flags & kDispKeyOn) != 0,
                     (n->flags & kDispMaskOnOff) != 0, hasMask);
        const RefRect drawn = Meet(area, RefRect{n->rect.left, n->rect.top, n->rect.left + n->drawWidth,
                                                 n->rect.top + n->drawHeight});
        // Moving the origin back by u and v makes the rectangle's corner show picture pixel (u,
        // v): with left = 100 and u = 16 the origin is 84, so x = 100 reads column 16. The mask
        // has its own offsets.
        RefPicture(s, drawn, p, n->rect.left - n->u, n->rect.top - n->v, ch, n->key, n->opacity, &mk,
                   n->rect.left - n->mu, n->rect.top - n->mv);
        break;
      }
      case kDispTone:
        if (s.depth != 24) break;
        for (int y = area.t; y < area.b; ++y)
          for (int x = area.l; x < area.r; ++x) {
            uint8_t* d = s.At(x, y);
            // The weights add up to 255 but the shift divides by 256, so white gives 65025 >> 8 =
            // 254 and table entry 255 is never read.
            const int l = (d[0] * 28 + d[1] * 150 + d[2] * 77) >> 8;
            memcpy(d, n->table + 4 * l, 3);
          }
        break;
      case kDispMaskColor: {
        if (s.depth != 24) break;
        const RefPic mk = MaskOf(n->mask);
        if (!mk.px) break;
        const RefRect drawn = Meet(area, RefRect{n->rect.left, n->rect.top, n->rect.left + n->drawWidth,
                                                 n->rect.top + n->drawHeight});
        for (int y = drawn.t; y < drawn.b; ++y)
          for (int x = drawn.l; x < drawn.r; ++x) {
            const int qx = x - n->rect.left + n->mu, qy = y - n->rect.top + n->mv;
            if (qx < 0 || qy < 0 || qx >= mk.w || qy >= mk.h) continue;
            const int m = mk.px[static_cast<size_t>(qy) * mk.stride + qx];
            if (m == 0) continue;
            uint8_t* d = s.At(x, y);
            for (int k = 0; k < 3; ++k)
              d[k] = static_cast<uint8_t>(M(m, (n->colour >> (8 * k)) & 0xFF) + M(255 - m, d[k]));
          }
        break;
      }
      case kDispWarp: {
        if (!n->map || !n->map->memory || warp.obj != n) break;
        const int bpp = s.depth == 24 ? 3 : 1;
        // Only the clipped area is refreshed; elsewhere the snapshot keeps its earlier pixels. The
        // copy must be complete before the loop below writes, or displaced pixels would be read as
        // sources.
        for (int y = area.t; y < area.b; ++y)
          for (int x = area.l; x < area.r; ++x)
            memcpy(&warp.snap[static_cast<size_t>(y) * s.stride + x * bpp], s.At(x, y), bpp);
        const uint8_t* e = plat::MemLock(n->map->memory);
        plat::MemUnlock(n->map->memory);
        for (int y = 0; y < s.h; ++y)
          for (int x = 0; x < s.w; ++x) {
            // Each map entry is four bytes, source x then y, low byte first: 0x2C 0x01 is 300. An
            // entry of 0xFFFF or a source outside the surface leaves the pixel alone.
            const uint8_t* q = e + static_cast<size_t>(y) * n->map->pitch + 4 * x;
            const int sx = q[0] | (q[1] << 8), sy = q[2] | (q[3] << 8);
            if (sx == 0xFFFF || sy == 0xFFFF || sx >= s.w || sy >= s.h) continue;
            memcpy(s.At(x, y), &warp.snap[static_cast<size_t>(sy) * s.stride + sx * bpp], bpp);
          }
        // The warp may have changed pixels anywhere on the surface, so later nodes must be drawn
        // without the old clip.
        clip = whole;
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace zek::compose_ref
