// The glyph service on FreeType and fontconfig: the face table, font creation with its metrics, one
// glyph's bitmap (1-bit or 64-level grey) and the list of installed faces.
#include "platform/glyphs.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <numbers>
#include <unordered_map>

#include "platform/text.h"

namespace plat {

namespace {

// The four IPA files the game's faces map to.
enum class FaceKind { GothicFixed, GothicProp, MinchoFixed, MinchoProp };

struct FaceFile {
  FaceKind kind;
  const char* path;    // where the Debian packages put it
  const char* family;  // its fontconfig family, to find it elsewhere
};

// KindFile walks this table by index and compares `kind`, so the rows may stand in any order. Its
// list of found files runs parallel to the rows.
constexpr FaceFile kFaceFiles[] = {
    {FaceKind::GothicFixed, "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", "IPAGothic"},
    {FaceKind::GothicProp, "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf", "IPAPGothic"},
    {FaceKind::MinchoFixed, "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf", "IPAMincho"},
    {FaceKind::MinchoProp, "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf", "IPAPMincho"},
};

// Face names the game asks for (UTF-8 here, compared in Shift-JIS) and the file each one uses. The first
// four are the ones the font dialog lists.
struct FaceName {
  const char* utf8;
  FaceKind kind;
  // GlyphFaceList shows a name only when this is set. The other rows are aliases that TableFind
  // still resolves, so a request for one of them gets the same file.
  bool listed;
};

constexpr FaceName kFaceNames[] = {
    {"ＭＳ ゴシック", FaceKind::GothicFixed, true},    {"ＭＳ Ｐゴシック", FaceKind::GothicProp, true},
    {"ＭＳ 明朝", FaceKind::MinchoFixed, true},        {"ＭＳ Ｐ明朝", FaceKind::MinchoProp, true},
    {"ＭＳ ＵＩ Gothic", FaceKind::GothicProp, false}, {"MS Gothic", FaceKind::GothicFixed, false},
    {"MS PGothic", FaceKind::GothicProp, false},       {"MS UI Gothic", FaceKind::GothicProp, false},
    {"MS Mincho", FaceKind::MinchoFixed, false},       {"MS PMincho", FaceKind::MinchoProp, false},
    {"IPAGothic", FaceKind::GothicFixed, false},       {"IPAゴシック", FaceKind::GothicFixed, false},
    {"IPAPGothic", FaceKind::GothicProp, false},       {"IPA Pゴシック", FaceKind::GothicProp, false},
    {"IPAMincho", FaceKind::MinchoFixed, false},       {"IPA明朝", FaceKind::MinchoFixed, false},
    {"IPAPMincho", FaceKind::MinchoProp, false},       {"IPA P明朝", FaceKind::MinchoProp, false},
};

bool FcReady() {
  // The static runs FcInit once and keeps the result, a failure too. After a failed start, every
  // fontconfig lookup here gives its empty result without trying again.
  static const bool ok = [] {
    if (FcInit() != FcTrue) return false;
    std::atexit(FcFini);  // fontconfig keeps its configuration until told to let it go
    return true;
  }();
  return ok;
}

// Face names compare with ASCII letters folded, as the system's face names do; trail bytes are not folded.
bool FaceEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    uint8_t x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
    // A double-byte character must match in both bytes exactly. Its trail byte can have the value
    // of an ASCII letter: 0x83 0x41 and 0x83 0x61 are two different characters, and folding would
    // make them equal. The sizes are equal by now, so the bound on `a` also covers `b`. A lead
    // byte with nothing after it makes the names unequal.
    if (SjisIsLead(x)) {
      if (x != y || i + 1 >= a.size() || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (x >= 'A' && x <= 'Z') x = static_cast<uint8_t>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<uint8_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The first file of a fontconfig family, when the match really is that family.
std::string FcFamilyFile(const std::string& utf8Family) {
  if (!FcReady() || utf8Family.empty()) return {};
  FcPattern* pat = FcPatternCreate();
  if (!pat) return {};
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8Family.c_str()));
  FcPatternAddBool(pat, FC_OUTLINE, FcTrue);
  // Both substitutions have to run before FcFontMatch: they apply the configuration's rules and
  // fill in the properties the pattern leaves open.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  // FcFontMatch gives the nearest font it has, not only an exact one. An unknown family would come
  // back as some default font, so the names of the result are compared below.
  FcPattern* match = FcFontMatch(nullptr, pat, &res);
  FcPatternDestroy(pat);
  std::string file;
  if (match) {
    bool same = false;
    FcChar8* fam = nullptr;
    // A font can carry several family names, often one per language, so one equal name among them
    // is enough.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
      if (FcStrCmpIgnoreCase(fam, reinterpret_cast<const FcChar8*>(utf8Family.c_str())) == 0) same = true;
    FcChar8* f = nullptr;
    // The string belongs to `match`, so it is copied into `file` before the pattern is destroyed.
    if (same && FcPatternGetString(match, FC_FILE, 0, &f) == FcResultMatch) file = reinterpret_cast<char*>(f);
    FcPatternDestroy(match);
  }
  return file;
}

// The file of one of the four faces: fontconfig's file for its family, else the file where the Debian
// packages put it. Looked up once: the installed fonts do not change while the program runs.
std::string KindFile(FaceKind kind) {
  static const std::array<std::string, std::size(kFaceFiles)> files = [] {
    std::array<std::string, std::size(kFaceFiles)> out;
    for (size_t i = 0; i < std::size(kFaceFiles); ++i) {
      const FaceFile& f = kFaceFiles[i];
      out[i] = FcFamilyFile(f.family);
      std::error_code ec;
      // The error_code overload keeps a missing or unreadable path from throwing; the entry then
      // stays empty, which callers read as "not installed".
      if (out[i].empty() && std::filesystem::is_regular_file(f.path, ec)) out[i] = f.path;
    }
    return out;
  }();
  for (size_t i = 0; i < std::size(kFaceFiles); ++i)
    if (kFaceFiles[i].kind == kind) return files[i];
  return {};
}

// Any installed outline face that covers Japanese, fixed pitch preferred: the last resort when none of
// the four faces is installed. Looked up once.
std::string JapaneseFile() {
  static const std::string file = []() -> std::string {
    if (!FcReady()) return {};
    FcPattern* pat = FcPatternCreate();
    if (!pat) return {};
    FcLangSet* ja = FcLangSetCreate();
    // Without a language set the search still runs, only less well aimed. The check on the match
    // below refuses a font without Japanese either way.
    if (ja) {
      FcLangSetAdd(ja, reinterpret_cast<const FcChar8*>("ja"));
      FcPatternAddLangSet(pat, FC_LANG, ja);
      FcLangSetDestroy(ja);
    }
    FcPatternAddBool(pat, FC_OUTLINE, FcTrue);
    // Only a wish: the spacing of the match is not checked, so a proportional Japanese font is
    // accepted when fontconfig finds it nearest.
    FcPatternAddInteger(pat, FC_SPACING, FC_MONO);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    std::string out;
    if (match) {
      FcLangSet* langs = nullptr;
      FcChar8* f = nullptr;
      FcBool outline = FcFalse;
      // The match is a best fit, so language and outline are confirmed on the font itself before
      // its file is taken.
      if (FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch && langs &&
          FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual &&
          FcPatternGetBool(match, FC_OUTLINE, 0, &outline) == FcResultMatch && outline == FcTrue &&
          FcPatternGetString(match, FC_FILE, 0, &f) == FcResultMatch)
        out = reinterpret_cast<char*>(f);
      FcPatternDestroy(match);
    }
    return out;
  }();
  return file;
}

// The first equal row wins. The table is UTF-8 and the request Shift-JIS, so each row is converted
// for the comparison. The pointer refers to the constant table and stays valid; null means the
// name is not one of the game's.
const FaceName* TableFind(std::string_view sjisFace) {
  for (const FaceName& n : kFaceNames)
    if (FaceEqual(sjisFace, Sjis(n.utf8))) return &n;
  return nullptr;
}

// The '@' only selects the vertical form, and both forms share one file, so the lookup goes
// without it. GlyphFont::Create reads the mark from the request itself.
std::string_view StripAt(std::string_view face) {
  if (!face.empty() && face[0] == '@') face.remove_prefix(1);
  return face;
}

// The one character of a UTF-8 text, or nullopt when it holds none or more than one.
std::optional<char32_t> Utf8Single(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  size_t n;
  char32_t c;
  // The first byte gives the length and the top bits of the character. The bytes E3 81 82 give n =
  // 3 and c = 0x3; the loop below then makes 0xC1 and at last 0x3042.
  if (p[0] < 0x80) {
    n = 1;
    c = p[0];
  } else if ((p[0] & 0xE0) == 0xC0) {
    n = 2;
    c = p[0] & 0x1F;
  } else if ((p[0] & 0xF0) == 0xE0) {
    n = 3;
    c = p[0] & 0x0F;
  } else if ((p[0] & 0xF8) == 0xF0) {
    n = 4;
    c = p[0] & 0x07;
  } else {
    return std::nullopt;
  }
  // This refuses a second character and also keeps the loop below from reading past the end of a
  // cut sequence.
  if (s.size() != n) return std::nullopt;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (p[i] & 0x3F);
  }
  return c;
}

int32_t ScaleRound(int64_t v, int64_t num, int64_t den) {
  if (den <= 0) return 0;
  return static_cast<int32_t>((v * num + den / 2) / den);
}

}  // namespace

// Bits rounds up to whole 32-bit words, so 33 columns take 8 bytes. Grey rounds the column count
// up to a multiple of 4, so 5 columns take 8 bytes. Render lays out its rows with this, and a
// caller needs the same step to read them.
size_t GlyphRowBytes(GlyphFormat format, uint32_t width) {
  if (format == GlyphFormat::Bits) return ((static_cast<size_t>(width) + 31) / 32) * 4;
  return (static_cast<size_t>(width) + 3) & ~static_cast<size_t>(3);
}

// The code is turned back into its one or two bytes, converted as text, and accepted only if
// exactly one character results. For example 0x82A0 becomes the bytes 82 A0 and gives U+3042.
std::optional<char32_t> SjisCodeToUnicode(uint32_t code) {
  std::string bytes;
  if (code < 0x100) {
    if (SjisIsLead(static_cast<uint8_t>(code))) return std::nullopt;
    bytes.push_back(static_cast<char>(code));
  } else if (code <= 0xFFFF) {
    uint8_t lead = static_cast<uint8_t>(code >> 8), trail = static_cast<uint8_t>(code);
    // A trail byte lies in 0x40-0xFC without 0x7F; anything else is refused before the conversion
    // sees it.
    if (!SjisIsLead(lead) || trail < 0x40 || trail == 0x7F || trail > 0xFC) return std::nullopt;
    bytes.push_back(static_cast<char>(lead));
    bytes.push_back(static_cast<char>(trail));
  } else {
    return std::nullopt;
  }
  // Code 0 is answered here, without passing a zero byte through the text conversion. No
  // double-byte code gets here, since its lead byte is not 0.
  if (bytes[0] == '\0') return U'\0';
  std::optional<char32_t> c = Utf8Single(SjisToUtf8(bytes));
  // U+FFFD is the replacement character, so a code that converts to it counts as having no
  // character.
  if (!c || *c == 0xFFFD) return std::nullopt;
  return c;
}

std::string GlyphFaceFile(std::string_view sjisFace, uint8_t pitchFamily) {
  // A face name holds at most 31 bytes, as in the engine's font records.
  sjisFace = sjisFace.substr(0, SjisCutLength(sjisFace, 31));
  // The name ends at its first zero byte, as in a fixed-size record. With no zero byte, find gives
  // npos and the whole name stays.
  sjisFace = sjisFace.substr(0, sjisFace.find('\0'));
  std::string_view face = StripAt(sjisFace);
  // A known name whose file is not installed does not end the search: it goes on to fontconfig
  // under its own name, then to the fallback.
  if (const FaceName* n = TableFind(face)) {
    std::string file = KindFile(n->kind);
    if (!file.empty()) return file;
  }
  if (!face.empty()) {
    std::string file = FcFamilyFile(SjisToUtf8(face));
    if (!file.empty()) return file;
  }
  // The fallback follows the request's family and pitch bits: 0x12 is roman and variable and gives
  // MinchoProp, while 0 gives GothicFixed. Any pitch other than variable counts as fixed.
  bool roman = (pitchFamily & 0xF0) == kFontFamilyRoman;
  bool variable = (pitchFamily & 3) == kFontPitchVariable;
  FaceKind kind = roman ? (variable ? FaceKind::MinchoProp : FaceKind::MinchoFixed)
                        : (variable ? FaceKind::GothicProp : FaceKind::GothicFixed);
  std::string file = KindFile(kind);
  // The wanted kind is tried first, then fixed Gothic, then any Japanese font. GlyphFaceCheck
  // tests the end of this chain, so the two must keep the same order.
  if (file.empty() && kind != FaceKind::GothicFixed) file = KindFile(FaceKind::GothicFixed);
  if (file.empty()) file = JapaneseFile();
  return file;
}

bool GlyphFaceCheck(std::string* why) {
  // The face every unknown name falls back to, as GlyphFaceFile finds it, must open and hold kana and
  // kanji.
  static const std::string reason = []() -> std::string {
    std::string file = KindFile(FaceKind::GothicFixed);
    if (file.empty()) file = JapaneseFile();
    if (file.empty())
      return "no Japanese font found through fontconfig or in /usr/share/fonts/opentype/ipafont-gothic "
             "(install fonts-ipafont-gothic)";
    // A library of its own, used for this test alone and closed again before the lambda returns;
    // fonts made later open theirs in GlyphFont::Create.
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return "FreeType cannot start";
    FT_Face face = nullptr;
    std::string r;
    if (FT_New_Face(lib, file.c_str(), 0, &face) != 0) {
      r = "the Japanese font " + file + " cannot be opened";
    } else {
      // FT_Get_Char_Index gives 0 for a character the font lacks. One hiragana and one kanji stand
      // for the whole set.
      if (!FT_IS_SCALABLE(face) || FT_Get_Char_Index(face, U'\u3042') == 0 ||
          FT_Get_Char_Index(face, U'\u6F22') == 0)
        r = "the font " + file + " has no Japanese characters";
      FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return r;
  }();
  // `why` is written only on failure; on success the caller's string stays as it was. The test
  // runs once, so later calls repeat the first answer.
  if (!reason.empty() && why) *why = reason;
  return reason.empty();
}

// The FreeType side of one font. Each font has its own library object, so two fonts share no
// FreeType state and need only their own lock.
struct GlyphFont::Impl {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  int32_t emX = 0, emY = 0;
  bool vertical = false;
  bool bold = false;
  bool italic = false;
  int32_t escapement = 0;
  // Rendered glyphs by code and format (key: code | format << 32), each with its last use.
  struct Cached {
    // The result of Render: bytes of the bitmap, 0 without ink, -1 for no glyph. A -1 is cached as
    // well, so a code without a glyph is not tried again at each request.
    int64_t size = -1;
    GlyphCellMetrics metrics;
    std::vector<uint8_t> bitmap;
    uint64_t used = 0;
  };
  std::unordered_map<uint64_t, Cached> cache;
  size_t cacheBytes = 0;  // bitmap bytes held by `cache`
  uint64_t clock = 0;
  // A direct-mapped front of the cache (a key and its entry), so that a hit skips the map.
  struct Front {
    // Real keys use 33 bits at most, so this start value matches none of them.
    uint64_t key = ~0ull;
    // Points into `cache`. An unordered_map keeps its elements in place when it grows, so the
    // pointer holds until that element is erased; Outline clears it then.
    Cached* entry = nullptr;
  };
  std::array<Front, 256> front{};
  // Mixes trail byte, lead byte and format into 8 bits. Code 0x82A0 lands in slot 165 as Bits and
  // 164 as Grey, so the two forms of one glyph do not push each other out.
  static size_t FrontSlot(uint64_t key) { return (key ^ (key >> 7) ^ (key >> 32)) & 255; }

  // The face goes first: FT_Done_FreeType also frees the faces of its library, and the face would
  // then be released twice.
  ~Impl() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

GlyphFont::~GlyphFont() = default;

// Chooses the file, opens it, works out the em size in pixels and fills the metrics from the
// scaled face. Each early return leaves the clean-up to Impl's destructor, which is why a failed
// open sets its handle back to null.
std::unique_ptr<GlyphFont> GlyphFont::Create(const FontSpec& spec) {
  std::string path = GlyphFaceFile(spec.face, spec.pitchFamily);
  if (path.empty()) return nullptr;
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->lib) != 0) {
    impl->lib = nullptr;
    return nullptr;
  }
  if (FT_New_Face(impl->lib, path.c_str(), 0, &impl->face) != 0) {
    impl->face = nullptr;
    return nullptr;
  }
  FT_Face face = impl->face;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return nullptr;
  const int64_t upem = face->units_per_EM;
  // FreeType gives the descender as a negative number below the baseline; here both parts are kept
  // as positive distances.
  int64_t winAscent = face->ascender, winDescent = -static_cast<int64_t>(face->descender);
  // The OS/2 table's usWin pair is what Windows takes for the cell height, so it replaces the
  // face's own values when it is not all zero.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    winAscent = os2->usWinAscent;
    winDescent = os2->usWinDescent;
  }
  // With no usable heights the em is split 7 to 1: an em of 1000 units gives 875 above and 125
  // below.
  if (winAscent + winDescent <= 0) {
    winAscent = upem * 7 / 8;
    winDescent = upem - winAscent;
  }

  int64_t h = spec.height;
  // A cell height is turned into an em size. With 2048 units per em and an ascent plus descent of
  // 2355, height 16 gives an em of 14, while -16 gives 16 directly. The 64-bit type lets the
  // lowest int32 value be negated, and max keeps a tiny cell from giving an em of 0.
  int64_t emY = h < 0 ? -h : h > 0 ? std::max<int64_t>(1, ScaleRound(h, upem, winAscent + winDescent)) : 16;
  int64_t w = spec.width < 0 ? -static_cast<int64_t>(spec.width) : spec.width;
  if (emY > 1024 || w > 1024) return nullptr;
  // The requested width is that of a half-width character, and the em is two of those: width 8
  // gives an emX of 16, whatever the height. With no width the em is square.
  int64_t emX = w > 0 ? w * 2 : emY;
  if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(emX), static_cast<FT_UInt>(emY)) != 0) return nullptr;
  impl->emX = static_cast<int32_t>(emX);
  impl->emY = static_cast<int32_t>(emY);
  impl->vertical = !spec.face.empty() && spec.face[0] == '@';
  impl->bold = spec.weight >= 600;
  impl->italic = spec.italic;
  // The remainder drops whole turns and keeps the sign: 3600 becomes 0, so Render skips the
  // rotation, and -900 stays -900.
  impl->escapement = spec.escapement % 3600;

  std::unique_ptr<GlyphFont> font(new GlyphFont());
  GlyphTextMetrics& m = font->metrics_;
  m.ascent = ScaleRound(winAscent, emY, upem);
  m.descent = ScaleRound(winDescent, emY, upem);
  // The height is the sum of the two rounded parts, so that it always equals ascent + descent. It
  // can therefore differ slightly from the cell height asked for.
  m.height = m.ascent + m.descent;
  m.internalLeading = std::max<int32_t>(0, m.height - static_cast<int32_t>(emY));
  m.externalLeading = 0;
  m.weight = spec.weight == 0 ? 400 : spec.weight;
  m.italic = spec.italic;
  m.charSet = spec.charSet;
  m.maxCharWidth = ScaleRound(face->max_advance_width, emX, upem);
  // Average width: a digit's advance, which is the half-width cell of the Japanese faces.
  FT_UInt zero = FT_Get_Char_Index(face, '0');
  // Half the em stands in when the face has no '0' or the digit fails to load.
  int32_t ave = static_cast<int32_t>(emX / 2);
  if (zero != 0 && FT_Load_Glyph(face, zero, FT_LOAD_NO_BITMAP) == 0)
    ave = static_cast<int32_t>((face->glyph->advance.x + 32) >> 6);
  m.aveCharWidth = ave;
  // Fixed pitch: every single-byte character has one advance and every double-byte one twice it.
  bool fixed = FT_IS_FIXED_WIDTH(face);
  if (!fixed) {
    FT_UInt a = FT_Get_Char_Index(face, 'i'), b = FT_Get_Char_Index(face, 'W');
    FT_Fixed adv[2] = {0, 0};
    // The advances are compared in font units. At a small pixel size, rounding could make a narrow
    // 'i' and a wide 'W' look equal.
    if (a && b && FT_Get_Advance(face, a, FT_LOAD_NO_SCALE, &adv[0]) == 0 &&
        FT_Get_Advance(face, b, FT_LOAD_NO_SCALE, &adv[1]) == 0)
      fixed = adv[0] == adv[1];
  }
  m.fixedPitch = fixed;
  font->impl_ = std::move(impl);
  font->path_ = std::move(path);
  font->face_ = spec.face;
  return font;
}

int64_t GlyphFont::Outline(uint32_t code, GlyphFormat format, GlyphCellMetrics* metrics, uint8_t* buffer,
                           size_t bufferSize) {
  std::lock_guard<SpinLock> hold(m_);
  if (!impl_) return -1;
  Impl& im = *impl_;
  // Bit 32 holds the format and the low bits the code, so the two forms of a glyph are separate
  // entries.
  const uint64_t key = code | (uint64_t{format == GlyphFormat::Grey} << 32);
  Impl::Front& fr = im.front[Impl::FrontSlot(key)];
  Impl::Cached* hit = fr.key == key ? fr.entry : nullptr;
  if (!hit) {
    auto it = im.cache.find(key);
    if (it == im.cache.end()) {
      Impl::Cached c;
      try {
        // Render works on the shared face and its glyph slot, so it must run with the lock held,
        // as here.
        c.size = Render(code, format, &c.metrics, &c.bitmap);
      } catch (const std::bad_alloc&) {
        return -1;  // not kept: a later call tries again
      }
      try {
        // Capacity, not size, is counted both here and on removal, so the total follows the memory
        // really held and comes back to 0.
        const size_t bytes = c.bitmap.capacity();
        // Entries are dropped until the new one fits both limits. The test for an empty cache ends
        // the loop when one bitmap alone exceeds kCacheBytes; it is then kept as the only entry.
        while (!im.cache.empty() &&
               (im.cache.size() >= kCacheGlyphs || im.cacheBytes + bytes > kCacheBytes)) {
          auto old = im.cache.begin();
          for (auto j = im.cache.begin(); j != im.cache.end(); ++j)
            if (j->second.used < old->second.used) old = j;
          Impl::Front& of = im.front[Impl::FrontSlot(old->first)];
          // The front must forget the entry before it is erased, or a later hit would follow a
          // dangling pointer. The slot may already belong to another key, hence the comparison.
          if (of.entry == &old->second) of = {};
          im.cacheBytes -= old->second.bitmap.capacity();
          im.cache.erase(old);
        }
        it = im.cache.emplace(key, std::move(c)).first;
        im.cacheBytes += bytes;
      } catch (const std::bad_alloc&) {
        return -1;
      }
    }
    hit = &it->second;
    fr = {key, hit};
  }
  Impl::Cached& c = *hit;
  c.used = ++im.clock;
  if (c.size < 0) return -1;
  // Metrics are written before the buffer is looked at. A caller can ask with a null buffer for
  // size and metrics, then call again with the memory; the second call normally finds the glyph
  // cached.
  if (metrics) *metrics = c.metrics;
  if (buffer == nullptr || c.size == 0) return c.size;
  if (bufferSize < static_cast<size_t>(c.size)) return -1;
  std::memcpy(buffer, c.bitmap.data(), static_cast<size_t>(c.size));
  return c.size;
}

int64_t GlyphFont::Render(uint32_t code, GlyphFormat format, GlyphCellMetrics* metrics,
                          std::vector<uint8_t>* out) {
  out->clear();
  std::optional<char32_t> ch = SjisCodeToUnicode(code);
  if (!ch) return -1;
  FT_Face face = impl_->face;
  FT_UInt index = FT_Get_Char_Index(face, *ch);
  if (index == 0) return -1;

  // The transform: italic slant, then the vertical form's quarter turn, then the escapement.
  FT_Matrix mat = {0x10000, 0, 0, 0x10000};
  FT_Vector delta = {0, 0};
  // A 16.16 shear of about 0.21: a point 16 pixels above the baseline moves about 3.4 pixels to
  // the right, and the baseline itself stays.
  if (impl_->italic) mat.xy = 0x3600;
  // Only double-byte codes turn; single-byte ones stay upright to the baseline.
  if (impl_->vertical && code >= 0x100) {
    // A quarter turn counter-clockwise that keeps the em box in place: (x, y) -> (a - y, x - (em - a)).
    FT_Matrix turn = {0, -0x10000, 0x10000, 0};
    FT_Matrix_Multiply(&turn, &mat);
    // With an em of 16 and an ascent of 14, the top left corner (0, 14) goes to (0, -2) and the
    // bottom right (16, -2) to (16, 14), so the box covers the same place. The shift is in 1/64
    // pixel.
    delta.x = static_cast<FT_Pos>(metrics_.ascent) * 64;
    delta.y = -static_cast<FT_Pos>(impl_->emX - metrics_.ascent) * 64;
  }
  if (impl_->escapement != 0) {
    double r = impl_->escapement * std::numbers::pi / 1800.0;
    auto fx = [](double v) { return static_cast<FT_Fixed>(std::lround(v * 65536.0)); };
    FT_Matrix rot = {fx(std::cos(r)), fx(-std::sin(r)), fx(std::sin(r)), fx(std::cos(r))};
    FT_Matrix_Multiply(&rot, &mat);
    // The shift was worked out before the rotation, so it has to be rotated too, or a turned
    // vertical glyph would leave its place on the slanted baseline.
    FT_Vector_Transform(&delta, &rot);
  }
  FT_Set_Transform(face, &mat, &delta);
  const bool mono = format == GlyphFormat::Bits;
  // Embedded bitmaps are refused because the transform and the emboldening work on outlines only.
  // The hinting target has to fit the render mode chosen below.
  FT_Int32 load = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  FT_Error err = FT_Load_Glyph(face, index, load);
  // The transform stays on the face until changed, so it is taken off at once, before the error
  // check, and a failed load leaves none behind.
  FT_Set_Transform(face, nullptr, nullptr);
  if (err != 0) return -1;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return -1;
  // A space has an outline without points: nothing is rendered, but its advance is still reported
  // and the result is 0.
  const bool noInk = slot->outline.n_points == 0;
  // Strength in 1/64 pixel: one pixel at least, and an em of 48 gives 128, two pixels. This
  // changes the outline only, so bold glyphs keep the advance of the normal weight.
  if (impl_->bold && !noInk) FT_Outline_Embolden(&slot->outline, std::max<FT_Pos>(64, impl_->emY * 64 / 24));
  if (!noInk && FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return -1;

  const FT_Bitmap& bm = slot->bitmap;
  const bool empty = noInk || bm.width == 0 || bm.rows == 0 || bm.buffer == nullptr;
  GlyphCellMetrics cm;
  cm.blackBoxX = empty ? 0 : bm.width;
  cm.blackBoxY = empty ? 0 : bm.rows;
  cm.originX = empty ? 0 : slot->bitmap_left;
  cm.originY = empty ? 0 : slot->bitmap_top;
  // From 1/64 pixel to the nearest whole one: 544 (8.5 pixels) gives 9.
  cm.incX = static_cast<int32_t>((slot->advance.x + 32) >> 6);
  cm.incY = static_cast<int32_t>((slot->advance.y + 32) >> 6);
  *metrics = cm;
  if (empty) return 0;
  if ((mono && bm.pixel_mode != FT_PIXEL_MODE_MONO) || (!mono && bm.pixel_mode != FT_PIXEL_MODE_GRAY))
    return -1;
  const size_t rowBytes = GlyphRowBytes(format, bm.width);
  const size_t size = rowBytes * bm.rows;
  out->resize(size);
  uint8_t* buffer = out->data();
  const size_t pitch = static_cast<size_t>(bm.pitch < 0 ? -bm.pitch : bm.pitch);
  const size_t used = mono ? (bm.width + 7) / 8 : bm.width;
  for (unsigned r = 0; r < bm.rows; ++r) {
    // A negative pitch means that the bottom row comes first in memory, so the rows are read in
    // reverse; the output runs from the top down in both cases.
    const uint8_t* src = bm.buffer + (bm.pitch < 0 ? (bm.rows - 1 - r) : r) * pitch;
    uint8_t* dst = buffer + r * rowBytes;
    if (mono) {
      std::memcpy(dst, src, used);
      // Clears the bits past the last column. For a width of 10, 0xFF00 >> 2 ends in 0xC0, which
      // keeps the two leftmost bits of the second byte.
      if (bm.width % 8) dst[used - 1] &= static_cast<uint8_t>(0xFF00 >> (bm.width % 8));
    } else {
      // Maps 0-255 to 0-64 with rounding: 255 gives 64, 128 gives 32 and 1 gives 0.
      for (size_t x = 0; x < used; ++x) dst[x] = static_cast<uint8_t>((src[x] * 64 + 127) / 255);
    }
    std::memset(dst + used, 0, rowBytes - used);
  }
  return static_cast<int64_t>(size);
}

std::vector<GlyphFaceInfo> GlyphFaceList(bool all) {
  std::vector<GlyphFaceInfo> out;
  auto add = [&](GlyphFaceInfo info) {
    // The first entry of a name wins. The table's names are added before fontconfig's, so a system
    // font with the same name does not appear twice.
    for (const GlyphFaceInfo& o : out)
      if (FaceEqual(o.face, info.face)) return;
    if (!all && (!info.fixedPitch || !info.japanese || !info.outline || info.vertical)) return;
    out.push_back(info);
    if (all && info.japanese && !info.vertical) {
      info.face.insert(info.face.begin(), '@');
      info.vertical = true;
      out.push_back(std::move(info));
    }
  };
  for (const FaceName& n : kFaceNames) {
    if (!n.listed || KindFile(n.kind).empty()) continue;
    GlyphFaceInfo info;
    info.face = Sjis(n.utf8);
    info.fixedPitch = n.kind == FaceKind::GothicFixed || n.kind == FaceKind::MinchoFixed;
    info.japanese = info.outline = true;
    add(std::move(info));
  }
  // Without fontconfig the list still holds the table's names whose files were found at their
  // fixed paths.
  if (!FcReady()) return out;
  FcPattern* pat = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_LANG, FC_OUTLINE, nullptr);
  FcFontSet* set = (pat && os) ? FcFontList(nullptr, pat, os) : nullptr;
  if (set) {
    std::vector<FcPattern*> fonts(set->fonts, set->fonts + set->nfont);
    for (FcPattern* f : fonts) {
      // A pattern may lack a property, and the call then leaves the variable alone, so these start
      // values are the answer for a font that does not say.
      int spacing = FC_PROPORTIONAL;
      FcPatternGetInteger(f, FC_SPACING, 0, &spacing);
      FcBool outline = FcFalse;
      FcPatternGetBool(f, FC_OUTLINE, 0, &outline);
      FcLangSet* langs = nullptr;
      bool ja = FcPatternGetLangSet(f, FC_LANG, 0, &langs) == FcResultMatch && langs &&
                FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
      FcChar8* fam = nullptr;
      for (int i = 0; FcPatternGetString(f, FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
        std::optional<std::string> name = Utf8ToSjis(reinterpret_cast<const char*>(fam));
        // Longer names are left out because GlyphFaceFile looks at 31 bytes only and could not
        // find them again.
        if (!name || name->empty() || name->size() > 31) continue;
        GlyphFaceInfo info;
        info.face = std::move(*name);
        // The spacing constants rise from proportional through dual and mono to charcell. Dual,
        // with full-width cells twice the half-width ones, already counts as fixed here.
        info.fixedPitch = spacing >= FC_DUAL;
        info.japanese = ja;
        info.vertical = info.face[0] == '@';
        info.outline = outline == FcTrue;
        add(std::move(info));
      }
    }
    // The set owns its patterns, and `fonts`, `langs` and `fam` point into them, so it is freed
    // only after the loop; the entries in `out` hold copies.
    FcFontSetDestroy(set);
  }
  if (os) FcObjectSetDestroy(os);
  if (pat) FcPatternDestroy(pat);
  return out;
}

}  // namespace plat
