// Fixtures of the area, unit and enemy tests: a loaded map set straight into the map record (heights,
// terrain and the cell graph by the step rule, no pictures), units placed without a table row, and a
// motion table from rows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lib/csv_writer.h"
#include "map/battle_tables.h"
#include "map/chara_slots.h"
#include "map/map_info.h"
#include "platform/text.h"
#include "support/engine_reset.h"

namespace areatest {

/// The engine fresh (engine_reset.h), no character display hooks and every character slot empty.
inline void UnitsFresh() {
  testsup::EngineBoxesFresh();
  zek::CharaDispHooksGet() = zek::CharaDispHooks{};
  zek::CharaSlotsClearAll();
}

/// Makes map 1 the loaded map: `terrain` per cell (-1 a disabled cell), `height` per cell.
inline void MapSet(const std::vector<int32_t>& terrain, const std::vector<int32_t>& height) {
  zek::MapInfo& m = zek::MapInfoGet();
  zek::MapInfoFree(&m);
  m.flags = zek::kMapInfoLoaded;
  m.mapNo = 1;
  for (int i = 0; i < zek::kMapCells; ++i) {
    const int32_t t = terrain[i];
    m.enabled[i] = t >= 0 ? 1 : 0;
    m.terrain[i] = t;
    m.cost[i] = t >= 0 ? zek::kTerrainInfo[t].cost : -1;
    m.height[i] = t >= 0 ? height[i] : 0;
  }
  for (int e = 0; e < zek::kMapCells; ++e) {
    zek::MapLink& l = m.link[e];
    l.index = e;
    l.linkCount = 4;
    for (int d = 0; d < 4; ++d) l.cost[d] = l.next[d] = l.backCost[d] = l.back[d] = l.adjacent[d] = -1;
  }
  for (int e = 0; e < zek::kMapCells; ++e)
    for (int d = 0; d < 4; ++d) {
      const int o = zek::MapNeighbour(e, d);
      if (o < 0) continue;
      const int back = zek::MapDirOpposite(d);
      m.link[e].adjacent[d] = o;
      const int32_t c = m.cost[e] == -1 ? -1 : zek::MapStepCost(o, e, m.cost, m.height);
      m.link[e].cost[d] = c;
      m.link[o].backCost[back] = c;
      m.link[e].next[d] = c != -1 ? o : -1;
      m.link[o].back[back] = c != -1 ? e : -1;
    }
}

/// A flat map of one terrain kind.
inline void FlatMapSet(int terrain, int level = 0) {
  MapSet(std::vector<int32_t>(zek::kMapCells, terrain), std::vector<int32_t>(zek::kMapCells, level));
}

/// A map from 17 strings of 17 characters: '.' floor (床), 's' sand (砂地, cost 4), '#' impassable
/// (building), 'h' holy ground (聖地), ' ' disabled; heights all `level`.
inline void MapDraw(const std::vector<std::string>& rows, int level = 0) {
  std::vector<int32_t> t(zek::kMapCells, 0), h(zek::kMapCells, level);
  for (int y = 0; y < zek::kMapGridSize; ++y)
    for (int x = 0; x < zek::kMapGridSize; ++x) {
      const char c = rows[y][x];
      t[zek::MapCellIndex(x, y)] = c == 's'   ? 1
                                   : c == '#' ? 9
                                   : c == 'h' ? zek::kTerrainHoly
                                   : c == ' ' ? -1
                                              : 0;
    }
  MapSet(t, h);
}

/// Places a unit without a table row and sets its side, state and values.
inline void UnitPut(int slot, int x, int y, int side, uint32_t extraFlags = 0, int dir = 1) {
  zek::CharaSetCustom(nullptr, slot, x, y, dir, "K", 0, 0, 64, 96, 0, 255, 255);
  zek::CharaSlot& u = zek::CharaSlotsGet()[slot];
  u.side = static_cast<int16_t>(side);
  u.flags |= extraFlags;
}

/// Loads motion rows {id, TYPE word, RANGE word, SPECIAL word} (UTF-8) into the motion table.
struct MotionSpec {
  const char* id;
  const char* type;
  const char* range;
  const char* special;
};
inline bool MotionsLoad(const std::vector<MotionSpec>& rows) {
  std::vector<kesttools::CsvRow> csv = {{"MOTIONID", "FILENO", "NAME", "TYPE", "RANGE", "SPECIAL", "FRAME_X",
                                         "FRAME_Y", "FRAME_W", "FRAME_H", "THROUGH"}};
  for (const MotionSpec& r : rows) {
    kesttools::CsvRow row = {r.id, "-1", "M", r.type, r.range, r.special, "0", "0", "32", "32", ""};
    for (auto& cell : row) cell = plat::Utf8ToSjis(cell).value_or(cell);
    csv.push_back(row);
  }
  const auto bytes = kesttools::CsvFileMake(csv, "\r\n");
  zek::MotionTableClear();
  return zek::MotionTableLoad(nullptr, bytes.data(), bytes.size(), "MOTION") == 1 &&
         zek::MotionTableGet().count == static_cast<int>(rows.size());
}

}  // namespace areatest
