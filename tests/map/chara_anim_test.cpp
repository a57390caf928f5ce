// The map display and the animations on the virtual clock: the group built from the map pictures, unit
// sprites in band 4p + 3 of their cell, marks; the walk's sprites in the bands of the cells it passes
// (changing at the half step, lifted by the height) ending on time with the unit moved and turned; the
// action's sprites in the actor's and targets' bands, ending at the last frame time.
#include "map/chara_anim.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "graphics/bitmap.h"
#include "graphics/bitmap_slots.h"
#include "graphics/image_ops.h"
#include "graphics/picture_load.h"
#include "graphics/sprite_slots.h"
#include "lib/csv_writer.h"
#include "lib/map_info_fixture.h"
#include "map/battle_tables.h"
#include "map/chara_slots.h"
#include "map/map_display.h"
#include "map/map_info.h"
#include "map/map_select.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "shell/message_output.h"
#include "shell/text_choice.h"
#include "support/engine_reset.h"

namespace {

using namespace zek;

struct Placed {
  const DispObj* obj;
  int band;
  int32_t top, left;
  uint32_t tick;
};
std::vector<Placed> g_placed;

int BandOf(int x, int y) {
  return MapBandOf(MapCellIndex(x, y), 3);
}

class CharaAnimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsup::EngineCaptureFresh();
    static int serial = 0;
    folder_ =
        plat::TempFolder() / ("kest_mapanim_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
    std::filesystem::create_directories(folder_ / "ZD" / "MAP");
    std::filesystem::create_directories(folder_ / "CHARA");
    std::filesystem::create_directories(folder_ / "MAP");
    PictureSourceSet(nullptr, folder_.string());
    PictureLoadInstall();
    BitmapSlotTableClear();
    SprtSlotTableClear();
    DispAnchorInit(root_, kRootAnchorCount);
    SlotStageSet(SlotStage{nullptr, root_, nullptr});
    MapHooks& h = MapHooksGet();
    h = MapHooks{};
    h.pictureRead = maptest::PictureRead;
    CharaDispHooksGet() = CharaDispHooks{};
    MapDisplayInstall();
    CharaAnimInstall();
    CharaSlotsInstall();
    MapStageSizeSet(800, 600);
    for (int n : {kMapSysCursor, kMapSysMarker1, kMapSysMarker2, kMapSysMarker3})
      Picture("ZD/MAP/ZD" + std::to_string(n), 64, 64, 0x123456);
    maptest::InfoPicture pic(800, 600);
    pic.Flat(0, 0);
    pic.Cell(3, 2, maptest::HeightRgb(1), maptest::TerrainRgb(0), maptest::kNoEvent);
    maptest::Pictures()[MapPictureNameMake(1, kMapPartInfo)] = pic.Bmp24();
    maptest::Pictures()[MapSysPictureNameMake(kMapSysCellShape)] = maptest::ShapeBmp(24);
    g_placed.clear();
    MapAnimObserverSet([](const DispObj* obj, int band) {
      g_placed.push_back({obj, band, obj->rect.top, obj->rect.left, plat::Clock::Tick()});
    });
  }
  void TearDown() override {
    MapAnimObserverSet(nullptr);
    MapRelease(nullptr);
    MotionTableClear();
    CharaDispHooksGet() = CharaDispHooks{};
    MapHooksGet() = MapHooks{};
    SlotStageSet(SlotStage{});
    PictureSourceSet(nullptr, "");
    plat::TranscriptCaptureSet(false);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  void Picture(const std::string& name, int w, int h, uint32_t colour) {
    BitmapImage pic{};
    ASSERT_EQ(BitmapCreate(kBitmapFill | colour, 24, w, h, nullptr, 0, &pic), 1);
    ASSERT_EQ(BitmapBmpSave(&pic, folder_ / (name + ".BMP")), 1);
    BitmapFree(&pic);
  }
  // Unit 0 at (x, y) facing `dir`, prefix "U", frame 32 x 48, walk F, S, T.
  CharaSlot& Unit(int slot, int x, int y, int dir, int f, int s, int t) {
    CharaSlot& c = CharaSlotsGet()[slot];
    c = CharaSlot{};
    c.flags = kCharaUsed | kCharaOnMap;
    c.x = x, c.y = y, c.dir = dir;
    std::snprintf(c.data.prefix, sizeof c.data.prefix, "U");
    c.data.frameX = -16, c.data.frameY = -40, c.data.frameW = 32, c.data.frameH = 48;
    c.data.moveFrame = static_cast<int16_t>(f);
    c.data.moveStep = static_cast<int16_t>(s);
    c.data.moveTime = static_cast<int16_t>(t);
    return c;
  }
  void UnitPictures() {
    for (int d = 0; d < 4; ++d) {
      Picture("CHARA/U00" + std::string(1, char('0' + 0)) + std::to_string(d), 32, 48, 0x0000FF);
      Picture("CHARA/U01" + std::to_string(0) + std::to_string(d), 32, 48 * 3, 0xFF0000);
    }
  }
  static const MapUnitSprite& Sprite(int slot) { return MapSpriteGet().units[slot]; }

  plat::ScopedVirtualClock clock_{5000};
  std::filesystem::path folder_;
  DispObj root_[kRootAnchorCount];
};

TEST_F(CharaAnimTest, DisplayGroupAndUnitBand) {
  ASSERT_EQ(MapLoad(nullptr, 1), 1);
  const MapSprite& ms = MapSpriteGet();
  ASSERT_TRUE(ms.flags & kMapSpriteBuilt);
  EXPECT_TRUE(ms.flags & kMapSpriteGroupLinked);
  EXPECT_EQ(ms.group.parent, nullptr);
  EXPECT_EQ(ms.group.prev->next, &ms.group);
  EXPECT_EQ(MapShownGet(&ms), 0);  // built hidden
  // Every marker object sits in band 4p + 1 of its cell.
  for (int c : {0, 40, 288}) EXPECT_EQ(ms.layer[kMapLayerMark].obj[c].parent, &ms.group);
  UnitPictures();
  Unit(0, 5, 6, 2, 1, 1, 0);
  ASSERT_EQ(CharaDisp(nullptr, 0, -1), 1);
  const MapUnitSprite& u = Sprite(0);
  ASSERT_TRUE(u.flags & kUnitSpriteLinked);
  // Linked on top of band 4p + 3: the band's anchor follows.
  EXPECT_EQ(u.obj.next, &ms.anchors[BandOf(5, 6)]);
  const MapPoint p = MapGridPointOf(5, 6);
  EXPECT_EQ(u.obj.rect.left, p.x - 16);
  EXPECT_EQ(u.obj.rect.top, p.y - 40);
  // A missing picture for the pose leaves the unit without a sprite.
  plat::BoxScriptClear();
  CharaSlotsGet()[0].flags |= kCharaDown;  // pose 9: no picture
  EXPECT_EQ(CharaDisp(nullptr, 0, -1), 0);
  EXPECT_FALSE(Sprite(0).flags & kUnitSpriteLinked);
  // Marks: the previous state, no change for the same state.
  EXPECT_EQ(MapMarkSet(nullptr, 3, 3, 1), 0);
  EXPECT_EQ(MapMarkSet(nullptr, 3, 3, 1), 1);
  EXPECT_EQ(MapMarkAllSet(nullptr, 1), 1);
  EXPECT_EQ(MapMarkAllSet(nullptr, 1), 0);
  EXPECT_EQ(MapMarkSet(nullptr, 17, 3, 1), 0);
}

TEST_F(CharaAnimTest, MapPartBoxes) {
  BitmapImage pic{};
  ASSERT_EQ(BitmapCreate(kBitmapFill | 0x00FF00, 24, 20, 10, nullptr, 0, &pic), 1);
  EXPECT_TRUE(MapPartBox(&pic, 0, 0, 20, 10).Empty());  // all pure green: skipped
  BitmapRectFill(&pic, 0x102030, 3, 4, 5, 2);
  const DispRect b = MapPartBox(&pic, 0, 0, 20, 10);
  EXPECT_EQ(b.left, 3);
  EXPECT_EQ(b.top, 4);
  EXPECT_EQ(b.right, 8);
  EXPECT_EQ(b.bottom, 6);
  BitmapFree(&pic);
  EXPECT_EQ(MapPartBand(1), MapBandOf(MapCellIndex(0, 0), 0));
  EXPECT_EQ(MapPartBand(17), MapBandOf(MapCellIndex(0, 16), 0));
  EXPECT_EQ(MapPartBand(18), MapBandOf(MapCellIndex(1, 16), 0));
  EXPECT_EQ(MapPartBand(33), MapBandOf(MapCellIndex(16, 16), 0));
}

TEST_F(CharaAnimTest, WalkBandsLiftAndTime) {
  ASSERT_EQ(MapLoad(nullptr, 1), 1);
  UnitPictures();
  Unit(0, 2, 2, 1, 3, 4, 10);
  ASSERT_EQ(CharaDisp(nullptr, 0, -1), 1);
  int32_t route[kMapCells];
  std::fill(std::begin(route), std::end(route), -1);
  route[MapCellIndex(2, 2)] = 1;  // right to (3, 2), one level up
  route[MapCellIndex(3, 2)] = 2;  // down to (3, 3)
  const uint32_t start = plat::Clock::Tick();
  ASSERT_EQ(CharaWalk(nullptr, 0, route, -1), 1);
  // Two cells of four sub-steps of 10 ms, and one more wait at the end.
  EXPECT_EQ(plat::Clock::Tick() - start, 2u * 4 * 10 + 10);
  ASSERT_EQ(g_placed.size(), 5u);
  const std::vector<int> bands = {BandOf(2, 2), BandOf(3, 2), BandOf(3, 2), BandOf(3, 3), BandOf(3, 3)};
  for (size_t i = 0; i < bands.size(); ++i) {
    EXPECT_EQ(g_placed[i].band, bands[i]) << i;
    EXPECT_EQ(g_placed[i].band % 4, 3);
  }
  // At the half step into (3, 2) the sprite is raised by that cell's 10 pixels.
  const MapPoint a = MapGridPointOf(2, 2), b = MapGridPointOf(3, 2);
  EXPECT_EQ(g_placed[0].top, a.y - 40);
  EXPECT_EQ(g_placed[1].top, a.y - 40 + (b.y - a.y) * 2 / 4 - 10);
  EXPECT_EQ(g_placed[1].tick - start, 2u * 10);
  const CharaSlot& c = CharaSlotsGet()[0];
  EXPECT_EQ(c.x, 3);
  EXPECT_EQ(c.y, 3);
  EXPECT_EQ(c.dir, 2);  // the last step's direction
  EXPECT_EQ(Sprite(0).obj.next, &MapSpriteGet().anchors[BandOf(3, 3)]);
  const auto lines = plat::TranscriptTake();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "walk 0 3,3");
}

TEST_F(CharaAnimTest, WalkOneStepPerCellAndFinalDirection) {
  ASSERT_EQ(MapLoad(nullptr, 1), 1);
  UnitPictures();
  Unit(1, 6, 6, 0, 0, 1, 10);  // MOVEFRAME 0, MOVESTEP 1
  int32_t route[kMapCells];
  std::fill(std::begin(route), std::end(route), -1);
  route[MapCellIndex(6, 6)] = 3;
  route[MapCellIndex(5, 6)] = 3;
  const uint32_t start = plat::Clock::Tick();
  ASSERT_EQ(CharaWalk(nullptr, 1, route, 5), 1);
  EXPECT_EQ(plat::Clock::Tick() - start, 3u * 10);
  // No in-between positions: each placement is at a cell's point.
  ASSERT_EQ(g_placed.size(), 3u);
  EXPECT_EQ(g_placed[0].band, BandOf(6, 6));
  EXPECT_EQ(g_placed[1].band, BandOf(5, 6));
  EXPECT_EQ(g_placed[2].band, BandOf(4, 6));
  EXPECT_EQ(g_placed[1].left, MapGridPointOf(5, 6).x - 16);
  EXPECT_EQ(CharaSlotsGet()[1].dir, 1);  // 5 & 3
  // Without a direction at the unit's cell nothing walks; a final direction still turns it.
  g_placed.clear();
  EXPECT_EQ(CharaWalk(nullptr, 1, route, 2), 1);
  EXPECT_TRUE(g_placed.empty());
  EXPECT_EQ(CharaSlotsGet()[1].dir, 2);
  EXPECT_EQ(CharaWalk(nullptr, 2, route, 2), 0);  // unused slot
  EXPECT_EQ(CharaWalk(nullptr, 32, route, 2), 0);
}

TEST_F(CharaAnimTest, ActionBandsAndEndTime) {
  ASSERT_EQ(MapLoad(nullptr, 1), 1);
  UnitPictures();
  // Motion 10: the actor's picture 15 with frames at 0 and 100 and the end at 150; motion 20, the
  // target's reaction (picture 16), frames at 0 and 40, end 60, played from the impact time (150).
  std::vector<std::vector<std::string>> rows = {
      {"MOTIONID", "FILENO", "NAME", "TYPE", "FRAME_X", "FRAME_Y", "FRAME_W", "FRAME_H", "THROUGH",
       "FRAMETIME0", "FRAMETIME1"},
      {"10", "15", "A", "ソード", "-16", "-40", "32", "48", "", "100", "50"},
      {"20", "16", "B", "ソード", "-16", "-40", "32", "48", "", "40", "20"}};
  for (auto& row : rows)
    for (auto& cell : row) cell = plat::Utf8ToSjis(cell).value_or(cell);
  const auto csv = kesttools::CsvFileMake(rows, "\r\n");
  ASSERT_EQ(MotionTableLoad(nullptr, csv.data(), csv.size(), "TEST.CSV"), 1);
  for (int d = 0; d < 4; ++d) {
    Picture("CHARA/U150" + std::to_string(d), 32, 96, 0x00FFFF);
    Picture("CHARA/U160" + std::to_string(d), 32, 96, 0xFFFF00);
  }
  Unit(0, 4, 4, 1, 1, 1, 0);
  Unit(1, 5, 4, 3, 1, 1, 0);
  ASSERT_EQ(CharaDisp(nullptr, 0, -1), 1);
  ASSERT_EQ(CharaDisp(nullptr, 1, -1), 1);
  MapTarget t;
  t.flags = kTargetReaction | kTargetNumber;
  t.slot = 1;
  t.reaction = 20;
  const uint32_t start = plat::Clock::Tick();
  ASSERT_EQ(CharaActionPlay(nullptr, 0, 10, 1, &t), 1);
  EXPECT_TRUE(plat::BoxLogTake().empty());
  const uint32_t took = plat::Clock::Tick() - start;
  EXPECT_GE(took, 150u + 60);  // the reaction ends 60 ms after the impact at 150
  EXPECT_LE(took, 150u + 60 + 5);
  ASSERT_EQ(g_placed.size(), 3u);
  EXPECT_EQ(g_placed[0].band, BandOf(4, 4));
  EXPECT_EQ(g_placed[1].band, BandOf(5, 4));
  // The number popup above the target: lifted point minus (24, frame height + 8), 50 x 18.
  EXPECT_EQ(g_placed[2].band, BandOf(5, 4));
  EXPECT_EQ(g_placed[2].left, MapGridPointOf(5, 4).x - 24);
  EXPECT_EQ(g_placed[2].top, MapGridPointOf(5, 4).y - 56);
  // Both units are shown again and the motion sprites are gone.
  EXPECT_TRUE(DispObjIsVisible(&Sprite(0).obj));
  EXPECT_TRUE(DispObjIsVisible(&Sprite(1).obj));
  EXPECT_EQ(Sprite(0).obj.next, &MapSpriteGet().anchors[BandOf(4, 4)]);
  EXPECT_EQ(CharaActionPlay(nullptr, 32, 10, 0, nullptr), 0);
}

}  // namespace

namespace {

int g_pass = 0;
int g_spritesDuring = -1;
int PanelHook(plat::Window*, uint32_t, int event, intptr_t) {
  if (event != 513) return 0;
  ++g_pass;
  const zek::MapPoint p = zek::MapGridPointOf(5, 6);
  if (g_pass == 1) zek::PointerPosRecord(1, 1);  // off the map: no cell
  if (g_pass == 2) zek::PointerPosRecord(p.x, p.y);
  if (g_pass == 4) g_spritesDuring = zek::SprtSlotCount(3);
  if (g_pass == 5) zek::KeyDownRecord(27, 1, false, false);
  return g_pass > 50 ? 1 : 0;
}

TEST_F(CharaAnimTest, LabelAndStatusPanelDuringSelection) {
  ASSERT_EQ(MapLoad(nullptr, 1), 1);
  UnitPictures();
  Picture("ZD/MAP/ZD9020", 26, 26, 0x202020);
  Picture("ZD/MAP/ZD9021", 300, 104, 0x404040);  // a wrong size: reported once, drawn clipped
  CharaSlot& c = Unit(0, 5, 6, 2, 1, 1, 0);
  std::snprintf(c.data.name, sizeof c.data.name, "NAME");
  ASSERT_EQ(CharaDisp(nullptr, 0, -1), 1);
  zek::HeadlessAnsweringForce(0);
  zek::MessageEventHookSet(PanelHook);
  uint8_t flags[kMapCells] = {};
  for (int round = 0; round < 2; ++round) {
    g_pass = 0;
    g_spritesDuring = -1;
    EXPECT_EQ(MapGridSelect(nullptr, kMapSelHook | kMapSelCancel | kMapSelStatus, flags), -1);
    EXPECT_EQ(g_spritesDuring, 2);   // the panel and the unit's label
    EXPECT_EQ(SprtSlotCount(3), 0);  // both released at the end
  }
  zek::MessageEventHookSet(nullptr);
  zek::HeadlessAnsweringForce(-1);
  int sizeBoxes = 0;
  for (const auto& b : plat::BoxLogTake()) sizeBoxes += b.textSjis.find("ZD9021") != std::string::npos;
  EXPECT_EQ(sizeBoxes, 1);
}

}  // namespace
