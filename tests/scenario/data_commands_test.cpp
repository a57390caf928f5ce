// Data-path and debug commands: 0xA00's kinds and its table of handles (0xA01 and 0xA02 refuse others,
// 0xA02 never reads past the block), the version text, the debug print's checked formatter, DebugDisp's
// text, and the file-time query.
#include "scenario/data_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/errors.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "platform/memblock.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "scenario/cmd_chain.h"
#include "shell/startup_config.h"
#include "support/command_test.h"

namespace {

using namespace zek;
namespace fs = std::filesystem;

using cmdtest::Num;
using cmdtest::Str;

class DataCommandsTest : public cmdtest::CommandTest {
 protected:
  void SetUp() override {
    StartupConfigReset();
    DataCommandsReset();
    DataCommandsInstall();
    EngineStateReset();
    plat::BoxScriptClear();
    plat::BoxLogTake();
    dir_ = cmdtest::TestFolderMake("kest_datacmd_");
  }
  void TearDown() override {
    DataCommandsReset();
    StartupConfigReset();
    EngineStateReset();
    plat::BoxLogTake();
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(DataCommandsTest, DataBlocksAreTrackedFromLoadToFree) {
  StartupConfigGet().looseFolders[kArcSetSe] = dir_.string();
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
  ASSERT_TRUE(plat::FileWriteAtomic(dir_ / "RAW.BIN", bytes));

  // A kind outside 1-5 warns, gives 0 and the run goes on; one operand stops it.
  ASSERT_EQ(Run(0xA00, {Num(6), Str("RAW.BIN")}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_EQ(Warnings(), std::vector<std::string>{plat::Sjis("与えられた数値が範囲外です。")});
  EXPECT_EQ(Run(0xA00, {Num(5)}), 0);

  const size_t blocks = plat::MemBlockCount();
  ASSERT_EQ(Run(0xA00, {Num(5), Str("raw.bin")}), 1);
  const plat::MemId block = static_cast<plat::MemId>(r_);
  ASSERT_NE(block, 0u);
  EXPECT_TRUE(DataBlockIsLive(block));
  EXPECT_EQ(plat::MemSize(block), bytes.size());

  // A handle 0xA00 did not give out is refused by 0xA01 and 0xA02 (nothing freed).
  const plat::MemId other = plat::MemAlloc(16);
  ASSERT_EQ(Run(0xA01, {Num(static_cast<int32_t>(other))}), 1);
  ASSERT_EQ(Run(0xA02, {Num(static_cast<int32_t>(other)), Num(16)}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_EQ(Warnings().size(), 2u);
  EXPECT_EQ(plat::MemSize(other), 16u);
  plat::MemFree(other);

  // 0xA02 with a size beyond the block reads only the block (not a picture: no bitmap, no overrun).
  ASSERT_EQ(Run(0xA02, {Num(static_cast<int32_t>(block)), Num(INT_MAX)}), 1);
  EXPECT_EQ(r_, 0);
  plat::BoxLogTake();

  ASSERT_EQ(Run(0xA01, {Num(static_cast<int32_t>(block))}), 1);
  EXPECT_FALSE(DataBlockIsLive(block));
  EXPECT_EQ(plat::MemBlockCount(), blocks);
  ASSERT_EQ(Run(0xA01, {Num(static_cast<int32_t>(block))}), 1);  // twice: refused, not freed again
  EXPECT_EQ(Warnings(), std::vector<std::string>{plat::Sjis("ハンドル操作でエラーが起こりました。")});
}

TEST_F(DataCommandsTest, VersionTextIsCut) {
  const std::string longText(300, 'v');
  ASSERT_EQ(Run(0xFFFB, {Str(longText.c_str())}), 1);
  EXPECT_EQ(r_, 1);
  EXPECT_EQ(VersionTextGet(), std::string(255, 'v'));
  EXPECT_EQ(Run(0xFFFB, {}), 0);
}

TEST_F(DataCommandsTest, CheckedFormatter) {
  struct Arg {
    bool isString;
    int32_t v;
    const char* s = nullptr;
  };
  struct Case {
    const char* format;
    std::vector<Arg> args;
    const char* want;
  } cases[] = {
      {"a=%d b=%5i c=%-4u| %%", {{false, -3}, {false, 42}, {false, 7}}, "a=-3 b=   42 c=7   | %"},
      {"%x %08X %#x %c", {{false, 255}, {false, 0xBEEF}, {false, 16}, {false, 'Z'}}, "ff 0000BEEF 0x10 Z"},
      {"[%s][%.2s][%6s]", {{true, 0, "abc"}, {true, 0, "abc"}, {true, 0, "ab"}}, "[abc][ab][    ab]"},
      // Conversions we do not take, and conversions without an argument, stand as written.
      {"%n %p %f %ld %*d", {}, "%n %p %f %ld %*d"},
      {"%d %d", {{false, 1}}, "1 %d"},
      {"%99999d", {{false, 1}}, "%99999d"},  // a width beyond three digits
      {"%u", {{false, -1}}, "4294967295"},
  };
  for (const Case& c : cases) {
    FormatArgs args;
    args.count = static_cast<int>(c.args.size());
    args.ctx = const_cast<std::vector<Arg>*>(&c.args);
    args.intArg = [](void* ctx, int i, int32_t* v) {
      const auto& a = (*static_cast<std::vector<Arg>*>(ctx))[static_cast<size_t>(i)];
      *v = a.v;
      return !a.isString;
    };
    args.strArg = [](void* ctx, int i, std::string* v) {
      const auto& a = (*static_cast<std::vector<Arg>*>(ctx))[static_cast<size_t>(i)];
      if (a.isString) *v = a.s;
      return a.isString;
    };
    std::string out;
    ASSERT_TRUE(DebugFormat(c.format, args, &out)) << c.format;
    EXPECT_EQ(out, c.want) << c.format;
  }
  // A conversion whose operand cannot be read as it says fails the print.
  FormatArgs bad;
  bad.count = 1;
  bad.intArg = [](void*, int, int32_t*) { return false; };
  std::string out;
  EXPECT_FALSE(DebugFormat("%d", bad, &out));
}

TEST_F(DataCommandsTest, DebugPrintOnlyInDebugModeAndDebugDispText) {
  ASSERT_EQ(Run(0xFFFE, {Str("%d"), Num(5)}), 1);
  EXPECT_EQ(r_, 2);  // the operand count, nothing printed outside debug mode

  ASSERT_EQ(Run(0xFFFF, {Num(10), Str("abc")}), 1);
  EXPECT_EQ(r_, 2);
  const auto boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].titleSjis, AppTitle() + " DebugDisp");
  EXPECT_EQ(boxes[0].textSjis.substr(0, 21), "10(0x0A)  \n,\"abc\"\n\n\nF");
}

TEST_F(DataCommandsTest, DebugPrintLinesInDebugMode) {
  Engine().flags = kEngineDebugMode | kEngineTraceLines;
  ASSERT_EQ(DebugTraceRingCreate(), 1);
  auto last = [] {
    DebugTraceRing* ring = DebugTraceRingGet();
    const std::string line = ring->lines[(ring->next + 255) % 256];
    return line.substr(line.find(':') + 1);
  };
  ASSERT_EQ(Run(0xFFFE, {}), 1);
  EXPECT_EQ(last(), "(Nothing)");
  ASSERT_EQ(Run(0xFFFE, {Str("n=%03d s=%s %%n"), Num(7), Str("ab")}), 1);
  EXPECT_EQ(r_, 3);
  EXPECT_EQ(last(), "n=007 s=ab %n");
  ASSERT_EQ(Run(0xFFFE, {Num(26), Str("x")}), 1);
  EXPECT_EQ(last(), "26(0x01A)  x");
  DebugTraceRingFree();
}

TEST_F(DataCommandsTest, NumberInputDialog) {
  plat::DialogScriptsClear();
  // Default 5, range 1 to 3: 7 shows 3 and the dialog stays open; Cancel gives the default.
  plat::DialogScriptPush([](plat::Dialog& d) {
    EXPECT_EQ(d.TextGet(710), "5");
    d.Type(710, "7");
    d.Click(plat::kDlgOk);
    EXPECT_FALSE(d.Ended());
    EXPECT_EQ(d.TextGet(710), "3");
    d.Click(plat::kDlgCancel);
  });
  ASSERT_EQ(Run(0xFFFA, {Num(5), Num(1), Num(3)}), 1);
  EXPECT_EQ(r_, 5);
  // Without a range any number is taken; no number keeps the dialog open.
  plat::DialogScriptPush([](plat::Dialog& d) {
    d.Type(710, "abc");
    d.Click(plat::kDlgOk);
    EXPECT_FALSE(d.Ended());
    d.Type(710, "-12");
    d.Click(plat::kDlgOk);
  });
  ASSERT_EQ(Run(0xFFFA, {Num(4)}), 1);
  EXPECT_EQ(r_, -12);
  ASSERT_EQ(Run(0xFFFA, {}), 1);  // no script: cancelled, the default 0
  EXPECT_EQ(r_, 0);
}

TEST_F(DataCommandsTest, FileTime) {
  uint64_t t = 0;
  EXPECT_EQ(ScenarioFileTimeGet(dir_ / "NONE.EX2", &t), 0);
  ASSERT_TRUE(plat::FileWriteAtomic(dir_ / "A.EX2", std::vector<uint8_t>{1}));
  EXPECT_EQ(ScenarioFileTimeGet(dir_ / "A.EX2", &t), 1);
  EXPECT_NE(t, 0u);
}

// The open-file request in debug mode: chosen-file names, the dialog over the loose scenario folder, the
// drive-letter warning, a folder that climbs out, and the questions when no file is chosen.
TEST_F(DataCommandsTest, DebugModeFileSelect) {
  Engine().flags = kEngineDebugMode;
  fs::create_directories(dir_ / "SUB");
  ASSERT_TRUE(plat::FileWriteAtomic(dir_ / "SUB" / "PICK.EX2", std::vector<uint8_t>{7, 8, 9}));
  StartupConfigGet().looseFolders[kArcSetScenario] = dir_.string();
  MemoryFileSource source;
  source.Add("PLAIN", {1, 2}, 5);
  ScenarioFileSourceSet(&source);
  plat::FileDialogScriptClear();
  plat::FileDialogLogTake();
  auto request = [&](const char* name, ScnFileRequest* req) {
    *req = ScnFileRequest{};
    std::strncpy(req->name, name, sizeof req->name - 1);
    ScnOperand op;
    op.code = kScnOperandRecord;
    op.ptr = req;
    int32_t r = 0;
    return ScenarioCommandExec(nullptr, kScnRequestFile, 1, &op, &r);
  };
  ScnFileRequest req;

  // A name that is found needs no dialog.
  ASSERT_EQ(request("PLAIN", &req), 1);
  EXPECT_TRUE(plat::FileDialogLogTake().empty());
  plat::MemFree(req.block);

  // ".SEL(" with a drive letter: warned and dropped; the chosen file is read, its name kept relative.
  plat::FileDialogScriptPush(fs::path("SUB/PICK.EX2"));
  ASSERT_EQ(request(".sel(C:\\SUB\\PICK)", &req), 1);
  EXPECT_STREQ(req.name, "SUB\\PICK.EX2");
  ASSERT_NE(req.block, 0u);
  EXPECT_EQ(plat::MemSize(req.block), 3u);
  plat::MemFree(req.block);
  auto log = plat::FileDialogLogTake();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].titleSjis, "File Select");
  EXPECT_EQ(log[0].suggestedSjis, "SUB\\PICK.EX2");
  EXPECT_EQ(log[0].folder, dir_);
  auto boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].textSjis.substr(0, 10),
            plat::Sjis("シナリオファイルの指定でドライブ文字は無視されます。").substr(0, 10));

  // A folder that climbs out is dropped; a file outside the tree cannot be chosen. Cancel, then the quit
  // question answered No shows the dialog again; nothing scripted then: the request fails.
  plat::FileDialogScriptPush(fs::path("../OUT.EX2"));
  ASSERT_EQ(request(".SEL(..\\..\\OUT)", &req), 0);
  log = plat::FileDialogLogTake();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].suggestedSjis, "OUT.EX2");
  boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].textSjis.find(plat::Sjis("終了してよろしいですか")), std::string::npos);

  // A name not found: the dialog; cancelled and the quit question answered Yes gives 0.
  plat::FileDialogScriptPush(std::nullopt);
  plat::BoxScriptPush(plat::BoxAnswer::Yes);
  EXPECT_EQ(request("MISSING", &req), 0);
  EXPECT_EQ(plat::FileDialogLogTake().size(), 1u);
  EXPECT_EQ(plat::BoxLogTake().size(), 1u);

  // Outside debug mode such names are looked up like any other.
  Engine().flags = 0;
  EXPECT_EQ(request(".SELECT", &req), 0);
  EXPECT_TRUE(plat::FileDialogLogTake().empty());
  ScenarioFileSourceSet(nullptr);
}

}  // namespace
