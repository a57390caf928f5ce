// The sample battle's data, drawn with the engine's own image records and fills: map 1 (a meadow with a
// hill, a shrine on holy ground, sand, a swamp, rocks and trees), its info picture cell by cell, the
// map's system pictures, ten units in four directions (standing, walking, down, their attack and their
// reactions), three effects, the character and motion tables, and two sound effects.
#include "battle_assets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/image_ops.h"
#include "lib/csv_writer.h"
#include "lib/wav_writer.h"
#include "map/map_grid.h"
#include "platform/text.h"

namespace samplegen {

namespace {

using plat::Sjis;

bool Fail(const std::string& what) {
  std::fprintf(stderr, "samplegen: %s\n", what.c_str());
  return false;
}

constexpr int32_t kStageW = 800, kStageH = 600;
constexpr uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}
uint32_t Shade(uint32_t c, int percent) {
  const auto ch = [&](int shift) {
    return std::clamp(static_cast<int>((c >> shift) & 0xFF) * percent / 100, 0, 255);
  };
  return Rgb(ch(0), ch(8), ch(16));
}
constexpr uint32_t kKey = Rgb(0, 255, 255);  // the units' and effects' transparent colour (THROUGH)
constexpr uint32_t kGreenKey = Rgb(0, 255, 0);

// A 24-bit picture and, when masked, an 8-bit opacity plane; freed on destruction. Every drawing call
// clips to the picture.
struct Pic {
  zek::BitmapImage image;
  zek::BitmapImage mask;
  bool masked = false;
  Pic() = default;
  Pic(const Pic&) = delete;
  Pic& operator=(const Pic&) = delete;
  ~Pic() {
    zek::BitmapFree(&image);
    zek::BitmapFree(&mask);
  }
  bool Make(int32_t w, int32_t h, uint32_t fill, bool withMask, uint8_t opacity = 0) {
    const uint32_t rgb = ((fill & 0xFF) << 16) | (fill & 0xFF00) | ((fill >> 16) & 0xFF);
    if (!zek::BitmapCreate(zek::kBitmapFill | rgb, 24, w, h, nullptr, 0, &image)) return Fail("no memory");
    masked = withMask;
    if (!withMask) return true;
    zek::PaletteEntry ramp[256];
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      ramp[i] = zek::PaletteEntry{v, v, v, 0};
    }
    if (!zek::BitmapCreate(zek::kBitmapFill | opacity, 8, w, h, ramp, 256, &mask)) return Fail("no memory");
    return true;
  }
  int32_t W() const { return image.width; }
  int32_t H() const { return image.height; }
  void Rect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint8_t opacity = 255) {
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    if (w <= 0 || h <= 0 || x >= W() || y >= H()) return;
    zek::BitmapRectFill(&image, colour, x, y, w, h);
    if (masked) zek::BitmapRectFill(&mask, opacity, x, y, w, h);
  }
  void Dot(int32_t x, int32_t y, uint32_t colour, uint8_t opacity = 255) {
    Rect(x, y, 1, 1, colour, opacity);
  }
  // A filled ellipse in the box (x, y, w, h).
  void Oval(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint8_t opacity = 255) {
    const double rx = w / 2.0, ry = h / 2.0;
    for (int32_t r = 0; r < h; ++r) {
      const double dy = (r + 0.5 - ry) / ry;
      const double half = rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
      const auto left = x + static_cast<int32_t>(std::lround(rx - half));
      const auto right = x + static_cast<int32_t>(std::lround(rx + half));
      Rect(left, y + r, right - left, 1, colour, opacity);
    }
  }
  // The 64 × 32 cell diamond around (cx, cy), shrunk by `inset` pixels across.
  void Diamond(int32_t cx, int32_t cy, int32_t inset, uint32_t colour, uint8_t opacity = 255) {
    for (int32_t dy = -16; dy < 16; ++dy) {
      const int32_t row = dy < 0 ? dy + 16 : 15 - dy;  // 0 at the tips, 15 at the middle
      const int32_t half = 2 * row + 2 - inset;
      if (half > 0) Rect(cx - half, cy + dy, 2 * half, 1, colour, opacity);
    }
  }
  bool Add(kesttools::PackWriter& pack, const std::string& name, uint64_t time) const {
    std::vector<uint8_t> bytes;
    if (!zek::BitmapBmpEncode(&image, bytes)) return Fail("cannot encode " + name);
    if (!pack.Add(name + ".BMP", bytes, time)) return Fail(pack.Error());
    if (!masked) return true;
    if (!zek::BitmapBmpEncode(&mask, bytes)) return Fail("cannot encode the mask of " + name);
    if (!pack.Add(name + "M.BMP", bytes, time)) return Fail(pack.Error());
    return true;
  }
};

// ---- The map ----

// Terrain by cell, one row per y: '.' 草地, ',' 草原, ':' 砂地, '~' 沼地, 'T' 樹木, 'R' 岩石, 'F' 床,
// 'H' 聖地, 'E' 脱出.
constexpr const char* kTerrainRows[zek::kMapGridSize] = {
    "....,,....R......",  //
    "....FFF...R......",  //
    "....FHF..........",  //
    "....FFF....,,....",  //
    "T.......::.......",  //
    ".....RR.::.......",  //
    "......R..........",  //
    "..::......~~.....",  //
    "..::......~~.....",  //
    "T......,,........",  //
    "......,,...TT....",  //
    "..R..............",  //
    ".................",  //
    ".....FFF.........",  //
    ".....FEF...,,....",  //
    ".....FFF.........",  //
    ".................",  //
};

int TerrainAt(int x, int y) {
  switch (kTerrainRows[y][x]) {
    case ',':
      return 4;
    case ':':
      return 1;
    case '~':
      return 6;
    case 'T':
      return 7;
    case 'R':
      return 8;
    case 'F':
      return 0;
    case 'H':
      return 10;
    case 'E':
      return 11;
    default:
      return 2;
  }
}

// Two hills: one of three levels where the enemy's archer stands, one of two near the start.
int HeightAt(int x, int y) {
  const int a = 3 - (std::abs(x - 13) + std::abs(y - 2));
  const int b = 2 - (std::abs(x - 3) + std::abs(y - 11));
  return std::max({0, a, b});
}

bool CellOnStage(int x, int y) {
  const zek::MapPoint p = zek::MapGridPointOf(x, y);
  return p.x - 32 >= 0 && p.x + 32 < kStageW;
}

// The info colour (r, g, b) of a terrain kind, as the map module's table gives it.
struct Colour3 {
  int r, g, b;
};
constexpr Colour3 kTerrainInfoColour[12] = {{0, 255, 255}, {255, 255, 0}, {0, 255, 0},   {0, 150, 150},
                                            {0, 150, 0},   {150, 150, 0}, {0, 50, 50},   {0, 50, 0},
                                            {50, 0, 0},    {50, 50, 50},  {255, 0, 255}, {255, 0, 0}};

// The shrine on holy ground stops a walk that enters it: a stop event, code 2000 + 1.
constexpr int kShrineX = 5, kShrineY = 2;

// The info picture: per cell the height, terrain and event pixels at 20 pixels above its point; cells
// off the stage and the area around them are "no cell" red.
bool InfoPictureAdd(kesttools::PackWriter& pack, uint64_t time) {
  Pic p;
  if (!p.Make(kStageW, kStageH, Rgb(0, 0, 0), false)) return false;
  for (int y = 0; y < zek::kMapGridSize; ++y)
    for (int x = 0; x < zek::kMapGridSize; ++x) {
      const zek::MapPoint pt = zek::MapGridPointOf(x, y);
      if (!CellOnStage(x, y)) {
        p.Dot(pt.x - 15, pt.y - 20, Rgb(255, 0, 0));
        continue;
      }
      const int h = HeightAt(x, y), t = TerrainAt(x, y);
      p.Dot(pt.x - 15, pt.y - 20, Rgb(50 * h, 50 * h, 255));
      p.Dot(pt.x + 1, pt.y - 20,
            Rgb(kTerrainInfoColour[t].r, kTerrainInfoColour[t].g, kTerrainInfoColour[t].b));
      const bool shrine = x == kShrineX && y == kShrineY;
      p.Dot(pt.x + 9, pt.y - 20, shrine ? Rgb(0, 0, 1) : Rgb(0, 0, 0));
    }
  return p.Add(pack, "\\MAP\\M001_99", time);
}

uint32_t TerrainFace(int t, int x, int y) {
  const bool odd = ((x + y) & 1) != 0;
  uint32_t c = Rgb(96, 168, 72);
  switch (t) {
    case 0:
      c = Rgb(170, 164, 150);
      break;  // stone floor
    case 1:
      c = Rgb(214, 192, 120);
      break;  // sand
    case 4:
      c = Rgb(120, 150, 60);
      break;  // long grass
    case 6:
      c = Rgb(60, 90, 80);
      break;  // swamp
    case 7:
      c = Rgb(70, 120, 56);
      break;  // under the trees
    case 8:
      c = Rgb(128, 120, 112);
      break;  // rocks
    case 10:
      c = Rgb(230, 220, 250);
      break;
    case 11:
      c = Rgb(200, 120, 90);
      break;
    default:
      break;
  }
  return odd ? Shade(c, 94) : c;
}

// A tree: a trunk and a round crown whose foot stands at (x, y).
void TreeDraw(Pic& p, int32_t x, int32_t y, int32_t size) {
  p.Rect(x - 3, y - size / 2, 6, size / 2 + 2, Rgb(96, 64, 40), 255);
  p.Oval(x - size / 2, y - size - size / 3, size, size, Rgb(40, 100, 44), 255);
  p.Oval(x - size / 3, y - size - size / 4, size / 2, size / 2, Rgb(70, 140, 60), 255);
}

// The background "\MAP\M001_00": a dusk sky, then every cell from the back to the front as a tile
// raised by its height (10 pixels a level) with its two side faces, and the terrain's marks on it.
bool BackgroundAdd(kesttools::PackWriter& pack, uint64_t time) {
  Pic p;
  if (!p.Make(kStageW, kStageH, Rgb(0, 0, 0), false)) return false;
  for (int32_t y = 0; y < kStageH; ++y)
    p.Rect(0, y, kStageW, 1, Rgb(30 + y * 40 / kStageH, 40 + y * 50 / kStageH, 70 + y * 30 / kStageH));
  for (int pri = 0; pri < zek::kMapCells; ++pri) {
    const int cell = zek::MapPri2Grid[pri];
    const int x = cell % zek::kMapGridSize, y = cell / zek::kMapGridSize;
    if (!CellOnStage(x, y)) continue;
    const zek::MapPoint pt = zek::MapGridPointOf(x, y);
    const int h = HeightAt(x, y), t = TerrainAt(x, y);
    const int32_t ly = pt.y - 10 * h;
    const uint32_t face = TerrainFace(t, x, y);
    // The side faces under the tile's lower half, down to the ground's edge plus a ledge of 4 pixels.
    for (int32_t dx = -32; dx < 32; ++dx) {
      const int32_t edge = 16 - (dx < 0 ? -dx - 1 : dx) / 2;
      const uint32_t side = dx < 0 ? Rgb(112, 84, 56) : Rgb(84, 62, 42);
      p.Rect(pt.x + dx, ly + edge - 1, 1, pt.y - ly + 5, side);
    }
    p.Diamond(pt.x, ly, 0, Shade(face, 70));
    p.Diamond(pt.x, ly, 2, face);
    switch (t) {
      case 2:
      case 4:
        for (int k = 0; k < (t == 4 ? 6 : 3); ++k) {
          const int32_t gx = pt.x - 18 + ((x * 7 + y * 3 + k * 13) % 36),
                        gy = ly - 6 + ((x * 5 + k * 7) % 12);
          p.Rect(gx, gy, 1, 3, Rgb(50, 120, 40));
          p.Rect(gx + 2, gy + 1, 1, 2, Rgb(50, 120, 40));
        }
        break;
      case 1:
        for (int k = 0; k < 5; ++k)
          p.Dot(pt.x - 16 + ((x * 11 + k * 9) % 32), ly - 5 + ((y * 7 + k * 5) % 10), Rgb(170, 150, 90));
        break;
      case 6:
        p.Oval(pt.x - 18, ly - 6, 36, 12, Rgb(40, 70, 70));
        p.Oval(pt.x - 8, ly - 3, 12, 4, Rgb(110, 150, 150));
        break;
      case 7:
        if (x > 0) TreeDraw(p, pt.x, ly + 4, 24);  // the trees on the edge are foreground parts
        break;
      case 8:
        p.Oval(pt.x - 14, ly - 16, 28, 22, Rgb(110, 104, 98));
        p.Oval(pt.x - 9, ly - 14, 12, 8, Rgb(160, 154, 146));
        break;
      case 10:
        p.Oval(pt.x - 20, ly - 8, 40, 16, Rgb(250, 240, 170));
        p.Oval(pt.x - 12, ly - 5, 24, 10, Rgb(255, 255, 230));
        break;
      case 11:
        p.Rect(pt.x - 2, ly - 22, 4, 22, Rgb(90, 60, 40));
        p.Rect(pt.x + 2, ly - 22, 12, 8, Rgb(220, 60, 50));
        break;
      default:
        break;
    }
  }
  return p.Add(pack, "\\MAP\\M001_00", time);
}

// Foreground parts: the tall trees on the cells (0, 4) and (0, 9), parts 5 and 10 (a part k of 1-17
// lies in the band of cell (0, k - 1)), each a stage-sized picture keyed by pure green.
bool ForegroundPartsAdd(kesttools::PackWriter& pack, uint64_t time) {
  for (int y : {4, 9}) {
    Pic p;
    if (!p.Make(kStageW, kStageH, kGreenKey, false)) return false;
    const zek::MapPoint pt = zek::MapGridPointOf(0, y);
    TreeDraw(p, pt.x, pt.y + 4, 46);
    char name[24];
    std::snprintf(name, sizeof name, "\\MAP\\M001_%02d", y + 1);
    if (!p.Add(pack, name, time)) return false;
  }
  return true;
}

// ---- The map's system pictures ----

bool MapSystemPicturesAdd(kesttools::PackWriter& pack, uint64_t time) {
  const auto name = [](int n) {
    char s[24];
    std::snprintf(s, sizeof s, "\\ZD\\MAP\\ZD%04d", n);
    return std::string(s);
  };
  {
    Pic cursor;  // 9010: a bright frame around the cell, its corners marked
    if (!cursor.Make(64, 64, 0, true, 0)) return false;
    cursor.Diamond(32, 32, 0, Rgb(255, 240, 120), 255);
    cursor.Diamond(32, 32, 4, Rgb(255, 240, 120), 60);
    cursor.Rect(30, 4, 4, 12, Rgb(255, 255, 255), 255);  // a marker above the cell
    if (!cursor.Add(pack, name(9010), time)) return false;
  }
  const struct {
    int n;
    uint32_t colour;
    uint8_t opacity;
  } markers[] = {
      {9011, Rgb(70, 140, 255), 120}, {9012, Rgb(255, 80, 60), 130}, {9013, Rgb(255, 230, 80), 140}};
  for (const auto& m : markers) {
    Pic p;
    if (!p.Make(64, 64, 0, true, 0)) return false;
    p.Diamond(32, 32, 2, Shade(m.colour, 80), 220);
    p.Diamond(32, 32, 5, m.colour, m.opacity);
    if (!p.Add(pack, name(m.n), time)) return false;
  }
  {
    // 9014: the direction picker, 64 × 32 per button: rows 0-3 enabled (directions 0-3), rows 4-7
    // focused. Each is an arrow pointing away from the cell: 0 up-right, 1 down-right, 2 down-left,
    // 3 up-left.
    Pic p;
    if (!p.Make(64, 256, 0, true, 0)) return false;
    for (int state = 0; state < 2; ++state)
      for (int d = 0; d < 4; ++d) {
        const int32_t top = (state * 4 + d) * 32;
        const uint32_t fill = state ? Rgb(255, 210, 80) : Rgb(90, 130, 220);
        const bool right = d == 0 || d == 1, up = d == 0 || d == 3;
        for (int32_t r = 0; r < 24; ++r) {
          // a wedge that widens toward the far corner
          const int32_t len = 8 + r * 2;
          const int32_t yy = up ? top + 28 - r : top + 4 + r;
          const int32_t xx = right ? 6 + r : 58 - r - len;
          p.Rect(std::max(0, xx), yy, len, 1, fill, 230);
        }
        p.Rect(right ? 6 : 26, up ? top + 26 : top + 2, 32, 4, Rgb(255, 255, 255), 255);
      }
    if (!p.Add(pack, name(9014), time)) return false;
  }
  {
    Pic shape;  // 9018: white inside the cell's diamond, black around it
    if (!shape.Make(64, 64, 0, false)) return false;
    shape.Diamond(32, 32, 0, Rgb(255, 255, 255));
    if (!shape.Add(pack, name(9018), time)) return false;
  }
  {
    Pic label;  // 9020: the name label's frame, 26 × 26 (5 left columns, 16 middle, 5 right)
    if (!label.Make(26, 26, Rgb(30, 30, 60), true, 200)) return false;
    label.Rect(0, 0, 26, 2, Rgb(230, 210, 150), 255);
    label.Rect(0, 24, 26, 2, Rgb(230, 210, 150), 255);
    label.Rect(0, 0, 2, 26, Rgb(230, 210, 150), 255);
    label.Rect(24, 0, 2, 26, Rgb(230, 210, 150), 255);
    if (!label.Add(pack, name(9020), time)) return false;
  }
  {
    Pic panel;  // 9021: the status panel, 304 × 104, with rules between its lines
    if (!panel.Make(304, 104, Rgb(24, 28, 56), true, 210)) return false;
    panel.Rect(0, 0, 304, 3, Rgb(220, 200, 140), 255);
    panel.Rect(0, 101, 304, 3, Rgb(220, 200, 140), 255);
    panel.Rect(0, 0, 3, 104, Rgb(220, 200, 140), 255);
    panel.Rect(301, 0, 3, 104, Rgb(220, 200, 140), 255);
    panel.Rect(12, 33, 280, 1, Rgb(120, 110, 90), 255);
    panel.Rect(12, 74, 280, 1, Rgb(120, 110, 90), 255);
    if (!panel.Add(pack, name(9021), time)) return false;
  }
  return true;
}

// ---- Units ----

// How a unit looks: its colours and its weapon.
enum class Weapon { Sword, Bow, Staff, Spear, Axe };
struct Look {
  const char* prefix;
  uint32_t coat, hair, trim;
  Weapon weapon;
};
constexpr Look kLooks[] = {
    {"P1", Rgb(60, 100, 210), Rgb(120, 70, 40), Rgb(230, 230, 240), Weapon::Sword},
    {"P2", Rgb(60, 150, 80), Rgb(200, 160, 80), Rgb(240, 220, 150), Weapon::Bow},
    {"P3", Rgb(235, 235, 245), Rgb(230, 120, 150), Rgb(120, 180, 250), Weapon::Staff},
    {"P4", Rgb(70, 90, 140), Rgb(40, 40, 50), Rgb(200, 170, 90), Weapon::Spear},
    {"P5", Rgb(90, 170, 200), Rgb(250, 220, 120), Rgb(240, 240, 250), Weapon::Sword},
    {"E1", Rgb(170, 50, 50), Rgb(60, 40, 30), Rgb(120, 110, 100), Weapon::Sword},
    {"E2", Rgb(150, 90, 50), Rgb(70, 50, 30), Rgb(200, 180, 120), Weapon::Bow},
    {"E3", Rgb(140, 60, 90), Rgb(50, 50, 50), Rgb(160, 160, 170), Weapon::Spear},
    {"E4", Rgb(90, 40, 120), Rgb(200, 200, 210), Rgb(230, 200, 90), Weapon::Staff},
    {"E5", Rgb(100, 30, 30), Rgb(20, 20, 20), Rgb(230, 190, 60), Weapon::Axe},
};

// A unit frame is 32 × 48 with the feet at row 44 (frame x -16, y -44); motions that swing a weapon
// are 48 × 48 with the figure in the middle (frame x -24).
constexpr int32_t kUnitW = 32, kUnitH = 48, kWideW = 48;

struct Pose {
  int legs = 0;        // walking: -1, 0, 1 which leg is forward
  int bob = 0;         // pixels the figure is raised
  int lean = 0;        // pixels the upper body leans forward
  int swing = -1;      // weapon: -1 held, 0 raised, 1 half, 2 struck (with a flash)
  bool down = false;   // lying on the ground
  bool guard = false;  // arms crossed before the body
  uint32_t tint = 0;   // a glow around the figure (0 none)
};

// Draws a figure facing right (front: toward the viewer; back: away) with its left edge at ox.
void FigureDraw(Pic& p, int32_t ox, const Look& look, bool front, const Pose& pose) {
  const uint32_t skin = Rgb(250, 220, 190);
  if (pose.tint) p.Oval(ox + 2, 2, 28, 44, pose.tint);
  p.Oval(ox + 6, 41, 20, 6, Rgb(40, 50, 40));  // the shadow
  if (pose.down) {
    p.Rect(ox + 4, 34, 20, 8, look.coat);
    p.Oval(ox + 22, 32, 10, 10, front ? skin : look.hair);
    p.Rect(ox + 22, 32, 10, 3, look.hair);
    p.Rect(ox + 2, 38, 4, 4, Rgb(60, 50, 40));
    return;
  }
  const int32_t top = 4 - pose.bob;
  // legs
  p.Rect(ox + 11 + pose.legs * 2, top + 30, 4, 10 + pose.bob, Rgb(60, 50, 40));
  p.Rect(ox + 17 - pose.legs * 2, top + 30, 4, 10 + pose.bob, Rgb(70, 60, 50));
  // body and belt
  p.Rect(ox + 9 + pose.lean, top + 14, 14, 17, look.coat);
  p.Rect(ox + 9 + pose.lean, top + 25, 14, 2, look.trim);
  // head
  p.Oval(ox + 10 + pose.lean, top + 2, 13, 13, front ? skin : look.hair);
  p.Rect(ox + 10 + pose.lean, top + 2, 13, 4, look.hair);
  if (front) {
    p.Rect(ox + 17 + pose.lean, top + 8, 2, 3, Rgb(30, 30, 40));
    p.Rect(ox + 21 + pose.lean, top + 8, 1, 3, Rgb(30, 30, 40));
  }
  // arms and weapon on the side it faces
  const int32_t hx = ox + 22 + pose.lean, hy = top + 20;
  if (pose.guard) {
    p.Rect(ox + 8 + pose.lean, top + 17, 16, 4, skin);
    p.Rect(ox + 20 + pose.lean, top + 10, 6, 18, look.trim);  // a raised shield
    return;
  }
  p.Rect(hx, hy - 4, 3, 7, skin);
  const uint32_t steel = Rgb(220, 225, 235);
  switch (look.weapon) {
    case Weapon::Sword:
    case Weapon::Axe:
      if (pose.swing <= 0) {
        p.Rect(hx, hy - 20, 3, 17, steel);
        if (look.weapon == Weapon::Axe) p.Rect(hx - 3, hy - 20, 7, 6, steel);
      } else if (pose.swing == 1) {
        for (int k = 0; k < 12; ++k) p.Rect(hx + k, hy - 14 + k, 3, 3, steel);
      } else {
        p.Rect(hx, hy - 1, 18, 3, steel);
        if (look.weapon == Weapon::Axe) p.Rect(hx + 14, hy - 4, 6, 9, steel);
      }
      break;
    case Weapon::Spear:
      if (pose.swing == 2) {
        p.Rect(hx - 6, hy - 1, 26, 2, Rgb(150, 110, 60));
        p.Rect(hx + 20, hy - 2, 5, 4, steel);
      } else {
        p.Rect(hx + 1, hy - 24, 2, 34, Rgb(150, 110, 60));
        p.Rect(hx, hy - 28, 4, 5, steel);
      }
      break;
    case Weapon::Bow:
      p.Rect(hx + 2, hy - 12, 2, 22, Rgb(140, 90, 40));
      p.Rect(hx + 4, hy - 13, 2, 2, Rgb(140, 90, 40));
      p.Rect(hx + 4, hy + 9, 2, 2, Rgb(140, 90, 40));
      if (pose.swing >= 0) p.Rect(hx - 8 + pose.swing * 6, hy - 1, 14, 1, Rgb(240, 240, 240));
      break;
    case Weapon::Staff:
      p.Rect(hx + 1, hy - 22, 2, 32, Rgb(170, 130, 70));
      p.Oval(hx - 2, hy - 27, 8, 8, pose.swing >= 1 ? Rgb(255, 255, 200) : look.trim);
      if (pose.swing == 2) p.Oval(hx - 6, hy - 31, 16, 16, Rgb(255, 250, 190));
      break;
  }
  if (pose.swing == 2 && look.weapon != Weapon::Staff && look.weapon != Weapon::Bow)
    p.Oval(hx + 12, hy - 6, 10, 10, Rgb(255, 250, 200));  // the flash of the blow
}

// One picture of `frames` frames of `w` × 48 stacked top to bottom, for one direction: the figure is
// drawn facing right (directions 0 and 1) and mirrored for directions 2 and 3 (the engine's mirror).
template <typename PoseOf>
bool UnitPictureAdd(kesttools::PackWriter& pack, const Look& look, int number, int dir, int frames, int32_t w,
                    PoseOf poseOf, uint64_t time) {
  Pic p;
  if (!p.Make(w, kUnitH * frames, kKey, false)) return false;
  const bool front = dir == 1 || dir == 2;
  for (int f = 0; f < frames; ++f) {
    Pic frame;
    if (!frame.Make(w, kUnitH, kKey, false)) return false;
    FigureDraw(frame, (w - kUnitW) / 2, look, front, poseOf(f));
    if (dir >= 2) zek::BitmapMirror(&frame.image);
    // copy the frame's rows into place
    for (int32_t y = 0; y < kUnitH; ++y)
      for (int32_t x = 0; x < w; ++x) p.Dot(x, f * kUnitH + y, zek::BitmapPixelGet(&frame.image, x, y));
  }
  char name[32];
  std::snprintf(name, sizeof name, "\\CHARA\\%s%02d%02d", look.prefix, number, dir);
  return p.Add(pack, name, time);
}

// The picture numbers: 0 standing, 1 walking (4 frames), 9 down; the motions' FILENO 10 a blow, 11 a
// shot, 12 a spell, 13 a thrust; the reactions 90 hit, 91 guard, 92 dodge, 99 healed.
int AttackFileNo(Weapon w) {
  switch (w) {
    case Weapon::Bow:
      return 11;
    case Weapon::Staff:
      return 12;
    case Weapon::Spear:
      return 13;
    default:
      return 10;
  }
}

bool UnitsAdd(kesttools::PackWriter& pack, uint64_t time) {
  for (const Look& look : kLooks)
    for (int dir = 0; dir < 4; ++dir) {
      const int attack = AttackFileNo(look.weapon);
      const bool ok = UnitPictureAdd(
                          pack, look, 0, dir, 1, kUnitW, [](int) { return Pose{}; }, time) &&
                      UnitPictureAdd(
                          pack, look, 1, dir, 4, kUnitW,
                          [](int f) {
                            Pose s;
                            s.legs = f == 0 ? 1 : f == 2 ? -1 : 0;
                            s.bob = f % 2;
                            return s;
                          },
                          time) &&
                      UnitPictureAdd(
                          pack, look, 9, dir, 1, kUnitW,
                          [](int) {
                            Pose s;
                            s.down = true;
                            return s;
                          },
                          time) &&
                      UnitPictureAdd(
                          pack, look, attack, dir, 4, kWideW,
                          [](int f) {
                            Pose s;
                            s.swing = f == 3 ? -1 : f;
                            s.lean = f == 2 ? 3 : 0;
                            return s;
                          },
                          time) &&
                      UnitPictureAdd(
                          pack, look, 90, dir, 2, kUnitW,
                          [](int f) {
                            Pose s;
                            s.lean = -2;
                            s.tint = f == 0 ? Rgb(255, 90, 70) : 0;
                            return s;
                          },
                          time) &&
                      UnitPictureAdd(
                          pack, look, 91, dir, 2, kUnitW,
                          [](int f) {
                            Pose s;
                            s.guard = true;
                            s.tint = f == 0 ? Rgb(200, 220, 255) : 0;
                            return s;
                          },
                          time) &&
                      UnitPictureAdd(
                          pack, look, 92, dir, 2, kUnitW,
                          [](int f) {
                            Pose s;
                            s.lean = f == 0 ? -4 : -2;
                            s.bob = f == 0 ? 3 : 1;
                            return s;
                          },
                          time) &&
                      UnitPictureAdd(
                          pack, look, 99, dir, 2, kUnitW,
                          [](int f) {
                            Pose s;
                            s.tint = f == 0 ? Rgb(150, 255, 170) : Rgb(210, 255, 220);
                            return s;
                          },
                          time);
      if (!ok) return false;
    }
  return true;
}

// The effects, 48 × 48 frames keyed by the motions' transparent colour: "EFSLASH" three arcs of a blow,
// "EFHIT" an arrow's burst, "EFHEAL" rising sparkles.
bool EffectsAdd(kesttools::PackWriter& pack, uint64_t time) {
  {
    Pic p;
    if (!p.Make(48, 48 * 3, kKey, false)) return false;
    for (int f = 0; f < 3; ++f)
      for (int k = 0; k < 14 + f * 6; ++k) {
        const double a = -2.4 + k * 0.12;
        const auto x = static_cast<int32_t>(24 + 18 * std::cos(a)),
                   y = static_cast<int32_t>(24 + 18 * std::sin(a));
        p.Rect(x, f * 48 + y, 3, 3, f == 2 ? Rgb(255, 200, 120) : Rgb(255, 255, 230));
      }
    if (!p.Add(pack, "\\CHARA\\EFSLASH", time)) return false;
  }
  {
    Pic p;
    if (!p.Make(48, 48 * 3, kKey, false)) return false;
    for (int f = 0; f < 3; ++f) {
      const int32_t r = 6 + f * 7;
      for (int k = 0; k < 8; ++k) {
        const double a = k * 0.785;
        p.Rect(static_cast<int32_t>(23 + r * std::cos(a)),
               f * 48 + static_cast<int32_t>(23 + r * std::sin(a)), 3, 3, Rgb(255, 220 - f * 50, 80));
      }
      p.Oval(20 - f, f * 48 + 20 - f, 8 + 2 * f, 8 + 2 * f, Rgb(255, 255, 200));
    }
    if (!p.Add(pack, "\\CHARA\\EFHIT", time)) return false;
  }
  {
    Pic p;
    if (!p.Make(48, 48 * 4, kKey, false)) return false;
    for (int f = 0; f < 4; ++f)
      for (int k = 0; k < 7; ++k) {
        const int32_t x = 6 + (k * 13) % 36, y = 40 - ((k * 9 + f * 10) % 36);
        p.Rect(x, f * 48 + y, 2, 6, Rgb(180, 255, 190));
        p.Rect(x - 2, f * 48 + y + 2, 6, 2, Rgb(230, 255, 230));
      }
    if (!p.Add(pack, "\\CHARA\\EFHEAL", time)) return false;
  }
  return true;
}

// ---- Tables ----

std::string S(const char* utf8) {
  return Sjis(utf8);
}

// Characters 1-5 the player's side, 11-15 the enemy's; the footsteps "\ZD\SE01" loop while they walk.
bool CharaTableAdd(kesttools::PackWriter& pack, uint64_t time) {
  std::vector<kesttools::CsvRow> rows = {
      {S("/ 戦闘の登場人物"), "", ""},
      {"CHARAID",   "PREFIX",   "NAME",     "ARMNAME", "HP",       "STR",      "DEF",
       "DEX",       "CHA",      "FRAME_X",  "FRAME_Y", "FRAME_W",  "FRAME_H",  "THROUGH",
       "MOVEFRAME", "MOVESTEP", "MOVETIME", "SENAME",  "COMMAND1", "COMMAND2", "ATTACK0"},
  };
  struct Row {
    int id;
    const char* prefix;
    const char* name;
    const char* arm;
    int hp, str, def, dex, cha;
    const char* command2;
    int attack;
  };
  const Row units[] = {
      {1, "P1", "ハル", "長剣", 40, 13, 7, 7, 6, "一斉", 10},
      {2, "P3", "ミオ", "樫の杖", 22, 5, 3, 6, 9, "待機", 12},
      {3, "P2", "ソラ", "長弓", 24, 10, 3, 9, 5, "重点", 11},
      {4, "P4", "ゲン", "鉄の槍", 30, 11, 7, 4, 4, "一斉", 13},
      {5, "P5", "リク", "細剣", 26, 9, 4, 11, 7, "対応", 10},
      {11, "E1", "兵士", "剣", 24, 11, 4, 5, 3, "重点", 10},
      {12, "E2", "弓兵", "短弓", 18, 9, 2, 8, 3, "待機", 11},
      {13, "E3", "槍兵", "槍", 24, 10, 5, 4, 3, "避ける", 13},
      {14, "E4", "術師", "杖", 18, 6, 2, 6, 5, "逃げる", 12},
      {15, "E5", "隊長", "戦斧", 30, 12, 5, 6, 8, "一斉", 10},
  };
  for (const Row& u : units)
    rows.push_back({std::to_string(u.id),
                    u.prefix,
                    S(u.name),
                    S(u.arm),
                    std::to_string(u.hp),
                    std::to_string(u.str),
                    std::to_string(u.def),
                    std::to_string(u.dex),
                    std::to_string(u.cha),
                    "-16",
                    "-44",
                    "32",
                    "48",
                    "0/255/255",
                    "4",
                    "4",
                    "40",
                    "\\ZD\\SE01",
                    S("確実"),
                    S(u.command2),
                    std::to_string(u.attack)});
  return pack.Add("\\ZD\\BCHARA.CSV", kesttools::CsvFileMake(rows), time) || Fail(pack.Error());
}

// Motions 10-13 the attacks (a blow, a shot, a spell that heals, a thrust), 50-52 their effects,
// 90-92 and 99 the reactions.
bool MotionTableAdd(kesttools::PackWriter& pack, uint64_t time) {
  std::vector<kesttools::CsvRow> rows = {
      {"MOTIONID",   "FILENO",     "FILENAME",   "NAME",        "TYPE",        "RANGE",
       "TARGET",     "SPECIAL",    "FRAME_X",    "FRAME_Y",     "FRAME_W",     "FRAME_H",
       "THROUGH",    "SETIME",     "SENAME",     "IMPACT_TIME", "EFFECT_TIME", "EFFECT_MOTION",
       "FRAMETIME0", "FRAMETIME1", "FRAMETIME2", "FRAMETIME3"},
      {"10", "10", "",    S("斬撃"),    S("ソード"), S("射程１"), S("個"), S("通常"), "-24", "-44", "48",
       "48", "",   "120", "\\ZD\\SE04", "200",       "160",       "50",    "80",      "80",  "120", "80"},
      {"11", "11", "",    S("射撃"),    S("弓"), S("弓"), S("個"), S("通常"), "-24", "-44", "48",
       "48", "",   "100", "\\ZD\\SE04", "260",   "220",   "51",    "80",      "80",  "120", "80"},
      {"12", "12", "",    S("治癒"),    S("回復"), S("射程２"), S("個"), S("通常"), "-24", "-44", "48",
       "48", "",   "120", "\\ZD\\SE05", "240",     "120",       "52",    "80",      "80",  "160", "80"},
      {"13",  "13", "", S("突き"), S("ショートソード"), S("射程２"), S("個"), S("通常"), "-24", "-44",
       "48",  "48", "", "120",     "\\ZD\\SE04",        "200",       "160",   "50",      "80",  "80",
       "120", "80"},
      {"50",  "-1",  "EFSLASH", S("斬撃の光"), S("効果"),   "", "", "",
       "-24", "-40", "48",      "48",          "0/255/255", "", "", "",
       "",    "",    "60",      "60",          "60",        ""},
      {"51", "-1",        "EFHIT", S("命中"), S("効果"), "", "", "",   "-24", "-40", "48",
       "48", "0/255/255", "",      "",        "",        "", "", "60", "60",  "60",  ""},
      {"52",  "-1",  "EFHEAL", S("癒しの光"), S("効果"),   "",  "", "",
       "-24", "-44", "48",     "48",          "0/255/255", "",  "", "",
       "",    "",    "80",     "80",          "80",        "80"},
      {"90", "90", "", S("被弾"), S("防御"), "", "", "", "-16", "-44",
       "32", "48", "", "",        "",        "", "", "", "120", "160"},
      {"91", "91", "", S("防御"), S("防御"), "", "", "", "-16", "-44",
       "32", "48", "", "",        "",        "", "", "", "120", "160"},
      {"92", "92", "", S("回避"), S("防御"), "", "", "", "-16", "-44",
       "32", "48", "", "",        "",        "", "", "", "120", "160"},
      {"99", "99", "", S("回復"), S("回復"), "", "", "", "-16", "-44",
       "32", "48", "", "",        "",        "", "", "", "140", "160"},
  };
  return pack.Add("\\ZD\\BMOTION.CSV", kesttools::CsvFileMake(rows), time) || Fail(pack.Error());
}

// ---- Sounds ----

constexpr uint32_t kRate = 22050;

bool WaveAdd(kesttools::PackWriter& pack, const std::string& name, double seconds, double (*wave)(double),
             uint64_t time) {
  std::vector<uint8_t> samples;
  const auto frames = static_cast<uint32_t>(kRate * seconds);
  for (uint32_t i = 0; i < frames; ++i) {
    const auto s = static_cast<int16_t>(
        std::lround(std::clamp(wave(static_cast<double>(i) / kRate), -1.0, 1.0) * 20000));
    samples.push_back(static_cast<uint8_t>(s & 0xFF));
    samples.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  const auto wav = kesttools::WavImage(kesttools::WavFormat(1, 1, kRate, 16), samples);
  return pack.Add(name + ".WAV", wav, time) || Fail(pack.Error());
}

// A blow: a falling noisy sweep; a spell: a rising shimmer.
double Blow(double t) {
  const double f = 900.0 - 2600.0 * t;
  const double noise = std::sin(t * 91234.5) * std::sin(t * 5731.1);
  return std::exp(-14.0 * t) * (0.5 * std::sin(2 * 3.14159265 * f * t) + 0.5 * noise);
}
double Spell(double t) {
  const double f = 600.0 + 900.0 * t;
  return std::min(1.0, t / 0.05) * std::exp(-2.5 * t) * 0.6 *
         (std::sin(2 * 3.14159265 * f * t) + 0.5 * std::sin(2 * 3.14159265 * 1.5 * f * t));
}

}  // namespace

bool BattleAssetsAdd(kesttools::PackWriter& scenario, kesttools::PackWriter& graphics,
                     kesttools::PackWriter& se, uint64_t fileTime) {
  return CharaTableAdd(scenario, fileTime) && MotionTableAdd(scenario, fileTime) &&
         InfoPictureAdd(graphics, fileTime) && BackgroundAdd(graphics, fileTime) &&
         ForegroundPartsAdd(graphics, fileTime) && MapSystemPicturesAdd(graphics, fileTime) &&
         UnitsAdd(graphics, fileTime) && EffectsAdd(graphics, fileTime) &&
         WaveAdd(se, "\\ZD\\SE04", 0.3, Blow, fileTime) && WaveAdd(se, "\\ZD\\SE05", 0.6, Spell, fileTime);
}

}  // namespace samplegen
