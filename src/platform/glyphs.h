// The glyph service: fonts made from a face name and size, their text metrics and one glyph at a time
// as a 1-bit or 64-level grey bitmap. FreeType on the IPA faces behind a table of the game's face names.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace plat {

/// Character set and pitch values a font request carries (the numbers the engine stores).
inline constexpr uint8_t kFontCharSetShiftJis = 128;
inline constexpr uint8_t kFontPitchFixed = 1;
inline constexpr uint8_t kFontPitchVariable = 2;
inline constexpr uint8_t kFontFamilyRoman = 0x10;
inline constexpr uint8_t kFontFamilyModern = 0x30;

/// A font request, filled by the engine like its logical-font record.
struct FontSpec {
  /// Below 0: character height (em size) in pixels; above 0: cell height (ascent + descent); 0: 16.
  int32_t height = 0;
  /// Average (half-width) character width in pixels; 0 keeps the face's proportions.
  int32_t width = 0;
  /// Angle of the baseline in tenths of a degree, counter-clockwise; glyphs turn with it.
  int32_t escapement = 0;
  /// 0 or 100-900; from 600 the glyphs are emboldened.
  int32_t weight = 400;
  bool italic = false;
  uint8_t charSet = kFontCharSetShiftJis;
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;
  /// Pitch in bits 0-1 (fixed 1, variable 2), family in bits 4-7; used when the face is unknown.
  uint8_t pitchFamily = 0;
  /// Face name in Shift-JIS (at most 31 bytes count). A leading '@' asks for the vertical form.
  std::string face;
};

/// Metrics of a made font, in pixels.
struct GlyphTextMetrics {
  int32_t height = 0;  ///< ascent + descent
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internalLeading = 0;
  int32_t externalLeading = 0;
  int32_t aveCharWidth = 0;
  int32_t maxCharWidth = 0;
  int32_t weight = 400;
  bool italic = false;
  bool fixedPitch = false;
  uint8_t charSet = kFontCharSetShiftJis;
};

/// The two bitmap forms of a glyph. Rows are padded to 4 bytes in both.
enum class GlyphFormat {
  Bits,  ///< 1 bit per pixel, most significant bit first, set = ink
  Grey,  ///< 1 byte per pixel, 0 (no ink) to 64 (full ink)
};

/// Where a glyph's bitmap (its black box) lies relative to the pen.
struct GlyphCellMetrics {
  uint32_t blackBoxX = 0;  ///< columns of the bitmap (0 for a glyph without ink)
  uint32_t blackBoxY = 0;  ///< rows of the bitmap
  int32_t originX = 0;     ///< left column relative to the pen
  int32_t originY = 0;     ///< top row above the baseline (upward positive)
  int32_t incX = 0;        ///< pen advance to the right
  int32_t incY = 0;        ///< pen advance upward (non-zero with an escapement)
};

/// Bytes per row of a glyph bitmap of `width` columns in `format` (4-byte aligned).
size_t GlyphRowBytes(GlyphFormat format, uint32_t width);

/// The Unicode character of a single-byte (0x00-0xFF) or double-byte (lead byte high) Shift-JIS code;
/// nullopt for a code that is no character (a lone lead byte, a bad trail byte, above 0xFFFF).
std::optional<char32_t> SjisCodeToUnicode(uint32_t code);

/// A made font. Calls on one font are serialised inside; fonts are independent of each other.
class GlyphFont {
 public:
  /// Makes the font the request names; null when no face file can be opened or the size is unusable
  /// (em size above 1024 pixels, width above 1024).
  static std::unique_ptr<GlyphFont> Create(const FontSpec& spec);
  ~GlyphFont();
  GlyphFont(const GlyphFont&) = delete;
  GlyphFont& operator=(const GlyphFont&) = delete;

  /// The font's metrics.
  const GlyphTextMetrics& Metrics() const { return metrics_; }
  /// The file the face came from.
  const std::string& FilePath() const { return path_; }
  /// The face name asked for (Shift-JIS, as given).
  const std::string& FaceName() const { return face_; }

  /// Rendered glyphs kept per font, and their bitmaps' bytes at most (the least recently used glyphs give
  /// way to a new one).
  static constexpr size_t kCacheGlyphs = 1024;
  static constexpr size_t kCacheBytes = size_t{4} << 20;

  /// One glyph of Shift-JIS `code` in `format`. Gives the bitmap's size in bytes (0 for a glyph without
  /// ink), or -1 when the code is no character, the face has no glyph for it or rasterising fails.
  /// `metrics` (may be null) receives the cell metrics. With `buffer` non-null the bitmap is written
  /// there when `bufferSize` holds it (else -1). Rendered once per code and format while cached.
  int64_t Outline(uint32_t code, GlyphFormat format, GlyphCellMetrics* metrics, uint8_t* buffer,
                  size_t bufferSize);

 private:
  struct Impl;
  GlyphFont() = default;
  // Renders one glyph into `out`: its size, 0 without ink, -1 when there is no glyph.
  int64_t Render(uint32_t code, GlyphFormat format, GlyphCellMetrics* metrics, std::vector<uint8_t>* out);
  // Guards the cache and the face. Held for a cache hit's few nanoseconds or one rasterising, so a
  // caller that finds it taken yields until it is free: one atomic exchange a request, where a mutex
  // costs two. The flag has a cache line of its own, away from the bytes a request writes.
  class SpinLock {
   public:
    void lock() {
      while (held_.exchange(true, std::memory_order_acquire))
        while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    void unlock() { held_.store(false, std::memory_order_release); }

   private:
    alignas(64) std::atomic<bool> held_{false};
  };
  SpinLock m_;
  std::unique_ptr<Impl> impl_;
  GlyphTextMetrics metrics_;
  std::string path_;
  std::string face_;
};

/// The file a face name maps to: the game's names through the face table, others through fontconfig;
/// an unknown face falls back to the Gothic (fixed or proportional by `pitchFamily`) or, for the roman
/// family, the Mincho, and when none of those is installed to any Japanese face fontconfig knows. The
/// table's four IPA faces are found through fontconfig, then at the Debian packages' paths. Empty when
/// no file is found at all.
std::string GlyphFaceFile(std::string_view sjisFace, uint8_t pitchFamily = 0);

/// True when a Japanese face was found (the fallback face of GlyphFaceFile opens and holds kana and
/// kanji). False with a one-line reason in *why (may be null): the program cannot draw its texts.
bool GlyphFaceCheck(std::string* why);

/// One installed face, as the font dialog lists them.
struct GlyphFaceInfo {
  std::string face;         ///< Shift-JIS name
  bool fixedPitch = false;  ///< fixed pitch (half and full width cells)
  bool japanese = false;    ///< covers Japanese (Shift-JIS character set)
  bool vertical = false;    ///< the vertical form: the name begins with '@'
  bool outline = false;     ///< scalable outline face
};

/// The installed faces: the face table's names whose files exist, then fontconfig's families (names that
/// have no Shift-JIS form are left out), each Japanese one also in its vertical form. With `all` false
/// only fixed-pitch Japanese outline faces, without the vertical forms.
std::vector<GlyphFaceInfo> GlyphFaceList(bool all);

}  // namespace plat
