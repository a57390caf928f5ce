// The sample game saved and loaded in a window (run under xvfb-run): the chapter's first page stands,
// the game saves into a slot and is quit; the engine is started again from nothing, loads the slot
// through "\ZD\LOAD" and command 95, and the page that stands then reads back from the renderer equal
// to the page before the save, pixel for pixel. Screenshots of both go to build/screens/.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sample_window_fixture.h"

namespace zek {
namespace {

using sample_window::SampleWindowFixture;
using sample_window::Screenshot;

constexpr int32_t kSlot = 5;

class SampleSave : public SampleWindowFixture {
 protected:
  // The test starts and quits the engine itself; the slot files outlive the quit.
  SampleSave() : SampleWindowFixture("kest-sample-save", false, false) {}

  bool TranscriptHas(const std::string& start) {
    for (const std::string& l : Lines())
      if (l.rfind(start, 0) == 0) return true;
    return false;
  }

  // A poll for RunUntil: once the transcript has shown `page` and the screen stands still, keeps it in
  // `shot`.
  std::function<bool()> PageStands(const std::string& page, std::vector<uint8_t>* shot) {
    return StandsStill([this, page] { return TranscriptHas("text " + page); }, nullptr, shot);
  }
};

TEST_F(SampleSave, SaveQuitStartLoadShowsTheSameScreen) {
  const std::string page = "朝の丘《おか》に風が吹いていた。";

  // 1. Play from the title: its first item starts the prologue, whose permission word makes every
  // page a save point; the prologue's pages are clicked away, the chapter's first page stands, and the
  // game saves it.
  ASSERT_NO_FATAL_FAILURE(Start());
  HeadlessAnsweringForce(1);
  ClickWaitAnsweredSet(true);
  std::vector<uint8_t> before;
  bool saved = false;
  const std::function<bool()> stands = PageStands(page, &before);
  RunUntil(
      "\\ZD\\TITLE",
      [&] {
        if (TranscriptHas("bgm \\ZD\\BGM02")) {  // the chapter begins: its pages wait for the player
          HeadlessAnsweringForce(0);
          ClickWaitAnsweredSet(false);
        }
        if (!stands()) return false;
        saved = kest::GameSaveWrite(window_, kSlot) == 1;
        return true;
      },
      30000, "the page");
  ASSERT_TRUE(saved) << "the save was not written";
  ASSERT_FALSE(before.empty());
  Screenshot("sample_save_before", before, w_, h_);

  // 2. Quit, and start again from nothing.
  // 3. Load: the slot is read before any run, as a start with --load does; the load scene's command 95
  // restores the state and the chapter resumes at the saved page.
  ASSERT_NO_FATAL_FAILURE(RestartLoading(kSlot));
  std::vector<uint8_t> after;
  RunUntil("\\ZD\\LOAD", PageStands(page, &after), 30000, "the page");
  ASSERT_FALSE(after.empty());
  Screenshot("sample_save_after_load", after, w_, h_);

  ExpectSameScreen(before, after);
}

// The title as a player meets it, for its screenshot: the night with the title's choice window over
// it, standing still once the choice waits.
TEST_F(SampleSave, TitleStandsForItsShot) {
  ASSERT_NO_FATAL_FAILURE(Start());
  HeadlessAnsweringForce(0);
  ClickWaitAnsweredSet(false);
  std::vector<uint8_t> title;
  RunUntil("\\ZD\\TITLE", StandsStill([this] { return TranscriptHas("choice はじめから"); }, nullptr, &title),
           30000, "the page");
  ASSERT_FALSE(title.empty());
  Screenshot("sample_title", title, w_, h_);
  // The choice's items stand in the window below the sky (the stars stay above row 420).
  int light = 0;
  for (int y = 430; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      const uint8_t* p = &title[(static_cast<size_t>(y) * w_ + x) * 3];
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++light;
    }
  EXPECT_GT(light, 300) << "no item text on the title";
}

}  // namespace
}  // namespace zek
