// Background commands 0x500-0x515 and the background-name registry.
#include "scenario/background_commands.h"

#include <gtest/gtest.h>

#include <cstring>

#include "picture_stage.h"

namespace {

using namespace pictest;

std::vector<std::pair<int32_t, int32_t>>& FlagCalls() {
  static std::vector<std::pair<int32_t, int32_t>> v;
  return v;
}
int FakeFlag(plat::Window*, int32_t, int32_t count, ScnOperand* ops, int32_t*) {
  int32_t a = 0, b = 0;
  if (count == 2 && ScnValueGet(&a, ops[0]) == 1 && ScnValueGet(&b, ops[1]) == 1)
    FlagCalls().emplace_back(a, b);
  return 1;
}

class BackgroundCommandsTest : public PictureStage {
 protected:
  void SetUp() override {
    PictureStage::SetUp();
    saved303_ = CommandHandlerGet(0x303);
    CommandHandlerSet(0x303, FakeFlag);
    FlagCalls().clear();
    Picture("BG0001", W, H, 0x336699);
    Picture("BG0002", 32, 24, 0xCC0000);
  }
  void TearDown() override {
    CommandHandlerSet(0x303, saved303_);
    PictureStage::TearDown();
  }
  ScnHostCallback saved303_ = nullptr;
};

TEST_F(BackgroundCommandsTest, RegistryFoldsCaseOnlyWhileOn) {
  ASSERT_EQ(Run(0x512, {Str("bg0002"), Num(7)}), 1);
  EXPECT_EQ(r_, 1);
  ASSERT_EQ(Run(0x500, {Num(33), Str("BG0002")}), 1);  // the registry is off
  EXPECT_TRUE(FlagCalls().empty());
  ASSERT_EQ(Run(0x515, {Num(1)}), 1);
  EXPECT_EQ(r_, 0);
  ASSERT_EQ(Run(0x500, {Num(11), Num(2)}), 1);  // by code: BG0002
  EXPECT_EQ(FlagCalls(), (std::vector<std::pair<int32_t, int32_t>>{{7, 1}}));
  ASSERT_EQ(Run(0x500, {Num(11), Str("Bg0001")}), 1);  // not registered
  EXPECT_EQ(FlagCalls().size(), 1u);
  // Another flag value warns and counts as 1.
  ASSERT_EQ(Run(0x515, {Num(5)}), 1);
  EXPECT_EQ(BGNameRegistryGet().flag, 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{plat::Sjis("パラメータが不正です。")}));
}

TEST_F(BackgroundCommandsTest, GrowthRebuildsTheNamePointers) {
  std::vector<std::string> names;
  for (int i = 0; i < 23; ++i) names.push_back("picture_name_" + std::to_string(i));
  for (size_t i = 0; i < names.size(); ++i)
    ASSERT_EQ(Run(0x512, {Str(names[i].c_str()), Num(int32_t(i))}), 1);
  const BGNameRegistry& reg = BGNameRegistryGet();
  EXPECT_EQ(reg.used, 23);
  EXPECT_EQ(reg.capacity, 30);
  EXPECT_EQ(reg.textCapacity % 128, 0);
  EXPECT_GE(reg.textCapacity, reg.textUsed);
  for (int i = 0; i < reg.used; ++i) {
    const BGNameEntry& e = reg.entries[static_cast<size_t>(i)];
    EXPECT_EQ(e.name, reg.text.data() + e.offset);
    std::string upper = names[static_cast<size_t>(i)];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_STREQ(e.name, upper.c_str());
  }
  // Growing the text buffer by hand keeps the names and moves the pointers with it.
  ASSERT_EQ(Run(0x511, {Num(4096)}), 1);
  EXPECT_EQ(reg.textCapacity, 4096);
  for (int i = 0; i < reg.used; ++i)
    EXPECT_EQ(reg.entries[static_cast<size_t>(i)].name,
              reg.text.data() + reg.entries[static_cast<size_t>(i)].offset);
  // Shrinking below what is used warns; sizes that cannot be had warn without changing anything (the
  // entry size is computed in 64 bits, so a huge count cannot wrap to a small one).
  ASSERT_EQ(Run(0x510, {Num(3)}), 1);
  ASSERT_EQ(Run(0x510, {Num(0x7FFFFFFF)}), 1);
  ASSERT_EQ(Run(0x511, {Num(0x7FFFFFFF)}), 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{plat::Sjis("与えられた数値が範囲外です。"),
                                               plat::Sjis("メモリ管理でエラーが起りました。"),
                                               plat::Sjis("メモリ管理でエラーが起りました。")}));
  EXPECT_EQ(reg.capacity, 30);
  EXPECT_EQ(reg.textCapacity, 4096);
  // -1 empties the registry and frees both buffers.
  ASSERT_EQ(Run(0x510, {Num(-1)}), 1);
  EXPECT_EQ(r_, 23);
  EXPECT_EQ(reg.used, 0);
  EXPECT_TRUE(reg.entries.empty());
  EXPECT_TRUE(reg.text.empty());
  ASSERT_EQ(Run(0x513, {}), 1);
  EXPECT_EQ(r_, 0);
}

TEST_F(BackgroundCommandsTest, NamesStopAtTheTerminator) {
  // A lone lead byte at the end is no character: the stored name stops before it.
  ASSERT_EQ(BGNameRegistryAdd("ab\x82", 3), 1);
  const BGNameRegistry& reg = BGNameRegistryGet();
  EXPECT_STREQ(reg.entries[0].name, "AB");
  EXPECT_EQ(reg.textUsed, 3);
  // Double-byte characters keep both bytes, and their trail bytes are not folded.
  ASSERT_EQ(BGNameRegistryAdd("\x82\x61x", 4), 1);
  EXPECT_STREQ(reg.entries[1].name, "\x82\x61X");
  BGNameRegistryGet().flag = 1;
  EXPECT_EQ(BGNameHook(nullptr, "aB\x82"), 1);
  EXPECT_EQ(BGNameHook(nullptr, "\x82\x41X"), 0);
  EXPECT_EQ(FlagCalls(), (std::vector<std::pair<int32_t, int32_t>>{{3, 1}}));
}

TEST_F(BackgroundCommandsTest, SameNameMovesOnlyAndTransitionsAreTranscribed) {
  ASSERT_EQ(Run(0x500, {Num(11), Num(2)}), 1);
  const EngineHandle bg = static_cast<EngineHandle>(r_);
  ASSERT_NE(SprtSlotGet(bg), nullptr);
  EXPECT_EQ(Obj(r_)->rect.left, 0);
  EXPECT_EQ(Px(1, 1), 0xCC0000u);
  // The same picture with a new anchor: the same sprite, moved.
  ASSERT_EQ(Run(0x500, {Num(55), Num(-1)}), 1);
  EXPECT_EQ(static_cast<EngineHandle>(r_), bg);
  EXPECT_EQ(Obj(r_)->rect.left, W - 32);
  EXPECT_EQ(Px(W - 1, H - 1), 0xCC0000u);
  // Through red (effect 3) to the other picture: its transition code and its name are transcribed.
  ASSERT_EQ(Run(0x501, {Num(11), Num(1), Num(3), Num(200), Num(-1), Num(1), Num(255), Num(0), Num(0)}), 1);
  EXPECT_NE(static_cast<EngineHandle>(r_), bg);
  EXPECT_EQ(Px(5, 5), 0x336699u);
  EXPECT_EQ(Shown(5, 5), 0x336699u);
  EXPECT_FALSE(ScreenFreezeStateGet().frozen);
  EXPECT_EQ(plat::TranscriptTake(),
            (std::vector<std::string>{"bg BG0002", "bg BG0002", "effect 258", "bg BG0001"}));
  // The seen bits of the codes are marked through the system save (none here); no box either way.
  EXPECT_TRUE(Boxes().empty());
  // An effect number without a code warns and runs code 0.
  ASSERT_EQ(Run(0x501, {Num(11), Num(2), Num(40), Num(50)}), 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{plat::Sjis("与えられた数値が範囲外です。")}));
  std::vector<std::string> lines = plat::TranscriptTake();
  std::erase_if(lines, [](const std::string& l) { return l.rfind("box ", 0) == 0; });
  EXPECT_EQ(lines, (std::vector<std::string>{"effect 0", "bg BG0002"}));
  EXPECT_EQ(Run(0x501, {Num(11), Num(2), Num(0)}), 0);
}

TEST_F(BackgroundCommandsTest, BitmapBackgroundAndBadHandle) {
  ASSERT_EQ(Run(0x500, {Num(11), Num(1)}), 1);
  const EngineHandle before = static_cast<EngineHandle>(r_);
  ASSERT_EQ(Run(0x503, {Num(11), Num(0x10010005)}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_NE(plat::BoxLogTake().at(0).textSjis.find("BGBitmapSet"), std::string::npos);
  EXPECT_EQ(BGHandleGet(), before);
  const EngineHandle bmp = BitmapSlotCreate(nullptr, 0, 0, kSlotScenario, "BG0002", 0);
  ASSERT_EQ(Run(0x503, {Num(11), Num(static_cast<int32_t>(bmp))}), 1);
  EXPECT_EQ(static_cast<EngineHandle>(r_), BGHandleGet());
  ASSERT_EQ(Run(0x503, {}), 1);
  EXPECT_EQ(static_cast<EngineHandle>(r_), bmp);
  EXPECT_EQ(Px(1, 1), 0xCC0000u);
  BitmapSlotRelease(bmp);
  // The default background is stored cut to 63 bytes.
  const std::string longName(80, 'Q');
  ASSERT_EQ(Run(0x505, {Num(22), Str(longName.c_str())}), 1);
  EXPECT_EQ(std::string(ScenarioDefaultBGNameGet()), std::string(63, 'Q'));
  EXPECT_EQ(ScenarioDefaultBGAnchorGet(), 22);
  ScenarioDefaultBGSet(33, ".rgb0,0,0");
}

}  // namespace
