// The command line's forms (quoted and bare folders, /H, /T, other options), the argument joiner, the
// debug-mode trace ring, the absent developer library and the backslash helper.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "base/engine_state.h"
#include "base/errors.h"
#include "platform/text.h"
#include "shell/startup_config.h"
#include "support/temp_folder.h"

namespace {

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zek::EngineStateReset();
    zek::StartupConfigReset();
    zek::DebugTraceRingFree();
  }
  void TearDown() override {
    zek::DebugTraceRingFree();
    zek::EngineStateReset();
    zek::StartupConfigReset();
  }
};

constexpr uint32_t kFolder = zek::kEngineFolderFromCommandLine;
constexpr uint32_t kWait = zek::kEngineWaitHandleAtStart;
constexpr uint32_t kT = zek::kEngineOptionT;

TEST_F(CommandLineTest, FormsTable) {
  struct Case {
    std::string line;
    uint32_t bits;
    std::string folder;
    uint32_t handle;
  };
  const Case cases[] = {
      {"", 0, "", 0},
      {" \t  ", 0, "", 0},
      {"\"/opt/my game\"", kFolder, "/opt/my game", 0},
      {"  bare  ", kFolder, "bare", 0},
      {"/h1234", kWait, "", 1234},
      {"/H77 /t", kWait | kT, "", 77},
      {"/h12ab folder", kWait | kFolder, "folder", 12},  // the rest of the word is skipped
      {"/h", 0, "", 0},                                  // no number: no handle
      {"/h99999999999", 0, "", 0},                       // too large for a handle
      {"/h4294967295", kWait, "", 4294967295u},
      {"/Tanything next", kT | kFolder, "next", 0},
      {"/Xdir", kFolder, "dir", 0},  // another letter: the rest is a bare word
      {"/x", 0, "", 0},
      {"/1abc", kFolder, "/1abc", 0},  // a slash without a letter starts a bare word
      {"first second", kFolder, "second", 0},
      {"\"a long folder\" x", kFolder, "x", 0},
      {"x \"a long folder\"", kFolder, "a long folder", 0},
      {"\"/d/\x95\x5C\"", kFolder, "/d/\x95\x5C", 0},  // trail byte 0x5C stays with its character
      {"\"unterminated", kFolder, "unterminated", 0},
      {"\"ab\x95", kFolder, "ab\x95", 0},   // a lone lead byte at the end
      {"\"a\x95\"b\" c", kFolder, "c", 0},  // 0x95 0x22 kept whole, then "b" closes
      {"\"\"", kFolder, "", 0},
      {"\"q\"/t", kFolder | kT, "q", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    zek::EngineStateReset();
    zek::StartupConfigReset();
    zek::CommandLineRead(c.line);
    EXPECT_EQ(zek::Engine().flags.load(), c.bits);
    EXPECT_EQ(zek::StartupConfigGet().commandLineFolder, c.folder);
    EXPECT_EQ(zek::StartupConfigGet().waitHandle, c.handle);
  }
}

TEST_F(CommandLineTest, KeepsOtherFlagBits) {
  zek::Engine().flags = zek::kEngineRegistryFolderValid;
  zek::CommandLineRead("/t");
  EXPECT_EQ(zek::Engine().flags.load(), zek::kEngineRegistryFolderValid | kT);
}

TEST_F(CommandLineTest, ArgumentsJoinIntoALineThatReadsBack) {
  const char* argv[] = {"kest", "/T", "/h12", "/opt/kest games", "rel dir", "表"};
  const std::string line = zek::CommandLineFromArgs(6, argv);
  EXPECT_EQ(line, "/T /h12 \"/opt/kest games\" \"rel dir\" \"\x95\x5C\"");
  zek::CommandLineRead(line);
  EXPECT_EQ(zek::Engine().flags.load(), kT | kWait | kFolder);
  EXPECT_EQ(zek::StartupConfigGet().commandLineFolder, "\x95\x5C");
  EXPECT_EQ(zek::StartupConfigGet().waitHandle, 12u);
  EXPECT_EQ(zek::CommandLineFromArgs(1, argv), "");
}

TEST_F(CommandLineTest, DebugModeMakesTheTraceRingWithItsFirstLine) {
  zek::CommandLineRead("");
  EXPECT_EQ(zek::DebugTraceRingGet(), nullptr);

  zek::Engine().flags = zek::kEngineDebugMode | zek::kEngineTraceLines;
  zek::CommandLineRead("");
  zek::DebugTraceRing* ring = zek::DebugTraceRingGet();
  ASSERT_NE(ring, nullptr);
  EXPECT_STREQ(ring->lines[0], "This area is debug log message.\r\n");
  EXPECT_EQ(ring->next, 1u);
}

// The developer library: only a shared library of that name in the program folder that exports the
// entry point is called; ours sets debug mode, and the trace ring follows.
TEST_F(CommandLineTest, DeveloperLibraryIsCalledOnlyWhenItIsOne) {
  const plat::fs::path dir = testsup::TestFolderMake("kest-devlib-");
  const plat::fs::path devlib = plat::fs::path(KEST_BINARY_DIR) / "devlib" / "SESAMEKS.KEY";
  const plat::fs::path blank = plat::fs::path(KEST_BINARY_DIR) / "devlib" / "blank" / "BLANK.SO";
  ASSERT_TRUE(plat::fs::exists(devlib)) << "the kest_devlib target makes it";
  ASSERT_TRUE(plat::fs::exists(blank)) << "the kest_devlib_blank target makes it";
  plat::fs::create_directories(dir);
  zek::StartupConfigGet().programFolder = dir;
  const uint32_t debugBits = zek::kEngineDebugMode | zek::kEngineTraceLines;

  struct Case {
    const char* what;
    std::function<void()> place;  // what lies beside the program
    int called;
  } cases[] = {
      {"nothing", [] {}, 0},
      {"not a library", [&] { std::ofstream(dir / "SESAMEKS.KEY") << "not a library"; }, 0},
      {"a library without the entry point", [&] { plat::fs::copy_file(blank, dir / "SESAMEKS.KEY"); }, 0},
      {"ours under another case", [&] { plat::fs::copy_file(devlib, dir / "sesameks.key"); }, 1},
      {"ours", [&] { plat::fs::copy_file(devlib, dir / "SESAMEKS.KEY"); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : plat::fs::directory_iterator(dir)) plat::fs::remove(e.path());
    zek::Engine().flags = 0;
    c.place();
    EXPECT_EQ(zek::DeveloperLibraryRun(), c.called);
    EXPECT_EQ(zek::Engine().flags.load() & debugBits, c.called ? zek::kEngineDebugMode : 0u);
  }
  // Through the command line: debug mode makes the trace ring.
  zek::Engine().flags = 0;
  zek::CommandLineRead("");
  EXPECT_NE(zek::Engine().flags.load() & zek::kEngineDebugMode, 0u);
  EXPECT_NE(zek::DebugTraceRingGet(), nullptr);
  // The library file is never put beside the program by the build.
  EXPECT_FALSE(plat::fs::exists(plat::fs::path(KEST_BINARY_DIR) / "SESAMEKS.KEY"));
  plat::fs::remove_all(dir);
}

TEST(PathSlashAdd, Table) {
  struct Case {
    std::string path;
    size_t size;
    std::string after;
    int added;
  };
  const Case cases[] = {
      {"", 10, "", 0},
      {"a", 10, "a\\", 1},
      {"a\\", 10, "a\\", 0},
      {"C:", 10, "C:", 0},
      {"\x95\x5C", 10, "\x95\x5C\\", 1},  // 0x5C here is a trail byte, not a backslash
      {"\x95\x5C\\", 10, "\x95\x5C\\", 0},
      {"abc", 4, "abc", 0},  // no room for the backslash and the terminator
      {"abc", 5, "abc\\", 1},
      {"ab\x95", 10, "ab\x95\\", 1},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(zek::PathSlashAdd(c.path, c.size), c.added);
    EXPECT_EQ(c.path, c.after);
  }
}

}  // namespace
