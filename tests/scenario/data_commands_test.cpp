// Data-path and debug commands: 0xA00's kinds and its table of handles (0xA01 and 0xA02 refuse others,
// 0xA02 never reads past the block), the version text, the debug print's checked formatter, DebugDisp's
// text, and the file-time query.
#include "scenario/data_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/errors.h"
#include "platform/files.h"
#include "platform/memblock.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "scenario/cmd_chain.h"
#include "shell/startup_config.h"

namespace {

using namespace zek;
namespace fs = std::filesystem;

ScnOperand Num(int32_t v) {
  ScnOperand o;
  o.code = 0x07;
  o.value = v;
  return o;
}
ScnOperand Str(const char* s) {
  ScnOperand o;
  o.code = kScnOperandEngineString;
  o.ptr = const_cast<char*>(s);
  return o;
}

class DataCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartupConfigReset();
    DataCommandsReset();
    DataCommandsInstall();
    EngineStateReset();
    plat::BoxScriptClear();
    plat::BoxLogTake();
    dir_ = fs::temp_directory_path() / ("kest_datacmd_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    DataCommandsReset();
    StartupConfigReset();
    EngineStateReset();
    plat::BoxLogTake();
    fs::remove_all(dir_);
  }
  int Run(int32_t code, std::vector<ScnOperand> ops) {
    r_ = 12345;
    return ScenarioCommandExec(nullptr, code, static_cast<int32_t>(ops.size()), ops.data(), &r_);
  }
  std::vector<std::string> Warnings() {
    std::vector<std::string> out;
    for (const auto& b : plat::BoxLogTake()) out.push_back(b.textSjis.substr(0, b.textSjis.find('\n')));
    return out;
  }
  fs::path dir_;
  int32_t r_ = 0;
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
    const char* s;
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

TEST_F(DataCommandsTest, FileTime) {
  uint64_t t = 0;
  EXPECT_EQ(ScenarioFileTimeGet(dir_ / "NONE.EX2", &t), 0);
  ASSERT_TRUE(plat::FileWriteAtomic(dir_ / "A.EX2", std::vector<uint8_t>{1}));
  EXPECT_EQ(ScenarioFileTimeGet(dir_ / "A.EX2", &t), 1);
  EXPECT_NE(t, 0u);
}

}  // namespace
