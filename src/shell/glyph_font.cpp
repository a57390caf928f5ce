// Glyph fonts: creation, freeing, the font lock and the glyph request that turns one glyph of the face
// into a clipped cell of the font's cell size.
#include "shell/glyph_font.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "platform/sync.h"
#include "platform/text.h"

namespace zek {

namespace {

constexpr std::array<uint8_t, 256> GreyTableBuild() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i < 64 ? (i * 255) >> 6 : 255);
  return t;
}

constexpr std::array<uint8_t, 256> kGreyTable = GreyTableBuild();

constexpr int32_t kCellMax = 4096;

}  // namespace

const uint8_t* FontGreyTable() {
  return kGreyTable.data();
}

bool FontFree(FontRec* font) {
  if (!font) return true;
  if (font->lock && font->lock->Wait(kFontLockTimeoutMs) != plat::kWaitDone) return false;
  if (font->gdi) {
    if ((font->flags & kFontOwnsFace) != 0) delete font->gdi->face;
    delete font->gdi;
  }
  if (font->lock) {
    font->lock->Release();
    delete font->lock;
  }
  *font = FontRec{};
  return true;
}

bool FontDestroy(FontRec** font) {
  if (!font || !*font) return true;
  if (!FontFree(*font)) return false;
  delete *font;
  *font = nullptr;
  return true;
}

int FontInit(FontRec* font, plat::GlyphFont* face, const char* faceName, int32_t width, int32_t height) {
  if (!font) return 0;
  *font = FontRec{};
  if (!face || width < 1 || height < 1 || width > kCellMax || height > kCellMax) return 0;
  try {
    font->lock = new plat::Mutex();
    font->lock->Wait(plat::kInfinite);
    font->cellHeight = height;
    font->fullWidth = width;
    font->halfWidth = width / 2;
    font->halfRowBytes = (font->halfWidth + 7) / 8;
    font->fullRowBytes = (width + 7) / 8;
    font->turnedRowBytes = (height + 7) / 8;
    font->gdi = new FontGdi();
    FontGdi& g = *font->gdi;
    g.face = face;
    g.ascent = face->Metrics().ascent;
    const size_t h = static_cast<size_t>(height), w = static_cast<size_t>(width);
    g.outline.resize(std::max(((h + 3) & ~size_t{3}) * w, h * ((w + 3) & ~size_t{3})));
    g.cell.resize(h * w);
    if (faceName) {
      size_t n = plat::SjisCutLength(faceName, sizeof(g.faceName) - 1);
      std::memcpy(g.faceName, faceName, n);
    }
  } catch (const std::bad_alloc&) {
    FontFree(font);
    return 0;
  }
  font->flags |= kFontReady;
  font->lock->Release();
  return 1;
}

int FontCreate(plat::Window* window, FontRec** font, const plat::FontSpec& spec, int32_t width,
               int32_t height) {
  (void)window;  // the face needs no window; kept so that callers name the window they draw for
  if (!font) return 0;
  FontRec* rec = *font;
  const bool existed = rec != nullptr;
  if (existed) {
    if (!FontFree(rec)) return 0;
  } else {
    rec = new (std::nothrow) FontRec();
    if (!rec) return 0;
  }
  std::unique_ptr<plat::GlyphFont> face = plat::GlyphFont::Create(spec);
  if (!face || FontInit(rec, face.get(), spec.face.c_str(), width, height) != 1) {
    // An object that existed may still be named by message windows: it stays allocated, zeroed (not
    // ready, no lock), so that their requests give nothing instead of touching freed memory.
    if (!existed) delete rec;
    *font = nullptr;
    return 0;
  }
  rec->flags |= kFontOwnsFace;
  face.release();
  *font = rec;
  return 1;
}

uint32_t FontLock(FontRec* font) {
  if (!font || !font->lock) return plat::kWaitTimeout;
  return font->lock->Wait(kFontLockTimeoutMs);
}

void FontUnlock(FontRec* font, uint32_t waitResult) {
  if (font && font->lock && waitResult != plat::kWaitTimeout) font->lock->Release();
}

namespace {

// The request's work once the font's lock is held.
const uint8_t* GlyphCellMake(uint32_t request, uint32_t code, FontRec* font) {
  FontGdi& g = *font->gdi;
  const uint32_t mode = request & 0xF;
  if (mode != kGlyphBits && mode != kGlyphGrey) return nullptr;
  const bool grey = mode == kGlyphGrey, turned = (request & kGlyphTurned) != 0;
  const int32_t w = code >= 0x100 ? font->fullWidth : font->halfWidth, h = font->cellHeight;
  if (w <= 0 || h <= 0) return nullptr;
  // Cell geometry: columns, rows and bytes per row.
  const int32_t cols = turned ? h : w, rows = turned ? w : h;
  const size_t rowBytes = grey ? static_cast<size_t>(cols) : (static_cast<size_t>(cols) + 7) / 8;
  const size_t need = rowBytes * static_cast<size_t>(rows);
  std::vector<uint8_t>* target = &g.cell;
  if (need > g.cell.size()) {
    if (g.extra.size() < need) g.extra.resize(need);
    target = &g.extra;
  }
  uint8_t* cell = target->data();
  std::memset(cell, 0, need);

  const plat::GlyphFormat format = grey ? plat::GlyphFormat::Grey : plat::GlyphFormat::Bits;
  plat::GlyphCellMetrics gm;
  int64_t size = g.face->Outline(code, format, &gm, nullptr, 0);
  if (size < 0) return nullptr;
  if (size == 0 || gm.blackBoxX == 0 || gm.blackBoxY == 0) return cell;  // no ink: a blank cell
  std::vector<uint8_t> temp;
  uint8_t* buf = g.outline.data();
  if (static_cast<uint64_t>(size) > g.outline.size()) {
    temp.resize(static_cast<size_t>(size));
    buf = temp.data();
  }
  const size_t bufSize = temp.empty() ? g.outline.size() : temp.size();
  if (g.face->Outline(code, format, &gm, buf, bufSize) != size) return nullptr;
  const size_t srcRow = plat::GlyphRowBytes(format, gm.blackBoxX);
  if (srcRow * gm.blackBoxY > static_cast<uint64_t>(size)) return nullptr;

  const int64_t x0 = gm.originX, y0 = static_cast<int64_t>(g.ascent) - gm.originY;
  const uint8_t* grey64 = FontGreyTable();
  for (uint32_t gy = 0; gy < gm.blackBoxY; ++gy) {
    const uint8_t* src = buf + gy * srcRow;
    for (uint32_t gx = 0; gx < gm.blackBoxX; ++gx) {
      // Upright the pixel lands at (x0 + gx, y0 + gy); a quarter turn clockwise moves (x, y) of an
      // upright cell to (h - 1 - y, x).
      int64_t ux = x0 + gx, uy = y0 + gy;
      int64_t cx = turned ? cols - 1 - uy : ux, cy = turned ? ux : uy;
      if (cx < 0 || cy < 0 || cx >= cols || cy >= rows) continue;
      uint8_t* row = cell + static_cast<size_t>(cy) * rowBytes;
      if (grey) {
        row[cx] = grey64[src[gx]];
      } else if (src[gx >> 3] & (0x80 >> (gx & 7))) {
        row[cx >> 3] |= static_cast<uint8_t>(0x80 >> (cx & 7));
      }
    }
  }
  return cell;
}

}  // namespace

const uint8_t* FontGlyphGet(uint32_t request, uint32_t code, FontRec* font) {
  if (!font || (font->flags & kFontReady) == 0 || !font->lock || !font->gdi || !font->gdi->face)
    return nullptr;
  const plat::MutexHold hold(*font->lock, 0);
  if (!hold.Held()) return nullptr;  // busy: this character gets no ink
  try {
    return GlyphCellMake(request, code, font);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace zek
