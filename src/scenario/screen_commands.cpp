// Screen effect commands 0x400-0x419 (see screen_commands.h).
#include "scenario/screen_commands.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/file_load.h"
#include "base/input.h"
#include "base/utility.h"
#include "graphics/compose.h"
#include "graphics/display_list.h"
#include "graphics/picture_load.h"
#include "graphics/stage_quake.h"
#include "graphics/warp.h"
#include "platform/clock.h"
#include "platform/memblock.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "platform/transcript.h"
#include "scenario/cmd_chain.h"
#include "scenario/cmd_handler.h"
#include "scenario/cmd_names.h"
#include "scenario/picture_cmd_util.h"
#include "shell/screen_setup.h"

namespace zek {

namespace {

using plat::Sjis;

// Carries out the script commands that freeze, wipe, shake, tint and warp the stage picture.
// ScreenCommandsInstall registers ScreenCommand for each code in the table; it checks the operand
// count, reads the operands and works on the shared freeze stage, its display list and its wipe
// patterns, handing the longer commands to helpers. Pattern commands just prepare slots and
// settings, which a later effect run can use. The stage settings and the current warp live in
// file-level variables, so they last from one command to the next. Commands outside the switch go
// on to ScnCoreExec.
ScreenCommandStage g_stage;
WarpState g_warp;
// The warp object and its map stay linked in the stage's display list after the command returns,
// so they need storage that outlives the call; WarpRemove takes them out again.
DispObj g_warpObj;
WarpMap g_warpMap;

// Keeps the arithmetic small: an offset is at most about one and a half times the amplitude, here
// 32766 + 16383 = 49149.
constexpr int32_t kQuakeMaxAmplitude = 0x7FFF;

// The first number after each name equals the smallest operand count its case in ScreenCommand
// accepts without failing, so change both together. A code left out of this table gets no handler
// from ScreenCommandsInstall.
constexpr ScnCodeInfo kCodes[] = {
    {0x400, "ScreenFreeze", 0, -1, true},     {0x401, "ScreenEffect", 0, -1, true},
    {0x402, "ScreenColorLayer", 0, -1, true}, {0x403, "ScreenFlash", 3, -1, true},
    {0x404, "ScreenQuake", 3, -1, true},      {0x405, "WipePatternSet", 2, -1, true},
    {0x406, "WipeSoftnessSet", 1, -1, true},  {0x407, "WipeInvertSet", 2, -1, true},
    {0x408, "ToneShow", 0, -1, true},         {0x409, "ToneHide", 0, -1, true},
    {0x40A, "ToneSet", 0, -1, true},          {0x40B, "ColorOverlay", 6, -1, true},
    {0x40C, "WarpSet", 2, -1, true},          {0x40D, "WarpRemove", 0, -1, true},
    {0x410, "WipeIrisSet", 3, -1, true},      {0x411, "WipeZoomOutXYWH", 4, -1, true},
    {0x412, "WipeZoomOutRect", 4, -1, true},  {0x413, "WipeZoomInXYWH", 4, -1, true},
    {0x414, "WipeZoomInRect", 4, -1, true},   {0x418, "ScreenFrozenGet", 0, -1, true},
    {0x419, "ScreenEffectNow", 2, -1, true},
};

// Colour-layer blend values 0-12.
constexpr uint32_t kLayerBlend[13] = {0,          0x10000000, 0x20000000, 0x30000000, 0x40000000,
                                      0x80000000, 0x01000000, 0x11000000, 0x21000000, 0x31000000,
                                      0x41000000, 0x50000000, 0x60000000};

// A layer given through ScreenCommandStageSet wins over the screen stage's own. The result is null
// when neither exists, so callers test it before use.
DispObj* ColourLayer() {
  if (g_stage.colourLayer) return g_stage.colourLayer;
  ScreenStage& s = ScreenStageGet();
  return s.made ? &s.colourFill : nullptr;
}
// Chosen in the same way as ColourLayer, and may be null too.
DispObj* ToneObj() {
  if (g_stage.tone) return g_stage.tone;
  ScreenStage& s = ScreenStageGet();
  return s.made ? &s.tone : nullptr;
}

void StageUpdate() {
  const ScreenFreezeStage& st = ScreenFreezeStageGet();
  if (st.surface) SurfaceUpdate(1, st.surface, nullptr, st.rootList);
}

// Repaints the window's stage area from what it should show (the transition surface while frozen).
void StageRepaint(SurfaceTarget* dc) {
  const ScreenFreezeStage& st = ScreenFreezeStageGet();
  if (!st.surface) return;
  // Falls through to the plain surface when the wipe surface reports that it painted nothing.
  if (st.wipe && WipeSurfacePaint(dc, st.wipe)) return;
  SurfaceLockHold lock(st.surface);
  SurfacePresentRect(*st.surface, *dc, pcmd::StageRect());
}

// Null when the freeze stage has no pattern table; each caller has to allow for that.
WipePatternTable* Patterns() {
  return ScreenFreezeStageGet().patterns;
}

// Replaces user slot `slot` with `pattern` (taken over) and clears its invert flag.
void SlotReplace(int slot, WipePattern* pattern) {
  // Ownership passes to this function even without a table, so the pattern is freed here and the
  // caller never frees it after the call.
  WipePatternTable* t = Patterns();
  if (!t) {
    WipePatternFree(pattern);
    return;
  }
  // The old pattern is released before its slot is overwritten, and the caller's copy is then
  // blanked so that two variables do not own the same cells.
  WipePatternFree(&t->user[slot]);
  t->user[slot] = *pattern;
  *pattern = WipePattern{};
  t->invert[slot] = 0;
}

// Takes right and bottom as the size, which holds for a stage rectangle that starts at 0, 0.
void StageSize(int32_t* w, int32_t* h) {
  const DispRect r = pcmd::StageRect();
  *w = r.right;
  *h = r.bottom;
}

// 0x401 and 0x419: effect number, time [, red, green, blue].
int EffectRun(plat::Window* window, int32_t count, ScnOperand* ops) {
  int32_t v[5] = {0, 0, 0, 0, 0};
  // Three or four operands count as two: a colour is read only when all three parts are there,
  // otherwise it is 0.
  const int n = count >= 5 ? 5 : 2;
  if (!pcmd::Ints(window, ops, 0, n, v)) return 0;
  // An unknown number gets a warning and then effect 0, the one that script number 4 maps to, so
  // the command still ends in a transition. Script number 0 is a different effect, 267.
  int32_t code = WipeEffectNumber(v[0]);
  if (code < 0) {
    CommandWarningBox(window, __LINE__, RangeText());
    code = 0;
  }
  const uint32_t colour = n == 5 ? pcmd::ColourRef(v[2], v[3], v[4]) : 0;
  plat::TranscriptLine("effect " + std::to_string(code));
  // A negative time is raised to 0 before the cast, which would otherwise turn it into a huge
  // unsigned one.
  ScreenEffectRun(nullptr, static_cast<uint32_t>(code), static_cast<uint32_t>(std::max(v[1], 0)), colour, 0);
  return 1;
}

// 0x405 with a slot: slot, width, height, then width x height levels.
int PatternFromValues(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  int32_t v[3];
  if (!pcmd::Ints(window, ops, 0, 3, v)) return 0;
  out = count;
  if (v[0] < 0 || v[0] > 7 || v[1] <= 0 || v[2] <= 0) {
    CommandWarningBox(window, __LINE__, RangeText());
    return 1;
  }
  // The cell count in 64 bits: a product that wraps in 32 bits must not pass the count check.
  const int64_t cells = int64_t{v[1]} * v[2];
  // The count includes the three leading operands: a 4 x 2 pattern needs 8 + 3 = 11.
  if (cells + 3 != count) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    return 1;
  }
  WipePattern p;
  if (!WipePatternMake(&p, static_cast<uint32_t>(v[1]), static_cast<uint32_t>(v[2]))) {
    CommandWarningBox(window, __LINE__, ErrorText(kErrResource));
    return 1;
  }
  uint8_t* cell = WipePatternLock(&p);
  if (!cell) {
    WipePatternFree(&p);
    CommandWarningBox(window, __LINE__, ErrorText(kErrMemory));
    return 1;
  }
  for (int64_t i = 0; i < cells; ++i) {
    int32_t level = 0;
    // An unreadable level drops the half-filled pattern. The slot still holds its earlier one,
    // because SlotReplace is not called until all cells are written.
    if (!CmdIntGet(window, ops[3 + i], &level)) {
      WipePatternUnlock(&p);
      WipePatternFree(&p);
      return 0;
    }
    // Warns and carries on; the cast below keeps the low eight bits, so 256 is stored as 0.
    if (level < 0 || level > 255) CommandWarningBox(window, __LINE__, ParamCountText());
    cell[i] = static_cast<uint8_t>(level);
  }
  WipePatternUnlock(&p);
  SlotReplace(v[0], &p);
  return 1;
}

// 0x406 with a slot: the slot's pattern from a picture's luminance.
int PatternFromPicture(plat::Window* window, ScnOperand* ops, int32_t& out) {
  int32_t slot = 0;
  if (!CmdIntGet(window, ops[0], &slot)) return 0;
  std::string name;
  if (!pcmd::Picture(window, ops[1], BitmapNameMake, &name)) return 0;
  out = slot;
  if (slot < 0 || slot > 7) {
    CommandWarningBox(window, __LINE__, RangeText());
    return 1;
  }
  BitmapImage pic;
  int32_t w = 0, h = 0;
  if (!BitmapFileRead(window, 0, &pic, name.c_str(), &w, &h)) {
    CommandWarningBox(window, __LINE__, Sjis("指定されたデータが読み込めませんでした。"));
    return 1;
  }
  // For 8 bits a pixel is an index into the palette, for 24 bits it is three bytes in the order
  // blue, green, red. Other depths are refused, as the loop below reads just these two.
  const int depth = pic.header.bitCount;
  if (depth != 8 && depth != 24) {
    BitmapFree(&pic);
    CommandWarningBox(window, __LINE__, Sjis("指定されたデータは対応外の形式です。"));
    return 1;
  }
  // A 24-bit picture is accepted either way; the warning is for debug mode alone.
  if (depth == 24 && (Engine().flags.load() & kEngineDebugMode))
    CommandWarningBox(window, __LINE__, Sjis("指定されたデータは推奨外の形式です。"));
  WipePattern p;
  const uint8_t* px = BitmapLock(&pic);
  // The lock is tested first, so no pattern is made without pixels, and the failure path unlocks
  // only what was locked.
  if (!px || !WipePatternMake(&p, static_cast<uint32_t>(pic.width), static_cast<uint32_t>(pic.height))) {
    if (px) BitmapUnlock(&pic);
    BitmapFree(&pic);
    CommandWarningBox(window, __LINE__, ErrorText(kErrResource));
    return 1;
  }
  uint8_t* cell = WipePatternLock(&p);
  for (int32_t y = 0; cell && y < pic.height; ++y) {
    // Rows are found by stride, not width, because stored rows may be padded; the pattern's own
    // cells are packed without gaps.
    const uint8_t* row = px + static_cast<size_t>(y) * static_cast<size_t>(pic.stride);
    for (int32_t x = 0; x < pic.width; ++x) {
      uint32_t b, g, r;
      if (depth == 8) {
        const PaletteEntry& e = pic.palette[row[x]];
        b = e.blue, g = e.green, r = e.red;
      } else {
        b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
      }
      // Weighted brightness in integers. The weights add up to 255, not 256, so white gives 255 *
      // 255 >> 8 = 254 and pure red gives 77 * 255 >> 8 = 76.
      cell[static_cast<size_t>(y) * static_cast<size_t>(pic.width) + static_cast<size_t>(x)] =
          static_cast<uint8_t>((28 * b + 150 * g + 77 * r) >> 8);
    }
  }
  if (cell) WipePatternUnlock(&p);
  BitmapUnlock(&pic);
  BitmapFree(&pic);
  if (WipePatternTable* t = Patterns()) {
    WipePatternFree(&t->user[slot]);
    t->user[slot] = p;
  } else {
    WipePatternFree(&p);
  }
  return 1;
}

// 0x404: the quake.
int Quake(plat::Window* window, int32_t count, ScnOperand* ops) {
  // Operands are the x and y amplitudes, the number of steps, the pause per step and the skip
  // switch. The last two are optional and keep 100 and 1 when left out.
  int32_t v[5] = {0, 0, 0, 100, 1};
  if (!pcmd::Ints(window, ops, 0, std::min(count, 5), v)) return 0;
  // Amplitudes as absolute values in 64 bits (|INT_MIN| does not fit 32), limited so that no offset
  // or difference of offsets can overflow.
  const int32_t ax = static_cast<int32_t>(std::min<int64_t>(std::llabs(int64_t{v[0]}), kQuakeMaxAmplitude));
  const int32_t ay = static_cast<int32_t>(std::min<int64_t>(std::llabs(int64_t{v[1]}), kQuakeMaxAmplitude));
  if (ax == 0 && ay == 0) return 1;
  const int32_t interval = v[3];
  const bool skippable = v[4] == 1;
  if (interval <= 0) {
    CommandWarningBox(window, __LINE__, RangeText());
    return 1;
  }
  const ScreenFreezeStage& st = ScreenFreezeStageGet();
  SurfaceTarget* dc = pcmd::StageTarget();
  // Forgets a click made before the quake, which could otherwise end it on the first step.
  if (skippable) Button(kButtonLeft).click = false;
  std::vector<uint8_t> scratch;
  int32_t ox = 0, oy = 0;
  // Gives an offset on the opposite side from the previous one, so the picture swings instead of
  // drifting. For amplitude 10 the size is 5 to 14; after an offset of 7 the next lies between -14
  // and -5. With no previous offset the side is random.
  auto next = [](int32_t amplitude, int32_t previous) {
    int32_t r = RandomGet(amplitude) + amplitude / 2;
    if (previous > 0) return -r;
    if (previous < 0) return r;
    return RandomGet(2) ? -r : r;
  };
  for (int32_t step = 0; step < v[2]; ++step) {
    if (Engine().quit.load() || (skippable && SkipCheck())) break;
    // When both axes have an amplitude, one or both move at random; an axis that is not picked
    // keeps its last offset. With a single amplitude, that axis moves on every step.
    int which = ax && ay ? RandomGet(3) : ax ? 0 : 1;  // 0 x only, 1 y only, 2 both
    if (which == 0 || which == 2) ox = next(ax, ox);
    if (which == 1 || which == 2) oy = next(ay, oy);
    if (st.surface && dc) {
      const plat::TimingFrameScope frame;
      // While a wipe surface is on show its pixels are shaken, otherwise null is passed and the
      // stage surface is the source.
      const uint8_t* shown = st.wipe && WipeSurfaceIsShown(st.wipe) ? st.wipe->pixels : nullptr;
      StageQuakePresent(st.surface, shown, dc, ox, oy, scratch);
    }
    plat::Clock::StepSleep(static_cast<uint32_t>(interval));
  }
  // The last step leaves the picture displaced in the window, so it is painted once more at its
  // proper place, after a skip or quit as well.
  if (dc) StageRepaint(dc);
  return 1;
}

// 0x40B: the timed colour overlay.
int Overlay(plat::Window* window, int32_t count, ScnOperand* ops) {
  int32_t v[7] = {0, 0, 0, 0, 0, 0, 15};
  const int n = count >= 7 ? 7 : 6;
  if (!pcmd::Ints(window, ops, 0, n, v)) return 0;
  // While the screen is frozen the command does nothing and still counts as done.
  if (ScreenFrozenGet()) return 1;
  for (int i = 3; i < 6; ++i)
    if (v[i] < 0) {
      CommandWarningBox(window, __LINE__, RangeText());
      v[i] = 0;
    }
  // Scripts may name layers 3 to 14; 15 is used when the layer is left out or refused.
  int32_t layer = 15;
  if (n == 7) {
    if (v[6] < 3 || v[6] > 14)
      CommandWarningBox(window, __LINE__, RangeText());
    else
      layer = v[6];
  }
  const ScreenFreezeStage& st = ScreenFreezeStageGet();
  if (!st.surface || !st.rootList) return 1;
  const uint32_t rgb = pcmd::Rgb(v[0], v[1], v[2]);
  const uint32_t ref = pcmd::ColourRef(v[0], v[1], v[2]);
  // A local object that gets linked into the stage's list. Once it is inserted, each path must
  // reach the unlink and release at the end, or the list would point at a dead stack variable.
  DispObj fill;
  const int32_t depth = st.surface->depth == 8 ? 8 : 24;
  if (!DispFillInit(&fill, kDispHidden, 0, 0, st.surface->width, st.surface->height, depth)) return 1;
  DispFillColorSet(0, &fill, rgb, st.surface, st.rootList);
  DispObjInsertAfter(0, st.surface, st.rootList, &st.rootList[layer], &fill);
  if (v[3] == 0) {
    DispObjShow(1, &fill, 1, st.surface, st.rootList);
  } else {
    // Freezing holds the old picture on the window while the fill is switched on behind it; the
    // effect run then leads over to the new picture. The removal below works the same way, with
    // colour 0.
    ScreenFreeze();
    DispObjShow(0, &fill, 1, st.surface, st.rootList);
    ScreenEffectRun(nullptr, 267, static_cast<uint32_t>(v[3]), ref, 0);
  }
  const uint32_t start = plat::Clock::Tick();
  // Unsigned subtraction keeps working when the tick counter wraps: a start of 0xFFFFFFF0 and a
  // tick of 0x10 give 32.
  while (plat::Clock::Tick() - start < static_cast<uint32_t>(v[4])) {
    // Leaves the loop rather than the function, so the overlay is still unlinked.
    if (Engine().quit.load() || Engine().runAbort.load()) break;
    plat::Clock::StepSleep(1);
  }
  if (v[5] == 0) {
    DispObjUnlink(1, st.surface, st.rootList, &fill);
  } else {
    ScreenFreeze();
    DispObjUnlink(0, st.surface, st.rootList, &fill);
    ScreenEffectRun(nullptr, 267, static_cast<uint32_t>(v[5]), 0, 0);
  }
  DispObjRelease(&fill, st.surface);
  return 1;
}

// 0x40C: the warp from "NAME.TRF".
int WarpSet(plat::Window* window, ScnOperand* ops) {
  const char* name = CmdStringGet(window, ops[0]);
  if (!name) return 0;
  int32_t layer = 0;
  if (!CmdIntGet(window, ops[1], &layer)) return 0;
  const ScreenFreezeStage& st = ScreenFreezeStageGet();
  // Comes after both operands have been read, so an unreadable operand leaves the old warp in
  // place, while a bad layer or a file that cannot be loaded ends with no warp.
  WarpRemove();
  if (layer < 3 || layer > 14) {
    CommandWarningBox(window, __LINE__, RangeText());
    return 1;
  }
  std::string copy(name);
  plat::MemId block = 0;
  uint32_t size = 0;
  // The data-file search resolves the name inside its folders (a name that climbs out is no file).
  if (!FileLoad(window, 0, &block, &size, nullptr, nullptr, copy, ".TRF", g_stage.set,
                g_stage.looseFolder.empty() ? nullptr : g_stage.looseFolder.c_str(), "GRAPHIC"))
    return 1;
  const uint8_t* bytes = plat::MemLock(block);
  if (!bytes) {
    plat::MemFree(block);
    InternalErrorBox(window, __LINE__, kCommandLayerPath, ErrorText(kErrMemory));
    return 1;
  }
  const bool made = WarpMapCreate(&g_warpMap, bytes, size) == 1;
  plat::MemUnlock(block);
  plat::MemFree(block);
  // Tested in this order so that the warp object is initialised only with a finished map and an
  // existing stage.
  if (!made || !st.surface || !st.rootList || !DispWarpInit(&g_warpObj, 0, st.surface, &g_warpMap)) {
    WarpMapFree(&g_warpMap);
    InternalErrorBox(window, __LINE__, kCommandLayerPath, Sjis("コマンドの実行の際にエラーが起こりました。"));
    return 1;
  }
  DispObjInsertAfter(0, st.surface, st.rootList, &st.rootList[layer], &g_warpObj);
  // Recorded after everything has succeeded, so WarpStateGet does not name a warp that failed to
  // load.
  g_warp.name = copy;
  g_warp.layer = layer;
  StageUpdate();
  return 1;
}

// Codes 0x411 and 0x412 set the zoom-out rectangle, 0x413 and 0x414 the zoom-in one. The fifth
// operand is optional, and outside 0 to 255 it is reported and replaced by 0.
int ZoomRect(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops) {
  int32_t v[5] = {0, 0, 0, 0, 0};
  if (!pcmd::Ints(window, ops, 0, count >= 5 ? 5 : 4, v)) return 0;
  if (v[4] < 0 || v[4] > 255) {
    CommandWarningBox(window, __LINE__, RangeText());
    v[4] = 0;
  }
  DispRect r{v[0], v[1], v[2], v[3]};
  // The XYWH forms give a size, turned here into edges: 10, 20, 100, 50 becomes 10, 20, 110, 70.
  // The sum is made in 64 bits and clamped, so a large position plus a large width stops at
  // INT32_MAX instead of overflowing.
  if (code == 0x411 || code == 0x413) {
    r.right = static_cast<int32_t>(std::clamp<int64_t>(int64_t{v[0]} + v[2], INT32_MIN, INT32_MAX));
    r.bottom = static_cast<int32_t>(std::clamp<int64_t>(int64_t{v[1]} + v[3], INT32_MIN, INT32_MAX));
  }
  if (code <= 0x412)
    WipeZoomOutRectSet(static_cast<uint8_t>(v[4]), &r);
  else
    WipeZoomInRectSet(static_cast<uint8_t>(v[4]), &r);
  return 1;
}

}  // namespace

// Maps script numbers to engine effect numbers, with -1 for the gaps (negative, 39 to 99, 700 and
// up). Numbers 0 to 3, 8 to 15 and 22 to 38 together fill 256 to 284, with 0 at 267.
int32_t WipeEffectNumber(int32_t n) {
  if (n == 0) return 267;
  if (n >= 1 && n <= 3) return 255 + n;
  if (n >= 4 && n <= 7) return n - 4;
  if (n >= 8 && n <= 15) return 251 + n;
  if (n >= 16 && n <= 21) return 496 + n;
  if (n >= 22 && n <= 33) return 246 + n;
  if (n >= 34 && n <= 38) return 246 + n;
  // From here each block of a hundred starts at the next multiple of 256, so the offset grows by
  // 156 per block: 100 gives 768, 200 gives 1024, 600 gives 2048.
  if (n >= 100 && n <= 199) return n + 668;
  if (n >= 200 && n <= 299) return n + 824;
  if (n >= 300 && n <= 399) return n + 980;
  if (n >= 400 && n <= 499) return n + 1136;
  if (n >= 500 && n <= 599) return n + 1292;
  if (n >= 600 && n <= 699) return n + 1448;
  return -1;
}

// Fills the pattern with levels that grow outwards from the cell under the given point: 0 at that
// cell, 255 at the farthest edges. A point outside the stage is moved to its nearest edge. Returns
// 0 for a missing or empty pattern or a failed lock.
int WipeIrisMake(WipePattern* pattern, int32_t x, int32_t y, int32_t stageWidth, int32_t stageHeight) {
  if (!pattern || pattern->width == 0 || pattern->height == 0) return 0;
  const int64_t cols = pattern->width, rows = pattern->height;
  x = std::clamp(x, 0, std::max(stageWidth - 1, 0));
  y = std::clamp(y, 0, std::max(stageHeight - 1, 0));
  // The point's cell per axis: cells of ceil(S / n) pixels, the first and last sharing the rest.
  auto cellOf = [](int64_t c, int64_t size, int64_t n) -> int64_t {
    // For a size of 100 and 8 cells, s is 13 and the first cell takes (100 - 78) / 2 = 11 pixels.
    // Pixel 10 is in cell 0, pixel 50 in (50 - 11) / 13 + 1 = 4, pixel 99 in 7.
    const int64_t s = (size + n - 1) / n;
    const int64_t first = (size - s * (n - 2)) / 2;
    // The test for s comes before the division, which a stage size of 0 would turn into a division
    // by zero.
    const int64_t k = c < first || s <= 0 ? 0 : (c - first) / s + 1;
    return std::clamp<int64_t>(k, 0, n - 1);
  };
  const int64_t c0 = cellOf(x, stageWidth, cols), r0 = cellOf(y, stageHeight, rows);
  uint8_t* cell = WipePatternLock(pattern);
  if (!cell) return 0;
  std::memset(cell, 255, static_cast<size_t>(cols * rows));
  cell[r0 * cols + c0] = 0;
  auto fill = [&](int64_t top, int64_t bottom, int64_t left, int64_t right, uint8_t level) {
    for (int64_t r = top; r < bottom; ++r)
      std::memset(cell + r * cols + left, level, static_cast<size_t>(right - left));
  };
  int64_t pt = r0, pb = r0 + 1, pl = c0, pr = c0 + 1;  // the rectangle inside so far
  for (int i = 1; i <= 255; ++i) {
    const int64_t w = i + 1;
    // Each edge moves in proportion to its own distance from the point, so all four arrive
    // together at i = 255, where w is 256. With r0 = 10 the top edge first moves at i = 25 (10 *
    // 26 / 256 = 1), and row 0 is reached at 255.
    const int64_t t = r0 - r0 * w / 256, b = r0 + 1 + (rows - r0 - 1) * w / 256;
    const int64_t l = c0 - c0 * w / 256, r = c0 + 1 + (cols - c0 - 1) * w / 256;
    const uint8_t level = static_cast<uint8_t>(i);
    // The rows take the full new width, corners included, and the columns just the old height. So
    // no cell is filled twice, and each keeps the level at which the rectangle first reached it.
    fill(t, pt, l, r, level);    // new rows above
    fill(pb, b, l, r, level);    // new rows below
    fill(pt, pb, l, pl, level);  // new columns at the left
    fill(pt, pb, pr, r, level);  // new columns at the right
    pt = t, pb = b, pl = l, pr = r;
  }
  WipePatternUnlock(pattern);
  return 1;
}

// Fills the table from a colour file, a picture's palette or a ramp between two colours. Returns 1
// when loaded, 0 after a warning about bad input, and -1 when an operand could not be read, which
// the caller turns into a failed command.
int ToneTableLoad(plat::Window* window, int32_t count, ScnOperand* ops, ToneTable* out) {
  if (count < 1) {
    CommandWarningBox(window, __LINE__, Sjis("パラメータが不正です。"));
    return 0;
  }
  if (pcmd::IsString(ops[0])) {
    const char* s = CmdStringGet(window, ops[0]);
    if (!s) return -1;
    const std::string name(s);
    plat::MemId block = 0;
    uint32_t size = 0;
    // Loaded silently, because a name without such a file is tried as a picture next; the warning
    // comes after both have failed.
    if (FileLoad(window, kFileLoadSilent, &block, &size, nullptr, nullptr, name, ".ACT", g_stage.set,
                 g_stage.looseFolder.empty() ? nullptr : g_stage.looseFolder.c_str(), "GRAPHIC")) {
      const uint8_t* b = plat::MemLock(block);
      ToneTable t;
      // At most 256 entries of three bytes, so a 772-byte file does not run past the table; a
      // shorter file fills just its own entries.
      const uint32_t entries = b ? std::min<uint32_t>(size / 3, 256) : 0;
      for (uint32_t i = 0; i < entries; ++i) {
        // The file holds red, green, blue and the table blue, green, red, so the outer two are
        // swapped.
        t.bytes[4 * i] = b[3 * i + 2];
        t.bytes[4 * i + 1] = b[3 * i + 1];
        t.bytes[4 * i + 2] = b[3 * i];
      }
      if (b) plat::MemUnlock(block);
      plat::MemFree(block);
      if (b) {
        *out = t;
        return 1;
      }
    }
    BitmapImage pic;
    int32_t w = 0, h = 0;
    if (BitmapFileRead(window, kPictureSilent, &pic, name.c_str(), &w, &h)) {
      for (int i = 0; i < 256; ++i) {
        out->bytes[4 * i] = pic.palette[i].blue;
        out->bytes[4 * i + 1] = pic.palette[i].green;
        out->bytes[4 * i + 2] = pic.palette[i].red;
        out->bytes[4 * i + 3] = 0;
      }
      BitmapFree(&pic);
      return 1;
    }
    CommandWarningBox(window, __LINE__, Sjis("指定されたデータが読み込めませんでした。"));
    return 0;
  }
  if (count < 3) {
    CommandWarningBox(window, __LINE__, Sjis("パラメータが不正です。"));
    return 0;
  }
  int32_t c[6] = {0, 0, 0, 0, 0, 0};
  // Three to five operands give the light colour alone and the dark one stays black.
  const int n = count >= 6 ? 6 : 3;
  if (!pcmd::Ints(window, ops, 0, n, c)) return -1;
  for (int i = 0; i < n; ++i)
    if (c[i] < 0 || c[i] > 255) {
      CommandWarningBox(window, __LINE__, Sjis("パラメータが不正です。"));
      c[i] = std::clamp(c[i], 0, 255);
    }
  // c: light red, green, blue, then dark red, green, blue. Entries are blue, green, red.
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < 3; ++k) {
      const int light = c[k], dark = c[3 + k];
      // Entry 0 is the dark colour and entry 255 the light one. With light 200 and dark 50, entry
      // 51 is 50 + 150 * 51 / 255 = 80.
      out->bytes[4 * i + (2 - k)] = static_cast<uint8_t>(dark + (light - dark) * i / 255);
    }
    out->bytes[4 * i + 3] = 0;
  }
  return 1;
}

void ScreenCommandStageSet(const ScreenCommandStage& stage) {
  g_stage = stage;
}
const ScreenCommandStage& ScreenCommandStageGet() {
  return g_stage;
}

const WarpState& WarpStateGet() {
  return g_warp;
}

// Can be called with no warp set, since the unlink and the release are each guarded. The object
// leaves the list before it is released, and the map it was made from is freed last. Nothing is
// repainted here; command 0x40D calls StageUpdate afterwards.
void WarpRemove() {
  const ScreenFreezeStage& st = ScreenFreezeStageGet();
  if (DispObjIsLinked(&g_warpObj)) DispObjUnlink(0, st.surface, st.rootList, &g_warpObj);
  if (g_warpObj.type != kDispNone) DispObjRelease(&g_warpObj, st.surface);
  WarpMapFree(&g_warpMap);
  g_warp = WarpState{};
}

std::span<const ScnCodeInfo> ScreenCommandCodeTable() {
  return kCodes;
}

void ScreenCommandsInstall() {
  for (const ScnCodeInfo& c : kCodes) CommandHandlerSet(c.code, ScreenCommand);
}

// Returns 1 when the command was dealt with, which includes input that was refused with a warning,
// and 0 when operands are missing or unreadable.
int ScreenCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t* result) {
  int32_t scratch = 0;
  // Lets each case write its result without testing for a null pointer.
  int32_t& out = result ? *result : scratch;
  const ScreenFreezeStage& st = ScreenFreezeStageGet();
  switch (code) {
    case 0x400: {
      if (count >= 3) {
        int32_t v[3];
        if (!pcmd::Ints(window, ops, 0, 3, v)) return 0;
        const uint32_t ref = pcmd::ColourRef(v[0], v[1], v[2]);
        ScreenFreezeFill(ref);
        out = static_cast<int32_t>(ref);
        return 1;
      }
      // Read before freezing, so the script learns whether the screen was frozen already.
      out = ScreenFrozenGet();
      ScreenFreeze();
      return 1;
    }
    case 0x418:
      out = ScreenFrozenGet();
      return 1;
    case 0x401:
      if (count == 0) {
        ScreenUnfreeze(nullptr);
        return 1;
      }
      if (count == 1) return 0;
      return EffectRun(window, count, ops);
    case 0x419:
      if (count < 2) return 0;
      // Freezes by itself, so a script needs no separate 0x400 before this effect.
      ScreenFreeze();
      ScreenDirtySet();
      return EffectRun(window, count, ops);
    case 0x402: {
      DispObj* layer = ColourLayer();
      if (count == 0) {
        if (layer) DispObjShow(0, layer, 0, st.surface, st.rootList);
        StageUpdate();
        out = 0;
        return 1;
      }
      if (count < 4) return 0;
      int32_t v[4];
      if (!pcmd::Ints(window, ops, 0, 4, v)) return 0;
      // An unknown blend value fails the command, where most range errors here merely warn; the
      // check also guards the index into kLayerBlend.
      if (v[0] < 0 || v[0] > 12) return 0;
      const uint32_t rgb = pcmd::Rgb(v[1], v[2], v[3]);
      if (layer) {
        DispFillColorSet(0, layer, rgb, st.surface, st.rootList);
        // Bits 24-30 of the blend value apply; its bit 31 is only reported, and the layer is shown.
        DispObjAttSet(0, layer, kLayerBlend[v[0]] & 0x7F000000u, st.surface, st.rootList);
      }
      StageUpdate();
      // The result carries the full blend value. Value 5 is 0x80000000: it applies no attribute
      // bits to the layer, yet shows up in the result.
      out = static_cast<int32_t>(rgb | kLayerBlend[v[0]]);
      return 1;
    }
    case 0x403: {
      if (count < 3) return 0;
      int32_t v[3];
      if (!pcmd::Ints(window, ops, 0, 3, v)) return 0;
      const uint32_t ref = pcmd::ColourRef(v[0], v[1], v[2]);
      out = static_cast<int32_t>(ref);
      SurfaceTarget* dc = pcmd::StageTarget();
      if (!dc || !st.surface) {
        CommandWarningBox(window, __LINE__, ErrorText(kErrResource));
        return 1;
      }
      const DispRect d = SurfaceDisplayRect(*st.surface, pcmd::StageRect());
      if (!d.Empty()) {
        // Three bytes per pixel in the order blue, green, red, with rows packed to match the
        // stride passed to Put. The colour goes straight to the window and the stage surface stays
        // unchanged, which is why a repaint can remove it.
        std::vector<uint8_t> solid(static_cast<size_t>(d.Width()) * static_cast<size_t>(d.Height()) * 3);
        for (size_t i = 0; i < solid.size(); i += 3) {
          solid[i] = static_cast<uint8_t>(v[2]);
          solid[i + 1] = static_cast<uint8_t>(v[1]);
          solid[i + 2] = static_cast<uint8_t>(v[0]);
        }
        // Held just for this block, so the surface is not locked during the pause, and
        // StageRepaint takes its own lock.
        SurfaceLockHold lock(st.surface);
        dc->Put(d.left, d.top, d.Width(), d.Height(), solid.data(), d.Width() * 3);
      }
      plat::Clock::StepSleep(150);
      StageRepaint(dc);
      return 1;
    }
    case 0x404:
      if (count < 3) return 0;
      out = 0;
      return Quake(window, count, ops);
    case 0x405: {
      if (count < 2) return 0;
      if (count >= 3) return PatternFromValues(window, count, ops, out);
      int32_t v[2];
      if (!pcmd::Ints(window, ops, 0, 2, v)) return 0;
      int32_t w = 0, h = 0;
      StageSize(&w, &h);
      // The two-operand form puts an iris around the given stage point into the table's second
      // pattern, not into a user slot.
      if (WipePatternTable* t = Patterns()) WipeIrisMake(&t->second, v[0], v[1], w, h);
      out = 2;
      return 1;
    }
    case 0x406: {
      if (count < 1) return 0;
      if (count >= 2) return PatternFromPicture(window, ops, out);
      int32_t v = 0;
      if (!CmdIntGet(window, ops[0], &v)) return 0;
      out = static_cast<int32_t>(WipeSoftnessSet(static_cast<uint8_t>(std::clamp(v, 0, 255))));
      return 1;
    }
    case 0x407: {
      if (count < 2) return 0;
      int32_t v[2];
      if (!pcmd::Ints(window, ops, 0, 2, v)) return 0;
      out = 0;
      if (v[0] < 0 || v[0] > 7) {
        CommandWarningBox(window, __LINE__, RangeText());
        return 1;
      }
      if (WipePatternTable* t = Patterns()) {
        // The result is the flag as it was before this command, so it is read before the new one
        // is stored.
        out = t->invert[v[0]];
        t->invert[v[0]] = v[1] != 0 ? 1 : 0;
      }
      return 1;
    }
    case 0x408:
    case 0x40A: {
      DispObj* tone = ToneObj();
      // Taken before anything changes, so the result tells whether the tone was visible
      // beforehand.
      out = tone && DispObjIsVisible(tone) ? 1 : 0;
      ToneTable table;
      const int loaded = ToneTableLoad(window, count, ops, &table);
      if (loaded < 0) return 0;
      // A table that failed to load with a warning leaves the tone's colours as they were, but
      // 0x408 still shows it.
      if (loaded == 1 && tone) DispToneSet(0, tone, table.bytes, st.surface, st.rootList);
      if (code == 0x408) {
        if (tone) DispObjShow(0, tone, 1, st.surface, st.rootList);
        StageUpdate();
      } else if (tone && DispObjIsVisible(tone)) {
        StageUpdate();
      }
      return 1;
    }
    case 0x409: {
      DispObj* tone = ToneObj();
      out = tone && DispObjIsVisible(tone) ? 1 : 0;
      if (tone) DispObjShow(0, tone, 0, st.surface, st.rootList);
      StageUpdate();
      return 1;
    }
    case 0x40B:
      if (count < 6) return 0;
      return Overlay(window, count, ops);
    case 0x40C:
      if (count < 2) return 0;
      return WarpSet(window, ops);
    case 0x40D:
      WarpRemove();
      StageUpdate();
      return 1;
    case 0x410: {
      if (count < 3) return 0;
      int32_t w = 0, h = 0;
      StageSize(&w, &h);
      // Without a pattern size the stage size stands in, which makes one cell per pixel. Smaller
      // sizes give coarser rings.
      int32_t v[5] = {0, 0, 0, w, h};
      if (!pcmd::Ints(window, ops, 0, count >= 5 ? 5 : 3, v)) return 0;
      out = v[0];
      if (v[0] < 0 || v[0] > 7 || v[1] < 0 || v[1] >= w || v[2] < 0 || v[2] >= h || v[3] < 1 || v[3] > w ||
          v[4] < 1 || v[4] > h) {
        CommandWarningBox(window, __LINE__, RangeText());
        return 1;
      }
      WipePattern p;
      if (!WipePatternMake(&p, static_cast<uint32_t>(v[3]), static_cast<uint32_t>(v[4]))) {
        CommandWarningBox(window, __LINE__, ErrorText(kErrResource));
        return 1;
      }
      WipeIrisMake(&p, v[1], v[2], w, h);
      SlotReplace(v[0], &p);
      return 1;
    }
    case 0x411:
    case 0x412:
    case 0x413:
    case 0x414:
      if (count < 4) return 0;
      return ZoomRect(window, code, count, ops);
    default:
      return ScnCoreExec(window, code, count, ops, result);
  }
}

}  // namespace zek
