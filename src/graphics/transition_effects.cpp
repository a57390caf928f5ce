// The transition effects: each family's work block, set-up and per-frame routine, on the common frame
// rules (progress from the elapsed time, draw only when it grew, end with the whole new scene).
#include "graphics/transition_effects.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/pixel_kernels.h"
#include "graphics/transition_loops.h"
#include "platform/clock.h"

namespace zek {

namespace {

// --- Common frame rules ---

class WipeLock {
 public:
  explicit WipeLock(WipeSurface* ws) : ws_(ws), r_(WipeSurfaceLock(ws)) {}
  ~WipeLock() { WipeSurfaceUnlock(ws_, r_); }
  WipeLock(const WipeLock&) = delete;
  WipeLock& operator=(const WipeLock&) = delete;

 private:
  WipeSurface* ws_;
  uint32_t r_;
};

uint32_t Elapsed(const WipeSurface& ws) {
  return plat::Clock::Tick() - ws.startTick;
}

// range × t / T without overflow (t < T whenever this is asked).
uint32_t Scale(uint64_t range, uint32_t t, uint32_t total) {
  return total ? static_cast<uint32_t>(range * t / total) : static_cast<uint32_t>(range);
}

DispRect Whole(const WipeSurface& ws) {
  return DispRect{0, 0, static_cast<int32_t>(ws.width), static_cast<int32_t>(ws.height)};
}

void PaletteSet(WipeSurface& ws, const uint8_t* colours, int32_t count) {
  ws.paletteSet = true;
  if (ws.depth == 8 && colours && count > 0)
    memcpy(ws.colourTable, colours, static_cast<size_t>(std::min(count, 256)) * 4);
}

// Bytes blue, green, red of a 0x00BBGGRR colour.
void ColourBytes(uint32_t colour, uint8_t* bgr) {
  bgr[0] = static_cast<uint8_t>(colour >> 16);
  bgr[1] = static_cast<uint8_t>(colour >> 8);
  bgr[2] = static_cast<uint8_t>(colour);
}

void FillAll(const WipeSurface& ws, uint8_t* pixels, const uint8_t* bgr) {
  WipeRectFill(pixels, ws.stride, ws.width, ws.height, ws.bytesPerPixel, bgr[0], bgr[1], bgr[2]);
}

uint8_t* At(const WipeSurface& ws, uint8_t* base, uint32_t x, uint32_t y) {
  return base + size_t{y} * ws.stride + size_t{x} * ws.bytesPerPixel;
}
const uint8_t* At(const WipeSurface& ws, const uint8_t* base, uint32_t x, uint32_t y) {
  return base + size_t{y} * ws.stride + size_t{x} * ws.bytesPerPixel;
}

// A set-up that cannot run releases the surface.
int Fail(WipeSurface* ws) {
  if (ws) WipeSurfaceRelease(ws);
  return 0;
}

// The surface can take an effect: it has pixels and is shown (and is 24-bit where asked).
bool Ready(WipeSurface* ws, bool need24) {
  if (!ws || !ws->pixels) return false;
  WipeLock lock(ws);
  if (!(ws->flags & kWipeShown)) return false;
  return !need24 || ws->depth == 24;
}

// A copy of the picture now in the surface.
bool OldCopy(WipeSurface& ws, std::vector<uint8_t>& old) {
  WipeLock lock(&ws);
  try {
    old.assign(ws.pixels, ws.pixels + ws.pixelSize);
  } catch (...) {
    return false;
  }
  return true;
}

// Stores the effect and paints its first frame.
int Begin(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours, int32_t count,
          uint32_t kind, std::unique_ptr<WipeWork> work) {
  WipeLock lock(ws);
  ws->duration = time;
  ws->progress = 0;
  ws->work = std::move(work);
  ws->flags = (ws->flags & ~kWipeKindMask) | kind;
  PaletteSet(*ws, colours, count);
  WipeSurfaceDraw(dc, ws);
  ws->startTick = plat::Clock::Tick();
  return 1;
}

// Ends an effect: the whole new scene in the surface, painted; no kind, not shown, no work block.
int Finish(SurfaceTarget* dc, WipeSurface* ws, const uint8_t* scene, const uint8_t* colours, int32_t count) {
  if (!ws) return 0;
  WipeLock lock(ws);
  if (scene && ws->pixels) memcpy(ws->pixels, scene, ws->pixelSize);
  PaletteSet(*ws, colours, count);
  WipeSurfaceDraw(dc, ws);
  ws->flags &= ~(kWipeKindMask | kWipeShown);
  ws->paletteSet = false;
  ws->work.reset();
  return 0;
}

// Makes a work block; null when memory runs out.
template <typename W>
std::unique_ptr<W> NewWork() {
  return std::unique_ptr<W>(new (std::nothrow) W());
}

// This frame's work block of the running effect, with `t` the time since it (or its phase) began; null
// when the frame ends the effect: another kind (`kindOk` false), no work block, a skip, the time up or
// no new scene.
template <typename W>
W* FrameWork(const WipeSurface& ws, bool kindOk, int skip, const uint8_t* scene, uint32_t& t) {
  auto* w = dynamic_cast<W*>(ws.work.get());
  t = Elapsed(ws);
  if (!kindOk || !w || skip || t >= ws.duration || !scene) return nullptr;
  return w;
}

// Paints the frame now in the (locked) surface and records the progress it shows.
int Painted(SurfaceTarget* dc, WipeSurface* ws, const uint8_t* colours, int32_t count, uint32_t progress) {
  ws->progress = progress;
  PaletteSet(*ws, colours, count);
  WipeSurfaceDraw(dc, ws);
  return 1;
}

// Paints the last frame of a first phase, now in the (locked) surface, and starts the second phase on a
// fresh clock.
int NextPhase(SurfaceTarget* dc, WipeSurface* ws, const uint8_t* colours, int32_t count, uint8_t& phase) {
  Painted(dc, ws, colours, count, 0);
  phase = 1;
  ws->startTick = plat::Clock::Tick();
  return 1;
}

// --- Mask cells ---

// The cell geometry of a pattern stretched over the stage: inner cells W / pw wide, the first and
// last columns sharing the rest (rows alike).
struct CellGrid {
  uint32_t pw = 0, ph = 0;
  uint32_t width = 0, height = 0;
  uint32_t cw = 0, ch = 0;
  uint32_t firstW = 0, firstH = 0;

  void Make(uint32_t w, uint32_t h, uint32_t patternW, uint32_t patternH) {
    width = w;
    height = h;
    pw = patternW;
    ph = patternH;
    cw = w / pw;
    ch = h / ph;
    const int64_t gw = int64_t{w} - int64_t{cw} * (int64_t{pw} - 2);
    const int64_t gh = int64_t{h} - int64_t{ch} * (int64_t{ph} - 2);
    firstW = static_cast<uint32_t>(std::min<int64_t>(gw / 2, w));
    firstH = static_cast<uint32_t>(std::min<int64_t>(gh / 2, h));
  }
  uint32_t Left(uint32_t c) const { return c == 0 ? 0 : firstW + (c - 1) * cw; }
  uint32_t Right(uint32_t c) const { return c + 1 == pw ? width : firstW + c * cw; }
  uint32_t Top(uint32_t r) const { return r == 0 ? 0 : firstH + (r - 1) * ch; }
  uint32_t Bottom(uint32_t r) const { return r + 1 == ph ? height : firstH + r * ch; }
};

// Copies a pattern's cells, inverted (highest − cell) when asked. False without cells or memory.
bool CellsCopy(WipePattern* pattern, int invert, std::vector<uint8_t>& cells) {
  if (!pattern || !pattern->block || !pattern->width || !pattern->height) return false;
  const uint8_t* p = WipePatternLock(pattern);
  if (!p) return false;
  bool ok = plat::MemSize(pattern->block) >= pattern->count;
  if (ok) {
    try {
      cells.assign(p, p + pattern->count);
    } catch (...) {
      ok = false;
    }
  }
  plat::MemUnlock(pattern->block);
  if (!ok) return false;
  if (invert) {
    const uint32_t hi = pattern->highest;
    for (uint8_t& c : cells) c = static_cast<uint8_t>(c <= hi ? hi - c : 0);
  }
  return true;
}

struct RuleWork : WipeWork {
  CellGrid grid;
  uint32_t highest = 0;
  std::vector<uint8_t> cells;
};

struct TileWork : WipeWork {
  uint32_t highest = 0, pw = 0, ph = 0;
  std::vector<uint8_t> cells;
};

struct SoftWork : WipeWork {
  uint32_t softness = 1;
  uint32_t range = 257;  // softness + 256
  WipeThrough through;
  bool stretched = false;
  uint32_t pw = 0, ph = 0, count = 0;
  CellGrid grid;
  std::vector<uint8_t> cells;  // normalised to 0-255
  std::vector<uint8_t> alpha;
  std::vector<uint8_t> rowAlpha;  // stretched: one band's alpha for each column of the surface
  std::vector<uint32_t> colCell;  // stretched: the cell column of each column of the surface
  std::vector<uint8_t> old;
};

struct SlideWork : WipeWork {
  uint32_t number = 0;
  std::vector<uint8_t> old;
};

struct ZoomWork : WipeWork {
  uint32_t number = 0;
  uint8_t bOpacity = 0, aOpacity = 0, phase = 0;
  DispRect stage, b, a;
  uint32_t colour = 0;
  uint8_t bgr[3] = {};
  std::vector<uint8_t> old;
};

struct CrossWork : WipeWork {
  std::vector<uint8_t> old;
};

// Fades of every kind: the colour gone through or to (black 0, white 255, or a colour), the phase of a
// two-phase fade and, where it reads it, the old picture.
struct FadeWork : WipeWork {
  uint8_t phase = 0;
  uint8_t bgr[3] = {};
  std::vector<uint8_t> old;
};

}  // namespace

// --- Hard masks ---

int WipeRuleStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours, int32_t count,
                  WipePattern* pattern, int invert) {
  if (!Ready(ws, false)) return Fail(ws);
  auto w = NewWork<RuleWork>();
  if (!w || !CellsCopy(pattern, invert, w->cells)) return Fail(ws);
  w->highest = pattern->highest;
  w->grid.Make(ws->width, ws->height, pattern->width, pattern->height);
  return Begin(dc, ws, time, colours, count, kWipeKindRule, std::move(w));
}

int WipeRuleStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours, int32_t count,
                 int skip) {
  if (!ws) return 0;
  uint32_t t = 0;
  auto* w = FrameWork<RuleWork>(*ws, ws->Kind() == kWipeKindRule, skip, scene, t);
  if (!w) return Finish(dc, ws, scene, colours, count);
  const uint32_t level = static_cast<uint8_t>(Scale(w->highest, t, ws->duration));
  if (level <= ws->progress) return 1;
  WipeLock lock(ws);
  const uint32_t prev = ws->progress;
  const CellGrid& g = w->grid;
  uint32_t c0 = g.pw, c1 = 0, r0 = g.ph, r1 = 0;
  for (uint32_t r = 0; r < g.ph; ++r) {
    for (uint32_t c = 0; c < g.pw; ++c) {
      const uint8_t cell = w->cells[size_t{r} * g.pw + c];
      if (cell < prev || cell >= level) continue;
      c0 = std::min(c0, c);
      c1 = std::max(c1, c);
      r0 = std::min(r0, r);
      r1 = std::max(r1, r);
      const uint32_t x = g.Left(c), y = g.Top(r);
      const uint32_t cw = g.Right(c) - x, ch = g.Bottom(r) - y;
      WipeRectCopy(At(*ws, ws->pixels, x, y), ws->stride, At(*ws, scene, x, y), ws->stride,
                   cw * ws->bytesPerPixel, ch);
    }
  }
  ws->progress = level;
  if (c0 <= c1) {
    PaletteSet(*ws, colours, count);
    const DispRect dirty{static_cast<int32_t>(g.Left(c0)), static_cast<int32_t>(g.Top(r0)),
                         static_cast<int32_t>(g.Right(c1)), static_cast<int32_t>(g.Bottom(r1))};
    WipeSurfaceDrawRect(dc, ws, dirty);
  }
  return 1;
}

int WipeRuleTileStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours,
                      int32_t count, WipePattern* pattern, int invert) {
  if (!Ready(ws, false)) return Fail(ws);
  auto w = NewWork<TileWork>();
  if (!w || !CellsCopy(pattern, invert, w->cells)) return Fail(ws);
  w->highest = pattern->highest;
  w->pw = pattern->width;
  w->ph = pattern->height;
  return Begin(dc, ws, time, colours, count, kWipeKindRuleTile, std::move(w));
}

int WipeRuleTileStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours,
                     int32_t count, int skip) {
  if (!ws) return 0;
  uint32_t t = 0;
  auto* w = FrameWork<TileWork>(*ws, ws->Kind() == kWipeKindRuleTile, skip, scene, t);
  if (!w) return Finish(dc, ws, scene, colours, count);
  const uint32_t level = static_cast<uint8_t>(Scale(w->highest, t, ws->duration));
  if (level <= ws->progress) return 1;
  WipeLock lock(ws);
  WipeTileMaskCopy(ws->pixels, ws->stride, scene, ws->stride, ws->width, ws->height, ws->bytesPerPixel,
                   w->cells.data(), w->pw, w->ph, static_cast<uint8_t>(level));
  return Painted(dc, ws, colours, count, level);
}

// --- Soft masks ---

namespace {

int SoftStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours, int32_t count,
              WipePattern* pattern, int invert, uint32_t softness, uint32_t colour, bool stretched) {
  if (!Ready(ws, true)) return Fail(ws);
  auto w = NewWork<SoftWork>();
  if (!w || !CellsCopy(pattern, invert, w->cells) || !OldCopy(*ws, w->old)) return Fail(ws);
  try {
    w->alpha.assign(w->cells.size(), 0);
    if (stretched) w->rowAlpha.assign(ws->width, 0);
  } catch (...) {
    return Fail(ws);
  }
  const uint32_t hi = pattern->highest;
  if (hi != 255) {
    // A pattern whose cells are all 0 has nothing to spread: every cell starts at once.
    for (uint8_t& c : w->cells) c = hi ? static_cast<uint8_t>(std::min<uint32_t>(c, hi) * 255 / hi) : 0;
  }
  w->softness = std::clamp<uint32_t>(softness, 1, 255);
  w->range = w->softness + 256;
  w->through.on = (colour & kWipeThroughColour) != 0;
  ColourBytes(colour, w->through.bgr);
  w->stretched = stretched;
  w->pw = pattern->width;
  w->ph = pattern->height;
  w->count = pattern->count;
  if (stretched) {
    w->grid.Make(ws->width, ws->height, w->pw, w->ph);
    try {
      w->colCell.assign(ws->width, 0);
    } catch (...) {
      return Fail(ws);
    }
    for (uint32_t c = 0; c < w->pw; ++c)
      for (uint32_t x = w->grid.Left(c); x < w->grid.Right(c) && x < ws->width; ++x) w->colCell[x] = c;
  }
  return Begin(dc, ws, time, colours, count, stretched ? kWipeKindRule : kWipeKindRuleSoftTile, std::move(w));
}

int SoftStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours, int32_t count,
             int skip, bool stretched) {
  if (!ws) return 0;
  const uint32_t kind = stretched ? kWipeKindRule : kWipeKindRuleSoftTile;
  uint32_t t = 0;
  auto* w = FrameWork<SoftWork>(*ws, ws->Kind() == kind, skip, scene, t);
  if (!w || w->stretched != stretched) return Finish(dc, ws, scene, colours, count);
  const uint32_t p = Scale(w->range, t, ws->duration);
  if (p <= ws->progress) return 1;
  // A cell's alpha depends on its value alone: one table a frame, and no division a cell (a pattern may
  // have a cell for every pixel). Cells not yet reached keep their alpha.
  uint8_t level[256];
  for (uint32_t c = 0; c < 256; ++c)
    level[c] = c < p ? static_cast<uint8_t>(std::min<uint32_t>(255, (p - c) * 255 / w->softness)) : 0;
  uint8_t* alpha = w->alpha.data();
  const uint8_t* cells = w->cells.data();
  for (size_t i = 0; i < w->cells.size(); ++i) {
    const uint8_t c = cells[i];
    alpha[i] = c < p ? level[c] : alpha[i];
  }
  WipeLock lock(ws);
  if (stretched) {
    // The cells of a band of rows cover the width from left to right: each band is mixed as whole rows
    // with the band's alpha laid out per column (the same bytes as a mix of each cell's rectangle). A
    // pattern as wide as the stage has one cell a column: its row of alphas is the band's as it stands.
    const CellGrid& g = w->grid;
    const bool columnCells = g.pw == g.width;
    for (uint32_t r = 0; r < g.ph; ++r) {
      const uint32_t y = g.Top(r), ch = g.Bottom(r) - y;
      if (!ch) continue;
      const uint8_t* cellRow = alpha + size_t{r} * g.pw;
      const uint8_t* rowAlpha = cellRow;
      if (!columnCells) {
        uint8_t* out = w->rowAlpha.data();
        for (uint32_t x = 0; x < g.width; ++x) out[x] = cellRow[w->colCell[x]];
        rowAlpha = out;
      }
      WipeSoftMixTile(At(*ws, ws->pixels, 0, y), ws->stride, At(*ws, scene, 0, y),
                      At(*ws, w->old.data(), 0, y), ws->stride, g.width, ch, rowAlpha, g.width, 1,
                      w->through);
    }
  } else {
    WipeSoftMixTile(ws->pixels, ws->stride, scene, w->old.data(), ws->stride, ws->width, ws->height,
                    w->alpha.data(), w->pw, w->ph, w->through);
  }
  return Painted(dc, ws, colours, count, p);
}

}  // namespace

int WipeRuleSoftStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours,
                      int32_t count, WipePattern* pattern, int invert, uint32_t softness, uint32_t colour) {
  return SoftStart(dc, ws, time, colours, count, pattern, invert, softness, colour, true);
}

int WipeRuleSoftStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours,
                     int32_t count, int skip) {
  return SoftStep(dc, ws, scene, colours, count, skip, true);
}

int WipeRuleSoftTileStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours,
                          int32_t count, WipePattern* pattern, int invert, uint32_t softness,
                          uint32_t colour) {
  return SoftStart(dc, ws, time, colours, count, pattern, invert, softness, colour, false);
}

int WipeRuleSoftTileStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours,
                         int32_t count, int skip) {
  return SoftStep(dc, ws, scene, colours, count, skip, false);
}

// --- Slides ---

int WipeSlideStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours, int32_t count,
                   uint32_t number) {
  if (number > 19 || !Ready(ws, false)) return Fail(ws);
  auto w = NewWork<SlideWork>();
  if (!w) return Fail(ws);
  w->number = number;
  if (number >= 4 && !OldCopy(*ws, w->old)) return Fail(ws);
  return Begin(dc, ws, time, colours, count, kWipeKindSlide, std::move(w));
}

int WipeSlideStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours, int32_t count,
                  int skip) {
  if (!ws) return 0;
  uint32_t t = 0;
  auto* w = FrameWork<SlideWork>(*ws, ws->Kind() == kWipeKindSlide, skip, scene, t);
  if (!w) return Finish(dc, ws, scene, colours, count);
  const uint32_t n = w->number;
  const bool horizontal = (n & 2) == 0;
  const uint32_t W = ws->width, H = ws->height, B = ws->bytesPerPixel, P = ws->stride;
  const uint32_t d = Scale(horizontal ? W : H, t, ws->duration);
  const uint32_t d0 = ws->progress;
  if (d <= d0) return 1;
  WipeLock lock(ws);
  uint8_t* out = ws->pixels;
  const uint8_t* old = w->old.data();
  // Column band [x0, x1) of `src` starting at column sx; row band likewise.
  auto cols = [&](uint32_t x0, uint32_t x1, const uint8_t* src, uint32_t sx) {
    if (x1 > x0) WipeRectCopy(At(*ws, out, x0, 0), P, At(*ws, src, sx, 0), P, (x1 - x0) * B, H);
  };
  auto rows = [&](uint32_t y0, uint32_t y1, const uint8_t* src, uint32_t sy) {
    if (y1 > y0) WipeRectCopy(At(*ws, out, 0, y0), P, At(*ws, src, 0, sy), P, W * B, y1 - y0);
  };
  DispRect paint = Whole(*ws);
  const int32_t iW = static_cast<int32_t>(W), iH = static_cast<int32_t>(H);
  const int32_t id = static_cast<int32_t>(d), id0 = static_cast<int32_t>(d0);
  switch (n) {
    case 0:
      cols(0, d, scene, W - d);
      paint = {0, 0, id, iH};
      break;
    case 1:
      cols(W - d, W, scene, 0);
      paint = {iW - id, 0, iW, iH};
      break;
    case 2:
      rows(0, d, scene, H - d);
      paint = {0, 0, iW, id};
      break;
    case 3:
      rows(H - d, H, scene, 0);
      paint = {0, iH - id, iW, iH};
      break;
    case 4:
      cols(0, W - d, old, d);
      cols(W - d, W - d0, scene, W - d);
      paint = {0, 0, iW - id0, iH};
      break;
    case 5:
      cols(d, W, old, 0);
      cols(d0, d, scene, d0);
      paint = {id0, 0, iW, iH};
      break;
    case 6:
      rows(0, H - d, old, d);
      rows(H - d, H - d0, scene, H - d);
      paint = {0, 0, iW, iH - id0};
      break;
    case 7:
      rows(d, H, old, 0);
      rows(d0, d, scene, d0);
      paint = {0, id0, iW, iH};
      break;
    case 8:
      cols(W - d, W - d0, scene, W - d);
      paint = {iW - id, 0, iW - id0, iH};
      break;
    case 9:
      cols(d0, d, scene, d0);
      paint = {id0, 0, id, iH};
      break;
    case 10:
      rows(H - d, H - d0, scene, H - d);
      paint = {0, iH - id, iW, iH - id0};
      break;
    case 11:
      rows(d0, d, scene, d0);
      paint = {0, id0, iW, id};
      break;
    case 12:
      cols(0, W - d, old, d);
      cols(W - d, W, scene, 0);
      break;
    case 13:
      cols(d, W, old, 0);
      cols(0, d, scene, W - d);
      break;
    case 14:
      rows(0, H - d, old, d);
      rows(H - d, H, scene, 0);
      break;
    case 15:
      rows(d, H, old, 0);
      rows(0, d, scene, H - d);
      break;
    case 16:
      WipeColumnSqueeze(out, P, old, P, W - d, W, H, B);
      WipeColumnSqueeze(At(*ws, out, W - d, 0), P, scene, P, d, W, H, B);
      break;
    case 17:
      WipeColumnSqueeze(out, P, scene, P, d, W, H, B);
      WipeColumnSqueeze(At(*ws, out, d, 0), P, old, P, W - d, W, H, B);
      break;
    case 18:
      WipeRowSqueeze(out, P, old, P, H - d, H, W * B);
      WipeRowSqueeze(At(*ws, out, 0, H - d), P, scene, P, d, H, W * B);
      break;
    case 19:
      WipeRowSqueeze(out, P, scene, P, d, H, W * B);
      WipeRowSqueeze(At(*ws, out, 0, d), P, old, P, H - d, H, W * B);
      break;
    default:
      break;
  }
  ws->progress = d;
  PaletteSet(*ws, colours, count);
  WipeSurfaceDrawRect(dc, ws, paint);
  return 1;
}

// --- Zoom ---

namespace {

// from + (to − from) × t / T per side, with signed division.
DispRect RectAt(const DispRect& from, const DispRect& to, uint32_t t, uint32_t total) {
  auto side = [&](int32_t f, int32_t e) {
    if (!total) return e;
    return static_cast<int32_t>(f + (int64_t{e} - f) * int64_t{t} / int64_t{total});
  };
  return DispRect{side(from.left, to.left), side(from.top, to.top), side(from.right, to.right),
                  side(from.bottom, to.bottom)};
}

// Draws `src` (the whole picture) into the moving rectangle `rect` of the surface at `level`.
void ZoomDraw(WipeSurface& ws, const uint8_t* src, DispRect rect, uint8_t level) {
  if (!level) return;
  if (rect.left > rect.right) std::swap(rect.left, rect.right);
  if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
  const DispRect clip = DispRectIntersect(rect, Whole(ws));
  if (clip.Empty()) return;
  const int64_t rw = rect.Width(), rh = rect.Height();
  const int64_t W = ws.width, H = ws.height;
  const uint32_t sx0 = static_cast<uint32_t>((clip.left - rect.left) * W / rw);
  const uint32_t sx1 = static_cast<uint32_t>((clip.right - rect.left) * W / rw);
  const uint32_t sy0 = static_cast<uint32_t>((clip.top - rect.top) * H / rh);
  const uint32_t sy1 = static_cast<uint32_t>((clip.bottom - rect.top) * H / rh);
  WipeStretch(At(ws, ws.pixels, clip.left, clip.top), ws.stride, clip.Width(), clip.Height(),
              At(ws, src, sx0, sy0), ws.stride, sx1 - sx0, sy1 - sy0, ws.bytesPerPixel, level);
}

// One whole zoom frame at time t of the current phase.
void ZoomFrame(WipeSurface& ws, ZoomWork& w, const uint8_t* scene, uint32_t t) {
  const uint32_t T = ws.duration;
  const bool out = w.number == 1 || (w.number == 4 && w.phase == 0);  // the old picture shrinks into B
  const uint8_t outLevel =
      w.bOpacity == 255 ? 255 : static_cast<uint8_t>(255 - Scale(255u - w.bOpacity, t, T));
  const uint8_t inLevel =
      w.aOpacity == 255 ? 255 : static_cast<uint8_t>(w.aOpacity + Scale(255u - w.aOpacity, t, T));
  switch (w.number) {
    case 0:
      memcpy(ws.pixels, w.old.data(), ws.pixelSize);
      break;
    case 1:
      memcpy(ws.pixels, scene, ws.pixelSize);
      break;
    default:
      FillAll(ws, ws.pixels, w.bgr);
      break;
  }
  if (out)
    ZoomDraw(ws, w.old.data(), RectAt(w.stage, w.b, t, T), outLevel);
  else
    ZoomDraw(ws, scene, RectAt(w.a, w.stage, t, T), inLevel);
}

}  // namespace

int WipeZoomStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours, int32_t count,
                  uint32_t number, uint8_t bOpacity, const DispRect& b, uint8_t aOpacity, const DispRect& a,
                  uint32_t colour) {
  if (number > 4 || !Ready(ws, false)) return Fail(ws);
  auto w = NewWork<ZoomWork>();
  if (!w || !OldCopy(*ws, w->old)) return Fail(ws);
  w->number = number;
  w->bOpacity = bOpacity;
  w->aOpacity = aOpacity;
  w->stage = Whole(*ws);
  w->b = b;
  w->a = a;
  w->colour = colour;
  ColourBytes(colour, w->bgr);
  if (ws->depth == 8) w->bgr[0] = static_cast<uint8_t>(colour);  // an index on 8-bit surfaces
  return Begin(dc, ws, time, colours, count, kWipeKindZoom, std::move(w));
}

int WipeZoomStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours, int32_t count,
                 int skip) {
  if (!ws) return 0;
  auto* w = dynamic_cast<ZoomWork*>(ws->work.get());
  const uint32_t t = Elapsed(*ws);
  if (ws->Kind() != kWipeKindZoom || !w || !scene) return Finish(dc, ws, scene, colours, count);
  if (w->number == 4 && w->phase == 0 && (skip || t >= ws->duration)) {
    // The first phase ends on its last frame (time limited to T); the clock restarts for the second.
    WipeLock lock(ws);
    ZoomFrame(*ws, *w, scene, ws->duration);
    return NextPhase(dc, ws, colours, count, w->phase);
  }
  if (skip || t >= ws->duration) return Finish(dc, ws, scene, colours, count);
  if (t <= ws->progress) return 1;
  if (w->number == 2 || w->number == 3) {  // these draw nothing: the old picture stays
    ws->progress = t;
    return 1;
  }
  WipeLock lock(ws);
  ZoomFrame(*ws, *w, scene, t);
  return Painted(dc, ws, colours, count, t);
}

// --- Cross-fade ---

int WipeCrossStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours, int32_t count) {
  if (!Ready(ws, false)) return Fail(ws);
  auto w = NewWork<CrossWork>();
  if (!w || !OldCopy(*ws, w->old)) return Fail(ws);
  return Begin(dc, ws, time, colours, count, kWipeKindCross, std::move(w));
}

int WipeCrossStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours, int32_t count,
                  int skip) {
  if (!ws) return 0;
  uint32_t t = 0;
  auto* w = FrameWork<CrossWork>(*ws, ws->Kind() == kWipeKindCross, skip, scene, t);
  if (!w) return Finish(dc, ws, scene, colours, count);
  const uint32_t level = Scale(255, t, ws->duration);
  if (level <= ws->progress) return 1;
  WipeLock lock(ws);
  WipeCrossMixLevel(ws->pixels, scene, w->old.data(), ws->pixelSize, static_cast<uint8_t>(level));
  return Painted(dc, ws, colours, count, level);
}

// --- Fades ---

namespace {

// out = src × (255 − L) / 255 + C × L / 255 towards the colour (`toColour`), or src × L / 255 +
// C × (255 − L) / 255 away from it, per channel, each term truncated.
void FadeFrame(WipeSurface& ws, const uint8_t* src, const uint8_t* bgr, uint32_t level, bool toColour) {
  const uint32_t keep = toColour ? 255 - level : level;
  uint8_t terms[3];
  for (int c = 0; c < 3; ++c) terms[c] = static_cast<uint8_t>(bgr[c] * (255 - keep) / 255);
  WipeFadeMix(ws.pixels, src, ws.stride, ws.width, ws.height, ws.bytesPerPixel, static_cast<uint8_t>(keep),
              terms);
}

void BlackOrWhite(int black, uint8_t* bgr) {
  bgr[0] = bgr[1] = bgr[2] = black == 1 ? 0 : 255;
}

int FadeStartWith(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours, int32_t count,
                  uint32_t kind, const uint8_t* bgr, bool needOld, bool need24) {
  if (!Ready(ws, need24)) return Fail(ws);
  auto w = NewWork<FadeWork>();
  if (!w || (needOld && !OldCopy(*ws, w->old))) return Fail(ws);
  memcpy(w->bgr, bgr, 3);
  return Begin(dc, ws, time, colours, count, kind, std::move(w));
}

// A fade frame at time t: the old picture towards the colour (`toColour`), or the colour towards the
// new scene, drawn only when its level grew.
int FadeLevelStep(SurfaceTarget* dc, WipeSurface* ws, const FadeWork& w, const uint8_t* scene,
                  const uint8_t* colours, int32_t count, uint32_t t, bool toColour) {
  const uint32_t level = Scale(255, t, ws->duration);
  if (level <= ws->progress) return 1;
  WipeLock lock(ws);
  if (toColour)
    FadeFrame(*ws, w.old.data(), w.bgr, level, true);
  else
    FadeFrame(*ws, scene, w.bgr, level, false);
  return Painted(dc, ws, colours, count, level);
}

// The two-phase fades: to the colour from the old picture, then from it to the new scene.
int FadeThroughStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours, int32_t count,
                    int skip, uint32_t kind) {
  if (!ws) return 0;
  auto* w = dynamic_cast<FadeWork*>(ws->work.get());
  const uint32_t t = Elapsed(*ws);
  if (ws->Kind() != kind || !w || skip || t >= ws->duration || !scene) {
    if (w && w->phase == 0 && scene) {
      // The first phase ends on the colour itself; the clock restarts for the second.
      WipeLock lock(ws);
      FillAll(*ws, ws->pixels, w->bgr);
      return NextPhase(dc, ws, colours, count, w->phase);
    }
    return Finish(dc, ws, scene, colours, count);
  }
  return FadeLevelStep(dc, ws, *w, scene, colours, count, t, w->phase == 0);
}

// One-phase fades: out (from the old picture to the colour) or in (from the colour to the new scene).
int FadeOneStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours, int32_t count,
                int skip, bool out, bool (*kindOk)(uint32_t)) {
  if (!ws) return 0;
  auto* w = dynamic_cast<FadeWork*>(ws->work.get());
  const uint32_t t = Elapsed(*ws);
  if (!kindOk(ws->Kind()) || !w || skip || t >= ws->duration || !scene) {
    // A fade out leaves the colour in both pictures, so the screen stays that colour until it is
    // composed again.
    if (out && w && scene) FillAll(*ws, scene, w->bgr);
    return Finish(dc, ws, scene, colours, count);
  }
  return FadeLevelStep(dc, ws, *w, scene, colours, count, t, out);
}

bool FadeOutKind(uint32_t k) {
  return k == kWipeKindFadeOutBlack || k == kWipeKindFadeOutWhite;
}
bool FadeInKind(uint32_t k) {
  return k == kWipeKindFadeInBlack || k == kWipeKindFadeInWhite;
}
bool FadeOutColorKind(uint32_t k) {
  return k == kWipeKindFadeOutColor;
}
bool FadeInColorKind(uint32_t k) {
  return k == kWipeKindFadeInColor;
}

}  // namespace

int WipeFadeThroughStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours,
                         int32_t count, int black) {
  uint8_t bgr[3];
  BlackOrWhite(black, bgr);
  return FadeStartWith(dc, ws, time, colours, count, kWipeKindFadeThrough, bgr, true, false);
}

int WipeFadeThroughStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours,
                        int32_t count, int skip) {
  return FadeThroughStep(dc, ws, scene, colours, count, skip, kWipeKindFadeThrough);
}

int WipeFadeThroughColorStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours,
                              int32_t count, uint32_t colour) {
  uint8_t bgr[3];
  ColourBytes(colour, bgr);
  return FadeStartWith(dc, ws, time, colours, count, kWipeKindFadeThroughColor, bgr, true, true);
}

int WipeFadeThroughColorStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours,
                             int32_t count, int skip) {
  return FadeThroughStep(dc, ws, scene, colours, count, skip, kWipeKindFadeThroughColor);
}

int WipeFadeOutStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours, int32_t count,
                     int black) {
  uint8_t bgr[3];
  BlackOrWhite(black, bgr);
  return FadeStartWith(dc, ws, time, colours, count,
                       black == 1 ? kWipeKindFadeOutBlack : kWipeKindFadeOutWhite, bgr, true, false);
}

int WipeFadeOutStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours, int32_t count,
                    int skip) {
  return FadeOneStep(dc, ws, scene, colours, count, skip, true, FadeOutKind);
}

int WipeFadeInStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours, int32_t count,
                    int black) {
  if (!ws) return 0;
  const uint32_t k = ws->Kind();
  if (k != kWipeKindNone && k != kWipeKindFadeInBlack && k != kWipeKindFadeInWhite) return Fail(ws);
  if (!Ready(ws, false)) return Fail(ws);
  uint8_t bgr[3];
  BlackOrWhite(black, bgr);
  {
    WipeLock lock(ws);
    FillAll(*ws, ws->pixels, bgr);
  }
  return FadeStartWith(dc, ws, time, colours, count, black == 1 ? kWipeKindFadeInBlack : kWipeKindFadeInWhite,
                       bgr, false, false);
}

int WipeFadeInStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours, int32_t count,
                   int skip) {
  return FadeOneStep(dc, ws, scene, colours, count, skip, false, FadeInKind);
}

int WipeFadeOutColorStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours,
                          int32_t count, uint32_t colour) {
  uint8_t bgr[3];
  ColourBytes(colour, bgr);
  return FadeStartWith(dc, ws, time, colours, count, kWipeKindFadeOutColor, bgr, true, true);
}

int WipeFadeOutColorStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours,
                         int32_t count, int skip) {
  return FadeOneStep(dc, ws, scene, colours, count, skip, true, FadeOutColorKind);
}

int WipeFadeInColorStart(SurfaceTarget* dc, WipeSurface* ws, uint32_t time, const uint8_t* colours,
                         int32_t count, uint32_t colour) {
  if (!Ready(ws, true)) return Fail(ws);
  uint8_t bgr[3];
  ColourBytes(colour, bgr);
  {
    WipeLock lock(ws);
    FillAll(*ws, ws->pixels, bgr);
  }
  return FadeStartWith(dc, ws, time, colours, count, kWipeKindFadeInColor, bgr, false, true);
}

int WipeFadeInColorStep(SurfaceTarget* dc, WipeSurface* ws, uint8_t* scene, const uint8_t* colours,
                        int32_t count, int skip) {
  return FadeOneStep(dc, ws, scene, colours, count, skip, false, FadeInColorKind);
}

int WipeFadeInPrepare(WipeSurface* ws, const uint8_t* colours, int32_t count, int black) {
  if (!ws || !ws->pixels) return 0;
  WipeLock lock(ws);
  memset(ws->pixels, black == 1 ? 0 : 255, ws->pixelSize);
  ws->flags =
      (ws->flags & ~kWipeKindMask) | (black == 1 ? kWipeKindFadeInBlack : kWipeKindFadeInWhite) | kWipeShown;
  PaletteSet(*ws, colours, count);
  return 1;
}

int WipeFadeInColorPrepare(WipeSurface* ws, const uint8_t* colours, int32_t count, uint32_t colour) {
  if (!ws || !ws->pixels) return 0;
  WipeLock lock(ws);
  uint8_t bgr[3];
  ColourBytes(colour, bgr);
  if (ws->depth == 8) bgr[0] = static_cast<uint8_t>(colour);
  FillAll(*ws, ws->pixels, bgr);
  ws->flags |= kWipeShown;
  PaletteSet(*ws, colours, count);
  return 1;
}

}  // namespace zek
