// Fixtures of the map tests: synthetic info pictures drawn cell by cell, a diamond cell shape picture,
// and a picture reader over BMP files kept in memory by name.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "lib/bmp_writer.h"
#include "map/map_grid.h"
#include "map/map_info.h"

namespace maptest {

struct Rgb {
  uint8_t r, g, b;
};

/// The height pixel of a level 0-5, and the one that marks "no cell".
inline Rgb HeightRgb(int level) {
  const auto v = static_cast<uint8_t>(50 * level);
  return {v, v, 255};
}
inline constexpr Rgb kNoCell{255, 0, 0};
inline constexpr Rgb kNoEvent{0, 0, 0};
/// The info colour of a terrain kind.
inline Rgb TerrainRgb(int k) {
  const zek::TerrainInfo& t = zek::kTerrainInfo[k];
  return {t.red, t.green, t.blue};
}

/// An info picture of top-down pixels, every pixel "no cell" red until set.
struct InfoPicture {
  int32_t width, height;
  std::vector<Rgb> px;
  InfoPicture(int32_t w, int32_t h) : width(w), height(h), px(static_cast<size_t>(w) * h, kNoCell) {}

  void Set(int32_t x, int32_t y, Rgb c) {
    if (x >= 0 && y >= 0 && x < width && y < height) px[static_cast<size_t>(y) * width + x] = c;
  }
  /// Sets the three colour pixels of cell (cx, cy).
  void Cell(int cx, int cy, Rgb heightPx, Rgb terrainPx, Rgb eventPx) {
    const zek::MapPoint p = zek::MapGridPointOf(cx, cy);
    Set(p.x - 15, p.y - 20, heightPx);
    Set(p.x + 1, p.y - 20, terrainPx);
    Set(p.x + 9, p.y - 20, eventPx);
  }
  /// Every cell at `level` on terrain `k` without events.
  void Flat(int level, int k) {
    for (int i = 0; i < zek::kMapCells; ++i)
      Cell(i % zek::kMapGridSize, i / zek::kMapGridSize, HeightRgb(level), TerrainRgb(k), kNoEvent);
  }

  /// A 24-bit BMP of the picture.
  std::vector<uint8_t> Bmp24() const {
    kesttools::BmpSpec s;
    s.width = width;
    s.rows = height;
    s.bitCount = 24;
    s.pixels.reserve(px.size() * 3);
    for (const Rgb& c : px) {
      s.pixels.push_back(c.b);
      s.pixels.push_back(c.g);
      s.pixels.push_back(c.r);
    }
    return kesttools::BmpWrite(s);
  }
  /// A BMP of 1, 4 or 8 bits with the palette in order of first use (the colours must fit it).
  std::vector<uint8_t> BmpIndexed(int bits) const {
    kesttools::BmpSpec s;
    s.width = width;
    s.rows = height;
    s.bitCount = bits;
    s.topDown = true;
    std::map<uint32_t, uint8_t> index;
    s.pixels.assign(static_cast<size_t>(s.RowBytes()) * height, 0);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const Rgb& c = px[static_cast<size_t>(y) * width + x];
        const uint32_t key = (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
        auto [it, added] = index.emplace(key, static_cast<uint8_t>(s.palette.size()));
        if (added) s.palette.push_back({c.b, c.g, c.r, 0});
        const uint8_t v = it->second;
        uint8_t& byte = s.pixels[static_cast<size_t>(y) * s.RowBytes() + static_cast<size_t>(x) * bits / 8];
        const int shift = 8 - bits - static_cast<int>((static_cast<size_t>(x) * bits) % 8);
        byte = static_cast<uint8_t>(byte | (v << shift));
      }
    return kesttools::BmpWrite(s);
  }
};

/// The cell shape pixel at (sx, sy) of a 64 × 64 shape whose cell point is (32, 32): white inside the
/// 64 × 32 diamond, a grey ring just outside it, black elsewhere.
inline Rgb ShapePixel(int sx, int sy) {
  const int dx = sx >= 32 ? sx - 32 : 31 - sx;  // 0-31 from the centre line
  const int dy = sy >= 32 ? sy - 32 : 31 - sy;
  const int f = dx * 16 + dy * 32;
  if (f < 512) return {255, 255, 255};
  if (f < 512 + 48) return {128, 128, 128};
  return {0, 0, 0};
}
inline constexpr int kShapeSize = 64;

/// The shape as a BMP of 8 (palette) or 24 bits.
inline std::vector<uint8_t> ShapeBmp(int bits) {
  kesttools::BmpSpec s;
  s.width = kShapeSize;
  s.rows = kShapeSize;
  s.bitCount = bits;
  if (bits == 8) s.palette = {{0, 0, 0, 0}, {128, 128, 128, 0}, {255, 255, 255, 0}};
  for (int y = 0; y < kShapeSize; ++y)
    for (int x = 0; x < kShapeSize; ++x) {
      const Rgb c = ShapePixel(x, y);
      if (bits == 8) {
        s.pixels.push_back(c.r == 255 ? 2 : c.r == 128 ? 1 : 0);
      } else {
        s.pixels.insert(s.pixels.end(), {c.b, c.g, c.r});
      }
    }
  return kesttools::BmpWrite(s);
}

/// BMP files by picture name, and the names read in order.
inline std::map<std::string, std::vector<uint8_t>>& Pictures() {
  static std::map<std::string, std::vector<uint8_t>> files;
  return files;
}
inline std::vector<std::string>& PicturesRead() {
  static std::vector<std::string> names;
  return names;
}
/// The picture reader hook over Pictures(): 0 for a missing name or a refused file.
inline int PictureRead(plat::Window*, uint32_t, zek::BitmapImage* record, const char* name, int32_t* w,
                       int32_t* h) {
  PicturesRead().push_back(name);
  const auto it = Pictures().find(name);
  if (it == Pictures().end() || !zek::BitmapBmpRead(record, it->second.data(), it->second.size(), 0)) {
    zek::BitmapFree(record);
    return 0;
  }
  if (w) *w = record->width;
  if (h) *h = record->height;
  return 1;
}

/// A picture read straight from BMP bytes (the test fails on a refused file).
inline zek::BitmapImage PictureOf(const std::vector<uint8_t>& bmp) {
  zek::BitmapImage b{};
  zek::BitmapBmpRead(&b, bmp.data(), bmp.size(), 0);
  return b;
}

}  // namespace maptest
