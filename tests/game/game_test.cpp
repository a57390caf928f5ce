// The game module: its settings block (defaults, the -1..13 rule, another version), the stage size from
// "_BGBASE", the screen set-up's menu commands, the scene table and the scenes' runs, and the command
// dispatcher (unknown and unbuilt codes, the reserved codes, the exit question, quitting).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "game/game_config.h"
#include "game/game_dispatch.h"
#include "game/game_module.h"
#include "game/game_scenes.h"
#include "game/game_settings.h"
#include "game/game_state.h"
#include "game/message_layout.h"
#include "game_scenario_files.h"
#include "graphics/background.h"
#include "graphics/bitmap_slots.h"
#include "graphics/display_list.h"
#include "graphics/picture_load.h"
#include "graphics/sprite_slots.h"
#include "lib/bmp_writer.h"
#include "lib/ex2asm.h"
#include "lib/fake_window.h"
#include "map/map_info.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "scenario/array_commands.h"
#include "scenario/cmd_chain.h"
#include "scenario/message_commands.h"
#include "scenario/read_log.h"
#include "scenario/scenario_host.h"
#include "scenario/system_save.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/settings_file.h"
#include "shell/shell_hooks.h"
#include "shell/startup_config.h"
#include "support/captures.h"
#include "support/engine_fresh.h"
#include "support/temp_folder.h"

namespace {

using namespace kest;
namespace fs = std::filesystem;

// ---- Settings block ----

std::vector<uint8_t> StoredBlock(int32_t version, int32_t attr,
                                 const std::vector<std::pair<int, int32_t>>& actions) {
  // Builds a block from the defaults and then changes it. skipUnread is set to 0, the opposite of
  // its default, so a test can tell whether the block was read or refused.
  GameSettings s = GameSettingsDefaults();
  s.version = version;
  s.textAttr = attr;
  s.skipUnread = 0;
  std::vector<uint8_t> b = GameSettingsBytes(s);
  // The actions are written into the finished bytes, action i at 52 + 4 * i (action 5 at byte 72),
  // so values outside the allowed range can be tried without passing through the settings
  // structure.
  for (auto [i, a] : actions) plat::StoreU32(b.data() + 52 + 4 * i, static_cast<uint32_t>(a));
  return b;
}

TEST(GameSettings, DefaultsWithoutAValidBlock) {
  // A full block whose version is 1. Its attribute, skipUnread and first action all differ from
  // the defaults, so any of them being taken over would show.
  const std::vector<uint8_t> other = StoredBlock(1, 1796, {{0, 5}});
  // Shorter than the 184 bytes of a full block.
  const std::vector<uint8_t> shortBlock(100, 0);
  for (const std::vector<uint8_t>* b : {&other, &shortBlock}) {
    const GameSettings s = GameSettingsParse(b->data(), b->size());
    EXPECT_EQ(s.skipUnread, 1);
    EXPECT_EQ(s.textAttr, kMenuAttrShadow);
    EXPECT_EQ(s.face, plat::Sjis("ＭＳ ゴシック"));
    EXPECT_EQ(s.actions[0], -1);
    EXPECT_EQ(s.actions[12], 3);
    EXPECT_EQ(s.actions[13], 12);
    EXPECT_EQ(s.actions[19], 1);
    EXPECT_EQ(s.actions[30], 12);
  }
}

TEST(GameSettings, StoredActionsOutsideTheRangeBecomeNone) {
  // Covers both edges: -1 and 13 are kept, while -2 and 14 just outside become -1, as does the
  // largest positive number.
  const std::pair<int32_t, int32_t> cases[] = {{-2, -1}, {-1, -1}, {0, 0},
                                               {13, 13}, {14, -1}, {0x7FFFFFFF, -1}};
  for (auto [stored, read] : cases) {
    const std::vector<uint8_t> b = StoredBlock(2, 1796, {{5, stored}});
    const GameSettings s = GameSettingsParse(b.data(), b.size());
    EXPECT_EQ(s.actions[5], read) << stored;
    EXPECT_EQ(s.textAttr, 1796);
    EXPECT_EQ(s.skipUnread, 0);
  }
}

TEST(GameSettings, BytesAreTheDocumentedLayout) {
  GameSettings s = GameSettingsDefaults();
  s.face = std::string(40, 'A');  // cut to 31 bytes and a terminator
  s.allFonts = 1;
  const std::vector<uint8_t> b = GameSettingsBytes(s);
  // The face takes 32 bytes from offset 20 and ends at 52; 33 actions of 4 bytes follow, so 52 +
  // 132 = 184.
  ASSERT_EQ(b.size(), 184u);
  EXPECT_EQ(plat::LoadU32(b.data()), 2u);
  EXPECT_EQ(plat::LoadU32(b.data() + 12), 1797u);
  EXPECT_EQ(plat::LoadU32(b.data() + 16), 1u);
  EXPECT_EQ(b[20 + 30], 'A');
  EXPECT_EQ(b[20 + 31], 0);
  EXPECT_EQ(static_cast<int32_t>(plat::LoadU32(b.data() + 52 + 4 * 32)), -1);
  EXPECT_EQ(GameSettingsParse(b.data(), b.size()).face, std::string(31, 'A'));
}

// ---- The game against the engine ----

int g_exitAnswer = 0;
// Takes the place of the exit question's handler in tests that register it, answering with the
// value the test put into g_exitAnswer.
int ExitQuestion(plat::Window*, int32_t, int32_t, zek::ScnOperand*, int32_t* result) {
  *result = g_exitAnswer;
  return 1;
}

// Sets the quit flag inside a run, then hands the game's callback a code nobody knows.
int g_quitAnswer = 0, g_quitEnded = 0;
int QuitThenAsk(plat::Window* w, int32_t, int32_t, zek::ScnOperand*, int32_t* answer) {
  *answer = 0;  // the exit question was not confirmed
  // Set before the nested call, since this call must find the program already quitting when it
  // looks at the code.
  zek::Engine().quit = true;
  int32_t result = 0;
  g_quitAnswer = GameCommandCallback(w, 0x5000, 0, nullptr, &result);
  // Read inside the handler, right after the callback, while the run is still going on.
  g_quitEnded = zek::ScnEndGet();
  return 1;
}

// Runs the game module on a fresh engine with a fake window that records what is posted and sent.
// Scenarios come from memory and pictures from a temporary folder. Tests go through
// GameWindowSetup, GameScreenInit and GameExit for the screen, or through Scene0 and
// GameScenarioRun for scenario runs. TearDown puts back the exit handler, the picture source and
// the stage sizes, which are shared by the whole program.
class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsup::TestFolderMake("kest_game_");
    kesttest::EngineFresh(root_, dir_);
    zek::InputReset();
    zek::BGReset();
    zek::PictureLoadInstall();
    fs::create_directories(dir_ / "GRAPHIC");
    zek::PictureSourceSet(nullptr, (dir_ / "GRAPHIC").string());
    // Handed over as a pointer, so scenarios that a test adds later are found as well.
    zek::ScenarioHostFileSourceSet(&files_);
    GameModuleInstall();
    ASSERT_EQ(zek::ScenarioHostInit(), 1);
  }
  void TearDown() override {
    zek::ScnExit();
    zek::CommandHandlerSet(0xFFFD, nullptr);
    zek::PictureSourceSet(nullptr, "");
    zek::StageSizeSet(640, 480, 24);
    zek::MapStageSizeSet(640, 480);
    kesttest::EngineFreshEnd(dir_);
  }
  void Add(const std::string& name, const std::string& source) {
    kesttest::GameScenarioAdd(files_, name, source);
  }
  void Picture(const char* name, int32_t width, int32_t height) {
    kesttools::BmpSpec spec;
    spec.width = width;
    spec.rows = height;
    // A plain single-colour picture: the tests here care about its size and not its content.
    // RowBytes gives the length of one stored row.
    spec.pixels.assign(static_cast<size_t>(spec.RowBytes()) * height, 0x40);
    const std::vector<uint8_t> bytes = kesttools::BmpWrite(spec);
    std::ofstream(dir_ / "GRAPHIC" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<std::string> RunLines() { return testsup::TranscriptRunLines(); }
  std::vector<std::string> BoxTexts() { return testsup::BoxTexts(); }
  // Scene 0 with a registration scenario that ends at once.
  void Scene0() {
    // Registration must have run before scene 1 can be tested, so this helper does it first. It
    // then clears the posted messages and the transcript, which leaves each test with its own
    // entries only.
    Add("\\ZD\\REGIST", ".entry s\ns:: END\n");
    DecoderSetup(&window_);
    ASSERT_TRUE(zek::ScnReady());
    window_.posted.clear();
    plat::TranscriptTake();
  }
  bool PostedSceneOne() const {
    // Asks for exactly one message, so a close request posted beside the scene start fails too.
    // Tests that run several scenes clear the list in between.
    return window_.posted.size() == 1 && window_.posted[0].msg == plat::EngineMsg(0x1400) &&
           window_.posted[0].wParam == 1;
  }

  zek::DispObj root_[32];
  zek::MemoryFileSource files_;
  kesttools::FakeWindow window_;
  fs::path dir_;
};

TEST_F(GameTest, TheStageSizeComesFromBgbaseWithinItsLimits) {
  struct Case {
    // 4096 is the largest side accepted. If either side is 4097, both dimensions fall back, giving
    // 800 x 600 and not a mix.
    int32_t width, height;  // 0: no picture
    int32_t stageWidth, stageHeight;
  } cases[] = {
      {0, 0, 800, 600}, {1024, 768, 1024, 768}, {4096, 2, 4096, 2}, {4097, 2, 800, 600}, {2, 4097, 800, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // Removes the picture of the case before, so that a case without one really finds none.
    fs::remove(dir_ / "GRAPHIC" / "_BGBASE.BMP");
    if (c.width) Picture("_BGBASE.BMP", c.width, c.height);
    EXPECT_EQ(GameWindowSetup(nullptr), 0);
    int32_t w = 0, h = 0, depth = 0;
    zek::StageSizeGet(&w, &h, &depth);
    EXPECT_EQ(w, c.stageWidth);
    EXPECT_EQ(h, c.stageHeight);
    EXPECT_EQ(depth, 24);
    // The map keeps its own copy of the stage size, which has to follow the picture in the same
    // way.
    EXPECT_EQ(zek::MapStageWidth(), c.stageWidth);
    EXPECT_EQ(zek::MapStageHeight(), c.stageHeight);
    EXPECT_TRUE(BoxTexts().empty()) << "no box for a missing or refused picture";
    GameExit(nullptr);
  }
}

TEST_F(GameTest, ScreenSetUpSendsOnlyTheThreeAttributeIds) {
  struct Case {
    // StoredBlock stores skipUnread as 0, so the rows of version 2 send no 1793. The row of
    // version 1 falls back to skipUnread 1 and sends it ahead of the attribute. With system
    // version 400 the stored 1797 is sent as 1795.
    int32_t version, stored, osVersion;
    std::vector<uint32_t> sent;  // menu commands
  } cases[] = {
      {2, 1796, 600, {1796}},       {2, 1795, 600, {1795}},
      {2, 1280, 600, {1797}},  // any other stored value is the default: 1280 would close the program
      {2, 1794, 600, {1797}},       {2, 1797, 400, {1795}},
      {1, 1796, 600, {1793, 1797}},  // another version: defaults, option 1793 on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_EQ(GameWindowSetup(nullptr), 0);
    const std::vector<uint8_t> b = StoredBlock(c.version, c.stored, {});
    // The block and the system version must be in place before GameScreenInit, which reads them to
    // choose the commands.
    ASSERT_EQ(zek::SettingsGameBlockSet(b.data(), b.size()), 1);
    zek::StartupConfigGet().system.version = c.osVersion;
    window_.sent.clear();
    EXPECT_EQ(GameScreenInit(&window_), 1);
    EXPECT_EQ(window_.SentCommands(), c.sent);
    EXPECT_TRUE(BoxTexts().empty()) << "the glyph strips are optional";
    GameExit(&window_);
  }
}

TEST_F(GameTest, EachStartBuildsTheMessageLayoutAgain) {
  // A second start in the same process (as the desktop tests start the program again): the screen
  // set-up clears the window table, and the layout must not keep the first start's main window.
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    if (start) {
      // Repeats what the engine's start does before the game's set-up; for the first start the
      // fixture's SetUp has done it.
      zek::MessageWindowTableClear();
      ASSERT_EQ(zek::ScenarioHostInit(), 1);
      // The state between the two starts: size mode 2 and no main window. GameScreenInit then has
      // to bring back mode 0 and a new window.
      EXPECT_EQ(MessageFontSizeModeGet(), 2);
      EXPECT_EQ(MessageMainWindowGet(), 0u);
    }
    ASSERT_EQ(GameWindowSetup(nullptr), 0);
    ASSERT_EQ(GameScreenInit(&window_), 1);
    EXPECT_EQ(MessageFontSizeModeGet(), 0);
    ASSERT_NE(MessageMainWindowGet(), 0u);
    EXPECT_EQ(zek::MessageWindowDefaultGet(), MessageMainWindowGet());
    EXPECT_TRUE(BoxTexts().empty());
    GameExit(&window_);
  }
}

TEST_F(GameTest, GlyphStripsKeepWholeCellsOnly) {
  // Cells are 18 wide, so 54 gives 54 / 18 = 3 glyphs, while a width of 17 gives none and the
  // handle becomes 0.
  Picture("FONTEX.BMP", 54, 18);
  Picture("FONTEX2.BMP", 17, 18);  // narrower than one cell: released
  Picture("FONTEX2M.BMP", 17, 18);
  ASSERT_EQ(GameWindowSetup(nullptr), 0);
  ASSERT_EQ(GameScreenInit(&window_), 1);
  EXPECT_NE(G().glyphStrip, 0u);
  EXPECT_EQ(G().glyphCount, 3);
  EXPECT_EQ(G().glyphStrip2, 0u);
  // One bitmap remains of the three pictures, so both narrow ones were given back and not just
  // ignored. After GameExit the count is 0.
  EXPECT_EQ(zek::BitmapSlotCount(3), 1);
  GameExit(&window_);
  EXPECT_EQ(zek::BitmapSlotCount(3), 0);
}

TEST_F(GameTest, ExitStoresTheLiveStatesAsVersionTwo) {
  ASSERT_EQ(GameWindowSetup(nullptr), 0);
  // Each value differs from its default, so a GameExit that wrote plain defaults would fail the
  // checks below.
  std::vector<uint8_t> b = StoredBlock(2, 1796, {{3, 7}});
  GameSettings stored = GameSettingsParse(b.data(), b.size());
  stored.face = plat::Sjis("ＭＳ 明朝");
  stored.allFonts = 1;
  b = GameSettingsBytes(stored);
  ASSERT_EQ(zek::SettingsGameBlockSet(b.data(), b.size()), 1);
  // Takes the block into the live states; GameExit then builds a new block from those.
  ASSERT_EQ(GameScreenInit(&window_), 1);
  GameExit(&window_);
  const std::vector<uint8_t>& out = zek::SettingsGameBlockGet();
  const GameSettings s = GameSettingsParse(out.data(), out.size());
  EXPECT_EQ(plat::LoadU32(out.data()), 2u);
  EXPECT_EQ(s.face, plat::Sjis("ＭＳ 明朝"));
  EXPECT_EQ(s.allFonts, 1);
  EXPECT_EQ(s.actions[3], 7);
}

TEST_F(GameTest, TheReadLogIsWrittenWithTheGamesHeader) {
  Scene0();
  // The log is written when the scenario host exits, so the file is read after this call.
  zek::ScenarioHostExit(nullptr);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(plat::FileReadAll(dir_ / zek::kReadLogFileName, bytes));
  const std::string header = "KESTRAVANE Try Log.Ver 1.0";
  // Checked first because the comparison below reads the header's length from the start of the
  // file.
  ASSERT_GE(bytes.size(), 32u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header);
}

TEST_F(GameTest, OnlyScenesZeroAndOneHaveRoutines) {
  EXPECT_EQ(GameSceneEntryGet(0), &DecoderSetup);
  EXPECT_EQ(GameSceneEntryGet(1), &GameScenarioRun);
  // 0x1400 is the number of the message that starts a scene, and it must not pass for a scene
  // itself.
  for (int32_t n : {-1, 2, 0x1400}) EXPECT_EQ(GameSceneEntryGet(n), nullptr) << n;
}

TEST_F(GameTest, SceneZeroRunsTheRegistrationAndStartsSceneOne) {
  Add("\\ZD\\REGIST", ".entry s\ns:: END\n");
  // Set to another mode first, so that finding the boot mode afterwards shows that scene 0 sets
  // it.
  StartModeSet(kStartTitle);
  DecoderSetup(&window_);
  EXPECT_EQ(StartModeGet(), kStartBoot);
  EXPECT_EQ(RunLines(), std::vector<std::string>{"run \\ZD\\REGIST"});
  EXPECT_TRUE(PostedSceneOne());
  EXPECT_EQ(zek::SystemSaveLayoutGet().blockSize, 5064u);
}

TEST_F(GameTest, SceneZeroWithoutTheRegistrationClosesTheProgram) {
  DecoderSetup(&window_);
  EXPECT_EQ(BoxTexts().size(), 1u) << "the machine's report of the missing file";
  // Without registration the game cannot go on: the quit flag is set and the one posted message is
  // the close request.
  EXPECT_TRUE(zek::Engine().quit.load());
  ASSERT_EQ(window_.posted.size(), 1u) << "no scene 1";
  EXPECT_EQ(window_.posted[0].msg, plat::Msg::Close);
}

TEST_F(GameTest, SceneOneRunsBootThenTitleThenLoadAfterALoad) {
  Scene0();
  for (const char* name : {"\\ZD\\BOOT", "\\ZD\\TITLE", "\\ZD\\LOAD"}) Add(name, ".entry s\ns:: END\n");
  // The start mode picks the scenario. The boot run moves it on to the title by itself, while the
  // load mode is set by hand below.
  GameScenarioRun(&window_);
  EXPECT_EQ(StartModeGet(), kStartTitle);
  EXPECT_TRUE(PostedSceneOne());
  window_.posted.clear();
  GameScenarioRun(&window_);
  EXPECT_TRUE(PostedSceneOne());
  window_.posted.clear();
  StartModeSet(kStartLoad);
  GameScenarioRun(&window_);
  EXPECT_TRUE(PostedSceneOne());
  // The transcript is taken once at the end, so it also shows the order of the three runs.
  EXPECT_EQ(RunLines(), (std::vector<std::string>{"run \\ZD\\BOOT", "run \\ZD\\TITLE", "run \\ZD\\LOAD"}));
  EXPECT_FALSE(zek::Engine().quit.load());
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(GameTest, ARunThatEndsInAnErrorClosesTheProgram) {
  Scene0();
  // HLT ends the run as an error, unlike END, so no next scene may be posted and the program
  // closes.
  Add("\\ZD\\BOOT", ".entry s\ns:: HLT\n");
  GameScenarioRun(&window_);
  EXPECT_TRUE(zek::Engine().quit.load());
  ASSERT_EQ(window_.posted.size(), 1u);
  EXPECT_EQ(window_.posted[0].msg, plat::Msg::Close);
  EXPECT_EQ(zek::MessageWindowDefaultGet(), 0u) << "the run's window is gone after the error too";
  // The background is back to plain black even though the run did not end in the normal way.
  EXPECT_EQ(zek::BGInfoGet().name, ".rgb0,0,0");
}

TEST_F(GameTest, TheQuitModeRunsNothingAndPostsNothing) {
  Scene0();
  // No scenario was added for this mode; a run tried anyway would leave a line in the transcript.
  StartModeSet(kStartQuit);
  GameScenarioRun(&window_);
  EXPECT_TRUE(RunLines().empty());
  EXPECT_TRUE(window_.posted.empty());
}

TEST_F(GameTest, UnknownAndUnbuiltCodesGoOnToTheEngine) {
  Scene0();
  zek::CommandHandlerSet(0x105, nullptr);  // no engine handler either
  // 0x5000 is nobody's; 0x105 is the game's without a handler of its own; 79 and 102 are reserved.
  Add("\\ZD\\BOOT",
      ".entry s\ns:: MOV r0, 9\n0x5000\nMOV r1, r0\n0x105\nCmdReserved79\nMOV r2, r0\n"
      "MOV r0, 9\nCmdReserved102 5\nMOV r3, r0\nEND\n");
  GameScenarioRun(&window_);
  const std::vector<std::string> boxes = BoxTexts();
  // Two boxes for four special codes: the two reserved ones are answered without a warning.
  ASSERT_EQ(boxes.size(), 2u);
  for (const std::string& b : boxes)
    EXPECT_NE(b.find(plat::Sjis("未定義の命令が呼ばれました。")), std::string::npos) << b;
  // 20480 is 0x5000 in decimal.
  EXPECT_NE(boxes[0].find("20480"), std::string::npos);
  EXPECT_NE(boxes[1].find("261 (0x00000105)"), std::string::npos);
  // r0 receives a command's result. The unknown code leaves the 9 in place, while the reserved
  // codes write 0, which r2 and r3 pick up. r0 is set to 9 again before the second reserved code
  // so that its 0 is a new one.
  EXPECT_EQ(zek::ScnRegisters()[1], 9);
  EXPECT_EQ(zek::ScnRegisters()[2], 0);
  EXPECT_EQ(zek::ScnRegisters()[3], 0);
  EXPECT_TRUE(PostedSceneOne());
}

TEST_F(GameTest, AConfirmedExitQuestionEndsTheGameWithoutASecondQuestion) {
  Scene0();
  zek::CommandHandlerSet(0xFFFD, ExitQuestion);
  Add("\\ZD\\BOOT", ".entry s\ns:: 0xFFFD\nEND\n");
  g_exitAnswer = 0;
  GameScenarioRun(&window_);
  // An answer of 0 lets the run end normally, so the mode moves on to the title and the exit code
  // stays -1.
  EXPECT_EQ(StartModeGet(), kStartTitle);
  EXPECT_EQ(zek::Engine().exitCode.load(), -1);
  EXPECT_TRUE(PostedSceneOne());

  window_.posted.clear();
  // The title scenario is used here because the first run has moved the start mode on.
  Add("\\ZD\\TITLE", ".entry s\ns:: 0xFFFD\nEND\n");
  g_exitAnswer = 1;
  GameScenarioRun(&window_);
  EXPECT_EQ(StartModeGet(), kStartQuit);
  EXPECT_EQ(zek::Engine().exitCode.load(), 0);
  // A single close request and no scene start: the confirmed answer already stands for the whole
  // exit.
  ASSERT_EQ(window_.posted.size(), 1u) << "WM_CLOSE only: no next scene";
  EXPECT_EQ(window_.posted[0].msg, plat::Msg::Close);
}

TEST_F(GameTest, WhileQuittingEveryInstructionEndsTheRun) {
  Scene0();
  zek::CommandHandlerSet(0xFFFD, QuitThenAsk);
  Add("\\ZD\\BOOT", ".entry s\ns:: 0xFFFD\nEND 4\n");
  GameScenarioRun(&window_);
  EXPECT_EQ(g_quitAnswer, 1);
  EXPECT_EQ(g_quitEnded, 1) << "the callback answered with END";
  // The nested call asks for 0x5000, which raises a box when it reaches the engine outside of
  // quitting.
  EXPECT_TRUE(BoxTexts().empty()) << "the unknown code never reached the engine";
  EXPECT_TRUE(window_.posted.empty()) << "no next scene while quitting";
}

TEST(GameCommandTable, SortedWithEveryNameForTheAssembler) {
  const auto table = GameCommandTable();
  // Strictly rising order also rules out the same code being listed twice.
  for (size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].code, table[i].code);
  for (int32_t code : {64, 79, 102, 0x100, 0x208, 0x1228, 0x122A, 0x1230, 0xFFFD})
    EXPECT_NE(GameCommandFind(code), nullptr) << code;
  for (int32_t code : {80, 87, 92, 94, 0x101, 0x1002, 0xFFFE})
    EXPECT_EQ(GameCommandFind(code), nullptr) << code;
  EXPECT_EQ(GameCommandFind(0x1228)->name, std::string("CmdAreaFlag"));
  kesttools::Ex2AsmOptions options;
  options.extraNames.push_back(GameCommandCodeTable());
  const auto r = kesttools::Ex2Assemble("CmdStrSet 1\nCmdDirSelect\nCmdSaveLoadMenu\n", options);
  ASSERT_TRUE(r.ok) << r.error;
  // The first instruction starts at byte 64 of the assembled file and the others follow 16 bytes
  // apart, at 80 and 96; each begins with its command code.
  EXPECT_EQ(plat::LoadU32(r.bytes.data() + 64), 64u);
  EXPECT_EQ(plat::LoadU32(r.bytes.data() + 64 + 16), 0x1230u);
  EXPECT_EQ(plat::LoadU32(r.bytes.data() + 64 + 32), 101u);
}

TEST(GameConfig, TheEngineTakesTheGamesNames) {
  GameConfigApply();
  const zek::StartupNames& n = zek::StartupNamesGet();
  EXPECT_EQ(n.settingsFile, "KSXASAV.ENV");
  EXPECT_EQ(n.appTitle, plat::Sjis("ケストラヴェイン 体験版"));
  // The whole list is compared, so a second archive name in this place would fail as well.
  EXPECT_EQ(n.archives[5], std::vector<std::string>{"KSXAUP.FZP"});
  const GameConfig& c = GameConfigGet();
  EXPECT_EQ(c.startLabels[1], "\\ZD\\TITLE");
  EXPECT_EQ(c.runEndFadeTime, 500);
  // The number is filled up with zeros to five digits, so 7 gives VO00007.
  EXPECT_EQ(c.nameFormats[5], "VO%05d");
}

}  // namespace
