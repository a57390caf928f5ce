// Glyph fonts: the faces found through fontconfig or the fixed paths, the face check, the face table and
// metrics, plain and grey glyphs against a slow placement model, turned cells against the upright ones
// turned by a quarter, the vertical face, clipping, bad codes and requests, the lock and its time-outs.
// Tests that need a Japanese face skip, with the reason, when none is installed.
#include "shell/glyph_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/glyphs.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "support/lock_holder.h"

namespace zek {
namespace {

using plat::Sjis;

// Skips the test when no Japanese face is installed, saying why.
#define NEED_JAPANESE_FACE()                                \
  do {                                                      \
    std::string why_;                                       \
    if (!plat::GlyphFaceCheck(&why_)) GTEST_SKIP() << why_; \
  } while (0)

plat::FontSpec Spec(const char* utf8Face, int32_t size, int32_t escapement = 0) {
  plat::FontSpec s;
  s.height = -size;
  s.width = size / 2;
  s.escapement = escapement;
  s.weight = 400;
  s.pitchFamily = plat::kFontFamilyModern | plat::kFontPitchFixed;
  s.face = Sjis(utf8Face);
  return s;
}

// A font made with FontCreate, destroyed at the end of the scope.
struct Font {
  FontRec* f = nullptr;
  Font(const plat::FontSpec& spec, int32_t w, int32_t h) {
    EXPECT_EQ(FontCreate(nullptr, &f, spec, w, h), 1);
  }
  ~Font() { EXPECT_TRUE(FontDestroy(&f)); }
};

// A cell as a grid of values: 1-bit cells as 0/1, grey cells as 0-255.
struct Grid {
  int w = 0, h = 0;
  std::vector<int> v;
  int At(int x, int y) const { return v[y * w + x]; }
};

Grid CellRead(const uint8_t* cell, int w, int h, bool grey) {
  Grid g{w, h, std::vector<int>(static_cast<size_t>(w * h))};
  const int rb = grey ? w : (w + 7) / 8;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.v[y * w + x] = grey ? cell[y * rb + x] : (cell[y * rb + x / 8] >> (7 - x % 8)) & 1;
  return g;
}

// The slow model of an upright cell: every cell pixel looks up the glyph pixel that lands on it.
Grid CellModel(FontRec* font, uint32_t code, bool grey) {
  plat::GlyphFont* face = font->gdi->face;
  const auto fmt = grey ? plat::GlyphFormat::Grey : plat::GlyphFormat::Bits;
  plat::GlyphCellMetrics m;
  int64_t size = face->Outline(code, fmt, &m, nullptr, 0);
  std::vector<uint8_t> buf(static_cast<size_t>(std::max<int64_t>(size, 1)));
  EXPECT_EQ(face->Outline(code, fmt, &m, buf.data(), buf.size()), size);
  const int cw = code >= 256 ? font->fullWidth : font->halfWidth, ch = font->cellHeight;
  Grid g{cw, ch, {}};
  g.v.assign(static_cast<size_t>(g.w * g.h), 0);
  const size_t rb = plat::GlyphRowBytes(fmt, m.blackBoxX);
  const int x0 = m.originX, y0 = font->gdi->ascent - m.originY;
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x) {
      int gx = x - x0, gy = y - y0;
      if (gx < 0 || gy < 0 || gx >= static_cast<int>(m.blackBoxX) || gy >= static_cast<int>(m.blackBoxY))
        continue;
      int v = grey ? buf[gy * rb + gx] : (buf[gy * rb + gx / 8] >> (7 - gx % 8)) & 1;
      g.v[y * g.w + x] = grey ? (v >= 64 ? 255 : v * 255 / 64) : v;
    }
  return g;
}

Grid Glyph(FontRec* font, uint32_t code, uint32_t request) {
  const uint8_t* c = FontGlyphGet(request, code, font);
  EXPECT_NE(c, nullptr) << std::hex << code << " request " << request;
  if (!c) return {};
  const int cw = code >= 256 ? font->fullWidth : font->halfWidth, ch = font->cellHeight;
  const bool turned = (request & kGlyphTurned) != 0;
  return CellRead(c, turned ? ch : cw, turned ? cw : ch, (request & 0xF) == kGlyphGrey);
}

struct Box {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1, ink = 0;  // x1, y1 inclusive
};

Box InkBox(const Grid& g, int threshold = 1) {
  Box b;
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x)
      if (g.At(x, y) >= threshold) {
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x),
        b.y1 = std::max(b.y1, y);
        ++b.ink;
      }
  return b;
}

TEST(GlyphFaces, TableMapsTheGameFacesToTheIpaFiles) {
  NEED_JAPANESE_FACE();
  struct Case {
    const char* face;
    uint8_t pitchFamily;
    const char* file;
  } cases[] = {
      {"ＭＳ ゴシック", 0, "ipag.ttf"},
      {"@ＭＳ ゴシック", 0, "ipag.ttf"},
      {"ＭＳ Ｐゴシック", 0, "ipagp.ttf"},
      {"ＭＳ 明朝", 0, "ipam.ttf"},
      {"ＭＳ Ｐ明朝", 0, "ipamp.ttf"},
      {"ms gothic", 0, "ipag.ttf"},
      {"MS PMINCHO", 0, "ipamp.ttf"},
      {"IPAゴシック", 0, "ipag.ttf"},
      {"No Such Face", 0x31, "ipag.ttf"},
      {"No Such Face", 0x12, "ipamp.ttf"},
      {"", 0x11, "ipam.ttf"},
      {"No Such Face", 0x02, "ipagp.ttf"},
  };
  for (const Case& c : cases) {
    // fontconfig may name the file through a link (Debian's fonts-japanese-gothic.ttf).
    std::error_code ec;
    const std::filesystem::path file =
        std::filesystem::canonical(plat::GlyphFaceFile(Sjis(c.face), c.pitchFamily), ec);
    EXPECT_EQ(file.filename(), c.file) << c.face;
  }
  // Names count up to a NUL; hostile names fall back to a face.
  EXPECT_EQ(plat::GlyphFaceFile(std::string(500, '\x82')), plat::GlyphFaceFile(Sjis("ＭＳ ゴシック")));
  EXPECT_EQ(plat::GlyphFaceFile(Sjis("ＭＳ 明朝") + std::string(1, '\0') + "junk"),
            plat::GlyphFaceFile(Sjis("ＭＳ 明朝")));
}

TEST(GlyphFaces, CheckFindsAJapaneseFace) {
  std::string why = "untouched";
  if (!plat::GlyphFaceCheck(&why)) {
    EXPECT_NE(why, "untouched");
    EXPECT_EQ(why.find('\n'), std::string::npos) << "one line";
    GTEST_SKIP() << why;
  }
  EXPECT_EQ(why, "untouched");
  EXPECT_TRUE(plat::GlyphFaceCheck(nullptr));
  EXPECT_FALSE(plat::GlyphFaceFile(Sjis("ＭＳ ゴシック")).empty());
}

// Where the Debian package puts the fixed Gothic face.
constexpr const char* kGothicPath = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// In a fresh process (fontconfig reads its configuration once): a fontconfig configuration that lists
// only a folder of its own, holding a copy of the Gothic face or nothing. Prints the file the default face
// then maps to on standard error and exits 0 when that is the copy (withCopy) or the package's file.
[[noreturn]] void FaceFileWithOnlyOwnFonts(bool withCopy) {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::path(::testing::TempDir()) / ("kest-fonts-" + std::to_string(std::random_device{}()));
  fs::create_directories(root / "fonts");
  fs::create_directories(root / "cache");
  const fs::path copy = root / "fonts" / "gothic-copy.ttf";
  if (withCopy) fs::copy_file(kGothicPath, copy);
  {
    std::ofstream conf(root / "fonts.conf");
    conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n<dir>"
         << (root / "fonts").string() << "</dir>\n<cachedir>" << (root / "cache").string()
         << "</cachedir>\n</fontconfig>\n";
  }
  setenv("FONTCONFIG_FILE", (root / "fonts.conf").c_str(), 1);
  const std::string got = plat::GlyphFaceFile(Sjis("ＭＳ ゴシック"));
  const std::string want = withCopy ? copy.string() : std::string(kGothicPath);
  std::fprintf(stderr, "face file: %s, wanted %s\n", got.c_str(), want.c_str());
  std::error_code ec;
  fs::remove_all(root, ec);
  std::_Exit(got == want ? 0 : 1);
}

TEST(GlyphFaces, FontconfigComesFirstAndTheFixedPathsAreTheFallback) {
  if (!std::filesystem::is_regular_file(kGothicPath)) GTEST_SKIP() << "no " << kGothicPath;
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process each, not a fork of this one
  // fontconfig knows a copy of the face elsewhere: that copy is used.
  EXPECT_EXIT(FaceFileWithOnlyOwnFonts(true), ::testing::ExitedWithCode(0), "");
  // fontconfig knows no font: the package's file.
  EXPECT_EXIT(FaceFileWithOnlyOwnFonts(false), ::testing::ExitedWithCode(0), "");
}

TEST(GlyphFaces, ListHoldsTheFixedJapaneseFacesAndAllFacesWithTheirVerticalForms) {
  NEED_JAPANESE_FACE();
  auto has = [](const std::vector<plat::GlyphFaceInfo>& l, const std::string& f) {
    for (const auto& i : l)
      if (i.face == f) return true;
    return false;
  };
  std::vector<plat::GlyphFaceInfo> fixed = plat::GlyphFaceList(false);
  EXPECT_TRUE(has(fixed, Sjis("ＭＳ ゴシック")));
  EXPECT_TRUE(has(fixed, Sjis("ＭＳ 明朝")));
  EXPECT_FALSE(has(fixed, Sjis("ＭＳ Ｐゴシック")));
  for (const auto& i : fixed) {
    EXPECT_TRUE(i.fixedPitch && i.japanese && i.outline && !i.vertical) << plat::SjisToUtf8(i.face);
    EXPECT_NE(i.face[0], '@');
  }
  std::vector<plat::GlyphFaceInfo> all = plat::GlyphFaceList(true);
  EXPECT_TRUE(has(all, Sjis("ＭＳ Ｐゴシック")));
  EXPECT_TRUE(has(all, Sjis("@ＭＳ ゴシック")));
  // Every listed name makes a font.
  for (const auto& i : fixed) {
    plat::FontSpec s = Spec("", 16);
    s.face = i.face;
    EXPECT_NE(plat::GlyphFont::Create(s), nullptr) << plat::SjisToUtf8(i.face);
  }
}

TEST(GlyphFaces, MetricsFollowTheRequestedSize) {
  NEED_JAPANESE_FACE();
  struct Case {
    const char* face;
    int32_t height, width;
    bool fixed;
  } cases[] = {
      {"ＭＳ ゴシック", -16, 8, true},    {"ＭＳ ゴシック", -18, 9, true}, {"ＭＳ 明朝", -20, 10, true},
      {"ＭＳ Ｐゴシック", -16, 8, false}, {"ＭＳ ゴシック", -10, 5, true}, {"ＭＳ ゴシック", 20, 0, true},
  };
  for (const Case& c : cases) {
    plat::FontSpec s = Spec(c.face, 16);
    s.height = c.height;
    s.width = c.width;
    auto f = plat::GlyphFont::Create(s);
    ASSERT_NE(f, nullptr);
    const plat::GlyphTextMetrics& m = f->Metrics();
    EXPECT_EQ(m.height, m.ascent + m.descent);
    if (c.height < 0) {
      EXPECT_GE(m.height, -c.height);
      EXPECT_LE(m.height, -c.height * 5 / 4);
      EXPECT_GT(m.ascent, -c.height * 3 / 4);
    } else {
      EXPECT_NEAR(m.height, c.height, 1);
    }
    EXPECT_EQ(m.fixedPitch, c.fixed) << c.face;
    if (c.fixed && c.width > 0) {
      EXPECT_EQ(m.aveCharWidth, c.width);
    }
    // A full-width character advances twice a half-width one in a fixed face.
    plat::GlyphCellMetrics a, b;
    ASSERT_GE(f->Outline(0x82A0, plat::GlyphFormat::Bits, &a, nullptr, 0), 0);
    ASSERT_GE(f->Outline('A', plat::GlyphFormat::Bits, &b, nullptr, 0), 0);
    if (c.fixed && c.width > 0) {
      EXPECT_EQ(a.incX, 2 * b.incX);
    }
  }
  plat::FontSpec huge = Spec("ＭＳ ゴシック", 5000);
  EXPECT_EQ(plat::GlyphFont::Create(huge), nullptr);
}

TEST(GlyphFaces, ShiftJisCodesToUnicode) {
  struct Case {
    uint32_t code;
    char32_t uc;  // 0xFFFFFFFF: no character
  } cases[] = {
      {0x41, U'A'},          {0x20, U' '},
      {0xB1, U'\uFF71'},     {0x82A0, U'\u3042'},
      {0x889F, U'\u4E9C'},   {0x8140, U'\u3000'},
      {0x815B, U'\u30FC'},   {0x81, 0xFFFFFFFF},
      {0xE0, 0xFFFFFFFF},    {0x8100, 0xFFFFFFFF},
      {0x817F, 0xFFFFFFFF},  {0x41A0, 0xFFFFFFFF},
      {0x10000, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    std::optional<char32_t> u = plat::SjisCodeToUnicode(c.code);
    if (c.uc == 0xFFFFFFFF)
      EXPECT_FALSE(u.has_value()) << std::hex << c.code;
    else
      EXPECT_EQ(u.value_or(0), c.uc) << std::hex << c.code;
  }
}

TEST(GlyphFont, CreateFillsTheRecord) {
  NEED_JAPANESE_FACE();
  Font font(Spec("ＭＳ ゴシック", 16), 16, 16);
  FontRec* f = font.f;
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->flags, kFontReady | kFontOwnsFace);
  EXPECT_EQ(f->cellHeight, 16);
  EXPECT_EQ(f->fullWidth, 16);
  EXPECT_EQ(f->halfWidth, 8);
  EXPECT_EQ(f->halfRowBytes, 1);
  EXPECT_EQ(f->fullRowBytes, 2);
  EXPECT_EQ(f->turnedRowBytes, 2);
  EXPECT_STREQ(f->gdi->faceName, Sjis("ＭＳ ゴシック").c_str());
  EXPECT_EQ(f->gdi->ascent, f->gdi->face->Metrics().ascent);
  EXPECT_EQ(f->gdi->cell.size(), 256u);

  // Re-creating into the same object refills it at the new size.
  FontRec* same = f;
  ASSERT_EQ(FontCreate(nullptr, &font.f, Spec("ＭＳ 明朝", 20), 20, 20), 1);
  EXPECT_EQ(font.f, same);
  EXPECT_EQ(font.f->cellHeight, 20);
  EXPECT_EQ(font.f->halfRowBytes, 2);
}

TEST(GlyphFont, CreateFailureLeavesNoObject) {
  NEED_JAPANESE_FACE();
  FontRec* f = nullptr;
  EXPECT_EQ(FontCreate(nullptr, &f, Spec("ＭＳ ゴシック", 5000), 16, 16), 0);
  EXPECT_EQ(f, nullptr);
  ASSERT_EQ(FontCreate(nullptr, &f, Spec("ＭＳ ゴシック", 16), 16, 16), 1);
  // An existing one is freed but stays allocated for the windows that still name it.
  FontRec* named = f;
  EXPECT_EQ(FontCreate(nullptr, &f, Spec("ＭＳ ゴシック", 16), 0, 16), 0);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(named->flags, 0u);
  EXPECT_EQ(FontGlyphGet(kGlyphBits, 0x82A0, named), nullptr);
  EXPECT_EQ(FontLock(named), plat::kWaitTimeout);
  EXPECT_TRUE(FontDestroy(&named));
  EXPECT_EQ(FontCreate(nullptr, nullptr, Spec("ＭＳ ゴシック", 16), 16, 16), 0);

  FontRec rec;
  EXPECT_EQ(FontInit(&rec, nullptr, "x", 16, 16), 0);
  EXPECT_EQ(rec.flags, 0u);
  EXPECT_EQ(rec.lock, nullptr);
}

TEST(GlyphFont, InitWithAFaceItDoesNotOwn) {
  NEED_JAPANESE_FACE();
  auto face = plat::GlyphFont::Create(Spec("ＭＳ ゴシック", 16));
  ASSERT_NE(face, nullptr);
  FontRec rec;
  ASSERT_EQ(FontInit(&rec, face.get(), "face", 16, 16), 1);
  EXPECT_EQ(rec.flags, kFontReady);
  EXPECT_NE(FontGlyphGet(kGlyphBits, 0x82A0, &rec), nullptr);
  EXPECT_TRUE(FontFree(&rec));
  EXPECT_EQ(rec.gdi, nullptr);
  EXPECT_EQ(FontGlyphGet(kGlyphBits, 0x82A0, &rec), nullptr);                         // freed: not ready
  EXPECT_GE(face->Outline(0x82A0, plat::GlyphFormat::Bits, nullptr, nullptr, 0), 0);  // the face lives on
}

TEST(GlyphFont, GreyLevelTable) {
  const uint8_t* t = FontGreyTable();
  const int cases[][2] = {{0, 0}, {1, 3}, {32, 127}, {63, 251}, {64, 255}, {65, 255}, {255, 255}};
  for (const auto& c : cases) EXPECT_EQ(t[c[0]], c[1]) << c[0];
}

// Fonts whose glyphs fit their cells and ones whose glyphs are clipped.
struct CellCase {
  const char* face;
  int32_t size, cw, ch, escapement;
};
constexpr CellCase kCellCases[] = {
    {"ＭＳ ゴシック", 16, 16, 16, 0},   {"ＭＳ 明朝", 24, 24, 24, 0},       {"ＭＳ ゴシック", 32, 16, 12, 0},
    {"ＭＳ ゴシック", 16, 16, 16, 900}, {"ＭＳ Ｐゴシック", 18, 18, 18, 0}, {"ＭＳ ゴシック", 15, 15, 15, 0},
};
constexpr uint32_t kCellCodes[] = {0x82A0, 0x889F, 0x815B, 'A', 'g', 'j', 0xB1, 0x8140, ' '};

// Plain and grey upright cells against the model, half and full width.
TEST(GlyphFont, CellsMatchTheSlowPlacementModel) {
  NEED_JAPANESE_FACE();
  for (const CellCase& c : kCellCases) {
    Font font(Spec(c.face, c.size, c.escapement), c.cw, c.ch);
    for (uint32_t code : kCellCodes)
      for (uint32_t request : {kGlyphBits, kGlyphGrey}) {
        Grid got = Glyph(font.f, code, request);
        Grid want = CellModel(font.f, code, request == kGlyphGrey);
        ASSERT_EQ(got.w, want.w);
        ASSERT_EQ(got.h, want.h);
        EXPECT_EQ(got.v, want.v) << c.face << " " << c.size << " code " << std::hex << code << " req "
                                 << request;
      }
  }
}

// A turned cell is the upright cell turned a quarter clockwise, pixel for pixel: upright (x, y) of a
// w x h cell is turned (h - 1 - y, x) of the h x w one. Glyphs whose left offset x0 and top offset y0
// differ tell a real turn from one that mixes the two offsets up.
TEST(GlyphFont, TurnedCellsAreTheUprightCellsTurnedAQuarter) {
  NEED_JAPANESE_FACE();
  bool fullOffsetsDiffer = false, halfOffsetsDiffer = false;
  for (const CellCase& c : kCellCases) {
    Font font(Spec(c.face, c.size, c.escapement), c.cw, c.ch);
    for (uint32_t code : kCellCodes) {
      plat::GlyphCellMetrics m;
      if (font.f->gdi->face->Outline(code, plat::GlyphFormat::Bits, &m, nullptr, 0) > 0 &&
          m.originX != font.f->gdi->ascent - m.originY) {
        (code >= 256 ? fullOffsetsDiffer : halfOffsetsDiffer) = true;
      }
      for (uint32_t request : {kGlyphBits, kGlyphGrey}) {
        const Grid up = Glyph(font.f, code, request);
        const Grid turned = Glyph(font.f, code, request | kGlyphTurned);
        ASSERT_EQ(turned.w, up.h);
        ASSERT_EQ(turned.h, up.w);
        int wrong = 0;
        for (int y = 0; y < up.h; ++y)
          for (int x = 0; x < up.w; ++x)
            if (turned.At(up.h - 1 - y, x) != up.At(x, y)) ++wrong;
        EXPECT_EQ(wrong, 0) << c.face << " " << c.size << " code " << std::hex << code << " req " << request;
      }
    }
  }
  EXPECT_TRUE(fullOffsetsDiffer) << "no full-width glyph with x0 != y0 was checked";
  EXPECT_TRUE(halfOffsetsDiffer) << "no half-width glyph with x0 != y0 was checked";
}

TEST(GlyphFont, GlyphLeftOfAndAboveTheCellIsClippedNotShifted) {
  NEED_JAPANESE_FACE();
  // Turned a quarter turn by the escapement, 'あ' starts left of the pen and above the ascent.
  Font font(Spec("ＭＳ ゴシック", 16, 900), 16, 16);
  plat::GlyphCellMetrics m;
  ASSERT_GT(font.f->gdi->face->Outline(0x82A0, plat::GlyphFormat::Grey, &m, nullptr, 0), 0);
  ASSERT_LT(m.originX, 0);
  ASSERT_LT(font.f->gdi->ascent - m.originY, 0);
  Grid got = Glyph(font.f, 0x82A0, kGlyphGrey);
  EXPECT_EQ(got.v, CellModel(font.f, 0x82A0, true).v);
  Box b = InkBox(got);
  EXPECT_GT(b.ink, 0);
  // Nothing moved right or down to make room: the ink ends where the glyph does.
  EXPECT_LE(b.x1, m.originX + static_cast<int>(m.blackBoxX) - 1);
  EXPECT_LE(b.y1, font.f->gdi->ascent - m.originY + static_cast<int>(m.blackBoxY) - 1);

  // The escapement turns counter-clockwise: the pen goes up.
  EXPECT_EQ(m.incX, 0);
  EXPECT_EQ(m.incY, 16);

  // A glyph wholly outside its cell leaves it blank.
  plat::FontSpec far = Spec("ＭＳ ゴシック", 16, 1800);
  Font upsideDown(far, 16, 16);
  EXPECT_EQ(InkBox(Glyph(upsideDown.f, 0x82A0, kGlyphGrey)).ink, 0);
}

TEST(GlyphFont, KnownCharactersHaveTheirShape) {
  NEED_JAPANESE_FACE();
  Font font(Spec("ＭＳ ゴシック", 16), 16, 16);
  // The long vowel mark is a horizontal stroke, the vertical bar a vertical one; turned they swap.
  Grid dash = Glyph(font.f, 0x815B, kGlyphBits), bar = Glyph(font.f, 0x8162, kGlyphBits);
  Box d = InkBox(dash), b = InkBox(bar);
  EXPECT_GE(d.x1 - d.x0, 10);
  EXPECT_LE(d.y1 - d.y0, 2);
  EXPECT_GE(b.y1 - b.y0, 12);
  EXPECT_LE(b.x1 - b.x0, 2);
  Box dt = InkBox(Glyph(font.f, 0x815B, kGlyphBits | kGlyphTurned));
  EXPECT_GE(dt.y1 - dt.y0, 10);
  EXPECT_LE(dt.x1 - dt.x0, 2);
  // A quarter turn clockwise: the stroke's row r becomes column 15 - r.
  EXPECT_EQ(dt.x0, 15 - d.y1);
  EXPECT_EQ(dt.y0, d.x0);

  // 'あ' fills most of its cell, plain and grey alike, and the two agree in shape.
  Grid plain = Glyph(font.f, 0x82A0, kGlyphBits), grey = Glyph(font.f, 0x82A0, kGlyphGrey);
  Box p = InkBox(plain), g = InkBox(grey, 128);
  EXPECT_GE(p.x1 - p.x0, 9);
  EXPECT_GE(p.y1 - p.y0, 10);
  EXPECT_GT(p.ink, 30);
  EXPECT_LT(p.ink, 160);
  EXPECT_LE(std::abs(p.x0 - g.x0), 1);
  EXPECT_LE(std::abs(p.x1 - g.x1), 1);
  EXPECT_LE(std::abs(p.y0 - g.y0), 1);
  EXPECT_LE(std::abs(p.y1 - g.y1), 1);
  int agree = 0;
  for (size_t i = 0; i < plain.v.size(); ++i)
    if (plain.v[i] && grey.v[i] >= 64) ++agree;
  EXPECT_GT(agree, p.ink * 3 / 4);
  EXPECT_EQ(*std::max_element(grey.v.begin(), grey.v.end()), 255);

  // A half-width 'A' lies inside its 8-pixel cell; turned it is not clipped.
  Box a = InkBox(Glyph(font.f, 'A', kGlyphBits));
  Box at = InkBox(Glyph(font.f, 'A', kGlyphBits | kGlyphTurned));
  EXPECT_GE(a.x0, 0);
  EXPECT_LE(a.x1, 7);
  EXPECT_EQ(a.ink, at.ink);

  // Bold glyphs carry more ink.
  plat::FontSpec bold = Spec("ＭＳ ゴシック", 16);
  bold.weight = 700;
  Font heavy(bold, 16, 16);
  EXPECT_GT(InkBox(Glyph(heavy.f, 0x82A0, kGlyphGrey)).ink, InkBox(grey).ink);
}

TEST(GlyphFont, VerticalFaceTurnedStandsUpright) {
  NEED_JAPANESE_FACE();
  Font upright(Spec("ＭＳ ゴシック", 16), 16, 16);
  Font vertical(Spec("@ＭＳ ゴシック", 16), 16, 16);
  for (uint32_t code : {0x82A0u, 0x889Fu, 0x8EC4u}) {
    Grid want = Glyph(upright.f, code, kGlyphGrey);
    Grid got = Glyph(vertical.f, code, kGlyphGrey | kGlyphTurned);
    Box wb = InkBox(want, 128), gb = InkBox(got, 128);
    EXPECT_LE(std::abs(wb.x0 - gb.x0), 1) << std::hex << code;
    EXPECT_LE(std::abs(wb.x1 - gb.x1), 1) << std::hex << code;
    EXPECT_LE(std::abs(wb.y0 - gb.y0), 1) << std::hex << code;
    EXPECT_LE(std::abs(wb.y1 - gb.y1), 1) << std::hex << code;
    // Lying in the vertical face itself: wider where the upright one is taller.
    Box lying = InkBox(Glyph(vertical.f, code, kGlyphGrey), 128);
    EXPECT_LE(std::abs((lying.x1 - lying.x0) - (wb.y1 - wb.y0)), 1);
  }
}

TEST(GlyphFont, SpacesGiveBlankCells) {
  NEED_JAPANESE_FACE();
  Font font(Spec("ＭＳ ゴシック", 16), 16, 16);
  for (uint32_t request : {kGlyphBits, kGlyphGrey, kGlyphGrey | kGlyphTurned})
    for (uint32_t code : {0x20u, 0x8140u}) {
      Grid g = Glyph(font.f, code, request);
      EXPECT_EQ(g.w * g.h, (code >= 256 ? 16 : 8) * 16);
      EXPECT_EQ(InkBox(g).ink, 0);
    }
  // The cell of the previous glyph is cleared.
  ASSERT_NE(FontGlyphGet(kGlyphGrey, 0x82A0, font.f), nullptr);
  EXPECT_EQ(InkBox(Glyph(font.f, 0x8140, kGlyphGrey)).ink, 0);
}

TEST(GlyphFont, BadCodesAndRequestsGiveNull) {
  NEED_JAPANESE_FACE();
  Font font(Spec("ＭＳ ゴシック", 16), 16, 16);
  for (uint32_t code : {0x81u, 0x9Fu, 0xFCu, 0x8100u, 0x817Fu, 0x81FDu, 0x4141u, 0x10000u, 0xFFFFFFFFu})
    EXPECT_EQ(FontGlyphGet(kGlyphBits, code, font.f), nullptr) << std::hex << code;
  for (uint32_t request : {0u, 2u, 4u, 7u, 9u, 0xFu, 0x200u, 0x202u})
    EXPECT_EQ(FontGlyphGet(request, 0x82A0, font.f), nullptr) << request;
  EXPECT_NE(FontGlyphGet(kGlyphGrey | 0x100, 0x82A0, font.f), nullptr);  // other high bits are ignored
  EXPECT_EQ(FontGlyphGet(kGlyphBits, 0x82A0, nullptr), nullptr);
  FontRec blank;
  EXPECT_EQ(FontGlyphGet(kGlyphBits, 0x82A0, &blank), nullptr);
  // The face itself refuses a buffer too small.
  plat::GlyphCellMetrics m;
  int64_t size = font.f->gdi->face->Outline(0x82A0, plat::GlyphFormat::Grey, &m, nullptr, 0);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> small(static_cast<size_t>(size - 1));
  EXPECT_EQ(font.f->gdi->face->Outline(0x82A0, plat::GlyphFormat::Grey, &m, small.data(), small.size()), -1);
}

// Another thread holding a font's lock until the end of the scope.
struct FontLockAnswer {
  uint32_t r = 0;
};
struct Holder : FontLockAnswer, locktest::ThreadHolder {  // the answer first: the thread sets it
  explicit Holder(FontRec* f)
      : ThreadHolder([this, f] { r = FontLock(f); }, [this, f] { FontUnlock(f, r); }) {}
};

TEST(GlyphFont, LockWaitsAndTimesOut) {
  NEED_JAPANESE_FACE();
  EXPECT_EQ(FontLock(nullptr), plat::kWaitTimeout);
  FontRec blank;
  EXPECT_EQ(FontLock(&blank), plat::kWaitTimeout);
  FontUnlock(&blank, plat::kWaitDone);  // harmless

  Font font(Spec("ＭＳ ゴシック", 16), 16, 16);
  // The caller's own lock lets its requests through.
  uint32_t r = FontLock(font.f);
  ASSERT_EQ(r, plat::kWaitDone);
  EXPECT_NE(FontGlyphGet(kGlyphBits, 0x82A0, font.f), nullptr);
  FontUnlock(font.f, r);
  {
    Holder other(font.f);
    EXPECT_EQ(FontGlyphGet(kGlyphBits, 0x82A0, font.f), nullptr);  // busy: no glyph, and no wait
    uint32_t w = FontLock(font.f);                                 // waits its 1000 ms
    EXPECT_EQ(w, plat::kWaitTimeout);
    FontUnlock(font.f, w);  // a time-out releases nothing
    EXPECT_FALSE(font.f->lock->OwnedByCaller());
    // Freeing or re-creating a font another thread keeps busy leaves it alone.
    FontRec* before = font.f;
    EXPECT_FALSE(FontFree(font.f));
    EXPECT_EQ(FontCreate(nullptr, &font.f, Spec("ＭＳ 明朝", 20), 20, 20), 0);
    EXPECT_EQ(font.f, before);
    EXPECT_EQ(font.f->cellHeight, 16);
    EXPECT_EQ(font.f->flags & kFontReady, kFontReady);
  }
  EXPECT_NE(FontGlyphGet(kGlyphBits, 0x82A0, font.f), nullptr);  // free again
}

}  // namespace
}  // namespace zek
