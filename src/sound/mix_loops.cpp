// The sixteen mix routines, written once as a template over the source channel count, the frame ratio
// between source and output, the factor kind and store or add.
#include "sound/mix_loops.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zek {

namespace {

enum class Ratio { Same, Up, Down };  // output frames per source frame: 1, 2, 1/2
enum class Gain { Zero, Unity, Scaled };

inline int16_t Load16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store16(uint8_t* p, int16_t v) {
  std::memcpy(p, &v, 2);
}

inline int32_t Scale(int32_t s, uint32_t f) {
  return (s * static_cast<int32_t>(f)) >> 16;
}

template <bool Add>
inline void Put(uint8_t* p, int32_t v) {
  if constexpr (Add) {
    int32_t sum = Load16(p) + v;
    sum = sum > 32767 ? 32767 : (sum < -32768 ? -32768 : sum);
    Store16(p, static_cast<int16_t>(sum));
  } else {
    Store16(p, static_cast<int16_t>(v));
  }
}

// Writes `outFrames` output frames from `src`. For Up the source holds (outFrames + 1) / 2 frames
// (an odd count of output frames ends on the first copy of the last source frame); for Down it holds
// 2 * outFrames frames.
template <int Channels, Ratio R, Gain G, bool Add>
void Run(uint8_t* out, const uint8_t* src, uint32_t outFrames, uint32_t f) {
  constexpr uint32_t srcFrameBytes = 2 * Channels;
  for (uint32_t i = 0; i < outFrames; ++i) {
    uint32_t sf = i;
    if constexpr (R == Ratio::Up) sf = i >> 1;
    if constexpr (R == Ratio::Down) sf = i << 1;
    const uint8_t* s = src + sf * srcFrameBytes;
    int32_t l = Load16(s);
    int32_t r = Channels == 2 ? Load16(s + 2) : l;
    if constexpr (G == Gain::Scaled) {
      l = Scale(l, f);
      r = Channels == 2 ? Scale(r, f) : l;
    }
    Put<Add>(out + 4 * i, l);
    Put<Add>(out + 4 * i + 2, r);
  }
}

#if defined(__SSE2__)
// Eight source samples of the output layout for output frames 4b..4b+3.
template <int Channels, Ratio R>
inline __m128i Gather(const uint8_t* src, uint32_t b) {
  if constexpr (Channels == 2 && R == Ratio::Same) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * b));
  } else if constexpr (Channels == 1 && R == Ratio::Same) {
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 8 * b));
    return _mm_unpacklo_epi16(x, x);
  } else if constexpr (Channels == 2 && R == Ratio::Up) {
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 8 * b));
    return _mm_unpacklo_epi32(x, x);
  } else if constexpr (Channels == 1 && R == Ratio::Up) {
    int32_t w;
    std::memcpy(&w, src + 4 * b, 4);
    const __m128i x = _mm_cvtsi32_si128(w);
    const __m128i d = _mm_unpacklo_epi16(x, x);
    return _mm_unpacklo_epi32(d, d);
  } else if constexpr (Channels == 2 && R == Ratio::Down) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32 * b));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32 * b + 16));
    return _mm_unpacklo_epi64(_mm_shuffle_epi32(a, _MM_SHUFFLE(3, 1, 2, 0)),
                              _mm_shuffle_epi32(c, _MM_SHUFFLE(3, 1, 2, 0)));
  } else {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * b));
    const __m128i even = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
    const __m128i p = _mm_packs_epi32(even, even);
    return _mm_unpacklo_epi16(p, p);
  }
}

// Whole groups of four output frames; answers how many frames it wrote. Exact: (s * f) >> 16 for
// f >= 32768 is the signed high product with f - 65536, plus s.
template <int Channels, Ratio R, Gain G, bool Add>
uint32_t RunWide(uint8_t* out, const uint8_t* src, uint32_t outFrames, uint32_t f) {
  const uint32_t blocks = outFrames / 4;
  const __m128i fv = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(f)));
  const __m128i high = _mm_set1_epi16(f >= 32768 ? -1 : 0);
  for (uint32_t b = 0; b < blocks; ++b) {
    __m128i v = Gather<Channels, R>(src, b);
    if constexpr (G == Gain::Scaled) v = _mm_add_epi16(_mm_mulhi_epi16(v, fv), _mm_and_si128(v, high));
    __m128i* o = reinterpret_cast<__m128i*>(out + 16 * b);
    if constexpr (Add) v = _mm_adds_epi16(_mm_loadu_si128(o), v);
    _mm_storeu_si128(o, v);
  }
  return blocks * 4;
}
#endif

// Writes `outFrames` frames: wide groups first, then one frame at a time.
template <int Channels, Ratio R, Gain G, bool Add>
void RunAll(uint8_t* out, const uint8_t* src, uint32_t outFrames, uint32_t f) {
  uint32_t done = 0;
#if defined(__SSE2__)
  done = RunWide<Channels, R, G, Add>(out, src, outFrames, f);
#endif
  if (done == outFrames) return;
  uint32_t srcFrame = done;
  if constexpr (R == Ratio::Up) srcFrame = done / 2;
  if constexpr (R == Ratio::Down) srcFrame = done * 2;
  Run<Channels, R, G, Add>(out + 4 * done, src + srcFrame * 2 * Channels, outFrames - done, f);
}

template <int Channels, Ratio R, bool Add>
int Mix(uint8_t*& out, uint32_t& outBytes, const uint8_t*& src, uint32_t& srcBytes, uint32_t factor) {
  constexpr uint32_t srcFrameBytes = 2 * Channels;
  if (srcBytes == 0) return 1;
  const uint32_t inFrames = srcBytes / srcFrameBytes;
  const uint32_t outRoom = outBytes / 4;
  // Output frames the whole source would give, and what is done in this call.
  uint32_t outFrames, usedFrames;
  bool allUsed;
  if constexpr (R == Ratio::Same) {
    allUsed = inFrames <= outRoom;
    outFrames = allUsed ? inFrames : outRoom;
    usedFrames = outFrames;
  } else if constexpr (R == Ratio::Up) {
    const uint64_t need = 2ull * inFrames;
    allUsed = need <= outRoom;
    outFrames = allUsed ? static_cast<uint32_t>(need) : outRoom;
    usedFrames = allUsed ? inFrames : (outRoom + 1) / 2;
  } else {
    allUsed = inFrames / 2 <= outRoom;
    outFrames = allUsed ? inFrames / 2 : outRoom;
    usedFrames = allUsed ? inFrames : 2 * outRoom;
  }
  if (!allUsed && outFrames == 0) return 0;  // no room: nothing changes
  if (factor == 0) {
    if constexpr (!Add) std::memset(out, 0, outFrames * 4);
  } else if (factor >= 65535) {
    if constexpr (Channels == 2 && R == Ratio::Same && !Add)
      std::memcpy(out, src, outFrames * 4);
    else
      RunAll<Channels, R, Gain::Unity, Add>(out, src, outFrames, factor);
  } else {
    RunAll<Channels, R, Gain::Scaled, Add>(out, src, outFrames, factor);
  }
  out += outFrames * 4;
  outBytes -= outFrames * 4;
  if (allUsed || usedFrames >= inFrames) {
    // Used up; a trailing partial frame (or the unpaired last frame when dropping) goes with it.
    src += srcBytes;
    srcBytes = 0;
    return 1;
  }
  src += usedFrames * srcFrameBytes;
  srcBytes -= usedFrames * srcFrameBytes;
  return 0;
}

// Source layouts by slot: 44100 stereo, 44100 mono, 22050 stereo, 22050 mono; store then add.
constexpr WaveMixFn kSet44[8] = {
    Mix<2, Ratio::Same, false>, Mix<2, Ratio::Same, true>, Mix<1, Ratio::Same, false>,
    Mix<1, Ratio::Same, true>,  Mix<2, Ratio::Up, false>,  Mix<2, Ratio::Up, true>,
    Mix<1, Ratio::Up, false>,   Mix<1, Ratio::Up, true>,
};
constexpr WaveMixFn kSet22[8] = {
    Mix<2, Ratio::Down, false>, Mix<2, Ratio::Down, true>,  Mix<1, Ratio::Down, false>,
    Mix<1, Ratio::Down, true>,  Mix<2, Ratio::Same, false>, Mix<2, Ratio::Same, true>,
    Mix<1, Ratio::Same, false>, Mix<1, Ratio::Same, true>,
};

}  // namespace

const WaveMixFn* WaveMixSetGet(uint32_t outputRate) {
  if (outputRate == 44100) return kSet44;
  if (outputRate == 22050) return kSet22;
  return nullptr;
}

}  // namespace zek
