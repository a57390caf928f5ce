// Report box formats with the scenario position, trace lines, name-code builders and handle tests.
#include "scenario/cmd_handler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/errors.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "scenario/cmd_names.h"

namespace {

using namespace zek;
using plat::Sjis;

// The engine flags, box log, name formats, scenario error and sprite hook are shared by the whole
// process, so the fixture resets them around each test.
class CmdHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineStateReset();
    plat::BoxScriptClear();
    // Throws away records left by an earlier test, so OneBox counts only what this test shows.
    plat::BoxLogTake();
    NameFormatsReset();
    ScnErrorSet(0);
  }
  void TearDown() override {
    NameFormatsReset();
    // SpriteHandleTests starts by expecting answers without a hook, so an installed one must not
    // outlive its test.
    SprtHandleQueryHookSet(nullptr);
  }
  // Taking the log also empties it, so each call covers only the boxes shown since the last one. A
  // wrong count fails without stopping the test, and the blank record keeps an empty log from
  // being indexed.
  plat::BoxRecord OneBox() {
    auto boxes = plat::BoxLogTake();
    EXPECT_EQ(boxes.size(), 1u);
    return boxes.empty() ? plat::BoxRecord{} : boxes[0];
  }
};

TEST_F(CmdHandlerTest, BoxFormats) {
  // Outside a run the position is empty and the line -1.
  const std::string pos = "FILE ()\nLINE -1";
  const std::string warnTitle = AppTitle() + Sjis(" エラー");
  const std::string infoTitle = AppTitle() + Sjis(" 情報");

  ScnErrorSet(kScnErrRegister);
  EXPECT_EQ(ScenarioErrorBox(nullptr), 1);
  auto b = OneBox();
  EXPECT_EQ(b.textSjis, Sjis("演算スタックがオーバーしています。") + "\n\n" + pos);
  EXPECT_EQ(b.titleSjis, warnTitle);
  EXPECT_EQ(b.icon, plat::BoxIcon::Warning);
  EXPECT_EQ(b.buttons, plat::BoxButtons::Ok);

  // The error set above is still current and gives the same text. The extra value follows the
  // position, in decimal and as eight hex digits: 300 is 0x12C.
  ScenarioErrorReport(nullptr, 300);
  EXPECT_EQ(OneBox().textSjis,
            Sjis("演算スタックがオーバーしています。") + "\n\n" + pos + "\n300 (0x0000012C)");

  CommandWarningBox(nullptr, 20480, "T");
  EXPECT_EQ(OneBox().textSjis, "T\n\n20480 (0x00005000)\n\n" + pos);

  // This format ends with the given path instead of the scenario position, and -1 shows its 32-bit
  // pattern in hex.
  InternalErrorBox(nullptr, -1, kCommandLayerPath, "X");
  EXPECT_EQ(OneBox().textSjis, "X\n\n-1 (0xFFFFFFFF)\n..\\user\\ex0sys\\ex0dec2");

  ScenarioValueInfoBox(nullptr, 7, "V");
  b = OneBox();
  EXPECT_EQ(b.textSjis, "V\n\n7 (0x00000007)\n\n" + pos);
  EXPECT_EQ(b.titleSjis, infoTitle);
  EXPECT_EQ(b.icon, plat::BoxIcon::Info);

  ScenarioInfoBox(nullptr, "I");
  EXPECT_EQ(OneBox().textSjis, "I\n\n" + pos);

  InvalidIdBox(nullptr, "MessageOut", 0x40010009, 55);
  EXPECT_EQ(OneBox().textSjis, "MessageOut" + Sjis("\n\nID 値が不正です。\n\n") + pos + "\n0x40010009,55");

  // A text with printf directives is shown as it stands.
  CommandWarningBox(nullptr, 1, "%s%n");
  EXPECT_EQ(OneBox().textSjis.substr(0, 4), "%s%n");
}

TEST_F(CmdHandlerTest, TraceLinesOnlyWithTraceOn) {
  DebugTraceRingCreate();
  NullIdReport("SprtDisp");
  // The ring exists but the test has set no flags yet, so the report must leave the write index at
  // 0.
  EXPECT_EQ(DebugTraceRingGet()->next, 0u);
  Engine().flags = kEngineTraceLines | kEngineDebugMode;
  NullIdReport("SprtDisp");
  BlankIdReport("BGLoad");
  TraceLineReport("hello");
  DebugTraceRing* ring = DebugTraceRingGet();
  ASSERT_NE(ring, nullptr);
  EXPECT_STREQ(ring->lines[0], "FILE ()   -1:SprtDisp NULL ID receive.");
  EXPECT_STREQ(ring->lines[1], "FILE ()   -1:BGLoad Blank ID receive.");
  EXPECT_STREQ(ring->lines[2], "FILE ()   -1:hello");
  DebugTraceRingFree();
}

TEST_F(CmdHandlerTest, NameBuilders) {
  // Code -1 gives an empty name for backgrounds, BGM and SE but NameCodeErr for bodies and
  // sprites. Numbers are padded to four digits, five for voices, and longer ones are not cut:
  // 99999 stays whole.
  struct Case {
    std::string (*make)(plat::Window*, int32_t);
    int32_t code;
    const char* name;
  } cases[] = {
      {BGNameMake, -1, ""},
      {BGNameMake, -2, "NameCodeErr"},
      {BGNameMake, 12, "BG0012"},
      {BodyNameMake, -1, "NameCodeErr"},
      {BodyNameMake, 3, "ST0003"},
      {BitmapNameMake, 4, "SP0004"},
      {SprtNameMake, -1, "NameCodeErr"},
      {SprtNameMake, 99999, "SP99999"},
      {BgmNameMake, -1, ""},
      {BgmNameMake, 7, "BGM0007"},
      {VoiceNameMake, 12, "VO00012"},
      {VoiceNameMake, -5, "NameCodeErr"},
      {SENameMake, -1, ""},
      {SENameMake, 120, "SE0120"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.make(nullptr, c.code), c.name);
  }
  // Formats: only one number conversion is accepted.
  EXPECT_TRUE(NameFormatSet(NameKind::SE, "se_%03d.x%%"));
  // The width pads 5 to 005 and the doubled percent sign comes out as one.
  EXPECT_EQ(SENameMake(nullptr, 5), "se_005.x%");
  EXPECT_FALSE(NameFormatSet(NameKind::SE, "%s"));
  EXPECT_FALSE(NameFormatSet(NameKind::SE, "%d%d"));
  EXPECT_FALSE(NameFormatSet(NameKind::SE, "SE"));
  EXPECT_EQ(SENameMake(nullptr, 5), "se_005.x%");  // refused formats leave the old one

  // An unset format reads a data-block string; outside the block: the error box and NameCodeErr.
  EXPECT_TRUE(NameFormatSet(NameKind::BG, ""));
  // With BG's format empty, the code is a byte offset into this 64-byte block: 10 finds the string
  // copied there, and 64 is the first offset outside.
  ASSERT_EQ(ScnInit(-1, 64, 2, nullptr), 1);
  std::strcpy(reinterpret_cast<char*>(ScnDataBlock()) + 10, "PIC");
  EXPECT_EQ(BGNameMake(nullptr, 10), "PIC");
  // Empties the log so the single box counted below can only come from offset 64.
  plat::BoxLogTake();
  EXPECT_EQ(BGNameMake(nullptr, 64), "NameCodeErr");
  EXPECT_EQ(plat::BoxLogTake().size(), 1u);
  std::memset(ScnDataBlock() + 60, 'x', 4);  // no NUL before the end: cut at the block's end
  EXPECT_EQ(BGNameMake(nullptr, 60), "xxxx");
  ScnExit();
}

TEST_F(CmdHandlerTest, SpriteHandleTests) {
  EXPECT_EQ(SprtHandleIsBody(0x20010004, 0), 0);  // no sprite slots installed
  // The hook returns 1 for a handle it knows, after filling in kind and group; the comma
  // expressions assign both and then yield that 1. Kind 4 counts as a body, kind 1 as a
  // background.
  SprtHandleQueryHookSet([](uint32_t h, int* kind, int* group) {
    if (h == 0x20010004) return *kind = 4, *group = 3, 1;
    if (h == 0x20020005) return *kind = 1, *group = 0, 1;
    return 0;
  });
  EXPECT_EQ(SprtHandleIsBody(0x20010004, 0), 1);
  // Group 0 accepts a body of any group; another number must equal the body's own, here 3.
  EXPECT_EQ(SprtHandleIsBody(0x20010004, 3), 1);
  EXPECT_EQ(SprtHandleIsBody(0x20010004, 2), 0);
  EXPECT_EQ(SprtHandleIsBody(0x20020005, 0), 0);
  EXPECT_EQ(SprtHandleIsBG(0x20020005), 1);
  EXPECT_EQ(SprtHandleIsBG(0x20010004), 0);
  EXPECT_EQ(SprtHandleIsBG(0x10020005), 0);  // a bitmap handle
  EXPECT_EQ(SprtHandleIsBG(0x20020105), 0);  // index above 255
}

}  // namespace
