// Whole-file loading over a loose folder and two packs: the compressed variant, existence tests, retry
// boxes with the file-access lock released, and the data-folder search.
#include "base/file_load.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>

#include "base/archive.h"
#include "base/engine_state.h"
#include "base/errors.h"
#include "base/file_lock.h"
#include "lib/fpx_writer.h"
#include "lib/pack_writer.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "support/temp_folder.h"

namespace {

std::vector<uint8_t> Bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

// Whether another thread can take the file-access lock right now.
std::atomic<int> g_boxesWithLockFree{0}, g_boxes{0};
// Works as a log hook: a line that starts with "box:" marks a message box, and a second thread
// then tries to take the file-access lock. The box counts as lock-free only if that thread gets 0
// from WaveFileLock within two seconds.
void ProbeLockAtBox(const char* line) {
  // With a start position of 0, rfind can match only at the front, so this is a prefix test.
  if (std::string_view(line).rfind("box:", 0) != 0) return;
  ++g_boxes;
  auto other = std::async(std::launch::async, [] {
    const uint32_t r = zek::WaveFileLock();
    zek::WaveFileUnlock(r);
    return r;
  });
  if (other.wait_for(std::chrono::seconds(2)) == std::future_status::ready && other.get() == 0)
    ++g_boxesWithLockFree;
}

class FileLoadTest : public ::testing::Test {
 protected:
  // Builds the loose folder and two packs so that each name has exactly one source: Loose.txt on
  // disk, PLAIN.DAT in the first pack, and ONLYPACKED in the second pack, only as an ".FZI"
  // container.
  void SetUp() override {
    zek::EngineStateReset();
    plat::BoxScriptClear();
    // Taking the log also empties it, so entries from an earlier test cannot upset the box counts
    // here.
    plat::BoxLogTake();
    dir = testsup::TestFolderMake("kest-fileload-");
    plat::fs::create_directories(dir / "loose" / "ZD");
    // The temporary stream closes at the end of the statement, so the bytes are on disk before a
    // load. The mixed-case name is asked for in capitals later, which makes the lookup ignore
    // case.
    std::ofstream(dir / "loose" / "ZD" / "Loose.txt") << "loose bytes";

    kesttools::PackWriter first, second;
    ASSERT_TRUE(first.Add("\\ZD\\PLAIN.DAT", Bytes("plain member")));
    kesttools::FpxSpec packed;
    kesttools::FpxEntrySpec e;
    e.type = 2;
    e.method = 0x04;
    // Fills 3000 bytes with the alphabet over and over: 115 full rounds make 2990 bytes, and ten
    // more letters end the data at 'j'.
    for (int i = 0; i < 3000; ++i) e.data.push_back(static_cast<uint8_t>('a' + i % 26));
    expanded = e.data;
    packed.entries.push_back(e);
    ASSERT_TRUE(second.Add("\\ZD\\ONLYPACKED.FZI", *kesttools::FpxWrite(packed)));
    ASSERT_TRUE(first.Write(dir / "A.FZP"));
    ASSERT_TRUE(second.Write(dir / "B.FZP"));
    const std::string paths[2] = {(dir / "A.FZP").string(), (dir / "B.FZP").string()};
    ASSERT_EQ(zek::ArcSetOpen(2, paths, &set), -1);
    loose = (dir / "loose").string();
  }
  // Closes the packs before their folder is deleted, and undoes the global lock, hook and box
  // script that a test may have set, so that nothing carries over into the next one.
  void TearDown() override {
    zek::ArcSetClose(set.get());
    zek::WaveFileLockEnable(false);
    plat::LogHookSet(nullptr);
    plat::BoxScriptClear();
    plat::fs::remove_all(dir);
  }
  // Fixes the arguments the tests share. Name and extension go in separately, which lets the
  // loader try ".FZI" in place of the extension asked for, and "desc" is the text expected in the
  // box.
  int Load(uint32_t flags, plat::MemId* block, uint32_t* size, std::string_view name, std::string_view ext) {
    return zek::FileLoad(nullptr, flags, block, size, nullptr, nullptr, name, ext, set.get(), loose.c_str(),
                         "desc");
  }
  plat::fs::path dir;
  std::string loose;
  std::unique_ptr<zek::ArcSet> set;
  std::vector<uint8_t> expanded;
};

TEST_F(FileLoadTest, LooseArchivedAndCompressed) {
  struct Case {
    const char* name;
    const char* ext;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"\\ZD\\LOOSE", ".TXT", Bytes("loose bytes")},
      {"\\ZD\\PLAIN", ".DAT", Bytes("plain member")},
      {"\\ZD\\ONLYPACKED", ".DAT", expanded},  // only its ".FZI" exists: expanded through the container
  };
  for (const auto& c : cases) {
    plat::MemId block = 0;
    uint32_t size = 0;
    // A fatal check, because the lines below lock the block and read `size` bytes from it.
    ASSERT_EQ(Load(0, &block, &size, c.name, c.ext), 1) << c.name;
    ASSERT_EQ(size, c.expected.size()) << c.name;
    const uint8_t* p = plat::MemLock(block);
    EXPECT_EQ(std::vector<uint8_t>(p, p + size), c.expected) << c.name;
    plat::MemUnlock(block);
    EXPECT_EQ(plat::MemLockCount(block), 0);  // handed out unlocked
    plat::MemFree(block);
  }
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

TEST_F(FileLoadTest, ExistenceAndSilentTests) {
  // An existence test must not leave memory behind, so the number of live blocks is compared
  // before and after the two successful calls.
  const size_t blocks = plat::MemBlockCount();
  plat::MemId block = 0;
  EXPECT_EQ(Load(zek::kFileLoadExistence, &block, nullptr, "\\ZD\\PLAIN", ".DAT"), 1);
  EXPECT_EQ(Load(0, nullptr, nullptr, "\\ZD\\ONLYPACKED", ".DAT"), 1);  // no block out: existence too
  EXPECT_EQ(block, 0u);
  EXPECT_EQ(plat::MemBlockCount(), blocks);
  EXPECT_EQ(Load(zek::kFileLoadSilent, &block, nullptr, "\\ZD\\MISSING", ".DAT"), 0);
  EXPECT_EQ(Load(zek::kFileLoadExistence, &block, nullptr, "\\ZD\\MISSING", ".DAT"), 0);
  // Covers all four calls above: neither the silent flag nor the existence flag may show a box for
  // a missing file.
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

TEST_F(FileLoadTest, MissingFileRetriesThenCancelsWithTheLockFree) {
  // The lock has to be switched on for the probe to prove anything about its release.
  zek::WaveFileLockEnable(true);
  g_boxes = g_boxesWithLockFree = 0;
  plat::LogHookSet(&ProbeLockAtBox);
  // Retry makes the loader search again and fail again, so one call shows two boxes before Cancel
  // ends it.
  plat::BoxScriptPush(plat::BoxAnswer::Retry);
  plat::BoxScriptPush(plat::BoxAnswer::Cancel);
  plat::MemId block = 0;
  EXPECT_EQ(Load(0, &block, nullptr, "\\ZD\\MISSING", ".DAT"), 0);
  EXPECT_FALSE(zek::Engine().quit.load());  // the warning box: Cancel only gives 0
  auto log = plat::BoxLogTake();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].icon, plat::BoxIcon::Warning);
  EXPECT_NE(log[0].textSjis.find(zek::ErrorText(zek::kErrFileNotFound)), std::string::npos);
  EXPECT_NE(log[0].textSjis.find("\\ZD\\MISSING.DAT"), std::string::npos);
  EXPECT_NE(log[0].textSjis.find("(desc)"), std::string::npos);
  EXPECT_EQ(g_boxes.load(), 2);
  // Must equal the number of boxes: the lock has to be free at the second box too, after the
  // retry.
  EXPECT_EQ(g_boxesWithLockFree.load(), 2);

  plat::BoxScriptPush(plat::BoxAnswer::Cancel);
  EXPECT_EQ(Load(zek::kFileLoadQuitBox, &block, nullptr, "\\ZD\\MISSING", ".DAT"), 0);
  EXPECT_TRUE(zek::Engine().quit.load());  // the quitting box
  log = plat::BoxLogTake();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].icon, plat::BoxIcon::Error);
}

TEST_F(FileLoadTest, BrokenCompressedVariantShowsTheDecoderNumbers) {
  kesttools::PackWriter broken;
  // The member starts with "FPX\x1A" but has plain text after it, so it is found as the compressed
  // variant and then fails to decode. The space after 1A ends the hex escape.
  ASSERT_TRUE(broken.Add("\\ZD\\BAD.FZI", Bytes("FPX\x1A not a container")));
  ASSERT_TRUE(broken.Write(dir / "C.FZP"));
  const std::string path = (dir / "C.FZP").string();
  std::unique_ptr<zek::ArcSet> other;
  ASSERT_EQ(zek::ArcSetOpen(1, &path, &other), -1);
  plat::BoxScriptPush(plat::BoxAnswer::Cancel);
  plat::MemId block = 0;
  // The loose folder is null here, which leaves the pack as the only source.
  EXPECT_EQ(zek::FileLoad(nullptr, 0, &block, nullptr, nullptr, nullptr, "\\ZD\\BAD", ".DAT", other.get(),
                          nullptr, "d"),
            0);
  auto log = plat::BoxLogTake();
  ASSERT_EQ(log.size(), 1u);
  // Box text is Shift-JIS, so the literal is converted before the search.
  EXPECT_NE(log[0].textSjis.find(plat::Sjis("圧縮ファイルの読み込みでエラーが起こりました。")),
            std::string::npos);
  // The code is printed in decimal: 0x1007 is 4096 + 7 = 4103.
  EXPECT_NE(log[0].textSjis.find("-2-4103\n"), std::string::npos);  // stage 2, code 0x1007
  zek::ArcSetClose(other.get());
}

TEST_F(FileLoadTest, FileLoadNameAndDataFileFind) {
  plat::MemId block = 0;
  EXPECT_EQ(zek::FileLoadName(nullptr, &block, nullptr, nullptr, "\\ZD\\PLAIN.DAT", set.get(), nullptr, "d"),
            1);
  // "plain member" is 12 bytes long, with no terminator added.
  EXPECT_EQ(plat::MemSize(block), 12u);
  plat::MemFree(block);
  plat::BoxScriptPush(plat::BoxAnswer::Cancel);
  EXPECT_EQ(
      zek::FileLoadName(nullptr, &block, nullptr, nullptr, "\\ZD\\ONLYPACKED.DAT", set.get(), nullptr, "d"),
      0);  // no compressed variant, and the quitting box
  EXPECT_TRUE(zek::Engine().quit.load());
  plat::BoxLogTake();

  // The position in the list gives each folder its role. The first folder is never created, so the
  // search also has to get past a missing one.
  zek::DataFoldersGet() = {dir / "cmdline", dir / "registry", dir / "loose"};
  plat::fs::create_directories(dir / "registry");
  std::ofstream(dir / "registry" / "MOVIE.MPG") << "m";
  plat::fs::path found;
  EXPECT_EQ(zek::DataFileFind(&found, "ZD\\LOOSE.TXT"), 1);
  // The result carries the spelling found on disk, not the one asked for.
  EXPECT_EQ(found, dir / "loose" / "ZD" / "Loose.txt");
  EXPECT_EQ(zek::DataFileFind(&found, "MOVIE.MPG"), 0);  // the registry folder only counts with bit 15
  // `found` still held the path of the earlier hit, so this shows that a failed search clears it.
  EXPECT_TRUE(found.empty());
  zek::Engine().flags = zek::kEngineRegistryFolderValid;
  EXPECT_EQ(zek::DataFileFind(&found, "movie.mpg"), 1);
  EXPECT_EQ(found, dir / "registry" / "MOVIE.MPG");
  EXPECT_EQ(zek::DataFileFind(&found, "..\\outside"), 0);
  // The folder list is global and TearDown does not touch it, so it is emptied before the
  // temporary folder goes away.
  zek::DataFoldersGet() = {};
}

}  // namespace
