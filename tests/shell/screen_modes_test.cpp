// Screen modes on the headless back end: the monitor list and its display submenu, full screen on a
// monitor and back, the choice of monitors FullScreenSet accepts, the question before a monitor smaller
// than the stage, the saved position check, the full-screen menu bar, the check marks and the
// screen-saver switch.
#include "shell/screen_modes.h"

#include <gtest/gtest.h>

#include "platform/menu.h"
#include "platform/monitors.h"
#include "platform/text.h"
#include "shell/display_menu.h"
#include "shell/message_output.h"
#include "shell/settings_file.h"
#include "shell_fixture.h"
#include "sound/wave_mix.h"

namespace zek {
namespace {

using shelltest::ShellWindowTest;

std::vector<plat::MonitorInfo> Monitors(int n, int width = 1024, int height = 768) {
  std::vector<plat::MonitorInfo> out;
  for (int i = 0; i < n; ++i)
    out.push_back({"DISPLAY" + std::to_string(i + 1),
                   {i * width, 0, width, height},
                   {i * width, 0, width, height - 40}});
  return out;
}

class ScreenModesTest : public ShellWindowTest {
 protected:
  void SetUp() override {
    ShellWindowTest::SetUp();
    ScreenModesReset();
    SettingsStateReset();
    menu = plat::MenuCreate();
    plat::Menu* app = plat::MenuAppendPopup(menu, "&App");
    display = plat::MenuAppendPopup(app, "&Screen");
    plat::MenuAppend(display, 1392, "&Window Mode");
    plat::MenuAppend(display, 1393, "&Full Screen");
    plat::MenuAppend(app, 1280, "E&xit");
    plat::Menu* speed = plat::MenuAppendPopup(menu, "&Speed");
    for (uint32_t id = 1296; id <= 1298; ++id) plat::MenuAppend(speed, id, "s");
    MainMenuSet(menu);
  }
  void TearDown() override {
    ShellWindowTest::TearDown();
    MainMenuSet(nullptr);
    plat::MenuDestroy(menu);
    plat::MonitorsHeadlessSet(Monitors(1));
    ScreenModesReset();
  }
  std::vector<std::pair<uint32_t, std::string>> DisplayItems() {
    std::vector<std::pair<uint32_t, std::string>> out;
    for (const plat::MenuEntry& e : plat::MenuItems(display))
      if (!(e.flags & plat::MenuSeparator)) out.emplace_back(e.id, e.textSjis);
    return out;
  }
  uint32_t Flags(uint32_t id) {
    uint32_t f = 0;
    EXPECT_TRUE(plat::MenuStateGet(menu, id, &f)) << id;
    return f;
  }

  plat::Menu* menu = nullptr;
  plat::Menu* display = nullptr;
};

TEST_F(ScreenModesTest, DisplaySubmenuFollowsTheMonitorList) {
  struct Case {
    int monitors;
    std::vector<std::pair<uint32_t, std::string>> items;
  };
  std::vector<std::pair<uint32_t, std::string>> eleven{{1392, "Window Mode (&W)"}};
  for (int i = 0; i < 9; ++i)
    eleven.emplace_back(1393 + i, "Monitor " + std::to_string(i + 1) + " (&" + std::to_string(i + 1) + ")");
  const Case cases[] = {
      {1, {{1392, "Window Mode (&W)"}, {1393, "Full Screen (&F)"}}},
      {2, {{1392, "Window Mode (&W)"}, {1393, "Monitor 1 (&1)"}, {1394, "Monitor 2 (&2)"}}},
      // Ten devices are kept, but only 0-8 have a command: no 1402 and no ':' access key.
      {11, eleven},
  };
  for (const Case& c : cases) {
    plat::MonitorsHeadlessSet(Monitors(c.monitors));
    MonitorsList(nullptr);
    EXPECT_EQ(DisplayItems(), c.items) << c.monitors;
    EXPECT_EQ(MonitorListGet().devices.size(), static_cast<size_t>(std::min(c.monitors, 10)));
    EXPECT_EQ(MonitorListGet().desktop.width, 1024 * std::min(c.monitors, 10));
  }
  // Without multi-monitor support, one full-screen item.
  MultiMonitorSupportSet(false);
  MonitorsList(nullptr);
  EXPECT_EQ(DisplayItems(), (std::vector<std::pair<uint32_t, std::string>>{{1392, "Window Mode (&W)"},
                                                                           {1393, "Full Screen (&F)"}}));
}

TEST_F(ScreenModesTest, FullScreenOnMonitorOneAndBackRestoresThePlace) {
  plat::MonitorsHeadlessSet(Monitors(2));
  Make();
  window->PositionSet(100, 50);
  ASSERT_EQ(FullScreenSet(window, 1), 1);
  EXPECT_EQ(DisplayModeGet(), 1);
  int x, y;
  window->PositionGet(x, y);
  EXPECT_EQ(x, 1024);
  EXPECT_EQ(y, 0);
  EXPECT_FALSE(plat::MenuBarShown(window));
  EXPECT_TRUE(Flags(1394) & plat::MenuChecked);
  EXPECT_FALSE(Flags(1392) & plat::MenuChecked);

  // The full-screen bar comes at the top rows and goes with the next move below.
  window->Send(plat::Msg::MouseMove, 0, 3 << 16);
  EXPECT_TRUE(plat::MenuBarShown(window));
  EXPECT_EQ(MenuOverlayGet(), plat::kMenuBarHeight);
  window->Send(plat::Msg::MouseMove, 0, 200 << 16);
  EXPECT_FALSE(plat::MenuBarShown(window));

  ASSERT_EQ(FullScreenSet(window, -1), 1);
  window->PositionGet(x, y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  int w, h;
  window->ClientSizeGet(w, h);
  EXPECT_EQ(w, W);
  EXPECT_EQ(h, H);
  EXPECT_TRUE(plat::MenuBarShown(window));
  EXPECT_TRUE(Flags(1392) & plat::MenuChecked);
}

TEST_F(ScreenModesTest, FullScreenAcceptsOnlyWindowModeAndListedMonitors) {
  struct Case {
    int monitors;
    bool multi;
    int monitor;
    int result;
  };
  const Case cases[] = {
      {2, true, -1, 1}, {2, true, 0, 1},  {2, true, 1, 1},  {2, true, 2, 0},  {2, true, -2, 0},
      {11, true, 8, 1}, {11, true, 9, 0}, {1, false, 0, 1}, {1, false, 1, 0}, {1, false, -5, 0},
  };
  Make();
  for (const Case& c : cases) {
    plat::MonitorsHeadlessSet(Monitors(c.monitors));
    MultiMonitorSupportSet(c.multi);
    MonitorsList(window);
    EXPECT_EQ(FullScreenSet(window, c.monitor), c.result) << c.monitors << " " << c.monitor;
    EXPECT_EQ(DisplayModeGet(), c.result ? c.monitor : -1) << c.monitors << " " << c.monitor;
    FullScreenSet(window, -1);
  }
}

TEST_F(ScreenModesTest, AMonitorSmallerThanTheStageAsksFirst) {
  plat::MonitorsHeadlessSet({{"DISPLAY1", {0, 0, 1024, 768}, {0, 0, 1024, 768}},
                             {"DISPLAY2", {1024, 0, 32, 24}, {1024, 0, 32, 24}}});
  Make();
  MonitorsList(window);
  ASSERT_EQ(FullScreenSet(window, 0), 1);  // large enough: no question
  EXPECT_TRUE(plat::BoxLogTake().empty());
  FullScreenSet(window, -1);

  plat::BoxScriptPush(plat::BoxAnswer::Cancel);
  EXPECT_EQ(FullScreenSet(window, 1), 0);
  EXPECT_EQ(DisplayModeGet(), -1);
  std::vector<plat::BoxRecord> boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].textSjis,
            plat::Sjis("モニタ 2 の解像度を 64 x 48 に変更します。\nよろしいですか？\n\n"));
  EXPECT_EQ(boxes[0].buttons, plat::BoxButtons::OkCancel);

  plat::BoxScriptPush(plat::BoxAnswer::Ok);
  EXPECT_EQ(FullScreenSet(window, 1), 1);
  EXPECT_EQ(DisplayModeGet(), 1);
}

TEST_F(ScreenModesTest, ASavedPositionNoMonitorShowsIsCentredOnTheWorkArea) {
  plat::MonitorsHeadlessSet(Monitors(2));
  MonitorsList(nullptr);
  struct Case {
    bool valid;
    int x, y, wantX, wantY;
  };
  // The work area is 1024 x 728 at (0, 0): a 200 x 100 window is centred at (412, 314).
  const Case cases[] = {
      {true, 1200, 300, 1200, 300},  // on the second monitor
      {true, 5000, 300, 412, 314},   // right of every monitor
      {true, -190, 10, 412, 314},    // only 10 pixels show
      {true, -150, 10, -150, 10},    // 50 pixels show
      {true, 100, 760, 412, 314},    // 8 rows show
      {false, 1200, 300, 412, 314},  // no saved position
  };
  for (const Case& c : cases) {
    int x = 0, y = 0;
    WindowPlacementGet(c.valid, c.x, c.y, 200, 100, &x, &y);
    EXPECT_EQ(x, c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(y, c.wantY) << c.x << "," << c.y;
  }
}

TEST_F(ScreenModesTest, TextSpeedChosenFromTheMenuMovesItsCheckMark) {
  Make();
  ASSERT_EQ(plat::MenuBarGet(window), menu);
  EXPECT_TRUE(Flags(1296) & plat::MenuChecked);
  ASSERT_TRUE(plat::MenuChoose(window, 1298));
  ASSERT_TRUE(Pump([&] { return SettingsGet().textSpeed == 2; }));
  EXPECT_EQ(Flags(1298), plat::MenuChecked | plat::MenuGrey);
  EXPECT_EQ(Flags(1296), 0u);
  EXPECT_FALSE(plat::MenuChoose(window, 1298));  // checked and grey: cannot be chosen again
  EXPECT_FALSE(plat::MenuChoose(window, 4242));
}

TEST_F(ScreenModesTest, LeavingTheProgramInFullScreenGoesBackToWindowMode) {
  plat::MonitorsHeadlessSet(Monitors(2));
  Make();
  ASSERT_EQ(FullScreenSet(window, 1), 1);
  window->Send(plat::Msg::ActivateApp, 0, 0);
  EXPECT_EQ(DisplayModeGet(), -1);
  EXPECT_FALSE(Input().windowActive.load());
  window->Send(plat::Msg::ActivateApp, 1, 0);
  EXPECT_TRUE(Input().windowActive.load());
}

TEST_F(ScreenModesTest, DisplayChangesListTheMonitorsAgain) {
  plat::MonitorsHeadlessSet(Monitors(2));
  Make();
  ASSERT_EQ(FullScreenSet(window, 1), 1);
  // The second monitor goes away: its menu item goes, and full screen on it ends.
  plat::MonitorsHeadlessSet(Monitors(1));
  window->Send(plat::Msg::DisplayChange);
  EXPECT_EQ(DisplayModeGet(), -1);
  EXPECT_EQ(DisplayItems().size(), 2u);
  // Menu command 1406 lists them again.
  plat::MonitorsHeadlessSet(Monitors(3));
  window->Send(plat::Msg::Command, 1406, 0);
  EXPECT_EQ(DisplayItems().size(), 4u);
  // Full screen on a monitor that stays keeps its mode.
  ASSERT_EQ(FullScreenSet(window, 0), 1);
  window->Send(plat::Msg::DisplayChange);
  EXPECT_EQ(DisplayModeGet(), 0);
}

TEST_F(ScreenModesTest, SoundPausesWhileTheProgramIsInactive) {
  plat::HeadlessAudio::Config audio;
  audio.mode = plat::HeadlessAudio::Mode::Stepped;
  plat::HeadlessAudio::Configure(audio);
  SettingsGet().volumes[0] = 5;
  Make();
  ASSERT_TRUE(WaveMixInitialised());
  // The master is the mixer's own level from the settings.
  EXPECT_EQ(WaveVolumeGet(nullptr), 5 * 17);
  auto suspended = [] {
    WaveMixInfoRec info;
    EXPECT_EQ(WaveMixInfo(&info, sizeof info), 1);
    return info.suspended != 0;
  };
  EXPECT_FALSE(suspended());
  window->Send(plat::Msg::ActivateApp, 0, 0);
  EXPECT_TRUE(suspended());
  EXPECT_FALSE(Input().windowActive.load());
  window->Send(plat::Msg::ActivateApp, 1, 0);
  EXPECT_FALSE(suspended());
  // A movie keeps it paused.
  window->Send(plat::Msg::ActivateApp, 0, 0);
  MoviePlayingSet(true);
  window->Send(plat::Msg::ActivateApp, 1, 0);
  EXPECT_TRUE(suspended());
  MoviePlayingSet(false);
  window->Send(plat::Msg::Activate, 1, 0);
  EXPECT_FALSE(suspended());
}

TEST_F(ScreenModesTest, ScreenSaverModesSetTheSystemSwitch) {
  plat::ScreenSaverEnable(true);
  Make();
  EXPECT_TRUE(plat::ScreenSaverEnabledGet());
  window->Send(plat::Msg::Command, 1311, 0);
  EXPECT_FALSE(plat::ScreenSaverEnabledGet());
  window->Send(plat::Msg::Command, 1310, 0);
  EXPECT_TRUE(plat::ScreenSaverEnabledGet());
  // Mode 2: auto mode switched on (from the scene thread's side) turns it off, and off again on.
  MessageAutoSet(0, 0);
  EXPECT_TRUE(Pump([] { return !plat::ScreenSaverEnabledGet(); }));
  MessageAutoSet(-1, 0);
  EXPECT_TRUE(Pump([] { return plat::ScreenSaverEnabledGet(); }));
  window->Send(plat::Msg::Command, 1311, 0);
  ScreenSaverRestore();
  EXPECT_TRUE(plat::ScreenSaverEnabledGet());
}

}  // namespace
}  // namespace zek
