// Fuzz target: the map info decoder fed BMP bytes, once as the info picture (with a fixed cell shape)
// and once as the cell shape (with a fixed info picture); what it accepts must be a consistent map.
#include <cstdlib>
#include <memory>

#include "lib/map_info_fixture.h"
#include "fuzz_seeds.h"
#include "graphics/bitmap.h"
#include "map/map_info.h"
#include "platform/msgbox.h"
#include "platform/thread.h"

namespace {

using namespace zek;
using maptest::HeightRgb;
using maptest::InfoPicture;
using maptest::Rgb;
using maptest::TerrainRgb;

// Stages narrow enough that only a few cells lie inside their edges, so pictures stay small.
constexpr int32_t kStageWidths[] = {96, 128};
constexpr int32_t kStageHeight = 420;

InfoPicture VariedPicture(int32_t w, int32_t h) {
  InfoPicture pic(w, h);
  for (int i = 0; i < kMapCells; ++i) {
    const int x = i % kMapGridSize, y = i / kMapGridSize;
    const Rgb event = i % 4 == 0   ? Rgb{9, 40, 9}
                      : i % 4 == 1 ? Rgb{30, 30, 77}
                      : i % 4 == 2 ? Rgb{200, 5, 5}
                                   : Rgb{1, 2, 3};
    pic.Cell(x, y, i % 7 == 0 ? Rgb{0, 0, 254} : HeightRgb(i % 6), TerrainRgb(i % kTerrainCount), event);
  }
  return pic;
}

void Check(bool ok) {
  if (!ok) abort();
}

// Whatever was decoded must hold together.
void MapCheck(const MapInfo& m, int32_t stageWidth) {
  Check(m.hitMap.width == stageWidth && m.hitMap.height == kStageHeight && m.hitMap.header.bitCount == 24);
  for (int e = 0; e < kMapCells; ++e) {
    if (m.enabled[e]) {
      Check(m.terrain[e] >= 0 && m.terrain[e] < kTerrainCount &&
            m.cost[e] == kTerrainInfo[m.terrain[e]].cost);
      Check(m.height[e] >= 0 && m.height[e] <= 5);
    } else {
      Check(m.terrain[e] == -1 && m.cost[e] == -1 && m.height[e] == 0 && m.eventType[e] == 0);
    }
    const uint8_t t = m.eventType[e];
    Check(t == 0 || t == kMapEventPlain || t == kMapEventStop || t == kMapEventTouch);
    for (int d = 0; d < 4; ++d) {
      const int o = m.link[e].adjacent[d];
      Check(o == MapNeighbour(e, d));
      if (o < 0) continue;
      Check(m.link[e].cost[d] == m.link[o].backCost[MapDirOpposite(d)]);
      Check(m.link[e].next[d] == (m.link[e].cost[d] == -1 ? -1 : o));
      Check(m.link[o].back[MapDirOpposite(d)] == (m.link[e].cost[d] == -1 ? -1 : e));
    }
  }
}

void DecodeOnce(BitmapImage* info, BitmapImage* shape, int32_t stageWidth) {
  auto m = std::make_unique<MapInfo>();
  m->mapNo = 77;
  if (MapInfoDecode(nullptr, info, shape, stageWidth, kStageHeight, m.get())) {
    MapCheck(*m, stageWidth);
    MapInfoFree(m.get());
  } else {
    Check(m->mapNo == 77 && m->hitMap.memory == 0);  // a refused picture leaves the record alone
  }
}

BitmapImage Read(const std::vector<uint8_t>& bmp) {
  BitmapImage b{};
  BitmapBmpRead(&b, bmp.data(), bmp.size(), 0);
  return b;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  return {
      VariedPicture(89, 387).BmpIndexed(8),
      VariedPicture(57, 371).BmpIndexed(4),
      VariedPicture(57, 371).Bmp24(),
      maptest::ShapeBmp(8),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::LogHookSet([](const char*) {});  // per-cell report boxes: keep them off the log
  BitmapImage input{};
  if (!BitmapBmpRead(&input, data, size, 0)) {
    Check(input.memory == 0);
    return 0;
  }
  static const std::vector<uint8_t> shapeBmp = maptest::ShapeBmp(24);
  static const std::vector<uint8_t> infoBmp = [] {
    InfoPicture pic(89, 387);
    pic.Flat(2, 0);
    return pic.Bmp24();
  }();
  for (int32_t stageWidth : kStageWidths) {
    // The input as the info picture (the decoder may widen its depth, so each pass gets a copy).
    BitmapImage info{};
    if (BitmapCopy(&info, &input)) {
      BitmapImage shape = Read(shapeBmp);
      DecodeOnce(&info, &shape, stageWidth);
      BitmapFree(&shape);
      BitmapFree(&info);
    }
    // The input as the cell shape.
    BitmapImage shape{};
    if (BitmapCopy(&shape, &input)) {
      BitmapImage fixed = Read(infoBmp);
      DecodeOnce(&fixed, &shape, stageWidth);
      BitmapFree(&fixed);
      BitmapFree(&shape);
    }
  }
  BitmapFree(&input);
  plat::BoxLogTake();
  return 0;
}
