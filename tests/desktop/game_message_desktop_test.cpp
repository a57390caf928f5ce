// The picture choice on the desktop back end (run under xvfb-run): three picture buttons over a
// gradient item picture with their texts, the second one hovered; the stage read back from the renderer
// equals the composed surface, the normal state is the hovered one at half brightness, and a screenshot
// goes to build/screens/ for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "desktop_support.h"
#include "game/picture_choice.h"
#include "graphics/bitmap.h"
#include "graphics/bitmap_slots.h"
#include "graphics/compose.h"
#include "graphics/pixel_kernels.h"
#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/present.h"
#include "platform/text.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "shell/screen_setup.h"
#include "shell/shell_hooks.h"

namespace kest {
namespace {

using namespace desktop_support;

TEST(DesktopPictureChoice, ButtonsShowTheirTextsAndTheHoveredOneAtFullBrightness) {
  if (!DisplayPresent()) GTEST_SKIP() << "no display (run under xvfb-run)";
  ASSERT_NO_FATAL_FAILURE(GameDesktopStart());
  constexpr int W = 800, H = 600;
  zek::StageSizeSet(W, H, 24);
  plat::Window* w = zek::MainWindowCreate(W, H);
  ASSERT_NE(w, nullptr);

  // The item picture: a 420 x 40 gradient.
  constexpr int32_t PW = 420, PH = 40;
  const zek::SlotPictureOps& ops = zek::SlotPictureOpsGet();
  ASSERT_NE(ops.createBlank, nullptr);
  const zek::EngineHandle pic = ops.createBlank(w, 0, zek::kSlotGame, 0, 24, nullptr, 0, PW, PH);
  ASSERT_NE(pic, 0u);
  zek::BitmapImage* img = zek::BitmapSlotGet(pic)->picture;
  uint8_t* p = zek::BitmapLock(img);
  for (int y = 0; y < PH; ++y)
    for (int x = 0; x < PW; ++x) {
      uint8_t* q = p + static_cast<size_t>(y) * img->stride + 3 * x;
      q[0] = static_cast<uint8_t>(120 + y * 3), q[1] = static_cast<uint8_t>(60 + x / 4), q[2] = 40;
    }
  zek::BitmapUnlock(img);

  const std::string texts[3] = {plat::Sjis("丸い星"), plat::Sjis("四角い月"), plat::Sjis("三角の雲")};
  const char* items[3] = {texts[0].c_str(), texts[1].c_str(), texts[2].c_str()};
  PictureChoiceButtons b;
  ASSERT_EQ(PictureSelectBuildFrom(w, 3, items, pic, &b), 1);
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(b.rects[i].Empty()) << i;
    zek::ButtonStateSet(w, i == 1 ? 2 : 1, &b.buttons[i], nullptr);
  }
  zek::ScreenStage& st = zek::ScreenStageGet();
  zek::SurfaceUpdate(1, &st.surface, nullptr, st.anchors);
  std::vector<uint8_t> shown;
  ASSERT_NO_FATAL_FAILURE(ShownRead(w, W, H, shown));
  ASSERT_EQ(FirstRowDiffering(shown, W, H, st.surface.pixels, st.surface.stride), -1)
      << "first row that differs";
  // Left of the text (x 2): the normal state is the picture halved, the hovered one the picture.
  auto at = [&](int x, int y) { return &shown[(static_cast<size_t>(y) * W + x) * 3]; };
  for (int y = 2; y < PH - 2; y += 7) {
    const uint8_t* normal = at(b.rects[0].left + 2, b.rects[0].top + y);
    const uint8_t* hover = at(b.rects[1].left + 2, b.rects[1].top + y);
    const uint8_t* src = p + static_cast<size_t>(y) * img->stride + 6;
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(hover[c], src[c]) << y;
      EXPECT_EQ(normal[c], src[c] / 2) << y;
    }
  }
  // The text drew something into the text band of each button.
  for (int i = 0; i < 3; ++i) {
    int bright = 0;
    for (int y = b.rects[i].top + 11; y < b.rects[i].top + 29; ++y)
      for (int x = b.rects[i].left + 15; x < b.rects[i].left + 15 + 378 && x < W; ++x)
        bright += at(x, y)[0] > 240 && at(x, y)[1] > 240 && at(x, y)[2] > 240;
    EXPECT_GT(bright, 20) << "the text of item " << i;
  }
  Shot("picture_choice.bmp", W, H, shown);
  PictureSelectRelease(w, &b);
  zek::BitmapSlotRelease(pic);
  zek::Engine().exitCode = 0;
  w->Post(plat::Msg::Close);
  EXPECT_EQ(plat::RunMainLoop(), 0);
  DesktopEnd();
}

}  // namespace
}  // namespace kest
