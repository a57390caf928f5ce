// Test and tool writer of packed wave containers (".FPN"): magic words, an entry count, the format-block and
// sample-data entries, then the two blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kesttools {

/// A packed wave container holding `format` and `samples`. `count` entries are declared (the ones past the
/// first two are written as zeros). The format block follows the entry table and the samples follow it.
std::vector<uint8_t> FpnImage(const std::vector<uint8_t>& format, const std::vector<uint8_t>& samples,
                              uint32_t count = 2);

/// Offsets of the fields of the container's header, for tests that damage them.
constexpr size_t kFpnMagicOffset = 0;
constexpr size_t kFpnKindOffset = 4;
constexpr size_t kFpnCountOffset = 8;
constexpr size_t kFpnFormatEntryOffset = 12;  ///< u32 unused, u32 offset, u32 size
constexpr size_t kFpnSampleEntryOffset = 24;  ///< u32 unused, u32 offset, u32 size

}  // namespace kesttools
