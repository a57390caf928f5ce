// Cell selection and the direction picker on the battle map: the polling loops over mouse and keys, the
// cursor and selection layers in the map group, the hook events, headless answers, and the status
// panel's texts and place.
#include "map/map_select.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>

#include "base/engine_state.h"
#include "base/input.h"
#include "graphics/bitmap_slots.h"
#include "graphics/button.h"
#include "graphics/compose.h"
#include "graphics/image_ops.h"
#include "graphics/picture_load.h"
#include "graphics/screen_freeze.h"
#include "graphics/sprite_anim.h"
#include "graphics/sprite_slots.h"
#include "graphics/surface.h"
#include "map/area_api.h"
#include "map/chara_slots.h"
#include "map/map_area.h"
#include "map/map_display.h"
#include "map/map_info.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "scenario/bitmap_helpers.h"
#include "scenario/cmd_handler.h"
#include "shell/glyph_font.h"
#include "shell/message_output.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/text_choice.h"
#include "shell/text_renderer.h"

namespace zek {

namespace {

using plat::Sjis;

constexpr const char* kSourcePath = "..\\user\\map\\map";
constexpr int kBoxPictureSize = 7711;

// Virtual keys.
constexpr int kVkTab = 9, kVkEnter = 13, kVkEsc = 27, kVkSpace = 32;
constexpr int kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40;

// Guards g_headless, which HeadlessCellsSet fills and HeadlessCellTake empties from the front, one
// pair per cell selection.
std::mutex g_headlessMutex;
std::deque<std::pair<int, int>> g_headless;
// Guards g_reported, the picture numbers already warned about, so that a picture of the wrong size
// brings up one box rather than one at each selection.
std::mutex g_reportMutex;
std::set<int32_t> g_reported;

// Polled at the top of both selection loops and of each round of CharaFreeMove. A stop leaves the
// selection loops with -1, the same answer as a cancel, so callers cannot tell the two apart.
bool Stopping() {
  return Engine().quit.load() || Engine().runAbort.load();
}

// Without a hook the answer is 0, which the selection loops take as "go on", since they end on 1
// or on a set rec->stop.
int HookCall(plat::Window* window, int event, ClickWaitRec* rec) {
  MessageEventHookFn hook = MessageEventHookGet();
  return hook ? hook(window, 0, event, reinterpret_cast<intptr_t>(rec)) : 0;
}

// The arrow key pressed this poll as a direction 0 up, 1 down, 2 left, 3 right; -1 none.
int ArrowGet() {
  // The first test that hits wins, so up and left in the same poll give 0 (up). Diagonal steps do
  // not exist here.
  if (KeyAnyCountGet(kVkUp)) return 0;
  if (KeyAnyCountGet(kVkDown)) return 1;
  if (KeyAnyCountGet(kVkLeft)) return 2;
  if (KeyAnyCountGet(kVkRight)) return 3;
  return -1;
}

// Tab without Shift: +1, Shift+Tab: -1, none 0.
int TabGet() {
  // The Shift count is asked first, so a poll in which both counts are set steps backwards.
  if (KeyShiftCountGet(kVkTab)) return -1;
  if (KeyCountGet(kVkTab)) return 1;
  return 0;
}

// Called just before a loop starts and again after it ends, so that input from before the
// selection does not answer it and the input that ended it does not reach what runs next.
void InputClear() {
  KeyClear();
  WheelClear();
  ButtonFlagsClear();
}

void SelectTranscript(int cell) {
  char line[32];
  // A cell index is row times kMapGridSize plus column, so the remainder is x and the quotient is
  // y. The line is written for a chosen cell and not for a cancel.
  std::snprintf(line, sizeof line, "select %d,%d", cell % kMapGridSize, cell / kMapGridSize);
  plat::TranscriptLine(line);
}

// Takes one queued pair and answers with its cell if that cell is selectable, otherwise with the
// lowest selectable index, or -1 if there is none. A pair off the grid or on a cell that cannot be
// chosen is still used up, so later pairs stay in step with later selections.
int HeadlessCellTake(const uint8_t* flags) {
  int want = -1;
  {
    // The lock covers the queue alone and is dropped before the flags are searched.
    std::lock_guard lk(g_headlessMutex);
    if (!g_headless.empty()) {
      const auto [x, y] = g_headless.front();
      g_headless.pop_front();
      if (MapCoordValid(x) && MapCoordValid(y)) want = MapCellIndex(x, y);
    }
  }
  if (want >= 0 && (flags[want] & kCellSelectable)) return want;
  for (int c = 0; c < kMapCells; ++c)
    if (flags[c] & kCellSelectable) return c;
  return -1;
}

// Puts the cursor on `cell` (or takes it out for -1 or a cell that cannot be chosen).
void CursorPlace(int cell, bool selectable, DispRect* changed) {
  MapSprite& ms = MapSpriteGet();
  if (!(ms.flags & kMapSpriteCursorObj)) return;
  // The old place goes into `changed` before the object is unlinked and moved, because its rect is
  // overwritten by the new position. Without it the old cursor image would stay on the map. The
  // caller does the redraw.
  if (DispObjIsLinked(&ms.cursor)) {
    *changed = DispRectUnion(*changed, ms.cursor.rect);
    MapGroupRemove(&ms.cursor);
  }
  if (cell < 0 || !selectable) return;
  const MapInfo& info = MapInfoGet();
  DispObjPosSet(0, &ms.cursor, info.lifted[cell][0] - 32, info.lifted[cell][1] - 32, nullptr, nullptr);
  // The band depends on the cell, which is why the object is removed and added again rather than
  // just moved. If adding fails, the cursor stays out and no new area is marked.
  if (MapGroupAdd(&ms.cursor, MapBandOf(cell, 2)) >= 0) *changed = DispRectUnion(*changed, ms.cursor.rect);
}

// Takes the cursor out and hides both selection layers everywhere.
void SelectionRelease() {
  DispRect changed{};
  // Held over both the layer changes and the redraw, as in MapGridSelect, so the whole change is
  // made under one lock.
  SurfaceLockHold hold(MapSurfaceGet());
  CursorPlace(-1, false, &changed);
  for (int c = 0; c < kMapCells; ++c) {
    MapLayerCellShow(kMapLayerSelect1, c, 0, &changed);
    MapLayerCellShow(kMapLayerSelect2, c, 0, &changed);
  }
  MapRectRedraw(changed);
}

// Both selections check this first, since they read lifted points from the map info and draw with
// the map's sprites.
bool MapReady() {
  return (MapInfoGet().flags & kMapInfoLoaded) && (MapSpriteGet().flags & kMapSpriteBuilt);
}

// The direction buttons' places and picture sources, relative to the cell's lifted point.
struct DirButtonPlace {
  // x, y is the top left corner of a 64 x 32 button; v1 and v2 are the picture rows of its normal
  // and focused image; navX, navY is its middle, used for the arrow keys. For direction 0 the
  // middle is 1 + 32 = 33 and -47 + 16 = -31. A changed place needs its middle changed too.
  int32_t x, y, v1, v2, navX, navY;
};
// Directions 0 to 3 run clockwise from the upper right: upper right, lower right, lower left,
// upper left. The eight images are 32 rows each, hence the 64 x 256 that MapUiPictureSizeCheck
// expects.
constexpr DirButtonPlace kDirButtons[4] = {{1, -47, 0, 128, 33, -31},
                                           {1, -15, 32, 160, 33, 1},
                                           {-63, -15, 64, 192, -31, 1},
                                           {-63, -47, 96, 224, -31, -31}};

// The status panel of a selection: its fonts, the clean panel picture and the panel sprite over its own
// working picture.
struct MapUi {
  FontRec* font16 = nullptr;
  FontRec* font18 = nullptr;
  // Kept free of text; MapStatusDisp copies it over the panel's own bitmap before each new set of
  // texts.
  EngineHandle clean = 0;
  EngineHandle panel = 0;
  FontRec* labelFont = nullptr;
  EngineHandle labelFrame = 0;  // picture 9020
  EngineHandle label = 0;       // the current label's sprite
};

FontRec* GothicFont(plat::Window* window, int32_t height) {
  plat::FontSpec spec;
  spec.height = -height;
  // A half-width character is half the height, so the 16 font takes 8 pixels per Shift-JIS byte
  // and the 18 font 9. The text widths in MapStatusDisp are built on this.
  spec.width = height / 2;
  spec.weight = 400;
  spec.charSet = plat::kFontCharSetShiftJis;
  spec.pitchFamily = plat::kFontFamilyModern | plat::kFontPitchFixed;
  spec.face = Sjis("ＭＳ ゴシック");
  FontRec* font = nullptr;
  return FontCreate(window, &font, spec, height, height) == 1 ? font : nullptr;
}

// Draws `text` into a temporary w x h text window and copies it onto bitmap slot `bitmap` at (x, y).
void TextOnto(plat::Window* window, EngineHandle bitmap, FontRec* font, const std::string& text, int32_t w,
              int32_t h, int32_t x, int32_t y) {
  // An empty text, a font that could not be made or a missing bitmap just leaves that text out;
  // the rest of the panel or label is still drawn.
  if (!font || !bitmap || text.empty()) return;
  const uint32_t tw =
      MessageWindowCreate(window, 0x8002, 0, 0, 0xFFFFFF, 0, 0, 0, w, h, font, kMsgNoBackdrop);
  if (!tw) return;
  MessageWindowTextStyleSet(window, 0, tw, 192);
  MessageDraw(window, tw, kDrawNoRecord, 0, 0, h, h, text.c_str(), nullptr, 0, 0, 0);
  MessageWindowSlotDraw(window, bitmap, x, y, w, h, tw, 0, 0);
  // The text window lives for this one copy, so every text drawn costs a create and a free.
  MessageWindowFree(window, tw);
}

void MapUiMake(plat::Window* window, MapUi* ui) {
  ui->clean = BitmapSlotCreate(window, 0, 0, 3, MapSysPictureNameMake(kMapSysStatusPanel), 0);
  // A picture of the wrong size is reported but still used, as the result of the check is ignored
  // here.
  if (const BitmapSlot* s = ui->clean ? BitmapSlotGet(ui->clean) : nullptr)
    MapUiPictureSizeCheck(window, kMapSysStatusPanel, s->width, s->height);
  // Created hidden, with a 304 x 104 bitmap of its own; MapStatusDisp fills it, places it and then
  // shows it.
  ui->panel = SprtCreateBlank(window, 3, 0, 12, kDispHidden, 0, 24, nullptr, 0, 16, 499, 304, 104);
  ui->font16 = GothicFont(window, 16);
  ui->font18 = GothicFont(window, 18);
}

// Loads what the labels need: the 16-pixel "ＭＳ 明朝" font and the label frame picture.
void MapLabelMake(plat::Window* window, MapUi* ui) {
  plat::FontSpec spec;
  spec.height = -16;
  spec.width = 8;
  spec.weight = 400;
  spec.charSet = plat::kFontCharSetShiftJis;
  spec.pitchFamily = plat::kFontFamilyRoman | plat::kFontPitchFixed;
  spec.face = Sjis("ＭＳ 明朝");
  FontCreate(window, &ui->labelFont, spec, 16, 16);
  ui->labelFrame = BitmapSlotCreate(window, 0, 0, 3, MapSysPictureNameMake(kMapSysNameLabel), 0);
  if (const BitmapSlot* s = ui->labelFrame ? BitmapSlotGet(ui->labelFrame) : nullptr)
    MapUiPictureSizeCheck(window, kMapSysNameLabel, s->width, s->height);
}

// `MapLabelDisp`: releases the previous label; for a cell with a text, a label of (8n + 10) x 26 built
// from the frame picture (5 columns left, columns 5-20 repeated, 5 columns right) with the text at
// (5, 5), at the cell's lifted point plus (11, -53). 1 when shown.
int MapLabelDisp(plat::Window* window, int cell, const char* text, MapUi* ui) {
  // The old label goes first, whatever comes next, so moving to a cell without a text also clears
  // the label of the cell before.
  if (ui->label) SprtSlotRelease(window, ui->label, 0, 0);
  ui->label = 0;
  if (!MapIndexValid(cell) || !text || !*text) return 0;
  const MapInfo& info = MapInfoGet();
  // The length is in Shift-JIS bytes, and a full-width character has two bytes and 16 pixels, so 8
  // pixels per byte fits both widths. Three full-width characters give n = 6 and w = 58.
  const int32_t n = static_cast<int32_t>(std::strlen(text));
  const int32_t w = 8 * n + 10;
  ui->label = SprtCreateBlank(window, 3, 0, 12, kDispHidden, 0, 24, nullptr, 0, info.lifted[cell][0] + 11,
                              info.lifted[cell][1] - 53, w, 26);
  const SprtSlot* sp = ui->label ? SprtSlotGet(ui->label) : nullptr;
  if (!sp) return 0;
  if (ui->labelFrame) {
    BitmapSlotBlt(sp->bitmap, 0, 0, ui->labelFrame, 0, 0, 5, 26);
    // The last piece is cut to fit. For n = 5, w is 50 and the middle runs from 5 to 45: pieces at
    // 5 and 21 are 16 wide, the one at 37 only 8. For n = 6 the three pieces fit exactly.
    for (int32_t x = 5; x < w - 5; x += 16)
      BitmapSlotBlt(sp->bitmap, x, 0, ui->labelFrame, 5, 0, std::min(16, w - 5 - x), 26);
    // Source columns 21 to 25 are the right edge, so the frame picture must be at least 26 wide.
    BitmapSlotBlt(sp->bitmap, w - 5, 0, ui->labelFrame, 21, 0, 5, 26);
  }
  TextOnto(window, sp->bitmap, ui->labelFont, text, 8 * n, 16, 5, 5);
  SprtRedraw(ui->label);
  SprtShow(ui->label, 1, 0);
  return 1;
}

// Accepts a partly filled MapUi, as when labels are on without the status panel. Resetting it at
// the end leaves no stale handles behind.
void MapUiRelease(plat::Window* window, MapUi* ui) {
  if (ui->label) SprtSlotRelease(window, ui->label, 0, 0);
  if (ui->labelFrame) BitmapSlotRelease(ui->labelFrame);
  FontDestroy(&ui->labelFont);
  if (ui->panel) SprtSlotRelease(window, ui->panel, 0, 0);
  if (ui->clean) BitmapSlotRelease(ui->clean);
  FontDestroy(&ui->font16);
  FontDestroy(&ui->font18);
  *ui = MapUi{};
}

// Fills and shows the panel for `cell` (unit `slot` standing there, or -1), or hides it for a cell
// without terrain. 1 when shown.
int MapStatusDisp(plat::Window* window, int cell, int slot, MapUi* ui) {
  const MapInfo& info = MapInfoGet();
  if (!ui->panel) return 0;
  // The terrain test has to come before the name lookup below, which uses the terrain number as an
  // index into kTerrainInfo.
  if (!MapIndexValid(cell) || info.terrain[cell] < 0) {
    SprtShow(ui->panel, 0, 0);
    return 0;
  }
  const SprtSlot* sp = SprtSlotGet(ui->panel);
  const EngineHandle work = sp ? sp->bitmap : 0;
  // Wipes the texts of the cell before; the new ones would otherwise be drawn on top of them.
  if (ui->clean) BitmapSlotBlt(work, 0, 0, ui->clean, 0, 0, 304, 104);
  const CharaSlot* c = slot >= 0 ? &CharaSlotsGet()[slot] : nullptr;
  // Without a unit the zeros and empty names are placeholders: MapStatusTextsMake then fills only
  // terrain and height, and the unit lines below are skipped.
  const MapStatusTexts t = MapStatusTextsMake(
      c != nullptr, c ? c->data.name : "", c ? c->side : 0, c && (c->flags & kCharaMarked),
      c ? c->data.armName : "", c ? c->curHp : 0, c ? c->data.hp : 0, c ? c->data.str : 0,
      c ? c->data.def : 0, c ? c->data.dex : 0, kTerrainInfo[info.terrain[cell]].name, info.height[cell]);
  if (c) {
    TextOnto(window, work, ui->font18, t.name, 216, 18, 17, 12);
    TextOnto(window, work, ui->font18, t.side, 54, 18, 233, 12);
  }
  TextOnto(window, work, ui->font18, t.terrain, 117, 18, 72, 78);
  // The width is exact: the caption takes 5 half-width places and one digit a sixth, and 6 x 9 =
  // 54.
  TextOnto(window, work, ui->font18, t.height, 54, 18, 189, 78);
  if (c) {
    TextOnto(window, work, ui->font16, t.weapon, 176, 16, 17, 37);
    // 96 is 12 places of 8 pixels: 5 for the caption and 7 for a text such as " 45/120". This is
    // why the numbers are capped at 999.
    TextOnto(window, work, ui->font16, t.hitPoints, 96, 16, 193, 37);
    // 240 is 30 places: 8 for the first value with its caption and 11 for each of the other two,
    // whose captions start with a full-width and a half-width space.
    TextOnto(window, work, ui->font16, t.stats, 240, 16, 17, 56);
  }
  const MapPoint at = MapStatusPanelPos(info.lifted[cell][0], info.lifted[cell][1]);
  SprtMoveTimed(ui->panel, 0, at.x, at.y, 0);
  SprtRedraw(ui->panel);
  SprtShow(ui->panel, 1, 0);
  return 1;
}

}  // namespace

void HeadlessCellsSet(std::vector<std::pair<int, int>> cells) {
  std::lock_guard lk(g_headlessMutex);
  // Replaces what is left of an earlier queue instead of adding to it.
  g_headless.assign(cells.begin(), cells.end());
}

// The hit map is a picture whose colours name cells: red holds the column and green the row. A
// pixel 0x000503 gives column 3, row 5, and white means no cell. -1 also stands for an unloaded
// map, a point outside or a failed lock.
int MapHitCellGet(int32_t x, int32_t y) {
  MapInfo& info = MapInfoGet();
  if (!(info.flags & kMapInfoLoaded)) return -1;
  BitmapImage& hit = info.hitMap;
  // Bounds first: a point off the hit map would read as black, which is cell (0, 0).
  if (x < 0 || y < 0 || x >= hit.width || y >= hit.height) return -1;
  if (!BitmapLock(&hit)) return -1;
  const uint32_t c = BitmapPixelGet(&hit, x, y);  // 0x00BBGGRR
  BitmapUnlock(&hit);
  if ((c & 0xFFFFFF) == 0xFFFFFF) return -1;
  const int cx = static_cast<int>(c & 0xFF), cy = static_cast<int>((c >> 8) & 0xFF);
  // Colours that are not white but name a cell off the grid count as no cell, so the result can be
  // used as an index once it is not negative.
  return MapCoordValid(cx) && MapCoordValid(cy) ? MapCellIndex(cx, cy) : -1;
}

// Shared by both selections: `points` are cell points in one and button middles in the other. On
// equal distance the earlier candidate stays, since the comparisons are strict.
int MapNearestInDirection(const int32_t (*points)[2], const std::vector<int>& candidates, int from, int dir) {
  int best = -1;
  double bestDist = 0;
  // With no start the search enters from the far edge: up takes the lowest point on screen, down
  // the highest, left the rightmost and right the leftmost. For up with y values 100 and 300, the
  // point at 300 wins.
  if (from < 0) {
    for (int c : candidates) {
      const int32_t x = points[c][0], y = points[c][1];
      const double key = dir == 0 ? y : dir == 1 ? -y : dir == 2 ? x : -x;
      if (best < 0 || key > bestDist) best = c, bestDist = key;
    }
    return best;
  }
  const int32_t fx = points[from][0], fy = points[from][1];
  for (int c : candidates) {
    if (c == from) continue;
    const int32_t dx = points[c][0] - fx, dy = points[c][1] - fy;
    // The whole half-plane on that side counts, not just points in line. Going right from (100,
    // 100), a point at (116, 108) is about 17.9 away and beats one at (132, 100), which is 32
    // away.
    const bool side = dir == 0 ? dy < 0 : dir == 1 ? dy > 0 : dir == 2 ? dx < 0 : dx > 0;
    if (!side) continue;
    const double d = dx == 0   ? std::abs(dy)
                     : dy == 0 ? std::abs(dx)
                               : std::sqrt(double(dx) * dx + double(dy) * dy);
    if (best < 0 || d < bestDist) best = c, bestDist = d;
  }
  // Stays -1 when nothing lies that way. The caller then drops its cursor, and a second press in
  // the same direction enters from the opposite edge through the branch above.
  return best;
}

// Returns the chosen cell, or -1 for a cancel, a stop, an ending by the hook or nothing to choose.
// `cellFlags` must hold kMapCells entries; its bits say which cells can be chosen and which show
// either layer.
int MapGridSelect(plat::Window* window, uint32_t options, const uint8_t* cellFlags) {
  // Without a map there is no cell to give: -1, never cell 0.
  if (!MapReady() || !cellFlags) return -1;
  const MapInfo& info = MapInfoGet();
  int32_t nav[kMapCells][2];
  std::vector<int> selectable;
  for (int c = 0; c < kMapCells; ++c) {
    nav[c][0] = info.lifted[c][0];
    // Arrow keys measure from a point 16 above the lifted point.
    nav[c][1] = info.lifted[c][1] - 16;
    // Filled in index order, which the Tab search below relies on.
    if (cellFlags[c] & kCellSelectable) selectable.push_back(c);
  }
  // Units on the map that are obstacles, by cell (the first slot wins).
  int unitAt[kMapCells];
  std::fill(std::begin(unitAt), std::end(unitAt), -1);
  const CharaSlot* slots = CharaSlotsGet();
  // Runs downwards so that the lowest slot is written last and wins when several units share a
  // cell.
  for (int i = kCharaSlots - 1; i >= 0; --i) {
    const CharaSlot& c = slots[i];
    if ((c.flags & kCharaUsed) && (c.flags & kCharaOnMap) && !(c.flags & kCharaNoObstacle) &&
        MapCoordValid(c.x) && MapCoordValid(c.y))
      unitAt[MapCellIndex(c.x, c.y)] = i;
  }
  // Labels: named map events, then units by NAME (units override events).
  const char* labels[kMapCells] = {};
  if (options & kMapSelEventLabel) {
    const MapEvent* ev = MapEventsGet();
    // Runs upwards, so of two named events on one cell the later one gives the label. The table
    // holds pointers to the names, not copies.
    for (int i = 0; i < kMapEvents; ++i)
      if ((ev[i].flags & kMapEventUsed) && ev[i].name[0] && MapCoordValid(ev[i].x) && MapCoordValid(ev[i].y))
        labels[MapCellIndex(ev[i].x, ev[i].y)] = ev[i].name;
  }
  if (options & (kMapSelUnitLabel | kMapSelStatus))
    for (int c = 0; c < kMapCells; ++c)
      if (unitAt[c] >= 0 && slots[unitAt[c]].data.name[0]) labels[c] = slots[unitAt[c]].data.name;
  MapUi ui;
  // Headless runs build no fonts, panel or labels.
  const bool status = (options & kMapSelStatus) && !HeadlessAnswering();
  // The status option brings labels with it, even when neither label option is set.
  const bool labelled =
      (options & (kMapSelEventLabel | kMapSelUnitLabel | kMapSelStatus)) && !HeadlessAnswering();
  if (status) MapUiMake(window, &ui);
  if (labelled) MapLabelMake(window, &ui);
  WheelClear();
  ClickWaitRec rec;
  if (options & kMapSelHook) HookCall(window, kMapEventSelectBegin, &rec);
  // Remembered so that the message window comes back at the end only if it was up before.
  const bool messageShown = MessageWindowIsShown(0) != 0;
  if (messageShown) MessageWindowHide(window, 0);

  // The layers change on a frozen screen, which then gives way to the new one at once.
  ScreenFreeze();
  {
    DispRect changed{};
    // The inner block ends this hold before the screen effect runs.
    SurfaceLockHold hold(MapSurfaceGet());
    for (int c = 0; c < kMapCells; ++c) {
      MapLayerCellShow(kMapLayerSelect1, c, cellFlags[c] & kCellLayer1, &changed);
      MapLayerCellShow(kMapLayerSelect2, c, cellFlags[c] & kCellLayer2, &changed);
    }
    if (!ScreenFrozenGet()) MapRectRedraw(changed);
  }
  if (ScreenFrozenGet()) ScreenEffectRun(nullptr, 267, 0, 0, 0);

  int result = -1;
  if (HeadlessAnswering()) {
    result = HeadlessCellTake(cellFlags);
  } else {
    InputClear();
    // The cursor starts on no cell. The pointer's place is read now but takes effect only once it
    // moves, so a resting mouse neither sets the first cell nor pulls the cursor back from a cell
    // reached by keys.
    int cur = -1;
    int32_t lastX = -1, lastY = -1;
    bool havePointer = PointerPosGet(&lastX, &lastY);
    int hovered = havePointer ? MapHitCellGet(lastX, lastY) : -1;
    for (;;) {
      if (Stopping()) break;
      int cand = cur;
      int32_t mx = -1, my = -1;
      if (PointerPosGet(&mx, &my) && (!havePointer || mx != lastX || my != lastY)) {
        havePointer = true;
        lastX = mx;
        lastY = my;
        hovered = MapHitCellGet(mx, my);
        // This may be a cell that cannot be chosen, or -1. Such a cell still becomes `cur` and
        // gets its label and status, but no cursor.
        cand = hovered;
      }
      // Within one pass Tab overrides the pointer, and an arrow key overrides both.
      if (const int tab = TabGet()) {
        int next = -1;
        // From no cell, Tab takes the first selectable cell because every index is above -1. Past
        // the last it gives -1, so the next Tab starts over. Shift+Tab from no cell stays at none.
        if (tab > 0) {
          for (int c : selectable)
            if (c > cur) {
              next = c;
              break;
            }
        } else if (cur >= 0) {
          for (auto it = selectable.rbegin(); it != selectable.rend(); ++it)
            if (*it < cur) {
              next = *it;
              break;
            }
        }
        cand = next;
      }
      if (const int dir = ArrowGet(); dir >= 0) cand = MapNearestInDirection(nav, selectable, cur, dir);
      // exchange(false) reads and clears the flag in one step, so a right click is taken once.
      if ((options & kMapSelCancel) && (KeyPushGet(kVkEsc) || Button(kButtonRight).click.exchange(false)))
        break;
      if (options & kMapSelHook) {
        // Cleared before each call, so a stop counts only for the pass in which the hook set it.
        rec.stop = 0;
        if (HookCall(window, kMapEventSelectPass, &rec) == 1 || rec.stop) break;
      }
      if (cand != cur) {
        DispRect changed{};
        SurfaceLockHold hold(MapSurfaceGet());
        cur = cand;
        CursorPlace(cur, cur >= 0 && (cellFlags[cur] & kCellSelectable), &changed);
        MapRectRedraw(changed);
        if (labelled) MapLabelDisp(window, cur, cur >= 0 ? labels[cur] : nullptr, &ui);
        if (status) MapStatusDisp(window, cur, cur >= 0 ? unitAt[cur] : -1, &ui);
        // A click or key from before the move must not confirm the cell the cursor has just
        // reached; choosing needs fresh input.
        Button(kButtonLeft).click = false;
        KeyClear();
      }
      if (cur >= 0 && (cellFlags[cur] & kCellSelectable)) {
        // The click is taken even when the pointer is not on `cur`. After a move by keys, a click
        // elsewhere is therefore dropped and does not choose the cursor's cell.
        const bool click = Button(kButtonLeft).click.exchange(false) && hovered == cur;
        if (click || KeyPushGet(kVkEnter) || KeyPushGet(kVkSpace)) {
          result = cur;
          break;
        }
      } else {
        // Input on a cell that cannot be chosen is used up here rather than kept for a later one.
        Button(kButtonLeft).click = false;
        KeyPushGet(kVkEnter);
        KeyPushGet(kVkSpace);
      }
      plat::Clock::Sleep(1);
    }
  }

  // Reached from every way out of the loop and from headless answers, so each begin event has its
  // end event. The early return at the top sends neither.
  if (options & kMapSelHook) HookCall(window, kMapEventSelectEnd, &rec);
  SelectionRelease();
  if (status || labelled) MapUiRelease(window, &ui);
  if (messageShown) MessageWindowShow(window, 0);
  if (ScreenFrozenGet()) ScreenEffectRun(nullptr, 267, 0, 0, 0);
  InputClear();
  if (result >= 0) SelectTranscript(result);
  return result;
}

// Returns the direction 0 to 3, or -1 for the same endings as MapGridSelect and for a map that is
// not ready or a cell off the grid.
int MapDirSelect(plat::Window* window, int32_t x, int32_t y, uint32_t options) {
  if (!MapReady() || !MapCoordValid(x) || !MapCoordValid(y)) return -1;
  const MapInfo& info = MapInfoGet();
  const int cell = MapCellIndex(x, y);
  const int32_t px = info.lifted[cell][0], py = info.lifted[cell][1];
  bool enabled[4];
  uint8_t enabledBytes[4];
  DispRect hit[4];
  int32_t nav[4][2];
  std::vector<int> enabledList;
  for (int d = 0; d < 4; ++d) {
    // The four disable options are neighbouring bits, one per direction from 0 to 3.
    enabled[d] = !(options & (kMapSelDirDisable0 << d));
    enabledBytes[d] = enabled[d] ? 1 : 0;
    // Direction 0 covers px + 1 to px + 65 and py - 47 to py - 15. The four rectangles meet at (px
    // + 1, py - 15) without overlapping, so a point belongs to one button at most.
    hit[d] = {px + kDirButtons[d].x, py + kDirButtons[d].y, px + kDirButtons[d].x + 64,
              py + kDirButtons[d].y + 32};
    nav[d][0] = px + kDirButtons[d].navX;
    nav[d][1] = py + kDirButtons[d].navY;
    if (enabled[d]) enabledList.push_back(d);
  }

  // The buttons over picture 9014 in one bitmap slot of the game's kind.
  ButtonSprt buttons[4];
  const EngineHandle picture =
      BitmapSlotCreate(window, kPictureSilent, 0, 3, MapSysPictureNameMake(kMapSysDirPicker), 1);
  if (picture) {
    if (const BitmapSlot* s = BitmapSlotGet(picture))
      MapUiPictureSizeCheck(window, kMapSysDirPicker, s->width, s->height);
    for (int d = 0; d < 4; ++d) {
      ButtonLayout layout;
      layout.x = hit[d].left;
      layout.y = hit[d].top;
      layout.width = 64;
      layout.height = 32;
      // State 0 has no image and is used for disabled directions; 1 is the normal image and 2 the
      // focused one.
      layout.states[0] = {-1, -1};
      layout.states[1] = {0, kDirButtons[d].v1};
      layout.states[2] = {0, kDirButtons[d].v2};
      ButtonCreate(window, &buttons[d], 3, 0, 12, &layout, picture);
    }
  }
  // Sets all four buttons and joins their areas, so a change of focus, which touches two buttons,
  // is one screen update.
  auto statesShow = [&](int focus) {
    DispRect all{};
    for (int d = 0; d < 4; ++d) {
      DispRect r{};
      ButtonStateSet(window, enabled[d] ? (d == focus ? 2 : 1) : 0, &buttons[d], &r);
      all = DispRectUnion(all, r);
    }
    if (ScreenSurface* s = MapSurfaceGet(); s && !all.Empty()) SurfaceUpdate(1, s, &all, MapRootListGet());
  };

  WheelClear();
  ClickWaitRec rec;
  if (options & kMapSelHook) HookCall(window, kMapEventSelectBegin, &rec);
  int result = -1;
  if (HeadlessAnswering()) {
    // Headless answers take the lowest enabled direction and leave the queue of cells alone.
    result = enabledList.empty() ? -1 : enabledList.front();
  } else {
    InputClear();
    int focus = -1;
    statesShow(focus);
    int32_t lastX = -1, lastY = -1;
    bool havePointer = PointerPosGet(&lastX, &lastY);
    int hovered = havePointer ? RectListHitTestEnabled(hit, 4, lastX, lastY, enabledBytes) : -1;
    for (;;) {
      if (Stopping()) break;
      int cand = focus;
      int32_t mx = -1, my = -1;
      if (PointerPosGet(&mx, &my) && (!havePointer || mx != lastX || my != lastY)) {
        havePointer = true;
        lastX = mx;
        lastY = my;
        hovered = RectListHitTestEnabled(hit, 4, mx, my, enabledBytes);
        cand = hovered;
      }
      if (const int tab = TabGet()) {
        int next = -1;
        if (tab > 0) {
          // Past the last enabled button the focus goes to none, and the next step enters again at
          // the near end. With 1 disabled, Tab goes 0, 2, 3, none, 0. Shift+Tab from none starts
          // at 3, unlike the cell selection.
          for (int d = (focus < 0 ? 0 : focus + 1); d < 4; ++d)
            if (enabled[d]) {
              next = d;
              break;
            }
        } else {
          for (int d = (focus < 0 ? 3 : focus - 1); d >= 0; --d)
            if (enabled[d]) {
              next = d;
              break;
            }
        }
        cand = next;
      }
      if (const int dir = ArrowGet(); dir >= 0) cand = MapNearestInDirection(nav, enabledList, focus, dir);
      if ((options & kMapSelCancel) && (KeyPushGet(kVkEsc) || Button(kButtonRight).click.exchange(false)))
        break;
      if (options & kMapSelHook) {
        rec.stop = 0;
        if (HookCall(window, kMapEventSelectPass, &rec) == 1 || rec.stop) break;
      }
      if (cand != focus) {
        focus = cand;
        statesShow(focus);
        // As in the cell selection, input from before the change must not confirm the new focus.
        Button(kButtonLeft).click = false;
        KeyClear();
      }
      if (focus >= 0) {
        const bool click = Button(kButtonLeft).click.exchange(false) && hovered == focus;
        if (click || KeyPushGet(kVkEnter) || KeyPushGet(kVkSpace)) {
          result = focus;
          break;
        }
      } else {
        Button(kButtonLeft).click = false;
      }
      plat::Clock::Sleep(1);
    }
  }
  if (options & kMapSelHook) HookCall(window, kMapEventSelectEnd, &rec);
  DispRect all{};
  // The buttons go before the picture slot they were created on, and their areas are gathered so
  // that one update afterwards clears them from the screen.
  for (auto& b : buttons) ButtonRelease(window, &b, -2, &all);
  if (picture) BitmapSlotRelease(picture);
  if (ScreenSurface* s = MapSurfaceGet(); s && !all.Empty()) SurfaceUpdate(1, s, &all, MapRootListGet());
  InputClear();
  return result;
}

// Lets the player move one unit again and again until a move sets off an event. Returns 1 with the
// event code in `event`, 0 when the selection, the unit or the move ends it, and -1 for a bad
// slot.
int CharaFreeMove(plat::Window* window, uint32_t options, int32_t slot, int32_t* event) {
  // Set first, so the caller reads -1 on every return except 1.
  if (event) *event = -1;
  if (slot < 0 || slot >= kCharaSlots) {
    InternalErrorBox(window, 7712, kSourcePath, RangeText());
    return -1;
  }
  for (;;) {
    const CharaSlot& c = CharaSlotsGet()[slot];
    if (!(c.flags & kCharaUsed) || Stopping()) return 0;
    // Rebuilt each round, because the last move changed the place the reach is measured from. The
    // steps depend on their order: clear, set the source, spread the move cost, then turn the
    // result into cell flags.
    MapAreaWorkMapClear();
    MapAreaWorkMapSourceSet(c.x, c.y, 0);
    MapAreaWorkMapMoveCostSet(0xF0, -1);
    uint8_t flags[kMapCells] = {};
    AreaFlagSetGE(0, kCellSelectable, flags);
    const int cell = MapGridSelect(window, options | kMapSelEventLabel | kMapSelUnitLabel, flags);
    if (cell < 0) return 0;
    // A headless run ends by picking the unit's own cell, as there is no key to cancel with.
    if (HeadlessAnswering() && cell == MapCellIndex(c.x, c.y)) return 0;
    int32_t ev = -1;
    const int ok =
        CharaMove(window, 0x1FF0, slot, cell % kMapGridSize, cell / kMapGridSize, -1, &ev, nullptr);
    // Done before the result is looked at, so a skip started during the move is switched off even
    // if the move failed.
    Input().skipRunning = false;
    if (!ok) return 0;
    // A move that ended without an event leaves -1 here, and the loop offers the next selection.
    if (ev != -1) {
      TraceLineReport("Event Code " + std::to_string(ev));
      if (event) *event = ev;
      return 1;
    }
  }
}

MapStatusTexts MapStatusTextsMake(bool unit, const char* name, int32_t side, bool marked, const char* armName,
                                  int32_t hp, int32_t hpMax, int32_t str, int32_t def, int32_t dex,
                                  const char* terrainName, int32_t height) {
  // Keeps each value to three characters at the top end: 1200 of 1500 hit points show as 999/999.
  auto cap = [](int32_t v) { return v > 999 ? 999 : v; };
  char buf[160];
  MapStatusTexts t;
  t.unit = unit;
  t.terrain = Sjis("地形:") + (terrainName ? terrainName : "");
  // Heights are stored from 0 and shown from 1.
  std::snprintf(buf, sizeof buf, "%d", height + 1);
  t.height = Sjis("高さ:") + buf;
  if (!unit) return t;
  t.name = name ? name : "";
  t.side = Sjis(side != 0 ? "敵方" : "味方");
  if (marked) t.side += Sjis("[c255,255,0]★[cd]");
  // A unit without a weapon name gets an empty text, which TextOnto skips, so the caption is not
  // left standing alone.
  if (armName && *armName) t.weapon = Sjis("武器:") + armName;
  std::snprintf(buf, sizeof buf, "%3d/%3d", cap(hp), cap(hpMax));
  t.hitPoints = Sjis("体力:") + buf;
  char a[12], b[12], c[12];  // room for any int, though the values shown are at most 999
  std::snprintf(a, sizeof a, "%3d", cap(str));
  std::snprintf(b, sizeof b, "%3d", cap(def));
  std::snprintf(c, sizeof c, "%3d", cap(dex));
  t.stats = Sjis("攻撃:") + a + Sjis("　 防御:") + b + Sjis("　 敏捷:") + c;
  return t;
}

MapPoint MapStatusPanelPos(int32_t x, int32_t y) {
  // The panel normally sits at the left. For cells low on the left it would lie near the cell, so
  // it moves to x = 480: a point at (354, 496) sends it right, one at (355, 496) leaves it at 16.
  return x <= 354 && y >= 496 ? MapPoint{480, 499} : MapPoint{16, 499};
}

int MapUiPictureSizeCheck(plat::Window* window, int32_t picture, int32_t width, int32_t height) {
  bool ok = true;
  // The label frame may be larger than needed, as only its first 26 columns and rows are copied;
  // the other two pictures must match exactly. Other picture numbers pass unchecked.
  if (picture == kMapSysNameLabel)
    ok = width >= 26 && height >= 26;
  else if (picture == kMapSysStatusPanel)
    ok = width == 304 && height == 104;
  else if (picture == kMapSysDirPicker)
    ok = width == 64 && height == 256;
  if (ok) return 1;
  bool first;
  {
    std::lock_guard lk(g_reportMutex);
    // insert reports whether the number was new. The result stays 0 for a wrong size on later
    // calls too; only the box is left out.
    first = g_reported.insert(picture).second;
  }
  if (first) {
    // Shown after the lock is released, so g_reportMutex is not held while the box is up.
    char text[160];
    std::snprintf(text, sizeof text, "\\ZD\\MAP\\ZD%04d: %dx%d", picture, width, height);
    CommandWarningBox(window, kBoxPictureSize, Sjis("画像の大きさが不正です。") + " " + text);
  }
  return 0;
}

// After this, each picture of the wrong size can be reported once more.
void MapUiPictureReportsReset() {
  std::lock_guard lk(g_reportMutex);
  g_reported.clear();
}

}  // namespace zek
