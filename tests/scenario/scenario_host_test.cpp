// The scenario host's life cycle on assembled scenarios: the registration run at decoder set-up, the run
// gate and transcript, each run's own default message window, the tear-down in its order (also after a
// scenario error), run abort, and the read-log written at shutdown.
#include "scenario/scenario_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "graphics/background.h"
#include "graphics/bitmap_slots.h"
#include "graphics/display_list.h"
#include "graphics/sprite_slots.h"
#include "lib/ex2asm.h"
#include "lib/fake_window.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "scenario/array_commands.h"
#include "scenario/cmd_chain.h"
#include "scenario/message_commands.h"
#include "scenario/read_log.h"
#include "scenario/system_save.h"
#include "shell/glyph_font.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/startup_config.h"
#include "support/captures.h"
#include "support/command_test.h"
#include "support/temp_folder.h"

namespace {

using namespace zek;
namespace fs = std::filesystem;

// Codes of engine families not built here, used for test commands.
constexpr int32_t kProbe = 0x101, kFail = 0x313, kAbort = 0x314, kWhiteBG = 0x500, kBody = 0x600;
// What the run end sends, as the engine's commands would see it.
constexpr int32_t kEndCodes[] = {0x400, 0x102, 0x402, 0x409, 0x40D, 0x401};

std::vector<std::string> g_log;
uint32_t g_defaultDuringRun = 0;
uint32_t g_currentDuringRun = 0;

int Probe(plat::Window*, int32_t, int32_t, ScnOperand*, int32_t*) {
  g_defaultDuringRun = MessageWindowDefaultGet();
  g_currentDuringRun = MessageCurrentWindowGet();
  g_log.push_back("probe");
  return 1;
}
constexpr auto Fail = cmdtest::FailingHandler;
int Abort(plat::Window*, int32_t, int32_t, ScnOperand*, int32_t*) {
  Engine().runAbort = true;
  return 1;
}
int WhiteBG(plat::Window* w, int32_t, int32_t, ScnOperand*, int32_t*) {
  BGNameSet(w, 33, ".WHITE", 0);
  return 1;
}
int Body(plat::Window* w, int32_t, int32_t, ScnOperand*, int32_t*) {
  return SprtSlotAlloc(w, 4, 1) != 0 ? 1 : 0;
}
int EndRecorder(plat::Window*, int32_t code, int32_t count, ScnOperand* ops, int32_t*) {
  std::string s = std::to_string(code);
  for (int32_t i = 0; i < count; ++i) {
    int32_t v = 0;
    ScnValueGet(&v, ops[i]);
    s += " " + std::to_string(v);
  }
  g_log.push_back(s);
  return 1;
}
int RunStartHook(plat::Window*) {
  g_log.push_back("start");
  return 1;
}
int RunEndHook(plat::Window*) {
  g_log.push_back("end");
  return 1;
}
int g_gateAnswer = 1;
std::vector<std::string> g_gated;
int Gate(plat::Window*, const char* file) {
  g_gated.push_back(file);
  return g_gateAnswer;
}

class ScenarioHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cmdtest::ScenarioStateFresh();
    ScenarioHostReset();
    MessageCommandsReset();
    SystemSaveReset();
    ArrayCommandsReset();
    MessageWindowTableClear();
    SprtSlotTableClear();
    BitmapSlotTableClear();
    BGReset();
    DispAnchorInit(root_, 32);
    MessageStage stage;
    stage.rootList = root_;
    MessageStageSet(stage);
    SlotStage slots;
    slots.rootList = root_;
    SlotStageSet(slots);
    MessageWindowPagesInstall();
    plat::BoxScriptClear();
    plat::BoxLogTake();
    plat::TranscriptCaptureSet(true);
    plat::TranscriptTake();
    g_log.clear();
    g_gated.clear();
    g_gateAnswer = 1;
    g_defaultDuringRun = 0;
    dir_ = testsup::TestFolderMake("kest_host_");
    StartupConfigGet().settingsFolder = dir_;
    ScenarioHostFileSourceSet(&files_);
    ScenarioGameHooks hooks;
    hooks.runStart = RunStartHook;
    hooks.runEnd = RunEndHook;
    ScenarioGameHooksSet(hooks);
    const std::pair<int32_t, ScnHostCallback> handlers[] = {
        {kProbe, Probe}, {kFail, Fail}, {kAbort, Abort}, {kWhiteBG, WhiteBG}, {kBody, Body}};
    for (const auto& [code, fn] : handlers) {
      saved_.emplace_back(code, CommandHandlerGet(code));
      CommandHandlerSet(code, fn);
    }
    for (int32_t c : kEndCodes) saved_.emplace_back(c, CommandHandlerGet(c));
  }
  void TearDown() override {
    ScnExit();
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) CommandHandlerSet(it->first, it->second);
    for (auto& s : MessageWindowTableGet().slots)
      if (s.handle) MessageWindowFree(nullptr, s.handle);
    ScenarioHostReset();
    MessageCommandsReset();
    CommandChainReset();
    ReadLogStateReset();
    SystemSaveReset();
    MessageStageSet(MessageStage{});
    SlotStageSet(SlotStage{});
    SprtSlotTableClear();
    BGReset();
    StartupConfigGet().settingsFolder.clear();
    plat::TranscriptCaptureSet(false);
    EngineStateReset();
    fs::remove_all(dir_);
  }
  void Add(const std::string& name, const std::string& source) {
    auto r = kesttools::Ex2Assemble(source);
    ASSERT_TRUE(r.ok) << r.error;
    files_.Add(name, r.bytes, 1);
  }
  // Host start-up and decoder set-up with the game's numbers.
  int Start() {
    if (ScenarioHostInit() != 1) return 0;
    return ScenarioDecoderInit(&window_, 1, 8192, 8, nullptr, 2048, 256, 2048, 0, 21, 152);
  }
  // The transcript's run lines (boxes have lines of their own).
  static std::vector<std::string> RunLines() { return testsup::TranscriptRunLines(); }
  std::vector<std::string> BoxTexts() { return testsup::BoxTexts(); }

  DispObj root_[32];
  MemoryFileSource files_;
  std::vector<std::pair<int32_t, ScnHostCallback>> saved_;  // handlers the test replaced
  kesttools::FakeWindow window_;
  fs::path dir_;
};

TEST_F(ScenarioHostTest, DecoderSetupRunsTheRegistrationWithTheGameSizes) {
  Add("\\ZD\\REGIST", ".entry s\ns:: MOV int[0], 7\nEND 3\n");
  EXPECT_EQ(Start(), 1);
  EXPECT_TRUE(ScnReady());
  EXPECT_EQ(SystemSaveLayoutGet().blockSize, 5064u);
  // The registration's common data stays in the machine for the scenes after it.
  EXPECT_EQ(ScnCommonArea()[0], 7);
  EXPECT_EQ(RunLines(), std::vector<std::string>{"run \\ZD\\REGIST"});
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ScenarioHostTest, TheMachineRequiresTheGamesInstructionSet) {
  struct Case {
    const char* isa;
    int result;
  } cases[] = {{"-1", 1}, {"0x30001", 1}, {"0x30002", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.isa);
    Add("\\ZD\\REGIST", std::string(".isa ") + c.isa + "\n.entry s\ns:: END\n");
    EXPECT_EQ(Start(), c.result);
    EXPECT_EQ(BoxTexts().size(), c.result ? 0u : 1u);  // the machine's error report
    ScnExit();
  }
}

TEST_F(ScenarioHostTest, TheGateSkipsARunWithoutABoxOrATranscriptLine) {
  Add("\\ZD\\REGIST", ".entry s\ns:: END\n");
  Add("A", ".entry s\ns:: 0x101\nEND\n");
  ScenarioRunGateSet(Gate);
  EXPECT_EQ(Start(), 1);
  g_gateAnswer = 0;
  int32_t exitValue = 5;
  EXPECT_EQ(ScenarioRun(&window_, "A", nullptr, &exitValue), 0);
  EXPECT_EQ(g_gated, (std::vector<std::string>{"\\ZD\\REGIST", "A"}));
  EXPECT_EQ(RunLines(), std::vector<std::string>{"run \\ZD\\REGIST"});
  EXPECT_TRUE(g_log.empty()) << "neither the run nor its set-up and tear-down happened";
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ScenarioHostTest, ARunHasItsOwnDefaultWindowAndEndsInOrder) {
  Add("\\ZD\\REGIST", ".entry s\ns:: END\n");
  Add("A", ".entry s\ns:: 0x101\nEND 4\n");
  ASSERT_EQ(Start(), 1);
  for (int32_t c : kEndCodes) CommandHandlerSet(c, EndRecorder);
  int32_t exitValue = 0;
  EXPECT_EQ(ScenarioRun(&window_, "A", nullptr, &exitValue), 1);
  EXPECT_EQ(exitValue, 4);
  EXPECT_EQ(g_log, (std::vector<std::string>{"start", "probe", "1024", "end", "258", "1026", "1033", "1037",
                                             "1025 0 500"}));
  EXPECT_NE(g_defaultDuringRun, 0u);
  EXPECT_EQ(MessageWindowDefaultGet(), 0u) << "the run's own window is freed";
  EXPECT_EQ(MessageWindowCountFree(), kMessageWindowCount);
  // The set-up forbade skipping through the window.
  EXPECT_EQ(window_.SentCommands(), std::vector<uint32_t>{1301});
  EXPECT_EQ(RunLines(), (std::vector<std::string>{"run \\ZD\\REGIST", "run A"}));
}

TEST_F(ScenarioHostTest, ADefaultWindowThatWasThereStays) {
  Add("\\ZD\\REGIST", ".entry s\ns:: END\n");
  Add("A", ".entry s\ns:: 0x101\nEND\n");
  ASSERT_EQ(Start(), 1);
  // A window made before the run, as the game's layout makes its main window.
  plat::FontSpec spec;
  spec.height = -16;
  spec.face = plat::Sjis("ＭＳ ゴシック");
  FontRec* font = nullptr;
  ASSERT_EQ(FontCreate(nullptr, &font, spec, 16, 16), 1);
  const uint32_t existing =
      MessageWindowCreate(&window_, 0x10, 0, 0x8000, 0xFFFFFF, 0, 0, 400, 640, 80, font, kMsgNoBackdrop);
  ASSERT_EQ(MessageWindowDefaultGet(), existing);
  // Chosen as the current window or not (the game's layout never chooses it), the run uses it and
  // makes no window of its own.
  for (const bool chosen : {true, false}) {
    SCOPED_TRACE(chosen ? "chosen" : "default only");
    MessageCurrentWindowSet(chosen ? existing : 0);
    g_defaultDuringRun = g_currentDuringRun = 0;
    EXPECT_EQ(ScenarioRun(&window_, "A", nullptr, nullptr), 1);
    EXPECT_EQ(g_defaultDuringRun, existing);
    EXPECT_EQ(g_currentDuringRun, existing);
    EXPECT_EQ(MessageRunWindowGet(), 0u);
    EXPECT_EQ(MessageWindowDefaultGet(), existing);
    EXPECT_EQ(MessageCurrentWindowGet(), existing);
  }
  MessageWindowFree(nullptr, existing);
  FontDestroy(&font);
}

TEST_F(ScenarioHostTest, AfterAScenarioErrorEverythingIsBackToItsDefaults) {
  Add("\\ZD\\REGIST", ".entry s\ns:: END\n");
  Add("A", ".entry s\ns:: 0x500\n0x600\n0x101\n0x313\n0x101\nEND\n");
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(ScenarioRun(&window_, "A", nullptr, nullptr), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"start", "probe", "end"})) << "the run stopped at 0x313";
  EXPECT_EQ(BoxTexts().size(), 1u) << "the machine's report only: no box for the unbuilt end commands";
  EXPECT_EQ(MessageWindowDefaultGet(), 0u);
  EXPECT_EQ(BGInfoGet().name, ".rgb0,0,0");
  EXPECT_EQ(BGInfoGet().colour, 0u);
  EXPECT_EQ(SprtSlotCount(4), 0) << "bodies released";
}

TEST_F(ScenarioHostTest, RunAbortEndsAtTheNextInstructionAndIsClearedAfterwards) {
  Add("\\ZD\\REGIST", ".entry s\ns:: END\n");
  Add("A", ".entry s\ns:: 0x314\n0x101\nEND 9\n");
  Add("B", ".entry s\ns:: 0x101\nEND 2\n");
  ASSERT_EQ(Start(), 1);
  int32_t exitValue = -1;
  EXPECT_EQ(ScenarioRun(&window_, "A", nullptr, &exitValue), 1);
  EXPECT_EQ(exitValue, 0);
  EXPECT_FALSE(Engine().runAbort.load());
  EXPECT_EQ(g_log, (std::vector<std::string>{"start", "end"}));
  g_log.clear();
  EXPECT_EQ(ScenarioRun(&window_, "B", nullptr, &exitValue), 1);
  EXPECT_EQ(exitValue, 2);
  EXPECT_EQ(g_log, (std::vector<std::string>{"start", "probe", "end"}));
}

TEST_F(ScenarioHostTest, AFailedRunStartReportsAndRunsNothing) {
  Add("\\ZD\\REGIST", ".entry s\ns:: END\n");
  Add("A", ".entry s\ns:: 0x101\nEND\n");
  ASSERT_EQ(Start(), 1);
  MessageWindowDefaultsGet().width = 2;  // narrower than a character: the window cannot be made
  EXPECT_EQ(ScenarioRun(&window_, "A", nullptr, nullptr), 0);
  const auto boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find(plat::Sjis("シナリオデコーダの初期化ができませんでした。")), std::string::npos);
  EXPECT_EQ(g_log, std::vector<std::string>{"end"}) << "no run, but the tear-down";
  EXPECT_EQ(RunLines(), std::vector<std::string>{"run \\ZD\\REGIST"});
}

TEST_F(ScenarioHostTest, StartUpAndShutdownCallTheGameAndKeepTheReadLog) {
  static int inits = 0, exits = 0;
  inits = exits = 0;
  ScenarioGameHooks hooks;
  hooks.init = [] { return ++inits, 1; };
  hooks.exit = [](plat::Window*) { ++exits; };
  ScenarioGameHooksSet(hooks);
  Add("\\ZD\\REGIST", ".entry s\ns:: NOP\nEND\n");
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(inits, 1);
  ScenarioHostExit(&window_);
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(fs::exists(dir_ / kReadLogFileName));
  EXPECT_FALSE(ReadLogIsOpen());
}

}  // namespace
