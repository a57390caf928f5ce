// The menu model: access keys in Shift-JIS texts, searches and deletion by id ranges, states through
// submenus, and choosing on the headless back end (only commands that are not grey).
#include "platform/menu.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "platform/window.h"

namespace plat {
namespace {

TEST(MenuModel, TextsKeepTheirCharactersAndGiveTheAccessKey) {
  const struct {
    std::string text, plain;
    char key;
  } cases[] = {
      {Sjis("設定 (&C)"), Sjis("設定 (C)"), 'C'},
      {"&Window Mode", "Window Mode", 'W'},
      {"Monitor 2 (&2)", "Monitor 2 (2)", '2'},
      {"R&&D &x", "R&D x", 'X'},  // "&&" is a plain "&"; the key is upper case
      {Sjis("表示"), Sjis("表示"), 0},
      {"tail&", "tail&", 0},
  };
  for (const auto& c : cases) {
    // Starts at 1, a value no case expects, so a text without an access key passes only if the
    // call itself writes 0.
    char key = 1;
    EXPECT_EQ(MenuTextPlain(c.text, &key), c.plain) << c.plain;
    EXPECT_EQ(key, c.key) << c.plain;
  }
}

TEST(MenuModel, SearchesStatesDeletionAndChoosing) {
  BackendInit(true);
  Menu* bar = MenuCreate();
  Menu* app = MenuAppendPopup(bar, "&App");
  Menu* screen = MenuAppendPopup(app, "&Screen");
  MenuAppend(screen, 1392, "&Window Mode");
  MenuAppendSeparator(screen, 1407);
  MenuAppend(screen, 1393, "&Full Screen");
  MenuAppend(app, 1280, "E&xit");
  MenuAppend(bar, 1807, "Quick", MenuGrey);

  // The search gives the menu that holds the ids directly: 1392 to 1407 are entries of screen, two
  // levels below bar, so neither bar nor app is returned.
  EXPECT_EQ(MenuHolderFind(bar, 1392, 1407), screen);
  EXPECT_EQ(MenuHolderFind(bar, 1280, 1280), app);
  EXPECT_EQ(MenuHolderFind(bar, 1500, 1600), nullptr);
  EXPECT_TRUE(MenuCheck(bar, 1393, true));
  EXPECT_TRUE(MenuEnable(bar, 1280, false));
  EXPECT_FALSE(MenuCheck(bar, 1407, true)) << "a separator is no command";
  uint32_t f = 0;
  ASSERT_TRUE(MenuStateGet(bar, 1393, &f));
  EXPECT_EQ(f, MenuChecked);
  ASSERT_TRUE(MenuStateGet(bar, 1280, &f));
  EXPECT_EQ(f, MenuGrey);
  // A popup entry is named by its submenu, not by an id. Screen was appended to app before the
  // exit command, so its entry is item 0.
  EXPECT_TRUE(MenuPopupEnable(bar, screen, false));
  EXPECT_EQ(MenuItems(app)[0].flags, MenuGrey);
  // Both ends of the range count, and so does a separator: 1392, 1407 and 1393 go, which makes 3
  // and leaves screen empty.
  EXPECT_EQ(MenuDeleteRange(screen, 1392, 1407), 3);
  EXPECT_TRUE(MenuItems(screen).empty());

  WindowSpec spec;
  Window* w = Window::Create(spec, DefaultProc);
  ASSERT_NE(w, nullptr);
  MenuBarSet(w, bar);
  EXPECT_TRUE(MenuBarShown(w));
  EXPECT_FALSE(MenuChoose(w, 1280)) << "grey";
  EXPECT_FALSE(MenuChoose(w, 1807)) << "grey";
  EXPECT_FALSE(MenuChoose(w, 1392)) << "deleted";
  // Clearing the grey state through the bar is enough for the attached window: the same choice
  // that was refused above now succeeds.
  MenuEnable(bar, 1280, true);
  EXPECT_TRUE(MenuChoose(w, 1280));
  MenuBarShow(w, false);
  EXPECT_FALSE(MenuBarShown(w));
  // From here on bar must not be used; the window outlives it and has to answer as one without a
  // menu.
  MenuDestroy(bar);  // detaches it
  EXPECT_EQ(MenuBarGet(w), nullptr);
  EXPECT_FALSE(MenuChoose(w, 1280));
  w->Destroy();
  BackendShutdown();
}

}  // namespace
}  // namespace plat
