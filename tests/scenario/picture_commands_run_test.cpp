// The picture commands by their assembler names in an assembled scenario run on the machine.
#include <gtest/gtest.h>

#include "lib/ex2asm.h"
#include "lib/fake_window.h"
#include "picture_stage.h"

namespace {

using namespace pictest;

// Scenarios are assembled into an in-memory file source and run by the machine on the PictureStage
// surface, so one test covers command names, dispatch and the resulting pixels together.
class PictureRunTest : public PictureStage {
 protected:
  void SetUp() override {
    PictureStage::SetUp();
    ScenarioFileSourceSet(&files_);
  }
  void TearDown() override {
    // The source is unset while files_ still exists, so no pointer to it outlives the fixture.
    ScenarioFileSourceSet(nullptr);
    PictureStage::TearDown();
  }
  void Add(const std::string& name, const std::string& source) {
    kesttools::Ex2AsmOptions opt;
    // The assembler learns names such as BGSet from these tables, the same five whose handlers the
    // stage installs.
    for (auto t : {SpriteCommandCodeTable(), ScreenCommandCodeTable(), BackgroundCommandCodeTable(),
                   BodyCommandCodeTable(), BitmapCommandCodeTable()})
      opt.extraNames.push_back(t);
    auto r = kesttools::Ex2Assemble(source, opt);
    ASSERT_TRUE(r.ok) << r.error;
    files_.Add(name, r.bytes, 1);
  }
  MemoryFileSource files_;
  kesttools::FakeWindow window_;
};

TEST_F(PictureRunTest, ScenarioByNames) {
  Picture("BG0003", W, H, 0x203040);
  Picture("SP0004", 8, 8, 0xFF00FF);
  Picture("ST0005", 16, 20, 0x00FFFF);
  Add("MAIN", R"(
.entry start
start:
  BGSet 11, 3
  SprtSetupXY 4, 2, 2, 0, 5, 0
  MOV r10, r0
  SprtDisp r10, 1, 100
  SprtMove r10, 20, 10, 100
  BodyLCR 200, 53, 5
  ScreenEffectNow 0, 100
  ScreenQuake 4, 4, 3, 10
  ToneShow 255, 255, 255
  ToneHide
  ScreenFlash 255, 255, 255
  SprtIsDisp r10
  MOV r11, r0
  END
)");
  int32_t exitValue = 0;
  ASSERT_EQ(ScnRun(&window_, "MAIN", nullptr, &exitValue), 1);
  EXPECT_TRUE(Boxes().empty());
  // r11 holds the answer of SprtIsDisp, copied from r0.
  EXPECT_EQ(ScnRegisters()[11], 1);
  // The 8 x 8 sprite moved to (20, 10) covers x 20 to 27 and y 10 to 17, so this pixel is just
  // inside.
  EXPECT_EQ(Px(21, 11), 0xFF00FFu);
  EXPECT_EQ(Px(25, 30), 0x00FFFFu);
  EXPECT_EQ(Px(1, 1), 0x203040u);
  EXPECT_EQ(Shown(21, 11), 0xFF00FFu);
  std::vector<std::string> lines = plat::TranscriptTake();
  // Lines beginning with "run " are dropped, leaving the picture commands' own entries.
  std::erase_if(lines, [](const std::string& l) { return l.rfind("run ", 0) == 0; });
  EXPECT_EQ(lines, (std::vector<std::string>{"bg BG0003", "effect 267"}));
}

}  // namespace
