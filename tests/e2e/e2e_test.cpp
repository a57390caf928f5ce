// End-to-end runs of the real program on a copy of the sample game: headless, with its transcript,
// each run in its own folders (program, game, runtime folder for the single-instance lock, home) and
// bounded by a deadline that fails the test instead of hanging.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "child_process.h"
#include "installation.h"
#include "lib/ex2asm.h"
#include "lib/pack_writer.h"

namespace {

namespace fs = std::filesystem;
using e2e::Child;
using e2e::DeadlineIn;

using e2e::FileText;
using e2e::kRunSeconds;

class EndToEnd : public e2e::SampleInstallation {
 protected:
  EndToEnd() : SampleInstallation("kest-e2e") {}
};

// ---- The transcript of a whole run, by what the game folder lacks ----

struct RunCase {
  const char* name;
  const char* removed;   // the archive taken out of the copy, or none
  const char* expected;  // the transcript in sample/expected/
  const char* choose;    // the --choose answers, or none (the first selectable item everywhere)
};

// ctest shows the case by its name.
void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

class Transcript : public EndToEnd, public ::testing::WithParamInterface<RunCase> {};

// (a) the whole sample plays as one game: the title's choice, the prologue, the chapter with its text
// choice, the picture scenes with their rectangle choice, the message-layer scene's picture choice,
// the battle and the ending, each answer taken in order from --choose (1,1,1 and 1,2,2,2 lead through
// different pages that meet again); 2 at the title (no save yet) is 終わる, whose exit question is
// answered Yes and closes the game; (b) without the scenario archive the prompt is answered Retry
// twice and then Cancel, and the program ends; (c) without the BGM archive the third answer is Ignore
// and the game plays on silently.
TEST_P(Transcript, MatchesTheExpectedOneAndEndsWithZero) {
  const RunCase& c = GetParam();
  if (c.removed) {
    ASSERT_TRUE(fs::remove(root_ / "game" / "DATA" / c.removed));
  }
  std::vector<std::string> args{"--headless", "--transcript"};
  if (c.choose) args.insert(args.end(), {"--choose", c.choose});
  args.push_back((root_ / "game").string());
  auto child = Start(args);
  ASSERT_TRUE(child->Running());
  ASSERT_TRUE(child->Finish(DeadlineIn(kRunSeconds))) << "no end within " << kRunSeconds << " s\nstdout:\n"
                                                      << child->Out() << "\nstderr:\n"
                                                      << child->Err();
  const std::string expected = FileText(fs::path(KEST_SOURCE_DIR) / "sample" / "expected" / c.expected);
  ASSERT_FALSE(expected.empty());
  // Line by line first, for a readable difference; then the bytes, line breaks included.
  EXPECT_EQ(e2e::LinesOf(child->Out()), e2e::LinesOf(expected)) << "stderr:\n" << child->Err();
  EXPECT_EQ(child->Out(), expected);
  EXPECT_EQ(child->ExitCode(), 0) << "signal " << child->Signal() << "\nstderr:\n" << child->Err();
  // (e) the transcript is UTF-8 (the boxes' Japanese texts come out converted, not as Shift-JIS).
  EXPECT_TRUE(e2e::IsUtf8(child->Out()));
}

INSTANTIATE_TEST_SUITE_P(
    Sample, Transcript,
    ::testing::Values(RunCase{"Start", nullptr, "start.txt", nullptr},
                      RunCase{"ChapterFirstAnswers", nullptr, "choose-1.txt", "1,1,1"},
                      RunCase{"ChapterSecondAnswers", nullptr, "choose-2.txt", "1,2,2,2"},
                      RunCase{"TitleEnds", nullptr, "title-end.txt", "2"},
                      RunCase{"NoScenarioArchive", "KSXA00.FZP", "no-scenario-archive.txt", nullptr},
                      RunCase{"NoBgmArchive", "KSXA02.FZP", "no-bgm-archive.txt", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A slow machine plays the same game ----

// Threads that animate the screen step whenever they get to run, so a headless run must not let them
// take the game's random numbers. The run is stopped for longer than a shaking step (100 ms) on each
// page with a shaking background and on the battle's first enemy turn, as a machine too busy to run it
// would do: the battle still takes the course of the expected transcript.
TEST_F(EndToEnd, ARunHeldUpOnTheShakingPagesPlaysTheSameGame) {
  auto child = Start({"--headless", "--transcript", (root_ / "game").string()});
  for (const char* page : {"text 足もとが、かすかに揺れた。", "text 景色が二重に見える。", "text 敵の番"}) {
    ASSERT_TRUE(child->WaitForLine(page, DeadlineIn(kRunSeconds))) << "no line \"" << page << "\"\nstdout:\n"
                                                                   << child->Out() << "\nstderr:\n"
                                                                   << child->Err();
    ASSERT_TRUE(child->Hold(std::chrono::milliseconds(250)));
  }
  ASSERT_TRUE(child->Finish(DeadlineIn(kRunSeconds))) << "no end within " << kRunSeconds << " s\nstderr:\n"
                                                      << child->Err();
  EXPECT_EQ(e2e::LinesOf(child->Out()), e2e::LinesOf(e2e::ExpectedText("start.txt")));
  EXPECT_EQ(child->ExitCode(), 0) << child->Err();
}

// ---- Persistent flags across plays ----

// The first play finishes the chapter and sets flags and a count in the system save (in the program's
// own "DATA" folder); a second play of the same installation opens the chapter with a page that only
// those flags bring, numbered from the count.
TEST_F(EndToEnd, SecondPlayShowsThePageTheFirstPlayEarned) {
  const std::vector<std::string> args{"--headless", "--transcript", (root_ / "game").string()};
  std::string outs[2];
  for (std::string& out : outs) {
    auto child = Start(args);
    ASSERT_TRUE(child->Finish(DeadlineIn(kRunSeconds))) << "no end within " << kRunSeconds << " s\nstderr:\n"
                                                        << child->Err();
    EXPECT_EQ(child->ExitCode(), 0) << child->Err();
    out = child->Out();
  }
  EXPECT_EQ(outs[0], FileText(fs::path(KEST_SOURCE_DIR) / "sample" / "expected" / "start.txt"));
  const std::string expected =
      FileText(fs::path(KEST_SOURCE_DIR) / "sample" / "expected" / "second-play.txt");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(e2e::LinesOf(outs[1]), e2e::LinesOf(expected));
  EXPECT_TRUE(fs::exists(root_ / "bin" / "DATA" / "KSXASAV.SAV"));
}

// ---- Saves and loads across runs ----

// The load list shows each slot's date and time: they are the clock's, so both sides show them as
// "YY/MM/DD hh:mm" when compared.
std::string DatesMasked(std::string text) {
  static const std::regex kDate(R"(\d\d/\d\d/\d\d \d\d:\d\d)");
  return std::regex_replace(text, kDate, "YY/MM/DD hh:mm");
}

// One run in the shared folders; its transcript.
std::string RunToEnd(std::unique_ptr<Child> child) {
  EXPECT_TRUE(child->Finish(DeadlineIn(kRunSeconds))) << "no end within " << kRunSeconds << " s\nstdout:\n"
                                                      << child->Out() << "\nstderr:\n"
                                                      << child->Err();
  EXPECT_EQ(child->ExitCode(), 0) << "signal " << child->Signal() << "\nstderr:\n" << child->Err();
  return child->Out();
}

std::vector<std::string> Tail(const std::vector<std::string>& lines, const std::string& from) {
  const auto at = std::find(lines.begin(), lines.end(), from);
  return {at, lines.end()};
}

// The first run saves into slot 3 at its 7th wait (the chapter's text choice) and plays on; the second
// run of the same installation starts by loading slot 3: it skips the opening and the title, runs
// \ZD\LOAD and resumes at that same choice, which now takes its answer 2 (the river); it then plays the
// story to the title, whose 終わる ends it. Both transcripts are the expected ones, and from the
// choice's page on the resumed run is the first run's with the other answer.
TEST_F(EndToEnd, SaveAtAWaitThenLoadResumesAtThatWait) {
  const std::string first =
      RunToEnd(Start({"--headless", "--transcript", "--save-at", "7:3", (root_ / "game").string()}));
  const std::string second = RunToEnd(Start(
      {"--headless", "--transcript", "--load", "3", "--choose", "2,1,1,1,3", (root_ / "game").string()}));
  EXPECT_EQ(e2e::LinesOf(first),
            e2e::LinesOf(FileText(fs::path(KEST_SOURCE_DIR) / "sample" / "expected" / "save-at.txt")));
  EXPECT_EQ(e2e::LinesOf(second),
            e2e::LinesOf(FileText(fs::path(KEST_SOURCE_DIR) / "sample" / "expected" / "load.txt")));

  const auto a = e2e::LinesOf(first), b = e2e::LinesOf(second);
  const auto saved = std::find(a.begin(), a.end(), "save 3");
  ASSERT_NE(saved, a.end());
  ASSERT_NE(saved + 1, a.end());
  const std::string page = *(saved + 1);  // the waiting command's page
  EXPECT_EQ(page.rfind("text ", 0), 0u) << page;
  const auto loaded = std::find(b.begin(), b.end(), "load 3");
  ASSERT_NE(loaded, b.end());
  const std::vector<std::string> between(loaded, std::find(loaded, b.end(), page));
  EXPECT_EQ(between, (std::vector<std::string>{"load 3", "scene 1", "run \\ZD\\LOAD", "effect 267"}))
      << "the load resumes elsewhere than the saved wait";
  const auto resumed = Tail(b, page), played = Tail(a, page);
  ASSERT_GE(resumed.size(), 3u);
  ASSERT_GE(played.size(), 3u);
  EXPECT_EQ(resumed[1], played[1]);  // the same choice
  EXPECT_EQ(played[2], "chose 1");
  EXPECT_EQ(resumed[2], "chose 2");
}

// The game saves itself into slot 19 before the battle; a second start's title then offers つづきから,
// whose load list (only slot 19 selectable, the first to be taken) and confirm box load it: the game
// resumes at the page before the battle.
TEST_F(EndToEnd, TitleLoadListResumesTheGamesOwnSave) {
  RunToEnd(Start({"--headless", "--transcript", (root_ / "game").string()}));
  const std::string second =
      RunToEnd(Start({"--headless", "--transcript", "--choose", "2", (root_ / "game").string()}));
  const std::string expected = FileText(fs::path(KEST_SOURCE_DIR) / "sample" / "expected" / "title-load.txt");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(e2e::LinesOf(DatesMasked(second)), e2e::LinesOf(DatesMasked(expected)));
  const auto lines = e2e::LinesOf(second);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "choice はじめから|つづきから|終わる"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "load 19"), lines.end());
}

// The battle lost, then fought again from the game's own save and won: the first battle's 106 cell
// selections take the first selectable cell ("0,0" is never better than that), so it is lost when
// the day ends; the loss ending's second answer (挑み直す) loads slot 19, the game resumes at the page
// before the battle, and the second battle's selections are a winning path (the units close in on the
// captain and strike him). The win ending follows; a later play of the same installation then opens
// the prologue with the page that a won battle earns.
TEST_F(EndToEnd, LostBattleFoughtAgainAfterALoadIsWon) {
  std::string cells;
  for (int i = 0; i < 106; ++i) cells += "0,0;";
  cells +=
      "6,11;6,11;8,12;8,12;6,12;6,12;9,9;9,9;5,8;5,8;6,8;6,8;8,10;8,10;5,10;5,10;8,6;7,7;4,5;4,5;4,6;4,6;8,8;"
      "8,8;5,7;3,5;7,3;7,3;4,5;3,5;3,6;3,5;7,6;7,6;4,6;3,5;3,3;3,5;4,5;3,5;3,6;3,5;7,3;7,3;2,5;3,7;3,4;3,5;4,"
      "5;3,5;3,6";
  const std::string played = RunToEnd(Start({"--headless", "--transcript", "--choose", "1,1,1,1,2,1",
                                             "--cells", cells, (root_ / "game").string()}));
  const std::string expected =
      FileText(fs::path(KEST_SOURCE_DIR) / "sample" / "expected" / "lost-then-won.txt");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(e2e::LinesOf(played), e2e::LinesOf(expected));
  const auto lines = e2e::LinesOf(played);
  const auto lost = std::find(lines.begin(), lines.end(), "text 影に押し返され、ハルは気を失った。");
  ASSERT_NE(lost, lines.end());
  const auto loaded = std::find(lost, lines.end(), "load 19");
  ASSERT_NE(loaded, lines.end()) << "the loss did not load the save before the battle";
  EXPECT_NE(std::find(loaded, lines.end(), "text 最後の影が、朝の光に溶けていった。"), lines.end())
      << "the battle fought again was not won";

  const auto again = e2e::LinesOf(RunToEnd(Start({"--headless", "--transcript", (root_ / "game").string()})));
  EXPECT_NE(std::find(again.begin(), again.end(),
                      "text 影は、一度は鎮められた。\\nけれど言い伝えは、まだ終わっていない。"),
            again.end())
      << "a play after a won battle lacks the prologue's page";
}

// ---- Scenario archives made for one test ----

// Writes a scenario archive of the game's title holding the given files (member path, source).
void ScenarioPackWrite(const fs::path& path, const std::vector<std::pair<const char*, const char*>>& files) {
  kesttools::PackWriter pack;
  ASSERT_TRUE(pack.OwnerIdAdd(zek::AppTitle()));
  for (const auto& [member, source] : files) {
    const auto assembled = kesttools::Ex2Assemble(source);
    ASSERT_TRUE(assembled.ok) << assembled.error;
    ASSERT_TRUE(pack.Add(member, assembled.bytes));
  }
  ASSERT_TRUE(pack.Write(path));
}

constexpr const char* kEnds = ".entry start\nstart::\n  END 0\n";
// A title that never ends by itself: the program stays in it until it is closed.
constexpr const char* kLoops = ".entry start\nstart::\nloop:\n  ADD r1, 1\n  JMP @loop\n";

// ---- A headless run never waits for ever ----

// Without the registration scenario the file box is answered Retry twice, then Cancel; the run fails,
// no scene follows, and a headless run must still come to its end.
TEST_F(EndToEnd, MissingRegistrationScenarioStillEndsTheRun) {
  ScenarioPackWrite(root_ / "game" / "DATA" / "KSXA00.FZP",
                    {{"\\ZD\\BOOT.EX2", kEnds}, {"\\ZD\\TITLE.EX2", kEnds}});
  auto child = Start({"--headless", "--transcript", (root_ / "game").string()});
  ASSERT_TRUE(child->Finish(DeadlineIn(kRunSeconds))) << "no end within " << kRunSeconds << " s\nstdout:\n"
                                                      << child->Out() << "\nstderr:\n"
                                                      << child->Err();
  const auto lines = e2e::LinesOf(child->Out());
  ASSERT_GE(lines.size(), 4u) << child->Out();
  EXPECT_EQ(lines[0], "scene 0");
  EXPECT_EQ(lines[1], "run \\ZD\\REGIST");
  int answers = 0;
  for (const std::string& line : lines) {
    EXPECT_NE(line, "scene 1") << "a scene ran after the registration failed";
    if (line.rfind("box ", 0) == 0 && line.find("\\ZD\\REGIST.EX2") != std::string::npos) {
      EXPECT_TRUE(line.ends_with(++answers < 3 ? " -> Retry" : " -> Cancel")) << line;
    }
  }
  EXPECT_EQ(answers, 3);
  EXPECT_EQ(lines.back().rfind("exit ", 0), 0u) << lines.back();
  EXPECT_TRUE(e2e::IsUtf8(child->Out()));
}

// ---- Single instance ----

// (d) A second start while the first runs asks the first to raise its window and ends with 0 without
// running the game; the first plays on and ends as its --close-after asks.
TEST_F(EndToEnd, SecondInstanceRaisesTheFirstAndEnds) {
  fs::copy(root_ / "game", root_ / "first", fs::copy_options::recursive);
  ScenarioPackWrite(root_ / "first" / "DATA" / "KSXA00.FZP",
                    {{"\\ZD\\REGIST.EX2", kEnds}, {"\\ZD\\BOOT.EX2", kEnds}, {"\\ZD\\TITLE.EX2", kLoops}});
  auto first = Start({"--headless", "--transcript", "--close-after", "5000", (root_ / "first").string()});
  ASSERT_TRUE(first->WaitForLine("run \\ZD\\TITLE", DeadlineIn(kRunSeconds)))
      << "the first copy did not reach its title\nstdout:\n"
      << first->Out() << "\nstderr:\n"
      << first->Err();

  auto second = Start({"--headless", "--transcript", (root_ / "game").string()});
  ASSERT_TRUE(second->Finish(DeadlineIn(kRunSeconds))) << "the second copy did not end\nstderr:\n"
                                                       << second->Err();
  EXPECT_EQ(second->ExitCode(), 0) << second->Err();
  for (const std::string& line : e2e::LinesOf(second->Out())) {
    EXPECT_NE(line.rfind("scene ", 0), 0u) << "the second copy ran a scene: " << line;
    EXPECT_NE(line.rfind("run ", 0), 0u) << "the second copy ran a scenario: " << line;
  }
  EXPECT_TRUE(e2e::IsUtf8(second->Out()));

  ASSERT_TRUE(first->Finish(DeadlineIn(kRunSeconds))) << "the first copy did not close\nstderr:\n"
                                                      << first->Err();
  EXPECT_EQ(first->ExitCode(), 0) << first->Err();
  const auto lines = e2e::LinesOf(first->Out());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "exit 0");
}

}  // namespace
