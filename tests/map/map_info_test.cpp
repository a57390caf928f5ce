// The map record: the info picture's decoding (heights, terrain, costs, events, lifted points, the
// stage edges, badly coloured pixels gathered in one box, pictures smaller than the stage), refused
// depths, the hit map against a per-pixel reference, the step-cost rule and the cell graph, and the
// module's load, release and queries.
#include "map/map_info.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/format.h"
#include "graphics/image_ops.h"
#include "lib/map_info_fixture.h"
#include "map/battle_tables.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "scenario/cmd_handler.h"
#include "support/engine_reset.h"

namespace {

using namespace zek;
using maptest::HeightRgb;
using maptest::InfoPicture;
using maptest::kNoCell;
using maptest::kNoEvent;
using maptest::Rgb;
using maptest::TerrainRgb;
using plat::Sjis;

// Row numbers in the terrain table, chosen for their step costs: floor costs 2, sand costs 4 and
// swamp is -1, which cannot be entered.
constexpr int kFloor = 0, kSand = 1, kSwamp = 6;

// The hook lambdas capture nothing, so they leave their counts here for the tests to read. The
// fixture sets them back before each test.
int g_spriteMakes = 0, g_spriteFrees = 0, g_workClears = 0, g_unitClears = 0;
// What the display step will return; a test sets it to 0 to make that step fail.
int g_spriteResult = 1;
// Stands for the display state: set by a successful make, cleared by a free. It lets the free hook
// answer 1 only when there was something to free.
bool g_spritesUp = false;
const MapInfo* g_spriteInfo = nullptr;

// Runs the map module on pictures held in memory and on hooks that only count. Most tests paint an
// info picture, decode it straight into a record of their own through Decode, then check the
// record and the boxes. The load tests instead register pictures with Install and go through
// MapLoad, which fetches them by name through the picture hook and fills the module's single
// record. The stage is 800 by 600 unless a test says otherwise, and that size decides which cells
// can be enabled.
class MapInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsup::EngineBoxesFresh();
    maptest::Pictures().clear();
    maptest::PicturesRead().clear();
    g_spriteMakes = g_spriteFrees = g_workClears = g_unitClears = 0;
    g_spriteResult = 1;
    g_spritesUp = false;
    MapHooks& h = MapHooksGet();
    // Starts from empty hooks so that one set by an earlier test, such as spriteReset, cannot stay
    // behind.
    h = MapHooks{};
    h.pictureRead = maptest::PictureRead;
    h.spriteMake = [](plat::Window*, MapInfo* info) {
      ++g_spriteMakes;
      g_spriteInfo = info;
      g_spritesUp = g_spriteResult != 0;
      return g_spriteResult;
    };
    h.spriteFree = [](plat::Window*) {
      ++g_spriteFrees;
      const bool was = g_spritesUp;
      g_spritesUp = false;
      return was ? 1 : 0;
    };
    h.workMapClear = [] { ++g_workClears; };
    h.unitsClear = [] { ++g_unitClears; };
    MapStageSizeSet(800, 600);
    MapInit();
    // MapInit itself calls the two clear hooks, so the counts are zeroed again afterwards;
    // otherwise each test would begin with one clear already counted.
    g_workClears = g_unitClears = 0;
  }
  void TearDown() override {
    // The release runs while the counting hooks are still installed, because it calls them; the
    // hooks are emptied only after it.
    MapRelease(nullptr);
    MapHooksGet() = MapHooks{};
    MapStageSizeSet(640, 480);
    DebugTraceRingFree();
    EngineStateReset();
  }

  // The head of each box since the last call (the text before its number).
  static std::vector<std::string> BoxHeads() {
    std::vector<std::string> out;
    for (const auto& b : plat::BoxLogTake()) {
      EXPECT_NE(b.textSjis.find("\n..\\user\\map\\map"), std::string::npos) << b.textSjis;
      // Cuts at the first blank line. A total such as "[4]" follows a single line break and
      // therefore stays in the head.
      out.push_back(b.textSjis.substr(0, b.textSjis.find("\n\n")));
    }
    return out;
  }
  // The text expected for a single badly coloured pixel: the message, then the cell's x and y and
  // the kind of pixel. Kind 0 is height, 2 is terrain and 3 is event.
  static std::string PixelReport(int x, int y, int kind) {
    return Sjis("マップ情報にエラーがあります。") + StrFormat("(%d,%d,%d)", x, y, kind);
  }

  // Decodes `bmp` as the info picture with the test shape; `out` keeps its contents on failure.
  static int Decode(const std::vector<uint8_t>& bmp, MapInfo* out, int32_t stageW = 800, int32_t stageH = 600,
                    int shapeBits = 24) {
    BitmapImage info = maptest::PictureOf(bmp);
    BitmapImage shape = maptest::PictureOf(maptest::ShapeBmp(shapeBits));
    const int r = MapInfoDecode(nullptr, &info, &shape, stageW, stageH, out);
    // Both pictures are freed before the caller looks at the record, so the checks also show that
    // the decoded data does not depend on them.
    BitmapFree(&info);
    BitmapFree(&shape);
    return r;
  }

  // A decoded map in its own record (freed at the end of the test).
  struct Owned {
    std::unique_ptr<MapInfo> m = std::make_unique<MapInfo>();
    ~Owned() { MapInfoFree(m.get()); }
    MapInfo* operator->() { return m.get(); }
    MapInfo& operator*() { return *m; }
  };

  // Stores the info picture and the cell shape under the same names the loader builds, so MapLoad
  // finds them through the picture hook.
  static void Install(int mapNo, const InfoPicture& pic, int shapeBits = 24) {
    maptest::Pictures()[MapPictureNameMake(mapNo, kMapPartInfo)] = pic.Bmp24();
    maptest::Pictures()[MapSysPictureNameMake(kMapSysCellShape)] = maptest::ShapeBmp(shapeBits);
  }
};

// Index 144, whose unlifted screen point is (399, 310); the lifted values expected below are
// counted from there.
constexpr int kCell = 8 + 17 * 8;  // (8, 8), well inside the stage

// A height pixel needs equal red and green with blue at 255, and the height is red / 50 rounded
// down: 49 gives 0, 75 gives 1 and 255 gives 5. Pure red means no cell and is accepted silently.
// Any other colour is reported as kind 0, yet the cell stays enabled at height 0.
TEST_F(MapInfoTest, HeightPixels) {
  struct Case {
    Rgb px;
    int enabled, height;
    bool report;
  };
  const Case cases[] = {
      {{0, 0, 255}, 1, 0, false},     {{50, 50, 255}, 1, 1, false},   {{75, 75, 255}, 1, 1, false},
      {{100, 100, 255}, 1, 2, false}, {{150, 150, 255}, 1, 3, false}, {{200, 200, 255}, 1, 4, false},
      {{250, 250, 255}, 1, 5, false}, {{255, 255, 255}, 1, 5, false}, {{49, 49, 255}, 1, 0, false},
      {{255, 0, 0}, 0, 0, false},     {{0, 0, 254}, 1, 0, true},      {{10, 20, 255}, 1, 0, true},
      {{255, 0, 1}, 1, 0, true},      {{0, 0, 0}, 1, 0, true},
  };
  for (const Case& c : cases) {
    InfoPicture pic(800, 600);
    pic.Cell(8, 8, c.px, TerrainRgb(kSand), kNoEvent);
    Owned m;
    ASSERT_EQ(Decode(pic.Bmp24(), m.m.get()), 1);
    SCOPED_TRACE(StrFormat("%d,%d,%d", c.px.r, c.px.g, c.px.b));
    EXPECT_EQ(m->enabled[kCell], c.enabled);
    EXPECT_EQ(m->height[kCell], c.height);
    EXPECT_EQ(m->terrain[kCell], c.enabled ? kSand : -1);
    EXPECT_EQ(m->cost[kCell], c.enabled ? 4 : -1);
    EXPECT_EQ(m->lifted[kCell][0], 399);
    // Each height step raises the point by 10 pixels, so height 5 moves y from 310 to 260.
    EXPECT_EQ(m->lifted[kCell][1], 310 - 10 * c.height);
    const auto boxes = BoxHeads();
    EXPECT_EQ(boxes, c.report ? std::vector<std::string>{PixelReport(8, 8, 0)} : std::vector<std::string>{});
  }
}

TEST_F(MapInfoTest, TerrainPixels) {
  const std::string names[kTerrainCount] = {"床",   "砂地", "草地", "湿原",   "草原", "荒地",
                                            "沼地", "樹木", "岩石", "建造物", "聖地", "脱出"};
  // A cost of -1 marks terrain that cannot be walked on. It is not the same as a missing cell: the
  // loop below expects such a cell to be enabled, with its height kept.
  const int costs[kTerrainCount] = {2, 4, 2, 4, 4, 4, -1, -1, -1, -1, 2, 2};
  for (int k = 0; k < kTerrainCount; ++k) {
    EXPECT_EQ(kTerrainInfo[k].name, Sjis(names[k].c_str())) << k;
    EXPECT_EQ(kTerrainInfo[k].cost, costs[k]);
    InfoPicture pic(800, 600);
    pic.Cell(8, 8, HeightRgb(2), TerrainRgb(k), kNoEvent);
    Owned m;
    ASSERT_EQ(Decode(pic.Bmp24(), m.m.get()), 1);
    EXPECT_EQ(m->enabled[kCell], 1);
    EXPECT_EQ(m->terrain[kCell], k);
    EXPECT_EQ(m->cost[kCell], costs[k]);
    EXPECT_EQ(m->height[kCell], 2);
    EXPECT_TRUE(BoxHeads().empty());
  }
  // The rows' colours as given (red, green, blue).
  EXPECT_EQ(TerrainFind(0, 150, 150), 3);
  EXPECT_EQ(TerrainFind(150, 150, 0), 5);
  EXPECT_EQ(TerrainFind(50, 50, 50), 9);
  EXPECT_EQ(TerrainFind(255, 0, 255), 10);
  // Equal channels alone do not make a terrain; a colour without a row in the table gives -1.
  EXPECT_EQ(TerrainFind(150, 150, 150), -1);

  // Any other colour disables the cell, even with a good height and an event.
  for (Rgb bad : {Rgb{0, 255, 254}, Rgb{255, 255, 255}, Rgb{0, 0, 0}}) {
    InfoPicture pic(800, 600);
    // Height and event are both readable here, so the zeros checked below can only come from the
    // bad terrain pixel. Height 3 would have lifted y to 280, but it must stay at 310.
    pic.Cell(8, 8, HeightRgb(3), bad, Rgb{9, 40, 9});
    Owned m;
    ASSERT_EQ(Decode(pic.Bmp24(), m.m.get()), 1);
    EXPECT_EQ(m->enabled[kCell], 0);
    EXPECT_EQ(m->height[kCell], 0);
    EXPECT_EQ(m->terrain[kCell], -1);
    EXPECT_EQ(m->cost[kCell], -1);
    EXPECT_EQ(m->eventType[kCell], 0);
    EXPECT_EQ(m->lifted[kCell][1], 310);
    // A bad terrain gives one report only, of kind 2.
    EXPECT_EQ(BoxHeads(), std::vector<std::string>{PixelReport(8, 8, 2)});
  }
}

// The two equal channels choose the event type and the third carries the number. Red = blue gives
// type 1 and 1000 + green, red = green gives type 3 and 2000 + blue, green = blue gives type 5 and
// 3000 + red. So (9, 40, 9) is 1040 and (30, 30, 77) is 2077. Three equal channels mean no event;
// three different ones are reported as kind 3 and leave the cell enabled without an event.
TEST_F(MapInfoTest, EventPixels) {
  struct Case {
    Rgb px;
    int type, code;
    bool report;
  };
  const Case cases[] = {
      {{0, 0, 0}, 0, 0, false},       {{255, 255, 255}, 0, 0, false},  {{77, 77, 77}, 0, 0, false},
      {{9, 40, 9}, 1, 1040, false},   {{255, 0, 255}, 1, 1000, false}, {{0, 255, 0}, 1, 1255, false},
      {{30, 30, 77}, 3, 2077, false}, {{0, 0, 255}, 3, 2255, false},   {{255, 255, 0}, 3, 2000, false},
      {{200, 5, 5}, 5, 3200, false},  {{0, 9, 9}, 5, 3000, false},     {{1, 2, 3}, 0, 0, true},
  };
  for (const Case& c : cases) {
    InfoPicture pic(800, 600);
    pic.Cell(8, 8, HeightRgb(0), TerrainRgb(kFloor), c.px);
    Owned m;
    ASSERT_EQ(Decode(pic.Bmp24(), m.m.get()), 1);
    SCOPED_TRACE(StrFormat("%d,%d,%d", c.px.r, c.px.g, c.px.b));
    EXPECT_EQ(m->enabled[kCell], 1);
    EXPECT_EQ(m->eventType[kCell], c.type);
    EXPECT_EQ(m->eventCode[kCell], c.code);
    EXPECT_EQ(BoxHeads(),
              c.report ? std::vector<std::string>{PixelReport(8, 8, 3)} : std::vector<std::string>{});
  }
}

TEST_F(MapInfoTest, ReportsOfOneMapGatherInOneBoxAndTheLoadGoesOn) {
  InfoPicture pic(800, 600);
  pic.Flat(1, kFloor);
  pic.Cell(3, 2, Rgb{0, 0, 254}, Rgb{1, 1, 1}, kNoEvent);            // height and terrain
  pic.Cell(5, 2, Rgb{0, 0, 254}, TerrainRgb(kFloor), Rgb{1, 2, 3});  // height and event
  Owned m;
  ASSERT_EQ(Decode(pic.Bmp24(), m.m.get()), 1);
  // The message appears once, followed by the reports in cell order and, when there is more than
  // one, their total in brackets.
  EXPECT_EQ(BoxHeads(), std::vector<std::string>{PixelReport(3, 2, 0) + "(3,2,2)(5,2,0)(5,2,3)\n[4]"});
  // The two cells differ in what disables them: a bad terrain removes cell (3, 2), while a bad
  // height and a bad event leave (5, 2) enabled with both values at 0.
  EXPECT_EQ(m->enabled[3 + 17 * 2], 0);
  EXPECT_EQ(m->enabled[5 + 17 * 2], 1);
  EXPECT_EQ(m->height[5 + 17 * 2], 0);
  EXPECT_EQ(m->eventType[5 + 17 * 2], 0);
  // The cell between the two bad ones keeps its painted height, so a report does not disturb its
  // neighbours.
  EXPECT_EQ(m->height[4 + 17 * 2], 1);
  // The whole box of one report: the cell's text alone.
  InfoPicture one(800, 600);
  one.Cell(8, 8, Rgb{0, 0, 254}, TerrainRgb(kFloor), kNoEvent);
  ASSERT_EQ(Decode(one.Bmp24(), m.m.get()), 1);
  const auto log = plat::BoxLogTake();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].titleSjis, AppTitle() + Sjis(" エラー"));
  // A single report has no total: the blank line follows the cell's text directly.
  EXPECT_EQ(log[0].textSjis.substr(0, PixelReport(8, 8, 0).size() + 2), PixelReport(8, 8, 0) + "\n\n");
}

TEST_F(MapInfoTest, PixelsBeyondASmallPictureReadAsBlack) {
  // A picture that reaches every colour pixel of the cells inside the stage's edges: no report.
  for (const auto& [stageW, w, h] : {std::tuple{800, 761, 547}, std::tuple{128, 89, 387}}) {
    InfoPicture pic(w, h);
    pic.Flat(0, kFloor);
    Owned m;
    ASSERT_EQ(Decode(pic.Bmp24(), m.m.get(), stageW), 1);
    EXPECT_TRUE(BoxHeads().empty()) << stageW;
  }
  // One pixel: every cell inside the edges reads black, which is a bad height (kind 0, height 0) and no
  // terrain (kind 2, disabled). The map loads with no cell, and the 518 reports make one box.
  InfoPicture tiny(1, 1);
  Owned m;
  m->mapNo = 4242;
  ASSERT_EQ(Decode(tiny.Bmp24(), m.m.get()), 1);
  for (int i = 0; i < kMapCells; ++i) {
    EXPECT_EQ(m->enabled[i], 0) << i;
    EXPECT_EQ(m->terrain[i], -1);
    EXPECT_EQ(m->eventType[i], 0);
  }
  // The hit map is created even when no cell is enabled.
  EXPECT_NE(m->hitMap.memory, 0u);
  // Five diagonals on each side, with |x - y| from 12 to 16, lie outside the stage. They hold 5 +
  // 4 + 3 + 2 + 1 = 15 cells per side, which leaves 259.
  const int inside = 289 - 2 * (5 * 6 / 2);
  // Only the first eight reports are written out, then "..." and the full total. Black has three
  // equal channels, so as an event pixel it means no event and adds no third report per cell.
  EXPECT_EQ(BoxHeads(),
            std::vector<std::string>{PixelReport(0, 0, 0) + "(0,0,2)(1,0,0)(1,0,2)(2,0,0)(2,0,2)" +
                                     "(3,0,0)(3,0,2)..." + StrFormat("\n[%d]", 2 * inside)});
  // A stage so narrow that no cell lies inside it needs no pixel at all.
  InfoPicture none(1, 1);
  // A cell needs x of at least 32 and x + 32 below 64, which no value meets.
  ASSERT_EQ(Decode(none.Bmp24(), m.m.get(), 64), 1);
  EXPECT_TRUE(BoxHeads().empty());
}

TEST_F(MapInfoTest, StageEdgesDisableCellsWhateverThePictureSays) {
  // A flat map filling the stage: exactly the cells 32 pixels clear of both side edges are enabled.
  for (int32_t stageW : {800, 640, 944, 943}) {
    InfoPicture pic(stageW, 600);
    pic.Flat(0, kFloor);
    Owned m;
    ASSERT_EQ(Decode(pic.Bmp24(), m.m.get(), stageW), 1) << stageW;
    EXPECT_TRUE(BoxHeads().empty());
    int enabled = 0;
    for (int i = 0; i < kMapCells; ++i) {
      const int px = MapGridPoint[i].x;
      // This repeats the rule independently of the decoder: 32 pixels to the left may reach column
      // 0, but 32 to the right must stay below the width.
      const bool inside = px - 32 >= 0 && px + 32 < stageW;
      EXPECT_EQ(m->enabled[i], inside ? 1 : 0) << i;
      if (!inside) {
        EXPECT_EQ(m->terrain[i], -1);
        EXPECT_EQ(m->cost[i], -1);
      }
      enabled += m->enabled[i];
    }
    EXPECT_EQ(m->enabled[MapCellIndex(0, 16)], 0);                      // x -113
    EXPECT_EQ(m->enabled[MapCellIndex(16, 0)], stageW >= 944 ? 1 : 0);  // x 911
    if (stageW == 800) {
      EXPECT_EQ(enabled, 289 - 2 * (5 * 6 / 2));  // |x - y| ≤ 11
    }
  }
}

TEST_F(MapInfoTest, IndexedPicturesDecodeAsTheirColours) {
  InfoPicture pic(800, 600);
  // Few colours are used on purpose, since a 4-bit picture has room for only 16.
  pic.Flat(0, kFloor);
  pic.Cell(4, 6, HeightRgb(4), TerrainRgb(kSand), Rgb{9, 40, 9});
  pic.Cell(9, 6, HeightRgb(2), TerrainRgb(kSwamp), kNoEvent);
  Owned ref, m8, m4;
  ASSERT_EQ(Decode(pic.Bmp24(), ref.m.get()), 1);
  ASSERT_EQ(Decode(pic.BmpIndexed(8), m8.m.get()), 1);
  ASSERT_EQ(Decode(pic.BmpIndexed(4), m4.m.get()), 1);
  for (MapInfo* m : {m8.m.get(), m4.m.get()}) {
    // Whole arrays are compared, so each of the 289 cells must decode to the same values as in the
    // 24-bit picture, including the links derived from them.
    EXPECT_EQ(0, std::memcmp(m->enabled, ref->enabled, sizeof ref->enabled));
    EXPECT_EQ(0, std::memcmp(m->height, ref->height, sizeof ref->height));
    EXPECT_EQ(0, std::memcmp(m->terrain, ref->terrain, sizeof ref->terrain));
    EXPECT_EQ(0, std::memcmp(m->eventCode, ref->eventCode, sizeof ref->eventCode));
    EXPECT_EQ(0, std::memcmp(m->link, ref->link, sizeof ref->link));
  }
  EXPECT_EQ(ref->height[4 + 17 * 6], 4);
  EXPECT_EQ(ref->eventCode[4 + 17 * 6], 1040);
  // A 1-bit picture: all "no cell" red.
  InfoPicture red(800, 600);
  Owned m1;
  ASSERT_EQ(Decode(red.BmpIndexed(1), m1.m.get()), 1);
  for (int i = 0; i < kMapCells; ++i) EXPECT_EQ(m1->enabled[i], 0);
  EXPECT_TRUE(BoxHeads().empty());
}

TEST_F(MapInfoTest, RefusedDepthsAndHitMapsLeaveTheRecordAlone) {
  // 4242 is a marker that a decode must not overwrite when it fails, and a zero memory handle
  // shows that no hit map was left behind.
  const auto untouched = [](MapInfo& m) { return m.mapNo == 4242 && m.hitMap.memory == 0; };
  // 16 and 32 bits.
  for (int bits : {16, 32}) {
    kesttools::BmpSpec s;
    s.width = 800;
    s.rows = 600;
    s.bitCount = bits;
    // The content does not matter, because the depth alone must cause the refusal; the buffer only
    // has to be full size.
    s.pixels.assign(static_cast<size_t>(s.RowBytes()) * s.rows, 0xFF);
    Owned m;
    m->mapNo = 4242;
    EXPECT_EQ(Decode(kesttools::BmpWrite(s), m.m.get()), 0) << bits;
    EXPECT_TRUE(untouched(*m));
    EXPECT_EQ(BoxHeads(), std::vector<std::string>{ErrorText(kErrUnsupported)});
  }
  // A stage too large for a hit map.
  InfoPicture pic(800, 600);
  Owned m;
  m->mapNo = 4242;
  // At 24 bits, 800 pixels by 2147483647 rows would take about five million million bytes, so
  // creating the hit map must fail. The record has to stay as it was even though the picture
  // itself is good.
  EXPECT_EQ(Decode(pic.Bmp24(), m.m.get(), 800, INT32_MAX), 0);
  EXPECT_TRUE(untouched(*m));
  EXPECT_EQ(BoxHeads(), std::vector<std::string>{ErrorText(kErrResource)});
  // Null pictures.
  EXPECT_EQ(MapInfoDecode(nullptr, nullptr, nullptr, 800, 600, m.m.get()), 0);
  BitmapImage info = maptest::PictureOf(pic.Bmp24());
  EXPECT_EQ(MapInfoDecode(nullptr, &info, nullptr, 800, 600, m.m.get()), 0);
  BitmapFree(&info);
  EXPECT_TRUE(untouched(*m));
}

// The hit map pixel at (X, Y) found front to back: the front-most enabled cell whose shape pixel there is
// not black names the pixel when that pixel is white, else the pixel is white; no such cell: white.
Rgb HitReference(const MapInfo& m, int32_t X, int32_t Y) {
  // Walks the drawing order backwards, so the first cell that decides a pixel is the one painted
  // last. This reaches the same result as painting back to front without sharing its method.
  for (int p = kMapCells - 1; p >= 0; --p) {
    const int i = MapPri2Grid[p];
    if (!m.enabled[i]) continue;
    // The shape's top left corner is 32 pixels left of and above the lifted point, so the cell's
    // height moves its clickable area too.
    const int sx = X - (m.lifted[i][0] - 32), sy = Y - (m.lifted[i][1] - 32);
    if (sx < 0 || sy < 0 || sx >= maptest::kShapeSize || sy >= maptest::kShapeSize) continue;
    const Rgb s = maptest::ShapePixel(sx, sy);
    // Black is see-through: the search goes on to the cells behind.
    if (s.r == 0 && s.g == 0 && s.b == 0) continue;
    if (s.r == 255 && s.g == 255 && s.b == 255)
      return {static_cast<uint8_t>(i % 17), static_cast<uint8_t>(i / 17), 0};
    // A shape pixel that is neither black nor white hides the cells behind it but names none, so
    // the result is white.
    return {255, 255, 255};
  }
  return {255, 255, 255};
}

TEST_F(MapInfoTest, HitMapMatchesAPerPixelReference) {
  // Half the usual width. Cells need x + 32 below 400, so only those with x - y from -11 to -1 are
  // enabled, and shapes are still tested close to both side edges.
  const int32_t W = 400, H = 600;
  InfoPicture pic(W, H);
  for (int i = 0; i < kMapCells; ++i) {
    const int x = i % 17, y = i / 17;
    // Leaves out about one cell in five and spreads heights 0 to 5 over the others, so shapes
    // overlap at many different offsets and some gaps show the cells behind.
    pic.Cell(x, y, (x * 7 + y * 3) % 5 == 0 ? kNoCell : HeightRgb((x * 5 + y * 11) % 6), TerrainRgb(kFloor),
             kNoEvent);
  }
  // Its point is (367, 70); height 5 lifts it to y 20, so the shape begins at row -12 and must be
  // clipped.
  pic.Cell(0, 1, HeightRgb(5), TerrainRgb(kFloor), kNoEvent);  // its shape reaches above the stage's top
  // The map is painted from a 24-bit and from an indexed shape picture, and both must give the
  // same pixels.
  for (int bits : {24, 8}) {
    Owned m;
    ASSERT_EQ(Decode(pic.Bmp24(), m.m.get(), W, H, bits), 1);
    BitmapImage& hit = m->hitMap;
    ASSERT_EQ(hit.width, W);
    ASSERT_EQ(hit.height, H);
    ASSERT_EQ(hit.header.bitCount, 24);
    EXPECT_EQ(hit.pixels, nullptr);  // handed over unlocked
    int mismatches = 0, cells = 0;
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = 0; X < W; ++X) {
        const uint32_t c = BitmapPixelGet(&hit, X, Y);
        const Rgb e = HitReference(*m, X, Y);
        // Pixel values hold red in the low byte, then green, then blue. The counter rises only on
        // a difference, and its limit keeps a broken map from printing thousands of failures: at
        // most four are listed, while the total is checked below.
        if (c != (uint32_t{e.r} | (uint32_t{e.g} << 8) | (uint32_t{e.b} << 16)) && ++mismatches < 5)
          ADD_FAILURE() << bits << " bits at " << X << "," << Y;
        // Cell pixels have blue 0 and the white background has 255, so this counts the pixels that
        // name a cell.
        cells += e.b == 0;
      }
    EXPECT_EQ(mismatches, 0);
    // Guards against an empty success: a map that is white everywhere in both versions would
    // otherwise match.
    EXPECT_GT(cells, 50000);
  }
}

TEST_F(MapInfoTest, HitMapNamesTheFrontCell) {
  InfoPicture pic(800, 600);
  pic.Flat(0, kFloor);
  pic.Cell(5, 5, HeightRgb(2), TerrainRgb(kFloor), kNoEvent);
  pic.Cell(0, 0, HeightRgb(5), TerrainRgb(kFloor), kNoEvent);  // its shape reaches above the stage
  Owned m;
  ASSERT_EQ(Decode(pic.Bmp24(), m.m.get(), 800, 600, 8), 1);
  // Turns a pixel back into a cell index: red is the column and green the row, so the index is red
  // + 17 * green. White means no cell.
  const auto cellAt = [&](int32_t X, int32_t Y) {
    const uint32_t c = BitmapPixelGet(&m->hitMap, X, Y);
    return c == 0xFFFFFF ? -1 : static_cast<int>((c & 0xFF) + 17 * ((c >> 8) & 0xFF));
  };
  EXPECT_EQ(cellAt(399 + 32 * (3 - 7), 54 + 16 * 10), MapCellIndex(3, 7));
  // Cell (4, 4) has its centre at (399, 182). Cell (5, 5) is at y 214 and its height 2 lifts it to
  // 194, so it covers that centre and, being drawn later, takes the pixel.
  EXPECT_EQ(cellAt(MapGridPoint[MapCellIndex(4, 4)].x, MapGridPoint[MapCellIndex(4, 4)].y),
            MapCellIndex(5, 5));
  // Height 5 moves the point of (0, 0) from y 54 to 4. Its shape then starts above the stage, and
  // the visible part must still answer at row 0.
  EXPECT_EQ(cellAt(399, 54 - 50), MapCellIndex(0, 0));
  EXPECT_EQ(cellAt(399, 0), MapCellIndex(0, 0));
  // The leftmost enabled cells are at x 47, so their shapes begin at column 15.
  EXPECT_EQ(cellAt(10, 300), -1);  // beyond the left edge's cells
  EXPECT_EQ(cellAt(399, 599), -1);
}

TEST_F(MapInfoTest, HitMapPaintClipsAndKeepsBlack) {
  BitmapImage hit{};
  ASSERT_EQ(BitmapCreate(kBitmapFill | 0x123456, 24, 10, 6, nullptr, 0, &hit), 1);
  kesttools::BmpSpec s;
  s.width = 4;
  s.rows = 3;
  s.bitCount = 24;
  // The 4 by 3 shape reads white, grey, black, white / grey, black, white, grey / black, white,
  // grey, black. A row is 12 bytes, already a multiple of four, so the bitmap needs no padding.
  for (int i = 0; i < 12; ++i) {  // white, grey, black, white ... by position
    const uint8_t v = i % 3 == 0 ? 255 : i % 3 == 1 ? 90 : 0;
    s.pixels.insert(s.pixels.end(), {v, v, v});
  }
  BitmapImage shape = maptest::PictureOf(kesttools::BmpWrite(s));
  // Two positions overlap opposite corners and two miss the picture entirely. The last one uses
  // the extreme 32-bit values, where adding the shape's size to the top would overflow. Being
  // fully outside is not an error, so all return 1.
  for (auto [left, top] :
       {std::pair{-2, -1}, std::pair{8, 4}, std::pair{-100, 0}, std::pair{INT32_MIN, INT32_MAX}})
    EXPECT_EQ(HitMapPaint(&hit, &shape, left, top, 7, 9), 1);
  const auto px = [&](int x, int y) { return BitmapPixelGet(&hit, x, y); };
  const uint32_t untouched = 0x563412;  // the 0xRRGGBB fill read back as 0xBBGGRR
  // The painted colour carries the two numbers passed in, 7 in red and 9 in green.
  const uint32_t cell = 7 | (9 << 8), white = 0xFFFFFF;
  // Shape pixels by position: white, grey, black, white, grey, ... row by row.
  // At (-2, -1) shape columns 2-3 of rows 1-2 land on (0-1, 0-1).
  EXPECT_EQ(px(0, 0), cell);
  EXPECT_EQ(px(1, 0), white);
  EXPECT_EQ(px(0, 1), white);
  // Black shape pixels leave the target as it was, which is what lets a cell behind show through.
  EXPECT_EQ(px(1, 1), untouched);
  // At (8, 4) columns 0-1 of rows 0-1 land on (8-9, 4-5).
  EXPECT_EQ(px(8, 4), cell);
  EXPECT_EQ(px(9, 4), white);
  EXPECT_EQ(px(8, 5), white);
  EXPECT_EQ(px(9, 5), untouched);
  EXPECT_EQ(px(5, 3), untouched);
  EXPECT_EQ(HitMapPaint(nullptr, &shape, 0, 0, 1, 1), 0);
  BitmapFree(&shape);
  BitmapFree(&hit);
}

// The price is the target cell's cost: unchanged on level ground, times 3 / 2 for one step up,
// halved for one or two steps down, and -1 for a larger climb or drop. Integer division rounds
// down, so cost 3 gives 4 going up and 1 going down. A cost of -1 must be caught before the
// halving, because -1 / 2 is 0 and would make the cell free to enter.
TEST_F(MapInfoTest, StepCostRule) {
  struct Case {
    int32_t cost, hFrom, hTo, expect;
  };
  const Case cases[] = {
      {2, 0, 0, 2},  {2, 0, 1, 3},   {2, 1, 0, 1},   {2, 2, 0, 1}, {2, 0, 2, -1},
      {2, 3, 0, -1}, {4, 2, 3, 6},   {4, 3, 2, 2},   {4, 5, 3, 2}, {4, 3, 5, -1},
      {4, 5, 2, -1}, {-1, 0, 0, -1}, {-1, 1, 0, -1}, {3, 0, 1, 4}, {3, 1, 0, 1},
  };
  for (const Case& c : cases) {
    int32_t costs[kMapCells] = {}, heights[kMapCells] = {};
    // The target is cell 1 and the start is cell 0: the first argument is where the step goes, the
    // second where it comes from.
    costs[1] = c.cost;
    heights[0] = c.hFrom;
    heights[1] = c.hTo;
    EXPECT_EQ(MapStepCost(1, 0, costs, heights), c.expect) << c.cost << " " << c.hFrom << "->" << c.hTo;
  }
  int32_t costs[kMapCells] = {}, heights[kMapCells] = {};
  // An index outside 0..288 or a missing table gives -1, the same answer as an impossible step.
  EXPECT_EQ(MapStepCost(289, 0, costs, heights), -1);
  EXPECT_EQ(MapStepCost(0, -1, costs, heights), -1);
  EXPECT_EQ(MapStepCost(0, 1, nullptr, heights), -1);
}

TEST_F(MapInfoTest, CellGraphMatchesTheStepRule) {
  // A varied map: heights 0-5, every terrain, some cells without a map cell.
  InfoPicture pic(800, 600);
  uint32_t seed = 12345;
  // A small fixed-seed generator. The comma first updates the seed, where unsigned arithmetic
  // wraps safely, then returns 15 bits of it, 0 to 32767.
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  // The order in which the arguments are evaluated is up to the compiler, so the exact map may
  // differ. The expectations below are worked out from the decoded record and hold for any map.
  for (int i = 0; i < kMapCells; ++i)
    pic.Cell(i % 17, i / 17, next() % 9 == 0 ? kNoCell : HeightRgb(static_cast<int>(next() % 6)),
             TerrainRgb(static_cast<int>(next() % kTerrainCount)), kNoEvent);
  Owned m;
  ASSERT_EQ(Decode(pic.Bmp24(), m.m.get()), 1);
  int possible = 0, impossible = 0;
  for (int e = 0; e < kMapCells; ++e) {
    const MapLink& l = m->link[e];
    EXPECT_EQ(l.index, e);
    // The count is 4 for border cells too; a direction that leads nowhere is marked by -1 in its
    // slot, not by a shorter list.
    EXPECT_EQ(l.linkCount, 4);
    const int x = e % 17, y = e / 17;
    for (int d = 0; d < 4; ++d) {
      // Directions 0 to 3 are up, right, down and left, written out here so that the test does not
      // lean on MapNeighbour.
      const int ox = x + (d == 1) - (d == 3), oy = y + (d == 2) - (d == 0);
      if (ox < 0 || oy < 0 || ox > 16 || oy > 16) {
        EXPECT_EQ(l.cost[d], -1);
        EXPECT_EQ(l.next[d], -1);
        EXPECT_EQ(l.backCost[d], -1);
        EXPECT_EQ(l.back[d], -1);
        EXPECT_EQ(l.adjacent[d], -1);
        continue;
      }
      const int o = ox + 17 * oy;
      // The neighbour's index is recorded even when the step is impossible; only cost and next
      // tell whether it can be walked.
      EXPECT_EQ(l.adjacent[d], o);
      // Forward: e -> o; backward: o -> e.
      const auto expected = [&](int from, int to) {
        // The graph is stricter than the step rule alone: a cell with cost -1 can be neither
        // entered nor left, so both ends are tested.
        if (m->cost[from] == -1 || m->cost[to] == -1) return -1;
        const int dh = m->height[to] - m->height[from];
        return dh == 0                  ? m->cost[to]
               : dh == 1                ? m->cost[to] * 3 / 2
               : (dh == -1 || dh == -2) ? m->cost[to] / 2
                                        : -1;
      };
      // Both directions are needed because they differ. Between floor cells at heights 0 and 2,
      // going down costs 1 while going up is impossible.
      const int f = expected(e, o), b = expected(o, e);
      EXPECT_EQ(l.cost[d], f) << e << " d" << d;
      EXPECT_EQ(l.next[d], f == -1 ? -1 : o);
      EXPECT_EQ(l.backCost[d], b);
      EXPECT_EQ(l.back[d], b == -1 ? -1 : o);
      (f == -1 ? impossible : possible)++;
    }
  }
  // Makes sure that the random map exercised both outcomes often enough for the comparison to mean
  // something.
  EXPECT_GT(possible, 100);
  EXPECT_GT(impossible, 100);
}

TEST_F(MapInfoTest, ASwampCellHasNoWayOutButItsNeighboursLink) {
  InfoPicture pic(800, 600);
  pic.Flat(0, kFloor);
  pic.Cell(8, 8, HeightRgb(0), TerrainRgb(kSwamp), kNoEvent);
  Owned m;
  ASSERT_EQ(Decode(pic.Bmp24(), m.m.get()), 1);
  // The swamp cell itself is enabled, but its cost of -1 closes it both ways, while its
  // neighbours' indexes stay recorded.
  const MapLink& s = m->link[kCell];
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(s.cost[d], -1);
    EXPECT_EQ(s.next[d], -1);
    EXPECT_EQ(s.backCost[d], -1);
    EXPECT_EQ(s.back[d], -1);
    EXPECT_EQ(s.adjacent[d], MapNeighbour(kCell, d));
  }
  // Seen from the cell above, only the way down is closed; its link to the left keeps the normal
  // floor cost of 2.
  const MapLink& up = m->link[MapNeighbour(kCell, kMapDirUp)];
  EXPECT_EQ(up.next[kMapDirDown], -1);
  EXPECT_EQ(up.next[kMapDirLeft], MapNeighbour(MapNeighbour(kCell, kMapDirUp), kMapDirLeft));
  EXPECT_EQ(up.cost[kMapDirLeft], 2);
  // Corners: off-grid directions all -1, the two others linked at cost 2.
  const MapLink& corner = m->link[MapCellIndex(0, 8)];  // the left corner cell that is enabled
  EXPECT_EQ(corner.adjacent[kMapDirLeft], -1);
  EXPECT_EQ(corner.cost[kMapDirRight], 2);
  EXPECT_EQ(corner.back[kMapDirRight], MapCellIndex(1, 8));
}

TEST_F(MapInfoTest, LoadReleaseAndQueries) {
  // No map.
  EXPECT_EQ(MapNoGet(), -1);
  int32_t sx = 9, sy = 9, h = 9, t = 9, c = 9;
  // Without a map a valid cell still returns 1, with zeros for point and height and -1 for terrain
  // and cost. Only a coordinate outside the grid is refused with a box.
  EXPECT_EQ(MapGridInfoGet(nullptr, 8, 8, &sx, &sy, &h, &t, &c), 1);
  EXPECT_EQ((std::vector<int32_t>{sx, sy, h, t, c}), (std::vector<int32_t>{0, 0, 0, -1, -1}));
  EXPECT_EQ(MapGridInfoGet(nullptr, 17, 0, &sx, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(BoxHeads(), std::vector<std::string>{RangeText()});
  EXPECT_EQ(MapRelease(nullptr), 0);
  // The release above may call the hooks even with no map, so the counts start afresh for the
  // load.
  g_unitClears = g_spriteFrees = 0;

  InfoPicture pic(800, 600);
  pic.Flat(1, kFloor);
  pic.Cell(8, 8, HeightRgb(3), TerrainRgb(kSand), Rgb{30, 30, 77});
  Install(7, pic);
  EXPECT_EQ(MapLoad(nullptr, 7), 1);
  // The order matters as well: the info picture is read first, then the cell shape.
  EXPECT_EQ(maptest::PicturesRead(), (std::vector<std::string>{"\\MAP\\M007_99", "\\ZD\\MAP\\ZD9018"}));
  EXPECT_EQ(MapNoGet(), 7);
  EXPECT_EQ(MapInfoGet().flags & kMapInfoLoaded, kMapInfoLoaded);
  EXPECT_EQ(g_spriteMakes, 1);
  EXPECT_EQ(g_spriteInfo, &MapInfoGet());
  EXPECT_EQ(g_workClears, 1);
  EXPECT_EQ(MapGridInfoGet(nullptr, 8, 8, &sx, &sy, &h, &t, &c), 1);
  // The point returned is the lifted one: height 3 takes y from 310 to 280.
  EXPECT_EQ((std::vector<int32_t>{sx, sy, h, t, c}), (std::vector<int32_t>{399, 280, 3, kSand, 4}));
  EXPECT_EQ(MapGridInfoGet(nullptr, 0, 16, &sx, &sy, &h, &t, &c), 1);
  // Cell (0, 16) lies outside the stage, so the painted floor is ignored, but its unlifted point
  // is still available.
  EXPECT_EQ((std::vector<int32_t>{sx, sy, h, t, c}), (std::vector<int32_t>{-113, 310, 0, -1, -1}));
  EXPECT_EQ(MapInfoGet().eventCode[kCell], 2077);
  EXPECT_TRUE(BoxHeads().empty());

  // Loading again releases first (unit slots and events too).
  pic.Cell(8, 8, HeightRgb(0), TerrainRgb(kFloor), kNoEvent);
  Install(8, pic);
  g_unitClears = g_spriteFrees = 0;
  EXPECT_EQ(MapLoad(nullptr, 8), 1);
  EXPECT_EQ(g_spriteFrees, 1);
  EXPECT_EQ(g_unitClears, 1);
  EXPECT_EQ(MapNoGet(), 8);
  EXPECT_EQ(MapInfoGet().height[kCell], 0);

  // The result follows the free hook, which answers 1 because the display state was up.
  EXPECT_EQ(MapRelease(nullptr), 1);
  EXPECT_EQ(MapNoGet(), -1);
  // One clear came from the release inside the second load and one from the release just made.
  EXPECT_EQ(g_unitClears, 2);
  EXPECT_EQ(MapInfoGet().hitMap.memory, 0u);
  EXPECT_EQ(MapRelease(nullptr), 0);

  // A failed display step leaves the map loaded; the release then finds no display state.
  g_spriteResult = 0;
  g_workClears = 0;
  EXPECT_EQ(MapLoad(nullptr, 7), 0);
  EXPECT_EQ(MapNoGet(), 7);
  // The work map is cleared only after the display step has succeeded.
  EXPECT_EQ(g_workClears, 0);
  // Returns 0 since there is no display state to free, yet the map itself is gone afterwards.
  EXPECT_EQ(MapRelease(nullptr), 0);
  EXPECT_EQ(MapNoGet(), -1);
}

TEST_F(MapInfoTest, MissingPicturesFailTheLoadAndLeaveNoMap) {
  InfoPicture pic(800, 600);
  pic.Flat(0, kFloor);
  Install(3, pic);
  ASSERT_EQ(MapLoad(nullptr, 3), 1);
  // Map 4 has no info picture: the old map is released anyway.
  EXPECT_EQ(MapLoad(nullptr, 4), 0);
  EXPECT_EQ(MapNoGet(), -1);
  EXPECT_EQ(g_spriteMakes, 1);
  // No cell shape picture.
  maptest::Pictures().erase(MapSysPictureNameMake(kMapSysCellShape));
  maptest::PicturesRead().clear();
  EXPECT_EQ(MapLoad(nullptr, 3), 0);
  EXPECT_EQ(MapNoGet(), -1);
  EXPECT_EQ(maptest::PicturesRead(), (std::vector<std::string>{"\\MAP\\M003_99", "\\ZD\\MAP\\ZD9018"}));
  // A shape of a depth that cannot be read.
  kesttools::BmpSpec s;
  s.width = 4;
  s.rows = 4;
  s.bitCount = 16;
  // Four pixels of two bytes make 8 bytes per row, 32 for the four rows.
  s.pixels.assign(32, 0xFF);
  maptest::Pictures()[MapSysPictureNameMake(kMapSysCellShape)] = kesttools::BmpWrite(s);
  EXPECT_EQ(MapLoad(nullptr, 3), 0);
  EXPECT_EQ(BoxHeads(), std::vector<std::string>{ErrorText(kErrUnsupported)});
  // A stage too large for a hit map.
  Install(3, pic);
  MapStageSizeSet(800, INT32_MAX);
  EXPECT_EQ(MapLoad(nullptr, 3), 0);
  EXPECT_EQ(MapNoGet(), -1);
  EXPECT_EQ(BoxHeads(), std::vector<std::string>{ErrorText(kErrResource)});
  MapStageSizeSet(800, 600);
  // Without a picture reader nothing loads.
  MapHooksGet().pictureRead = nullptr;
  EXPECT_EQ(MapLoad(nullptr, 3), 0);
  EXPECT_EQ(MapNoGet(), -1);
}

TEST_F(MapInfoTest, InitEmptiesTheTablesAndTheMap) {
  // One header line and one row, just enough to give the character table a count that MapInit must
  // bring back to 0.
  const std::string csv = "CHARAID,PREFIX,FRAME_X,FRAME_Y,FRAME_W,FRAME_H\r\n1,K,0,0,8,8\r\n";
  ASSERT_EQ(CharaTableLoad(nullptr, reinterpret_cast<const uint8_t*>(csv.data()), csv.size(), "T"), 1);
  ASSERT_EQ(CharaTableGet().count, 1);
  InfoPicture pic(800, 600);
  pic.Flat(0, kFloor);
  Install(2, pic);
  ASSERT_EQ(MapLoad(nullptr, 2), 1);
  int resets = 0;
  // A static pointer can be used inside a lambda without being captured, whereas the local counter
  // could not. It is set on a separate line so that it points at this run's counter.
  static int* counter;
  counter = &resets;
  MapHooksGet().spriteReset = [] { ++*counter; };
  MapInit();
  EXPECT_EQ(CharaTableGet().count, 0);
  EXPECT_EQ(MapNoGet(), -1);
  EXPECT_EQ(MapInfoGet().hitMap.memory, 0u);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(g_workClears, 2);  // the load, then the start-up
  EXPECT_EQ(g_unitClears, 2);  // the load's release, then the start-up
}

TEST_F(MapInfoTest, DecodedCellsTrace) {
  Engine().flags = kEngineTraceLines | kEngineDebugMode;
  ASSERT_EQ(DebugTraceRingCreate(), 1);
  InfoPicture pic(800, 600);
  pic.Flat(2, kFloor);
  // The two special cells stand side by side in row 0, so one printed line shows height, cost and
  // the mark for impassable ground together.
  pic.Cell(8, 0, HeightRgb(5), TerrainRgb(kSand), kNoEvent);
  pic.Cell(7, 0, HeightRgb(1), TerrainRgb(kSwamp), kNoEvent);
  Owned m;
  ASSERT_EQ(Decode(pic.Bmp24(), m.m.get()), 1);
  const DebugTraceRing* ring = DebugTraceRingGet();
  // Three tables of one label and 17 rows each: enable, height and cost.
  ASSERT_EQ(ring->next, 54u);
  EXPECT_STREQ(ring->lines[0], "enable");
  EXPECT_STREQ(ring->lines[1], " O O O O O O O O O O O O X X X X X");   // row 0: x ≤ 11
  EXPECT_STREQ(ring->lines[17], " X X X X X O O O O O O O O O O O O");  // row 16: x ≥ 5
  EXPECT_STREQ(ring->lines[18], "height");
  // Disabled cells print height 0, although the picture gives them 2.
  EXPECT_STREQ(ring->lines[19], " 2 2 2 2 2 2 2 1 5 2 2 2 0 0 0 0 0");
  EXPECT_STREQ(ring->lines[36], "cost");
  // An x stands for cost -1, whether the cell is a swamp, as at column 7, or disabled, as from
  // column 12 on.
  EXPECT_STREQ(ring->lines[37], " 2 2 2 2 2 2 2 x 4 2 2 2 x x x x x");
}

}  // namespace
