// Slot files: the layout's round trip, hostile files that must load nothing, writes that fail at each
// step, and the start-up sweep's question.
#include "game/save_file.h"
#include "game/save_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game_module.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "scenario/system_save.h"
#include "support/temp_folder.h"

namespace {

using namespace kest;
namespace fs = std::filesystem;

BacklogCell Cell(uint16_t code) {
  BacklogCell c;
  c.code = code;
  c.x = static_cast<int16_t>(code);
  return c;
}

// A block as a save point leaves it: a call stack of depth 8 with one file frame, and `flags`.
SaveBlock PointBlock(uint32_t flags = kSbCells, const char* scenario = "\\ZD\\CHAP01") {
  SaveBlock b(kSaveBlockSize, 0);
  plat::StoreU32(b.data() + kSbStack, kSbStackSize);
  plat::StoreU32(b.data() + kSbStack + 8, 8);
  std::strncpy(reinterpret_cast<char*>(b.data() + kSbStack + 12 + 52), scenario, 255);
  plat::StoreU32(b.data() + kSbFlags, flags);
  plat::StoreU32(b.data() + kSbVoiceCount, 2);
  return b;
}

BacklogState Ring(int pages) {
  BacklogState ring;
  ring.next = 3;
  for (int i = 0; i < pages; ++i) {
    BacklogPage& p = ring.pages[static_cast<size_t>((3 + i) % kBacklogPages)];
    p.flags = 1;
    p.cells = {Cell(static_cast<uint16_t>(100 + i))};
    p.voiceCount = i % 3;
    p.extra = {Cell(7)};
  }
  return ring;
}

std::vector<uint8_t> File(int32_t slot = 4, int pages = 2) {
  return SaveFileBytes(PointBlock(), slot, {Cell(1), Cell(2), Cell(3)}, Ring(pages));
}

// Re-seals a block field change so that only the check under test fails.
void Reseal(std::vector<uint8_t>& f) {
  plat::StoreU32(f.data() + kSbChecksum, SaveBlockChecksum(f.data()));
}

TEST(SaveFile, RoundTripKeepsCellsPagesAndOrder) {
  GameSaveFile out;
  const std::vector<uint8_t> f = File(4, 3);
  ASSERT_EQ(SaveFileParse(f, 4, &out), 0);
  ASSERT_EQ(out.cells.size(), 3u);
  EXPECT_EQ(out.cells[2].code, 3);
  ASSERT_EQ(out.pages.size(), 3u);
  EXPECT_EQ(out.pages[0].cells[0].code, 100);  // oldest first, from the next-write index
  EXPECT_EQ(out.pages[2].voiceCount, 2);
  EXPECT_EQ(out.pages[1].extra.size(), 1u);
  // An empty ring writes a page count of 0.
  const std::vector<uint8_t> empty = SaveFileBytes(PointBlock(0), 0, {}, BacklogState{});
  EXPECT_EQ(empty.size(), kSaveBlockSize + 4);
  EXPECT_EQ(SaveFileParse(empty, 0, &out), 0);
  EXPECT_TRUE(out.pages.empty());
  // Bytes 56160-56162 are not summed; every other byte is.
  std::vector<uint8_t> g = f;
  g[56161] ^= 0xFF;
  EXPECT_EQ(SaveFileParse(g, 4, nullptr), 0);
  g[100] ^= 1;
  EXPECT_NE(SaveFileParse(g, 4, nullptr), 0);
}

TEST(SaveFile, CountsAtTheirLimitsLoad) {
  EXPECT_EQ(SaveFileParse(File(0, kBacklogPages), 0, nullptr), 0);  // 50 pages
  EXPECT_EQ(SaveFileParse(File(0, 0), 0, nullptr), 0);
}

TEST(SaveFile, HostileFilesLoadNothing) {
  const size_t backlog = kSaveBlockSize + 4 + 3 * 12;  // the page count
  struct Case {
    const char* what;
    void (*edit)(std::vector<uint8_t>&, size_t);
  };
  const Case cases[] = {
      {"truncated", [](std::vector<uint8_t>& f, size_t) { f.pop_back(); }},
      {"one byte too long", [](std::vector<uint8_t>& f, size_t) { f.push_back(0); }},
      {"only a block", [](std::vector<uint8_t>& f, size_t) { f.resize(kSaveBlockSize); }},
      {"header 2.0", [](std::vector<uint8_t>& f, size_t) { f[22] = '0', Reseal(f); }},
      {"another slot at 32", [](std::vector<uint8_t>& f, size_t) { f[kSbSlot] = 5, Reseal(f); }},
      {"51 pages", [](std::vector<uint8_t>& f, size_t b) { plat::StoreU32(f.data() + b, 51); }},
      {"page count past the pages",
       [](std::vector<uint8_t>& f, size_t b) { plat::StoreU32(f.data() + b, 3); }},
      {"huge cell count",
       [](std::vector<uint8_t>& f, size_t) { plat::StoreU32(f.data() + kSaveBlockSize, 0x7FFFFFFF); }},
      {"negative cell count",
       [](std::vector<uint8_t>& f, size_t) { plat::StoreU32(f.data() + kSaveBlockSize, 0xFFFFFFFF); }},
      {"page voice count 3",
       [](std::vector<uint8_t>& f, size_t b) { plat::StoreU32(f.data() + b + 4 + 4 + 12, 3); }},
      {"block voice count 3",
       [](std::vector<uint8_t>& f, size_t) { plat::StoreU32(f.data() + kSbVoiceCount, 3), Reseal(f); }},
      {"backlog offset elsewhere",
       [](std::vector<uint8_t>& f, size_t) {
         plat::StoreU32(f.data() + kSbBacklogOffset, kSaveBlockSize), Reseal(f);
       }},
      {"cell offset past the end",
       [](std::vector<uint8_t>& f, size_t) {
         plat::StoreU32(f.data() + kSbCellOffset, 0x7FFFFFF0), Reseal(f);
       }},
      {"stack top past its depth",
       [](std::vector<uint8_t>& f, size_t) { plat::StoreU32(f.data() + kSbStack + 4, 8), Reseal(f); }},
      {"negative stack top", [](std::vector<uint8_t>& f,
                                size_t) { plat::StoreU32(f.data() + kSbStack + 4, 0xFFFFFFFF), Reseal(f); }},
      {"effect kind 7",
       [](std::vector<uint8_t>& f, size_t) { plat::StoreU32(f.data() + kSbEffectKind, 7), Reseal(f); }},
  };
  ASSERT_EQ(plat::LoadU32(File().data() + kSbBacklogOffset), backlog);
  for (const Case& c : cases) {
    std::vector<uint8_t> f = File();
    c.edit(f, backlog);
    GameSaveFile out;
    out.block = {1};
    EXPECT_NE(SaveFileParse(f, 4, &out), 0) << c.what;
    EXPECT_EQ(out.block.size(), 1u) << c.what << ": nothing is filled in";
  }
}

TEST(SaveFile, StoredScenarioNamesAreChecked) {
  for (const char* bad : {"..\\ZD\\X", "\\ZD\\..\\X", "C:\\ZD\\X", "/etc/passwd", "\\\\host\\x"}) {
    const std::vector<uint8_t> f = SaveFileBytes(PointBlock(0, bad), 0, {}, BacklogState{});
    EXPECT_NE(SaveFileParse(f, 0, nullptr), 0) << bad;
  }
  char unterminated[256];
  std::memset(unterminated, 'A', sizeof unterminated);
  EXPECT_FALSE(SaveScenarioNameOk(unterminated, sizeof unterminated));
  EXPECT_TRUE(SaveScenarioNameOk("\\ZD\\LOAD", 256));
}

class SaveSlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsup::TestFolderMake("kest_save_test_");
    zek::SystemSaveReset();
    zek::SystemSaveFolderSet(dir_);
    ASSERT_EQ(zek::SystemSaveSetup(nullptr), 1);
    SaveFolderSet(dir_);
    SaveFileWriterSet(nullptr);
    SaveLiveReset();
    plat::BoxScriptClear();
    plat::BoxLogTake();
  }
  void TearDown() override {
    SaveFileWriterSet(nullptr);
    SaveFolderSet({});
    SaveLiveReset();
    zek::SystemSaveReset();
    plat::BoxScriptClear();
    fs::remove_all(dir_);
  }
  // A save point whose save title is `title`.
  void Point(const char* title) {
    SaveLive& live = SaveLiveGet();
    live.block = PointBlock(0);
    live.info = {};
    plat::StoreU32(live.info.data(), 1);
    std::strncpy(reinterpret_cast<char*>(live.info.data() + 20), title, 127);
    std::strncpy(reinterpret_cast<char*>(live.block.data() + kSbCommon), title, 127);
  }
  std::vector<uint8_t> Bytes(int32_t slot) {
    std::vector<uint8_t> f;
    plat::FileReadAll(SaveFilePath(slot), f);
    return f;
  }
  std::string Title(int32_t slot) {
    SlotInfo info{};
    if (!GameSaveRead(nullptr, 1, slot, &info, nullptr)) return "(unreadable)";
    return reinterpret_cast<const char*>(info.data() + 20);
  }
  fs::path dir_;
};

TEST_F(SaveSlotTest, AFailedWriteKeepsTheOldSlot) {
  Point("old");
  ASSERT_EQ(GameSaveWrite(nullptr, 3), 1);
  const std::vector<uint8_t> oldFile = Bytes(3);
  // The writer fails (as a full disk would): the old file and its summary stay.
  Point("new");
  SaveFileWriterSet([](const fs::path&, const std::vector<uint8_t>&) { return false; });
  EXPECT_EQ(GameSaveWrite(nullptr, 3), 0);
  const std::vector<plat::BoxRecord> boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].textSjis.find("ID 3 "), std::string::npos);
  EXPECT_EQ(SaveSlotExists(nullptr, 3), 1);
  EXPECT_EQ(Title(3), "old");
  // The system save cannot be written (its folder is gone): the old file is put back, and the files
  // on disk still hold the old slot.
  SaveFileWriterSet(nullptr);
  zek::SystemSaveFolderSet(dir_ / "gone");
  EXPECT_EQ(GameSaveWrite(nullptr, 3), 0);
  zek::SystemSaveFolderSet(dir_);
  ASSERT_EQ(zek::SystemSaveSetup(nullptr), 1);
  EXPECT_EQ(Title(3), "old");
  EXPECT_EQ(Bytes(3), oldFile);
  // Then it works again: the new save replaces the old one whole.
  EXPECT_EQ(GameSaveWrite(nullptr, 3), 1);
  EXPECT_EQ(Title(3), "new");
  // A slots' folder that is gone since start-up is made again: the save is not lost.
  SaveFolderSet(dir_ / "slots");
  EXPECT_EQ(GameSaveWrite(nullptr, 4), 1);
  EXPECT_TRUE(fs::exists(dir_ / "slots" / "KSXASV04.SAV"));
  SaveFolderSet(dir_);
  // Before any save point there is nothing to write, and the slot is left alone.
  SaveLiveReset();
  EXPECT_EQ(GameSaveWrite(nullptr, 3), 0);
  EXPECT_EQ(Title(3), "new");
}

TEST_F(SaveSlotTest, AHostileSlotLoadsNothingAndLeavesTheGame) {
  Point("kept");
  ASSERT_EQ(GameSaveWrite(nullptr, 2), 1);
  std::vector<uint8_t> f;
  ASSERT_TRUE(plat::FileReadAll(SaveFilePath(2), f));
  f.push_back(0);
  ASSERT_TRUE(plat::FileWriteAtomic(SaveFilePath(2), f));
  StartModeSet(kStartTitle);
  const SaveBlock before = SaveLiveGet().block;
  plat::BoxLogTake();
  EXPECT_EQ(GameSaveLoad(nullptr, 2), 0);
  EXPECT_EQ(plat::BoxLogTake().size(), 1u);  // says so
  EXPECT_EQ(StartModeGet(), kStartTitle);
  EXPECT_EQ(SaveLiveGet().block, before);
  EXPECT_EQ(SaveLiveGet().loadedSlot, -1);
  // A file copied from another slot names that slot at offset 32.
  f.pop_back();
  ASSERT_TRUE(plat::FileWriteAtomic(SaveFilePath(2), f));
  Point("other");
  ASSERT_EQ(GameSaveWrite(nullptr, 5), 1);
  fs::copy_file(SaveFilePath(2), SaveFilePath(5), fs::copy_options::overwrite_existing);
  EXPECT_EQ(GameSaveLoad(nullptr, 5), 0);
  EXPECT_EQ(GameSaveLoad(nullptr, 2), 1);
  EXPECT_EQ(StartModeGet(), kStartLoad);
  EXPECT_EQ(SaveLiveGet().loadedSlot, 2);
  StartModeSet(kStartBoot);
}

TEST_F(SaveSlotTest, TheSweepAsksBeforeClearingAnUnreadableSlot) {
  Point("a");
  ASSERT_EQ(GameSaveWrite(nullptr, 0), 1);
  ASSERT_EQ(GameSaveWrite(nullptr, 1), 1);
  fs::remove(SaveFilePath(0));  // unreadable, perhaps only for now
  for (plat::BoxAnswer answer : {plat::BoxAnswer::No, plat::BoxAnswer::Yes}) {
    plat::BoxLogTake();
    plat::BoxScriptPush(answer);
    SaveInvalidSweep(nullptr);
    const std::vector<plat::BoxRecord> boxes = plat::BoxLogTake();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].buttons, plat::BoxButtons::YesNo);
    EXPECT_NE(boxes[0].textSjis.find(plat::Sjis("これらのセーブデータを消去しますか？")), std::string::npos);
    EXPECT_NE(boxes[0].textSjis.find(plat::Sjis("読み込めないセーブデータ: ID 0\n")), std::string::npos);
    EXPECT_EQ(SaveSlotExists(nullptr, 0), answer == plat::BoxAnswer::No ? 1 : 0);
    EXPECT_EQ(SaveSlotExists(nullptr, 1), 1);
  }
  // Nothing left to ask about.
  SaveInvalidSweep(nullptr);
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

}  // namespace

namespace {

TEST_F(SaveSlotTest, ListLinesNumberGreyAndCutTitles) {
  // A title of 30 ASCII bytes and a double-byte character across byte 31: the lead byte is dropped.
  Point((std::string(30, 'a') + plat::Sjis("あ")).c_str());
  ASSERT_EQ(GameSaveWrite(nullptr, 9), 1);
  std::string line;
  EXPECT_EQ(kest::SaveSlotLabelMake(nullptr, 1, 9, &line), 1);
  EXPECT_EQ(line.rfind(" SAVE DATA 10  ", 0), 0u) << line;
  EXPECT_NE(line.find(std::string(30, 'a') + "  "), std::string::npos) << line;
  EXPECT_EQ(line.find(plat::Sjis("あ")), std::string::npos);
  EXPECT_EQ(kest::SaveSlotLabelMake(nullptr, 2, 8, &line), 0);
  EXPECT_EQ(line, " LOAD DATA " + plat::Sjis("９") + "[c128,128,128]  --/--/-- --:-- " +
                      plat::Sjis("－－－－－－－－－－－－－－－－") + " [cd]");
  EXPECT_EQ(kest::SaveSlotLabelMake(nullptr, 1, 20, &line), 0);
  EXPECT_EQ(line.rfind(" SAVE DATA " + plat::Sjis("Ｑ") + "  --/", 0), 0u) << line;
}

}  // namespace
