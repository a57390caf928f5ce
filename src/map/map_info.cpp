// The loaded battle map: terrain kinds, the step-cost rule, the info picture's decoding into cells, the
// hit map and the cell graph, and the module's start-up, load and release.
#include "map/map_info.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/format.h"
#include "graphics/bitmap_access.h"
#include "graphics/image_ops.h"
#include "map/battle_tables.h"
#include "platform/text.h"
#include "scenario/cmd_handler.h"

namespace zek {

// Names: 床 砂地 草地 湿原 草原 荒地 沼地 樹木 岩石 建造物 聖地 脱出 (Shift-JIS).
const TerrainInfo kTerrainInfo[kTerrainCount] = {
    {2, 0, 255, 255, "\x8f\xb0"},         {4, 255, 255, 0, "\x8d\xbb\x92\x6e"},
    {2, 0, 255, 0, "\x91\x90\x92\x6e"},   {4, 0, 150, 150, "\x8e\xbc\x8c\xb4"},
    {4, 0, 150, 0, "\x91\x90\x8c\xb4"},   {4, 150, 150, 0, "\x8d\x72\x92\x6e"},
    {-1, 0, 50, 50, "\x8f\xc0\x92\x6e"},  {-1, 0, 50, 0, "\x8e\xf7\x96\xd8"},
    {-1, 50, 0, 0, "\x8a\xe2\x90\xce"},   {-1, 50, 50, 50, "\x8c\x9a\x91\xa2\x95\xa8"},
    {2, 255, 0, 255, "\x90\xb9\x92\x6e"}, {2, 255, 0, 0, "\x92\x45\x8f\x6f"},
};

namespace {

using plat::Sjis;

constexpr const char* kMapSourcePath = "..\\user\\map\\map";

// Box numbers of this file's reports.
constexpr int kBoxCellRange = 7211;
constexpr int kBoxInfoPixel = 7212;
constexpr int kBoxDepth = 7213;
constexpr int kBoxInfoAccess = 7214;
constexpr int kBoxHitMap = 7215;
constexpr int kBoxShape = 7216;

// Where the three colour pixels of a cell lie, relative to its point.
constexpr int kHeightDx = -15, kTerrainDx = 1, kEventDx = 9, kInfoDy = -20;
// Lift per height level, in pixels.
constexpr int kLiftPerLevel = 10;
// The cell shape's top-left corner lies this far left of and above a cell's lifted point.
constexpr int kShapeOffset = 32;

// Owns its hit map's pixels, so it has to be emptied through MapInfoFree; overwriting the record
// directly would lose the block.
MapInfo g_info{};
MapHooks g_hooks;
int32_t g_stageWidth = 640;
int32_t g_stageHeight = 480;
bool g_spritesMade = false;  // the display state was built (used when no sprite hooks are installed)

bool TraceOn() {
  return (Engine().flags.load() & kEngineTraceLines) != 0;
}

struct Rgb {
  uint8_t r, g, b;
};
// Red is in the low byte: 0xFF3232 gives r = 50, g = 50, b = 255, which CellsDecode reads as
// height 1.
Rgb RgbOf(uint32_t colourRef) {
  return {static_cast<uint8_t>(colourRef), static_cast<uint8_t>(colourRef >> 8),
          static_cast<uint8_t>(colourRef >> 16)};
}

// The badly coloured pixels of one decoding, gathered into one box so that a damaged or tiny picture
// cannot open a box for every cell: the first few (x, y, kind) and, for more than one, their count.
class PixelReports {
 public:
  // Kind 0 is a bad height pixel, 2 a bad terrain pixel and 3 a bad event pixel. Counting goes on
  // after the text is full so that Show can give the true total.
  void Add(int x, int y, int kind) {
    if (count_ < kShown) cells_ += StrFormat("(%d,%d,%d)", x, y, kind);
    ++count_;
  }
  // One report shows just its cell; nine show eight cells, "..." and [9].
  void Show(plat::Window* window) const {
    if (count_ == 0) return;
    std::string text = Sjis("マップ情報にエラーがあります。") + cells_;
    if (count_ > kShown) text += "...";
    if (count_ > 1) text += StrFormat("\n[%d]", count_);
    InternalErrorBox(window, kBoxInfoPixel, kMapSourcePath, text);
  }

 private:
  static constexpr int kShown = 8;
  std::string cells_;
  int count_ = 0;
};

void EngineTextBox(plat::Window* window, int number, uint32_t code) {
  InternalErrorBox(window, number, kMapSourcePath, ErrorText(code));
}

// Brings a picture to a depth whose pixels can be read (8 or 24 bits): 1- and 4-bit ones are widened
// through their palette. False, after a box, for 16 and 32 bits or a failed conversion.
bool DepthReady(plat::Window* window, BitmapImage* picture) {
  // Decode calls this before it takes a BitmapAccess on the picture, because a conversion changes
  // the record in place.
  const int d = picture->header.bitCount;
  if (d == 8 || d == 24) return true;
  if ((d == 1 || d == 4) && BitmapDepthConvert(24, picture)) return true;
  EngineTextBox(window, kBoxDepth, kErrUnsupported);
  return false;
}

// The whole diamond, 32 pixels to each side of the point, must fit the stage width. At 640 this
// leaves the cells with x - y from -11 to 6: at 7 the point is 399 + 224 = 623, and 623 + 32
// passes the edge.
bool EdgeDisabled(const MapPoint& p, int32_t stageWidth) {
  return p.x - kMapCellHalfWidth < 0 || p.x + kMapCellHalfWidth >= stageWidth;
}

// Serves both as each cell's starting state and as the way back when its terrain colour is
// unknown. Height 0 keeps the lifted point equal to the plain one.
void CellDisable(MapInfo& m, int i) {
  m.enabled[i] = 0;
  m.height[i] = 0;
  m.cost[i] = -1;
  m.terrain[i] = -1;
}

// Steps 1-5 of the decoding for every cell. Pixels outside the picture read as 0 (black).
void CellsDecode(BitmapImage* info, int32_t stageWidth, MapInfo& m, PixelReports& reports) {
  for (int i = 0; i < kMapCells; ++i) {
    const int x = i % kMapGridSize, y = i / kMapGridSize;
    const MapPoint p = MapGridPoint[i];
    CellDisable(m, i);
    m.eventType[i] = 0;
    m.eventCode[i] = 0;
    if (!EdgeDisabled(p, stageWidth)) {
      // For cell (0, 0), whose point is (399, 54), the three pixels read are (384, 34) for height,
      // (400, 34) for terrain and (408, 34) for the event.
      const Rgb h = RgbOf(BitmapPixelGet(info, p.x + kHeightDx, p.y + kInfoDy));
      // Pure red marks a cell outside the map. It is a valid colour, so nothing is reported.
      if (!(h.r == 255 && h.g == 0 && h.b == 0)) {
        m.enabled[i] = 1;
        // Heights are blue 255 with equal red and green: 0 gives level 0, 50 gives 1 and 255 gives
        // 5, the highest possible. Any other colour is reported, but the cell stays enabled at
        // height 0 and its terrain is still read.
        if (h.b == 255 && h.r == h.g) {
          m.height[i] = h.r / 50;
        } else {
          reports.Add(x, y, 0);
        }
        const Rgb t = RgbOf(BitmapPixelGet(info, p.x + kTerrainDx, p.y + kInfoDy));
        const int k = TerrainFind(t.r, t.g, t.b);
        if (k < 0) {
          reports.Add(x, y, 2);
          // Takes back the enabled mark and the height set above. The event pixel is not read
          // either, so the cell keeps event type 0.
          CellDisable(m, i);
        } else {
          m.terrain[i] = k;
          m.cost[i] = kTerrainInfo[k].cost;
          const Rgb e = RgbOf(BitmapPixelGet(info, p.x + kEventDx, p.y + kInfoDy));
          // Grey must be tested first, since three equal parts would also pass each of the pair
          // tests below. Otherwise the part that differs carries the number: (0, 7, 0) gives code
          // 1007, (0, 0, 7) gives 2007 and (7, 0, 0) gives 3007.
          if (e.r == e.g && e.g == e.b) {
            // grey: no event
          } else if (e.r == e.b) {
            m.eventType[i] = kMapEventPlain;
            m.eventCode[i] = static_cast<int16_t>(1000 + e.g);
          } else if (e.r == e.g) {
            m.eventType[i] = kMapEventStop;
            m.eventCode[i] = static_cast<int16_t>(2000 + e.b);
          } else if (e.g == e.b) {
            m.eventType[i] = kMapEventTouch;
            m.eventCode[i] = static_cast<int16_t>(3000 + e.r);
          } else {
            reports.Add(x, y, 3);
          }
        }
      }
    }
    // Disabled cells get a point too, at height 0, because MapGridInfoGet returns it for every
    // cell. Height 3 raises the point by 30 pixels.
    const int32_t lift = m.height[i] > 0 ? m.height[i] : 0;
    m.lifted[i][0] = p.x;
    m.lifted[i][1] = p.y - kLiftPerLevel * lift;
  }
}

void CellsTrace(const MapInfo& m) {
  if (!TraceOn()) return;
  const auto grid = [&](const char* label, auto cellText) {
    DebugTrace(label);
    for (int y = 0; y < kMapGridSize; ++y) {
      std::string line;
      for (int x = 0; x < kMapGridSize; ++x) line += cellText(MapCellIndex(x, y));
      DebugTrace(line);
    }
  };
  grid("enable", [&](int i) { return std::string(m.enabled[i] ? " O" : " X"); });
  grid("height", [&](int i) { return m.height[i] < 0 ? std::string(" x") : StrFormat(" %1d", m.height[i]); });
  grid("cost", [&](int i) { return m.cost[i] < 0 ? std::string(" x") : StrFormat(" %1d", m.cost[i]); });
}

void GraphBuild(MapInfo& m) {
  for (int e = 0; e < kMapCells; ++e) {
    MapLink& l = m.link[e];
    l.index = e;
    l.linkCount = 4;
    for (int d = 0; d < 4; ++d) l.cost[d] = l.next[d] = l.backCost[d] = l.back[d] = l.adjacent[d] = -1;
  }
  // Needs its own pass after the one that fills in -1: each cell also writes the back entries of
  // its neighbours, and clearing a later cell in the same pass would wipe what earlier cells had
  // stored there.
  for (int e = 0; e < kMapCells; ++e) {
    for (int d = 0; d < 4; ++d) {
      const int o = MapNeighbour(e, d);
      if (o < 0) continue;
      // Seen from the neighbour, this cell lies the opposite way: a step right (1) is stored in
      // the neighbour's entry 3.
      const int back = MapDirOpposite(d);
      m.link[e].adjacent[d] = o;
      // A unit cannot leave an impassable cell.
      const int32_t c = m.cost[e] == -1 ? -1 : MapStepCost(o, e, m.cost, m.height);
      // The cost holds for this direction only. With cost 4 on both cells and the neighbour one
      // level higher, the step up costs 6 and the step back 2; the latter is entered when the loop
      // reaches the neighbour.
      m.link[e].cost[d] = c;
      m.link[o].backCost[back] = c;
      m.link[e].next[d] = c != -1 ? o : -1;
      m.link[o].back[back] = c != -1 ? e : -1;
    }
  }
}

// The whole decoding; `shapeGet` supplies the cell shape picture (null: missing, the load fails) once the
// hit map exists, as the loader reads it only then.
template <typename ShapeGet>
int Decode(plat::Window* window, BitmapImage* info, ShapeGet&& shapeGet, int32_t stageWidth,
           int32_t stageHeight, MapInfo* out) {
  if (!info || !out) return 0;
  if (!DepthReady(window, info)) return 0;
  // The map is built aside and copied to `out` at the end. The pointer frees the record but not
  // the hit map's pixels, so every failure return after the bitmap is created has to call
  // BitmapFree first.
  auto m = std::make_unique<MapInfo>();
  PixelReports reports;
  {
    BitmapAccess hold(info);  // one lock for all the pixel reads
    if (!hold.Ok()) {
      EngineTextBox(window, kBoxInfoAccess, kErrMemory);
      return 0;
    }
    CellsDecode(info, stageWidth, *m, reports);
  }
  reports.Show(window);
  CellsTrace(*m);

  BitmapImage& hit = m->hitMap;
  // The white fill means "no cell", so pixels that no shape covers need no further work. The lock
  // taken here is held over all the painting below.
  if (!BitmapCreate(kBitmapFill | 0xFFFFFF, 24, stageWidth, stageHeight, nullptr, 0, &hit) ||
      !BitmapLock(&hit)) {
    BitmapFree(&hit);
    EngineTextBox(window, kBoxHitMap, kErrResource);
    return 0;
  }
  BitmapImage* shape = shapeGet();
  if (!shape) {
    BitmapFree(&hit);
    return 0;
  }
  if (!DepthReady(window, shape)) {
    BitmapFree(&hit);
    return 0;
  }
  {
    BitmapAccess hold(shape);
    if (!hold.Ok()) {
      BitmapFree(&hit);
      EngineTextBox(window, kBoxShape, kErrMemory);
      return 0;
    }
    for (int p = 0; p < kMapCells; ++p) {
      // Cells are painted from back to front. Raised diamonds overlap the ones behind them, and
      // the cell painted last, the front one, keeps the shared pixels.
      const int i = MapPri2Grid[p];
      if (!m->enabled[i]) continue;
      // Cell (0, 0) at height 2 has the lifted point (399, 34), so its shape starts at (367, 2).
      HitMapPaint(&hit, shape, m->lifted[i][0] - kShapeOffset, m->lifted[i][1] - kShapeOffset,
                  i % kMapGridSize, i / kMapGridSize);
    }
  }
  BitmapUnlock(&hit);
  GraphBuild(*m);

  // Frees the hit map that `out` may still own before the copy overwrites its record. The copy
  // also brings flags and map number 0, which is why MapInfoMake sets them after decoding.
  MapInfoFree(out);
  *out = *m;  // the hit map's block now belongs to `out`
  return 1;
}

void PictureFree(BitmapImage* picture) {
  BitmapFree(picture);
}

}  // namespace

// The match is exact, without tolerance: (0, 255, 0) finds index 2, while (0, 254, 0) gives -1.
int TerrainFind(uint8_t red, uint8_t green, uint8_t blue) {
  for (int i = 0; i < kTerrainCount; ++i) {
    const TerrainInfo& t = kTerrainInfo[i];
    if (t.red == red && t.green == green && t.blue == blue) return i;
  }
  return -1;
}

MapInfo& MapInfoGet() {
  return g_info;
}

int32_t MapStepCost(int32_t to, int32_t from, const int32_t* costs, const int32_t* heights) {
  if (!costs || !heights || !MapIndexValid(to) || !MapIndexValid(from)) return -1;
  // The 64-bit values keep the multiplication and the height difference from overflowing, whatever
  // the caller's arrays hold.
  const int64_t c = costs[to];
  if (c == -1) return -1;
  const int64_t d = int64_t{heights[to]} - heights[from];
  if (d == 0) return static_cast<int32_t>(c);
  // Integer division rounds down. The passable costs in the table are 2 and 4, which become 3 and
  // 6 going up and 1 and 2 going down.
  if (d == 1) return static_cast<int32_t>(c * 15 / 10);
  // Two levels down is allowed but two levels up is not, so a link between two cells may exist in
  // one direction only.
  if (d == -1 || d == -2) return static_cast<int32_t>(c * 5 / 10);
  return -1;
}

MapHooks& MapHooksGet() {
  return g_hooks;
}

// Each dimension is checked and set by itself. A map already loaded keeps its hit map and edge
// test; the new size counts from the next decoding.
void MapStageSizeSet(int32_t width, int32_t height) {
  if (width > 0) g_stageWidth = width;
  if (height > 0) g_stageHeight = height;
}
int32_t MapStageWidth() {
  return g_stageWidth;
}
int32_t MapStageHeight() {
  return g_stageHeight;
}

void MapInit() {
  CharaTableClear();
  MotionTableClear();
  MapInfoFree(&g_info);
  g_spritesMade = false;
  if (g_hooks.spriteReset) g_hooks.spriteReset();
  if (g_hooks.workMapClear) g_hooks.workMapClear();
  if (g_hooks.unitsClear) g_hooks.unitsClear();
  MapGridTrace();
}

int MapLoad(plat::Window* window, int32_t mapNo) {
  // Released first, so a failed read leaves no map at all. This also clears the unit slots, so
  // units must be placed after loading. The result is ignored because having nothing to release is
  // normal here.
  MapRelease(window);
  if (!MapInfoMake(window, mapNo, &g_info)) return 0;
  if (g_hooks.spriteMake && !g_hooks.spriteMake(window, &g_info)) return 0;
  // Set even when no maker is installed, which lets MapRelease report a display state when there
  // is no spriteFree hook to ask.
  g_spritesMade = true;
  if (g_hooks.workMapClear) g_hooks.workMapClear();
  return 1;
}

int MapRelease(plat::Window* window) {
  // The display state goes before the map record, because its maker was handed a pointer to that
  // record.
  const bool sprites = g_hooks.spriteFree ? g_hooks.spriteFree(window) != 0 : g_spritesMade;
  g_spritesMade = false;
  const bool loaded = (g_info.flags & kMapInfoLoaded) != 0;
  if (loaded) MapInfoFree(&g_info);
  // Runs even when no map was loaded.
  if (g_hooks.unitsClear) g_hooks.unitsClear();
  return sprites && loaded ? 1 : 0;
}

int32_t MapNoGet() {
  return (g_info.flags & kMapInfoLoaded) ? g_info.mapNo : -1;
}

int MapGridInfoGet(plat::Window* window, int32_t x, int32_t y, int32_t* screenX, int32_t* screenY,
                   int32_t* height, int32_t* terrain, int32_t* cost) {
  if (!MapCoordValid(x) || !MapCoordValid(y)) {
    InternalErrorBox(window, kBoxCellRange, kMapSourcePath, RangeText());
    return 0;
  }
  // Without a map the record is all zero, and terrain 0 would be a real kind with cost 2. The
  // explicit -1 values below prevent that reading.
  const bool loaded = (g_info.flags & kMapInfoLoaded) != 0;
  const int i = MapCellIndex(x, y);
  if (screenX) *screenX = loaded ? g_info.lifted[i][0] : 0;
  if (screenY) *screenY = loaded ? g_info.lifted[i][1] : 0;
  if (height) *height = loaded ? g_info.height[i] : 0;
  if (terrain) *terrain = loaded ? g_info.terrain[i] : -1;
  if (cost) *cost = loaded ? g_info.cost[i] : -1;
  return 1;
}

int MapInfoMake(plat::Window* window, int32_t mapNo, MapInfo* out) {
  if (!out || !g_hooks.pictureRead) return 0;
  BitmapImage info{}, shape{};
  // Copied out of the shared name buffer, so that another name made during the read cannot change
  // it.
  const std::string infoName = MapPictureNameMake(mapNo, kMapPartInfo);
  if (!g_hooks.pictureRead(window, 0, &info, infoName.c_str(), nullptr, nullptr)) {
    PictureFree(&info);
    return 0;
  }
  const int ok = Decode(
      window, &info,
      [&]() -> BitmapImage* {
        const std::string shapeName = MapSysPictureNameMake(kMapSysCellShape);
        return g_hooks.pictureRead(window, 0, &shape, shapeName.c_str(), nullptr, nullptr) ? &shape : nullptr;
      },
      g_stageWidth, g_stageHeight, out);
  PictureFree(&info);
  // Runs even if Decode stopped before asking for the shape; the record is then still the zeroed
  // one from above.
  PictureFree(&shape);
  if (!ok) return 0;
  out->flags |= kMapInfoLoaded;
  out->mapNo = mapNo;
  return 1;
}

int MapInfoDecode(plat::Window* window, BitmapImage* info, BitmapImage* shape, int32_t stageWidth,
                  int32_t stageHeight, MapInfo* out) {
  return Decode(
      window, info, [&]() { return shape; }, stageWidth, stageHeight, out);
}

void MapInfoFree(MapInfo* info) {
  if (!info) return;
  // Zeroing after the free drops the old pixel pointer, so a second call finds an empty record.
  BitmapFree(&info->hitMap);
  *info = MapInfo{};
}

int HitMapPaint(BitmapImage* hitMap, BitmapImage* shape, int32_t left, int32_t top, int x, int y) {
  if (!hitMap || !shape || hitMap->header.bitCount != 24) return 0;
  const int depth = shape->header.bitCount;
  // An unsupported depth counts as success with nothing painted; 0 is kept for records that cannot
  // be used.
  if (depth != 8 && depth != 24) return 1;
  BitmapAccess dst(hitMap), src(shape);
  if (!dst.Ok() || !src.Ok()) return 0;
  // The shape rows and columns that land inside the hit map.
  const int64_t y0 = top < 0 ? -int64_t{top} : 0;
  // Clips the left side: with left = -5 the loop starts at shape column 5, which lands in hit map
  // column 0.
  const int64_t x0 = left < 0 ? -int64_t{left} : 0;
  const int64_t y1 = std::min<int64_t>(shape->height, int64_t{hitMap->height} - top);
  // Clips the right side: a shape 64 wide at left = 600 on a 640-wide map stops after 40 columns.
  // A shape wholly outside gives an empty range, and the loops do nothing.
  const int64_t x1 = std::min<int64_t>(shape->width, int64_t{hitMap->width} - left);
  const uint8_t red = static_cast<uint8_t>(x), green = static_cast<uint8_t>(y);
  for (int64_t sy = y0; sy < y1; ++sy) {
    const uint8_t* s = src.Row(static_cast<int32_t>(sy));
    uint8_t* d = dst.Row(static_cast<int32_t>(sy + top));
    for (int64_t sx = x0; sx < x1; ++sx) {
      uint8_t b, g, r;
      if (depth == 8) {
        const PaletteEntry& e = shape->palette[s[sx]];
        b = e.blue, g = e.green, r = e.red;
      } else {
        b = s[3 * sx], g = s[3 * sx + 1], r = s[3 * sx + 2];
      }
      // Black leaves the pixel as it is, so the shape's empty corners do not erase cells painted
      // earlier.
      if ((b | g | r) == 0) continue;
      uint8_t* p = d + 3 * (sx + left);
      // Bytes are stored blue, green, red: cell (3, 5) writes 0, 5, 3. Cell (0, 0) writes black,
      // which stays distinct from the white that means no cell.
      if (b == 255 && g == 255 && r == 255) {
        p[0] = 0, p[1] = green, p[2] = red;
      } else {
        // Any other colour resets the pixel to "no cell", even where a cell further back had
        // already claimed it.
        p[0] = p[1] = p[2] = 255;
      }
    }
  }
  return 1;
}

}  // namespace zek
