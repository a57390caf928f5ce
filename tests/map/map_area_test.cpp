// The grid computations against an independent priority-queue model on random maps with random units,
// the blocking rule, the route event map and the walk command's routes, stops and failures.
#include "map/map_area.h"

#include <gtest/gtest.h>

#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "area_fixture.h"
#include "base/engine_state.h"
#include "platform/msgbox.h"

namespace {

using namespace zek;

class MapAreaTest : public ::testing::Test {
 protected:
  void SetUp() override { areatest::UnitsFresh(); }
  void TearDown() override {
    CharaSlotsClearAll();
    CharaDispHooksGet() = CharaDispHooks{};
    MapInfoFree(&MapInfoGet());
    plat::BoxLogTake();
  }
};

// ---- The model: Dijkstra over the step rule, with the blocking rule written out again ----

struct Model {
  std::vector<int32_t> terrain, height;
  int32_t Cost(int i) const { return terrain[i] < 0 ? -1 : kTerrainInfo[terrain[i]].cost; }
  // The step from a into b, -1 when impossible.
  int32_t StepFast(int a, int b) const {
    if (Cost(a) == -1 || Cost(b) == -1) return -1;
    const int32_t c = Cost(b), d = height[b] - height[a];
    if (d == 0) return c;
    if (d == 1) return c * 15 / 10;
    if (d == -1 || d == -2) return c * 5 / 10;
    return -1;
  }
};

// Blocked cells by the rule as the issue states it.
std::vector<bool> Blocked(uint32_t bits, int32_t side) {
  std::vector<bool> b(kMapCells, false);
  for (int s = 0; s < kCharaSlots; ++s) {
    const CharaSlot& u = CharaSlotsGet()[s];
    if (!(u.flags & 1) || !(u.flags & 0x100) || (u.flags & 0x400)) continue;
    const bool down = u.flags & 0x200;
    bool blocks;
    if (side == -1) {
      blocks = down ? (bits & 0xA0) : (bits & 0x50);
    } else if (u.side == side) {
      blocks = bits & (down ? 0x20 : 0x10);
    } else {
      blocks = bits & (down ? 0x80 : 0x40);
    }
    if (blocks) b[u.x + 17 * u.y] = true;
  }
  return b;
}

// Least (or, with `maximise`, greatest remaining) values from the sources; `forward` false walks the
// steps backwards (cost-to-go). Blocked non-sources receive a value but pass nothing on.
std::vector<int32_t> Dijkstra(const Model& m, const std::vector<int32_t>& srcValue,
                              const std::vector<bool>& isSrc, const std::vector<bool>& blocked, bool forward,
                              bool maximise) {
  std::vector<int32_t> v(kMapCells, -1);
  using Item = std::pair<int32_t, int>;
  std::priority_queue<Item, std::vector<Item>, std::function<bool(const Item&, const Item&)>> q(
      [maximise](const Item& a, const Item& b) { return maximise ? a.first < b.first : a.first > b.first; });
  for (int i = 0; i < kMapCells; ++i)
    if (isSrc[i]) v[i] = srcValue[i], q.push({v[i], i});
  std::vector<bool> done(kMapCells, false);
  while (!q.empty()) {
    const auto [val, u] = q.top();
    q.pop();
    if (done[u] || val != v[u]) continue;
    done[u] = true;
    if (blocked[u] && !isSrc[u]) continue;
    for (int d = 0; d < 4; ++d) {
      const int n = MapNeighbour(u, d);
      if (n < 0 || isSrc[n]) continue;
      const int32_t c = forward ? m.StepFast(u, n) : m.StepFast(n, u);
      if (c < 0) continue;
      const int32_t cand = maximise ? val - c : val + c;
      if (maximise && cand < 0) continue;
      if (v[n] == -1 || (maximise ? cand > v[n] : cand < v[n])) {
        v[n] = cand;
        q.push({cand, n});
      }
    }
  }
  return v;
}

struct RandomCase {
  Model model;
  uint32_t bits;
  int32_t side;
};

RandomCase RandomMap(std::mt19937& rng) {
  RandomCase c;
  c.model.terrain.resize(kMapCells);
  c.model.height.resize(kMapCells);
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  const int style = pick(3);
  for (int i = 0; i < kMapCells; ++i) {
    const int r = pick(20);
    c.model.terrain[i] = r == 0       ? -1
                         : r < 4      ? 6 + pick(4)
                         : r < 8      ? pick(6)
                         : r == 8     ? 10
                         : style == 0 ? 0
                                      : pick(6);
    const int x = i % 17, y = i / 17;
    c.model.height[i] = style == 2 ? pick(6) : std::min(5, (x / 3 + y / 4 + pick(2)) % 6);
  }
  areatest::MapSet(c.model.terrain, c.model.height);
  CharaSlotsClearAll();
  const int units = pick(10);
  for (int k = 0; k < units; ++k) {
    const int s = pick(kCharaSlots);
    const uint32_t extra = (pick(3) == 0 ? 0x200 : 0) | (pick(8) == 0 ? 0x400 : 0);
    areatest::UnitPut(s, pick(17), pick(17), pick(3), extra);
    if (pick(10) == 0) CharaSlotsGet()[s].flags &= ~0x100u;
  }
  c.bits = static_cast<uint32_t>(pick(16)) << 4;
  const int sides[] = {-1, 0, 1, 2};
  c.side = sides[pick(4)];
  return c;
}

TEST_F(MapAreaTest, GridComputationsAgreeWithTheModelOnRandomMaps) {
  std::mt19937 rng(20261231);
  int reachedSome = 0;
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    RandomCase c = RandomMap(rng);
    const std::vector<bool> blocked = Blocked(c.bits, c.side);
    uint8_t block[kMapCells];
    MapBlockMake(c.bits, c.side, block);
    for (int i = 0; i < kMapCells; ++i) ASSERT_EQ(block[i] != 0, blocked[i]) << "cell " << i;

    std::vector<int32_t> srcValue(kMapCells, 0);
    std::vector<bool> isSrc(kMapCells, false);
    int32_t values[kMapCells];
    uint8_t sources[kMapCells] = {};
    const int n = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < n; ++k) {
      const int i = static_cast<int>(rng() % kMapCells);
      isSrc[i] = true;
      srcValue[i] = static_cast<int32_t>(rng() % 12);
      sources[i] = 1;
    }
    auto load = [&] {
      for (int i = 0; i < kMapCells; ++i) values[i] = sources[i] ? srcValue[i] : 12345;
    };

    load();
    ASSERT_EQ(DistanceMoveCostSetup(c.bits, c.side, values, sources), 1);
    const auto cost = Dijkstra(c.model, srcValue, isSrc, blocked, true, false);
    for (int i = 0; i < kMapCells; ++i) ASSERT_EQ(values[i], cost[i]) << "cost at " << i;

    load();
    ASSERT_EQ(MoveableAreaSetup(c.bits, c.side, values, sources), 1);
    const auto area = Dijkstra(c.model, srcValue, isSrc, blocked, true, true);
    for (int i = 0; i < kMapCells; ++i) ASSERT_EQ(values[i], area[i]) << "area at " << i;

    load();
    ASSERT_EQ(DistanceSetup(values, sources), 1);
    for (int i = 0; i < kMapCells; ++i) {
      int32_t best = -1;
      for (int s = 0; s < kMapCells; ++s) {
        if (!isSrc[s]) continue;
        const int32_t d = srcValue[s] + std::abs(i % 17 - s % 17) + std::abs(i / 17 - s / 17);
        if (best == -1 || d < best) best = d;
      }
      ASSERT_EQ(values[i], best) << "distance at " << i;
    }

    // Cost-to-go from a random start to a random goal, then the walk along it.
    const int start = static_cast<int>(rng() % kMapCells), goal = static_cast<int>(rng() % kMapCells);
    ASSERT_EQ(MoveRouteSetup(c.bits, c.side, values, start % 17, start / 17, goal % 17, goal / 17), 1);
    std::vector<bool> onlyGoal(kMapCells, false);
    onlyGoal[goal] = true;
    std::vector<int32_t> zero(kMapCells, 0);
    auto toGo = Dijkstra(c.model, zero, onlyGoal, blocked, false, false);
    for (int i = 0; i < kMapCells; ++i)
      if (blocked[i] && i != start && i != goal) toGo[i] = -1;
    for (int i = 0; i < kMapCells; ++i) ASSERT_EQ(values[i], toGo[i]) << "to go at " << i;

    if (start == goal || values[start] < 0) continue;
    RouteEventCell events[kMapCells] = {};
    RouteResult r;
    ASSERT_TRUE(MapRouteBuild(values, events, start, 1, goal, -1, &r));
    ASSERT_EQ(r.endCell, goal);
    ASSERT_EQ(r.cost, toGo[start]);
    int cur = start, walked = 0;
    while (cur != goal) {
      const int d = r.route[cur];
      ASSERT_GE(d, 0);
      const int next = MapNeighbour(cur, d);
      ASSERT_GE(next, 0);
      if (next != goal) {
        ASSERT_FALSE(blocked[next]) << "the route enters an occupied cell " << next;
      }
      walked += c.model.StepFast(cur, next);
      cur = next;
    }
    ASSERT_EQ(walked, toGo[start]);
    ++reachedSome;
  }
  EXPECT_GT(reachedSome, 100);  // the cases exercise real routes, not only unreachable goals
}

TEST_F(MapAreaTest, CommonFrameWithoutMapOrSource) {
  int32_t values[kMapCells];
  uint8_t sources[kMapCells] = {};
  for (int32_t& v : values) v = 7;
  sources[0] = 1;
  EXPECT_EQ(DistanceMoveCostSetup(0, 0, values, sources), 0);
  EXPECT_EQ(values[5], 7);  // no map: untouched
  EXPECT_EQ(MoveRouteSetup(0, 0, values, 0, 0, 1, 1), 0);
  areatest::FlatMapSet(0);
  sources[0] = 0;
  EXPECT_EQ(DistanceSetup(values, sources), 0);
  for (int32_t v : values) ASSERT_EQ(v, -1);
  // The goal is checked as well as the start.
  EXPECT_EQ(MoveRouteSetup(0, 0, values, 0, 0, 17, 0), 0);
  EXPECT_EQ(MoveRouteSetup(0, 0, values, 0, -1, 3, 3), 0);
}

TEST_F(MapAreaTest, DocumentedCostsOnFloorAndSand) {
  areatest::FlatMapSet(0);
  areatest::UnitPut(0, 5, 5, 1);
  int32_t v[kMapCells];
  uint8_t src[kMapCells] = {};
  src[MapCellIndex(4, 5)] = 1;
  v[MapCellIndex(4, 5)] = 0;
  // Floor costs 2 a step; a unit blocks onward travel but its cell gets a value.
  ASSERT_EQ(DistanceMoveCostSetup(kBlockOtherStanding, 0, v, src), 1);
  EXPECT_EQ(v[MapCellIndex(4, 4)], 2);
  EXPECT_EQ(v[MapCellIndex(5, 5)], 2);
  EXPECT_EQ(v[MapCellIndex(6, 5)], 8);  // around the unit (four steps), not through it (two)
  // A cell reachable only through the blocked cell stays -1.
  areatest::MapDraw({"#################", "#...#############", "#################", "#################",
                     "#################", "#################", "#################", "#################",
                     "#################", "#################", "#################", "#################",
                     "#################", "#################", "#################", "#################",
                     "#################"});
  CharaSlotsClearAll();
  areatest::UnitPut(0, 2, 1, 1);
  for (int32_t& x : v) x = 0;
  std::fill(std::begin(src), std::end(src), 0);
  src[MapCellIndex(1, 1)] = 1;
  ASSERT_EQ(DistanceMoveCostSetup(kBlockOtherStanding, 0, v, src), 1);
  EXPECT_EQ(v[MapCellIndex(2, 1)], 2);
  EXPECT_EQ(v[MapCellIndex(3, 1)], -1);

  // Sand costs 4: five points reach the neighbours with 1 and nothing beyond.
  areatest::FlatMapSet(1);
  CharaSlotsClearAll();
  std::fill(std::begin(src), std::end(src), 0);
  src[MapCellIndex(8, 8)] = 1;
  v[MapCellIndex(8, 8)] = 5;
  ASSERT_EQ(MoveableAreaSetup(0, 0, v, src), 1);
  int reached = 0;
  for (int i = 0; i < kMapCells; ++i) reached += v[i] >= 0;
  EXPECT_EQ(reached, 5);
  EXPECT_EQ(v[MapCellIndex(8, 7)], 1);
  EXPECT_EQ(v[MapCellIndex(8, 6)], -1);
}

TEST_F(MapAreaTest, BlockingRuleBySideAndState) {
  areatest::FlatMapSet(0);
  areatest::UnitPut(0, 0, 0, 0);
  areatest::UnitPut(1, 1, 0, 0, kCharaDown);
  areatest::UnitPut(2, 2, 0, 1);
  areatest::UnitPut(3, 3, 0, 1, kCharaDown);
  areatest::UnitPut(4, 4, 0, 1, kCharaNoObstacle);
  areatest::UnitPut(5, 5, 0, 1);
  CharaSlotsGet()[5].flags &= ~kCharaOnMap;
  struct Case {
    uint32_t bits;
    int32_t side;
    const char* blocked;  // cells 0-5 of row 0
  } cases[] = {
      {0x10, -1, "101000"}, {0x20, -1, "010100"}, {0x10, 0, "100000"}, {0x20, 0, "010000"},
      {0x40, 0, "001000"},  {0x80, 0, "000100"},  {0xF0, 1, "111100"}, {0x00, -1, "000000"},
  };
  for (const Case& c : cases) {
    uint8_t b[kMapCells];
    MapBlockMake(c.bits, c.side, b);
    std::string got;
    for (int x = 0; x < 6; ++x) got += b[x] ? '1' : '0';
    EXPECT_EQ(got, c.blocked) << "bits " << c.bits << " side " << c.side;
  }
}

TEST_F(MapAreaTest, RouteEventMapLayers) {
  areatest::FlatMapSet(0);
  MapInfo& m = MapInfoGet();
  m.eventType[3] = kMapEventStop;
  m.eventCode[3] = 2001;
  m.eventType[4] = kMapEventPlain;
  m.eventCode[4] = 1005;
  ASSERT_EQ(MapEventSet(nullptr, 4, 0, 4100, "E", kMapEventTouchBit), 1);
  areatest::UnitPut(7, 3, 0, 1);
  RouteEventCell ev[kMapCells];
  MapRouteEventMake(0, 0, ev);
  EXPECT_EQ(ev[3].flags, 0);
  MapRouteEventMake(kRouteMapEvents, 0, ev);
  EXPECT_EQ(ev[3].flags, kMapEventStop);
  EXPECT_EQ(ev[3].code, 2001);
  EXPECT_EQ(ev[4].flags, 5);  // the map event overrides the picture's
  EXPECT_EQ(ev[4].code, 4100);
  MapRouteEventMake(kRouteMapEvents | kRouteOtherStanding, 0, ev);
  EXPECT_EQ(ev[3].flags, 5);  // the unit overrides the event
  EXPECT_EQ(ev[3].code, 7);
}

struct WalkLog {
  int slot = -1;
  std::vector<int32_t> route;
  int32_t finalDir = -9;
};
WalkLog g_walk;

class CharaMoveTest : public MapAreaTest {
 protected:
  void SetUp() override {
    MapAreaTest::SetUp();
    g_walk = WalkLog{};
    CharaDispHooksGet().charaWalk = [](plat::Window*, int32_t slot, const int32_t* route, int32_t finalDir) {
      g_walk.slot = slot;
      g_walk.route.assign(route, route + kMapCells);
      g_walk.finalDir = finalDir;
      return 1;
    };
  }
  // The cells of the walked route from the unit's cell.
  std::vector<int> Cells(int start) const {
    std::vector<int> out{start};
    int cur = start;
    for (int n = 0; n < kMapCells && g_walk.route[cur] >= 0; ++n) {
      cur = MapNeighbour(cur, g_walk.route[cur]);
      out.push_back(cur);
    }
    return out;
  }
};

TEST_F(CharaMoveTest, StopsInFrontOfASelectedUnitFacingIt) {
  areatest::FlatMapSet(0);
  areatest::UnitPut(0, 0, 5, 0, 0, kMapDirRight);
  areatest::UnitPut(9, 4, 5, 1);
  int32_t event = 0, cost = 0;
  // The unit on (4, 5) blocks nothing here but is a touch event through bit 0x400: the goal lies behind it.
  ASSERT_EQ(CharaMove(nullptr, kRouteOtherStanding, 0, 8, 5, 2, &event, &cost), 1);
  EXPECT_EQ(event, 9);
  EXPECT_EQ(cost, 6);
  EXPECT_EQ(g_walk.finalDir, kMapDirRight);
  const auto cells = Cells(MapCellIndex(0, 5));
  EXPECT_EQ(cells.back(), MapCellIndex(3, 5));
}

TEST_F(CharaMoveTest, PlainEventReportedOnlyAsTheLastCell) {
  areatest::FlatMapSet(0);
  MapInfoGet().eventType[MapCellIndex(2, 0)] = kMapEventPlain;
  MapInfoGet().eventCode[MapCellIndex(2, 0)] = 1010;
  areatest::UnitPut(0, 0, 0, 0);
  int32_t event = 0, cost = 0;
  ASSERT_EQ(CharaMove(nullptr, kRouteMapEvents, 0, 4, 0, -1, &event, &cost), 1);
  EXPECT_EQ(event, -1);
  EXPECT_EQ(cost, 8);
  CharaSlotsGet()[0].x = 0;
  ASSERT_EQ(CharaMove(nullptr, kRouteMapEvents, 0, 2, 0, -1, &event, &cost), 1);
  EXPECT_EQ(event, 1010);
  // A stop event ends the walk on it.
  MapInfoGet().eventType[MapCellIndex(2, 0)] = kMapEventStop;
  ASSERT_EQ(CharaMove(nullptr, kRouteMapEvents, 0, 4, 0, -1, &event, &cost), 1);
  EXPECT_EQ(event, 1010);
  EXPECT_EQ(Cells(MapCellIndex(0, 0)).back(), MapCellIndex(2, 0));
}

TEST_F(CharaMoveTest, TiesKeepTheCurrentDirectionThenTheNearestToTheGoal) {
  areatest::FlatMapSet(0);
  // From (5, 5) to (7, 7): right and down are equally cheap and equally near; facing down keeps down.
  areatest::UnitPut(0, 5, 5, 0, 0, kMapDirDown);
  ASSERT_EQ(CharaMove(nullptr, 0, 0, 7, 7, -1, nullptr, nullptr), 1);
  EXPECT_EQ(g_walk.route[MapCellIndex(5, 5)], kMapDirDown);
  CharaSlotsGet()[0].x = 5, CharaSlotsGet()[0].y = 5, CharaSlotsGet()[0].dir = kMapDirUp;
  ASSERT_EQ(CharaMove(nullptr, 0, 0, 7, 7, -1, nullptr, nullptr), 1);
  EXPECT_EQ(g_walk.route[MapCellIndex(5, 5)], kMapDirRight);  // up is not a candidate: lowest number wins
}

TEST_F(CharaMoveTest, NeverStepsOntoAnUnreachedNeighbour) {
  // A neighbour holding -1 once passed the test value == current - cost when cost == current + 1. Here the
  // unit at (1, 0) has cost-to-go 3 (sand-free floor then a ramp); its neighbour (0, 0) is occupied (-1),
  // and the step into it costs 4 = 3 + 1.
  std::vector<int32_t> t(kMapCells, 0), h(kMapCells, 0);
  t[MapCellIndex(0, 0)] = 1;  // sand: stepping in costs 4
  areatest::MapSet(t, h);
  int32_t values[kMapCells];
  for (int32_t& v : values) v = -1;
  values[MapCellIndex(1, 0)] = 3;
  values[MapCellIndex(2, 0)] = 0;
  RouteEventCell ev[kMapCells] = {};
  RouteResult r;
  // (2, 0) is no cheapest step (3 - 2 != 0): the only "candidate" is the -1 cell, which is refused.
  EXPECT_FALSE(MapRouteBuild(values, ev, MapCellIndex(1, 0), kMapDirLeft, MapCellIndex(5, 0), -1, &r));
  EXPECT_EQ(r.route[MapCellIndex(1, 0)], -1);
}

TEST_F(CharaMoveTest, ChecksAndFailures) {
  areatest::FlatMapSet(0);
  areatest::UnitPut(0, 3, 3, 0);
  int32_t event = 5, cost = 5;
  EXPECT_EQ(CharaMove(nullptr, 0, 32, 1, 1, -1, &event, &cost), 0);
  EXPECT_EQ(event, -1);
  EXPECT_EQ(cost, 0);
  EXPECT_EQ(CharaMove(nullptr, 0, 0, 17, 1, -1, &event, &cost), 0);
  EXPECT_EQ(CharaMove(nullptr, 0, 1, 1, 1, -1, &event, &cost), 0);  // unused slot
  auto boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NE(boxes[2].textSjis.find(plat::Sjis("キャラクタスロットが初期化されていません。")),
            std::string::npos);
  // The own cell: done at once, no walk.
  EXPECT_EQ(CharaMove(nullptr, 0, 0, 3, 3, 2, &event, &cost), 1);
  EXPECT_EQ(g_walk.slot, -1);
  // No way to the goal: the route error.
  MapInfoGet().link[MapCellIndex(9, 9)] = MapLink{};
  for (int d = 0; d < 4; ++d) {
    const int n = MapNeighbour(MapCellIndex(9, 9), d);
    MapInfoGet().link[n].next[(d + 2) & 3] = -1;
    MapInfoGet().link[n].cost[(d + 2) & 3] = -1;
    MapInfoGet().link[MapCellIndex(9, 9)].back[d] = -1;
    MapInfoGet().link[MapCellIndex(9, 9)].next[d] = -1;
    MapInfoGet().link[MapCellIndex(9, 9)].adjacent[d] = n;
  }
  EXPECT_EQ(CharaMove(nullptr, 0, 0, 9, 9, -1, &event, &cost), 0);
  boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].textSjis.find(plat::Sjis("経路情報のエラーです。")), std::string::npos);
  // A walk that fails is the command's failure.
  CharaDispHooksGet().charaWalk = [](plat::Window*, int32_t, const int32_t*, int32_t) { return 0; };
  EXPECT_EQ(CharaMove(nullptr, 0, 0, 5, 3, -1, &event, &cost), 0);
}

}  // namespace
