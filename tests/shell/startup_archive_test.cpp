// Discovery of the pack sets over temporary folders: the "OWNER.ID" test, the folder order, the prompts
// for missing packs (Retry, Cancel, Abort, Ignore) and the update archive as the global set.
#include <gtest/gtest.h>

#include <optional>

#include "base/archive.h"
#include "base/engine_state.h"
#include "base/errors.h"
#include "lib/pack_writer.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "shell/startup_config.h"
#include "support/temp_folder.h"

namespace {

namespace fs = plat::fs;
using plat::Sjis;

std::vector<uint8_t> Bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

// Writes a pack with an optional owner text and one member.
void PackWrite(const fs::path& path, std::optional<std::string> owner,
               std::string_view member = "\\ZD\\A.TXT", std::string_view content = "a") {
  // The ASSERT macros need a function that returns void. A failure in here leaves this helper but
  // not the test that called it, which goes on to report its own failures.
  kesttools::PackWriter w;
  if (owner) {
    ASSERT_TRUE(w.OwnerIdAdd(*owner));
  }
  ASSERT_TRUE(w.Add(member, Bytes(content)));
  // Callers name folders that do not exist yet, such as the registry one, so the parents are made
  // first.
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(w.Write(path));
}

// The index is the ArcSetKind: 0 scenario, 1 graphics, 2 BGM, 3 voice, 4 sound effects, 5 update.
// Tests cast between the two, so the order must follow the enum.
const char* const kNames[] = {"KSXA00.FZP", "KSXA01.FZP", "KSXA02.FZP",
                              "KSXA03.FZP", "KSXA04.FZP", "KSXAUP.FZP"};

fs::path g_pendingPack;  // written when the next box is shown (the player inserts the disc)
// Called with each log line while it is installed as the log hook; rfind with position 0 tests for
// the prefix "box:". The path is a global because the hook is a plain function and cannot capture.
// It is cleared after the write, so later boxes do not write the pack again.
void WritePendingAtBox(const char* line) {
  if (std::string_view(line).rfind("box:", 0) != 0 || g_pendingPack.empty()) return;
  PackWrite(g_pendingPack, zek::AppTitle());
  g_pendingPack.clear();
}

class ArchiveTest : public ::testing::Test {
 protected:
  // The registry values and box script are cleared as well as the engine state, since an install
  // folder or an unused answer from an earlier test would change where packs are found or what a
  // prompt returns. BoxLogTake is called to drop old records.
  void SetUp() override {
    zek::EngineStateReset();
    zek::StartupConfigReset();
    zek::StartupNamesGet() = zek::StartupNames();
    plat::RegistryHeadlessClear();
    plat::BoxScriptClear();
    plat::BoxLogTake();
    root = testsup::TestFolderMake("kest-arcsets-");
    base = root / "prog" / "DATA";
    fs::create_directories(base);
  }
  // The hook goes first, so that nothing logged during the teardown can still write a pack. The
  // sets are closed before the folder that holds their packs is deleted.
  void TearDown() override {
    plat::LogHookSet(nullptr);
    g_pendingPack.clear();
    zek::ArcSetsClose();
    zek::StartupConfigReset();
    zek::StartupNamesGet() = zek::StartupNames();
    zek::EngineStateReset();
    plat::RegistryHeadlessClear();
    plat::BoxScriptClear();
    fs::remove_all(root);
  }
  // Must run before ArcSetsOpen. The three sources are filled in first, as DataFoldersMake builds
  // the search list from them. The packs themselves lie one level down, in DATA under the program
  // folder.
  void Folders(const std::string& commandLine = "") {
    zek::StartupConfigGet().programFolder = root / "prog";
    zek::CommandLineRead(commandLine);
    zek::RegistryFolderRead();
    zek::DataFoldersMake();
  }
  void FiveInBase() {
    for (int k = 0; k < 5; ++k) PackWrite(base / kNames[k], zek::AppTitle());
  }
  // The five packs in the base folder but pack `missing`, and the folders made.
  void AllButOneInBase(int missing) {
    FiveInBase();
    fs::remove(base / kNames[missing]);
    Folders();
  }
  // An unset or empty set gives an empty string, so a comparison with the wanted path fails in the
  // normal way rather than through a null pointer.
  static std::string PackPath(zek::ArcSetKind kind) {
    zek::ArcSet* set = zek::ArcSetGet(kind);
    return set && set->count > 0 ? set->packs[0].path : std::string();
  }
  fs::path root, base;
};

TEST_F(ArchiveTest, FivePacksInTheBaseFolder) {
  FiveInBase();
  Folders();
  ASSERT_EQ(zek::ArcSetsOpen(nullptr), 1);
  // The update pack is missing here as well, yet no box appears: that set is optional, unlike the
  // other five.
  EXPECT_TRUE(plat::BoxLogTake().empty());
  for (int k = 0; k < 5; ++k) {
    zek::ArcSet* set = zek::ArcSetGet(static_cast<zek::ArcSetKind>(k));
    ASSERT_NE(set, nullptr) << k;
    EXPECT_EQ(set->count, 1);
    EXPECT_EQ(set->baseDir, "\\");
    EXPECT_EQ(set->packs[0].path, (base / kNames[k]).string());
  }
  EXPECT_EQ(zek::ArcSetGet(zek::kArcSetUpdate), nullptr);
  EXPECT_EQ(zek::ArcGlobalGet(), nullptr);
  zek::ArcSetsClose();
  EXPECT_EQ(zek::ArcSetGet(zek::kArcSetScenario), nullptr);
}

TEST_F(ArchiveTest, OwnerTest) {
  const std::string& title = zek::AppTitle();
  struct Case {
    const char* what;
    std::optional<std::string> owner;
    int opened;
  };
  // The owner text must begin with the whole title, and whatever follows is ignored. So the title
  // with a version line after it opens, while the title less its last letter does not, nor does a
  // text that shares just the first four letters.
  const Case cases[] = {
      {"the title", title, 1},
      {"the title and more", title + "\r\nversion 1.050", 1},
      {"a prefix of the title", title.substr(0, title.size() - 1), 0},
      {"another title of the same length", std::string(title.size(), 'X'), 0},
      {"another title beginning alike", title.substr(0, 4) + std::string(title.size(), 'Y'), 0},
      {"no owner member", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = root / "owner.fzp";
    PackWrite(path, c.owner);
    zek::ArcPack pack;
    EXPECT_EQ(zek::ArcOpenOwned(nullptr, path.string(), &pack), c.opened);
    // A non-zero dirBlock marks an open pack, so the field must agree with the result in both
    // directions.
    EXPECT_EQ(pack.dirBlock != 0, c.opened == 1);  // a refused pack is closed again
    zek::ArcClose(&pack);
  }
  zek::ArcPack pack;
  EXPECT_EQ(zek::ArcOpenOwned(nullptr, (root / "missing.fzp").string(), &pack), 0);
  // Without an owner member name any pack is taken.
  zek::StartupNamesGet().ownerMember.clear();
  PackWrite(root / "owner.fzp", std::nullopt);
  EXPECT_EQ(zek::ArcOpenOwned(nullptr, (root / "owner.fzp").string(), &pack), 1);
  zek::ArcClose(&pack);
  // ArcOpenOwned refuses without asking the user; the prompts belong to the search for whole sets.
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

// Command-line folder, then registry folder, then base folder; packs of another title are passed over.
TEST_F(ArchiveTest, FolderOrderPassesOverForeignPacks) {
  FiveInBase();
  // The two folders differ in depth: the command-line folder is followed by DATA directly, but the
  // registry's InstallDir by KEST_TRY and then DATA.
  const fs::path cl = root / "cl" / "DATA", reg = root / "inst" / "KEST_TRY" / "DATA";
  PackWrite(cl / kNames[0], std::string("ANOTHER GAME TITLE"));
  PackWrite(reg / kNames[0], zek::AppTitle());
  PackWrite(cl / kNames[1], zek::AppTitle());
  plat::RegistryHeadlessSet("Software\\KESTRAVANE\\KEST_TRY", "InstallDir", (root / "inst").string());
  Folders("\"" + (root / "cl").string() + "\"");
  ASSERT_EQ(zek::ArcSetsOpen(nullptr), 1);
  // The search is made per pack, not per folder. The scenario pack in the command-line folder has
  // a foreign owner, so the registry's is used; the graphics pack there is good and beats the base
  // folder; the BGM pack exists in the base folder alone.
  EXPECT_EQ(PackPath(zek::kArcSetScenario), (reg / kNames[0]).string());
  EXPECT_EQ(PackPath(zek::kArcSetGraphic), (cl / kNames[1]).string());
  EXPECT_EQ(PackPath(zek::kArcSetBgm), (base / kNames[2]).string());
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

TEST_F(ArchiveTest, MissingScenarioPackPromptsAndCancelEnds) {
  AllButOneInBase(0);
  // Retry searches again, finds nothing and asks a second time; Cancel then ends the start with 0.
  // That is why two boxes are expected below.
  plat::BoxScriptPush(plat::BoxAnswer::Retry);
  plat::BoxScriptPush(plat::BoxAnswer::Cancel);
  EXPECT_EQ(zek::ArcSetsOpen(nullptr), 0);
  const auto boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].textSjis,
            Sjis("シナリオファイルが開けません。\nＣＤをセットしてください。\n"
                 "キャンセルを選ぶとアプリケーションを終了します。\n\nFILE : KSXA00.FZP\n"));
  EXPECT_EQ(boxes[0].titleSjis, zek::AppTitle());
  EXPECT_EQ(boxes[0].buttons, plat::BoxButtons::RetryCancel);
  EXPECT_EQ(boxes[0].icon, plat::BoxIcon::Error);
  // After a 0 no set may be left behind, whatever its kind.
  for (int k = 0; k < zek::kArcSetKinds; ++k)
    EXPECT_EQ(zek::ArcSetGet(static_cast<zek::ArcSetKind>(k)), nullptr);
}

TEST_F(ArchiveTest, RetryFindsThePackInsertedMeanwhile) {
  AllButOneInBase(1);
  // The hook writes the pack when the box is logged, which is before the search that Retry starts.
  // One box in the log proves that this second search found it.
  g_pendingPack = base / kNames[1];
  plat::LogHookSet(WritePendingAtBox);
  plat::BoxScriptPush(plat::BoxAnswer::Retry);
  EXPECT_EQ(zek::ArcSetsOpen(nullptr), 1);
  const auto boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].textSjis,
            Sjis("グラフィックファイルが開けません。\nＣＤをセットしてください。\n"
                 "キャンセルを選ぶとアプリケーションを終了します。\n\nFILE : KSXA01.FZP\n"));
  EXPECT_EQ(PackPath(zek::kArcSetGraphic), (base / kNames[1]).string());
}

// A missing sound pack offers Abort, Retry (the default) and Ignore; Ignore runs without that set.
TEST_F(ArchiveTest, MissingSoundPackCanBeIgnored) {
  AllButOneInBase(2);
  // The first box takes its default button; the second is answered Ignore.
  plat::LogHookSet(+[](const char* line) {
    // The line is logged once the box has its answer, so the push serves the next box. The first
    // finds an empty script and takes Retry; the second takes the Ignore pushed by the first.
    if (std::string_view(line).rfind("box:", 0) == 0) plat::BoxScriptPush(plat::BoxAnswer::Ignore);
  });
  EXPECT_EQ(zek::ArcSetsOpen(nullptr), 1);
  plat::LogHookSet(nullptr);
  // The second box pushed an Ignore too, which nobody used. It is dropped here.
  plat::BoxScriptClear();
  const auto boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].answer, plat::BoxAnswer::Retry);
  EXPECT_EQ(boxes[1].answer, plat::BoxAnswer::Ignore);
  EXPECT_EQ(boxes[0].textSjis,
            Sjis("ＢＧＭファイルが開けません。\nＣＤをセットしてください。\n"
                 "中止を選ぶとアプリケーションを終了します。\n無視を選ぶとＢＧＭ無しで実行します。"
                 "\n\nFILE : KSXA02.FZP\n"));
  EXPECT_EQ(boxes[0].buttons, plat::BoxButtons::AbortRetryIgnore);
  EXPECT_EQ(boxes[0].icon, plat::BoxIcon::Warning);
  // The result is 1 although this set is null, so code that plays BGM must test the pointer.
  EXPECT_EQ(zek::ArcSetGet(zek::kArcSetBgm), nullptr);
  EXPECT_NE(zek::ArcSetGet(zek::kArcSetVoice), nullptr);
  EXPECT_NE(zek::ArcSetGet(zek::kArcSetSe), nullptr);
}

TEST_F(ArchiveTest, AbortOnASoundPackEnds) {
  AllButOneInBase(3);
  plat::BoxScriptPush(plat::BoxAnswer::Abort);
  EXPECT_EQ(zek::ArcSetsOpen(nullptr), 0);
  const auto boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].textSjis,
            Sjis("音声ファイルが開けません。\nＣＤをセットしてください。\n"
                 "中止を選ぶとアプリケーションを終了します。\n無視を選ぶと音声無しで実行します。"
                 "\n\nFILE : KSXA03.FZP\n"));
  // The scenario pack was there to be opened, but ending on a later set leaves it unset too.
  EXPECT_EQ(zek::ArcSetGet(zek::kArcSetScenario), nullptr);
}

TEST_F(ArchiveTest, UpdatePackBecomesTheGlobalSet) {
  FiveInBase();
  // Takes the place of the plain scenario pack written by FiveInBase, as two members are needed:
  // one that the update replaces and one that it lacks.
  kesttools::PackWriter scenario;
  ASSERT_TRUE(scenario.OwnerIdAdd(zek::AppTitle()));
  ASSERT_TRUE(scenario.Add("\\ZD\\A.TXT", Bytes("old")));
  ASSERT_TRUE(scenario.Add("\\ZD\\B.TXT", Bytes("kept")));
  ASSERT_TRUE(scenario.Write(base / kNames[0]));
  PackWrite(base / kNames[5], zek::AppTitle(), "\\ZD\\A.TXT", "new");
  Folders();
  ASSERT_EQ(zek::ArcSetsOpen(nullptr), 1);
  ASSERT_NE(zek::ArcSetGet(zek::kArcSetUpdate), nullptr);
  EXPECT_EQ(zek::ArcGlobalGet(), zek::ArcSetGet(zek::kArcSetUpdate));
  std::string real;
  uint32_t offset = 0, size = 0;
  // The lookup names the scenario set, but the global set is consulted first.
  ASSERT_EQ(zek::ArcFileFind(&real, &offset, &size, nullptr, nullptr, "\\ZD\\A.TXT",
                             zek::ArcSetGet(zek::kArcSetScenario), nullptr),
            1);
  // The path is the real proof here, since "old" and "new" are both 3 bytes long and the size
  // would match either way.
  EXPECT_EQ(real, (base / kNames[5]).string());
  EXPECT_EQ(size, 3u);
  ASSERT_EQ(zek::ArcFileFind(&real, &offset, &size, nullptr, nullptr, "\\ZD\\B.TXT",
                             zek::ArcSetGet(zek::kArcSetScenario), nullptr),
            1);
  EXPECT_EQ(real, (base / kNames[0]).string());
  zek::ArcSetsClose();
  // The global pointer refers to the update set, so it must be cleared along with it.
  EXPECT_EQ(zek::ArcGlobalGet(), nullptr);
}

TEST_F(ArchiveTest, ForeignUpdatePackIsNotUsedAndNeverPrompts) {
  FiveInBase();
  PackWrite(base / kNames[5], std::string("SOME OTHER TITLE, LONG ENOUGH"));
  Folders();
  // Refused for its owner, the update pack counts as absent: the start goes on with 1 and without
  // a question.
  ASSERT_EQ(zek::ArcSetsOpen(nullptr), 1);
  EXPECT_EQ(zek::ArcSetGet(zek::kArcSetUpdate), nullptr);
  EXPECT_EQ(zek::ArcGlobalGet(), nullptr);
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

TEST_F(ArchiveTest, SetWithoutNamesIsSkipped) {
  FiveInBase();
  // With a name in the list, this missing pack would bring up a prompt. Emptying the list is what
  // turns the set off.
  fs::remove(base / kNames[4]);
  zek::StartupNamesGet().archives[zek::kArcSetSe].clear();
  Folders();
  EXPECT_EQ(zek::ArcSetsOpen(nullptr), 1);
  EXPECT_EQ(zek::ArcSetGet(zek::kArcSetSe), nullptr);
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

// A set of two packs: both must open; Ignore on the second leaves no half-open set.
TEST_F(ArchiveTest, SetOfTwoPacks) {
  PackWrite(base / "P1.FZP", zek::AppTitle(), "\\ONE.TXT");
  PackWrite(base / "P2.FZP", zek::AppTitle(), "\\TWO.TXT");
  Folders();
  const std::string names[] = {"P1.FZP", "P2.FZP"};
  std::unique_ptr<zek::ArcSet> set;
  ASSERT_EQ(zek::ArcSetFind(nullptr, 1, 2, names, &set, 0, nullptr), 1);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->count, 2);
  // The member is in the second pack, so finding it shows that the lookup goes on past the first.
  // It was stored with a leading backslash and is asked for without one.
  EXPECT_EQ(zek::ArcSetLookup(nullptr, "TWO.TXT", set.get(), nullptr, nullptr, nullptr, nullptr), 1);
  // Closed before the same pointer is handed to the next search.
  zek::ArcSetClose(set.get());

  fs::remove(base / "P2.FZP");
  const std::string prompt = "missing";
  plat::BoxScriptPush(plat::BoxAnswer::Ignore);
  // Ignore gives 1 with a null set although P1.FZP could be opened. A caller must check the set as
  // well as the result.
  EXPECT_EQ(zek::ArcSetFind(nullptr, 1, 2, names, &set, 0, &prompt), 1);
  EXPECT_EQ(set, nullptr);
  EXPECT_EQ(zek::ArcSetFind(nullptr, 1, 2, names, &set, 0, nullptr), 0);  // no prompt: 0 at once
  // The box comes from the search with a prompt text; passing null for the text added none.
  EXPECT_EQ(plat::BoxLogTake().size(), 1u);
}

}  // namespace
