// Cell selection and the direction picker: keys (Tab, Shift+Tab, arrows, Enter, Space, Esc) and the mouse
// over the hit map move the cursor and choose; a cell outside the flag grid is never chosen; the hook
// ends a selection; headless answers and the transcript; the direction buttons; the status panel's texts
// and place; nearest-in-direction; the picture size check.
#include "map/map_select.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "graphics/image_ops.h"
#include "lib/map_info_fixture.h"
#include "map/chara_anim.h"
#include "map/map_display.h"
#include "map/map_info.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "shell/message_output.h"
#include "shell/text_choice.h"
#include "support/engine_reset.h"
#include "support/flat_map.h"

namespace {

using namespace zek;

constexpr int kVkTab = 9, kVkEnter = 13, kVkEsc = 27, kVkSpace = 32, kVkLeft = 37, kVkUp = 38, kVkRight = 39,
              kVkDown = 40;

// What the hook does on each pass of a selection loop (event 513), by pass number; a selection still
// running after kPassLimit passes is ended by the hook and fails the test.
std::map<int, std::function<void()>> g_script;
int g_pass = 0;
std::vector<int> g_events;
constexpr int kPassLimit = 500;

int Hook(plat::Window*, uint32_t, int event, intptr_t) {
  g_events.push_back(event);
  if (event != kMapEventSelectPass) return 0;
  ++g_pass;
  if (auto it = g_script.find(g_pass); it != g_script.end()) it->second();
  if (g_pass > kPassLimit) {
    ADD_FAILURE() << "selection did not end";
    return 1;
  }
  return 0;
}

void Key(int vk, bool shift = false) {
  KeyDownRecord(static_cast<uint32_t>(vk), 1, false, shift);
}
// The stage point of cell (x, y) on the flat map (level 0): inside its diamond.
void PointAt(int x, int y) {
  const MapPoint p = MapGridPointOf(x, y);
  PointerPosRecord(p.x, p.y);
}

class MapSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsup::EngineCaptureFresh();
    HeadlessAnsweringForce(0);
    HeadlessCellsSet({});
    testsup::FlatMapPicturesSet(1);
    ASSERT_EQ(MapLoad(nullptr, 1), 1);
    // The loops need a built display; the objects themselves are not needed here.
    MapSpriteGet().flags |= kMapSpriteBuilt;
    g_script.clear();
    g_pass = 0;
    g_events.clear();
    MessageEventHookSet(Hook);
    std::fill(std::begin(flags), std::end(flags), 0);
  }
  void TearDown() override {
    MessageEventHookSet(nullptr);
    MapSpriteGet().flags = 0;
    MapRelease(nullptr);
    HeadlessAnsweringForce(-1);
    plat::TranscriptCaptureSet(false);
  }
  int Select(uint32_t options = kMapSelHook) { return MapGridSelect(nullptr, options, flags); }
  void Selectable(std::initializer_list<std::pair<int, int>> cells) {
    for (auto [x, y] : cells) flags[MapCellIndex(x, y)] |= kCellSelectable;
  }

  plat::ScopedVirtualClock clock_{1000};
  uint8_t flags[kMapCells] = {};
};

TEST_F(MapSelectTest, WithoutMapNoCellIsGiven) {
  Selectable({{0, 0}});
  MapSpriteGet().flags = 0;
  EXPECT_EQ(Select(), -1);  // never cell (0, 0)
  MapRelease(nullptr);
  EXPECT_EQ(Select(), -1);
  EXPECT_EQ(MapDirSelect(nullptr, 3, 3, 0), -1);
}

TEST_F(MapSelectTest, HitMapLookupIsBoundsChecked) {
  const MapPoint p = MapGridPointOf(5, 7);
  EXPECT_EQ(MapHitCellGet(p.x, p.y), MapCellIndex(5, 7));
  // Off the stage the hit map would read black, which names cell (0, 0).
  for (auto [x, y] : std::vector<std::pair<int, int>>{{-1, 10}, {10, -5}, {800, 10}, {10, 600}, {100000, 0}})
    EXPECT_EQ(MapHitCellGet(x, y), -1) << x << "," << y;
  EXPECT_EQ(MapHitCellGet(2, 2), -1);  // white corner: no cell
}

TEST_F(MapSelectTest, KeysMoveAndChoose) {
  Selectable({{2, 0}, {5, 0}, {1, 3}});
  struct Case {
    const char* what;
    std::vector<std::function<void()>> steps;
    int want;
  };
  const std::vector<Case> cases = {
      {"Tab then Enter", {[] { Key(kVkTab); }, [] { Key(kVkEnter); }}, MapCellIndex(2, 0)},
      {"Tab Tab Space",
       {[] { Key(kVkTab); }, [] { Key(kVkTab); }, [] { Key(kVkSpace); }},
       MapCellIndex(5, 0)},
      {"Tab x3, Shift+Tab",
       {[] { Key(kVkTab); }, [] { Key(kVkTab); }, [] { Key(kVkTab); }, [] { Key(kVkTab, true); },
        [] { Key(kVkEnter); }},
       MapCellIndex(5, 0)},
      // Tab past the last selectable cell clears the cursor; Enter then chooses nothing; Tab starts over.
      {"Tab past the end",
       {[] { Key(kVkTab); }, [] { Key(kVkTab); }, [] { Key(kVkTab); }, [] { Key(kVkTab); },
        [] { Key(kVkEnter); }, [] { Key(kVkTab); }, [] { Key(kVkEnter); }},
       MapCellIndex(2, 0)},
      // Down without a cursor picks the topmost cell (smallest y on the stage): (2, 0) lies at y 86.
      {"Down", {[] { Key(kVkDown); }, [] { Key(kVkEnter); }}, MapCellIndex(2, 0)},
      {"Left", {[] { Key(kVkLeft); }, [] { Key(kVkEnter); }}, MapCellIndex(5, 0)},
      {"Right", {[] { Key(kVkRight); }, [] { Key(kVkEnter); }}, MapCellIndex(1, 3)},
      {"Down then Down",
       {[] { Key(kVkDown); }, [] { Key(kVkDown); }, [] { Key(kVkEnter); }},
       MapCellIndex(5, 0)},
  };
  for (const Case& c : cases) {
    g_script.clear();
    g_pass = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) g_script[static_cast<int>(2 * i + 1)] = c.steps[i];
    EXPECT_EQ(Select(), c.want) << c.what;
  }
}

TEST_F(MapSelectTest, MouseOverHitMapAndClick) {
  Selectable({{4, 4}, {6, 2}});
  g_script[1] = [] { PointAt(6, 2); };
  g_script[3] = [] { ButtonDownRecord(kButtonLeft); };
  EXPECT_EQ(Select(), MapCellIndex(6, 2));
  std::vector<std::string> lines = plat::TranscriptTake();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "select 6,2");
}

TEST_F(MapSelectTest, CellOutsideFlagGridCannotBeChosen) {
  Selectable({{4, 4}});
  g_script[1] = [] { PointAt(8, 8); };  // not selectable: no cursor
  g_script[3] = [] { ButtonDownRecord(kButtonLeft); };
  g_script[5] = [] { Key(kVkEnter); };
  g_script[7] = [] { Key(kVkSpace); };
  g_script[9] = [] { PointerPosRecord(-50, -50); };  // off the stage
  g_script[11] = [] { ButtonDownRecord(kButtonLeft); };
  g_script[13] = [] { PointAt(4, 4); };
  g_script[15] = [] { ButtonDownRecord(kButtonLeft); };
  EXPECT_EQ(Select(), MapCellIndex(4, 4));
  EXPECT_GE(g_pass, 15);
}

TEST_F(MapSelectTest, CancelHookAndEvents) {
  Selectable({{1, 1}});
  // Esc and a right click cancel only with option 0x1.
  g_script[1] = [] { Key(kVkEsc); };
  g_script[2] = [] { ButtonDownRecord(kButtonRight); };
  g_script[4] = [] { Key(kVkTab); };
  g_script[6] = [] { Key(kVkEnter); };
  EXPECT_EQ(Select(kMapSelHook), MapCellIndex(1, 1));
  EXPECT_EQ(g_events.front(), kMapEventSelectBegin);
  EXPECT_EQ(g_events.back(), kMapEventSelectEnd);

  for (int cancel : {0, 1}) {
    g_script.clear();
    g_pass = 0;
    g_script[2] = [cancel] { cancel ? ButtonDownRecord(kButtonRight) : Key(kVkEsc); };
    EXPECT_EQ(Select(kMapSelHook | kMapSelCancel), -1);
    EXPECT_EQ(g_pass, 2);
  }
  EXPECT_TRUE(plat::TranscriptTake().size() == 1);  // only the one chosen cell
}

TEST_F(MapSelectTest, HeadlessAnswers) {
  HeadlessAnsweringForce(1);
  Selectable({{3, 0}, {1, 2}, {9, 9}});
  HeadlessCellsSet({{9, 9}, {0, 0}, {20, 1}});
  EXPECT_EQ(Select(), MapCellIndex(9, 9));
  EXPECT_EQ(Select(), MapCellIndex(3, 0));  // (0, 0) is not selectable: the first in row order
  EXPECT_EQ(Select(), MapCellIndex(3, 0));  // off the grid
  EXPECT_EQ(Select(), MapCellIndex(3, 0));  // answers ran out
  EXPECT_EQ(plat::TranscriptTake(),
            (std::vector<std::string>{"select 9,9", "select 3,0", "select 3,0", "select 3,0"}));
  std::fill(std::begin(flags), std::end(flags), 0);
  EXPECT_EQ(Select(), -1);
  EXPECT_TRUE(plat::TranscriptTake().empty());
}

TEST_F(MapSelectTest, DirectionButtons) {
  const int x = 8, y = 8;
  const MapPoint p = MapGridPointOf(x, y);  // level 0: the lifted point
  struct Case {
    const char* what;
    uint32_t options;
    std::vector<std::function<void()>> steps;
    int want;
  };
  const std::vector<Case> cases = {
      {"Tab", 0, {[] { Key(kVkTab); }, [] { Key(kVkEnter); }}, 0},
      {"Tab Tab", 0, {[] { Key(kVkTab); }, [] { Key(kVkTab); }, [] { Key(kVkEnter); }}, 1},
      {"Shift+Tab", 0, {[] { Key(kVkTab, true); }, [] { Key(kVkSpace); }}, 3},
      {"Tab skips disabled 0", 0x100, {[] { Key(kVkTab); }, [] { Key(kVkEnter); }}, 1},
      {"Shift+Tab skips disabled 3", 0x800, {[] { Key(kVkTab, true); }, [] { Key(kVkEnter); }}, 2},
      // Button rectangles relative to the cell's point: 0 (1,-47), 1 (1,-15), 2 (-63,-15), 3 (-63,-47).
      {"click 2", 0, {[p] { PointerPosRecord(p.x - 30, p.y); }, [] { ButtonDownRecord(kButtonLeft); }}, 2},
      {"click 0",
       0,
       {[p] { PointerPosRecord(p.x + 30, p.y - 40); }, [] { ButtonDownRecord(kButtonLeft); }},
       0},
      {"click on disabled 3 then 1",
       0x800,
       {[p] { PointerPosRecord(p.x - 30, p.y - 40); }, [] { ButtonDownRecord(kButtonLeft); },
        [p] { PointerPosRecord(p.x + 30, p.y + 5); }, [] { ButtonDownRecord(kButtonLeft); }},
       1},
      {"Up from 1 goes to 0",
       0,
       {[] { Key(kVkTab); }, [] { Key(kVkTab); }, [] { Key(kVkUp); }, [] { Key(kVkEnter); }},
       0},
      {"Left from 1 goes to 2",
       0,
       {[] { Key(kVkTab); }, [] { Key(kVkTab); }, [] { Key(kVkLeft); }, [] { Key(kVkEnter); }},
       2},
  };
  for (const Case& c : cases) {
    g_script.clear();
    g_pass = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) g_script[static_cast<int>(2 * i + 1)] = c.steps[i];
    EXPECT_EQ(MapDirSelect(nullptr, x, y, kMapSelHook | c.options), c.want) << c.what;
  }
  // All four disabled: only a cancel ends it.
  g_script.clear();
  g_pass = 0;
  g_script[1] = [] { Key(kVkTab); };
  g_script[2] = [] { Key(kVkEnter); };
  g_script[4] = [] { Key(kVkEsc); };
  EXPECT_EQ(MapDirSelect(nullptr, x, y, kMapSelHook | kMapSelCancel | 0xF00), -1);
  EXPECT_EQ(g_pass, 4);
  EXPECT_EQ(MapDirSelect(nullptr, 17, 0, 0), -1);
  HeadlessAnsweringForce(1);
  EXPECT_EQ(MapDirSelect(nullptr, x, y, 0x300), 2);
}

TEST(MapNearest, DirectionRules) {
  int32_t pts[4][2] = {{100, 100}, {100, 50}, {140, 100}, {130, 70}};
  const std::vector<int> all = {0, 1, 2, 3};
  EXPECT_EQ(MapNearestInDirection(pts, all, 0, 0), 3);  // up: (130,70) at 42.4 beats (100,50) at 50
  EXPECT_EQ(MapNearestInDirection(pts, all, 0, 3), 2);  // right: (140,100) at 40 beats (130,70) at 42.4
  EXPECT_EQ(MapNearestInDirection(pts, all, 0, 2), -1);
  EXPECT_EQ(MapNearestInDirection(pts, all, -1, 0), 0);  // no current: up takes the largest y (first on ties)
  EXPECT_EQ(MapNearestInDirection(pts, all, -1, 1), 1);
  EXPECT_EQ(MapNearestInDirection(pts, all, -1, 2), 2);
}

TEST(MapStatus, TextsAndPlace) {
  using plat::Sjis;
  MapStatusTexts t = MapStatusTextsMake(true, "A", 1, true, "SWORD", 1200, 1500, 5, 1000, 12, "X", 2);
  EXPECT_EQ(t.hitPoints, Sjis("体力:999/999"));
  EXPECT_EQ(t.stats, Sjis("攻撃:  5　 防御:999　 敏捷: 12"));
  EXPECT_EQ(t.side, Sjis("敵方[c255,255,0]★[cd]"));
  EXPECT_EQ(t.weapon, Sjis("武器:SWORD"));
  EXPECT_EQ(t.height, Sjis("高さ:3"));
  t = MapStatusTextsMake(true, "A", 0, false, "", 1, 2, 3, 4, 5, "X", 0);
  EXPECT_EQ(t.side, Sjis("味方"));
  EXPECT_TRUE(t.weapon.empty());
  EXPECT_EQ(MapStatusPanelPos(354, 496), (MapPoint{480, 499}));
  EXPECT_EQ(MapStatusPanelPos(355, 496), (MapPoint{16, 499}));
  EXPECT_EQ(MapStatusPanelPos(100, 495), (MapPoint{16, 499}));
}

TEST(MapUiPictures, WrongSizeReportedOnce) {
  plat::BoxScriptClear();
  plat::BoxLogTake();
  MapUiPictureReportsReset();
  EXPECT_EQ(MapUiPictureSizeCheck(nullptr, kMapSysStatusPanel, 304, 104), 1);
  EXPECT_EQ(MapUiPictureSizeCheck(nullptr, kMapSysNameLabel, 40, 26), 1);
  EXPECT_EQ(MapUiPictureSizeCheck(nullptr, kMapSysNameLabel, 25, 26), 0);
  EXPECT_EQ(MapUiPictureSizeCheck(nullptr, kMapSysNameLabel, 25, 26), 0);
  EXPECT_EQ(MapUiPictureSizeCheck(nullptr, kMapSysDirPicker, 64, 128), 0);
  EXPECT_EQ(plat::BoxLogTake().size(), 2u);
}

TEST(WalkTiming, SoundValues) {
  struct Case {
    int32_t f, s, t;
    WalkTiming want;
  };
  for (const Case& c : {Case{0, 4, 30, {1, 4, 30}}, Case{-3, 0, -1, {1, 1, -1}}, Case{6, 8, -2, {6, 8, 0}},
                        Case{2, 1, -32768, {2, 1, 0}}}) {
    const WalkTiming w = WalkTimingOf(c.f, c.s, c.t);
    EXPECT_EQ(w.frames, c.want.frames);
    EXPECT_EQ(w.steps, c.want.steps);
    EXPECT_EQ(w.time, c.want.time);
  }
}

TEST(DamageNum, ColoursAndText) {
  MapTarget t;
  t.number = 0;
  EXPECT_EQ(DamageNumText(t), "[c255,255,255]0");
  t.number = -30;
  EXPECT_EQ(DamageNumText(t), "[c0,255,255]30");
  t.number = 12;
  EXPECT_EQ(DamageNumText(t), "[c255,31,31]12");
  t.flags = kTargetColour;
  t.red = 1, t.green = 2, t.blue = 3;
  EXPECT_EQ(DamageNumText(t), "[c1,2,3]12");
}

}  // namespace

namespace {

// A cell shape laid partly above row 0 (or left of column 0) of the hit map is clipped, never written
// outside it; the cell's colour lands where the shape overlaps.
TEST(HitMapPaint, ClipsAboveRowZero) {
  using namespace zek;
  BitmapImage hit{};
  ASSERT_EQ(BitmapCreate(kBitmapFill | 0xFFFFFF, 24, 40, 40, nullptr, 0, &hit), 1);
  BitmapImage shape = maptest::PictureOf(maptest::ShapeBmp(24));
  for (auto [left, top] : std::vector<std::pair<int, int>>{{-10, -32}, {-60, -60}, {30, -63}}) {
    EXPECT_EQ(HitMapPaint(&hit, &shape, left, top, 3, 4), 1);
  }
  ASSERT_TRUE(BitmapLock(&hit));
  EXPECT_EQ(BitmapPixelGet(&hit, 22, 0), 0x000403u);  // the shape's point (32, 32) at (22, 0)
  EXPECT_EQ(BitmapPixelGet(&hit, 39, 39), 0xFFFFFFu);
  BitmapUnlock(&hit);
  BitmapFree(&hit);
  BitmapFree(&shape);
}

}  // namespace
