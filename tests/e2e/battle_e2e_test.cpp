// The sample battle end to end: the real program, headless, on a copy of the sample game, with --cells
// answering the battle's cell selections. A path that holds the leader back wins, one that sends the
// leader ahead alone loses, and a save in the middle of the battle loads into a second run that resumes
// the battle at that selection. Each transcript is compared with its expected one in sample/expected/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "installation.h"

namespace {

namespace fs = std::filesystem;
using e2e::Child;
using e2e::DeadlineIn;

using e2e::FileText;
using e2e::kRunSeconds;

// The cells of one turn of the player, two selections a unit in slot order (where it goes, then what it
// acts on): a unit held back answers its own start cell both times (it stays and waits); the others
// answer (0, 16), which lies off the map, so that the first selectable cell in row order is taken (the
// unit goes as far up the map as it can and attacks the first enemy in range). Twelve turns. With
// `chest`, that unit's first move goes to the chest on (10, 11).
std::vector<std::string> BattleCells(const std::vector<int>& held, int chest = -1) {
  static const char* kStart[5] = {"7,14", "8,15", "6,15", "9,13", "5,12"};
  std::vector<std::string> turn;
  for (int slot = 0; slot < 5; ++slot) {
    const bool hold = std::find(held.begin(), held.end(), slot) != held.end();
    turn.push_back(hold ? kStart[slot] : "0,16");
    turn.push_back(hold ? kStart[slot] : "0,16");
  }
  std::vector<std::string> cells;
  for (int t = 0; t < 12; ++t) cells.insert(cells.end(), turn.begin(), turn.end());
  if (chest >= 0) cells[static_cast<size_t>(2 * chest)] = "10,11";
  return cells;
}

std::string Joined(const std::vector<std::string>& cells, size_t from = 0) {
  std::string s;
  for (size_t i = from; i < cells.size(); ++i) s += (s.empty() ? "" : ";") + cells[i];
  return s;
}

class BattleEndToEnd : public e2e::SampleInstallation {
 protected:
  BattleEndToEnd() : SampleInstallation("kest-battle-e2e") {}

  // One run to its end in this installation's folders: its transcript.
  std::string Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--headless", "--transcript", "--choose", "1,1,1"});
    args.push_back((root_ / "game").string());
    std::unique_ptr<Child> started = Start(args);
    Child& child = *started;
    EXPECT_TRUE(child.Finish(DeadlineIn(kRunSeconds))) << "no end within " << kRunSeconds << " s\nstdout:\n"
                                                       << child.Out() << "\nstderr:\n"
                                                       << child.Err();
    EXPECT_EQ(child.ExitCode(), 0) << "signal " << child.Signal() << "\nstderr:\n" << child.Err();
    return child.Out();
  }

  static std::vector<std::string> Expected(const char* name) {
    return e2e::LinesOf(FileText(fs::path(KEST_SOURCE_DIR) / "sample" / "expected" / name));
  }
};

// The lines of the battle: from its first page to its last.
std::vector<std::string> BattleLines(const std::vector<std::string>& lines) {
  const auto from = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.rfind("text 丘の上に、", 0) == 0; });
  const auto to = std::find_if(from, lines.end(), [](const std::string& l) {
    return l.rfind("text 敵の隊長が倒れた。", 0) == 0 || l == "text ハルが倒れた……" ||
           l.rfind("text 日が暮れた。", 0) == 0;
  });
  return {from, to == lines.end() ? to : to + 1};
}

size_t CountPrefix(const std::vector<std::string>& lines, const char* prefix) {
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Holding ハル and ソラ back while the others go ahead, ゲン by way of the chest, wins: the captain falls.
// The chest's event stops ゲン's walk on it, every enemy decides (all five slots appear in enemy
// lines), units walk, and the story goes on to its winning end.
TEST_F(BattleEndToEnd, HoldingTheLeaderBackWins) {
  const auto lines = e2e::LinesOf(Run({"--cells", Joined(BattleCells({0, 2}, 3))}));
  EXPECT_EQ(lines, Expected("battle-win.txt"));
  const auto battle = BattleLines(lines);
  ASSERT_FALSE(battle.empty());
  EXPECT_EQ(battle.back(), "text 敵の隊長が倒れた。\\n残った兵は、散り散りに逃げていった。");
  const auto chest = std::find(battle.begin(), battle.end(), "walk 3 10,11");
  ASSERT_NE(chest, battle.end());
  EXPECT_EQ(*(chest + 1), "text 宝箱の中には、力の薬が入っていた。\\n攻撃が３上がった。");
  for (const char* slot : {"enemy 8 ", "enemy 9 ", "enemy 10 ", "enemy 11 ", "enemy 12 "})
    EXPECT_GT(CountPrefix(battle, slot), 0u) << slot;
  EXPECT_GT(CountPrefix(battle, "walk "), 10u);
  EXPECT_GT(CountPrefix(battle, "select "), 20u);
  // The held leader stays on its start cell for the first turn at least.
  const auto firstWalk0 = std::find_if(battle.begin(), battle.end(),
                                       [](const std::string& l) { return l.rfind("walk 0 ", 0) == 0; });
  const auto turns = std::find(battle.begin(), battle.end(), "text 味方の番");
  ASSERT_NE(turns, battle.end());
  const auto secondTurn = std::find(turns + 1, battle.end(), "text 味方の番");
  EXPECT_GT(firstWalk0 - secondTurn, 0);
  EXPECT_EQ(CountPrefix(battle, "text 味方の番"), 11u);  // won in the eleventh turn
}

// Holding the others back sends ハル ahead alone: the leader falls and the battle is lost.
TEST_F(BattleEndToEnd, TheLeaderAloneLoses) {
  const auto lines = e2e::LinesOf(Run({"--cells", Joined(BattleCells({1, 2, 3}))}));
  EXPECT_EQ(lines, Expected("battle-loss.txt"));
  const auto battle = BattleLines(lines);
  ASSERT_FALSE(battle.empty());
  EXPECT_EQ(battle.back(), "text ハルが倒れた……");
  EXPECT_GT(CountPrefix(battle, "walk 0 "), 0u);
}

// The winning path saves into slot 5 at its 60th wait, a selection of the second turn; a second
// run of the same installation starts by loading slot 5 and resumes the battle at that selection, with
// the units where the save left them, answered by the rest of the cells, and wins.
TEST_F(BattleEndToEnd, SaveAtASelectionThenLoadResumesTheBattle) {
  const std::vector<std::string> cells = BattleCells({0, 2}, 3);
  const auto first = e2e::LinesOf(Run({"--cells", Joined(cells), "--save-at", "60:5"}));
  const auto saved = std::find(first.begin(), first.end(), "save 5");
  ASSERT_NE(saved, first.end());
  ASSERT_NE(saved + 1, first.end());
  const auto battle = BattleLines(first);
  ASSERT_NE(std::find(battle.begin(), battle.end(), "save 5"), battle.end())
      << "the save is not in the battle";
  EXPECT_EQ(saved->rfind("save", 0), 0u);
  const std::string waiting = *(saved + 1);  // the selection that waited
  EXPECT_EQ(waiting.rfind("select ", 0), 0u) << waiting;
  const size_t answered = static_cast<size_t>(
      std::count_if(first.begin(), saved, [](const std::string& l) { return l.rfind("select ", 0) == 0; }));

  const auto second = e2e::LinesOf(Run({"--cells", Joined(cells, answered), "--load", "5"}));
  EXPECT_EQ(second, Expected("battle-load.txt"));
  const auto loaded = std::find(second.begin(), second.end(), "load 5");
  ASSERT_NE(loaded, second.end());
  // No page of the story comes between the load and the battle's selection: it resumes there.
  const auto next = std::find_if(loaded, second.end(), [](const std::string& l) {
    return l.rfind("select ", 0) == 0 || l.rfind("text ", 0) == 0;
  });
  ASSERT_NE(next, second.end());
  EXPECT_EQ(*next, waiting);
  // The resumed battle plays on to the win; the units it moves stand where the save left them (the
  // leader stays on its start cell, answered by its own cell again).
  const auto rest = std::vector<std::string>(loaded, second.end());
  EXPECT_NE(
      std::find(rest.begin(), rest.end(), "text 敵の隊長が倒れた。\\n残った兵は、散り散りに逃げていった。"),
      rest.end());
  EXPECT_NE(std::find(rest.begin(), rest.end(), "select 7,14"), rest.end());
}

}  // namespace
