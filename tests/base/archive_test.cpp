// Tests of the pack file reader and writer: a hand-built pack pinned byte for byte, the magic, hostile
// directories, name limits, Shift-JIS names, hash collisions, the search order and the fzpack tool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/archive.h"
#include "base/errors.h"
#include "lib/pack_writer.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/memblock.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using zek::ArcError;

Bytes B(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

class ArcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsup::TestFolderMake("kest_arc_");
    blocks_ = plat::MemBlockCount();
  }
  void TearDown() override {
    zek::ArcGlobalRelease();
    EXPECT_EQ(plat::MemBlockCount(), blocks_) << "directory blocks leaked";
    fs::remove_all(dir_);
  }
  std::string Put(const std::string& name, const Bytes& data) {
    const fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    EXPECT_TRUE(plat::FileWriteAtomic(p, data));
    return p.string();
  }
  // A pack of (path, content) members, written to a file.
  std::string Pack(const std::string& name, std::vector<std::pair<std::string, std::string>> members) {
    kesttools::PackWriter w;
    for (auto& [path, text] : members) EXPECT_TRUE(w.Add(path, B(text), 0x0123456789ABCDEFull)) << w.Error();
    return Put(name, w.Build());
  }
  // Reads a member through the place the lookup gave.
  static std::string Read(const std::string& path, uint32_t offset, uint32_t size) {
    plat::File f;
    std::string s(size, '\0');
    if (!f.Open(path) || !f.Seek(offset) || !f.ReadExact(s.data(), size)) return "<unreadable>";
    return s;
  }
  struct Found {
    int result;
    uint32_t error;
    std::string path, text;
  };
  static Found Find(std::string_view name, zek::ArcSet* set, const char* loose = nullptr) {
    Found f{};
    uint32_t off = 0, size = 0;
    f.result = zek::ArcFileFind(&f.path, &off, &size, nullptr, nullptr, name, set, loose);
    f.error = ArcError;
    if (f.result) f.text = Read(f.path, off, size);
    return f;
  }
  std::unique_ptr<zek::ArcSet> Open(std::vector<std::string> paths) {
    std::unique_ptr<zek::ArcSet> set;
    EXPECT_EQ(zek::ArcSetOpen(static_cast<int>(paths.size()), paths.data(), &set), -1)
        << std::hex << ArcError;
    return set;
  }

  fs::path dir_;
  size_t blocks_ = 0;
};

// A pack written by hand from the format: the root folder "\" and the file "A" with 3 bytes.
Bytes HandPack() {
  Bytes p;
  plat::ByteWriter w(p);
  w.Bytes("ARCFORM4 FZEK \x1A", 15);
  w.U8(0);
  w.U32(0xDEADBEEF);  // not read
  w.U32(2084);        // directory offset
  w.U32(32);          // directory size: a folder entry of 8 bytes and a file entry of 24
  w.Zeros(8);
  for (int h = 0; h < 256; ++h) w.U32(h == 0x5C ? 2084 : 0);     // folder "\" hashes to 0x5C
  for (int h = 0; h < 256; ++h) w.U32(h == 'A' ? 2084 + 8 : 0);  // file "A" hashes to 0x41
  w.Bytes("\x5C\x01\x07\x00\\\0\0\0", 8);                        // hash, len 1, id 7, "\" padded to 4
  w.Bytes("\x41\x01\x07\x00", 4);                                // hash, len 1, folder id 7
  w.U32(2084 + 32);                                              // offset
  w.U32(3);                                                      // size
  w.U32(0x11223344);                                             // time low
  w.U32(0x55667788);                                             // time high
  w.Bytes("A\0\0\0", 4);
  w.Bytes("xyz", 3);
  return p;
}

TEST_F(ArcTest, HandBuiltPackIsRead) {
  const std::string path = Put("HAND.FZP", HandPack());
  auto set = Open({path});
  ASSERT_TRUE(set);
  std::string out;
  uint32_t off = 0, size = 0, lo = 0, hi = 0;
  EXPECT_EQ(zek::ArcSetLookup(&out, "a", set.get(), &off, &size, &lo, &hi), 1);
  EXPECT_EQ(out, path);
  EXPECT_EQ(off, 2084u + 32);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(lo, 0x11223344u);
  EXPECT_EQ(hi, 0x55667788u);
  EXPECT_EQ(Read(out, off, size), "xyz");
  // The start-up test's form: ArcLookup with flags 0 and the names as given.
  EXPECT_EQ(zek::ArcLookup(0, nullptr, 0, "\\", 0, "a", &set->packs[0], nullptr, nullptr, nullptr, nullptr),
            1);
  // A failed lookup leaves the outputs as they were.
  off = 99;
  EXPECT_EQ(zek::ArcSetLookup(nullptr, "\\B", set.get(), &off, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ArcError, zek::kErrFileNeeded);
  EXPECT_EQ(off, 99u);
  // The writer lays the same pack out the same way.
  kesttools::PackWriter w;
  ASSERT_TRUE(w.Add("\\A", B("xyz"), 0x5566778811223344ull));
  Bytes hand = HandPack();
  for (size_t i = 0x10; i < 0x14; ++i) hand[i] = 0;  // the writer leaves the free field 0
  hand[2084 + 2] = 0;                                // and numbers the root folder 0
  hand[2084 + 8 + 2] = 0;
  EXPECT_EQ(w.Build(), hand);
}

TEST_F(ArcTest, MagicMustMatchInAllSixteenBytes) {
  const Bytes good = HandPack();
  for (size_t i = 0; i < 16; ++i) {
    Bytes bad = good;
    bad[i] ^= 0x20;
    zek::ArcPack pack;
    EXPECT_EQ(zek::ArcOpen(Put("M.FZP", bad), &pack), 0) << i;
    EXPECT_EQ(ArcError, zek::kErrFileBad) << i;
    EXPECT_EQ(pack.dirBlock, 0u);
  }
}

TEST_F(ArcTest, HostilePacksAreRefused) {
  const Bytes good = HandPack();
  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;
    uint32_t code;
  } cases[] = {
      {"truncated header", [](Bytes& b) { b.resize(2083); }, zek::kErrFileRead},
      {"empty directory", [](Bytes& b) { plat::StoreU32(&b[0x18], 0); }, zek::kErrFileRead},
      {"directory past the end", [](Bytes& b) { plat::StoreU32(&b[0x18], 0xFFFFFFF0u); }, zek::kErrFileRead},
      {"directory offset past the end", [](Bytes& b) { plat::StoreU32(&b[0x14], 0x7FFFFFFF); },
       zek::kErrFileRead},
      {"folder bucket outside the image", [](Bytes& b) { plat::StoreU32(&b[0x24 + 4 * 0x5C], 2084 + 32); },
       zek::kErrFileBad},
      {"file bucket far outside", [](Bytes& b) { plat::StoreU32(&b[0x424 + 4 * 'A'], 0xFFFFFFFFu); },
       zek::kErrFileBad},
      {"bucket into the header", [](Bytes& b) { plat::StoreU32(&b[0x24 + 4 * 1], 0x24); }, zek::kErrFileBad},
      {"entry crossing the end", [](Bytes& b) { b[2084 + 8 + 1] = 200; }, zek::kErrFileBad},
      {"bucket on the last bytes", [](Bytes& b) { plat::StoreU32(&b[0x24 + 4 * 2], 2084 + 30); },
       zek::kErrFileBad},
      {"member past the end", [](Bytes& b) { plat::StoreU32(&b[2084 + 8 + 8], 4); }, zek::kErrFileBad},
      {"member offset wraps", [](Bytes& b) { plat::StoreU32(&b[2084 + 8 + 4], 0xFFFFFFFFu); },
       zek::kErrFileBad},
  };
  for (const auto& c : cases) {
    Bytes bad = good;
    c.edit(bad);
    zek::ArcPack pack;
    EXPECT_EQ(zek::ArcOpen(Put("H.FZP", bad), &pack), 0) << c.what;
    EXPECT_EQ(ArcError, c.code) << c.what << std::hex << " got " << ArcError;
    EXPECT_EQ(pack.dirBlock, 0u) << c.what;
  }
  zek::ArcPack pack;
  EXPECT_EQ(zek::ArcOpen((dir_ / "NONE.FZP").string(), &pack), 0);
  EXPECT_EQ(ArcError, zek::kErrFileNotFound);
  EXPECT_EQ(zek::ArcOpen("x", nullptr), 0);
  EXPECT_EQ(ArcError, zek::kErrProgram);
}

TEST_F(ArcTest, NameLimits) {
  const std::string folder255 = "\\" + std::string(253, 'F') + "\\";  // 255 bytes
  const std::string file255(255, 'N');
  const std::string path = Pack("L.FZP", {{folder255 + file255, "long"}, {"\\" + file255, "root"}});
  auto set = Open({path});
  ASSERT_TRUE(set);
  zek::ArcPack* pack = &set->packs[0];
  auto lookup = [&](const std::string& folder, const std::string& file) {
    const int r = zek::ArcLookup(0, nullptr, 0, folder, 0, file, pack, nullptr, nullptr, nullptr, nullptr);
    return r ? zek::kErrNone : ArcError;
  };
  EXPECT_EQ(lookup(folder255, file255), zek::kErrNone);
  EXPECT_EQ(lookup(folder255, file255 + "N"), zek::kErrNameTooLong);
  EXPECT_EQ(lookup("\\" + std::string(254, 'F') + "\\", file255), zek::kErrNameTooLong);
  // Paths: 510 bytes found, 511 passes the limit (not found), 512 refused.
  EXPECT_EQ(Find(folder255 + file255, set.get()).text, "long");
  auto f = Find(folder255 + file255 + "N", set.get());
  EXPECT_EQ(f.error, zek::kErrFileNeeded);
  EXPECT_EQ(
      zek::ArcSetLookup(nullptr, folder255 + file255 + "NN", set.get(), nullptr, nullptr, nullptr, nullptr),
      0);
  EXPECT_EQ(ArcError, zek::kErrNameTooLong);
  // The writer refuses names it could not store.
  kesttools::PackWriter w;
  EXPECT_FALSE(w.Add("\\" + file255 + "N", B("x")));
  EXPECT_FALSE(w.Add("\\" + std::string(254, 'F') + "\\X", B("x")));
  EXPECT_FALSE(w.Add("\\ZD\\", B("x")));
  EXPECT_TRUE(w.Add("\\ZD\\X", B("x")));
  EXPECT_FALSE(w.Add("\\zd\\x", B("y")));  // the same name once upper-cased
}

TEST_F(ArcTest, ShiftJisNames) {
  // "表" is 95 5C and "ソ" is 83 5C: their trail bytes are backslashes; 83 61 has a lower-case trail.
  const std::string hyo = "\x95\x5C", so = "\x83\x5C", di = "\x83\x61";
  const std::string path = Pack("S.FZP", {{"\\" + hyo + "\\" + so + ".txt", "so"}, {"\\" + di + "x", "di"}});
  auto set = Open({path});
  ASSERT_TRUE(set);
  EXPECT_EQ(Find("\\" + hyo + "\\" + so + ".TXT", set.get()).text, "so");
  EXPECT_EQ(Find(hyo + "\\" + so + ".Txt", set.get()).text, "so");  // relative to the base "\"
  EXPECT_EQ(Find("\\" + di + "X", set.get()).text, "di");
  EXPECT_EQ(Find("\\\x83\x41X", set.get()).error, zek::kErrFileNeeded);  // the trail byte was not upper-cased
  EXPECT_EQ(Find("\\" + hyo, set.get()).error, zek::kErrFileNeeded);     // not split at the trail byte
}

TEST_F(ArcTest, HashCollisionsAndLengths) {
  // "AD" and "BC" have the same byte sum; "AB" and "AB\x80\x80" too, one a prefix of the other.
  const std::string path =
      Pack("C.FZP", {{"\\AD", "ad"}, {"\\BC", "bc"}, {"\\AB", "ab"}, {"\\Q\\AB", "qab"}});
  auto set = Open({path});
  ASSERT_TRUE(set);
  EXPECT_EQ(Find("\\AD", set.get()).text, "ad");
  EXPECT_EQ(Find("\\bc", set.get()).text, "bc");
  EXPECT_EQ(Find("\\AB", set.get()).text, "ab");
  EXPECT_EQ(Find("\\AB\x80\x80", set.get()).error, zek::kErrFileNeeded);
  EXPECT_EQ(Find("\\Q\\AB", set.get()).text, "qab");  // the same name in another folder
  EXPECT_EQ(Find("\\Q\\AD", set.get()).error, zek::kErrFileNeeded);
  const std::string longer = Pack("C2.FZP", {{"\\AB\x80\x80", "long"}});
  auto set2 = Open({longer});
  EXPECT_EQ(Find("\\AB", set2.get()).error, zek::kErrFileNeeded);
  EXPECT_EQ(Find("\\AB\x80\x80", set2.get()).text, "long");
  // A file whose hash equals the last folder's (both 0x5C): the writer keeps the walks apart.
  const std::string same = Pack("C3.FZP", {{"\\*2", "star"}});
  auto set3 = Open({same});
  EXPECT_EQ(Find("*2", set3.get()).text, "star");
}

TEST_F(ArcTest, SearchOrderLooseGlobalGiven) {
  const std::string given =
      Pack("GIVEN.FZP", {{"\\ZD\\X.TXT", "given-x"}, {"\\ZD\\Y.TXT", "given-y"}, {"\\Z.TXT", "given-z"}});
  const std::string update = Pack("UP.FZP", {{"\\ZD\\X.TXT", "update-x"}});
  Put("loose/ZD/x.txt", B("loose-x"));
  Put("secret.txt", B("secret"));
  const std::string loose = (dir_ / "loose").string() + "/";
  auto set = Open({given});
  ASSERT_TRUE(set);
  EXPECT_EQ(Find("\\ZD\\X.TXT", set.get()).text, "given-x");
  ASSERT_EQ(zek::ArcGlobalOpen(1, &update), -1);
  struct Case {
    const char* name;
    bool withSet;
    const char* loose;
    int result;
    const char* text;
  } cases[] = {
      {"\\ZD\\X.TXT", true, loose.c_str(), 2, "loose-x"},
      {"\\ZD\\X.TXT", true, nullptr, 1, "update-x"},
      {"\\ZD\\X.TXT", true, "", 1, "update-x"},
      {"\\ZD\\Y.TXT", true, loose.c_str(), 1, "given-y"},
      {"Z.TXT", true, nullptr, 1, "given-z"},          // the base folder "\"
      {"\\ZD\\X.TXT", false, nullptr, 1, "update-x"},  // no set: still the global set
      {"X.TXT", false, loose.c_str(), 0, ""},
      {"\\..\\SECRET.TXT", true, loose.c_str(), 0, ""},  // no climbing out of the loose folder
  };
  for (const auto& c : cases) {
    auto f = Find(c.name, c.withSet ? set.get() : nullptr, c.loose);
    EXPECT_EQ(f.result, c.result) << c.name;
    EXPECT_EQ(f.text, c.text) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(f.error, zek::kErrFileNeeded) << c.name;
    }
  }
  // The loose result: offset 0, the file's size and time.
  uint32_t off = 9, size = 0, lo = 0, hi = 0;
  std::string out;
  EXPECT_EQ(zek::ArcFileFind(&out, &off, &size, &lo, &hi, "\\ZD\\X.TXT", set.get(), loose.c_str()), 2);
  EXPECT_EQ(off, 0u);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ((uint64_t{hi} << 32 | lo), plat::FileTimeGet(out));
  // A member's own time comes from the directory.
  EXPECT_EQ(zek::ArcFileFind(&out, &off, &size, &lo, &hi, "\\Z.TXT", set.get(), nullptr), 1);
  EXPECT_EQ((uint64_t{hi} << 32 | lo), 0x0123456789ABCDEFull);
  // Without the global set the kind set answers again; a key too long for the loose folder fails.
  zek::ArcGlobalRelease();
  EXPECT_EQ(Find("\\ZD\\X.TXT", set.get()).text, "given-x");
  const std::string deep(503, 'd');
  EXPECT_EQ(Find("\\ZD\\X.TXT", set.get(), deep.c_str()).error, zek::kErrNameTooLong);
  EXPECT_EQ(Find(std::string(512, 'a'), set.get()).error, zek::kErrNameTooLong);
}

TEST_F(ArcTest, UnreadableLooseFileWithTimeFallsBackToPacks) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string given = Pack("G.FZP", {{"\\X.TXT", "packed"}});
  const std::string f = Put("loose/X.TXT", B("loose"));
  ::chmod(f.c_str(), 0);
  auto set = Open({given});
  const std::string loose = (dir_ / "loose").string();
  uint32_t lo = 0;
  std::string out;
  EXPECT_EQ(zek::ArcFileFind(&out, nullptr, nullptr, &lo, nullptr, "X.TXT", set.get(), loose.c_str()), 1);
  EXPECT_EQ(zek::ArcFileFind(&out, nullptr, nullptr, nullptr, nullptr, "X.TXT", set.get(), loose.c_str()), 2);
}

TEST_F(ArcTest, SetsOpenAllOrNothing) {
  const std::string a = Pack("A.FZP", {{"\\A", "a"}}), c = Pack("C.FZP", {{"\\C", "c"}});
  std::vector<std::string> paths = {a, (dir_ / "MISSING.FZP").string(), c};
  std::unique_ptr<zek::ArcSet> set;
  EXPECT_EQ(zek::ArcSetOpen(3, paths.data(), &set), 1);
  EXPECT_EQ(ArcError, zek::kErrFileNotFound);
  EXPECT_FALSE(set);
  EXPECT_EQ(zek::ArcSetOpen(0, paths.data(), &set), 0);
  EXPECT_EQ(zek::ArcSetOpen(3, paths.data(), nullptr), 3);
  // Two packs: the first that has the name wins.
  paths = {a, c};
  set = Open(paths);
  EXPECT_EQ(Find("C", set.get()).text, "c");
  EXPECT_EQ(Find("C", set.get()).path, c);
  zek::ArcSetClose(set.get());
  EXPECT_EQ(Find("C", set.get()).error, zek::kErrProgram);  // a closed set has no packs
  EXPECT_EQ(zek::ArcSetLookup(nullptr, "\\A", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ArcError, zek::kErrProgram);
  zek::ArcPack closed;
  EXPECT_EQ(zek::ArcLookup(0, nullptr, 0, "\\", 0, "A", &closed, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ArcError, zek::kErrParameter);
  EXPECT_EQ(zek::ArcClose(nullptr), 0);
  EXPECT_EQ(ArcError, zek::kErrProgram);
}

TEST_F(ArcTest, BaseFolder) {
  auto set = Open({Pack("B.FZP", {{"\\ZD\\SUB\\F", "f"}, {"\\ZD\\G", "g"}})});
  ASSERT_TRUE(set);
  EXPECT_EQ(set->baseDir, "\\");
  struct Case {
    std::string folder;
    int result;
    const char* base;
  } cases[] = {
      {"\\ZD", 1, "\\ZD\\"},
      {"SUB", 1, "\\ZD\\SUB\\"},
      {"", 0, "\\ZD\\SUB\\"},
      {std::string(510, 'x'), 0, "\\ZD\\SUB\\"},
      {std::string(502, 'x'), 0, "\\ZD\\SUB\\"},
      {"\\ZD\\", 1, "\\ZD\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zek::ArcSetBaseDir(set.get(), c.folder), c.result) << c.folder.size();
    EXPECT_EQ(set->baseDir, c.base) << c.folder.size();
  }
  EXPECT_EQ(Find("G", set.get()).text, "g");
  EXPECT_EQ(Find("SUB\\F", set.get()).text, "f");
  EXPECT_EQ(Find("\\ZD\\G", set.get()).text, "g");                  // a leading backslash ignores the base
  EXPECT_EQ(Find("\\ZD\\", set.get()).error, zek::kErrFileNeeded);  // empty file name
  // A base of 500 bytes and a relative folder that together pass 511 bytes.
  ASSERT_EQ(zek::ArcSetBaseDir(set.get(), "\\" + std::string(498, 'b')), 1);
  EXPECT_EQ(set->baseDir.size(), 500u);
  EXPECT_EQ(zek::ArcSetLookup(nullptr, "0123456789A\\F", set.get(), nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ArcError, zek::kErrNameTooLong);
  EXPECT_EQ(zek::ArcSetLookup(nullptr, "0123456789\\F", set.get(), nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ArcError, zek::kErrFileNeeded);
}

TEST(ArcPath, TrailSlash) {
  struct Case {
    std::string in;
    int mode;
    std::string out;
  } cases[] = {
      {"\\", 1, "\\"},
      {"\\", 0, "\\"},
      {"", 1, ""},
      {"\\ZD", 1, "\\ZD\\"},
      {"\\ZD\\", 1, "\\ZD\\"},
      {"\\ZD\\", 0, "\\ZD"},
      {"\\ZD\\", 7, "\\ZD"},  // any other mode acts as 0
      {"\\ZD", 0, "\\ZD"},
      {"\\\x95\x5C", 1, "\\\x95\x5C\\"},  // ends in the trail byte of "表"
      {"\\\x95\x5C", 0, "\\\x95\x5C"},
      {"\\\x95\xB6\x8E\x9A\\", 0, "\\\x95\xB6\x8E\x9A"},  // "\文字\": the byte before is a lead value
      {"\\\x95\xB6\x8E\x9A\\", 1, "\\\x95\xB6\x8E\x9A\\"},
      {"\\\x8E\x5C\\", 0, "\\\x8E\x5C"},
  };
  for (auto c : cases) {
    std::string s = c.in;
    EXPECT_EQ(zek::PathTrailSlashSet(s, c.mode), c.out) << c.in << " mode " << c.mode;
  }
}

TEST_F(ArcTest, KeepOpenCount) {
  const std::string path = Pack("K.FZP", {{"\\A", "a"}});
  auto set = Open({path});
  zek::ArcPack* pack = &set->packs[0];
  EXPECT_EQ(zek::ArcPackFileIsKept(pack), 0);
  EXPECT_FALSE(pack->file.IsOpen());
  EXPECT_EQ(zek::ArcPackFileKeep(pack), 1);
  EXPECT_EQ(zek::ArcPackFileKeep(pack), 1);
  EXPECT_TRUE(pack->file.IsOpen());
  EXPECT_EQ(zek::ArcPackFileRelease(pack), 1);
  EXPECT_EQ(zek::ArcPackFileIsKept(pack), 1);
  EXPECT_EQ(zek::ArcPackFileRelease(pack), 1);
  EXPECT_EQ(zek::ArcPackFileIsKept(pack), 0);
  EXPECT_FALSE(pack->file.IsOpen());
  EXPECT_EQ(zek::ArcPackFileRelease(pack), 1);  // below zero, then a keep starts again from 0
  EXPECT_EQ(zek::ArcPackFileKeep(pack), 1);
  EXPECT_EQ(zek::ArcPackFileIsKept(pack), 1);
  zek::ArcPackFileRelease(pack);
  fs::remove(path);
  EXPECT_EQ(zek::ArcPackFileKeep(pack), 0);
  EXPECT_EQ(ArcError, zek::kErrFileOpen);
  EXPECT_EQ(Find("A", set.get()).result, 1);  // lookups need no file
}

TEST_F(ArcTest, FolderTreeAndMemberList) {
  Put("tree/zd/regist.ex2", B("regist"));
  Put("tree/owner.id", B("owner"));
  Put("tree/empty/.keep", B(""));
  kesttools::PackWriter w;
  std::string error;
  ASSERT_TRUE(kesttools::PackFolderAdd(dir_ / "tree", w, &error)) << error;
  const std::string path = Put("T.FZP", w.Build());
  auto set = Open({path});
  EXPECT_EQ(Find("\\ZD\\REGIST.EX2", set.get()).text, "regist");
  std::vector<zek::ArcMemberInfo> list;
  ASSERT_EQ(zek::ArcPackMembersList(&set->packs[0], &list), 1);
  std::vector<std::string> names;
  for (const auto& m : list) names.push_back(std::to_string(m.size) + " " + m.folder + m.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"0 \\EMPTY\\.KEEP", "5 \\OWNER.ID", "6 \\ZD\\REGIST.EX2"}));
}

TEST_F(ArcTest, FzpackCommandLine) {
  const fs::path tool = fs::path(KEST_BINARY_DIR) / "tools" / "fzpack" / "fzpack";
  if (!fs::exists(tool)) GTEST_SKIP() << "fzpack not built";
  Put("src/ZD/regist.ex2", B("hello"));
  Put("src/\xE8\xA1\xA8/a.txt", B("hyo"));  // "表" in UTF-8 on the host
  const std::string pack = (dir_ / "OUT.FZP").string();
  auto run = [&](const std::string& args) {
    const int st = std::system(
        (tool.string() + " " + args + " >" + (dir_ / "stdout").string() + " 2>/dev/null").c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  };
  ASSERT_EQ(run("create " + (dir_ / "src").string() + " " + pack + " --owner"), 0);
  ASSERT_EQ(run("list " + pack), 0);
  std::ifstream listed(dir_ / "stdout");
  std::string all((std::istreambuf_iterator<char>(listed)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "23 \\OWNER.ID\n5 \\ZD\\REGIST.EX2\n3 \\\xE8\xA1\xA8\\A.TXT\n");
  EXPECT_EQ(run("extract " + pack + " '\\zd\\regist.ex2' " + (dir_ / "x").string()), 0);
  Bytes x;
  ASSERT_TRUE(plat::FileReadAll(dir_ / "x", x));
  EXPECT_EQ(x, B("hello"));
  EXPECT_EQ(run("extract " + pack + " '\\\xE8\xA1\xA8\\A.TXT' " + (dir_ / "y").string()), 0);
  EXPECT_EQ(run("extract " + pack + " '\\ZD\\NONE' " + (dir_ / "z").string()), 8);  // 0x1008
  EXPECT_FALSE(fs::exists(dir_ / "z"));
  auto set = Open({pack});
  uint32_t off, size;
  std::string out;
  ASSERT_EQ(zek::ArcFileFind(&out, &off, &size, nullptr, nullptr, "\\OWNER.ID", set.get(), nullptr), 1);
  EXPECT_EQ(Read(out, off, size), zek::AppTitle());
}

}  // namespace

namespace {

// A directory laid out entry by entry, with chosen stored hash bytes: buckets point at the first entry
// stored with their hash unless `folderBucket` / `fileBucket` say otherwise.
struct RawEntry {
  uint8_t hash;
  std::string name;
  uint16_t id;
};
Bytes RawPack(const std::vector<RawEntry>& folders, const std::vector<RawEntry>& files,
              const std::map<int, size_t>& fileBucket = {}) {
  auto esize = [](size_t fixed, const std::string& n) { return fixed + ((n.size() + 4) & ~size_t{3}); };
  std::vector<uint32_t> folderPos, filePos;
  uint32_t pos = 2084;
  for (const RawEntry& e : folders) folderPos.push_back(pos), pos += static_cast<uint32_t>(esize(4, e.name));
  for (const RawEntry& e : files) filePos.push_back(pos), pos += static_cast<uint32_t>(esize(20, e.name));
  Bytes p;
  plat::ByteWriter w(p);
  w.Bytes("ARCFORM4 FZEK \x1A", 15);
  w.U8(0);
  w.U32(0);
  w.U32(2084);
  w.U32(pos - 2084);
  w.Zeros(8);
  auto buckets = [&](const std::vector<RawEntry>& es, const std::vector<uint32_t>& at,
                     const std::map<int, size_t>& over) {
    for (int h = 0; h < 256; ++h) {
      uint32_t b = 0;
      if (auto it = over.find(h); it != over.end()) {
        b = at[it->second];
      } else {
        for (size_t i = 0; i < es.size() && !b; ++i)
          if (es[i].hash == h) b = at[i];
      }
      w.U32(b);
    }
  };
  buckets(folders, folderPos, {});
  buckets(files, filePos, fileBucket);
  auto name = [&](const std::string& n) {
    w.Bytes(n.data(), n.size());
    w.Zeros(((n.size() + 4) & ~size_t{3}) - n.size());
  };
  for (const RawEntry& e : folders) {
    w.U8(e.hash), w.U8(static_cast<uint8_t>(e.name.size())), w.U16(e.id);
    name(e.name);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const RawEntry& e = files[i];
    w.U8(e.hash), w.U8(static_cast<uint8_t>(e.name.size())), w.U16(e.id);
    w.U32(16), w.U32(static_cast<uint32_t>(i)), w.U32(static_cast<uint32_t>(100 + i)), w.U32(7);
    name(e.name);
  }
  return p;
}

}  // namespace

// The index built at open must answer every lookup exactly as the walk of the stored chains does.
TEST_F(ArcTest, IndexAnswersAsTheChainWalk) {
  auto same = [](zek::ArcPack* pack, std::string_view folder, std::string_view file, uint32_t flags = 0,
                 uint8_t fh = 0, uint8_t nh = 0) {
    uint32_t o[2][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}};
    int r[2];
    uint32_t e[2];
    for (int k = 0; k < 2; ++k) {
      r[k] = zek::ArcLookup(flags | (k ? zek::kArcChainWalk : 0), nullptr, fh, folder, nh, file, pack,
                            &o[k][0], &o[k][1], &o[k][2], &o[k][3]);
      e[k] = ArcError;
    }
    EXPECT_EQ(r[0], r[1]) << folder << file;
    EXPECT_EQ(e[0], e[1]) << folder << file;
    EXPECT_TRUE(std::equal(o[0], o[0] + 4, o[1])) << folder << file;
    return r[0] ? o[0][1] : ~0u;  // the entry's index, kept in its size field
  };
  // Duplicate folders and files (the first of a chain wins), a bucket whose first entry carries another
  // hash byte, an entry stored in a chain its name never hashes to, the same name in two folders.
  const std::vector<RawEntry> folders = {{0x5C, "\\", 1}, {0x5C, "\\", 2}, {0xF0, "\\D\\", 3}};
  const std::vector<RawEntry> files = {
      {0x41, "A", 1}, {0x41, "A", 1}, {0x41, "A", 2}, {0x41, "B", 1},
      {0x43, "B", 1}, {0x43, "C", 1}, {0x41, "A", 3}, {0x44, "D", 3},
  };
  const std::string path = Put("RAW.FZP", RawPack(folders, files, {{0x42, 4}}));
  auto set = Open({path});
  ASSERT_TRUE(set);
  zek::ArcPack* pack = &set->packs[0];
  EXPECT_EQ(same(pack, "\\", "A"), 0u);
  EXPECT_EQ(same(pack, "\\", "B"), 4u);  // bucket 0x42 starts at an entry stored with 0x43
  EXPECT_EQ(same(pack, "\\", "C"), 5u);
  EXPECT_EQ(same(pack, "\\D\\", "A"), ~0u);  // "\D\" hashes to 0xE0, not its stored 0xF0
  EXPECT_EQ(same(pack, "\\", "D"), ~0u);
  for (const char* f : {"a", "b", "E", "AA", ""}) same(pack, "\\", f);
  // Given hashes that are not the names' own walk other chains, as before.
  same(pack, "\\", "B", zek::kArcFolderHashGiven | zek::kArcFileHashGiven, 0x5C, 0x41);
  same(pack, "\\D\\", "D", zek::kArcFolderHashGiven | zek::kArcFileHashGiven, 0xF0, 0x44);

  // A large pack from the writer: every member and some names that are not there.
  kesttools::PackWriter w;
  std::vector<std::pair<std::string, std::string>> names;
  for (int i = 0; i < 3000; ++i) {
    const std::string folder = "\\F" + std::to_string(i % 37) + "\\",
                      file = "N" + std::to_string(i * 7) + ".BMP";
    ASSERT_TRUE(w.Add(folder + file, B("x"))) << w.Error();
    names.emplace_back(folder, file);
  }
  auto big = Open({Put("BIG.FZP", w.Build())});
  ASSERT_TRUE(big);
  for (const auto& [folder, file] : names) {
    EXPECT_NE(same(&big->packs[0], folder, file), ~0u) << folder << file;
    EXPECT_EQ(same(&big->packs[0], folder, file + "X"), ~0u);
    EXPECT_EQ(same(&big->packs[0], "\\G\\", file), ~0u);
  }
}
