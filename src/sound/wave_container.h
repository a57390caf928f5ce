// Sounds from the packed-file container: the wave format entry and the sample entry become a wave record.
#pragma once
#include <cstdint>

#include "base/extract.h"
#include "sound/wave_file.h"

namespace zek {

/// Loads a compressed sound: the format entry (32, a usable wave format block) and the samples (33). 1, or
/// 0 with ExtractStage/ExtractCode and `wave` zeroed. `memberSize` bounds the container (an archive
/// member's size: nothing after it is read).
int ExtractWaveLoad(WaveData* wave, const plat::fs::path& path, uint64_t offset,
                    uint64_t memberSize = UINT64_MAX);

}  // namespace zek
