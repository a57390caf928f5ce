// Benchmark of composing the battle map on an 800 × 600 stage: the map group with about 900 objects
// (34 foreground parts, 3 × 289 marker objects of which a selection shows a third, the cursor and 32
// units with masks) over a background picture, composed whole and for one cell's rectangle.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "graphics/bitmap.h"
#include "graphics/bitmap_slots.h"
#include "graphics/compose.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"
#include "graphics/surface.h"
#include "map/map_display.h"
#include "map/map_grid.h"

namespace {

using namespace zek;

// One MapStage, built on first use and shared by both benchmarks, holds the pictures, the display
// objects and the surface. Its constructor links the background and the map group into the root
// list, then adds parts, markers, cursor and units to the group's bands. The benchmarks change
// nothing in that scene; they only call SurfaceUpdate on it, with no rectangle or with that of one
// cell. The objects are linked by address, so the stage must not be copied or moved.
constexpr int kW = 800, kH = 600;

// Writes 3 bytes per pixel, so the picture must be 24 bits deep. Rows are found through the
// stride, which may be longer than width * 3.
void Fill(BitmapImage& im, uint32_t seed, bool greenKey) {
  std::mt19937 rng(seed);
  uint8_t* p = BitmapLock(&im);
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      uint8_t* q = p + static_cast<size_t>(y) * im.stride + static_cast<size_t>(x) * 3;
      // A diamond of colour on pure green, as the marker and part pictures are drawn.
      const bool inside = std::abs(x - im.width / 2) * im.height + std::abs(y - im.height / 2) * im.width <=
                          im.width * im.height / 2;
      // In a 64 x 64 picture the limit is 2048: the point (0, 32) gives 32 * 64 = 2048 and is
      // inside, the corner (0, 0) gives 4096 and turns green.
      if (greenKey && !inside) {
        q[0] = 0, q[1] = 255, q[2] = 0;
      } else {
        // The keyed pictures are at most 160 wide, so the middle byte stays below 255 and no pixel
        // of the diamond can equal the key colour.
        q[0] = static_cast<uint8_t>(rng()), q[1] = static_cast<uint8_t>(x), q[2] = static_cast<uint8_t>(y);
      }
    }
  BitmapUnlock(&im);
}

struct MapStage {
  ScreenSurface surface{};
  DispObj root[kRootAnchorCount];
  BitmapImage background{}, marker{}, part{}, unit{};
  MaskData unitMask{};
  DispObj bg{};
  int objects = 0;

  MapStage() {
    SurfaceCreate(nullptr, 0x80000000u, 24, 0, 0, kW, kH, nullptr, 0, &surface);
    DispAnchorInit(root, kRootAnchorCount);
    BitmapCreate(0, 24, kW, kH, nullptr, 0, &background);
    Fill(background, 1, false);
    DispSprtInit(&bg, 0, 0, 0, kW, kH, &background, 0, 0, nullptr, 0, 0);
    DispObjInsertBefore(0, nullptr, root, &root[2], &bg);
    BitmapCreate(0, 24, 64, 64, nullptr, 0, &marker);
    Fill(marker, 2, true);
    BitmapCreate(0, 24, 160, 120, nullptr, 0, &part);
    Fill(part, 3, true);
    BitmapCreate(0, 24, 32, 48, nullptr, 0, &unit);
    Fill(unit, 4, false);
    MaskCreate(&unitMask, 32, 48, 255);

    MapSprite& ms = MapSpriteGet();
    // Clears the shared map sprite, so this has to come before the group and its objects are
    // initialised and linked.
    std::memset(static_cast<void*>(&ms), 0, sizeof ms);
    DispGroupInit(&ms.group, 0, kMapGroupAnchors, ms.anchors);
    ms.flags = kMapSpriteGroupMade | kMapSpriteBuilt;
    DispObjInsertBefore(0, nullptr, root, &root[4], &ms.group);
    const uint32_t key = kDispKeyOn | 0x00FF00;
    for (int k = 0; k < kMapPartCount; ++k) {
      // The first 17 parts follow one edge of the grid, the rest the adjoining one. k = 17 gives 1
      // and k = 32 gives 16; k = 33 would give 17, past the last index, and is held at 16.
      const int cell = k < 17 ? MapCellIndex(0, k) : MapCellIndex(k - 16 > 16 ? 16 : k - 16, 16);
      const MapPoint p = MapGridPoint[cell];
      DispSprtInit(&ms.part[k], key, p.x - 80, p.y - 100, 160, 120, &part, 0, 0, nullptr, 0, 0);
      DispGroupAdd(0, nullptr, root, &ms.group, MapPartBand(k + 1), &ms.part[k]);
      ++objects;
    }
    for (int l = 0; l < kMapMarkerLayers; ++l)
      for (int c = 0; c < kMapCells; ++c) {
        const MapPoint p = MapGridPoint[c];
        // Only one layer shows objects, at cells 0, 3, 6 and so on, 97 of 289. The hidden ones are
        // linked into the group all the same, so they are part of what composing has to deal with.
        const bool shown = l == kMapLayerSelect1 && (c % 3 == 0);
        DispSprtInit(&ms.layer[l].obj[c], key | (shown ? 0 : kDispHidden), p.x - 32, p.y - 32, 64, 64,
                     &marker, 0, 0, nullptr, 0, 0);
        DispGroupAdd(0, nullptr, root, &ms.group, MapBandOf(c, 1), &ms.layer[l].obj[c]);
        ++objects;
      }
    DispSprtInit(&ms.cursor, key, MapGridPoint[100].x - 32, MapGridPoint[100].y - 32, 64, 64, &marker, 0, 0,
                 nullptr, 0, 0);
    DispGroupAdd(0, nullptr, root, &ms.group, MapBandOf(100, 2), &ms.cursor);
    ++objects;
    // The map sprite keeps just a pointer to this array, so it is static to outlive the
    // constructor.
    static MapUnitSprite units[kMapUnitSprites];
    ms.units = units;
    for (int i = 0; i < kMapUnitSprites; ++i) {
      // 37 shares no factor with 289, so the 32 units land on different cells: 11, 48, 85 and so
      // on, with i = 8 wrapping from 307 to 18.
      const int cell = (i * 37 + 11) % kMapCells;
      const MapPoint p = MapGridPoint[cell];
      // Units get no key colour; their outline comes from the mask, which has the picture's size
      // of 32 x 48.
      DispSprtInit(&units[i].obj, 0, p.x - 16, p.y - 40, 32, 48, &unit, 0, 0, &unitMask, 0, 0);
      DispGroupAdd(0, nullptr, root, &ms.group, MapBandOf(cell, 3), &units[i].obj);
      ++objects;
    }
  }
};

MapStage& Stage() {
  static MapStage s;
  return s;
}

void BM_MapComposeWhole(benchmark::State& state) {
  MapStage& s = Stage();
  for (auto _ : state) {
    SurfaceUpdate(0, &s.surface, nullptr, s.root);
    benchmark::ClobberMemory();
  }
  state.counters["objects"] = s.objects;
}
BENCHMARK(BM_MapComposeWhole)->Unit(benchmark::kMicrosecond);

void BM_MapComposeCell(benchmark::State& state) {
  MapStage& s = Stage();
  const MapPoint p = MapGridPoint[MapCellIndex(8, 8)];
  // The rectangle is 64 x 96 and reaches further up than down, since units and parts stand mostly
  // above their cell's point.
  const DispRect r{p.x - 32, p.y - 64, p.x + 32, p.y + 32};
  for (auto _ : state) {
    SurfaceUpdate(0, &s.surface, &r, s.root);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MapComposeCell)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
