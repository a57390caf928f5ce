// The sixteen mix routines against a slow per-frame model, their counts, and the pinned examples.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "sound/mix_loops.h"

namespace zek {
namespace {

// One combination of output rate, source rate and source channels; the output is 16-bit stereo
// throughout. Routine turns a layout and the store or add choice into a mix routine, and the tests
// run it on small buffers. The randomised test compares the result with a model made of
// SourceFrameOf, ModelValue and Sat, while the others use values worked out by hand. A routine
// takes its pointers and byte counts by reference and moves them on, so the tests read its
// progress from the changed variables.
struct Layout {
  uint32_t outRate, srcRate, channels;
};

// Eight layouts, each run as store and as add, reach the sixteen routines.
const Layout kLayouts[] = {
    {44100, 44100, 2}, {44100, 44100, 1}, {44100, 22050, 2}, {44100, 22050, 1},
    {22050, 44100, 2}, {22050, 44100, 1}, {22050, 22050, 2}, {22050, 22050, 1},
};

// The model: which source frame an output frame shows, and the scaled value of a sample.
uint32_t SourceFrameOf(const Layout& l, uint32_t outFrame) {
  // Rates are converted without interpolation. Going up, each source frame is shown twice: output
  // frames 6 and 7 both show source frame 3. Going down, every second one is skipped: output frame
  // 3 shows source frame 6.
  if (l.outRate == l.srcRate) return outFrame;
  return l.outRate > l.srcRate ? outFrame / 2 : outFrame * 2;
}
int32_t ModelValue(int32_t s, uint32_t f) {
  // From 65535 on the sample passes unchanged. Scaling by 65535 / 65536 would turn 32767 into
  // 32766.
  if (f >= 65535) return s;
  const int64_t p = static_cast<int64_t>(s) * f;
  // Division in C++ rounds toward zero, so negative products are rounded away from it by hand. For
  // −1 at factor 32768, (32768 + 65535) / 65536 is 1, giving −1 and not 0.
  return static_cast<int32_t>(p >= 0 ? p / 65536 : -((-p + 65535) / 65536));  // floor
}
int16_t Sat(int32_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

WaveMixFn Routine(const Layout& l, bool add) {
  // The set is chosen by the output rate, the slot within it by the source.
  return WaveMixSetGet(l.outRate)[WaveMixSlotOf(l.srcRate, l.channels, add)];
}

TEST(MixLoops, EveryRoutineMatchesTheModel) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> any(-32768, 32767);
  // 0 is silence, 65534 the largest factor that still scales, and 65535 and 70000 both mean full
  // level.
  const uint32_t factors[] = {0, 1, 101, 32768, 40000, 65534, 65535, 70000};
  for (const Layout& l : kLayouts) {
    for (bool add : {false, true}) {
      for (uint32_t f : factors) {
        SCOPED_TRACE(testing::Message() << "out " << l.outRate << " src " << l.srcRate << " ch " << l.channels
                                        << " add " << add << " factor " << f);
        const uint32_t srcFrames = 67;  // leaves a remainder after the groups of four frames
        std::vector<int16_t> src(srcFrames * l.channels);
        for (auto& s : src) s = static_cast<int16_t>(any(rng));
        // The extremes and −1, where rounding shows most, are present whatever the generator
        // gives.
        src[0] = -32768;
        src[1] = 32767;
        src[2] = -1;
        // The 400 output frames are more than the 134 that the largest case produces, so writes
        // past the end of the mix show up against the copy in before.
        std::vector<int16_t> out(2 * 400), before;
        for (auto& s : out) s = static_cast<int16_t>(any(rng));
        before = out;
        uint8_t* o = reinterpret_cast<uint8_t*>(out.data());
        uint32_t oBytes = static_cast<uint32_t>(out.size() * 2);
        const uint8_t* s = reinterpret_cast<const uint8_t*>(src.data());
        uint32_t sBytes = static_cast<uint32_t>(src.size() * 2);
        ASSERT_EQ(Routine(l, add)(o, oBytes, s, sBytes, f), 1);
        EXPECT_EQ(sBytes, 0u);
        const uint32_t produced = (static_cast<uint32_t>(out.size() * 2) - oBytes) / 4;
        // Halving the rate makes 33 frames of 67: the unpaired last one is dropped, yet still
        // counted as consumed.
        const uint32_t expectFrames =
            l.outRate == l.srcRate ? srcFrames : (l.outRate > l.srcRate ? 2 * srcFrames : srcFrames / 2);
        ASSERT_EQ(produced, expectFrames);
        for (uint32_t j = 0; j < out.size() / 2; ++j) {
          for (uint32_t c = 0; c < 2; ++c) {
            // The old content is the expected value both behind the produced frames and when
            // adding at factor 0. Storing at factor 0, by contrast, must write zeros.
            int16_t want = before[2 * j + c];
            if (j < produced) {
              const uint32_t sf = SourceFrameOf(l, j);
              // A mono sample goes to both sides.
              const int32_t v = ModelValue(src[sf * l.channels + (l.channels == 2 ? c : 0)], f);
              if (!add)
                want = f == 0 ? 0 : static_cast<int16_t>(v);
              else if (f != 0)
                want = Sat(before[2 * j + c] + v);
            }
            ASSERT_EQ(out[2 * j + c], want) << "frame " << j << " side " << c;
          }
        }
      }
    }
  }
}

TEST(MixLoops, Saturation) {
  struct Case {
    int16_t out, src, want;
  } cases[] = {{10000, 30000, 32767},    {-10000, -30000, -32768}, {32767, 32767, 32767},
               {-32768, -32768, -32768}, {-32768, 32767, -1},      {100, -50, 50}};
  for (const Case& c : cases) {
    int16_t out[2] = {c.out, c.out};
    int16_t src[2] = {c.src, c.src};
    uint8_t* o = reinterpret_cast<uint8_t*>(out);
    uint32_t ob = 4;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    uint32_t sb = 4;
    // Full level adds the source unscaled, so only the clamp is tested: 10000 + 30000 = 40000
    // becomes 32767, while −32768 + 32767 = −1 stays as it is.
    WaveMixSetGet(44100)[kMix44StereoAdd](o, ob, s, sb, 65535);
    EXPECT_EQ(out[0], c.want) << c.out << " + " << c.src;
    EXPECT_EQ(out[1], c.want);
  }
}

// Byte counts and results: (routine, source bytes, output bytes) -> (result, source left, output left).
TEST(MixLoops, Counts) {
  // The result is 1 when the source is used up and 0 when the output ran out first. With 100
  // output bytes at half rate there is room for 25 frames, which take 50 source frames or 200 of
  // the 400 bytes.
  struct Case {
    uint32_t outRate, srcRate, channels, srcBytes, outBytes;
    int result;
    uint32_t srcLeft, outLeft;
  } cases[] = {
      {44100, 44100, 2, 8, 16, 1, 0, 8},     // fits: 8 processed, 8 output left
      {44100, 44100, 2, 24, 16, 0, 8, 0},    // output fills first: 8 source bytes left
      {44100, 22050, 1, 100, 400, 1, 0, 0},  // 50 samples fill 100 frames
      {44100, 22050, 1, 100, 1000, 1, 0, 600},
      {22050, 44100, 2, 400, 200, 1, 0, 0},  // every second frame taken
      {22050, 44100, 2, 400, 100, 0, 200, 0},
      {22050, 44100, 1, 10, 100, 1, 0, 92},  // 5 samples: 2 frames, the unpaired one dropped
      {22050, 44100, 2, 12, 100, 1, 0, 96},  // an odd frame count gives whole frames only
      {44100, 44100, 2, 10, 100, 1, 0, 92},  // a partial frame at the end is dropped
      {44100, 44100, 1, 3, 100, 1, 0, 96},
      {44100, 22050, 2, 40, 12, 0, 32, 0},  // 3 frames of room: 2 source frames taken
      {44100, 44100, 2, 0, 16, 1, 0, 16},   // nothing to do
      {44100, 44100, 2, 16, 0, 0, 16, 0},
      {44100, 44100, 2, 16, 2, 0, 16, 2},  // less than a frame of room: nothing changes
  };
  for (const Case& c : cases) {
    for (bool add : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.outRate << "/" << c.srcRate << "/" << c.channels << " src "
                                      << c.srcBytes << " out " << c.outBytes << " add " << add);
      std::vector<uint8_t> out(c.outBytes + 8), src(c.srcBytes + 8, 1);
      uint8_t* o = out.data();
      uint32_t ob = c.outBytes;
      const uint8_t* s = src.data();
      uint32_t sb = c.srcBytes;
      const Layout l{c.outRate, c.srcRate, c.channels};
      // The factor is arbitrary here; the counts must not depend on it, nor on store or add.
      EXPECT_EQ(Routine(l, add)(o, ob, s, sb, 30000), c.result);
      EXPECT_EQ(sb, c.srcLeft);
      EXPECT_EQ(ob, c.outLeft);
      EXPECT_EQ(o - out.data(), static_cast<ptrdiff_t>(c.outBytes - c.outLeft));
      // The source pointer also moves past a dropped partial frame, so pointer and count stay in
      // step.
      EXPECT_EQ(s - src.data(), static_cast<ptrdiff_t>(c.srcBytes - c.srcLeft));
    }
  }
}

TEST(MixLoops, HalfFactorRoundsDown) {
  // Halves go down, not toward zero: −1 gives −1, 3 gives 1 and −3 gives −2.
  const int16_t src[] = {-1, 1, -32768, 32767, 3, -3};
  const int16_t want[] = {-1, 0, -16384, 16383, 1, -2};
  int16_t out[6] = {};
  uint8_t* o = reinterpret_cast<uint8_t*>(out);
  uint32_t ob = sizeof out;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
  uint32_t sb = sizeof src;
  EXPECT_EQ(WaveMixSetGet(44100)[kMix44StereoStore](o, ob, s, sb, 32768), 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], want[i]) << i;
}

TEST(MixLoops, SetsAndSlots) {
  // An output rate without routines gives null, so a caller must check the set before indexing it.
  // The slots are named after the source rate: a 22 slot in the 44100 set doubles frames.
  EXPECT_EQ(WaveMixSetGet(32000), nullptr);
  EXPECT_EQ(WaveMixSlotOf(44100, 2, false), kMix44StereoStore);
  EXPECT_EQ(WaveMixSlotOf(44100, 1, true), kMix44MonoAdd);
  EXPECT_EQ(WaveMixSlotOf(22050, 2, true), kMix22StereoAdd);
  EXPECT_EQ(WaveMixSlotOf(22050, 1, false), kMix22MonoStore);
}

}  // namespace
}  // namespace zek
