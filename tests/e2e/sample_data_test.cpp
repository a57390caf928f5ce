// The sample game's data as the build made it (build/sample/DATA), read through the engine's own
// readers: the five archives belong to the game, the scenarios run to their end on the machine using
// only commands the engine knows, and the pictures load with their masks.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/archive.h"
#include "base/errors.h"
#include "base/extract.h"
#include "base/file_load.h"
#include "game/game_dispatch.h"
#include "graphics/bitmap.h"
#include "graphics/image_container.h"
#include "graphics/mask.h"
#include "graphics/picture_load.h"
#include "graphics/warp.h"
#include "platform/bytes.h"
#include "platform/cursor.h"
#include "platform/files.h"
#include "platform/memblock.h"
#include "platform/memblock_copy.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "scenario/array_commands.h"
#include "scenario/engine_commands.h"
#include "scenario/scn_machine.h"
#include "sound/wave_acm.h"
#include "sound/wave_container.h"
#include "sound/wave_file.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(KEST_SAMPLE_FOLDER) / "DATA";
// The plain sources of the members the recipe stores in other forms, with their list.
const fs::path kForms = fs::path(KEST_SAMPLE_FOLDER) / "FORMS";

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

// A picture as the loaders find it by name: NAME.BMP with its mask NAMEM.BMP, else the packed NAME.FZM with
// its alpha plane. `mask` gets the mask (the grey mask picture's indices, or the alpha plane; empty when
// there is neither); false when the picture or its mask can't be read.
bool PictureRead(zek::ArcSet* set, const std::string& name, zek::BitmapImage* picture,
                 std::vector<uint8_t>* mask, std::string* why) {
  std::vector<uint8_t> bytes;
  mask->clear();
  if (!MemberRead(set, name + ".BMP", &bytes)) {
    if (!MemberRead(set, name + ".FZM", &bytes)) return *why = "neither .BMP nor .FZM", false;
    zek::MaskData alpha;
    if (zek::ExtractImageLoadMem(picture, &alpha, 0, bytes.data(), bytes.size(), 0, nullptr) != 1)
      return *why = "the .FZM does not load", false;
    if (alpha.memory) {
      const uint8_t* a = plat::MemLock(alpha.memory);
      mask->assign(a, a + alpha.size);
      plat::MemUnlock(alpha.memory);
    }
    zek::MaskFree(&alpha);
    return true;
  }
  if (zek::BitmapBmpRead(picture, bytes.data(), bytes.size(), 0) != 1)
    return *why = "the .BMP does not load", false;
  if (!MemberRead(set, name + "M.BMP", &bytes)) return true;
  zek::BitmapImage maskPicture;
  if (zek::BitmapBmpRead(&maskPicture, bytes.data(), bytes.size(), 0) != 1)
    return *why = "the mask does not load", false;
  zek::MaskData grey;
  const bool isGrey = zek::MaskFromGrey(&grey, &maskPicture) == 1;
  if (isGrey && maskPicture.width == picture->width && maskPicture.height == picture->height) {
    const uint8_t* a = plat::MemLock(grey.memory);
    mask->assign(a, a + grey.size);
    plat::MemUnlock(grey.memory);
  }
  zek::BitmapFree(&maskPicture);  // the mask shared its block
  if (!isGrey) return *why = "the mask is not an 8-bit grey ramp", false;
  if (mask->empty()) return *why = "the mask's size differs", false;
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
    zek::BitmapImage picture;
    std::vector<uint8_t> mask;
    std::string why;
    ASSERT_TRUE(PictureRead(set.get(), name, &picture, &mask, &why)) << why;
    EXPECT_GE(picture.width, c.minWidth);
    EXPECT_GE(picture.height, c.minHeight);
    if (c.cellHeight) {
      EXPECT_EQ(picture.width, c.cellHeight);
      EXPECT_EQ(picture.height % c.cellHeight, 0);
      EXPECT_LE(picture.height / c.cellHeight, 16);
    }
    EXPECT_FALSE(mask.empty()) << "no mask";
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
    zek::BitmapImage picture;
    std::vector<uint8_t> mask;
    std::string why;
    ASSERT_TRUE(PictureRead(set.get(), c.name, &picture, &mask, &why)) << why;
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    zek::BitmapFree(&picture);
    EXPECT_EQ(!mask.empty(), c.masked);
  }
}

// The warp is a whole stage's map, the colour table 256 triples, each plain sound a RIFF wave of PCM data
// (the sounds stored in other forms are checked with the other forms below).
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
      {"KSXA02.FZP", {"\\ZD\\BGM01.WAV"}},
      {"KSXA03.FZP", {"\\ZD\\VO0001.WAV", "\\ZD\\VO0003.WAV"}},
      {"KSXA04.FZP", {"\\ZD\\SE01.WAV"}},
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

// ---- The members stored in other forms ----

// One line of the recipe's list of converted members: the archive, the member and its plain sources.
struct FormLine {
  std::string archive, member;
  std::vector<std::string> sources;
};
std::vector<FormLine> FormLines() {
  std::vector<FormLine> out;
  std::vector<uint8_t> text;
  if (!plat::FileReadAll(kForms / "FORMS.TXT", text)) return out;
  std::string line;
  for (uint8_t c : text) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    std::vector<std::string> fields(1);
    for (char ch : line) {
      if (ch == '\t')
        fields.emplace_back();
      else
        fields.back().push_back(ch);
    }
    line.clear();
    if (fields.size() < 3) continue;
    out.push_back({fields[0], fields[1], {fields.begin() + 2, fields.end()}});
  }
  return out;
}

std::vector<uint8_t> SourceRead(const std::string& file) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(plat::FileReadAll(kForms / file, bytes)) << file;
  return bytes;
}
std::vector<uint8_t> BlockOf(plat::MemId block, size_t size) {
  std::vector<uint8_t> out;
  if (const uint8_t* p = block ? plat::MemLock(block) : nullptr) {
    out.assign(p, p + size);
    plat::MemUnlock(block);
  }
  return out;
}
// The "fmt " and "data" chunks of a plain RIFF WAVE source.
void WavChunks(const std::vector<uint8_t>& wav, std::vector<uint8_t>* format, std::vector<uint8_t>* samples) {
  for (size_t at = 12; at + 8 <= wav.size();) {
    const uint32_t size = plat::LoadU32(&wav[at + 4]);
    if (size > wav.size() - at - 8) break;
    const std::string id(wav.begin() + static_cast<long>(at), wav.begin() + static_cast<long>(at) + 4);
    std::vector<uint8_t>* to = id == "fmt " ? format : id == "data" ? samples : nullptr;
    if (to)
      to->assign(wav.begin() + static_cast<long>(at) + 8, wav.begin() + static_cast<long>(at + 8 + size));
    at += 8 + size + (size & 1);
  }
}

// The decoder cell an entry is expanded by: "stored" (method 0x80), "stored by a packed size of 0" or the
// coder
// ("plain", "short" without image geometry; "image", "image+offsets", "image+short" with it) and the
// literal coding ("raw", "table", "mtf").
std::string DecoderCell(const zek::FpxEntry& e) {
  if (e.method & 0x80) return "stored";
  if (e.packed == 0) return "stored by a packed size of 0";
  const bool geometry = e.type == zek::kFpxPixels || e.type == zek::kFpxPalette || e.type == zek::kFpxAlpha;
  const char* coder = !geometry            ? (e.method & 0x08 ? "short" : "plain")
                      : !(e.method & 0x01) ? "image"
                      : e.method & 0x08    ? "image+short"
                                           : "image+offsets";
  const char* literals = e.method & 0x04 ? "mtf" : e.method & 0x02 ? "table" : "raw";
  return std::string(coder) + " " + literals;
}

// Each converted member is found by its name the way the engine looks for it, and decodes through the
// engine's readers (the packed ones from the pack file and from memory) to exactly its plain source's
// pixels, mask, bytes or samples (ADPCM to samples close to them); between them the members use every
// form and every decoder cell.
TEST(SampleData, MembersInOtherFormsDecodeToTheirPlainSources) {
  const std::vector<FormLine> lines = FormLines();
  ASSERT_FALSE(lines.empty()) << "no list of converted members in " << kForms;
  std::set<std::string> forms, cells;
  for (const FormLine& l : lines) {
    SCOPED_TRACE(l.archive + " " + plat::SjisToUtf8(l.member));
    auto set = SetOpen(l.archive.c_str());
    ASSERT_TRUE(set);
    std::string path;
    uint32_t offset = 0, size = 0;
    ASSERT_EQ(zek::ArcFileFind(&path, &offset, &size, nullptr, nullptr, l.member, set.get(), nullptr), 1);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(MemberRead(set.get(), l.member, &bytes));
    const std::string ext = l.member.substr(l.member.size() - 4),
                      base = l.member.substr(0, l.member.size() - 4);
    if (ext == ".FZM" || ext == ".FZI" || ext == ".FWA") {
      zek::FpxReader reader;
      ASSERT_EQ(zek::ExtractOpen(path, nullptr, offset, &reader, size), zek::kErrNone);
      for (const zek::FpxEntry& e : reader.entries) cells.insert(DecoderCell(e));
      zek::ExtractClose(&reader);
    }
    if (ext == ".FZM") {
      // The picture loader finds it by its name (no ".BMP" stands before it).
      zek::PictureSourceSet(set.get(), "");
      zek::BitmapImage picture, source;
      zek::MaskData mask;
      int32_t w = 0, h = 0;
      const int got =
          zek::BitmapFileReadMask(nullptr, zek::kPictureNoSolidMask, &picture, &mask, base.c_str(), &w, &h);
      zek::PictureSourceSet(nullptr, "");
      const bool masked = l.sources.size() > 1;
      ASSERT_EQ(got, masked ? 3 : 1);
      forms.insert(masked ? "packed picture with alpha" : "packed picture without alpha");
      const std::vector<uint8_t> bmp = SourceRead(l.sources[0]);
      ASSERT_EQ(zek::BitmapBmpRead(&source, bmp.data(), bmp.size(), 0), 1);
      EXPECT_EQ(picture.width, source.width);
      EXPECT_EQ(picture.height, source.height);
      EXPECT_TRUE(BlockOf(picture.memory, picture.pixelBytes) == BlockOf(source.memory, source.pixelBytes))
          << "pixels differ";
      zek::BitmapImage fromMemory;
      ASSERT_EQ(zek::ExtractImageLoadMem(&fromMemory, nullptr, 0, bytes.data(), bytes.size(), 0, nullptr), 1);
      EXPECT_TRUE(BlockOf(fromMemory.memory, fromMemory.pixelBytes) ==
                  BlockOf(source.memory, source.pixelBytes))
          << "pixels from memory differ";
      zek::BitmapFree(&fromMemory);
      if (masked) {
        const std::vector<uint8_t> maskBmp = SourceRead(l.sources[1]);
        zek::BitmapImage maskSource;
        ASSERT_EQ(zek::BitmapBmpRead(&maskSource, maskBmp.data(), maskBmp.size(), 0), 1);
        EXPECT_TRUE(BlockOf(mask.memory, mask.size) == BlockOf(maskSource.memory, maskSource.pixelBytes))
            << "alpha plane differs from the mask picture";
        zek::BitmapFree(&maskSource);
      }
      zek::MaskFree(&mask);
      zek::BitmapFree(&source);
      zek::BitmapFree(&picture);
    } else if (ext == ".FZI") {
      // Whole-file loading of the plain name finds its compressed variant.
      const std::vector<uint8_t> source = SourceRead(l.sources[0]);
      const std::string plainExt = l.sources[0].substr(l.sources[0].size() - 4);
      plat::MemId block = 0;
      uint32_t loaded = 0;
      ASSERT_EQ(zek::FileLoad(nullptr, 0, &block, &loaded, nullptr, nullptr, base, plainExt, set.get(),
                              nullptr, ""),
                1);
      EXPECT_TRUE(BlockOf(block, loaded) == source);
      plat::MemFree(block);
      forms.insert("packed data");
    } else {
      std::vector<uint8_t> plainFormat, plainSamples, format, samples;
      WavChunks(SourceRead(l.sources[0]), &plainFormat, &plainSamples);
      ASSERT_FALSE(plainSamples.empty());
      if (ext == ".FWA") {
        zek::WaveData wave;
        ASSERT_EQ(zek::ExtractWaveLoad(&wave, path, offset, size), 1);
        format = BlockOf(wave.format, wave.formatSize);
        samples = BlockOf(wave.samples, wave.sampleSize);
        zek::WaveDataFree(&wave);
        forms.insert("packed sound");
      } else {
        plat::MemId block = 0;
        uint32_t formatSize = 0, dataSize = 0;
        uint64_t dataOffset = 0;
        const bool fpn = ext == ".FPN";
        ASSERT_EQ(
            fpn ? zek::WaveFpnRead(path, nullptr, offset, &block, &formatSize, &dataOffset, &dataSize, size)
                : zek::WaveRiffRead(path, nullptr, offset, &block, &formatSize, &dataOffset, &dataSize, size),
            1);
        format = BlockOf(block, formatSize);
        plat::MemFree(block);
        ASSERT_GE(dataOffset, offset);
        samples.assign(bytes.begin() + static_cast<long>(dataOffset - offset),
                       bytes.begin() + static_cast<long>(dataOffset - offset + dataSize));
        forms.insert(fpn ? "packed wave container"
                         : "wave of tag " + std::to_string(plat::LoadU16(format.data())));
      }
      if (plat::LoadU16(format.data()) == 1) {
        EXPECT_TRUE(format == plainFormat);
        EXPECT_TRUE(samples == plainSamples) << "samples differ";
        continue;
      }
      // ADPCM: through the codec service to 16-bit PCM, close to the plain samples.
      uint8_t pcmFormat[18];
      zek::WaveFormatPcm(pcmFormat, plat::LoadU32(&plainFormat[4]), 16, 0);
      std::vector<uint8_t> pcm(plainSamples.size() + 65536);
      zek::WaveAcm acm;
      ASSERT_EQ(zek::WaveAcmOpen(&acm, zek::kWaveAcmMemory, nullptr, samples.data(), 0,
                                 static_cast<uint32_t>(samples.size()), format.data(),
                                 static_cast<uint32_t>(format.size()), pcmFormat, 18),
                1)
          << zek::WaveAcmErrorText();
      uint32_t count = static_cast<uint32_t>(pcm.size());
      ASSERT_EQ(zek::WaveAcmRead(&acm, pcm.data(), &count), 1);
      zek::WaveAcmClose(&acm);
      ASSERT_GE(count, plainSamples.size());  // the last block is padded with silence
      double error = 0, signal = 0;
      for (size_t i = 0; i + 1 < plainSamples.size(); i += 2) {
        const double a = static_cast<int16_t>(plat::LoadU16(&plainSamples[i]));
        const double b = static_cast<int16_t>(plat::LoadU16(&pcm[i]));
        signal += a * a;
        error += (a - b) * (a - b);
      }
      EXPECT_LT(error, signal / 100) << "the decoded samples are not within 20 dB of the source";
    }
  }
  EXPECT_EQ(forms, (std::set<std::string>{"packed data", "packed picture with alpha",
                                          "packed picture without alpha", "packed sound",
                                          "packed wave container", "wave of tag 17", "wave of tag 2"}));
  std::set<std::string> every = {"stored", "stored by a packed size of 0"};
  for (const char* coder : {"plain", "short", "image", "image+offsets", "image+short"})
    for (const char* literals : {"raw", "table", "mtf"}) every.insert(std::string(coder) + " " + literals);
  EXPECT_EQ(cells, every);
}

}  // namespace
