// samplegen SAMPLE OUT: makes the sample game's data. It assembles the scenario sources under
// SAMPLE/scenario, draws the system pictures with the engine's own image code, and writes the five
// archives "KSXA00.FZP" (scenario) to "KSXA04.FZP" (SE), each with its "OWNER.ID", into OUT.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/archive.h"
#include "base/errors.h"
#include "graphics/bitmap.h"
#include "graphics/image_ops.h"
#include "lib/ex2asm.h"
#include "lib/pack_writer.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

namespace fs = plat::fs;

// Pictures are made at this time (a FILETIME: 2026-01-01), so that the output depends only on the sources.
constexpr uint64_t kPictureTime = 134116992000000000ull;

bool Fail(const std::string& what) {
  std::fprintf(stderr, "samplegen: %s\n", what.c_str());
  return false;
}

// The member path of a scenario source: "ZD/REGIST.asm" gives "\ZD\REGIST.EX2" (Shift-JIS, upper case
// as the reader looks names up).
bool ScenarioMemberPath(const fs::path& relative, std::string* out) {
  std::string path;
  fs::path named = relative;
  named.replace_extension(".EX2");
  for (const fs::path& part : named) {
    auto sj = plat::Utf8ToSjis(part.string());
    if (!sj) return Fail("\"" + relative.string() + "\": the name has no Shift-JIS form");
    path += '\\';
    path += *sj;
  }
  *out = path;
  return true;
}

// Assembles every "*.asm" under `dir` into the scenario pack.
bool ScenariosAdd(const fs::path& dir, kesttools::PackWriter& pack) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return Fail("no scenario folder " + dir.string());
  std::vector<fs::path> sources;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".asm") sources.push_back(it->path());
  }
  if (ec) return Fail("cannot list " + dir.string() + ": " + ec.message());
  std::sort(sources.begin(), sources.end());
  if (sources.empty()) return Fail("no scenario sources in " + dir.string());
  for (const fs::path& source : sources) {
    std::vector<uint8_t> text;
    if (!plat::FileReadAll(source, text)) return Fail("cannot read " + source.string());
    const auto result =
        kesttools::Ex2Assemble(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    if (!result.ok) return Fail(source.string() + ":" + result.error);
    std::string member;
    if (!ScenarioMemberPath(fs::relative(source, dir), &member)) return false;
    // The source's time: a changed scenario gets a new time, so saves made with the old one see it.
    if (!pack.Add(member, result.bytes, plat::FileTimeGet(source))) return Fail(pack.Error());
  }
  return true;
}

// A picture and its mask, drawn into engine image records; freed on destruction.
struct Picture {
  zek::BitmapImage image;
  zek::BitmapImage mask;  // 8 bits with the grey-ramp palette: each byte is the pixel's opacity
  Picture() = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  ~Picture() {
    zek::BitmapFree(&image);
    zek::BitmapFree(&mask);
  }
};

// Makes a 24-bit picture filled with `fill` (0x00BBGGRR) and its mask filled with `opacity`.
bool PictureMake(Picture& p, int32_t width, int32_t height, uint32_t fill, uint8_t opacity) {
  const uint32_t rgb = ((fill & 0xFF) << 16) | (fill & 0xFF00) | ((fill >> 16) & 0xFF);
  if (!zek::BitmapCreate(zek::kBitmapFill | rgb, 24, width, height, nullptr, 0, &p.image))
    return Fail("no memory for a picture");
  zek::PaletteEntry ramp[256];
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    ramp[i] = zek::PaletteEntry{v, v, v, 0};
  }
  if (!zek::BitmapCreate(zek::kBitmapFill | opacity, 8, width, height, ramp, 256, &p.mask))
    return Fail("no memory for a mask");
  return true;
}

// Fills a rectangle of both: the picture with `colour` (0x00BBGGRR), the mask with `opacity`.
void PictureRect(Picture& p, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour,
                 uint8_t opacity) {
  zek::BitmapRectFill(&p.image, colour, x, y, width, height);
  zek::BitmapRectFill(&p.mask, opacity, x, y, width, height);
}

// A plain panel: a translucent dark inside, a light opaque border and a darker line inside it. Used
// for the frame template (its 3 × 3 cells are cut from it) and the window frame pictures.
bool PanelDraw(Picture& p, int32_t width, int32_t height) {
  constexpr uint32_t kInside = 0x381810, kBorder = 0xF0D0C8, kLine = 0x704840;
  if (!PictureMake(p, width, height, kInside, 176)) return false;
  const int32_t b = 2;
  PictureRect(p, 0, 0, width, b, kBorder, 255);
  PictureRect(p, 0, height - b, width, b, kBorder, 255);
  PictureRect(p, 0, 0, b, height, kBorder, 255);
  PictureRect(p, width - b, 0, b, height, kBorder, 255);
  PictureRect(p, b, b, width - 2 * b, 1, kLine, 255);
  PictureRect(p, b, height - b - 1, width - 2 * b, 1, kLine, 255);
  PictureRect(p, b, b, 1, height - 2 * b, kLine, 255);
  PictureRect(p, width - b - 1, b, 1, height - 2 * b, kLine, 255);
  // Cut the outermost corner pixels for a softer edge.
  for (int32_t x : {0, width - 1})
    for (int32_t y : {0, height - 1}) PictureRect(p, x, y, 1, 1, 0, 0);
  return true;
}

// The click-wait mark: frames of 22 × 22 stacked top to bottom, a small downward triangle that bobs.
bool ClickMarkDraw(Picture& p) {
  constexpr int32_t kCell = 22;
  constexpr int32_t kBob[] = {0, 1, 2, 1};
  constexpr int32_t kFrames = static_cast<int32_t>(std::size(kBob));
  if (!PictureMake(p, kCell, kCell * kFrames, 0, 0)) return false;
  for (int32_t f = 0; f < kFrames; ++f) {
    const int32_t top = f * kCell + 6 + kBob[f];
    for (int32_t r = 0; r < 6; ++r) PictureRect(p, 5 + r, top + r, 12 - 2 * r, 1, 0xC8F0FF, 255);
  }
  return true;
}

// Adds a picture and its mask as the system picture n: "\ZD\ZDnnnn.BMP" and "\ZD\ZDnnnnM.BMP".
bool SystemPictureAdd(kesttools::PackWriter& pack, int n, const Picture& p) {
  char name[32];
  std::snprintf(name, sizeof name, "\\ZD\\ZD%04d", n);
  std::vector<uint8_t> bytes;
  if (!zek::BitmapBmpEncode(&p.image, bytes)) return Fail(std::string("cannot encode ") + name);
  if (!pack.Add(std::string(name) + ".BMP", bytes, kPictureTime)) return Fail(pack.Error());
  if (!zek::BitmapBmpEncode(&p.mask, bytes)) return Fail(std::string("cannot encode the mask of ") + name);
  if (!pack.Add(std::string(name) + "M.BMP", bytes, kPictureTime)) return Fail(pack.Error());
  return true;
}

// The system pictures the game loads at start-up and with its message-window layouts. The stage is
// 800 × 600, so there is no "_BGBASE".
bool PicturesAdd(kesttools::PackWriter& pack) {
  {
    Picture frame;  // 0: the frame template, 3 × 3 cells of 24 × 24
    if (!PanelDraw(frame, 72, 72) || !SystemPictureAdd(pack, 0, frame)) return false;
  }
  {
    Picture main;  // 1: the main window's frame in the second layout, around (114, 491) 576 × 91
    if (!PanelDraw(main, 784, 104) || !SystemPictureAdd(pack, 1, main)) return false;
  }
  {
    Picture name;  // 9: the name window's frame in the second layout, around (91, 462) 180 × 20
    if (!PanelDraw(name, 202, 32) || !SystemPictureAdd(pack, 9, name)) return false;
  }
  Picture mark;  // 20: the click-wait mark
  return ClickMarkDraw(mark) && SystemPictureAdd(pack, 20, mark);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: samplegen SAMPLE_FOLDER OUT_FOLDER\n");
    return 2;
  }
  const fs::path sample = argv[1];
  const fs::path out = argv[2];
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) {
    Fail("cannot make " + out.string() + ": " + ec.message());
    return 1;
  }

  // One pack per data kind, in the order of their archive numbers.
  kesttools::PackWriter packs[5];
  for (auto& pack : packs) {
    if (!pack.OwnerIdAdd(zek::AppTitle(), kPictureTime)) {
      Fail(pack.Error());
      return 1;
    }
  }
  if (!ScenariosAdd(sample / "scenario", packs[0]) || !PicturesAdd(packs[1])) return 1;
  // The BGM, voice and SE archives hold only their "OWNER.ID" so far.

  for (int k = 0; k < 5; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "KSXA%02d.FZP", k);
    if (!packs[k].Write(out / name)) {
      Fail("cannot write " + (out / name).string());
      return 1;
    }
  }
  return 0;
}
