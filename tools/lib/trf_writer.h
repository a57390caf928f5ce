// Writes ".TRF" warp files for tests and fixtures.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace kesttools {

/// One warp entry: source x, source y (0xFFFF in either keeps the pixel).
using TrfEntry = std::pair<uint16_t, uint16_t>;

/// The file's bytes: width, height, then the entries row by row (as many as given; a short list makes
/// a short file on purpose).
std::vector<uint8_t> TrfWrite(int32_t width, int32_t height, const std::vector<TrfEntry>& entries);

/// Entries for a width × height map that fetches each pixel from (x + dx, y + dy), wrapping at the edges.
std::vector<TrfEntry> TrfShift(int32_t width, int32_t height, int32_t dx, int32_t dy);

}  // namespace kesttools
