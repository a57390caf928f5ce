// Picture loading by name: BMP pictures with mask pictures and packed ".FZM" containers from a folder and
// a pack, the solid-mask rule, the caller-record loaders, blank pictures, reloads and the failure boxes.
#include "graphics/picture_load.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "base/archive.h"
#include "base/errors.h"
#include "base/file_lock.h"
#include "graphics/anchors.h"
#include "lib/bmp_writer.h"
#include "lib/fpx_writer.h"
#include "lib/pack_writer.h"
#include "platform/text.h"
#include "support/bitmap_slots_fixture.h"
#include "support/temp_folder.h"

// Every file this program opens passes here, so that a test can see whether the opening thread held the
// file-access lock. The opens themselves go on to the C library unchanged.
namespace opens {
std::atomic<bool> active{false};  // constant-initialised: opens before main are never looked at
std::mutex m;
std::string watched;           // the path whose opens are recorded
std::vector<bool> heldAtOpen;  // one entry per open of it
FILE* Note(const char* path, FILE* (*real)(const char*, const char*), const char* mode) {
  if (active.load() && path) {
    std::lock_guard<std::mutex> g(m);
    if (watched == path) heldAtOpen.push_back(zek::WaveFileLockHeld());
  }
  return real(path, mode);
}
}  // namespace opens

extern "C" FILE* fopen(const char* path, const char* mode) {
  static auto real = reinterpret_cast<FILE* (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "fopen"));
  return opens::Note(path, real, mode);
}
extern "C" FILE* fopen64(const char* path, const char* mode) {
  static auto real = reinterpret_cast<FILE* (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "fopen64"));
  return opens::Note(path, real, mode);
}

namespace zek {
namespace {

using slottest::SlotStageTest;

// A w x 1 24-bit BMP whose pixels are the given blue values (green 0x11, red 0x22).
std::vector<uint8_t> Bmp24(std::vector<uint8_t> blues) {
  kesttools::BmpSpec s;
  s.width = static_cast<int32_t>(blues.size());
  s.rows = 1;
  for (uint8_t b : blues) s.pixels.insert(s.pixels.end(), {b, 0x11, 0x22});
  return kesttools::BmpWrite(s);
}
// A w x 1 8-bit BMP with the grey ramp (or, when !grey, a ramp of reds) and the given indices.
std::vector<uint8_t> Bmp8(std::vector<uint8_t> idx, bool grey) {
  kesttools::BmpSpec s;
  s.width = static_cast<int32_t>(idx.size());
  s.rows = 1;
  s.bitCount = 8;
  for (int i = 0; i < 256; ++i) {
    const uint8_t v = static_cast<uint8_t>(i);
    s.palette.push_back(grey ? std::array<uint8_t, 4>{v, v, v, 0} : std::array<uint8_t, 4>{0, 0, v, 0});
  }
  s.pixels = idx;
  return kesttools::BmpWrite(s);
}
// A 2 x 1 packed 24-bit picture, with an alpha plane when given.
std::vector<uint8_t> Fzm(std::vector<uint8_t> alpha) {
  kesttools::FpxPictureSpec p;
  p.width = 2;
  p.height = 1;
  p.pixels = {0x40, 0x11, 0x22, 0x41, 0x11, 0x22, 0, 0};
  if (!alpha.empty()) {
    alpha.resize(4, 0);
    p.alpha = alpha;
  }
  p.method = 0x04;
  kesttools::FpxSpec spec;
  spec.entries = kesttools::FpxPictureEntries(p);
  return *kesttools::FpxWrite(spec);
}

void WriteFile(const plat::fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> MaskBytes(MaskData* m) {
  std::vector<uint8_t> out;
  if (!m || !m->memory) return out;
  const uint8_t* p = MaskLock(m);
  for (int32_t x = 0; x < m->width; ++x) out.push_back(p[x]);
  MaskUnlock(m);
  return out;
}
uint8_t BlueAt(BitmapImage* img, int x) {
  const uint8_t* p = BitmapLock(img);
  const uint8_t v = p[x * 3];
  BitmapUnlock(img);
  return v;
}

class PictureLoadTest : public SlotStageTest {
 protected:
  void SetUp() override {
    SlotStageTest::SetUp();
    plat::BoxScriptClear();
    dir = testsup::TestFolderMake("kest-pictures-");
    plat::fs::create_directories(dir / "loose");
    const auto l = dir / "loose";
    WriteFile(l / "GREY.BMP", Bmp24({1, 2}));
    WriteFile(l / "GREYM.BMP", Bmp8({10, 200}, true));
    WriteFile(l / "LUMA.BMP", Bmp24({3, 4}));
    WriteFile(l / "LUMAM.BMP", Bmp24({0, 0}));  // blue 0, green 0x11, red 0x22: a luminance below 255
    WriteFile(l / "BARE.BMP", Bmp24({5, 6}));
    WriteFile(l / "RED8.BMP", Bmp24({7, 8}));
    WriteFile(l / "RED8M.BMP", Bmp8({0, 255}, false));  // not grey: converted by luminance
    WriteFile(l / "BROKEN.BMP", {'B', 'M', 1, 2, 3});
    WriteFile(l / "BADMASK.BMP", Bmp24({9, 9}));
    WriteFile(l / "BADMASKM.BMP", {'X', 'Y'});
    kesttools::PackWriter pack;
    ASSERT_TRUE(pack.Add("\\ALPHA.FZM", Fzm({7, 250})));
    ASSERT_TRUE(pack.Add("\\OPAQUE.FZM", Fzm({})));
    ASSERT_TRUE(pack.Add("\\PACKED.BMP", Bmp24({0x50, 0x51})));
    ASSERT_TRUE(pack.Add("\\BADPACK.FZM", {'F', 'P', 'X', 0}));
    ASSERT_TRUE(pack.Write(dir / "G.FZP"));
    const std::string path = (dir / "G.FZP").string();
    ASSERT_EQ(ArcSetOpen(1, &path, &set), -1);
    PictureSourceSet(set.get(), l.string());
    PictureLoadInstall();
    AnchorsReset(W, H);
    blocksReady = plat::MemBlockCount();
  }
  void TearDown() override {
    PictureSourceSet(nullptr, "");
    plat::BoxScriptClear();
    ArcSetClose(set.get());
    SlotStageTest::TearDown();
    plat::fs::remove_all(dir);
  }
  // Loads into a new kind-4 slot; the handle or 0.
  EngineHandle Load(const char* name, int withMask, uint32_t flags = 0) {
    const EngineHandle h = BitmapSlotAlloc(nullptr, 0, kSlotScenario);
    if (BitmapSlotLoad(nullptr, flags, h, name, withMask, nullptr)) return h;
    BitmapSlotRelease(h);
    return 0;
  }
  plat::fs::path dir;
  std::unique_ptr<ArcSet> set;
  size_t blocksReady = 0;
};

TEST_F(PictureLoadTest, SlotLoadsTakeTheMaskRule) {
  const LumaTables& luma = LumaTablesGet();
  const uint8_t lumaDark = static_cast<uint8_t>(LumaOf(luma, 0, 0x11, 0x22));
  const uint8_t lumaRed0 = static_cast<uint8_t>(LumaOf(luma, 0, 0, 0));
  const uint8_t lumaRed255 = static_cast<uint8_t>(LumaOf(luma, 0, 0, 255));
  struct Case {
    const char* name;
    int withMask;
    uint32_t flags;
    uint8_t blue0;
    std::vector<uint8_t> mask;  // empty: no mask
  } cases[] = {
      {"GREY", 1, 0, 1, {10, 200}},               // grey-ramp mask shared as it is
      {"grey", 1, 0, 1, {10, 200}},               // names are found in any case
      {"LUMA", 1, 0, 3, {lumaDark, lumaDark}},    // a 24-bit mask by luminance
      {"RED8", 1, 0, 7, {lumaRed0, lumaRed255}},  // an 8-bit non-grey mask by luminance
      {"BARE", 1, 0, 5, {255, 255}},              // no mask file: a solid mask
      {"BARE", 1, kPictureNoSolidMask, 5, {}},    // flag 8: none
      {"GREY", 0, 0, 1, {}},                      // no mask asked for
      {"PACKED", 1, 0, 0x50, {255, 255}},         // a BMP member of the pack
      {"ALPHA", 1, 0, 0x40, {7, 250}},            // packed with its alpha plane
      {"ALPHA", 1, kPictureNoSolidMask, 0x40, {7, 250}},
      {"OPAQUE", 1, 0, 0x40, {255, 255}},            // packed without alpha: opaque
      {"OPAQUE", 1, kPictureNoSolidMask, 0x40, {}},  // ... or none with flag 8
      {"ALPHA", 0, 0, 0x40, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags) + " mask " +
                 std::to_string(c.withMask));
    const EngineHandle h = Load(c.name, c.withMask, c.flags);
    ASSERT_NE(h, 0u);
    BitmapSlot* s = BitmapSlotGet(h);
    ASSERT_TRUE(s->picture);
    EXPECT_EQ(s->width, 2);
    EXPECT_EQ(s->height, 1);
    EXPECT_STREQ(s->fileName, c.name);
    EXPECT_EQ(BlueAt(s->picture, 0), c.blue0);
    EXPECT_EQ(MaskBytes(s->mask), c.mask);
    EXPECT_EQ(BitmapSlotRelease(h), 0);
    EXPECT_EQ(plat::MemBlockCount(), blocksReady);  // picture and mask freed
  }
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

// Every open of a picture's file, also the look into a packed picture for an alpha plane under flag 8,
// happens while the loading thread holds the file-access lock.
TEST_F(PictureLoadTest, PicturesAreOpenedOnlyUnderTheFileAccessLock) {
  WaveFileLockEnable(true);
  {
    std::lock_guard<std::mutex> g(opens::m);
    opens::watched = (dir / "G.FZP").string();
    opens::heldAtOpen.clear();
  }
  opens::active = true;
  struct Case {
    const char* name;
    uint32_t flags;
  } cases[] = {{"ALPHA", 0},
               {"ALPHA", kPictureNoSolidMask},
               {"OPAQUE", 0},
               {"OPAQUE", kPictureNoSolidMask},
               {"PACKED", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
    const EngineHandle h = Load(c.name, 1, c.flags);
    ASSERT_NE(h, 0u);
    BitmapSlotRelease(h);
  }
  std::vector<bool> held;
  {
    std::lock_guard<std::mutex> g(opens::m);
    held.swap(opens::heldAtOpen);
  }
  opens::active = false;
  WaveFileLockEnable(false);
  ASSERT_GE(held.size(), 5u);
  for (size_t i = 0; i < held.size(); ++i) EXPECT_TRUE(held[i]) << "open " << i;
}

TEST_F(PictureLoadTest, MissingAndDamagedFilesGiveTheirBoxes) {
  const std::string notFound = ErrorText(kErrFileNotFound);
  struct Case {
    const char* name;
    uint32_t flags;
    std::vector<plat::BoxAnswer> answers;
    size_t boxes;
    std::string text;
    plat::BoxIcon icon;
    bool quits;
  } cases[] = {
      {"NONE", kPictureSilent, {}, 0, "", plat::BoxIcon::None, false},
      {"NONE", 0, {plat::BoxAnswer::Cancel}, 1, notFound, plat::BoxIcon::Warning, false},
      {"NONE",
       0,
       {plat::BoxAnswer::Retry, plat::BoxAnswer::Cancel},
       2,
       notFound,
       plat::BoxIcon::Warning,
       false},
      {"NONE", kPictureQuitBox, {plat::BoxAnswer::Cancel}, 1, notFound, plat::BoxIcon::Error, true},
      {"BROKEN",
       kPictureSilent,
       {plat::BoxAnswer::Cancel},
       1,
       ErrorText(kErrFileRead),
       plat::BoxIcon::Error,
       true},
      {"BADMASK", 0, {plat::BoxAnswer::Cancel}, 1, ErrorText(kErrFileRead), plat::BoxIcon::Error, true},
      {"BADPACK",
       0,
       {plat::BoxAnswer::Cancel},
       1,
       plat::Sjis("圧縮ファイルの読み込みでエラーが起こりました。"),
       plat::BoxIcon::Error,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
    EngineStateReset();
    for (plat::BoxAnswer a : c.answers) plat::BoxScriptPush(a);
    const EngineHandle h = BitmapSlotAlloc(nullptr, 0, kSlotScenario);
    EXPECT_EQ(BitmapSlotLoad(nullptr, c.flags, h, c.name, 1, nullptr), 0);
    EXPECT_EQ(BitmapSlotGet(h)->picture, nullptr);
    EXPECT_EQ(BitmapSlotGet(h)->mask, nullptr);
    BitmapSlotRelease(h);
    const auto log = plat::BoxLogTake();
    ASSERT_EQ(log.size(), c.boxes);
    for (const auto& b : log) {
      EXPECT_NE(b.textSjis.find(c.text), std::string::npos);
      EXPECT_EQ(b.icon, c.icon);
      EXPECT_EQ(b.buttons, plat::BoxButtons::RetryCancel);
    }
    if (c.text == notFound) {
      EXPECT_NE(log.back().textSjis.find("NONE.BMP"), std::string::npos);
    }
    EXPECT_EQ(Engine().quit.load(), c.quits);
  }
  EngineStateReset();
}

TEST_F(PictureLoadTest, CreateReusesAndReleasesOnFailure) {
  const EngineHandle a = BitmapSlotCreate(nullptr, 0, 0, kSlotScenario, "GREY", 1);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(BitmapSlotGet(a)->refs, 1);
  EXPECT_EQ(BitmapSlotCreate(nullptr, 0, a, kSlotScenario, "BARE", 0), a);  // already has a picture
  EXPECT_EQ(BitmapSlotGet(a)->refs, 2);
  EXPECT_STREQ(BitmapSlotGet(a)->fileName, "GREY");
  const int freeBefore = BitmapSlotCountFree();
  EXPECT_EQ(BitmapSlotCreate(nullptr, kPictureSilent, 0, kSlotScenario, "NONE", 1), 0u);
  EXPECT_EQ(BitmapSlotCountFree(), freeBefore);
  BitmapSlotRelease(a);
  BitmapSlotRelease(a);
}

TEST_F(PictureLoadTest, BlankAndReload) {
  PaletteEntry pal[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  const EngineHandle b = BitmapSlotCreateBlank(nullptr, 0, kSlotScenario, 1, 8, pal, 2, 3, 2);
  ASSERT_NE(b, 0u);
  BitmapSlot* s = BitmapSlotGet(b);
  EXPECT_EQ(s->width, 3);
  EXPECT_EQ(s->mask->width, 3);
  EXPECT_EQ(MaskBytes(s->mask), (std::vector<uint8_t>{0, 0, 0}));
  // Drawn into, then reloaded: a blank picture of the same geometry and palette with a solid mask.
  BitmapLock(s->picture)[0] = 9;
  BitmapUnlock(s->picture);
  ASSERT_EQ(BitmapSlotReload(nullptr, 0, b), 1);
  EXPECT_EQ(BitmapLock(s->picture)[0], 0);
  BitmapUnlock(s->picture);
  EXPECT_EQ(s->picture->header.bitCount, 8);
  EXPECT_EQ(s->picture->palette[1].green, 5);
  EXPECT_EQ(MaskBytes(s->mask), (std::vector<uint8_t>{255, 255, 255}));
  BitmapSlotRelease(b);

  // A named slot is read again from its file, with its mask.
  const EngineHandle n = BitmapSlotCreate(nullptr, 0, 0, kSlotScenario, "GREY", 1);
  BitmapSlot* ns = BitmapSlotGet(n);
  MaskFree(ns->mask);
  MaskCreate(ns->mask, 2, 1, 1);
  ASSERT_EQ(BitmapSlotReload(nullptr, 0, n), 1);
  EXPECT_EQ(MaskBytes(ns->mask), (std::vector<uint8_t>{10, 200}));
  EXPECT_STREQ(ns->fileName, "GREY");
  BitmapSlotRelease(n);
}

TEST_F(PictureLoadTest, PackedDataInMemory) {
  const auto bytes = Fzm({3, 4});
  const EngineHandle h = BitmapSlotCreatePacked(nullptr, 0, 0, kSlotScenario, bytes.data(), bytes.size(), 1);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(MaskBytes(BitmapSlotGet(h)->mask), (std::vector<uint8_t>{3, 4}));
  EXPECT_EQ(BitmapSlotGet(h)->fileName[0], 0);
  BitmapSlotRelease(h);
  const auto opaque = Fzm({});
  const EngineHandle o =
      BitmapSlotCreatePacked(nullptr, kPictureNoSolidMask, 0, kSlotScenario, opaque.data(), opaque.size(), 1);
  ASSERT_NE(o, 0u);
  EXPECT_EQ(BitmapSlotGet(o)->mask, nullptr);
  BitmapSlotRelease(o);

  const std::vector<uint8_t> junk(40, 0x5A);
  plat::BoxScriptPush(plat::BoxAnswer::Retry);
  plat::BoxScriptPush(plat::BoxAnswer::Cancel);
  const int freeBefore = BitmapSlotCountFree();
  EXPECT_EQ(BitmapSlotCreatePacked(nullptr, 0, 0, kSlotScenario, junk.data(), junk.size(), 1), 0u);
  EXPECT_EQ(BitmapSlotCountFree(), freeBefore);
  const auto log = plat::BoxLogTake();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].textSjis.find(plat::Sjis("圧縮データの展開でエラーが起こりました。")), std::string::npos);
}

TEST_F(PictureLoadTest, CallerRecordLoaders) {
  BitmapImage img;
  MaskData mask;
  int32_t w = 0, h = 0;
  EXPECT_EQ(BitmapFileReadMask(nullptr, 0, &img, &mask, "GREY", &w, &h), 3);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(MaskBytes(&mask), (std::vector<uint8_t>{10, 200}));
  MaskFree(&mask);
  BitmapFree(&img);
  EXPECT_EQ(BitmapFileReadMask(nullptr, kPictureNoSolidMask, &img, &mask, "BARE", &w, &h), 1);
  EXPECT_EQ(mask.memory, 0u);
  BitmapFree(&img);
  EXPECT_EQ(BitmapFileReadMask(nullptr, 0, &img, nullptr, "ALPHA", &w, &h), 1);
  BitmapFree(&img);
  // ".FZM" without its alpha plane.
  EXPECT_EQ(BitmapFileRead(nullptr, 0, &img, "ALPHA", &w, &h), 1);
  EXPECT_EQ(BlueAt(&img, 1), 0x41);
  BitmapFree(&img);
  // Flag 4 only tests; a missing file with flag 4 is silent.
  EXPECT_EQ(BitmapFileRead(nullptr, kPictureExistence, &img, "BARE", &w, &h), 1);
  EXPECT_EQ(img.memory, 0u);
  EXPECT_EQ(BitmapFileRead(nullptr, kPictureExistence, &img, "NONE", &w, &h), 0);
  EXPECT_TRUE(plat::BoxLogTake().empty());
  // Missing: the warning box with the name without extension.
  plat::BoxScriptPush(plat::BoxAnswer::Cancel);
  EXPECT_EQ(BitmapFileReadMask(nullptr, kPictureQuitBox, &img, &mask, "NONE", &w, &h), 0);
  const auto log = plat::BoxLogTake();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].icon, plat::BoxIcon::Warning);
  EXPECT_NE(log[0].textSjis.find("NONE"), std::string::npos);
  EXPECT_EQ(log[0].textSjis.find("NONE.BMP"), std::string::npos);
  EXPECT_FALSE(Engine().quit.load());
}

// A picture member cut short inside a pack fails with its reader's box: the reads stop at the member's end
// instead of going on into the member that follows it.
TEST_F(PictureLoadTest, ShortMembersFailInsteadOfReadingTheNextMember) {
  std::vector<uint8_t> cutBmp = Bmp24({0x60, 0x61});
  cutBmp.resize(cutBmp.size() - 4);  // the row's last pixel byte and its padding are missing
  kesttools::FpxPictureSpec p;
  p.width = 2;
  p.height = 1;
  p.pixels = {0x40, 0x11, 0x22, 0x41, 0x11, 0x22, 0, 0};  // stored entries: the cut is in the pixels
  kesttools::FpxSpec spec;
  spec.entries = kesttools::FpxPictureEntries(p);
  std::vector<uint8_t> cutFzm = *kesttools::FpxWrite(spec);
  cutFzm.resize(cutFzm.size() - 4);
  struct Case {
    const char* member;
    const char* name;
    std::vector<uint8_t> bytes;
    std::string text;
  } cases[] = {
      {"\\CUT.BMP", "CUT", cutBmp, ErrorText(kErrFileRead)},
      {"\\CUTZ.FZM", "CUTZ", cutFzm, plat::Sjis("圧縮ファイルの読み込みでエラーが起こりました。")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    EngineStateReset();
    kesttools::PackWriter pack;
    ASSERT_TRUE(pack.Add(c.member, c.bytes));
    ASSERT_TRUE(pack.Add("\\FILL.BIN", std::vector<uint8_t>(4096, 0x33)));
    const auto packPath = dir / "CUT.FZP";
    ASSERT_TRUE(pack.Write(packPath));
    std::unique_ptr<ArcSet> cutSet;
    const std::string path = packPath.string();
    ASSERT_EQ(ArcSetOpen(1, &path, &cutSet), -1);
    uint32_t offset = 0, size = 0;
    ASSERT_TRUE(ArcFileFind(nullptr, &offset, &size, nullptr, nullptr, c.member, cutSet.get(), nullptr));
    ASSERT_LT(uint64_t{offset} + size, plat::fs::file_size(packPath));  // another member follows it
    plat::BoxScriptPush(plat::BoxAnswer::Cancel);
    const EngineHandle h = BitmapSlotAlloc(nullptr, 0, kSlotScenario);
    EXPECT_EQ(BitmapSlotLoad(nullptr, 0, h, c.name, 1, cutSet.get()), 0);
    EXPECT_EQ(BitmapSlotGet(h)->picture, nullptr);
    BitmapSlotRelease(h);
    const auto log = plat::BoxLogTake();
    EXPECT_EQ(log.size(), 1u);
    if (!log.empty()) {
      EXPECT_NE(log[0].textSjis.find(c.text), std::string::npos);
    }
    ArcSetClose(cutSet.get());
    EXPECT_EQ(plat::MemBlockCount(), blocksReady);
  }
  EngineStateReset();
}

TEST_F(PictureLoadTest, SpritesGetSolidMasksThroughTheInstalledLoader) {
  const EngineHandle s = SprtCreateAnchor(nullptr, kSlotScenario, 2, "BARE", 0, 5, 0, 11, -1, -1, 0, 0, 0, 0);
  ASSERT_NE(s, 0u);
  BitmapSlot* b = BitmapSlotGet(SprtSlotGet(s)->bitmap);
  EXPECT_EQ(MaskBytes(b->mask), (std::vector<uint8_t>{255, 255}));
  SprtSlotRelease(nullptr, s, 0, -2);
}

}  // namespace
}  // namespace zek
