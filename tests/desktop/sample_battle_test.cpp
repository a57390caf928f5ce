// The sample battle in a window (run under xvfb-run): the first move selection read back from the
// renderer shows the map with its movable area and equals the screen surface; pointing at the leader's
// cell shows the status panel; a click on a cell starts a walk that is caught in progress; an attack is
// caught with its damage number. A save at that selection, a quit and a new start that loads it show
// the same screen again, pixel for pixel. Screenshots go to build/screens/ for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game_scenes.h"
#include "game/save_file.h"
#include "map/map_display.h"
#include "map/map_grid.h"
#include "sample_window_fixture.h"

namespace zek {
namespace {

using sample_window::Loop;
using sample_window::SampleWindowFixture;
using sample_window::Screenshot;

// A stage pixel (b, g, r as the renderer gives them).
struct Bgr {
  int b, g, r;
};
Bgr PixelAt(const std::vector<uint8_t>& px, int w, int x, int y) {
  const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
  return {p[0], p[1], p[2]};
}

// Pixels of a rectangle that `test` accepts.
template <typename Test>
int PixelsWhere(const std::vector<uint8_t>& px, int w, int h, int x0, int y0, int x1, int y1, Test test) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(w, x1); ++x)
      if (test(PixelAt(px, w, x, y))) ++n;
  return n;
}

// The screen point of a cell on flat ground (the sample's start area has height 0).
MapPoint CellPoint(int x, int y) {
  return MapGridPointOf(x, y);
}

class SampleBattle : public SampleWindowFixture {
 protected:
  SampleBattle() : SampleWindowFixture("kest-sample-battle", true, true) {}

  // Runs `file` from "start" while the main thread serves the loop and calls `during` until it
  // returns true.
  void Run(const char* file, const std::function<bool()>& during) {
    RunToEnd(file, during, nullptr, {.prologPermit = false, .strict = false, .limitMs = 180000});
  }

  void PointerTo(MapPoint p) { window_->Post(plat::Msg::MouseMove, 0, p.x | (p.y << 16)); }
};

// Pixels of a rectangle that differ between two shots by more than 24 in a channel.
int PixelsChanged(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h, int x0, int y0,
                  int x1, int y1) {
  if (a.size() != b.size()) return 0;
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
      const Bgr p = PixelAt(a, w, x, y), q = PixelAt(b, w, x, y);
      if (std::abs(p.r - q.r) > 24 || std::abs(p.g - q.g) > 24 || std::abs(p.b - q.b) > 24) ++n;
    }
  return n;
}

// Blue over grass: the selection layer 9011 of the movable area.
bool Bluish(Bgr p) {
  return p.b > p.r + 50 && p.b > 120;
}
// The status panel's frame colour (220, 200, 140), within the blend of its mask.
bool PanelFrame(Bgr p) {
  return p.r > 180 && p.g > 160 && p.b > 100 && p.b < 180;
}
// The damage numbers' colour (255, 60, 40) where a glyph covers the pixel fully.
bool NumberRed(Bgr p) {
  return p.r > 230 && p.g > 30 && p.g < 85 && p.b < 70;
}

TEST_F(SampleBattle, MapStatusPanelWalkAndAttackNumbers) {
  HeadlessAnsweringForce(0);
  ClickWaitAnsweredSet(false);
  // The leader ハル (slot 0) starts on (7, 14) with 8 move points; (7, 12) lies in its movable area,
  // (7, 6) does not; (7, 11) is the goal clicked.
  const MapPoint leader = CellPoint(7, 14), near = CellPoint(7, 12), far = CellPoint(7, 6),
                 goal = CellPoint(7, 11);
  enum Step { kPages, kMap, kStatus, kClick, kWalk, kAttack, kDone };
  Step step = kPages;
  size_t seen = 0;
  uint32_t pageAt = 0, clickAt = 0, stepAt = 0, walkAt = 0;
  std::vector<uint8_t> mapShot;
  bool panelShown = false, walkSeen = false, numberSeen = false;
  Run("\\ZD\\BATTLE01", [&] {
    const auto& lines = Lines();
    const uint32_t now = plat::Clock::Tick();
    for (; seen < lines.size(); ++seen)
      if (lines[seen].rfind("text ", 0) == 0) pageAt = now;
    switch (step) {
      case kPages: {
        // The opening page and the turn's page, each clicked away once it stands; then the selection
        // shows the movable area.
        std::vector<uint8_t> shown = ShownNow();
        if (Bluish(PixelAt(shown, w_, near.x, near.y))) {
          step = kMap;
          stepAt = now;
          return false;
        }
        if (pageAt && now - pageAt > 1200 && now - clickAt > 400) {
          Button(kButtonLeft).click = true;
          clickAt = now;
        }
        return false;
      }
      case kMap: {
        if (now - stepAt < 300) return false;
        const std::vector<uint8_t> shown = Shown();
        Screenshot("sample_battle_map", shown, w_, h_);
        mapShot = shown;
        const ScreenStage& st = ScreenStageGet();
        int differing = -1;
        for (int y = 0; y < h_ && differing < 0; ++y)
          if (std::memcmp(shown.data() + static_cast<size_t>(y) * w_ * 3,
                          st.surface.pixels + static_cast<size_t>(y) * st.surface.stride,
                          static_cast<size_t>(w_) * 3) != 0)
            differing = y;
        EXPECT_EQ(differing, -1) << "the renderer's stage differs from the screen surface";
        EXPECT_TRUE(Bluish(PixelAt(shown, w_, near.x, near.y))) << "a reachable cell without the layer";
        EXPECT_FALSE(Bluish(PixelAt(shown, w_, far.x, far.y))) << "a far cell with the layer";
        PointerTo(leader);
        step = kStatus;
        stepAt = now;
        return false;
      }
      case kStatus: {
        const std::vector<uint8_t> shown = ShownNow();
        const int frame = PixelsWhere(shown, w_, h_, 16, 499, 320, 503, PanelFrame);
        if (frame < 200) {
          if (now - stepAt > 10000) {
            ADD_FAILURE() << "no status panel at (16, 499) for the leader's cell (" << frame
                          << " frame pixels)";
            step = kClick;
          }
          return false;
        }
        panelShown = true;
        // Its texts (name, side, weapon, hit points, terrain) are light glyphs inside the frame.
        EXPECT_GT(PixelsWhere(shown, w_, h_, 20, 505, 316, 600, [](Bgr p) { return p.r > 200 && p.g > 200; }),
                  300);
        Screenshot("sample_battle_status_panel", shown, w_, h_);
        PointerTo(goal);
        step = kClick;
        stepAt = now;
        return false;
      }
      case kClick:
        if (now - stepAt < 400) return false;
        Button(kButtonLeft).click = true;
        step = kWalk;
        stepAt = now;
        return false;
      case kWalk: {
        DispRect r{};
        if (CharaSpriteRectGet(window_, 0, &r) == 0) {
          // The unit's own sprite is out of the group while its walk sprite moves: a moment later it
          // has left its cell and not reached the goal.
          if (walkAt == 0) walkAt = now;
          if (now - walkAt < 200) return false;
          const std::vector<uint8_t> shown = ShownNow();
          Screenshot("sample_battle_walk", shown, w_, h_);
          EXPECT_GT(
              PixelsChanged(mapShot, shown, w_, h_, leader.x - 12, leader.y - 40, leader.x + 12, leader.y),
              100)
              << "the leader still stands on its cell";
          walkSeen = true;
          // The rest answers at once; walks and actions keep their time.
          HeadlessAnsweringForce(1);
          step = kAttack;
          stepAt = now;
          return false;
        }
        if (now - stepAt > 2000) {
          Button(kButtonLeft).click = true;  // the click came before the pointer's cell was current
          stepAt = now;
        }
        return false;
      }
      case kAttack: {
        const std::vector<uint8_t> shown = ShownNow();
        if (PixelsWhere(shown, w_, h_, 0, 0, w_, h_, NumberRed) > 12) {
          Screenshot("sample_battle_attack_number", shown, w_, h_);
          numberSeen = true;
          ClickWaitAnsweredSet(true);
          step = kDone;
          return true;
        }
        if (now - stepAt > 120000) {
          ADD_FAILURE() << "no damage number was seen";
          ClickWaitAnsweredSet(true);
          step = kDone;
          return true;
        }
        return false;
      }
      default:
        return true;
    }
  });
  EXPECT_TRUE(panelShown);
  EXPECT_TRUE(walkSeen);
  EXPECT_TRUE(numberSeen);
  std::string text;
  for (const std::string& l : Lines()) text += l + "\n";
  EXPECT_NE(text.find("walk 0 7,11"), std::string::npos) << text;
  EXPECT_NE(text.find("enemy "), std::string::npos) << text;
}

// ---- A save at a map selection, loaded by a new start ----

constexpr int32_t kSlot = 6;

class SampleBattleSave : public SampleWindowFixture {
 protected:
  // The slot files outlive the quit between the two starts in the test's own folder.
  SampleBattleSave() : SampleWindowFixture("kest-battle-save", false, false) {}

  // A poll for RunUntil: the first move selection shows the movable area ((7, 12) blue); the pointer is
  // put beside the map (no cell under it, so no label and no status panel), and once the screen has not
  // changed for 800 ms it is kept in `shot`.
  std::function<bool()> SelectionStands(std::vector<uint8_t>* shot) {
    auto pointed = std::make_shared<bool>(false);
    return StandsStill(
        nullptr,
        [this, pointed](const std::vector<uint8_t>& now) {
          const MapPoint near = CellPoint(7, 12);
          if (!Bluish(PixelAt(now, w_, near.x, near.y))) return false;
          // Every poll, so that a motion the X server reports late is overridden too.
          window_->Post(plat::Msg::MouseMove, 0, 10 | (10 << 16));
          if (*pointed) return true;
          *pointed = true;
          return false;
        },
        shot);
  }
};

TEST_F(SampleBattleSave, SaveAtASelectionQuitStartLoadShowsTheSameMap) {
  // 1. The battle's pages are clicked away at once; its first move selection waits for the player, the
  // map shown with the units and the movable area; the game saves it.
  ASSERT_NO_FATAL_FAILURE(Start());
  HeadlessAnsweringForce(0);
  ClickWaitAnsweredSet(true);
  std::vector<uint8_t> before;
  bool saved = false;
  const std::function<bool()> stands = SelectionStands(&before);
  RunUntil(
      "\\ZD\\BATTLE01",
      [&] {
        if (!stands()) return false;
        saved = kest::GameSaveWrite(window_, kSlot) == 1;
        return true;
      },
      60000, "the selection");
  ASSERT_TRUE(saved) << "the save was not written";
  Screenshot("sample_battle_save_before", before, w_, h_);

  // 2. Quit, start again from nothing and load: "\ZD\LOAD" and command 95 bring the map, the units and
  // the events back, and the battle resumes at the same selection.
  ASSERT_NO_FATAL_FAILURE(RestartLoading(kSlot));
  std::vector<uint8_t> after;
  RunUntil("\\ZD\\LOAD", SelectionStands(&after), 60000, "the selection");
  ASSERT_FALSE(after.empty()) << "the loaded battle shows no movable area";
  Screenshot("sample_battle_save_after_load", after, w_, h_);
  ExpectSameScreen(before, after);
}

}  // namespace
}  // namespace zek
