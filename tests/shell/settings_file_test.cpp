// The settings file: its byte layout pinned, the round trip through the settings folder, the clamps,
// other versions and headers, every truncation, the game's block and failed writes.
#include "shell/settings_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/engine_state.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "shell/startup_config.h"
#include "support/temp_folder.h"

namespace {

namespace fs = plat::fs;

// Checks how the engine settings and the game's own block become bytes and come back. Files are
// built in memory from 18 numbers, applied with SettingsBytesApply, and compared with the live
// state behind SettingsGet and SettingsGameBlockGet; a few tests go through SettingsSave and
// SettingsLoad in a temporary folder. Settings, startup names, startup configuration and engine
// flags are global, so they are put back before and after a test. The layout relied on throughout
// is 32 header bytes, 18 little-endian 32-bit values up to offset 104, then the game block, 184
// bytes by default.
class SettingsTest : public ::testing::Test {
 protected:
  // The names are put back separately from the configuration, because tests here change the header
  // text, the file name and the default volumes in them. The settings folder is assigned last,
  // after the resets, so that saves and loads land in this test's own folder.
  void SetUp() override {
    zek::EngineStateReset();
    zek::StartupConfigReset();
    zek::StartupNamesGet() = zek::StartupNames();
    zek::SettingsStateReset();
    dir = testsup::TestFolderMake("kest-settings-");
    zek::StartupConfigGet().settingsFolder = dir;
  }
  void TearDown() override {
    zek::SettingsStateReset();
    zek::StartupNamesGet() = zek::StartupNames();
    zek::StartupConfigReset();
    zek::EngineStateReset();
    fs::remove_all(dir);
  }
  // Reads the engine flag that tells whether a window position was loaded. It lives in the engine
  // state rather than in EngineSettings, so the tests check it apart from the values.
  static bool PosValid() { return (zek::Engine().flags.load() & zek::kEngineWindowPosValid) != 0; }
  // A valid file with the defaults and the given 18 values (version first).
  static std::vector<uint8_t> File(const std::array<int32_t, 18>& values,
                                   size_t gameBytes = zek::kGameSettingsSize, uint8_t gameFill = 0xA5) {
    // The header comes from SettingsHeaderMake, so it matches whatever header text the startup
    // names hold at the time of the call. The writer appends after those 32 bytes, which puts
    // value i at offset 32 + 4 * i: the text speed, index 3, lies at 44.
    std::vector<uint8_t> out(32);
    zek::SettingsHeaderMake(32, out.data());
    plat::ByteWriter w(out);
    for (int32_t v : values) w.I32(v);
    for (size_t i = 0; i < gameBytes; ++i) w.U8(gameFill);
    return out;
  }
  // In file order: version, left, top, text speed, Ctrl skip, the two auto times, five volumes
  // from index 7, then BGM mode, voice off, sound effects off, cursor control, wheel mode and
  // screen-saver mode at 12 to 17. Left and top are 10 and 20 just to have a position; they are
  // not defaults of the engine.
  static std::array<int32_t, 18> Defaults() {
    return {2, 10, 20, 0, 0, 500, 50, 15, 15, 15, 15, 15, 0, 0, 0, 0, 0, 1};
  }
  fs::path dir;
};

// Leaves out the wheel mode and the window position, since falling back to defaults does not touch
// them. The volumes are 15 as long as the startup names have not been given other default volumes.
void ExpectDefaults(const zek::EngineSettings& s) {
  EXPECT_EQ(s.textSpeed, 0);
  EXPECT_EQ(s.ctrlSkip, 0);
  EXPECT_EQ(s.autoBaseTime, 500);
  EXPECT_EQ(s.autoCharTime, 50);
  for (int32_t v : s.volumes) EXPECT_EQ(v, 15);
  EXPECT_EQ(s.bgmMode, 0);
  EXPECT_EQ(s.voiceOff, 0);
  EXPECT_EQ(s.seOff, 0);
  EXPECT_EQ(s.cursorControl, 0);
  EXPECT_EQ(s.screenSaverMode, 1);
}

TEST_F(SettingsTest, ByteLayoutPinned) {
  // This is a reference to the live settings, so the assignments below are what SettingsBytesMake
  // writes out. Neighbouring fields mostly get different values, which makes most swaps of two
  // fields show in the bytes.
  zek::EngineSettings& s = zek::SettingsGet();
  // The negative left edge pins two's complement: -5 is stored as FB FF FF FF. The top 0x1234 pins
  // the byte order, with 34 before 12.
  s.windowLeft = -5, s.windowTop = 0x1234;
  s.textSpeed = 2, s.ctrlSkip = 1, s.autoBaseTime = 1000, s.autoCharTime = 60;
  s.volumes = {1, 2, 3, 4, 5};
  s.bgmMode = 1, s.voiceOff = 1, s.seOff = 0, s.cursorControl = 1, s.wheelMode = 2, s.screenSaverMode = 3;
  std::vector<uint8_t> game(zek::kGameSettingsSize);
  // Byte i holds i, from 0 to 183, with no value repeated, so a block written one byte off would
  // not compare equal.
  for (size_t i = 0; i < game.size(); ++i) game[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(zek::SettingsGameBlockSet(game.data(), game.size()), 1);

  // clang-format off
  const std::vector<uint8_t> expected = {
      'K', 'E', 'S', 'T', 'R', 'A', 'V', 'A', 'N', 'E', ' ', 'T', 'r', 'y', ' ', 'S',  // header text
      'e', 't', 't', 'i', 'n', 'g', '.', 0, 0, 0, 0, 0, 0, 0, 0, 0,                    // zero-padded
      0x02, 0, 0, 0,                                                                   // 0x20 version
      0xFB, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0, 0,                                        // 0x24 left, top
      0x02, 0, 0, 0, 0x01, 0, 0, 0,                                                    // 0x2C speed, Ctrl
      0xE8, 0x03, 0, 0, 0x3C, 0, 0, 0,                                                 // 0x34 auto times
      1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0,                      // 0x3C volumes
      1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,                                  // 0x50 BGM .. cursor
      2, 0, 0, 0, 3, 0, 0, 0,                                                          // 0x60 wheel, saver
  };
  // clang-format on
  const std::vector<uint8_t> bytes = zek::SettingsBytesMake();
  // 104 is the header of 32 plus 18 values of 4 bytes; 184 is the default game block. A new value
  // or a larger block changes this sum, and with it the files that are already on a player's disk.
  ASSERT_EQ(bytes.size(), 104u + 184u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 104), expected);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 104, bytes.end()), game);
}

TEST_F(SettingsTest, RoundTripThroughTheFile) {
  zek::EngineSettings& s = zek::SettingsGet();
  // The values sit at or near the ends of their ranges (4999 under the cap of 5000, 0 at the
  // bottom, a negative top), so a clamp that is too tight would alter them on the way back.
  s.windowLeft = 300, s.windowTop = -20, s.textSpeed = 1, s.autoBaseTime = 4999, s.autoCharTime = 0;
  s.volumes = {0, 7, 15, 3, 9};
  s.bgmMode = 2, s.seOff = 1, s.wheelMode = 1, s.screenSaverMode = 2;
  std::vector<uint8_t> game(zek::kGameSettingsSize, 0x5A);
  game[0] = 2;
  zek::SettingsGameBlockSet(game.data(), game.size());
  // A copy is needed here: s refers to the live settings, which the reset below overwrites.
  const zek::EngineSettings saved = s;
  ASSERT_EQ(zek::SettingsSave(), 1);
  EXPECT_EQ(fs::file_size(dir / "KSXASAV.ENV"), 288u);

  // Wipes the state in memory, so that what is compared afterwards can only have come from the
  // file.
  zek::SettingsStateReset();
  ASSERT_EQ(zek::SettingsLoad(), 1);
  // A successful load also marks the window position as valid, which tells a fresh start from a
  // position the player left behind.
  EXPECT_TRUE(PosValid());
  const zek::EngineSettings& t = zek::SettingsGet();
  EXPECT_EQ(t.windowLeft, 300);
  EXPECT_EQ(t.windowTop, -20);
  EXPECT_EQ(t.textSpeed, 1);
  EXPECT_EQ(t.autoBaseTime, 4999);
  EXPECT_EQ(t.autoCharTime, 0);
  EXPECT_EQ(t.volumes, saved.volumes);
  EXPECT_EQ(t.bgmMode, 2);
  EXPECT_EQ(t.seOff, 1);
  EXPECT_EQ(t.wheelMode, 1);
  EXPECT_EQ(t.screenSaverMode, 2);
  EXPECT_EQ(zek::SettingsGameBlockGet(), game);
}

TEST_F(SettingsTest, ClampsOnLoad) {
  struct Case {
    int index;  // value index in the file (0 is the version)
    int32_t stored;
    int32_t loaded;
    int32_t zek::EngineSettings::*field;
  };
  using S = zek::EngineSettings;
  // Two kinds of rule show in the table. Ranges pull a value to the nearer end: text speed and BGM
  // mode 0 to 2, base time 0 to 5000, time per character 0 to 500, screen saver 1 to 3, voice and
  // sound effects off 0 to 1, so -1 gives 0 there. Ctrl skip and cursor control are truth values
  // instead: anything but zero gives 1, so -7 and -3 load as 1. The window edge is kept even at
  // INT32_MIN.
  const Case cases[] = {
      {3, -1, 0, &S::textSpeed},
      {3, 3, 2, &S::textSpeed},
      {4, 5, 1, &S::ctrlSkip},
      {4, -7, 1, &S::ctrlSkip},
      {5, 9000, 5000, &S::autoBaseTime},
      {5, -1, 0, &S::autoBaseTime},
      {6, 501, 500, &S::autoCharTime},
      {6, INT32_MIN, 0, &S::autoCharTime},
      {12, 3, 2, &S::bgmMode},
      {12, -1, 0, &S::bgmMode},
      {13, -1, 0, &S::voiceOff},
      {13, 7, 1, &S::voiceOff},
      {14, INT32_MIN, 0, &S::seOff},
      {14, 2, 1, &S::seOff},
      {15, -3, 1, &S::cursorControl},
      {16, 7, 7, &S::wheelMode},  // the wheel mode is kept as read
      {17, 0, 1, &S::screenSaverMode},
      {17, 4, 3, &S::screenSaverMode},
      {1, INT32_MIN, INT32_MIN, &S::windowLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.index << " = " << c.stored);
    auto values = Defaults();
    // One value is changed and the rest stay at their defaults, so each case stands alone without
    // a reset. For {5, 9000, 5000} the number at offset 52 becomes 9000 and autoBaseTime must read
    // 5000.
    values[static_cast<size_t>(c.index)] = c.stored;
    const auto bytes = File(values);
    // A value out of range is corrected, not refused: the result is still 1.
    ASSERT_EQ(zek::SettingsBytesApply(bytes.data(), bytes.size()), 1);
    EXPECT_EQ(zek::SettingsGet().*c.field, c.loaded);
  }
  // Volumes count as unsigned: -1 is above 15.
  for (int32_t stored : {-1, 16, INT32_MAX, 15, 0}) {
    auto values = Defaults();
    // The volumes start at index 7, so index 8 is volumes[1].
    values[8] = stored;
    const auto bytes = File(values);
    ASSERT_EQ(zek::SettingsBytesApply(bytes.data(), bytes.size()), 1);
    // Whatever falls outside 0 to 15 loads as 15. Thus -1, which is 4294967295 as unsigned, gives
    // full volume and not silence.
    EXPECT_EQ(zek::SettingsGet().volumes[1], stored >= 0 && stored <= 15 ? stored : 15) << stored;
  }
}

// Another version leaves the defaults but still hands the game its block.
TEST_F(SettingsTest, OtherVersionsKeepDefaultsButReadTheGameBlock) {
  for (int32_t version : {3, 1, 0, -2}) {
    SCOPED_TRACE(version);
    // Without this reset, the defaults and the block checked below could be left over from the
    // version tried before.
    zek::SettingsStateReset();
    auto values = Defaults();
    values[0] = version;
    values[3] = 2;  // a text speed that would show if taken
    values[5] = 1234;
    const auto bytes = File(values, zek::kGameSettingsSize, 0x3C);
    // The result 0 says that the engine values were not taken. It does not say that nothing
    // changed, as the game block has been replaced by the file's 0x3C bytes.
    EXPECT_EQ(zek::SettingsBytesApply(bytes.data(), bytes.size()), 0);
    EXPECT_FALSE(PosValid());
    ExpectDefaults(zek::SettingsGet());
    EXPECT_EQ(zek::SettingsGameBlockGet(), std::vector<uint8_t>(zek::kGameSettingsSize, 0x3C));
  }
}

TEST_F(SettingsTest, WrongHeaderOrNoFileLeavesDefaultsAndTheGameBlock) {
  const std::vector<uint8_t> mine(zek::kGameSettingsSize, 0x77);
  zek::SettingsGameBlockSet(mine.data(), mine.size());
  // The offsets are the first letter, the closing full stop, the first padding zero and the last
  // header byte. One flipped bit in any of them must refuse the file, so the padding counts in the
  // comparison as much as the text.
  for (size_t at : {0u, 22u, 23u, 31u}) {
    auto values = Defaults();
    values[3] = 2;
    auto bytes = File(values);
    bytes[at] ^= 0x01;
    // The live speed is 1, the file says 2 and the default is 0, so the three outcomes can be told
    // apart: only falling back to defaults gives 0. The flag is set by hand for the same reason,
    // to see it cleared.
    zek::SettingsGet().textSpeed = 1;
    zek::Engine().flags = zek::kEngineWindowPosValid;
    EXPECT_EQ(zek::SettingsBytesApply(bytes.data(), bytes.size()), 0) << at;
    EXPECT_EQ(zek::SettingsGet().textSpeed, 0);
    EXPECT_FALSE(PosValid());
    EXPECT_EQ(zek::SettingsGameBlockGet(), mine);
  }
  zek::SettingsGet().autoBaseTime = 9;
  EXPECT_EQ(zek::SettingsLoad(), 0);  // no file
  ExpectDefaults(zek::SettingsGet());
  EXPECT_EQ(zek::SettingsGameBlockGet(), mine);
}

// Defaults leave the wheel mode and the window position alone.
TEST_F(SettingsTest, DefaultsKeepWheelModeAndPosition) {
  zek::SettingsGet().wheelMode = 2;
  zek::SettingsGet().windowLeft = 44;
  zek::StartupNamesGet().defaultVolumes = {1, 2, 3, 4, 5};
  // The folder is empty, so the load fails and applies defaults. The volumes then come from the
  // startup names, while wheel mode and left edge keep what was set above.
  EXPECT_EQ(zek::SettingsLoad(), 0);
  EXPECT_EQ(zek::SettingsGet().wheelMode, 2);
  EXPECT_EQ(zek::SettingsGet().windowLeft, 44);
  EXPECT_EQ(zek::SettingsGet().volumes, (std::array<int32_t, 5>{1, 2, 3, 4, 5}));
}

// Every prefix of a valid file: nothing crashes and nothing is half-applied.
TEST_F(SettingsTest, EveryTruncation) {
  auto values = Defaults();
  // Both values differ from their defaults (2 against 0, 3 against 1), and they are the fourth and
  // the last, so a file applied in part would show.
  values[3] = 2;
  values[17] = 3;
  const auto full = File(values, zek::kGameSettingsSize, 0x42);
  const std::vector<uint8_t> mine(zek::kGameSettingsSize, 0x99);
  // The length runs from 0 to 288, both included. Two borders matter: at 32 the header is whole,
  // and at 104 the engine values are.
  for (size_t n = 0; n <= full.size(); ++n) {
    SCOPED_TRACE(n);
    zek::SettingsStateReset();
    zek::SettingsGameBlockSet(mine.data(), mine.size());
    const std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    const int taken = zek::SettingsBytesApply(part.data(), part.size());
    // The values are taken together or not at all: with 103 bytes only the last byte of the
    // screen-saver mode is missing, and still none of them is applied.
    EXPECT_EQ(taken, n >= 104 ? 1 : 0);
    EXPECT_EQ(zek::SettingsGet().textSpeed, n >= 104 ? 2 : 0);
    EXPECT_EQ(zek::SettingsGet().screenSaverMode, n >= 104 ? 3 : 1);
    const std::vector<uint8_t>& block = zek::SettingsGameBlockGet();
    // The game block follows its own rule. From 32 to 287 bytes it is zeroed, even between 32 and
    // 103 where the call answers 0, and bytes of a partial block are not kept.
    if (n < 32)
      EXPECT_EQ(block, mine);  // no header: untouched
    else if (n < full.size())
      EXPECT_EQ(block, std::vector<uint8_t>(zek::kGameSettingsSize, 0));  // not whole: zeroed
    else
      EXPECT_EQ(block, std::vector<uint8_t>(zek::kGameSettingsSize, 0x42));
  }
  // Trailing bytes are ignored.
  auto longer = full;
  longer.resize(full.size() + 1000, 0xEE);
  EXPECT_EQ(zek::SettingsBytesApply(longer.data(), longer.size()), 1);
  EXPECT_EQ(zek::SettingsGameBlockGet(), std::vector<uint8_t>(zek::kGameSettingsSize, 0x42));
  // A null pointer is refused whatever length comes with it.
  EXPECT_EQ(zek::SettingsBytesApply(nullptr, 100), 0);
}

TEST_F(SettingsTest, TruncatedFileOnDisk) {
  auto values = Defaults();
  values[5] = 1500;
  auto bytes = File(values);
  // 60 bytes hold the header and seven values, so the 1500 at offset 52 is present in full. The
  // load must still answer 0 and keep 500.
  bytes.resize(60);
  ASSERT_TRUE(plat::FileWriteAtomic(dir / "ksxasav.env", bytes));  // found without regard to case
  EXPECT_EQ(zek::SettingsLoad(), 0);
  EXPECT_EQ(zek::SettingsGet().autoBaseTime, 500);
  bytes = File(values);
  ASSERT_TRUE(plat::FileWriteAtomic(dir / "ksxasav.env", bytes));
  EXPECT_EQ(zek::SettingsLoad(), 1);
  EXPECT_EQ(zek::SettingsGet().autoBaseTime, 1500);
}

TEST_F(SettingsTest, HeaderText) {
  struct Case {
    std::string text;
    std::vector<uint8_t> head;  // the bytes that differ from zero padding, from offset 0
  };
  auto bytes = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  // A text that does not fit is cut to the size less two: 30 characters for 32 bytes, then 0x1A
  // and a zero.
  std::vector<uint8_t> cut = bytes(std::string(40, 'L').substr(0, 30));
  cut.push_back(0x1A);
  cut.push_back(0);
  std::vector<uint8_t> cut32 = bytes(std::string(30, 'M'));
  cut32.push_back(0x1A);
  cut32.push_back(0);
  const Case cases[] = {
      {"KESTRAVANE Try Setting.", bytes("KESTRAVANE Try Setting.")},
      {std::string(31, 'S'), bytes(std::string(31, 'S'))},  // 31 bytes and the terminator fit
      {std::string(32, 'M'), cut32},                        // 32 bytes or more: 30, 0x1A, 0
      {std::string(40, 'L'), cut},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    zek::StartupNamesGet().settingsHeader = c.text;
    // The buffer starts as 0xCC so that padding the function failed to write would not pass for
    // zero.
    std::vector<uint8_t> head(32, 0xCC);
    zek::SettingsHeaderMake(32, head.data());
    std::vector<uint8_t> expected = c.head;
    expected.resize(32, 0);
    EXPECT_EQ(head, expected);
  }
  uint8_t small[2] = {9, 9};
  zek::StartupNamesGet().settingsHeader = "LONG";
  // The smallest case of the cut: two bytes leave room for no characters, just 0x1A and the
  // terminator.
  zek::SettingsHeaderMake(2, small);
  EXPECT_EQ(small[0], 0x1A);
  EXPECT_EQ(small[1], 0);
}

TEST_F(SettingsTest, GameBlockSizeIsTheGames) {
  // A null pointer with a size sets the length of the block without giving its contents. The file
  // is then 104 + 8 = 112 bytes.
  ASSERT_EQ(zek::SettingsGameBlockSet(nullptr, 8), 1);
  EXPECT_EQ(zek::SettingsBytesMake().size(), 112u);
  const auto bytes = File(Defaults(), zek::kGameSettingsSize, 0x11);
  ASSERT_EQ(zek::SettingsBytesApply(bytes.data(), bytes.size()), 1);
  // The file carries 184 game bytes, but the game asked for 8, so the first 8 are taken and the
  // rest ignored.
  EXPECT_EQ(zek::SettingsGameBlockGet(), std::vector<uint8_t>(8, 0x11));
  // One byte over the limit is refused, and the block set earlier keeps its size.
  EXPECT_EQ(zek::SettingsGameBlockSet(nullptr, zek::kSettingsGameBlockMax + 1), 0);
  EXPECT_EQ(zek::SettingsGameBlockGet().size(), 8u);
}

TEST_F(SettingsTest, FailedSaves) {
  // Three ways to fail: a folder that does not exist, an empty folder path, and an empty file
  // name. The missing folder is not created by the save, or the check for an empty directory at
  // the end would fail.
  zek::StartupConfigGet().settingsFolder = dir / "no-such-folder";
  EXPECT_EQ(zek::SettingsSave(), 0);
  zek::StartupConfigGet().settingsFolder.clear();
  EXPECT_EQ(zek::SettingsSave(), 0);
  zek::StartupConfigGet().settingsFolder = dir;
  zek::StartupNamesGet().settingsFile.clear();
  EXPECT_EQ(zek::SettingsSave(), 0);
  EXPECT_EQ(zek::SettingsLoad(), 0);
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
