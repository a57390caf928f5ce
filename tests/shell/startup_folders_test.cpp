// The registry install folder and the folders start-up builds from it, the program folder and the
// command line: case-insensitive matching, the folder searched once, the settings and loose folders;
// and the registry's values (headless map, the desktop's ini text).
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/file_load.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "shell/startup_config.h"
#include "support/temp_folder.h"

namespace {

namespace fs = plat::fs;

const char* kKey = "Software\\KESTRAVANE\\KEST_TRY";

class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zek::EngineStateReset();
    zek::StartupConfigReset();
    plat::RegistryHeadlessClear();
    root = testsup::TestFolderMake("kest-folders-");
    fs::create_directories(root / "prog" / "data");  // lower case on disk
  }
  void TearDown() override {
    plat::RegistryHeadlessClear();
    zek::StartupConfigReset();
    zek::EngineStateReset();
    fs::remove_all(root);
  }
  // Runs the registry and folder steps with the program folder `prog`.
  void Make(const fs::path& prog, const std::string& commandLine = "") {
    zek::StartupConfigGet().programFolder = prog;
    zek::CommandLineRead(commandLine);
    zek::RegistryFolderRead();
    zek::DataFoldersMake();
  }
  uint32_t Flags() const { return zek::Engine().flags.load(); }
  fs::path root;
};

TEST_F(FoldersTest, WithoutRegistryEverythingLivesInTheBaseDataFolder) {
  Make(root / "prog");
  const auto& cfg = zek::StartupConfigGet();
  EXPECT_EQ(cfg.baseDataFolder, root / "prog" / "data");  // "DATA" matched without regard to case
  EXPECT_EQ(cfg.settingsFolder, cfg.baseDataFolder);
  EXPECT_EQ(Flags() & zek::kEngineRegistryFolderValid, 0u);
  EXPECT_EQ(zek::DataFoldersGet().base, cfg.baseDataFolder);
  EXPECT_TRUE(zek::DataFoldersGet().registry.empty());
  EXPECT_TRUE(zek::DataFoldersGet().commandLine.empty());
  EXPECT_FALSE(cfg.tempFolder.empty());
  for (const auto& loose : cfg.looseFolders) EXPECT_TRUE(loose.empty());
}

TEST_F(FoldersTest, RegistryInstallFolderGivesTheSettingsFolder) {
  fs::create_directories(root / "inst" / "kest_try" / "DATA");
  // Backslashes in the stored value are folder separators.
  std::string install = (root / "inst").string();
  for (char& c : install)
    if (c == '/') c = '\\';
  plat::RegistryHeadlessSet(kKey, "InstallDir", install);
  Make(root / "prog");
  const auto& cfg = zek::StartupConfigGet();
  EXPECT_EQ(cfg.installFolder, install);
  EXPECT_EQ(cfg.registryDataFolder, root / "inst" / "kest_try" / "DATA");
  EXPECT_NE(Flags() & zek::kEngineRegistryFolderValid, 0u);
  EXPECT_EQ(cfg.settingsFolder, cfg.registryDataFolder);
  EXPECT_EQ(zek::DataFoldersGet().registry, cfg.registryDataFolder);
}

// The install folder whose data folder is the base data folder (spelled in another case) is searched once.
TEST_F(FoldersTest, RegistryFolderEqualToTheBaseIsDropped) {
  fs::create_directories(root / "kest_try" / "data");
  plat::RegistryHeadlessSet("software\\kestravane\\kest_try", "INSTALLDIR", root.string());
  Make(root / "kest_try");
  const auto& cfg = zek::StartupConfigGet();
  EXPECT_EQ(cfg.installFolder, root.string());
  EXPECT_EQ(Flags() & zek::kEngineRegistryFolderValid, 0u);
  EXPECT_EQ(cfg.settingsFolder, cfg.baseDataFolder);
  EXPECT_TRUE(zek::DataFoldersGet().registry.empty());
}

TEST_F(FoldersTest, RegistryValueLengths) {
  struct Case {
    std::string value;
    bool valid;
  };
  const Case cases[] = {
      {"", false},
      {"x", false},  // one byte is no folder
      {"/a", true},
      {"/" + std::string(510, 'a'), true},   // 511 bytes and the terminator fill the buffer
      {"/" + std::string(511, 'a'), false},  // too long for it: not read
      {std::string("/ab\0cd", 6), true},     // a stored terminator ends the text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.size());
    zek::EngineStateReset();
    zek::StartupConfigReset();
    plat::RegistryHeadlessSet(kKey, "InstallDir", c.value);
    Make(root / "prog");
    EXPECT_EQ((Flags() & zek::kEngineRegistryFolderValid) != 0, c.valid);
  }
  EXPECT_EQ(zek::StartupConfigGet().installFolder, "/ab");
  // Without a registry key name the step is skipped.
  zek::StartupNamesGet().registryKey.clear();
  zek::RegistryFolderRead();
  EXPECT_EQ(Flags() & zek::kEngineRegistryFolderValid, 0u);
  zek::StartupNamesGet() = zek::StartupNames();
}

TEST_F(FoldersTest, CommandLineFolder) {
  fs::create_directories(root / "cl" / "Data");
  Make(root / "prog", "\"" + (root / "cl").string() + "/\"");
  const auto& cfg = zek::StartupConfigGet();
  EXPECT_NE(Flags() & zek::kEngineFolderFromCommandLine, 0u);
  EXPECT_EQ(cfg.commandLineDataFolder, root / "cl" / "Data");
  EXPECT_EQ(zek::DataFoldersGet().commandLine, cfg.commandLineDataFolder);

  // A folder of one byte or none clears bit 0.
  for (const char* line : {"x", "\"\""}) {
    zek::EngineStateReset();
    zek::StartupConfigReset();
    Make(root / "prog", line);
    EXPECT_EQ(Flags() & zek::kEngineFolderFromCommandLine, 0u) << line;
    EXPECT_TRUE(zek::DataFoldersGet().commandLine.empty());
  }
}

// A Shift-JIS folder whose character has the trail byte 0x5C becomes the host folder of that character.
TEST_F(FoldersTest, DoubleByteCommandLineFolderStaysWhole) {
  const fs::path jp = root / plat::SjisToUtf8("\x95\x5C");
  fs::create_directories(jp / "DATA");
  auto sjisRoot = plat::Utf8ToSjis(root.string());
  ASSERT_TRUE(sjisRoot);
  Make(root / "prog", "\"" + *sjisRoot + "/\x95\x5C\"");
  EXPECT_EQ(zek::StartupConfigGet().commandLineDataFolder, jp / "DATA");
}

TEST_F(FoldersTest, LooseFoldersOnlyInDebugMode) {
  zek::Engine().flags = zek::kEngineDebugMode;
  Make(root / "prog");
  const auto& cfg = zek::StartupConfigGet();
  const fs::path base = root / "prog" / "data";
  EXPECT_EQ(cfg.looseFolders[zek::kArcSetScenario], (base / "SCENARIO").string());
  EXPECT_EQ(cfg.looseFolders[zek::kArcSetGraphic], (base / "GRAPHIC").string());
  EXPECT_EQ(cfg.looseFolders[zek::kArcSetBgm], (base / "BGM").string());
  EXPECT_EQ(cfg.looseFolders[zek::kArcSetVoice], (base / "VOICE").string());
  EXPECT_EQ(cfg.looseFolders[zek::kArcSetSe], (base / "SE").string());
  zek::DebugTraceRingFree();
}

TEST_F(FoldersTest, MissingTemporaryFolderFallsBackToTheSettingsFolder) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", (root / "no-such-tmp").c_str(), 1);
  Make(root / "prog");
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_EQ(zek::StartupConfigGet().tempFolder, zek::StartupConfigGet().settingsFolder);
}

TEST_F(FoldersTest, ProgramFolderIsFound) {
  fs::path found;
  EXPECT_EQ(zek::ModuleFolderGet(&found), 1);
  EXPECT_TRUE(fs::is_directory(found));
  EXPECT_EQ(zek::StartupConfigGet().programFolder, found);
}

TEST(Registry, HeadlessValues) {
  plat::RegistryHeadlessClear();
  std::string v = "stale";
  EXPECT_FALSE(plat::RegistryStringRead(kKey, "InstallDir", &v, 512));
  EXPECT_EQ(v, "");
  plat::RegistryHeadlessSet(kKey, "InstallDir", "/games/\x95\x5C");
  EXPECT_TRUE(plat::RegistryStringRead("SOFTWARE\\kestravane\\Kest_Try", "installdir", &v, 512));
  EXPECT_EQ(v, "/games/\x95\x5C");
  EXPECT_FALSE(plat::RegistryStringRead(kKey, "InstallDir", &v, 9));  // 9 bytes and the terminator
  EXPECT_TRUE(plat::RegistryStringRead(kKey, "InstallDir", &v, 10));
  // Lower-casing leaves Shift-JIS trail bytes alone: 0x83 0x41 is not 0x83 0x61.
  plat::RegistryHeadlessSet("K\x83\x41", "n", "1");
  EXPECT_FALSE(plat::RegistryStringRead("K\x83\x61", "n", &v, 16));
  EXPECT_TRUE(plat::RegistryStringRead("k\x83\x41", "N", &v, 16));
  plat::RegistryHeadlessErase(kKey, "InstallDir");
  EXPECT_FALSE(plat::RegistryStringRead(kKey, "InstallDir", &v, 512));
  plat::RegistryHeadlessClear();
}

TEST(Registry, DesktopFile) {
  const fs::path file = fs::temp_directory_path() / ("kest-registry-" + std::to_string(::getpid()) + ".ini");
  auto write = [&](const std::string& text) {
    ASSERT_TRUE(plat::FileWriteAtomic(file, text.data(), text.size()));
  };
  std::string v = "stale";
  EXPECT_FALSE(plat::RegistryFileStringRead(file, kKey, "InstallDir", &v, 512));  // no file
  EXPECT_EQ(v, "");
  write("[Software\\KESTRAVANE\\KEST_TRY]\nInstallDir=/games/表\nOdd=\xF0\x9F\x98\x80\n");
  EXPECT_TRUE(plat::RegistryFileStringRead(file, kKey, "InstallDir", &v, 512));
  EXPECT_EQ(v, "/games/\x95\x5C");  // Shift-JIS out
  EXPECT_FALSE(plat::RegistryFileStringRead(file, kKey, "InstallDir", &v, 9));
  EXPECT_FALSE(plat::RegistryFileStringRead(file, kKey, "Odd", &v, 512));  // no Shift-JIS form
  write("[Software\\KESTRAVANE\\KEST_TRY]\nInstallDir=/x\n;" + std::string(plat::kRegistryFileMax, 'p'));
  EXPECT_FALSE(plat::RegistryFileStringRead(file, kKey, "InstallDir", &v, 512));  // too large to read
  fs::remove(file);
}

TEST(Registry, IniText) {
  const std::string ini =
      "\xEF\xBB\xBF; kest registry\r\n"
      "[Other]\r\n"
      "InstallDir=/wrong\r\n"
      "  [ software\\KESTRAVANE\\kest_try ]  \r\n"
      "# comment\r\n"
      "no equals sign here\r\n"
      "  installdir =  \"/opt/kest games\"  \r\n"
      "InstallDir=/second\r\n"
      "Empty=\n"
      "[broken\n"
      "Later=1\n";
  struct Case {
    const char* key;
    const char* name;
    bool found;
    const char* value;
  };
  const Case cases[] = {
      {kKey, "InstallDir", true, "/opt/kest games"},  // the first match wins, quotes dropped
      {kKey, "Empty", true, ""},
      {kKey, "Missing", false, ""},
      {"Other", "INSTALLDIR", true, "/wrong"},
      {"None", "InstallDir", false, ""},
      {kKey, "Later", false, ""},  // a broken section header ends the section
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.name);
    std::string v;
    EXPECT_EQ(plat::RegistryIniFind(ini, c.key, c.name, &v), c.found);
    if (c.found) {
      EXPECT_EQ(v, c.value);
    }
  }
  EXPECT_FALSE(plat::RegistryIniFind("", kKey, "InstallDir", nullptr));
  EXPECT_EQ(plat::RegistryFilePath().filename(), "registry.ini");
}

}  // namespace
