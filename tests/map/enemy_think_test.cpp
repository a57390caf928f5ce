// The enemy's decision on small fixture maps: each mode's documented choice, the bow's stay-or-step,
// the gun's special shot odds, recovery and flight, the lone enemy, holy ground, and the facing.
#include "map/enemy_think.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "area_fixture.h"
#include "base/engine_state.h"
#include "base/utility.h"
#include "map/map_info.h"
#include "platform/msgbox.h"
#include "platform/transcript.h"

namespace {

using namespace zek;

constexpr int kMelee = 101, kBow = 102, kBowSpecial = 103, kGun = 104, kGunSpecial = 105, kBare = 107;

struct Decision {
  int32_t target = -9, motion = -9, x = -9, y = -9;
};

class EnemyThinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    areatest::UnitsFresh();
    RandomSeedSet(7);
    ASSERT_TRUE(areatest::MotionsLoad({{"101", "ソード", "射程１", "通常"},
                                       {"102", "弓", "弓", "通常"},
                                       {"103", "弓", "弓", "特殊"},
                                       {"104", "銃", "射程３", "通常"},
                                       {"105", "銃", "射程３", "特殊"},
                                       {"107", "素手", "無し", "通常"}}));
    areatest::FlatMapSet(0);
  }
  void TearDown() override {
    CharaSlotsClearAll();
    MotionTableClear();
    MapInfoFree(&MapInfoGet());
    EXPECT_EQ(plat::BoxLogTake().size(), 0u);
  }
  // The deciding unit: slot 0 of side 1 at x, y with move points and attacks.
  static CharaSlot& Thinker(int x, int y, int16_t points, std::vector<int32_t> attacks, uint32_t flags = 0) {
    areatest::UnitPut(0, x, y, 1, flags);
    CharaSlot& u = CharaSlotsGet()[0];
    u.movePoints = points;
    for (size_t i = 0; i < attacks.size(); ++i) u.data.attack[i] = attacks[i];
    u.data.attackCount = static_cast<int32_t>(attacks.size());
    return u;
  }
  static Decision Think(int mode, int flag = 0) {
    Decision d;
    EXPECT_EQ(EnemyThink(nullptr, 0, mode, flag, &d.target, &d.motion, &d.x, &d.y), 1);
    return d;
  }
};

int Manhattan(int ax, int ay, int bx, int by) {
  return std::abs(ax - bx) + std::abs(ay - by);
}

TEST_F(EnemyThinkTest, ModeZeroAttacksFromWhereItStands) {
  Thinker(8, 8, 10, {kMelee});
  areatest::UnitPut(1, 8, 12, 0);
  Decision d = Think(0);
  EXPECT_EQ((std::vector<int32_t>{d.target, d.motion, d.x, d.y}), (std::vector<int32_t>{-1, 0, 8, 8}));
  areatest::UnitPut(2, 8, 9, 0);
  plat::TranscriptCaptureSet(true);
  d = Think(0);
  const auto lines = plat::TranscriptTake();
  plat::TranscriptCaptureSet(false);
  EXPECT_EQ((std::vector<int32_t>{d.target, d.motion, d.x, d.y}), (std::vector<int32_t>{2, kMelee, 8, 8}));
  EXPECT_EQ(lines, std::vector<std::string>{"enemy 0 -> 8,8 2 101"});
}

TEST_F(EnemyThinkTest, ModeThreePrefersTheMarkedEnemyEvenFarther) {
  Thinker(8, 8, 10, {kMelee});
  areatest::UnitPut(1, 6, 10, 0);
  areatest::UnitPut(2, 8, 13, 0, kCharaMarked);
  Decision d = Think(3);
  EXPECT_EQ((std::vector<int32_t>{d.target, d.motion, d.x, d.y}), (std::vector<int32_t>{2, kMelee, 8, 12}));
  // Mode 4 has no preference: the nearer enemy, from one of its free neighbours.
  d = Think(4);
  EXPECT_EQ(d.target, 1);
  EXPECT_EQ(d.motion, kMelee);
  EXPECT_EQ(Manhattan(d.x, d.y, 6, 10), 1);
}

TEST_F(EnemyThinkTest, ModeFivePrefersTheEnemyNoAllyStandsNextTo) {
  Thinker(8, 8, 8, {kMelee});
  areatest::UnitPut(1, 8, 10, 0);
  areatest::UnitPut(3, 9, 10, 1);  // an ally of the thinker beside enemy 1
  areatest::UnitPut(2, 8, 4, 0);
  EXPECT_EQ(Think(4).target, 1);
  const Decision d = Think(5);
  EXPECT_EQ((std::vector<int32_t>{d.target, d.motion, d.x, d.y}), (std::vector<int32_t>{2, kMelee, 8, 5}));
}

TEST_F(EnemyThinkTest, BowStaysAtTwoStepsAndStepsBackWhenAdjacent) {
  Thinker(8, 8, 10, {kBow, kBowSpecial});
  areatest::UnitPut(1, 8, 10, 0);
  Decision d = Think(4);
  EXPECT_EQ((std::vector<int32_t>{d.target, d.motion, d.x, d.y}),
            (std::vector<int32_t>{1, kBowSpecial, 8, 8}));
  // With 0x800000 it stays with the ordinary shot.
  CharaSlotsGet()[0].flags |= kCharaNoSpecial;
  d = Think(4);
  EXPECT_EQ((std::vector<int32_t>{d.target, d.motion, d.x, d.y}), (std::vector<int32_t>{1, kBow, 8, 8}));
  CharaSlotsGet()[0].flags &= ~kCharaNoSpecial;
  // Next to the target: to a reachable cell two steps from it.
  CharaSlotsGet()[1].y = 9;
  for (int round = 0; round < 20; ++round) {
    d = Think(4);
    EXPECT_EQ(d.target, 1);
    EXPECT_EQ(d.motion, kBow);
    EXPECT_EQ(Manhattan(d.x, d.y, 8, 9), 2);
    EXPECT_LE(Manhattan(d.x, d.y, 8, 8), 5);
  }
}

TEST_F(EnemyThinkTest, UnitWithoutRangeNeverTargetsButMoves) {
  Thinker(8, 8, 6, {kBare});
  areatest::UnitPut(1, 8, 14, 0);
  for (int mode : {0, 1, 3, 4, 5}) EXPECT_EQ(Think(mode).target, -1) << mode;
  Decision d = Think(0);
  EXPECT_EQ((std::vector<int32_t>{d.x, d.y}), (std::vector<int32_t>{8, 8}));
  d = Think(3);  // toward the nearest enemy, as far as the points go
  EXPECT_EQ((std::vector<int32_t>{d.target, d.motion, d.x, d.y}), (std::vector<int32_t>{-1, 0, 8, 11}));
}

TEST_F(EnemyThinkTest, ALoneUnitStaysWhereItIs) {
  // No enemy and no ally: the distances have no source and stay -1 (not 0), so no cell is chosen.
  Thinker(4, 4, 10, {kMelee});
  for (int mode : {3, 4, 5}) {
    const Decision d = Think(mode);
    EXPECT_EQ((std::vector<int32_t>{d.target, d.motion, d.x, d.y}), (std::vector<int32_t>{-1, 0, 4, 4}))
        << mode;
  }
}

TEST_F(EnemyThinkTest, GunSpecialShotOdds) {
  CharaSlot& u = Thinker(8, 8, 10, {kGun, kGunSpecial}, kCharaSpecialShot);
  areatest::UnitPut(1, 8, 10, 0);
  // Flag 0: the special shot every turn, with no target and no move.
  for (int i = 0; i < 5; ++i) {
    const Decision d = Think(4, 0);
    EXPECT_EQ((std::vector<int32_t>{d.target, d.motion, d.x, d.y}),
              (std::vector<int32_t>{-1, kGunSpecial, 8, 8}));
  }
  // Flag set: chance (c + 1) in 4 with counter c; firing resets the counter, else it keeps c + 1.
  for (int c = 0; c < 4; ++c) {
    int fired = 0;
    constexpr int kTrials = 2000;
    for (int i = 0; i < kTrials; ++i) {
      u.shotCount = static_cast<int16_t>(c);
      const Decision d = Think(4, 1);
      if (d.motion == kGunSpecial) {
        ++fired;
        EXPECT_EQ(u.shotCount, 0);
      } else {
        EXPECT_EQ(u.shotCount, c + 1);
        EXPECT_EQ(d.motion, 0);  // the ordinary shot is saved: A dropped, its range still counts
        EXPECT_EQ(d.target, 1);
      }
    }
    EXPECT_NEAR(static_cast<double>(fired) / kTrials, (c + 1) / 4.0, 0.04) << "counter " << c;
  }
  // 0x800000: never the special shot, the counter untouched.
  u.flags |= kCharaNoSpecial;
  u.shotCount = 3;
  EXPECT_NE(Think(4, 1).motion, kGunSpecial);
  EXPECT_EQ(u.shotCount, 3);
}

TEST_F(EnemyThinkTest, NoAttackFlagMovesWithoutMotion) {
  Thinker(8, 8, 10, {kMelee}, kCharaNoAttack);
  areatest::UnitPut(1, 8, 12, 0);
  const Decision d = Think(4);
  EXPECT_EQ(d.motion, 0);
  EXPECT_EQ(Manhattan(d.x, d.y, 8, 12), 1);
}

TEST_F(EnemyThinkTest, RecoveryGoesToTheFarthestHolyGround) {
  // Documented as it stands: of the holy cells the one with the highest move cost is chosen.
  MapInfoGet().terrain[MapCellIndex(8, 12)] = kTerrainHoly;
  MapInfoGet().terrain[MapCellIndex(2, 8)] = kTerrainHoly;
  Thinker(8, 8, 20, {kMelee});
  areatest::UnitPut(1, 16, 0, 0);
  Decision d = Think(2, 1);
  EXPECT_EQ((std::vector<int32_t>{d.x, d.y}), (std::vector<int32_t>{2, 8}));
  // Without the flag no recovery: mode 2 flees.
  areatest::MapDraw({".................", "#################", "#################", "#################",
                     "#################", "#################", "#################", "#################",
                     "#################", "#################", "#################", "#################",
                     "#################", "#################", "#################", "#################",
                     "#################"});
  CharaSlotsClearAll();
  Thinker(3, 0, 4, {kMelee});
  areatest::UnitPut(1, 5, 0, 0);
  d = Think(2, 0);
  EXPECT_EQ((std::vector<int32_t>{d.target, d.x, d.y}), (std::vector<int32_t>{-1, 1, 0}));
  // Mode 1 flees and then attacks whoever is in reach: nobody here.
  EXPECT_EQ(Think(1, 0).target, -1);
}

TEST_F(EnemyThinkTest, ModeOneFleesThenShootsFromWhereItEnds) {
  areatest::MapDraw({".................", "#################", "#################", "#################",
                     "#################", "#################", "#################", "#################",
                     "#################", "#################", "#################", "#################",
                     "#################", "#################", "#################", "#################",
                     "#################"});
  Thinker(3, 0, 4, {kBow});
  areatest::UnitPut(1, 5, 0, 0);
  Decision d = Think(1);
  EXPECT_EQ((std::vector<int32_t>{d.target, d.motion, d.x, d.y}), (std::vector<int32_t>{1, kBow, 1, 0}));
  d = Think(2);  // mode 2 only flees
  EXPECT_EQ((std::vector<int32_t>{d.target, d.motion, d.x, d.y}), (std::vector<int32_t>{-1, 0, 1, 0}));
}

TEST_F(EnemyThinkTest, AnEnemyOnHolyGroundIsNeverATarget) {
  MapInfoGet().terrain[MapCellIndex(8, 9)] = kTerrainHoly;
  Thinker(8, 8, 10, {kMelee});
  areatest::UnitPut(1, 8, 9, 0);
  for (int mode : {0, 1, 3, 4, 5}) EXPECT_EQ(Think(mode).target, -1) << mode;
}

TEST_F(EnemyThinkTest, OtherModesDecideNothingAndBadSlotsAreRefused) {
  Thinker(8, 8, 10, {kMelee});
  areatest::UnitPut(1, 8, 9, 0);
  const Decision d = Think(6);
  EXPECT_EQ((std::vector<int32_t>{d.target, d.motion, d.x, d.y}), (std::vector<int32_t>{-1, 0, 8, 8}));
  int32_t t = 0;
  EXPECT_EQ(EnemyThink(nullptr, 32, 0, 0, &t, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(EnemyThink(nullptr, 5, 0, 0, &t, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(plat::BoxLogTake().size(), 2u);
}

TEST_F(EnemyThinkTest, FacingTowardTheNearestEnemy) {
  Thinker(8, 8, 10, {kMelee});
  areatest::UnitPut(1, 8, 13, 0);
  int32_t dir = -1;
  ASSERT_EQ(EnemyDirThink(nullptr, 0, &dir), 1);
  EXPECT_EQ(dir, kMapDirDown);
  CharaSlotsGet()[1].x = 2, CharaSlotsGet()[1].y = 8;
  ASSERT_EQ(EnemyDirThink(nullptr, 0, &dir), 1);
  EXPECT_EQ(dir, kMapDirLeft);
  // No enemy: the current direction.
  CharaSlotsGet()[1].side = 1;
  ASSERT_EQ(EnemyDirThink(nullptr, 0, &dir), 1);
  EXPECT_EQ(dir, CharaSlotsGet()[0].dir);
}

TEST_F(EnemyThinkTest, RangeAreaBandsHeightAndHolyGround) {
  std::vector<int32_t> t(kMapCells, 0), h(kMapCells, 0);
  h[MapCellIndex(8, 6)] = 4;  // more than 3 above the centre
  t[MapCellIndex(9, 8)] = kTerrainHoly;
  areatest::MapSet(t, h);
  int32_t v[kMapCells];
  struct Case {
    int kind;
    int cells;
  } cases[] = {{0, 0}, {1, 4 - 1}, {2, 12 - 2}, {7, 289 - 2}, {8, 36 - 1}};
  for (const Case& c : cases) {
    ASSERT_EQ(RangeAreaMake(nullptr, 8, 8, c.kind, v), 1);
    int n = 0;
    for (int i = 0; i < kMapCells; ++i) n += v[i] >= 0;
    EXPECT_EQ(n, c.cells) << "kind " << c.kind;
  }
  RangeAreaMake(nullptr, 8, 8, 7, v);
  EXPECT_EQ(v[MapCellIndex(8, 8)], 0);  // unlimited range keeps the centre
  RangeAreaMake(nullptr, 9, 8, 3, v);   // on holy ground: nothing
  for (int i = 0; i < kMapCells; ++i) ASSERT_EQ(v[i], -1);
}

}  // namespace
