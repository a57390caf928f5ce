// A stage for the picture command tests: a 24-bit surface with a recording target, the root list with
// the background fill, the colour layer and the tone object, the transition surface and its patterns,
// named solid test pictures, the virtual clock, and the scenario machine ready so that commands can
// call others through the dispatcher chain.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "base/utility.h"
#include "graphics/anchors.h"
#include "graphics/background.h"
#include "graphics/picture_load.h"
#include "graphics/screen_freeze.h"
#include "graphics/sprite_anim.h"
#include "graphics/transition_surface.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "scenario/background_commands.h"
#include "scenario/bitmap_commands.h"
#include "scenario/body_commands.h"
#include "scenario/cmd_chain.h"
#include "scenario/cmd_names.h"
#include "scenario/scenario_host.h"
#include "scenario/screen_commands.h"
#include "scenario/sprite_commands.h"
#include "support/bitmap_slots_fixture.h"
#include "support/command_test.h"
#include "support/pixel_tables.h"

namespace pictest {

using namespace zek;
using slottest::Pictures;
using slottest::RecordTarget;
using slottest::TestPicture;

using cmdtest::Num;
using cmdtest::Reg;
using cmdtest::Str;

// A recording target that also keeps, after every copy, the presented pixel at (sx, sy).
class SampleTarget : public RecordTarget {
 public:
  using RecordTarget::RecordTarget;
  void Put(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* bgr, int32_t stride) override {
    RecordTarget::Put(x, y, width, height, bgr, stride);
    if (sx >= 0) samples.push_back(Rgb(sx, sy));
  }
  int sx = -1, sy = -1;
  std::vector<uint32_t> samples;
};

class PictureStage : public ::testing::Test {
 protected:
  static constexpr int W = 64, H = 48;

  void SetUp() override {
    testsup::PixelTablesInit();
    EngineStateReset();
    InputReset();
    RandomSeedSet(11);
    plat::BoxScriptClear();
    plat::BoxLogTake();
    plat::TranscriptCaptureSet(true);
    plat::TranscriptTake();
    blocksBefore = plat::MemBlockCount();
    ASSERT_TRUE(SurfaceCreate(nullptr, 0x80000000u, 24, 0, 0, W, H, nullptr, 0, &surface));
    surface.target = &target;
    DispAnchorInit(root, kRootAnchorCount);
    DispFillInit(&bgFill, 0, 0, 0, W, H, 24);
    DispObjInsertAfter(0, nullptr, root, &root[1], &bgFill);
    DispToneInit(&tone, kDispHidden, 0, 0, W, H, nullptr);
    DispObjInsertAfter(0, nullptr, root, &root[10], &tone);
    DispFillInit(&layer, 0x80FFFFFFu, 0, 0, W, H, 24);
    DispObjInsertAfter(0, nullptr, root, &root[10], &layer);
    ASSERT_TRUE(WipeSurfaceCreate(nullptr, 0, 0, W, H, 24, &wipe));
    wipe.target = &target;
    ASSERT_TRUE(WipePatternTableCreate(&patterns));
    SlotStageSet(SlotStage{&surface, root, ScreenDirtySet});
    ScreenFreezeStageSet(ScreenFreezeStage{&surface, root, &wipe, &patterns, nullptr});
    static int serial = 0;
    folder =
        plat::TempFolder() / ("kest_pictures_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
    std::filesystem::create_directories(folder);
    PictureSourceSet(nullptr, folder.string());
    PictureLoadInstall();
    AnchorsReset(W, H);
    SprtShowFnSet(SprtShow);
    BitmapSlotTableClear();
    SprtSlotTableClear();
    BGReset();
    BGHooks bg;
    bg.fill = &bgFill;
    bg.frozen = [] { return ScreenFreezeStateGet().frozen; };
    bg.redrawPending = [] { return ScreenFreezeStateGet().redrawPending; };
    bg.freeze = ScreenFreeze;
    bg.freezeFill = ScreenFreezeFill;
    bg.unfreeze = ScreenUnfreeze;
    bg.effectRun = [](int32_t e, int32_t t, uint32_t c, int keep) {
      ScreenEffectRun(nullptr, static_cast<uint32_t>(e), static_cast<uint32_t>(t), c, keep);
    };
    bg.moveAnchor = [](EngineHandle s, int32_t a) { return SprtMoveAnchor(s, 0, a, 0); };
    BGHooksSet(bg);
    ScreenCommandStageSet(ScreenCommandStage{&layer, &tone, nullptr, folder.string()});
    NameFormatsReset();
    SprtBatchClear();
    BodyCommandStateReset();
    BGNameRegistryClear();
    BGNameRegistryGet().flag = 0;
    CommandChainReset();
    for (auto table : {SpriteCommandCodeTable(), ScreenCommandCodeTable(), BackgroundCommandCodeTable(),
                       BodyCommandCodeTable(), BitmapCommandCodeTable()})
      for (const ScnCodeInfo& c : table) saved_.emplace_back(c.code, CommandHandlerGet(c.code));
    SpriteCommandsInstall();
    ScreenCommandsInstall();
    BackgroundCommandsInstall();
    BodyCommandsInstall();
    BitmapCommandsInstall();
    ASSERT_EQ(ScnInit(-1, 8192, 8, ScenarioCommandCallback), 1);
  }

  void TearDown() override {
    ScnExit();
    for (auto& [code, fn] : saved_) CommandHandlerSet(code, fn);  // other tests see the table as it was
    WarpRemove();
    for (int i = 0; i < kSprtSlotCount; ++i)
      if (SprtSlotAt(i)->kind != kSlotFree) SprtSlotRelease(nullptr, SprtSlotAt(i)->handle, 0, -2);
    BitmapSlotTableClear();
    SprtSlotTableClear();
    BGNameRegistryClear();
    SprtBatchClear();
    WipePatternTableFree(&patterns);
    WipeSurfaceDestroy(&wipe);
    DispObjRelease(&tone);
    DispObjRelease(&layer);
    DispObjRelease(&bgFill);
    EXPECT_EQ(plat::MemBlockCount(), blocksBefore);  // every picture, mask, map and pattern was freed
    BGHooksSet(BGHooks{});
    BGReset();
    ScreenFreezeStageSet(ScreenFreezeStage{});
    ScreenCommandStageSet(ScreenCommandStage{});
    SlotStageSet(SlotStage{});
    SlotPictureOpsSet(SlotPictureOps{});
    PictureSourceSet(nullptr, "");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    SprtShowFnSet(nullptr);
    SprtHandleQueryHookSet(nullptr);
    SurfaceDestroy(&surface);
    plat::TranscriptCaptureSet(false);
    CommandChainReset();
    EngineStateReset();
  }

  // Runs a command through the engine's dispatcher; answers the handler's answer, the result in r_.
  int Run(int32_t code, std::vector<ScnOperand> ops) {
    return cmdtest::CommandRun(code, std::move(ops), &r_);
  }
  // First lines of the boxes shown since the last call.
  std::vector<std::string> Boxes() { return cmdtest::BoxFirstLines(); }
  // Writes NAME.BMP, a solid 24-bit w x h picture of `colour` (0x00RRGGBB), and with a mask value
  // NAMEM.BMP, a grey 8-bit mask picture of that value.
  void Picture(const std::string& name, int w, int h, uint32_t colour, int maskValue = -1) {
    BitmapImage pic;
    ASSERT_EQ(BitmapCreate(kBitmapFill | colour, 24, w, h, nullptr, 0, &pic), 1);
    ASSERT_EQ(BitmapBmpSave(&pic, folder / (name + ".BMP")), 1);
    BitmapFree(&pic);
    if (maskValue < 0) return;
    PaletteEntry grey[256];
    for (int i = 0; i < 256; ++i) grey[i] = PaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    ASSERT_EQ(BitmapCreate(kBitmapFill | static_cast<uint32_t>(maskValue), 8, w, h, grey, 256, &pic), 1);
    ASSERT_EQ(BitmapBmpSave(&pic, folder / (name + "M.BMP")), 1);
    BitmapFree(&pic);
  }
  // The surface pixel and the presented pixel (x, y), 0x00RRGGBB.
  uint32_t Px(int x, int y) const { return testsup::SurfaceRgb(surface, x, y); }
  uint32_t Shown(int x, int y) const { return target.Rgb(x, y); }
  DispObj* Obj(int32_t handle) {
    SprtSlot* s = SprtSlotGet(static_cast<EngineHandle>(handle));
    return s ? &s->obj : nullptr;
  }

  plat::ScopedVirtualClock clock{1000};
  std::filesystem::path folder;
  size_t blocksBefore = 0;
  ScreenSurface surface;
  SampleTarget target{W, H};
  DispObj root[kRootAnchorCount];
  DispObj bgFill, tone, layer;
  WipeSurface wipe;
  WipePatternTable patterns;
  int32_t r_ = 0;
  std::vector<std::pair<int32_t, ScnHostCallback>> saved_;
};

}  // namespace pictest
