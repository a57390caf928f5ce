// Assembled scenarios run through the whole command chain (machine, host callback, dispatcher) with a
// recording host: read-log marks, skip mode over read text, click and cancel jumps, unknown codes,
// failing commands, quitting, and the notifications.
#include "scenario/cmd_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/archive.h"
#include "base/engine_state.h"
#include "base/input.h"
#include "lib/ex2asm.h"
#include "lib/fake_window.h"
#include "lib/fpx_writer.h"
#include "lib/pack_writer.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scenario/array_commands.h"
#include "scenario/cmd_handler.h"
#include "scenario/read_log.h"
#include "scenario/scn_machine.h"
#include "support/captures.h"
#include "support/command_test.h"
#include "support/temp_folder.h"

namespace {

using namespace zek;
namespace fs = std::filesystem;

// What the recording host saw.
std::vector<std::string> g_messages;  // "text:skip" or "text:stop"
std::vector<int32_t> g_codes;         // every code the game dispatcher was given

// Test commands installed on codes of families that are not built here.
constexpr int32_t kMsg = 0x100, kClickJumpSet = 0x302, kCancelJumpSet = 0x310, kPressLeft = 0x311,
                  kPressRight = 0x312, kFail = 0x313, kQuit = 0x314;

int MessageRecorder(plat::Window*, int32_t, int32_t count, ScnOperand* ops, int32_t*) {
  const char* s = count >= 1 ? ScnStringGet(ops[0]) : nullptr;
  if (!s) return 0;
  // What a message's click wait would do: pass at once when the player (or skip mode) advances.
  g_messages.push_back(std::string(s) + (SkipCheck() ? ":skip" : ":stop"));
  return 1;
}
int JumpSetter(plat::Window*, int32_t code, int32_t count, ScnOperand* ops, int32_t*) {
  int32_t v = 0;
  if (count < 1 || ScnValueGet(&v, ops[0]) != 1) return 0;
  (code == kClickJumpSet ? CommandJumpsGet().clickJump : CommandJumpsGet().cancelJump) = v;
  return 1;
}
int Press(plat::Window*, int32_t code, int32_t, ScnOperand*, int32_t*) {
  ButtonDownRecord(code == kPressLeft ? kButtonLeft : kButtonRight);
  return 1;
}
constexpr auto Failing = cmdtest::FailingHandler;
int Quitting(plat::Window*, int32_t, int32_t, ScnOperand*, int32_t*) {
  Engine().quit = true;
  return 1;
}
int RecordingGame(plat::Window* w, int32_t code, int32_t count, ScnOperand* ops, int32_t* result) {
  g_codes.push_back(code);
  return ScenarioCommandExec(w, code, count, ops, result);
}

class CmdChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cmdtest::ScenarioStateFresh();
    ArrayCommandsReset();
    plat::BoxScriptClear();
    plat::BoxLogTake();
    g_messages.clear();
    g_codes.clear();
    dir_ = testsup::TestFolderMake("kest_chain_");
    ReadLogFolderSet(dir_);
    ASSERT_EQ(ReadLogOpen(), 1);
    ScenarioFileSourceSet(&files_);
    ScenarioGameDispatcherSet(RecordingGame);
    CommandHandlerSet(kMsg, MessageRecorder);
    CommandHandlerSet(kClickJumpSet, JumpSetter);
    CommandHandlerSet(kCancelJumpSet, JumpSetter);
    CommandHandlerSet(kPressLeft, Press);
    CommandHandlerSet(kPressRight, Press);
    CommandHandlerSet(kFail, Failing);
    CommandHandlerSet(kQuit, Quitting);
    ASSERT_EQ(ScnInit(-1, 8192, 8, ScenarioCommandCallback), 1);
  }
  void TearDown() override {
    ScnExit();
    for (int32_t c : {kMsg, kClickJumpSet, kCancelJumpSet, kPressLeft, kPressRight, kFail, kQuit})
      CommandHandlerSet(c, nullptr);
    CommandChainReset();
    ReadLogStateReset();
    InputReset();
    EngineStateReset();
    fs::remove_all(dir_);
  }
  void Add(const std::string& name, const std::string& source, uint64_t time = 1) {
    kesttools::Ex2AsmOptions opt;
    opt.extraNames.push_back(ArrayCommandCodeTable());
    auto r = kesttools::Ex2Assemble(source, opt);
    ASSERT_TRUE(r.ok) << r.error;
    files_.Add(name, r.bytes, time);
  }
  int Run(const char* name, int32_t* exitValue = nullptr) {
    int32_t ex = 0;
    const int r = ScnRun(&window_, name, nullptr, &ex);
    if (exitValue) *exitValue = ex;
    return r;
  }
  std::vector<std::string> BoxFirstLines() { return testsup::BoxTexts(); }  // the whole texts

  MemoryFileSource files_;
  kesttools::FakeWindow window_;
  fs::path dir_;
};

TEST_F(CmdChainTest, SkipModePassesOnlyReadTextAndTheLogSurvivesAWrite) {
  Add("MAIN", R"(
.entry start
start:
  0x100 "one"
  JNZ int[0], @later
  END
later:
  0x100 "new"
  END
)");
  SkipEnableSet(1);
  SkipStopAtUnreadSet(&window_, 1);
  SkipReadAdvanceSet(&window_, 1);
  SkipModeSet(&window_, 1);

  ASSERT_EQ(Run("MAIN"), 1);
  EXPECT_EQ(g_messages, (std::vector<std::string>{"one:stop"}));
  // Marked: the message and the jump that ran; not END, which ended the run.
  EXPECT_EQ(ReadLogBitGet(0, 0), 1);
  EXPECT_EQ(ReadLogBitGet(0, 1), 1);
  EXPECT_EQ(ReadLogBitGet(0, 2), 0);
  EXPECT_EQ(ReadLogBitGet(0, 3), 0);

  ASSERT_EQ(ReadLogClose(1), 1);
  ASSERT_EQ(ReadLogOpen(), 1);
  g_messages.clear();
  window_.sent.clear();
  reinterpret_cast<int32_t*>(ScnCommonArea())[0] = 1;  // take the branch to the new text
  ASSERT_EQ(Run("main"), 1);
  EXPECT_EQ(g_messages, (std::vector<std::string>{"one:skip", "new:stop"}));
  // Allowed at the read text, forbidden at the unread one: each notice once.
  EXPECT_EQ(window_.SentCommands(), (std::vector<uint32_t>{1300, 1301}));

  // A rebuilt file (new time) loses its marks.
  Add("MAIN",
      "\n.entry start\nstart:\n  0x100 \"one\"\n  JNZ int[0], @later\n  END\nlater:\n  0x100 \"new\"\n  "
      "END\n",
      2);
  g_messages.clear();
  ASSERT_EQ(Run("MAIN"), 1);
  EXPECT_EQ(g_messages, (std::vector<std::string>{"one:stop", "new:stop"}));
}

TEST_F(CmdChainTest, NestedFileNotificationsDoNotMoveTheMark) {
  // The file call and return change the current read-log row while they run; each instruction is
  // still marked in the row and at the index it started with.
  Add("MAIN", ".entry s\ns:\n  NOP\n  NOP\n  CALLF \"SUB\"\n  END\n");
  Add("SUB", ".entry s\ns:\n  NOP\n  NOP\n  NOP\n  0x100 \"s\"\n  RETF\n");
  ASSERT_EQ(Run("MAIN"), 1);
  EXPECT_EQ(g_messages, (std::vector<std::string>{"s:stop"}));
  EXPECT_EQ(ReadLogEntryCount(), 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadLogBitGet(0, i), 1) << "MAIN " << i;
  EXPECT_EQ(ReadLogBitGet(0, 3), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadLogBitGet(1, i), 1) << "SUB " << i;
}

TEST_F(CmdChainTest, ClickJumpSkipsTheInstructionAndHappensOnce) {
  Add("MAIN", R"(
.entry start
start:
  0x302 @target
  0x100 "a"
  0x311
  0x100 "b"
  END
target:
  0x100 "t"
  0x311
  0x100 "u"
  END
)");
  ASSERT_EQ(Run("MAIN"), 1);
  EXPECT_EQ(g_messages, (std::vector<std::string>{"a:stop", "t:stop", "u:stop"}));
  // The instruction the jump replaced is not marked read; those that ran are.
  EXPECT_EQ(ReadLogBitGet(0, 2), 1);
  EXPECT_EQ(ReadLogBitGet(0, 3), 0);
  EXPECT_EQ(ReadLogBitGet(0, 5), 1);
  EXPECT_EQ(ReadLogBitGet(0, 7), 1);
  // The run left its files: positions were reset with the file change.
  EXPECT_EQ(CommandJumpsGet().clickJump, -1);
  EXPECT_EQ(CommandJumpsGet().savedReturn, -1);
}

TEST_F(CmdChainTest, CancelJumpUsesTheRightButton) {
  Add("MAIN", R"(
.entry start
start:
  0x310 @cancel
  0x311
  0x100 "left does not cancel"
  0x312
  0x100 "skipped"
  END
cancel:
  0x100 "cancelled"
  END
)");
  ASSERT_EQ(Run("MAIN"), 1);
  EXPECT_EQ(g_messages, (std::vector<std::string>{"left does not cancel:stop", "cancelled:stop"}));
}

TEST_F(CmdChainTest, UnknownAndUnbuiltCodesWarnAndTheRunGoesOn) {
  Add("MAIN", R"(
.entry start
start:
  0x5000
  0x400 1, 2
  0x100 "after"
  END
)");
  ASSERT_EQ(Run("MAIN"), 1);
  EXPECT_EQ(g_messages, (std::vector<std::string>{"after:stop"}));
  const auto boxes = BoxFirstLines();
  ASSERT_EQ(boxes.size(), 2u);
  const std::string text = plat::Sjis("未定義の命令が呼ばれました。\nコードはコマンドコードです。");
  EXPECT_EQ(boxes[0].substr(0, text.size() + 22), text + "\n\n20480 (0x00005000)\n\n");
  EXPECT_NE(boxes[0].find("LINE 4"), std::string::npos);
  EXPECT_NE(boxes[1].find("1024 (0x00000400)"), std::string::npos);
}

TEST_F(CmdChainTest, FailingCommandStopsTheRunUnmarked) {
  Add("MAIN", ".entry s\ns:\n  0x100 \"x\"\n  0x313\n  0x100 \"never\"\n  END\n");
  ASSERT_EQ(Run("MAIN"), 0);
  EXPECT_EQ(g_messages, (std::vector<std::string>{"x:stop"}));
  EXPECT_EQ(ReadLogBitGet(0, 0), 1);
  EXPECT_EQ(ReadLogBitGet(0, 1), 0);
  // The machine's report of the stop.
  const auto boxes = BoxFirstLines();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind(ScnErrorText(0), 0), 0u);
  EXPECT_NE(g_codes.end(), std::find(g_codes.begin(), g_codes.end(), kScnNoteError));
}

TEST_F(CmdChainTest, UnreadableOperandShowsTheMachineTextAndStops) {
  Add("MAIN", ".entry s\ns:\n  0x320 0, r300\n  0x100 \"never\"\n  END\n");
  ASSERT_EQ(Run("MAIN"), 0);
  EXPECT_TRUE(g_messages.empty());
  const auto boxes = BoxFirstLines();
  ASSERT_GE(boxes.size(), 1u);
  const std::string text = plat::Sjis("演算スタックがオーバーしています。") + "\n\nFILE (MAIN)\nLINE 3";
  EXPECT_EQ(boxes[0], text);
}

TEST_F(CmdChainTest, QuitAnswersEveryInstructionWithEnd) {
  Add("MAIN", ".entry s\ns:\n  0x314\n  0x100 \"never\"\n  END 5\n");
  int32_t ex = -7;
  ASSERT_EQ(Run("MAIN", &ex), 1);
  EXPECT_EQ(ex, 0);
  EXPECT_TRUE(g_messages.empty());
  EXPECT_EQ(ReadLogBitGet(0, 0), 0);
}

// A run that starts while the quit or run-abort flag is set still loads its file (the request is
// never answered with END), then ends at its first instruction; a file that cannot be loaded gives 0
// with the loader's own report.
TEST_F(CmdChainTest, RunStartedWhileQuittingLoadsItsFileAndEndsAtOnce) {
  Add("MAIN", ".entry s\ns:\n  0x100 \"never\"\n  END 5\n");
  for (std::atomic<bool>* flag : {&Engine().quit, &Engine().runAbort}) {
    SCOPED_TRACE(flag == &Engine().quit ? "quit" : "run abort");
    *flag = true;
    g_codes.clear();
    int32_t ex = -7;
    EXPECT_EQ(Run("MAIN", &ex), 1);
    EXPECT_EQ(ex, 0);
    EXPECT_TRUE(g_messages.empty());
    EXPECT_TRUE(BoxFirstLines().empty());
    EXPECT_EQ(std::count(g_codes.begin(), g_codes.end(), kScnRequestFile), 1);
    EXPECT_EQ(std::count(g_codes.begin(), g_codes.end(), kScnNoteFileEnter), 2);

    EXPECT_EQ(Run("NOPE", &ex), 0);
    const auto boxes = BoxFirstLines();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(ScnErrorText(kScnErrFileNotFound), 0), 0u);
    *flag = false;
  }
}

TEST_F(CmdChainTest, ArrayCommandsAndNotificationsThroughTheChain) {
  Add("MAIN", R"(
.entry s
s:
  ArraySet 0, 3, 1, 2
  ArrayRotateLeft 0
  MOV r5, r0
  ArrayValue 0, 2
  MOV r6, r0
  StrCompareNoCase "Abc", "aBC"
  MOV r7, r0
  EOC 7
)");
  ASSERT_EQ(Run("MAIN"), 1);
  EXPECT_EQ(ScnRegisters()[5], 3);
  EXPECT_EQ(ScnRegisters()[6], 3);
  EXPECT_EQ(ScnRegisters()[7], 0);
  // The end-of-code marker with an operand shows its value in an information box.
  const auto boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, plat::BoxIcon::Info);
  EXPECT_EQ(boxes[0].textSjis.rfind(plat::Sjis("HLT が呼ばれました。") + "\n\n7 (0x00000007)", 0), 0u);
  // The game dispatcher saw the file request, the file becoming current and the run leaving it.
  EXPECT_EQ(g_codes.front(), kScnRequestFile);
  EXPECT_EQ(std::count(g_codes.begin(), g_codes.end(), kScnNoteFileEnter), 2);
  EXPECT_EQ(std::count(g_codes.begin(), g_codes.end(), kScnNoteEndOfCode), 1);
}

TEST_F(CmdChainTest, MissingFileAndFolderSource) {
  EXPECT_EQ(Run("NOPE"), 0);
  plat::BoxLogTake();
  auto r = kesttools::Ex2Assemble(".entry s\ns:\n  0x100 \"from disk\"\n  END\n");
  ASSERT_TRUE(r.ok) << r.error;
  fs::create_directories(dir_ / "ZD");
  ASSERT_TRUE(plat::FileWriteAtomic(dir_ / "ZD" / "boot.ex2", r.bytes));
  FolderFileSource folder(dir_);
  ScenarioFileSourceSet(&folder);
  EXPECT_EQ(Run("..\\outside"), 0);  // never outside the folder
  EXPECT_EQ(Run("\\ZD\\BOOT"), 1);
  EXPECT_EQ(g_messages, (std::vector<std::string>{"from disk:stop"}));
  ScenarioFileSourceSet(&files_);
}

TEST_F(CmdChainTest, DataFileSourceLoadsFromPacksAndCompressedFiles) {
  auto boot = kesttools::Ex2Assemble(".entry s\ns:\n  0x100 \"from the pack\"\n  END\n");
  auto next = kesttools::Ex2Assemble(".entry s\ns:\n  0x100 \"compressed\"\n  END\n");
  ASSERT_TRUE(boot.ok && next.ok);
  kesttools::FpxSpec packed;
  kesttools::FpxEntrySpec e;
  e.type = 2;
  e.method = 0x02;
  e.data = next.bytes;
  packed.entries.push_back(e);
  kesttools::PackWriter pack;
  ASSERT_TRUE(pack.Add("\\ZD\\BOOT.EX2", boot.bytes));
  ASSERT_TRUE(pack.Add("\\ZD\\NEXT.FZI", *kesttools::FpxWrite(packed)));
  ASSERT_TRUE(pack.Write(dir_ / "KSXA00.FZP"));
  const std::string path = (dir_ / "KSXA00.FZP").string();
  std::unique_ptr<ArcSet> set;
  ASSERT_EQ(ArcSetOpen(1, &path, &set), -1);
  DataFileSource source(set.get(), "");
  ScenarioFileSourceSet(&source);
  EXPECT_EQ(Run("\\ZD\\BOOT"), 1);
  EXPECT_EQ(Run("\\ZD\\NEXT"), 1);
  EXPECT_EQ(g_messages, (std::vector<std::string>{"from the pack:stop", "compressed:stop"}));
  plat::BoxScriptPush(plat::BoxAnswer::Cancel);
  EXPECT_EQ(Run("\\ZD\\MISSING"), 0);  // the loader's warning box, then no file
  ScenarioFileSourceSet(&files_);
  ArcSetClose(set.get());
}

int g_choiceClears = 0;

TEST_F(CmdChainTest, PendingSoundRoutesMessageOutAndFileChangeResetsState) {
  Add("MAIN", ".entry s\ns:\n  0x100 \"plain\"\n  0x311\n  0x100 \"voiced\"\n  END\n");
  // 0x311 here marks a message sound pending, as the sound commands do.
  CommandHandlerSet(kPressLeft, [](plat::Window*, int32_t, int32_t, ScnOperand*, int32_t*) {
    MessageSoundPendingSet(1);
    return 1;
  });
  MessageOutSoundHandlerSet([](plat::Window*, int32_t, int32_t count, ScnOperand* ops, int32_t*) {
    g_messages.push_back(std::string("sound:") + ScnStringGet(ops[0]));
    return 1;
  });
  g_choiceClears = 0;
  ChoiceClearHookSet([] { ++g_choiceClears; });
  CommandJumpsGet().clickJump = 5;  // left from an earlier run: cleared when the file becomes current
  ASSERT_EQ(Run("MAIN"), 1);
  EXPECT_EQ(g_messages, (std::vector<std::string>{"plain:stop", "sound:voiced"}));
  EXPECT_EQ(g_choiceClears, 2);  // entering the file and leaving it
  EXPECT_EQ(MessageSoundPendingGet(), 0);
  EXPECT_EQ(CommandJumpsGet().clickJump, -1);
  MessageOutSoundHandlerSet(nullptr);
  ChoiceClearHookSet(nullptr);
}

TEST(CmdTableTest, EngineCodesAndFlatTable) {
  int n = 0;
  for (int32_t c = 0; c <= 0x10000; ++c) n += ScenarioCommandIsEngineCode(c) ? 1 : 0;
  // 204 codes: 199 commands and the five notifications the dispatcher handles.
  for (int32_t c = kScnNoteError; c <= kScnNoteUnknown; ++c) n += ScenarioCommandIsEngineCode(c) ? 1 : 0;
  EXPECT_EQ(n, 204);
  EXPECT_FALSE(ScenarioCommandIsEngineCode(0x109));
  EXPECT_FALSE(ScenarioCommandIsEngineCode(0x5000));
  EXPECT_FALSE(CommandHandlerSet(0x109, Failing));
  EXPECT_EQ(CommandHandlerGet(0x320), &ArrayCommand);
  EXPECT_EQ(CommandHandlerGet(0x32B), &StringCompareCommand);
}

}  // namespace
