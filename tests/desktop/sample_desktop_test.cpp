// The sample game in a window (run under xvfb-run): the engine started as the program starts it, on the
// desktop back end, with the sample's data. The first chapter's first page reads back from the
// renderer with its Japanese glyphs drawn in the message window's text area; after each of the three
// picture scenes the stage read back equals the screen surface, and the surface equals the same display
// list composed by a per-pixel reference of the blend rules (the compose tests' model). Screenshots go
// to build/screens/ for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/input.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"
#include "graphics/warp.h"
#include "sample_window_fixture.h"
#include "shell/text_choice.h"
#include "support/compose_reference.h"

namespace zek {
namespace {

using namespace compose_ref;

using sample_window::Loop;
using sample_window::SampleWindowFixture;
using sample_window::Screenshot;

// --- The sample on the stage ---

// The first warp object of a list, its groups included.
const DispObj* WarpFind(const DispObj* node) {
  for (const DispObj* n = node; n; n = n->next) {
    if (n->type == kDispWarp) return n;
    if (n->type == kDispGroup)
      if (const DispObj* w = WarpFind(n->anchors)) return w;
  }
  return nullptr;
}

// The stage's display list composed by the reference over the surface's own pixels.
std::vector<uint8_t> ReferenceCompose(const ScreenStage& st) {
  const ScreenSurface& s = st.surface;
  RefSurf ref{s.width, s.height, s.depth, s.stride, std::vector<uint8_t>(s.pixels, s.pixels + s.pixelSize)};
  RefWarpState warp;
  if (const DispObj* w = WarpFind(st.anchors)) {
    warp.obj = w;
    warp.snap.assign(w->snapshot, w->snapshot + w->snapSize);
  }
  RefRect clip{0, 0, s.width, s.height};
  RefWalk(st.anchors, clip, ref, warp);
  return ref.px;
}

// The first row where two pictures of w × h differ (-1: none).
int FirstDifferentRow(const uint8_t* a, size_t aStride, const uint8_t* b, size_t bStride, int w, int h) {
  for (int y = 0; y < h; ++y)
    if (std::memcmp(a + static_cast<size_t>(y) * aStride, b + static_cast<size_t>(y) * bStride,
                    static_cast<size_t>(w) * 3) != 0)
      return y;
  return -1;
}

class SampleWindow : public SampleWindowFixture {
 protected:
  SampleWindow() : SampleWindowFixture("kest-sample-desktop", true, true) {}

  // Runs `file` to its end with the prologue's permissions; `atEnd` sees the stage standing still.
  void Run(const char* file, const std::function<bool()>& during, const std::function<void()>& atEnd) {
    RunToEnd(file, during, atEnd);
  }
};

TEST_F(SampleWindow, FirstPageDrawsJapaneseGlyphsAndThreeScenesMatchTheReference) {
  // 1. The chapter's first page: the output waits for a click, and the page stands on the stage.
  HeadlessAnsweringForce(0);
  ClickWaitAnsweredSet(false);
  bool checked = false;
  int lastLight = -1;
  uint32_t steadySince = 0, pageStart = 0;
  Run(
      "\\ZD\\CHAP01",
      [&] {
        const auto& lines = Lines();
        const bool onPage = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
          return l.rfind("text 朝の丘《おか》に風が吹いていた。", 0) == 0;
        });
        if (!onPage || checked) return checked;
        // The page is drawn character by character: wait until its glyph pixels stop growing (the
        // text is white on the hills darkened by the window's backdrop, where no pixel is light).
        const std::vector<uint8_t> shown = Shown();
        // The window is moved to (80, 496), 640 × 80; its text area lies inside.
        int light = 0;
        for (int y = 496; y < 576 && y < h_; ++y)
          for (int x = 80; x < 720 && x < w_; ++x) {
            const uint8_t* p = &shown[(static_cast<size_t>(y) * w_ + x) * 3];
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++light;
          }
        const uint32_t now = plat::Clock::Tick();
        if (light != lastLight) {
          lastLight = light;
          steadySince = now;
          if (pageStart == 0) pageStart = now;
        }
        if (now - steadySince < 600 && now - pageStart < 20000) return false;
        EXPECT_GT(light, 300) << "no glyphs in the message window's text area";
        Screenshot("sample_first_page", shown.data(), w_, h_, static_cast<size_t>(w_) * 3);
        checked = true;
        // The rest of the chapter (its pages, choices and the three scenes) is answered at once.
        HeadlessAnsweringForce(1);
        ClickWaitAnsweredSet(true);
        return true;
      },
      [] {});
  EXPECT_TRUE(checked) << "the first page was never shown";

  // 2. The three picture scenes, each ending on its last page (clicked away, the window hidden).
  const struct {
    const char* file;
    const char* shot;
  } kScenes[] = {{"\\ZD\\SCENE1", "sample_scene1_backgrounds"},
                 {"\\ZD\\SCENE2", "sample_scene2_bodies"},
                 {"\\ZD\\SCENE3", "sample_scene3_sprites_tone_warp"}};
  for (const auto& scene : kScenes) {
    SCOPED_TRACE(scene.file);
    Run(scene.file, nullptr, [&] {
      const std::vector<uint8_t> shown = Shown();
      const ScreenStage& st = ScreenStageGet();
      ASSERT_EQ(st.surface.width, w_);
      ASSERT_EQ(st.surface.height, h_);
      Screenshot(scene.shot, shown.data(), w_, h_, static_cast<size_t>(w_) * 3);
      EXPECT_EQ(FirstDifferentRow(shown.data(), static_cast<size_t>(w_) * 3, st.surface.pixels,
                                  static_cast<size_t>(st.surface.stride), w_, h_),
                -1)
          << "the renderer's stage differs from the screen surface";
      const std::vector<uint8_t> ref = ReferenceCompose(st);
      const int row = FirstDifferentRow(ref.data(), static_cast<size_t>(st.surface.stride), st.surface.pixels,
                                        static_cast<size_t>(st.surface.stride), w_, h_);
      EXPECT_EQ(row, -1) << "the composed stage differs from the reference";
      if (row >= 0)
        Screenshot((std::string(scene.shot) + "_reference").c_str(), ref.data(), w_, h_,
                   static_cast<size_t>(st.surface.stride));
    });
  }
}

// Counts the pixels of the rectangle whose colour differs between two shots by more than 24 in a channel.
int PixelsChanged(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int x0, int y0, int x1,
                  int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const size_t i = (static_cast<size_t>(y) * w + x) * 3;
      for (int c = 0; c < 3; ++c)
        if (std::abs(a[i + c] - b[i + c]) > 24) {
          ++n;
          break;
        }
    }
  return n;
}

// Engine input as the window procedure records it: the pointer at a stage position, a left or right
// click, a key pressed once.
void PointerAt(int32_t x, int32_t y) {
  PointerPosRecord(x, y);
}
void KeyPress(uint32_t vk) {
  KeyDownRecord(vk, 1, false, false);
  KeyUpRecord(vk);
}

// The pixels of a rectangle of a w-wide shot whose red, green and blue all exceed 200.
int LightPixels(const std::vector<uint8_t>& px, int w, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++n;
    }
  return n;
}

// The pixels of strip glyph n's cell on the glyph page's second line ("[&0] [&1] [&2] [&3]": cells
// 18 wide, 27 apart) within 12 in every channel of the colour the sample draws that glyph in.
int StripGlyphInk(const std::vector<uint8_t>& px, int w, int n) {
  constexpr uint8_t kInk[4][3] = {{240, 80, 110}, {250, 210, 60}, {120, 200, 255}, {110, 170, 255}};
  int count = 0;
  for (int y = 522; y < 540; ++y)
    for (int x = 114 + 27 * n; x < 132 + 27 * n; ++x) {
      const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
      if (std::abs(p[2] - kInk[n][0]) <= 12 && std::abs(p[1] - kInk[n][1]) <= 12 &&
          std::abs(p[0] - kInk[n][2]) <= 12)  // blue first
        ++count;
    }
  return count;
}

// The sum of a pixel's channels.
int Brightness(const std::vector<uint8_t>& px, int w, int x, int y) {
  const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
  return p[0] + p[1] + p[2];
}

// The message-layer scene page by page, each page clicked away by a left click once it stands. In the
// second layout the speaker's name stands in the name line above the window and the wait buttons are
// enabled: the pointer over the backlog button lights it. On the fourth page that button opens the
// backlog with the three stored pages and the current one; the older page's voice replays from it and
// a right click closes it. The rolling wave moves the picture against the still one, and the picture
// choice shows its plates. Shots go to build/screens/.
TEST_F(SampleWindow, MessageLayerSceneNameLineButtonsBacklogEffectsAndPictureChoice) {
  HeadlessAnsweringForce(0);
  ClickWaitAnsweredSet(false);
  // The wait buttons' rectangles (stage coordinates, right and bottom exclusive); 3 is the backlog.
  constexpr int kButtonX[] = {744, 744, 744, 24, 24, 24}, kButtonY[] = {504, 530, 556, 504, 530, 556};
  constexpr int kBacklog = 3;
  enum Step {
    kName,
    kHover,
    kGlyphs,
    kBacklogOpen,
    kBacklogShown,
    kOlder,
    kReplayed,
    kWave,
    kStill,
    kChoice,
    kChoose,
    kDone
  };
  int step = kName;
  std::vector<uint8_t> olderShot, nameShot, hoverShot, glyphShot, backlogShot, waveShot, stillShot,
      choiceShot;
  size_t seen = 0;  // transcript lines looked at
  uint32_t pageAt = 0, clickAt = 0, stepAt = 0;
  std::string page;  // the last text line
  auto has = [&](const std::string& prefix) {
    const auto& lines = Lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  auto onPage = [&](const char* prefix) { return page.rfind(std::string("text ") + prefix, 0) == 0; };
  Run(
      "\\ZD\\SCENE4",
      [&] {
        const auto& lines = Lines();
        const uint32_t now = plat::Clock::Tick();
        for (; seen < lines.size(); ++seen)
          if (lines[seen].rfind("text ", 0) == 0) {
            page = lines[seen];
            pageAt = clickAt = now;
          }
        if (step == kDone) return true;
        if (pageAt == 0) return false;
        const bool stands = now - pageAt >= 1500;  // the page is drawn letter by letter
        switch (step) {
          case kName:
            if (!onPage("「おーい！」")) break;
            if (!stands) return false;
            nameShot = Shown();
            Screenshot("sample_scene4_name_line_wait_buttons", nameShot.data(), w_, h_,
                       static_cast<size_t>(w_) * 3);
            PointerAt(kButtonX[kBacklog] + 16, kButtonY[kBacklog] + 10);
            step = kHover, stepAt = now;
            return false;
          case kHover:
            if (now - stepAt < 400) return false;
            hoverShot = Shown();
            PointerAt(400, 300);
            step = kGlyphs;
            break;
          case kGlyphs:
            if (!onPage("ミオの手のひらに")) break;
            // Its second line, four strip glyphs, comes letter by letter after the first: looked at
            // every quarter second until the last glyph stands (given up after a while; the check below
            // then fails).
            if (now - pageAt < 1500 || now - stepAt < 250) return false;
            stepAt = now;
            glyphShot = Shown();
            if (StripGlyphInk(glyphShot, w_, 3) < 40 && now - pageAt < 6000) return false;
            Screenshot("sample_scene4_glyphs", glyphShot.data(), w_, h_, static_cast<size_t>(w_) * 3);
            PointerAt(kButtonX[kBacklog] + 16, kButtonY[kBacklog] + 10);
            step = kBacklogOpen, stepAt = now;
            return false;
          case kBacklogOpen:
            if (now - stepAt < 400) return false;
            if (!has("backlog ")) {
              if (now - clickAt >= 500) Button(kButtonLeft).click = true, clickAt = now;
              return false;
            }
            step = kBacklogShown, stepAt = now;
            return false;
          case kBacklogShown:
            if (now - stepAt < 800) return false;
            backlogShot = Shown();
            Screenshot("sample_scene4_backlog", backlogShot.data(), w_, h_, static_cast<size_t>(w_) * 3);
            KeyPress(0x26);  // Up: the older page, whose voice is \ZD\VO0003
            step = kOlder, stepAt = now;
            return false;
          case kOlder: {
            if (now - stepAt < 500) return false;
            // Tab takes the page's voice, Enter replays it; given up after a while (the checks below
            // then fail) so that the scene goes on.
            const bool replayed = std::count(lines.begin(), lines.end(), "voice \\ZD\\VO0003") >= 2;
            if (!replayed && now - stepAt < 6000) {
              if (now - clickAt >= 600) {
                if (olderShot.empty()) {
                  olderShot = Shown();
                  Screenshot("sample_scene4_backlog_older", olderShot.data(), w_, h_,
                             static_cast<size_t>(w_) * 3);
                }
                KeyPress(0x09);
                KeyPress(0x0D);
                clickAt = now;
              }
              return false;
            }
            Button(kButtonRight).click = true;  // closes the viewer
            PointerAt(400, 300);                // away from the buttons, which page clicks would hit
            step = kReplayed, stepAt = now;
            return false;
          }
          case kReplayed:
            if (now - stepAt < 500) return false;
            step = kWave;
            break;
          case kWave:
            if (!onPage("丘ごと、ゆっくりうねっている。")) break;
            if (!stands) return false;
            waveShot = ShownNow();  // the effect keeps redrawing
            Screenshot("sample_scene4_bg_rolling_wave", waveShot.data(), w_, h_, static_cast<size_t>(w_) * 3);
            step = kStill;
            break;
          case kStill:
            if (!onPage("揺れは、嘘のように収まった。")) break;
            if (!stands) return false;
            stillShot = Shown();
            Screenshot("sample_scene4_effect_stopped", stillShot.data(), w_, h_, static_cast<size_t>(w_) * 3);
            step = kChoice, stepAt = 0;
            break;
          case kChoice:
            if (!has("choice 丘に残る|町へ行く")) break;
            if (stepAt == 0) stepAt = now;
            if (now - stepAt < 800) return false;
            choiceShot = Shown();
            Screenshot("sample_scene4_picture_choice", choiceShot.data(), w_, h_,
                       static_cast<size_t>(w_) * 3);
            KeyPress(0x09);  // Tab to the first plate; Enter (on a later pass) chooses it
            step = kChoose, stepAt = now;
            return false;
          case kChoose:
            if (has("chose ")) {
              step = kDone;
              HeadlessAnsweringForce(1);
              ClickWaitAnsweredSet(true);
              return true;
            }
            if (now - stepAt >= 300 && now - clickAt >= 500) KeyPress(0x0D), clickAt = now;
            return false;
          default:
            break;
        }
        // Click the page away; again after a while when a click came before its wait began.
        if (now - clickAt >= 300 && (stands || now - pageAt >= 300) && step != kHover) {
          Button(kButtonLeft).click = true;
          clickAt = now;
        }
        return false;
      },
      [] {});
  std::string shown;
  for (const std::string& l : Lines()) shown += l + "\n";
  ASSERT_EQ(step, kDone) << "the scene stopped before step " << step << "; the transcript:\n" << shown;

  // The name line: the speaker's name in white in the name window (91, 462, 180 x 20).
  EXPECT_GT(LightPixels(nameShot, w_, 91, 462, 271, 482), 30) << "no name in the name line";
  // The pointer over the backlog button gives it its hovered look; the other buttons stay as they were.
  for (int i = 0; i < 6; ++i) {
    const int changed =
        PixelsChanged(nameShot, hoverShot, w_, kButtonX[i], kButtonY[i], kButtonX[i] + 32, kButtonY[i] + 20);
    if (i == kBacklog)
      EXPECT_GT(changed, 10) << "the backlog button did not light under the pointer";
    else
      EXPECT_EQ(changed, 0) << "button " << i;
  }
  // The glyph page's second line: each of the four strip glyphs in its own cell, in its own colour.
  for (int n = 0; n < 4; ++n) EXPECT_GT(StripGlyphInk(glyphShot, w_, n), 40) << "strip glyph " << n;
  // The backlog: the three stored pages and the current one; the viewer darkens the stage (the sky).
  const auto& lines = Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "backlog 4"), lines.end()) << shown;
  EXPECT_LT(Brightness(backlogShot, w_, 300, 100), Brightness(glyphShot, w_, 300, 100) * 2 / 3)
      << "the backlog viewer's veil is not over the stage";
  // Its older page replayed that page's voice, not the last one played.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "voice \\ZD\\VO0003"), 2) << shown;
  // The rolling wave moves rows of the sky: above the message window it differs from the still picture.
  EXPECT_GT(PixelsChanged(waveShot, stillShot, w_, 0, 0, w_, 440), 2000)
      << "the rolling wave left the background as it was";
  // The picture choice's plates stand over the still stage.
  EXPECT_GT(PixelsChanged(stillShot, choiceShot, w_, 0, 0, w_, 480), 2000)
      << "no plates of the picture choice";
  EXPECT_NE(std::find(lines.begin(), lines.end(), "chose 1"), lines.end()) << shown;
}

}  // namespace
}  // namespace zek
