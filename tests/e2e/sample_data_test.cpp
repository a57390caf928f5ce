// The sample game's data as the build made it (build/sample/DATA), read through the engine's own
// readers: the five archives belong to the game, the scenarios run to their end on the machine using
// only commands the engine knows, and the pictures load with their masks.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/archive.h"
#include "base/errors.h"
#include "game/game_dispatch.h"
#include "graphics/bitmap.h"
#include "graphics/mask.h"
#include "graphics/warp.h"
#include "platform/cursor.h"
#include "platform/files.h"
#include "platform/memblock.h"
#include "platform/memblock_copy.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "scenario/array_commands.h"
#include "scenario/engine_commands.h"
#include "scenario/scn_machine.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(KEST_SAMPLE_FOLDER) / "DATA";

// Opens one archive as a one-pack set.
std::unique_ptr<zek::ArcSet> SetOpen(const char* name) {
  const std::string paths[1] = {(kData / name).string()};
  std::unique_ptr<zek::ArcSet> set;
  EXPECT_EQ(zek::ArcSetOpen(1, paths, &set), -1) << name << ": error " << std::hex << zek::ArcError;
  return set;
}

// The bytes of a member, read as the engine reads them: the pack's path, the member's offset and size.
bool MemberRead(zek::ArcSet* set, const std::string& name, std::vector<uint8_t>* bytes) {
  std::string path;
  uint32_t offset = 0, size = 0;
  if (zek::ArcFileFind(&path, &offset, &size, nullptr, nullptr, name, set, nullptr) != 1) return false;
  std::vector<uint8_t> whole;
  if (!plat::FileReadAll(path, whole) || offset > whole.size() || size > whole.size() - offset) return false;
  bytes->assign(whole.begin() + offset, whole.begin() + offset + size);
  return true;
}

TEST(SampleData, EveryArchiveBelongsToTheGame) {
  for (const char* name : {"KSXA00.FZP", "KSXA01.FZP", "KSXA02.FZP", "KSXA03.FZP", "KSXA04.FZP"}) {
    SCOPED_TRACE(name);
    auto set = SetOpen(name);
    ASSERT_TRUE(set);
    std::vector<uint8_t> owner;
    ASSERT_TRUE(MemberRead(set.get(), "\\OWNER.ID", &owner));
    const std::string& title = zek::AppTitle();
    ASSERT_GE(owner.size(), title.size());
    EXPECT_EQ(std::string(owner.begin(), owner.begin() + static_cast<long>(title.size())), title);
  }
}

// ---- The scenarios on the machine ----

zek::ArcSet* g_scenarios = nullptr;
std::vector<std::string> g_faults;  // what the host met that the stand cannot answer yet

int Host(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* ops, int32_t* result) {
  if (zek::ScnIsCoreCode(code)) return zek::ScnCoreExec(window, code, count, ops, result);
  if (code == zek::kScnRequestFile) {
    zek::ScnFileRequest* req = zek::ScnFileRequestOf(count, ops);
    std::vector<uint8_t> bytes;
    if (!req || !MemberRead(g_scenarios, std::string(req->name) + ".EX2", &bytes)) {
      g_faults.push_back(std::string("no file ") + (req ? req->name : "?"));
      return 0;
    }
    req->block = plat::MemAllocCopy(bytes.data(), bytes.size());
    return req->block != 0 ? 1 : 0;
  }
  if (code == zek::kScnNoteError) {
    g_faults.push_back("machine error " + std::to_string(zek::ScnErrorGet()));
    return 1;
  }
  if (code == zek::kScnNoteUnknown) {
    g_faults.push_back("unknown command " + std::to_string(count));
    return 1;
  }
  if (code >= 0x1000000) return 1;
  // The integer arrays and the string comparisons run; every other command named by a family of the
  // engine, and every built command of the game, answers 1 (the first item of a choice), so that every
  // branch's first path is walked.
  if (code >= 0x320 && code <= 0x329) return zek::ArrayCommand(window, code, count, ops, result);
  if (code == 0x32A || code == 0x32B) return zek::StringCompareCommand(window, code, count, ops, result);
  if (const kest::GameCommandEntry* e = kest::GameCommandFind(code); e && e->name && e->handler) {
    if (result) *result = 1;
    return 1;
  }
  for (const auto table : zek::EngineCommandCodeTables())
    for (const zek::ScnCodeInfo& info : table)
      if (static_cast<int32_t>(info.code) == code) {
        if (result) *result = 1;
        return 1;
      }
  char text[64];
  std::snprintf(text, sizeof text, "command 0x%X that no family names", static_cast<unsigned>(code));
  g_faults.push_back(text);
  return 1;
}

// The game's order: the registration once, then boot, title (which calls the chapter and its scenes)
// and load; each must end through END with no error, no command no family names, and no warning box.
TEST(SampleData, ScenariosRunToTheirEndWithTheCommandsThatStand) {
  auto set = SetOpen("KSXA00.FZP");
  ASSERT_TRUE(set);
  g_scenarios = set.get();
  g_faults.clear();
  zek::ArrayCommandsReset();
  plat::BoxLogTake();
  ASSERT_EQ(zek::ScnInit(0x30001, 8192, 8, Host), 1);  // the game's machine: instruction set 1
  for (const char* name : {"\\ZD\\REGIST", "\\ZD\\BOOT", "\\ZD\\TITLE", "\\ZD\\LOAD"}) {
    SCOPED_TRACE(name);
    int32_t exitValue = -1;
    EXPECT_EQ(zek::ScnRun(nullptr, name, nullptr, &exitValue), 1);
    EXPECT_EQ(exitValue, 0);
    EXPECT_EQ(g_faults, std::vector<std::string>{});
    g_faults.clear();
    for (const auto& box : plat::BoxLogTake()) ADD_FAILURE() << "box: " << plat::SjisToUtf8(box.textSjis);
  }
  zek::ScnExit();
  g_scenarios = nullptr;
}

// ---- The system pictures ----

struct PictureCase {
  int number;
  int32_t minWidth, minHeight;  // what the game's use of the picture needs
  int32_t cellHeight;           // a strip's frame height (0: not a strip)
};

// 0: the frame template (3 × 3 cells of 24 × 24); 1 and 9: the frames of the second layout's main and
// name windows; 20: the click-wait mark, 22 × 22 frames stacked, at most 16; 10: the wait buttons, 18
// cells of 32 × 20 (six buttons in three states); 60, 70, 80: the free-move mark, status panel and name
// plate; 90: the picture choice's plate, with room for its 378 × 18 text at (15, 11).
TEST(SampleData, SystemPicturesLoadWithGreyMasks) {
  auto set = SetOpen("KSXA01.FZP");
  ASSERT_TRUE(set);
  for (const PictureCase& c :
       {PictureCase{0, 72, 72, 0}, PictureCase{1, 576, 91, 0}, PictureCase{9, 180, 20, 0},
        PictureCase{20, 22, 22, 22}, PictureCase{10, 32, 360, 0}, PictureCase{60, 48, 48, 0},
        PictureCase{70, 256, 54, 0}, PictureCase{80, 190, 34, 0}, PictureCase{90, 408, 29, 0}}) {
    char name[32];
    std::snprintf(name, sizeof name, "\\ZD\\ZD%04d", c.number);
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(MemberRead(set.get(), std::string(name) + ".BMP", &bytes));
    zek::BitmapImage picture;
    ASSERT_EQ(zek::BitmapBmpRead(&picture, bytes.data(), bytes.size(), 0), 1);
    EXPECT_GE(picture.width, c.minWidth);
    EXPECT_GE(picture.height, c.minHeight);
    if (c.cellHeight) {
      EXPECT_EQ(picture.width, c.cellHeight);
      EXPECT_EQ(picture.height % c.cellHeight, 0);
      EXPECT_LE(picture.height / c.cellHeight, 16);
    }

    ASSERT_TRUE(MemberRead(set.get(), std::string(name) + "M.BMP", &bytes));
    zek::BitmapImage maskPicture;
    ASSERT_EQ(zek::BitmapBmpRead(&maskPicture, bytes.data(), bytes.size(), 0), 1);
    EXPECT_EQ(maskPicture.width, picture.width);
    EXPECT_EQ(maskPicture.height, picture.height);
    zek::MaskData mask;
    EXPECT_EQ(zek::MaskFromGrey(&mask, &maskPicture), 1) << "the mask is not an 8-bit grey ramp";
    zek::BitmapFree(&maskPicture);  // the mask shared its block
    zek::BitmapFree(&picture);
  }
}

// ---- The scenes' pictures, warp, colour table and voice ----

// The scenes' pictures at their sizes; the bodies, stars and buttons with grey masks of the same size.
TEST(SampleData, ScenePicturesLoadAtTheirSizes) {
  auto set = SetOpen("KSXA01.FZP");
  ASSERT_TRUE(set);
  struct Case {
    const char* name;
    int32_t width, height;
    bool masked;
  };
  for (const Case& c : {Case{"\\ZD\\BG01", 800, 600, false}, Case{"\\ZD\\BG02", 800, 600, false},
                        Case{"\\ZD\\BG03", 800, 600, false}, Case{"\\ZD\\BG04", 800, 600, false},
                        Case{"\\ZD\\BODY01", 220, 420, true}, Case{"\\ZD\\BODY02", 220, 420, true},
                        Case{"\\ZD\\STAR1", 64, 64, true}, Case{"\\ZD\\STAR2", 64, 64, true},
                        Case{"\\ZD\\BTN1", 240, 64, true}, Case{"\\ZD\\BTN1H", 240, 64, true},
                        Case{"\\ZD\\BTN2", 240, 64, true}, Case{"\\ZD\\BTN2H", 240, 64, true},
                        // the glyph strips: 18 × 18 cells, the first keyed and without a mask
                        Case{"\\FONTEX", 72, 18, false}, Case{"\\FONTEX2", 72, 18, true}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(MemberRead(set.get(), std::string(c.name) + ".BMP", &bytes));
    zek::BitmapImage picture;
    ASSERT_EQ(zek::BitmapBmpRead(&picture, bytes.data(), bytes.size(), 0), 1);
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    zek::BitmapFree(&picture);
    EXPECT_EQ(MemberRead(set.get(), std::string(c.name) + "M.BMP", &bytes), c.masked);
    if (!c.masked) continue;
    zek::BitmapImage maskPicture;
    ASSERT_EQ(zek::BitmapBmpRead(&maskPicture, bytes.data(), bytes.size(), 0), 1);
    EXPECT_EQ(maskPicture.width, c.width);
    EXPECT_EQ(maskPicture.height, c.height);
    zek::MaskData mask;
    EXPECT_EQ(zek::MaskFromGrey(&mask, &maskPicture), 1) << "the mask is not an 8-bit grey ramp";
    zek::BitmapFree(&maskPicture);
  }
}

// The warp is a whole stage's map, the colour table 256 triples, each sound a RIFF wave of PCM data.
TEST(SampleData, WarpColourTableAndVoiceAreWhole) {
  auto graphic = SetOpen("KSXA01.FZP");
  ASSERT_TRUE(graphic);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(MemberRead(graphic.get(), "\\ZD\\HAZE.TRF", &bytes));
  zek::WarpMap map;
  ASSERT_EQ(zek::WarpMapCreate(&map, bytes.data(), bytes.size()), 1);
  EXPECT_EQ(map.width, 800);
  EXPECT_EQ(map.height, 600);
  zek::WarpMapFree(&map);
  ASSERT_TRUE(MemberRead(graphic.get(), "\\ZD\\SEPIA.ACT", &bytes));
  EXPECT_EQ(bytes.size(), 768u);

  const std::pair<const char*, std::vector<const char*>> sounds[] = {
      {"KSXA02.FZP", {"\\ZD\\BGM01.WAV", "\\ZD\\BGM02.WAV"}},
      {"KSXA03.FZP", {"\\ZD\\VO0001.WAV", "\\ZD\\VO0002.WAV", "\\ZD\\VO0003.WAV"}},
      {"KSXA04.FZP", {"\\ZD\\SE01.WAV", "\\ZD\\SE02.WAV", "\\ZD\\SE03.WAV"}},
  };
  for (const auto& [archive, members] : sounds) {
    auto set = SetOpen(archive);
    ASSERT_TRUE(set) << archive;
    for (const char* member : members) {
      SCOPED_TRACE(member);
      ASSERT_TRUE(MemberRead(set.get(), member, &bytes));
      ASSERT_GT(bytes.size(), 44u);
      EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
      EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "WAVE");
      EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
      EXPECT_GT(bytes[40] | bytes[41] << 8 | bytes[42] << 16, 1000);  // more than a click of samples
    }
  }
}

// The cursors the title and the story set (scenario archive): the twinkling star, four 32 × 32 frames
// stepped at 12, 8, 16 and 8 jiffies with its hot spot at the star's centre, and the arrow, one frame
// with its hot spot at the tip; both clear where they draw nothing.
TEST(SampleData, CursorsParseAsTheTitleAndTheStoryShowThem) {
  auto set = SetOpen("KSXA00.FZP");
  ASSERT_TRUE(set);
  const auto alpha = [](const plat::CursorFrame& f, int x, int y) {
    return f.pixels[static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x)] >> 24;
  };
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(MemberRead(set.get(), "\\ZD\\CURSOR.ANI", &bytes));
  plat::CursorImage star;
  std::string why;
  ASSERT_TRUE(plat::CursorParse(bytes, &star, &why)) << why;
  ASSERT_EQ(star.frames.size(), 4u);
  EXPECT_EQ(star.steps, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(star.stepMs, (std::vector<uint32_t>{200, 133, 266, 133}));
  for (const plat::CursorFrame& f : star.frames) {
    ASSERT_EQ(f.width, 32);
    ASSERT_EQ(f.height, 32);
    EXPECT_EQ(f.hotX, 8);
    EXPECT_EQ(f.hotY, 8);
    EXPECT_EQ(alpha(f, 8, 8), 255u);
    EXPECT_EQ(alpha(f, 31, 31), 0u);
  }

  ASSERT_TRUE(MemberRead(set.get(), "\\ZD\\POINTER.CUR", &bytes));
  plat::CursorImage arrow;
  ASSERT_TRUE(plat::CursorParse(bytes, &arrow, &why)) << why;
  ASSERT_EQ(arrow.frames.size(), 1u);
  const plat::CursorFrame& f = arrow.frames[0];
  ASSERT_EQ(f.width, 32);
  EXPECT_EQ(f.hotX, 0);
  EXPECT_EQ(f.hotY, 0);
  EXPECT_EQ(alpha(f, 0, 0), 255u);  // the tip
  EXPECT_EQ(alpha(f, 2, 8), 255u);  // inside the head
  EXPECT_EQ(alpha(f, 31, 0), 0u);   // beside it, clear
  EXPECT_EQ(alpha(f, 20, 30), 0u);
}

}  // namespace
