// The work map and the cell flag grid operations of the script.
#include "map/area_api.h"

#include <cstring>

#include "map/chara_slots.h"
#include "map/map_area.h"
#include "map/map_info.h"
#include "platform/text.h"
#include "scenario/cmd_handler.h"

namespace zek {

namespace {

using plat::Sjis;

constexpr const char* kMapSourcePath = "..\\user\\map\\map";
enum : int { kBoxNoMap = 3430, kBoxRange = 3431 };

AreaWorkMap g_work;

bool MapLoaded() {
  return (MapInfoGet().flags & kMapInfoLoaded) != 0;
}

void NoMapBox(plat::Window* window) {
  InternalErrorBox(window, kBoxNoMap, kMapSourcePath, Sjis("マップが初期化されていません。"));
}

// Clears the work map, then fills each value from the loaded map (false without one).
template <typename F>
int FillFromMap(plat::Window* window, F&& valueOf) {
  // Clearing comes before the map check, so a failed fill leaves zeros and no source marks instead
  // of the previous contents.
  MapAreaWorkMapClear();
  if (!MapLoaded()) {
    NoMapBox(window);
    return 0;
  }
  const MapInfo& m = MapInfoGet();
  for (int i = 0; i < kMapCells; ++i) g_work.values[i] = valueOf(m, i);
  return 1;
}

// `cmp` gets the cell's work value first and `n` second. Bits outside `bits` survive either way: a
// byte of 5 with `bits` 4 stays 5 when set and becomes 1 when cleared.
template <typename Cmp>
void FlagApply(int32_t n, uint8_t bits, uint8_t* flags, bool set, Cmp&& cmp) {
  for (int i = 0; i < kMapCells; ++i) {
    if (!cmp(g_work.values[i], n)) continue;
    flags[i] = set ? static_cast<uint8_t>(flags[i] | bits) : static_cast<uint8_t>(flags[i] & ~bits);
  }
}

}  // namespace

AreaWorkMap& AreaWorkMapGet() {
  return g_work;
}

void AreaApiInstall() {
  // The hook makes the map module reset this work map along with its own state, so old values do
  // not outlive the map they came from.
  MapHooksGet().workMapClear = MapAreaWorkMapClear;
}

void MapAreaWorkMapClear() {
  std::memset(&g_work, 0, sizeof g_work);
}

// A result of -1 is ambiguous: it may also be the cell's old value, for example after a terrain
// fill of a disabled cell.
int32_t MapAreaWorkMapSourceSet(int32_t x, int32_t y, int32_t value) {
  if (!MapCoordValid(x) || !MapCoordValid(y)) return -1;
  const int i = MapCellIndex(x, y);
  const int32_t old = g_work.values[i];
  g_work.values[i] = value;
  g_work.sources[i] = 1;
  return old;
}

int MapAreaWorkMapMoveableSet(uint32_t bits, int32_t side) {
  return MoveableAreaSetup(bits, side, g_work.values, g_work.sources);
}
int MapAreaWorkMapMoveCostSet(uint32_t bits, int32_t side) {
  return DistanceMoveCostSetup(bits, side, g_work.values, g_work.sources);
}
int MapAreaWorkMapDistanceSet() {
  return DistanceSetup(g_work.values, g_work.sources);
}

int MapAreaWorkMapTerrainSet(plat::Window* window) {
  return FillFromMap(window, [](const MapInfo& m, int i) { return m.enabled[i] ? m.terrain[i] : -1; });
}
int MapAreaWorkMapHeightSet(plat::Window* window, int32_t n) {
  // With n = 5 a cell of height 7 gets 2, and cells lower than n get negative values.
  return FillFromMap(window, [n](const MapInfo& m, int i) { return m.height[i] - n; });
}
int MapAreaWorkMapEnableSet(plat::Window* window) {
  return FillFromMap(window, [](const MapInfo& m, int i) { return m.enabled[i] ? 1 : 0; });
}

// Needs no loaded map, unlike the fills above: it reads only the unit slots.
int MapAreaWorkMapCharaNumSet(int32_t side, uint32_t filter) {
  MapAreaWorkMapClear();
  const CharaSlot* slots = CharaSlotsGet();
  for (int s = 0; s < kCharaSlots; ++s) {
    const CharaSlot& u = slots[s];
    // Comparing against both bits together rejects a slot that has just one of them.
    if ((u.flags & (kCharaUsed | kCharaOnMap)) != (kCharaUsed | kCharaOnMap)) continue;
    // The unit's coordinates become an array index below, so a unit placed off the grid has to be
    // passed over here.
    if (!MapCoordValid(u.x) || !MapCoordValid(u.y)) continue;
    if (CharaSelectedBy(u, filter, side, 1)) ++g_work.values[MapCellIndex(u.x, u.y)];
  }
  MapGridTraceWrite("MapAreaWorkMapCharaNumSet", g_work.values, " %3d");
  return 1;
}

// Does not go through FillFromMap because that would clear the source marks. Values given by
// MapAreaWorkMapSourceSet are still overwritten with the costs.
int MapAreaWorkMapCostSet(plat::Window* window) {
  if (!MapLoaded()) {
    NoMapBox(window);
    return 0;
  }
  const MapInfo& m = MapInfoGet();
  for (int i = 0; i < kMapCells; ++i) g_work.values[i] = m.cost[i];
  return 1;
}

// `n` is the right-hand operand: n = 3 selects the cells holding 3 or more. Cells that fail the
// comparison keep their byte unchanged, here and in the seven variants below.
void AreaFlagSetGE(int32_t n, uint8_t bits, uint8_t* f) {
  FlagApply(n, bits, f, true, [](int32_t v, int32_t k) { return v >= k; });
}
void AreaFlagSetLE(int32_t n, uint8_t bits, uint8_t* f) {
  FlagApply(n, bits, f, true, [](int32_t v, int32_t k) { return v <= k; });
}
void AreaFlagSetEQ(int32_t n, uint8_t bits, uint8_t* f) {
  FlagApply(n, bits, f, true, [](int32_t v, int32_t k) { return v == k; });
}
void AreaFlagSetNE(int32_t n, uint8_t bits, uint8_t* f) {
  FlagApply(n, bits, f, true, [](int32_t v, int32_t k) { return v != k; });
}
void AreaFlagClearGE(int32_t n, uint8_t bits, uint8_t* f) {
  FlagApply(n, bits, f, false, [](int32_t v, int32_t k) { return v >= k; });
}
void AreaFlagClearLE(int32_t n, uint8_t bits, uint8_t* f) {
  FlagApply(n, bits, f, false, [](int32_t v, int32_t k) { return v <= k; });
}
void AreaFlagClearEQ(int32_t n, uint8_t bits, uint8_t* f) {
  FlagApply(n, bits, f, false, [](int32_t v, int32_t k) { return v == k; });
}
void AreaFlagClearNE(int32_t n, uint8_t bits, uint8_t* f) {
  FlagApply(n, bits, f, false, [](int32_t v, int32_t k) { return v != k; });
}

// Stores the whole byte, where the functions above change single bits. A result of 0 can be an old
// byte of 0 as well as the range error; only the box tells them apart.
int32_t AreaFlagPut(plat::Window* window, int32_t x, int32_t y, uint8_t byte, uint8_t* flags) {
  if (!MapCoordValid(x) || !MapCoordValid(y)) {
    InternalErrorBox(window, kBoxRange, kMapSourcePath, Sjis("与えられた数値が範囲外です。"));
    return 0;
  }
  const int i = MapCellIndex(x, y);
  const int32_t old = flags[i];
  flags[i] = byte;
  return old;
}

}  // namespace zek
