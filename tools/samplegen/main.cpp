// samplegen SAMPLE OUT: makes the sample game's data. It assembles the scenario sources under
// SAMPLE/scenario, draws the system pictures and the scenes' pictures with the engine's own image code,
// synthesizes the BGM, the voices and the sound effects, writes the five archives "KSXA00.FZP" (scenario) to
// "KSXA04.FZP" (SE), each with its "OWNER.ID", into OUT, and encodes the opening movie "OP.MPG" beside them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/archive.h"
#include "base/errors.h"
#include "battle_assets.h"
#include "graphics/bitmap.h"
#include "graphics/image_ops.h"
#include "lib/ex2asm.h"
#include "lib/pack_writer.h"
#include "lib/trf_writer.h"
#include "lib/wav_writer.h"
#include "member_forms.h"
#include "platform/files.h"
#include "platform/movie.h"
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

bool PictureAdd(kesttools::PackWriter& pack, const std::string& name, const Picture& p, bool withMask);
void Ellipse(Picture& p, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint8_t opacity);
constexpr uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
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

// The wait buttons, system picture 10: six buttons of 32 × 20 (system menu, erase, quick save, history,
// and the backlog's older and newer pages) in three states stacked below each other: rows 0-5 the
// disabled look, rows 6-11 enabled, rows 12-17 under the cursor. Each button carries its number of dots.
bool WaitButtonsDraw(Picture& p) {
  constexpr int32_t kW = 32, kH = 20;
  constexpr uint32_t kFace[3] = {0x505050, 0x905028, 0x40C8F8};  // grey, blue, amber (0x00BBGGRR)
  constexpr uint32_t kInk[3] = {0x909090, 0xFFF0E0, 0x203050};
  if (!PictureMake(p, kW, kH * 18, 0, 0)) return false;
  for (int state = 0; state < 3; ++state)
    for (int b = 0; b < 6; ++b) {
      const int32_t y = (state * 6 + b) * kH;
      PictureRect(p, 1, y + 1, kW - 2, kH - 2, kFace[state], 220);
      PictureRect(p, 2, y, kW - 4, 1, kFace[state], 220);
      PictureRect(p, 2, y + kH - 1, kW - 4, 1, kFace[state], 220);
      const int dots = b + 1, left = (kW - (dots * 4 - 1)) / 2;
      for (int d = 0; d < dots; ++d) PictureRect(p, left + d * 4, y + 8, 3, 4, kInk[state], 255);
    }
  return true;
}

// The item picture of the picture choice, system picture 90: a 408 × 40 plate with room for a line of
// text at (15, 11).
bool ChoicePlateDraw(Picture& p) {
  if (!PanelDraw(p, 408, 40)) return false;
  PictureRect(p, 6, 6, 396, 28, Rgb(40, 60, 110), 230);
  PictureRect(p, 6, 33, 396, 1, Rgb(160, 190, 240), 255);
  return true;
}

// The glyph strips: 18 × 18 cells of a heart, a star, a note and a drop. "FONTEX" has no mask and a
// green key colour 0x00FF00 around the shapes; "FONTEX2" has a mask.
bool GlyphStripDraw(Picture& p, bool keyed) {
  constexpr int32_t kCell = 18, kCount = 4;
  const uint32_t ground = keyed ? Rgb(0, 255, 0) : 0;
  if (!PictureMake(p, kCell * kCount, kCell, ground, 0)) return false;
  const uint32_t colours[kCount] = {Rgb(240, 80, 110), Rgb(250, 210, 60), Rgb(120, 200, 255),
                                    Rgb(110, 170, 255)};
  for (int32_t g = 0; g < kCount; ++g) {
    const int32_t x = g * kCell;
    const uint32_t c = colours[g];
    switch (g) {
      case 0:  // a heart: two lobes over a triangle
        Ellipse(p, x + 2, 3, 8, 8, c, 255);
        Ellipse(p, x + 8, 3, 8, 8, c, 255);
        for (int32_t r = 0; r < 8; ++r) PictureRect(p, x + 2 + r, 8 + r, 14 - 2 * r, 1, c, 255);
        break;
      case 1:  // a star: a diamond and a cross
        for (int32_t r = 0; r < 16; ++r) {
          const int32_t half = 8 - std::abs(r - 8);
          if (half > 0) PictureRect(p, x + 9 - half / 2, 1 + r, half, 1, c, 255);
        }
        PictureRect(p, x + 1, 8, 16, 2, c, 255);
        break;
      case 2:  // a note: a head and a stem with a flag
        Ellipse(p, x + 3, 11, 7, 6, c, 255);
        PictureRect(p, x + 9, 2, 2, 12, c, 255);
        PictureRect(p, x + 11, 2, 4, 2, c, 255);
        break;
      default:  // a drop
        for (int32_t r = 0; r < 8; ++r) PictureRect(p, x + 9 - r / 2, 2 + r, r + 1, 1, c, 255);
        Ellipse(p, x + 4, 7, 10, 10, c, 255);
        break;
    }
  }
  return true;
}

// The game's own pictures beside the message layout: the wait buttons (10), the free-move mark (60), the
// status panel (70), the name plate (80), the picture choice's plate (90), and the glyph strips
// "FONTEX" and "FONTEX2" (member names at the archive's root).
bool GamePicturesAdd(kesttools::PackWriter& pack) {
  {
    Picture buttons;
    if (!WaitButtonsDraw(buttons) || !SystemPictureAdd(pack, 10, buttons)) return false;
  }
  {
    Picture mark;  // 60: a 48 × 48 sign with four arrows, shown while the player moves freely
    if (!PanelDraw(mark, 48, 48)) return false;
    for (int32_t r = 0; r < 6; ++r) {
      PictureRect(mark, 24 - r, 6 + r, 2 * r + 1, 1, Rgb(250, 230, 160), 255);
      PictureRect(mark, 24 - r, 41 - r, 2 * r + 1, 1, Rgb(250, 230, 160), 255);
      PictureRect(mark, 6 + r, 24 - r, 1, 2 * r + 1, Rgb(250, 230, 160), 255);
      PictureRect(mark, 41 - r, 24 - r, 1, 2 * r + 1, Rgb(250, 230, 160), 255);
    }
    if (!SystemPictureAdd(pack, 60, mark)) return false;
  }
  {
    Picture panel;  // 70: the status panel, a title line at (16, 14) and six value cells below
    if (!PanelDraw(panel, 272, 120) || !SystemPictureAdd(pack, 70, panel)) return false;
  }
  {
    Picture plate;  // 80: the name plate, a 180 × 20 text at (10, 14)
    if (!PanelDraw(plate, 200, 48) || !SystemPictureAdd(pack, 80, plate)) return false;
  }
  {
    Picture choice;
    if (!ChoicePlateDraw(choice) || !SystemPictureAdd(pack, 90, choice)) return false;
  }
  Picture keyed, masked;
  return GlyphStripDraw(keyed, true) && PictureAdd(pack, "\\FONTEX", keyed, false) &&
         GlyphStripDraw(masked, false) && PictureAdd(pack, "\\FONTEX2", masked, true);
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
  if (!ClickMarkDraw(mark) || !SystemPictureAdd(pack, 20, mark)) return false;
  return GamePicturesAdd(pack);
}

// ---- The pictures of the scenes ----

constexpr int32_t kStageW = 800, kStageH = 600;

uint8_t Mix(int a, int b, int i, int n) {
  return static_cast<uint8_t>(a + (b - a) * i / std::max(1, n));
}

// A vertical gradient from `top` to `bottom` (each r, g, b) over rows y0 .. y1 of the picture.
void Gradient(Picture& p, int32_t y0, int32_t y1, const int top[3], const int bottom[3]) {
  for (int32_t y = y0; y < y1; ++y) {
    const int i = y - y0, n = y1 - y0 - 1;
    PictureRect(p, 0, y, p.image.width, 1,
                Rgb(Mix(top[0], bottom[0], i, n), Mix(top[1], bottom[1], i, n), Mix(top[2], bottom[2], i, n)),
                255);
  }
}

// A filled ellipse in the box (x, y, w, h), row by row; the mask gets `opacity`.
void Ellipse(Picture& p, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint8_t opacity) {
  const double rx = w / 2.0, ry = h / 2.0;
  for (int32_t r = 0; r < h; ++r) {
    const double dy = (r + 0.5 - ry) / ry;
    const double half = rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
    // Clipped to the picture: the fill refuses a rectangle that starts outside it.
    const int32_t left = std::max(0, x + static_cast<int32_t>(std::lround(rx - half)));
    const int32_t right = std::min(p.image.width, x + static_cast<int32_t>(std::lround(rx + half)));
    if (right > left && y + r >= 0 && y + r < p.image.height)
      PictureRect(p, left, y + r, right - left, 1, colour, opacity);
  }
}

// The four backgrounds, one per mood: 1 a morning sky over hills, 2 a room with a window, 3 a night
// with stars, 4 a forest path.
bool BackgroundDraw(Picture& p, int n) {
  if (!PictureMake(p, kStageW, kStageH, 0, 255)) return false;
  switch (n) {
    case 1: {
      const int sky[3] = {96, 160, 232}, dawn[3] = {250, 214, 170};
      Gradient(p, 0, 420, sky, dawn);
      const int hill[3] = {88, 150, 80}, foot[3] = {40, 90, 48};
      Gradient(p, 420, kStageH, hill, foot);
      Ellipse(p, -120, 360, 560, 160, Rgb(70, 132, 72), 255);
      Ellipse(p, 380, 380, 560, 140, Rgb(60, 120, 64), 255);
      Ellipse(p, 600, 80, 90, 90, Rgb(255, 244, 200), 255);  // the sun
      break;
    }
    case 2: {
      const int wall[3] = {226, 208, 180}, low[3] = {196, 176, 150};
      Gradient(p, 0, 440, wall, low);
      const int floor[3] = {150, 100, 60}, near[3] = {110, 70, 40};
      Gradient(p, 440, kStageH, floor, near);
      PictureRect(p, 470, 70, 260, 230, Rgb(120, 84, 52), 255);  // the window frame
      PictureRect(p, 482, 82, 236, 206, Rgb(150, 200, 240), 255);
      PictureRect(p, 596, 82, 8, 206, Rgb(120, 84, 52), 255);
      PictureRect(p, 482, 181, 236, 8, Rgb(120, 84, 52), 255);
      PictureRect(p, 60, 300, 300, 20, Rgb(130, 88, 50), 255);  // a shelf
      for (int i = 0; i < 8; ++i)
        PictureRect(p, 76 + i * 34, 236, 26, 64, Rgb(60 + 20 * i, 90, 160 - 12 * i), 255);
      break;
    }
    case 3: {
      const int night[3] = {8, 12, 40}, low[3] = {40, 40, 90};
      Gradient(p, 0, kStageH, night, low);
      uint32_t seed = 12345;
      for (int i = 0; i < 90; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int32_t x = static_cast<int32_t>((seed >> 8) % kStageW);
        seed = seed * 1103515245u + 12345u;
        const int32_t y = static_cast<int32_t>((seed >> 8) % 420);
        const int32_t size = 1 + static_cast<int32_t>((seed >> 20) % 3);
        PictureRect(p, x, y, size, size, Rgb(255, 255, 220), 255);
      }
      Ellipse(p, 120, 70, 70, 70, Rgb(250, 240, 190), 255);  // the moon
      Ellipse(p, 138, 62, 70, 70, Rgb(14, 18, 50), 255);
      break;
    }
    default: {
      const int top[3] = {170, 210, 150}, bottom[3] = {60, 110, 50};
      Gradient(p, 0, kStageH, top, bottom);
      for (int i = 0; i < 7; ++i) {
        const int32_t x = 20 + i * 118 + (i % 2) * 30;
        PictureRect(p, x, 120, 34, 480, Rgb(90, 62, 40), 255);
        Ellipse(p, x - 70, 20 + (i % 3) * 30, 174, 180, Rgb(40 + 10 * i, 110 + 6 * i, 50), 255);
      }
      const int path[3] = {200, 180, 130}, pathNear[3] = {170, 150, 100};
      for (int32_t y = 470; y < kStageH; ++y) {
        const int32_t half = 40 + (y - 470) * 2;
        PictureRect(p, 400 - half, y, 2 * half, 1,
                    Rgb(Mix(path[0], pathNear[0], y - 470, 130), Mix(path[1], pathNear[1], y - 470, 130),
                        Mix(path[2], pathNear[2], y - 470, 130)),
                    255);
      }
      break;
    }
  }
  return true;
}

// A body: a figure of 220 × 420 in `coat` with a head, hair and a face, on a clear mask with a soft
// one-pixel edge (opacity 128) around the shapes.
bool BodyDraw(Picture& p, uint32_t coat, uint32_t hair) {
  constexpr int32_t w = 220, h = 420;
  if (!PictureMake(p, w, h, 0, 0)) return false;
  const uint32_t skin = Rgb(250, 222, 196);
  // The soft edge first: each shape one pixel larger at half opacity.
  Ellipse(p, 49, 19, 122, 132, hair, 128);
  for (int32_t y = 150; y < h; ++y) {
    const int32_t half = 40 + (y - 150) * 60 / (h - 150);
    PictureRect(p, w / 2 - half - 1, y, 2 * half + 2, 1, coat, 128);
  }
  for (int32_t y = 150; y < h; ++y) {
    const int32_t half = 40 + (y - 150) * 60 / (h - 150);
    PictureRect(p, w / 2 - half, y, 2 * half, 1, coat, 255);
  }
  Ellipse(p, 50, 20, 120, 130, hair, 255);
  Ellipse(p, 62, 44, 96, 100, skin, 255);
  PictureRect(p, 84, 86, 10, 12, Rgb(40, 30, 30), 255);  // eyes
  PictureRect(p, 126, 86, 10, 12, Rgb(40, 30, 30), 255);
  PictureRect(p, 100, 118, 20, 3, Rgb(200, 90, 90), 255);  // mouth
  return true;
}

// A star of 64 × 64: a bright diamond and a cross of light, on a clear mask.
bool StarDraw(Picture& p, uint32_t colour) {
  if (!PictureMake(p, 64, 64, 0, 0)) return false;
  for (int32_t r = 0; r < 64; ++r) {
    const int32_t half = 32 - std::abs(r - 32) * 32 / 32;
    if (half > 0) PictureRect(p, 32 - half / 2, r, half, 1, colour, 255);
  }
  PictureRect(p, 30, 0, 4, 64, colour, 200);
  PictureRect(p, 0, 30, 64, 4, colour, 200);
  Ellipse(p, 22, 22, 20, 20, Rgb(255, 255, 255), 255);
  return true;
}

// A button of 240 × 64 for the rectangle choice: a rounded panel, its symbol (1 a circle, 2 a
// triangle) and, for the highlighted form, a bright frame.
bool ButtonDraw(Picture& p, int symbol, bool highlighted) {
  constexpr int32_t w = 240, h = 64;
  if (!PictureMake(p, w, h, 0, 0)) return false;
  const uint32_t face = highlighted ? Rgb(250, 200, 90) : Rgb(70, 90, 150);
  PictureRect(p, 8, 0, w - 16, h, face, 230);
  PictureRect(p, 0, 8, w, h - 16, face, 230);
  Ellipse(p, 0, 0, 16, 16, face, 230);
  Ellipse(p, w - 16, 0, 16, 16, face, 230);
  Ellipse(p, 0, h - 16, 16, 16, face, 230);
  Ellipse(p, w - 16, h - 16, 16, 16, face, 230);
  if (highlighted) {
    PictureRect(p, 8, 2, w - 16, 3, Rgb(255, 255, 255), 255);
    PictureRect(p, 8, h - 5, w - 16, 3, Rgb(255, 255, 255), 255);
  }
  const uint32_t ink = highlighted ? Rgb(90, 40, 10) : Rgb(240, 240, 255);
  if (symbol == 1) {
    Ellipse(p, 100, 12, 40, 40, ink, 255);
    Ellipse(p, 108, 20, 24, 24, face, 230);
  } else {
    for (int32_t r = 0; r < 36; ++r) PictureRect(p, 120 - r / 2 - 1, 14 + r, r + 2, 1, ink, 255);
  }
  return true;
}

// Adds a picture (and its mask, when `withMask`) under `name` (no extension).
bool PictureAdd(kesttools::PackWriter& pack, const std::string& name, const Picture& p, bool withMask) {
  std::vector<uint8_t> bytes;
  if (!zek::BitmapBmpEncode(&p.image, bytes)) return Fail("cannot encode " + name);
  if (!pack.Add(name + ".BMP", bytes, kPictureTime)) return Fail(pack.Error());
  if (!withMask) return true;
  if (!zek::BitmapBmpEncode(&p.mask, bytes)) return Fail("cannot encode the mask of " + name);
  if (!pack.Add(name + "M.BMP", bytes, kPictureTime)) return Fail(pack.Error());
  return true;
}

// A warp map of the stage: each row fetched from a little to the side, by a sine of the row, like a
// heat haze.
std::vector<uint8_t> HazeTrf() {
  std::vector<kesttools::TrfEntry> entries;
  entries.reserve(static_cast<size_t>(kStageW) * kStageH);
  for (int32_t y = 0; y < kStageH; ++y) {
    const auto shift = static_cast<int32_t>(std::lround(6.0 * std::sin(y * 2.0 * 3.14159265358979 / 48.0)));
    for (int32_t x = 0; x < kStageW; ++x) {
      const int32_t sx = std::clamp(x + shift, 0, kStageW - 1);
      entries.emplace_back(static_cast<uint16_t>(sx), static_cast<uint16_t>(y));
    }
  }
  return kesttools::TrfWrite(kStageW, kStageH, entries);
}

// A sepia colour table: 256 red, green, blue triples from dark brown to warm white.
std::vector<uint8_t> SepiaAct() {
  std::vector<uint8_t> act;
  for (int i = 0; i < 256; ++i) {
    act.push_back(static_cast<uint8_t>(std::min(255, 30 + i * 225 / 255)));
    act.push_back(static_cast<uint8_t>(std::min(255, 18 + i * 215 / 255)));
    act.push_back(static_cast<uint8_t>(std::min(255, 8 + i * 180 / 255)));
  }
  return act;
}

// The scenes' pictures: "\ZD\BG01"-"\ZD\BG04" the backgrounds, "\ZD\BODY01"/"\ZD\BODY02" the two
// bodies with masks, "\ZD\STAR1"/"\ZD\STAR2" sprites, "\ZD\BTN1"/"\ZD\BTN2" the buttons of the
// rectangle choice with their highlighted forms "\ZD\BTN1H"/"\ZD\BTN2H", "\ZD\HAZE.TRF" a warp and
// "\ZD\SEPIA.ACT" a colour table.
bool ScenePicturesAdd(kesttools::PackWriter& pack) {
  for (int n = 1; n <= 4; ++n) {
    Picture bg;
    char name[16];
    std::snprintf(name, sizeof name, "\\ZD\\BG%02d", n);
    if (!BackgroundDraw(bg, n) || !PictureAdd(pack, name, bg, false)) return false;
  }
  {
    Picture a, b;
    if (!BodyDraw(a, Rgb(200, 60, 80), Rgb(70, 40, 30)) || !PictureAdd(pack, "\\ZD\\BODY01", a, true) ||
        !BodyDraw(b, Rgb(60, 100, 190), Rgb(30, 30, 40)) || !PictureAdd(pack, "\\ZD\\BODY02", b, true))
      return false;
  }
  {
    Picture a, b;
    if (!StarDraw(a, Rgb(255, 220, 80)) || !PictureAdd(pack, "\\ZD\\STAR1", a, true) ||
        !StarDraw(b, Rgb(120, 220, 255)) || !PictureAdd(pack, "\\ZD\\STAR2", b, true))
      return false;
  }
  for (int n = 1; n <= 2; ++n) {
    Picture plain, lit;
    const std::string name = "\\ZD\\BTN" + std::to_string(n);
    if (!ButtonDraw(plain, n, false) || !PictureAdd(pack, name, plain, true) || !ButtonDraw(lit, n, true) ||
        !PictureAdd(pack, name + "H", lit, true))
      return false;
  }
  if (!pack.Add("\\ZD\\HAZE.TRF", HazeTrf(), kPictureTime)) return Fail(pack.Error());
  if (!pack.Add("\\ZD\\SEPIA.ACT", SepiaAct(), kPictureTime)) return Fail(pack.Error());
  return true;
}

// ---- Cursors, written from the public ".CUR" and ".ANI" layouts ----

void U16Add(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void U32Add(std::vector<uint8_t>& out, uint32_t v) {
  U16Add(out, v & 0xFFFF);
  U16Add(out, v >> 16);
}
void TagAdd(std::vector<uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}

// A ".CUR" file of one 32 × 32 picture: the icon directory (type 2, the hot spot), then the DIB: a
// 40-byte header with the doubled height, 32-bit BGRA rows bottom-up, and the AND mask (1: clear).
// `argb` holds 32 × 32 pixels 0xAARRGGBB, rows top-down.
std::vector<uint8_t> CurFile(const std::vector<uint32_t>& argb, int hotX, int hotY) {
  constexpr uint32_t kSide = 32, kAndStride = 4;
  const uint32_t dibSize = 40 + kSide * kSide * 4 + kSide * kAndStride;
  std::vector<uint8_t> out;
  U16Add(out, 0), U16Add(out, 2), U16Add(out, 1);  // reserved, cursor, one picture
  out.push_back(kSide), out.push_back(kSide), out.push_back(0), out.push_back(0);
  U16Add(out, static_cast<uint32_t>(hotX)), U16Add(out, static_cast<uint32_t>(hotY));
  U32Add(out, dibSize), U32Add(out, 22);
  U32Add(out, 40), U32Add(out, kSide), U32Add(out, kSide * 2);
  U16Add(out, 1), U16Add(out, 32);
  for (int i = 0; i < 6; ++i) U32Add(out, 0);  // no compression, sizes, resolution, colours
  for (uint32_t y = kSide; y-- > 0;)
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint32_t p = argb[y * kSide + x];
      out.push_back(static_cast<uint8_t>(p & 0xFF));
      out.push_back(static_cast<uint8_t>((p >> 8) & 0xFF));
      out.push_back(static_cast<uint8_t>((p >> 16) & 0xFF));
      out.push_back(static_cast<uint8_t>(p >> 24));
    }
  for (uint32_t y = kSide; y-- > 0;) {
    uint32_t bits = 0;
    for (uint32_t x = 0; x < kSide; ++x)
      if ((argb[y * kSide + x] >> 24) == 0) bits |= 0x80000000u >> x;
    for (int b = 3; b >= 0; --b) out.push_back(static_cast<uint8_t>(bits >> (8 * b)));
  }
  return out;
}

// The story's pointer: an arrow to the upper left (a triangle and a slanting stem), warm gold inside a
// dark brown outline: a pixel of the shape with a neighbour outside it is the outline.
std::vector<uint32_t> ArrowPixels() {
  const auto inside = [](int x, int y) {
    if (x < 0 || y < 0 || x >= 32 || y >= 32) return false;
    const bool head = y < 17 && x <= y * 3 / 4 && x <= 16 - y / 2 + 4;
    const int stemLeft = 4 + (y - 12) / 2;
    const bool stem = y >= 12 && y < 26 && x >= stemLeft && x < stemLeft + 4;
    return head || stem;
  };
  std::vector<uint32_t> px(32 * 32, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      if (!inside(x, y)) continue;
      const bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
      px[static_cast<size_t>(y) * 32 + static_cast<size_t>(x)] = edge ? 0xFF3A2410u : 0xFFF0C860u;
    }
  return px;
}

// One frame of the title's cursor: a four-pointed star of radius `r` around (8, 8), its hot spot,
// in `colour` (0xRRGGBB) with a soft rim.
std::vector<uint32_t> StarCursorPixels(int r, uint32_t colour) {
  std::vector<uint32_t> px(32 * 32, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const int dx = std::abs(x - 8), dy = std::abs(y - 8);
      // A star: inside when the product of the offsets is small and both stay within the radius.
      const bool in = dx <= r && dy <= r && dx * dy <= r;
      const bool rim = !in && dx <= r + 1 && dy <= r + 1 && dx * dy <= r + 3;
      if (in) px[static_cast<size_t>(y) * 32 + static_cast<size_t>(x)] = 0xFF000000u | colour;
      if (rim) px[static_cast<size_t>(y) * 32 + static_cast<size_t>(x)] = 0x80000000u | 0x202040u;
    }
  return px;
}

// An ".ANI" file (RIFF "ACON"): the "anih" header (36 bytes: frames, steps, the default rate in
// 1/60 s, attribute 1: the frames are icon files), a "rate" chunk, and the "fram" list of "icon" chunks.
std::vector<uint8_t> AniFile(const std::vector<std::vector<uint8_t>>& frames,
                             const std::vector<uint32_t>& rates) {
  std::vector<uint8_t> body;
  TagAdd(body, "ACON");
  TagAdd(body, "anih");
  U32Add(body, 36);
  U32Add(body, 36), U32Add(body, static_cast<uint32_t>(frames.size()));
  U32Add(body, static_cast<uint32_t>(rates.size()));
  for (int i = 0; i < 4; ++i) U32Add(body, 0);  // width, height, bits, planes: taken from the icons
  U32Add(body, 10), U32Add(body, 1);
  TagAdd(body, "rate");
  U32Add(body, static_cast<uint32_t>(rates.size() * 4));
  for (uint32_t r : rates) U32Add(body, r);
  std::vector<uint8_t> list;
  TagAdd(list, "fram");
  for (const auto& f : frames) {
    TagAdd(list, "icon");
    U32Add(list, static_cast<uint32_t>(f.size()));
    list.insert(list.end(), f.begin(), f.end());
    if (f.size() & 1) list.push_back(0);
  }
  TagAdd(body, "LIST");
  U32Add(body, static_cast<uint32_t>(list.size()));
  body.insert(body.end(), list.begin(), list.end());
  std::vector<uint8_t> out;
  TagAdd(out, "RIFF");
  U32Add(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The cursors (scenario archive, where command 0x30A looks): "\ZD\CURSOR.ANI" the title's twinkling
// star (four frames) and "\ZD\POINTER.CUR" the story's arrow.
bool CursorsAdd(kesttools::PackWriter& pack) {
  std::vector<std::vector<uint8_t>> frames;
  constexpr int kRadius[] = {4, 6, 7, 6};
  constexpr uint32_t kColour[] = {0xF0D070, 0xFFF0A0, 0xFFFFFF, 0xFFF0A0};
  for (size_t i = 0; i < std::size(kRadius); ++i)
    frames.push_back(CurFile(StarCursorPixels(kRadius[i], kColour[i]), 8, 8));
  if (!pack.Add("\\ZD\\CURSOR.ANI", AniFile(frames, {12, 8, 16, 8}), kPictureTime)) return Fail(pack.Error());
  if (!pack.Add("\\ZD\\POINTER.CUR", CurFile(ArrowPixels(), 0, 0), kPictureTime)) return Fail(pack.Error());
  return true;
}

// ---- Sounds, each made by its formula so that it is the same on every build ----

constexpr uint32_t kRate = 22050;
constexpr double kPi = 3.14159265358979;

// 16-bit mono samples as the bytes of a "data" chunk, clipped.
void SampleAdd(std::vector<uint8_t>& out, double v) {
  const auto s = static_cast<int16_t>(std::lround(std::clamp(v, -32767.0, 32767.0)));
  out.push_back(static_cast<uint8_t>(s & 0xFF));
  out.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
}

bool WaveAdd(kesttools::PackWriter& pack, const std::string& name, const std::vector<uint8_t>& samples) {
  const auto wav = kesttools::WavImage(kesttools::WavFormat(1, 1, kRate, 16), samples);
  if (!pack.Add(name + ".WAV", wav, kPictureTime)) return Fail(pack.Error());
  return true;
}

// A chime of `seconds`: each tone of `tones` (Hz) takes an equal share, with a soft attack and a decay.
std::vector<uint8_t> Chime(double seconds, std::initializer_list<double> tones, double level) {
  std::vector<uint8_t> out;
  const auto frames = static_cast<uint32_t>(kRate * seconds);
  const double share = seconds / static_cast<double>(tones.size());
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const size_t k = std::min(tones.size() - 1, static_cast<size_t>(t / share));
    const double f = *(tones.begin() + k), local = t - share * static_cast<double>(k);
    const double env = std::min(1.0, local / 0.02) * std::exp(-3.0 * local);
    SampleAdd(out, level * env * std::sin(2.0 * kPi * f * t));
  }
  return out;
}

// A BGM piece: a melody of eighth notes (semitones above `root`, -1 a rest) over a held fifth, at
// `bpm`; the length is a whole number of bars so that it loops without a click.
std::vector<uint8_t> Tune(double root, int bpm, std::initializer_list<int> melody) {
  std::vector<uint8_t> out;
  const double note = 30.0 / bpm;  // an eighth note in seconds
  const auto frames = static_cast<uint32_t>(kRate * note * static_cast<double>(melody.size()));
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const size_t k = std::min(melody.size() - 1, static_cast<size_t>(t / note));
    const int step = *(melody.begin() + k);
    const double local = t - note * static_cast<double>(k);
    double v = 1800.0 * (std::sin(2.0 * kPi * root * t) + std::sin(2.0 * kPi * root * 1.5 * t));
    if (step >= 0) {
      const double f = 2.0 * root * std::pow(2.0, step / 12.0);
      const double env = std::min(1.0, local / 0.01) * std::exp(-4.0 * local);
      v += 7000.0 * env * (std::sin(2.0 * kPi * f * t) + 0.3 * std::sin(4.0 * kPi * f * t));
    }
    SampleAdd(out, v);
  }
  return out;
}

// Noise shaped by `shape` (0..1 over the sound's length), smoothed by a one-pole filter of `smooth`.
template <typename Shape>
std::vector<uint8_t> Noise(double seconds, double smooth, double level, Shape shape) {
  std::vector<uint8_t> out;
  const auto frames = static_cast<uint32_t>(kRate * seconds);
  uint32_t seed = 2468;
  double y = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    seed = seed * 1103515245u + 12345u;
    const double x = static_cast<double>((seed >> 9) & 0xFFFF) / 32768.0 - 1.0;
    y += smooth * (x - y);
    SampleAdd(out, level * shape(static_cast<double>(i) / frames) * y);
  }
  return out;
}

// The voices "\ZD\VO0001"-"\ZD\VO0003" (voice archive): short chimes that stand for spoken lines.
bool VoicesAdd(kesttools::PackWriter& pack) {
  return WaveAdd(pack, "\\ZD\\VO0001", Chime(0.6, {660.0, 880.0}, 9000.0)) &&
         WaveAdd(pack, "\\ZD\\VO0002", Chime(0.5, {523.0, 659.0, 784.0}, 8000.0)) &&
         WaveAdd(pack, "\\ZD\\VO0003", Chime(0.4, {784.0, 587.0}, 8000.0));
}

// The BGM archive: "\ZD\BGM01" the title's theme (slow, in A) and "\ZD\BGM02" the chapter's (brighter,
// in D), each a loop of a few seconds.
bool BgmAdd(kesttools::PackWriter& pack) {
  return WaveAdd(pack, "\\ZD\\BGM01",
                 Tune(110.0, 84, {0, -1, 4, 7, 12, 7, 4, -1, 2, -1, 5, 9, 14, 9, 5, -1})) &&
         WaveAdd(pack, "\\ZD\\BGM02", Tune(146.8, 120, {0, 4, 7, 4, 9, 7, 4, 2, 0, 4, 7, 12, 11, 7, 4, -1}));
}

// The SE archive: "\ZD\SE01" footsteps (three soft thumps), "\ZD\SE02" running water (a loop of
// smoothed noise that swells and falls evenly, so its ends meet) and "\ZD\SE03" a bell.
bool SeAdd(kesttools::PackWriter& pack) {
  const auto steps = Noise(0.9, 0.05, 30000.0, [](double u) {
    const double local = std::fmod(u * 3.0, 1.0);
    return std::exp(-14.0 * local);
  });
  const auto water =
      Noise(2.0, 0.3, 5000.0, [](double u) { return 0.7 + 0.3 * std::sin(2.0 * kPi * 4.0 * u); });
  return WaveAdd(pack, "\\ZD\\SE01", steps) && WaveAdd(pack, "\\ZD\\SE02", water) &&
         WaveAdd(pack, "\\ZD\\SE03", Chime(1.2, {988.0}, 9000.0));
}

// The opening movie "OP.MPG" of the data folder: 2 s of 800 x 600 at 25 frames a second, a light bar
// sweeping over a dark blue ground, with a soft 330 Hz triangle tone that fades out.
bool MovieAdd(const fs::path& out) {
  constexpr int kW = 800, kH = 600, kFps = 25, kFrames = 50;
  constexpr size_t kSamples = 44100 * 2;
  std::vector<int16_t> pcm(kSamples * 2);
  for (size_t i = 0; i < kSamples; ++i) {
    const int phase = static_cast<int>(i * 330 * 4000 / 44100 % 4000);
    const int tri = phase < 2000 ? phase - 1000 : 3000 - phase;  // -1000..1000
    const int level = static_cast<int>(6 * (kSamples - i) / kSamples);
    pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(tri * level);
  }
  const bool ok = plat::MovieEncode(
      out / "OP.MPG", kW, kH, kFps, kFrames,
      [](int frame, uint8_t* bgr, size_t stride) {
        const int bar = frame * (kW - 80) / (kFrames - 1);
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) {
            uint8_t* p = bgr + y * stride + x * 3;
            const bool lit = x >= bar && x < bar + 80;
            p[0] = lit ? 240 : static_cast<uint8_t>(90 + y / 10);
            p[1] = lit ? 230 : 40;
            p[2] = lit ? 220 : 20;
          }
      },
      pcm);
  return ok || Fail("cannot write " + (out / "OP.MPG").string());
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
  if (!ScenariosAdd(sample / "scenario", packs[0]) || !CursorsAdd(packs[0]) || !PicturesAdd(packs[1]) ||
      !ScenePicturesAdd(packs[1]) || !BgmAdd(packs[2]) || !VoicesAdd(packs[3]) || !SeAdd(packs[4]))
    return 1;
  if (!samplegen::BattleAssetsAdd(packs[0], packs[1], packs[4], kPictureTime)) return 1;
  // Some members in every container form; their plain sources go beside the data folder for the tests.
  if (!samplegen::MemberFormsApply(packs, out.parent_path() / "FORMS")) return 1;

  if (!MovieAdd(out)) return 1;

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
