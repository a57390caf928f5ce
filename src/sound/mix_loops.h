// The mixer's inner loops: move a run of a channel's 16-bit samples into the 16-bit stereo output,
// scaled by a volume factor, storing or adding with saturation, converting 22050 <-> 44100 Hz by
// repeating or dropping frames. Sixteen routines: two output rates x four source layouts x store/add.
#pragma once
#include <cstdint>

namespace zek {

/// A mix routine. Processes as much as fits, advances both pointers and reduces both counts (bytes).
/// Answers 1 when the source is used up (the output may have room left), 0 when the output filled
/// first. Only whole frames are produced and taken: a partial frame at the end of the source is
/// dropped with the rest of it. `factor` 0 silences (store writes zeros, add leaves the output),
/// 65535 and above pass the samples unchanged, anything between gives (s * factor) >> 16.
using WaveMixFn = int (*)(uint8_t*& out, uint32_t& outBytes, const uint8_t*& src, uint32_t& srcBytes,
                          uint32_t factor);

/// Slot order of a set: by source layout, store then add.
enum WaveMixSlot : int {
  kMix44StereoStore = 0,
  kMix44StereoAdd,
  kMix44MonoStore,
  kMix44MonoAdd,
  kMix22StereoStore,
  kMix22StereoAdd,
  kMix22MonoStore,
  kMix22MonoAdd,
};

/// The eight routines for an output rate (44100 or 22050); nullptr for any other rate.
const WaveMixFn* WaveMixSetGet(uint32_t outputRate);

/// The slot of a source layout (rate 44100 or 22050, 1 or 2 channels) and store or add.
inline int WaveMixSlotOf(uint32_t sourceRate, uint32_t channels, bool add) {
  return (sourceRate == 44100 ? 0 : 4) + (channels == 2 ? 0 : 2) + (add ? 1 : 0);
}

}  // namespace zek
