// The message-window layout, nine-part frames, click mark, speaker name line, font application and
// commands 69, 88 and 89.
#include "game/message_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "game/game_settings.h"
#include "game/game_state.h"
#include "game/wait_buttons.h"
#include "graphics/bitmap_slots.h"
#include "graphics/compose.h"
#include "graphics/display_list.h"
#include "graphics/picture_load.h"
#include "graphics/sprite_anim.h"
#include "graphics/sprite_slots.h"
#include "graphics/surface.h"
#include "platform/clock.h"
#include "platform/glyphs.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "scenario/cmd_handler.h"
#include "scenario/picture_cmd_util.h"
#include "shell/glyph_font.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/text_markup.h"
#include "shell/text_renderer.h"

namespace kest {

namespace {

constexpr const char* kSourcePath = "kest\\message_layout";
// Frames are 22-pixel squares stacked down the strip, so frame i starts at row 22 * i: frame 3 at
// 66.
constexpr int32_t kMarkCell = 22;
constexpr size_t kFaceMax = 31;
constexpr int32_t kKindMain = 0x8000, kKindName = 0x8103;

// The values are positional and follow the field order of MessageLayoutRow, so a field added in
// the middle shifts those after it. Row 0 has no name window (size -1) and no click mark (markX
// -1); row 1 has both.
constexpr MessageLayoutRow kRows[2] = {
    {18, 112, 505, 576, 72, 0, 0, 0, 0, -1, -1, 18, 0, 0, -1, -1, 0, 0, 0xFFFFFF, 0},
    {18, 114, 501, 576, 81, 0, 3, 8, 488, 693, 575, 20, 91, 462, 180, 20, 80, 456, 0xFFFFFF, 0},
};

// Mode 2 matches neither layout. FontSizeModeSet only stores 0 or 1, so its first call always sees
// a change and builds the windows.
struct LayoutState {
  int32_t mode = 2;
  uint32_t main = 0, name = 0;
  uint32_t frameSprite = 0, nameFrameSprite = 0;
};
LayoutState g_layout;
FrameTemplate g_template;

std::string SysBitmapName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "\\ZD\\ZD%04d", n);
  return name;
}

// The width is half the height, so a half-width character takes half a cell: size 18 gives width
// 9. NameLineShow relies on the same proportion when it centres a name.
int FontMake(plat::Window* window, zek::FontRec** font, const std::string& face, int32_t height) {
  plat::FontSpec spec;
  spec.height = -height;
  spec.width = height / 2;
  spec.weight = 400;
  spec.charSet = plat::kFontCharSetShiftJis;
  spec.outPrecision = 2;
  spec.clipPrecision = 1;
  spec.quality = 1;
  spec.pitchFamily = plat::kFontFamilyModern | plat::kFontPitchFixed;
  spec.face = face;
  return zek::FontCreate(window, font, spec, height, height);
}

// Copies a width x height block between two pixel planes, clipped to both.
void BlockCopy(uint8_t* dst, int32_t dw, int32_t dh, int32_t dstride, const uint8_t* src, int32_t sw,
               int32_t sh, int32_t sstride, uint32_t bpp, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
               int32_t w, int32_t h) {
  // A negative start on one side shrinks the block and moves the other side by the same amount, so
  // the pixels stay paired. With sx = -3, dx = 1, w = 10 the copy becomes sx = 0, dx = 4, w = 7.
  // The zeroing comes last in each line because the two steps before it still need the negative
  // value.
  if (sx < 0) w += sx, dx -= sx, sx = 0;
  if (sy < 0) h += sy, dy -= sy, sy = 0;
  if (dx < 0) w += dx, sx -= dx, dx = 0;
  if (dy < 0) h += dy, sy -= dy, dy = 0;
  w = std::min({w, dw - dx, sw - sx});
  h = std::min({h, dh - dy, sh - sy});
  // Also needed for the copy below: a negative width cast to size_t would become a huge byte
  // count.
  if (w <= 0 || h <= 0) return;
  for (int32_t r = 0; r < h; ++r)
    std::memcpy(dst + static_cast<size_t>(dy + r) * dstride + static_cast<size_t>(dx) * bpp,
                src + static_cast<size_t>(sy + r) * sstride + static_cast<size_t>(sx) * bpp,
                static_cast<size_t>(w) * bpp);
}

// The nine-part tiling of a W x H plane: calls put(dx, dy, cellI, cellJ) in drawing order.
template <typename Put>
void TilePlan(int32_t W, int32_t H, int32_t cw, int32_t ch, Put put) {
  // One row is left cell, repeated middle cells, then the right cell flush with the edge, drawn
  // last so that it covers the overrun of the middle. With W = 60 and cw = 24 the cells land at 0,
  // 24 and 36, the right one hiding columns 36 to 47 of the middle. With W = 40 no middle fits and
  // the right cell at 16 overlaps the left. Below 24 the right cell starts at a negative x, which
  // BlockCopy clips.
  auto row = [&](int32_t y, int32_t j) {
    put(0, y, 0, j);
    for (int32_t x = cw; x <= W - cw; x += cw) put(x, y, 1, j);
    put(W - cw, y, 2, j);
  };
  row(0, 0);
  // The rows follow the same rule vertically, so the bottom row must come last. A cell size of 0
  // would never end these loops; the callers reject it first.
  for (int32_t y = ch; y <= H - ch; y += ch) row(y, 1);
  row(H - ch, 2);
}

}  // namespace

// The slot is allocated first and the picture is loaded into it, so a failed load has to release
// the slot again. On success the caller owns the returned slot and must release it.
uint32_t SysPictureLoad(plat::Window* window, int32_t kind, int n) {
  const zek::SlotPictureOps& ops = zek::SlotPictureOpsGet();
  if (!ops.load) return 0;
  const uint32_t h = zek::BitmapSlotAlloc(window, 0, kind);
  if (!h) return 0;
  if (ops.load(window, zek::kPictureSilent, h, SysBitmapName(n).c_str(), 1) != 1) {
    zek::BitmapSlotRelease(h);
    return 0;
  }
  return h;
}

// A sprite of system picture n in the window's layer 4 at (x, y); 0 when the picture is missing.
uint32_t MessageWindowSpriteAdd(plat::Window* window, uint32_t handle, int n, int32_t x, int32_t y) {
  if (!handle) return 0;
  const uint32_t bmp = SysPictureLoad(window, zek::kSlotMessage, n);
  if (!bmp) return 0;
  const zek::BitmapSlot* s = zek::BitmapSlotGet(bmp);
  // A picture without a mask passes -1 for both mask offsets; one with a mask reads it from (0,
  // 0).
  const bool mask = s && s->mask;
  const uint32_t sprite =
      zek::SprtCreateXY(window, zek::kSlotMessage, static_cast<int32_t>(handle), nullptr, bmp,
                        4 | zek::kSprtLayerWindow, 0, x, y, -1, -1, 0, 0, mask ? 0 : -1, mask ? 0 : -1);
  // Gives up this function's own hold on the picture, whether or not the sprite could be made.
  zek::BitmapSlotRelease(bmp);
  return sprite;
}

namespace {

void Warn(plat::Window* window, int line, const char* utf8) {
  zek::CommandWarningBox(window, line, plat::Sjis(utf8));
}

}  // namespace

// Any mode but 1, including the initial 2, falls back to row 0, so the index stays inside the
// table.
const MessageLayoutRow& MessageLayoutRowOf(int32_t mode) {
  return kRows[mode == 1 ? 1 : 0];
}
const MessageLayoutRow& MessageLayoutRowGet() {
  return MessageLayoutRowOf(g_layout.mode);
}
int32_t MessageFontSizeModeGet() {
  return g_layout.mode;
}
uint32_t MessageMainWindowGet() {
  return g_layout.main;
}
uint32_t MessageNameWindowGet() {
  return g_layout.name;
}

// Only the window state is dropped; the frame template and the click mark live in their own
// objects and stay as they are.
void MessageLayoutForget() {
  g_layout = LayoutState{};
}

// Rebuilds the fonts and windows from the row of the current mode, so the mode must be set before
// the call. The result is 0 when the message font or the main window fails. A missing ruby font or
// name window only raises a warning, and the layout goes on without it.
int MessageWindowBuild(plat::Window* window) {
  GameState& g = G();
  WaitButtonsRelease(window);
  // The windows are freed before the fonts below, because they were created with those font
  // pointers.
  if (g_layout.name) zek::MessageWindowFree(window, g_layout.name);
  if (g_layout.main) zek::MessageWindowFree(window, g_layout.main);
  g_layout.main = g_layout.name = 0;
  const MessageLayoutRow& row = MessageLayoutRowGet();
  int result = 1;
  const std::string face = GameOptionsGet().face;
  if (g.messageFont) zek::FontDestroy(&g.messageFont);
  if (FontMake(window, &g.messageFont, face, row.fontSize) != 1) {
    zek::CommandWarningBox(window, __LINE__, zek::ErrorText(0x1012));
    result = 0;
  }
  if (g.smallFont) zek::FontDestroy(&g.smallFont);
  if (FontMake(window, &g.smallFont, face, 10) != 1)
    zek::CommandWarningBox(window, __LINE__, zek::ErrorText(0x1012));
  int32_t y = row.mainY, h = row.mainH;
  // The window grows upwards by 10 and the text area set at the end starts 10 down, so the body
  // text stays where the row puts it. In row 0 the window moves from y 505, height 72, to y 495,
  // height 82, and the text still begins at 505.
  if (g.smallFont) y -= 10, h += 10;  // room for ruby
  if (g.messageFont)
    g_layout.main = zek::MessageWindowCreate(window, 0, 0, kKindMain, row.nameText, row.nameBack, row.mainX,
                                             y, row.mainW, h, g.messageFont, zek::kMsgNoBackdrop);
  if (!g_layout.main) {
    zek::CommandWarningBox(window, __LINE__, zek::ErrorText(0x1012));
    return 0;
  }
  // Only mode 1 has the name window, wait buttons and frame picture. In mode 0 the frame is tiled
  // by MessageFrameDecorate instead. The name font is not made here: without g.nameFont the name
  // window is left out.
  if (g_layout.mode == 1) {
    if (g.nameFont)
      g_layout.name =
          zek::MessageWindowCreate(window, 0, 0, kKindName, row.nameText, row.nameBack, row.nameX, row.nameY,
                                   row.nameW, row.nameH, g.nameFont, zek::kMsgNoBackdrop);
    if (!g_layout.name) zek::CommandWarningBox(window, __LINE__, zek::ErrorText(0x1012));
    if (g_layout.name)
      g_layout.nameFrameSprite =
          MessageWindowSpriteAdd(window, g_layout.name, 9, row.nameFrameX, row.nameFrameY);
    WaitButtonsCreate(window, g_layout.main);
    g_layout.frameSprite = MessageWindowSpriteAdd(window, g_layout.main, 1, row.frameX, row.frameY);
  }
  zek::MessageWindowPitchSet(window, g_layout.main, row.pitchX, row.pitchY);
  if (g.smallFont) zek::MessageWindowRubyFontSet(window, g_layout.main, g.smallFont);
  zek::DispRect area{0, 10, row.mainW, h};
  if (!g.smallFont) area = {0, 0, row.mainW, h};
  zek::MessageTextAreaSet(window, g_layout.main, 0, &area);
  return result;
}

// Setting the current mode again returns at once, without a rebuild. Modes other than 0 and 1
// count as 0.
int32_t FontSizeModeSet(plat::Window* window, int32_t mode, int32_t) {
  if (mode != 0 && mode != 1) mode = 0;
  const int32_t old = g_layout.mode;
  if (mode == old) return old;
  // Read before the rebuild, which frees this window; the state is then carried over to the new
  // main window.
  const bool shown = g_layout.main && zek::MessageWindowIsShown(g_layout.main);
  if (g_layout.main) {
    zek::MessageWindowHide(window, g_layout.main);
    zek::MessagePageClear(window, g_layout.main, nullptr);
  }
  // Must precede the build, which picks its row and its optional parts by this value.
  g_layout.mode = mode;
  MessageWindowBuild(window);
  if (shown && g_layout.main) zek::MessageWindowShow(window, g_layout.main);
  return old;
}

// ---- Veils and bands ----

bool StageVeilLink(StageVeil* veil, uint32_t colour, int blend, int band, bool top, bool hidden) {
  // The root list entries act as band borders: band n lies between entries n - 1 and n. The top of
  // band 29 is therefore just before entry 29 and its bottom just after entry 28. Band 0 is
  // refused because it has no entry below it.
  const zek::MessageStage& st = zek::MessageStageGet();
  if (!veil || veil->linked || !st.rootList || !st.surface || band < 1 || band > zek::kRootBandTop)
    return false;
  // The veil is always linked hidden, so linking draws nothing; StageVeilShow makes it visible
  // afterwards if asked.
  const uint32_t flags = (colour & zek::kDispColorBits) |
                         static_cast<uint32_t>(blend & 7) << zek::kDispBlendShift | zek::kDispHidden;
  if (!zek::DispFillInit(&veil->obj, flags, 0, 0, st.surface->width, st.surface->height, 24)) return false;
  {
    zek::SurfaceLockHold hold(st.surface);
    if (top)
      zek::DispObjInsertBefore(0, st.surface, st.rootList, &st.rootList[band], &veil->obj);
    else
      zek::DispObjInsertAfter(0, st.surface, st.rootList, &st.rootList[band - 1], &veil->obj);
  }
  // Set before the show, which ignores a veil that is not linked. The list refers to the object
  // inside the caller's StageVeil, so that struct must stay in place until StageVeilRemove.
  veil->linked = true;
  if (!hidden) StageVeilShow(veil);
  return true;
}

void StageVeilShow(StageVeil* veil) {
  const zek::MessageStage& st = zek::MessageStageGet();
  if (!veil || !veil->linked) return;
  zek::DispObjShow(1, &veil->obj, 1, st.surface, st.rootList);
}

void StageVeilRemove(StageVeil* veil) {
  const zek::MessageStage& st = zek::MessageStageGet();
  if (!veil || !veil->linked) return;
  // Copied while the object is still intact, because the redraw at the end needs the area after
  // the object has been released.
  const zek::DispRect r = veil->obj.rect;
  {
    zek::SurfaceLockHold hold(st.surface);
    zek::DispObjUnlink(0, st.surface, st.rootList, &veil->obj);
  }
  zek::DispObjRelease(&veil->obj, st.surface);
  veil->linked = false;
  if (st.surface) zek::SurfaceUpdate(1, st.surface, &r, st.rootList);
}

void MessageLayerBandTop(uint32_t handle, int band) {
  const zek::MessageStage& st = zek::MessageStageGet();
  if (!st.rootList || band < 1 || band > zek::kRootBandTop) return;
  if (!handle) return;
  const zek::MessageWindowHold rec(nullptr, handle);
  if (!rec) return;
  {
    zek::SurfaceLockHold hold(st.surface);
    // The layer leaves its old place before it is inserted again, since it can stand at only one
    // place in the list. Nothing is redrawn here.
    if (zek::DispObjIsLinked(&rec->layer)) zek::DispObjUnlink(0, st.surface, st.rootList, &rec->layer);
    zek::DispObjInsertBefore(0, st.surface, st.rootList, &st.rootList[band], &rec->layer);
  }
}

// ---- Frames ----

FrameTemplate& FrameTemplateGet() {
  return g_template;
}

bool FrameTemplateFits(int32_t width, int32_t height, int32_t srcX, int32_t srcY, int32_t cellW,
                       int32_t cellH) {
  if (cellW < 1 || cellH < 1 || srcX < 0 || srcY < 0) return false;
  // The sums are done in 64 bits because the cell sizes can come straight from a script and 3 *
  // cell could overflow 32 bits. The default 24 x 24 cells from (0, 0) need a picture of at least
  // 72 x 72.
  return static_cast<int64_t>(width) >= 3 * static_cast<int64_t>(cellW) + srcX &&
         static_cast<int64_t>(height) >= 3 * static_cast<int64_t>(cellH) + srcY;
}

void FrameTile(zek::BitmapImage* dst, zek::BitmapImage* src, int32_t sx, int32_t sy, int32_t cw, int32_t ch) {
  // BlockCopy moves whole bytes without converting, so both pictures must share one pixel format
  // and depths under 8 bits are refused.
  if (!dst || !src || cw < 1 || ch < 1 || dst->bytesPerPixel != src->bytesPerPixel ||
      dst->header.bitCount != src->header.bitCount || src->header.bitCount < 8)
    return;
  uint8_t* d = zek::BitmapLock(dst);
  uint8_t* s = zek::BitmapLock(src);
  if (d && s)
    TilePlan(dst->width, dst->height, cw, ch, [&](int32_t x, int32_t y, int32_t i, int32_t j) {
      // Cell (i, j) starts i cells right and j cells down from the template origin: with 24-pixel
      // cells from (0, 0), cell (2, 1) is read at (48, 24).
      BlockCopy(d, dst->width, dst->height, dst->stride, s, src->width, src->height, src->stride,
                src->bytesPerPixel, x, y, sx + i * cw, sy + j * ch, cw, ch);
    });
  if (s) zek::BitmapUnlock(src);
  if (d) zek::BitmapUnlock(dst);
}

void FrameTileMask(zek::MaskData* dst, zek::MaskData* src, int32_t sx, int32_t sy, int32_t cw, int32_t ch) {
  if (!dst || !src || cw < 1 || ch < 1) return;
  uint8_t* d = zek::MaskLock(dst);
  uint8_t* s = zek::MaskLock(src);
  if (d && s)
    TilePlan(dst->width, dst->height, cw, ch, [&](int32_t x, int32_t y, int32_t i, int32_t j) {
      // Masks are copied as one byte per pixel, with the pitch as the row stride.
      BlockCopy(d, dst->width, dst->height, static_cast<int32_t>(dst->pitch), s, src->width, src->height,
                static_cast<int32_t>(src->pitch), 1, x, y, sx + i * cw, sy + j * ch, cw, ch);
    });
  if (s) zek::MaskUnlock(src);
  if (d) zek::MaskUnlock(dst);
}

void MessageFrameDecorate(plat::Window* window, uint32_t handle, int32_t kind, int32_t x, int32_t y,
                          int32_t w, int32_t h) {
  // These kinds are raised within the root list whether or not they also get a frame; 0x8105 gets
  // both.
  if (kind == 0x8101 || kind == 0x8102 || kind == 0x8104) MessageLayerBandTop(handle, 29);
  if (kind == 0x8105) MessageLayerBandTop(handle, 31);
  // The main window is framed here only in mode 0, since MessageWindowBuild gives it a ready-made
  // picture in mode 1.
  const bool frame = (kind == kKindMain && g_layout.mode == 0) || kind == 0x8001 || kind == 0x8003 ||
                     kind == 0x8004 || kind == 0x8105;
  if (!frame) return;
  FrameTemplate& t = g_template;
  zek::BitmapSlot* tpl = t.bitmap ? zek::BitmapSlotGet(t.bitmap) : nullptr;
  // Tested again at use, because FrameTemplateGet hands out the template for writing and its
  // values may have changed since loading.
  if (!tpl || !tpl->picture || !FrameTemplateFits(tpl->width, tpl->height, t.srcX, t.srcY, t.cellW, t.cellH))
    return;
  // The margins widen the frame on both sides. A window of 576 x 82 at (112, 495) with margins of
  // 18 gets a frame of 612 x 118 at (94, 477). Negative margins can shrink it to nothing, in which
  // case no frame is made.
  const int32_t W = w + 2 * t.marginX, H = h + 2 * t.marginY;
  if (W <= 0 || H <= 0) return;
  const bool withMask = tpl->mask != nullptr;
  const uint32_t bmp =
      zek::BitmapSlotCreateBlank(window, 0, zek::kSlotGame, withMask ? 1 : 0, tpl->picture->header.bitCount,
                                 tpl->picture->palette, tpl->picture->coloursUsed, W, H);
  zek::BitmapSlot* slot = bmp ? zek::BitmapSlotGet(bmp) : nullptr;
  // A slot may exist without a picture, so it still has to be released on this path.
  if (!slot || !slot->picture) {
    if (bmp) zek::BitmapSlotRelease(bmp);
    return;
  }
  FrameTile(slot->picture, tpl->picture, t.srcX, t.srcY, t.cellW, t.cellH);
  if (withMask && slot->mask) FrameTileMask(slot->mask, tpl->mask, t.srcX, t.srcY, t.cellW, t.cellH);
  zek::SprtCreateXY(window, zek::kSlotMessage, static_cast<int32_t>(handle), nullptr, bmp,
                    4 | zek::kSprtLayerWindow, 0, x - t.marginX, y - t.marginY, -1, -1, 0, 0,
                    withMask ? 0 : -1, withMask ? 0 : -1);
  zek::BitmapSlotRelease(bmp);
}

// ---- Click mark ----

ClickMark::ClickMark() {
  // The array has no initialiser in the class. Until command 69 sets other times, each frame stays
  // for 1000 ticks.
  std::fill(std::begin(times), std::end(times), 1000);
}

ClickMark& ClickMarkGet() {
  static ClickMark mark;
  return mark;
}

// Returns 1 even when pictures are missing; the frame or the mark is then simply absent.
int MessageLayerLoad(plat::Window* window) {
  // Comes before the template is reset, which would otherwise lose the handle of the loaded
  // picture. It also makes repeated loading possible.
  MessageLayerFree(window, 0);
  FrameTemplate& t = g_template;
  t = FrameTemplate{};
  t.bitmap = SysPictureLoad(window, zek::kSlotGame, 0);
  if (t.bitmap) {
    const zek::BitmapSlot* s = zek::BitmapSlotGet(t.bitmap);
    // The same test as command 88: a template without its 3 x 3 cells is not used.
    if (!s || !FrameTemplateFits(s->width, s->height, t.srcX, t.srcY, t.cellW, t.cellH)) {
      zek::BitmapSlotRelease(t.bitmap);
      t.bitmap = 0;
    }
  }
  ClickMark& m = ClickMarkGet();
  m.strip = SysPictureLoad(window, zek::kSlotGame, 20);
  if (m.strip) {
    const zek::BitmapSlot* s = zek::BitmapSlotGet(m.strip);
    // A strip 110 high holds 5 frames; one 400 high would hold 18 and is cut to the 16 sprite
    // entries.
    m.loaded = s ? std::min(s->height / kMarkCell, kClickMarkFrames) : 0;
    const bool mask = s && s->mask;
    // One sprite per frame, all cut from the same strip and parked off the stage at (-100, -100)
    // until ClickMarkStart places them.
    for (int i = 0; i < m.loaded; ++i)
      m.sprites[i] =
          zek::SprtCreateXY(window, zek::kSlotGame, 0, nullptr, m.strip, 14, 0x80000000u, -100, -100,
                            kMarkCell, kMarkCell, 0, kMarkCell * i, mask ? 0 : -1, mask ? kMarkCell * i : -1);
  }
  // All loaded frames take part until command 69 gives fewer times.
  m.animated = m.loaded;
  return 1;
}

void MessageLayerFree(plat::Window* window, int redraw) {
  ClickMark& m = ClickMarkGet();
  // The sprites go before the strip they were cut from. The frame times and the template's cell
  // geometry are kept.
  for (uint32_t& s : m.sprites) {
    if (s) zek::SprtSlotRelease(window, s, -1, redraw ? 0 : -2);
    s = 0;
  }
  if (m.strip) zek::BitmapSlotRelease(m.strip);
  m.strip = 0;
  m.loaded = m.animated = m.current = 0;
  m.running = false;
  if (g_template.bitmap) zek::BitmapSlotRelease(g_template.bitmap);
  g_template.bitmap = 0;
}

void ClickMarkStart() {
  ClickMark& m = ClickMarkGet();
  const MessageLayoutRow& row = MessageLayoutRowGet();
  // Does nothing before a layout is chosen, without a strip, or in row 0, whose markX is -1. In
  // practice the mark runs only in mode 1, at (693, 575).
  if (g_layout.mode > 1 || m.loaded == 0 || row.markX < 0) return;
  m.current = 0;
  m.lastSwitch = plat::Clock::Tick();
  m.running = true;
  // All frames are moved to the mark's place but only the first is shown, so ClickMarkStep can
  // switch between them without moving anything.
  for (int i = 0; i < m.loaded; ++i)
    if (m.sprites[i]) zek::SprtMoveTimed(m.sprites[i], -2, row.markX, row.markY, 0);
  if (m.sprites[0]) zek::SprtShow(m.sprites[0], 1, 0);
}

// Meant to be called repeatedly: each call moves on by one frame at most, and only when the
// current frame's time is up.
void ClickMarkStep() {
  ClickMark& m = ClickMarkGet();
  if (!m.running || m.animated < 1) return;
  const int32_t t = m.times[m.current];
  // A negative time holds the frame for good, while 0 switches at every call.
  if (t < 0 || plat::Clock::Tick() - m.lastSwitch < static_cast<uint32_t>(t)) return;
  const int32_t next = (m.current + 1) % m.animated;
  // With a single animated frame, next equals current and no fade is started.
  if (next != m.current && m.sprites[next] && m.sprites[m.current])
    zek::SprtOLFade(m.sprites[next], m.sprites[m.current], 0);
  m.current = next;
  m.lastSwitch = plat::Clock::Tick();
}

void ClickMarkStop(int redraw) {
  ClickMark& m = ClickMarkGet();
  if (m.running && m.sprites[m.current]) zek::SprtShow(m.sprites[m.current], 0, redraw ? 0 : -2);
  m.running = false;
}

// ---- Name line ----

void NameLineShow(plat::Window* window, const char* text) {
  const uint32_t name = g_layout.name;
  if (!name) return;
  // Cleared first, so a shorter name leaves nothing of a longer one behind.
  zek::MessagePageClear(window, name, nullptr);
  const MessageLayoutRow& row = MessageLayoutRowGet();
  if (text && text[0] != '\0') {
    const int32_t len = zek::TextLengthGet(window, text);
    // The length counts half-width units of 10 pixels for the 20-pixel glyph. Six units take 60 of
    // the 180 pixels, so the text starts at x = 60. Names over 18 units would start left of the
    // window and are set at 0 instead.
    const int32_t x = std::max(0, (row.nameW - row.nameGlyph / 2 * len) / 2);
    zek::MessageTextOut(window, name, 0, x, 0, row.nameGlyph, row.nameGlyph, nullptr, 0, text);
    zek::MessageWindowLink(window, g_layout.main, name);
    // While the main window is hidden, the name is written and linked but not shown.
    if (zek::MessageWindowIsShown(g_layout.main)) zek::MessageWindowShow(window, name);
  } else {
    zek::MessageWindowLink(window, 0, name);
    zek::MessageWindowHide(window, name);
  }
}

// ---- Font and attribute ----

int MessageFontApply(plat::Window* window) {
  GameState& g = G();
  if (!g.fontMutex) return 0;
  plat::MutexHold hold(*g.fontMutex, 100);
  if (!hold.Held() || !g.facePending) return 0;
  std::string face = g.pendingFace;
  if (!face.empty() && face[0] == '@') face.erase(0, 1);  // the vertical form names the same face
  // A face that does not fit the 32-byte face field is refused: cut, it would name another face.
  if (face.size() > kFaceMax) {
    // The request is dropped along with the face; otherwise each later call would refuse it again.
    g.facePending = false;
    g.pendingFace.clear();
    return 0;
  }
  GameOptionsGet().face = face;
  g.facePending = false;
  g.pendingFace.clear();
  const MessageLayoutRow& row = MessageLayoutRowGet();
  // The windows still point to the fonts destroyed here. The loop below must therefore give them
  // the new ones before they draw text again.
  if (g.messageFont) zek::FontDestroy(&g.messageFont);
  if (g.smallFont) zek::FontDestroy(&g.smallFont);
  if (FontMake(window, &g.messageFont, face, row.fontSize) != 1 ||
      FontMake(window, &g.smallFont, face, 10) != 1)
    zek::InternalErrorBox(window, __LINE__, kSourcePath, zek::ErrorText(0x1012));
  zek::MessageWindowTable& table = zek::MessageWindowTableGet();
  for (int i = zek::kMessageWindowCount - 1; i >= 0; --i) {
    const uint32_t handle = table.slots[i].handle;
    if (!handle) continue;
    zek::MessageWindowHold rec(window, handle);
    if (!rec) continue;
    const bool ours =
        (rec->flags & zek::kMsgWinUsed) && (rec->flags & zek::kMsgWinCreated) &&
        (rec->tag == kKindMain || rec->tag == 0x8101 || rec->tag == 0x8102 || rec->tag == kKindName);
    if (ours) {
      // Only these two kinds take the new message and ruby fonts; 0x8102 and the name window keep
      // their font pointer and are just redrawn.
      if (rec->tag == kKindMain || rec->tag == 0x8101) {
        rec->font = g.messageFont;
        rec->rubyFont = g.smallFont;
      }
      if (rec->bufferCount > 0) {
        zek::MessageWindowClear(window, rec.Get(), nullptr);
        zek::MessageRedrawWindow(window, rec.Get());
      }
    }
    // The hold is released before the redraw, which takes the window by its handle.
    rec.Release();
    if (ours) zek::MessageWindowRedraw(window, handle, 0, nullptr);
  }
  return 1;
}

int TextAttrApply(plat::Window* window) {
  GameState& g = G();
  if (!g.attrMutex) return 0;
  plat::MutexHold hold(*g.attrMutex, 100);
  if (!hold.Held()) return 0;
  // A pending value other than these three leaves style at -1, so nothing changes. The request is
  // cleared in either case, and a style already in force is not set again.
  int32_t style = -1;
  if (g.pendingAttr == 1795) style = 0;
  if (g.pendingAttr == 1796) style = 0x40;
  if (g.pendingAttr == 1797) style = 0xC0;
  if (style >= 0 && static_cast<uint32_t>(style) != zek::MessageTextStyleGet())
    zek::MessageTextStyleSet(window, 1, static_cast<uint32_t>(style));
  g.pendingAttr = -1;
  return 0;
}

// ---- Commands ----

int RegistMessageFrameValiable(plat::Window* window, int32_t, int32_t count, zek::ScnOperand* operands,
                               int32_t* result) {
  if (count < 7) {
    zek::CmdCountCheck(window, count, 7, -1, __LINE__);
    return 0;
  }
  FrameTemplate& t = g_template;
  // The old template goes before any operand is read, so each later failure leaves the windows
  // without a tiled frame.
  if (t.bitmap) zek::BitmapSlotRelease(t.bitmap);
  t.bitmap = 0;
  uint32_t pic = 0;
  if (zek::pcmd::IsString(operands[0])) {
    const char* name = zek::CmdStringGet(window, operands[0]);
    if (!name) return 0;
    pic = zek::BitmapSlotCreate(window, zek::kPictureSilent, 0, zek::kSlotGame, name, 1);
    if (!pic) Warn(window, __LINE__, "指定されたデータが読み込めませんでした。");
  } else {
    int32_t h = 0;
    if (!zek::CmdIntGet(window, operands[0], &h)) return 0;
    if (h == 0) {
      zek::NullIdReport("RegistMessageFrameValiable");
    } else if (h != -1) {
      // As with the picture loaded by name, pic is now this function's to release. Every path
      // below either stores it in the template or releases it.
      pic = zek::BitmapSlotAlloc(window, static_cast<uint32_t>(h), 0);
      if (!pic) zek::InvalidIdBox(window, "RegistMessageFrameValiable", static_cast<uint32_t>(h), __LINE__);
    }
  }
  int32_t v[6];
  if (!zek::pcmd::Ints(window, operands, 1, 6, v)) {
    if (pic) zek::BitmapSlotRelease(pic);
    return 0;
  }
  const zek::BitmapSlot* s = pic ? zek::BitmapSlotGet(pic) : nullptr;
  if (s && FrameTemplateFits(s->width, s->height, v[0], v[1], v[4], v[5])) {
    t.bitmap = pic;
    // The operands arrive as source x and y, margins x and y, then cell width and height. The
    // margins are not part of the fit test; MessageFrameDecorate skips a frame whose size comes
    // out at zero or less.
    t.srcX = v[0], t.srcY = v[1], t.marginX = v[2], t.marginY = v[3], t.cellW = v[4], t.cellH = v[5];
  } else if (pic) {
    Warn(window, __LINE__, "与えられた座標が範囲外です。");
    zek::BitmapSlotRelease(pic);
  } else {
    Warn(window, __LINE__, "コマンドの実行の際にエラーが起こりました。");
  }
  // The command reports 1 even after the warnings above; it fails only on too few or unreadable
  // operands.
  if (result) *result = 1;
  return 1;
}

int CmdMessageFrameTimeSet(plat::Window* window, int32_t, int32_t count, zek::ScnOperand* operands,
                           int32_t* result) {
  ClickMark& m = ClickMarkGet();
  // Three operands 500, 0 and 200 fill the first three times and set the other 13 to -1. Operands
  // beyond 16 are ignored.
  const int32_t n = std::clamp(count, 0, kClickMarkFrames);
  for (int i = 0; i < kClickMarkFrames; ++i) {
    if (i >= n) {
      m.times[i] = -1;
      continue;
    }
    int32_t v = 0;
    if (!zek::CmdIntGet(window, operands[i], &v)) return 0;
    // Values below 1 become 0, a switch at every step, so a script's negative number does not turn
    // into the -1 that holds a frame.
    m.times[i] = v < 1 ? 0 : v;
  }
  // Frames without a time of their own are left out. With no operands this is 0 and ClickMarkStep
  // never advances.
  m.animated = std::min(n, m.loaded);
  if (m.current >= m.animated) m.current = 0;
  if (result) *result = 1;
  return 1;
}

int CmdFontSizeMode(plat::Window* window, int32_t, int32_t count, zek::ScnOperand* operands,
                    int32_t* result) {
  if (!zek::CmdCountCheck(window, count, 1, 2, __LINE__)) return 1;
  int32_t mode = 0, time = 0;
  if (!zek::CmdIntGet(window, operands[0], &mode)) return 0;
  if (count > 1 && !zek::CmdIntGet(window, operands[1], &time)) return 0;
  // Stricter than FontSizeModeSet, which would turn a bad mode into 0: here the layout stays as it
  // is and the script receives -1.
  if (mode < 0 || mode > 1) {
    Warn(window, __LINE__, "与えられた数値が範囲外です。");
    if (result) *result = -1;
    return 1;
  }
  const int32_t old = FontSizeModeSet(window, mode, time);
  // The script receives the previous mode, which is 2 if no layout had been set before.
  if (result) *result = old;
  return 1;
}

}  // namespace kest
