// What the pixel loops share for the processor's vector units: KEST_CLONES, a loop built twice, for
// AVX2 and for the base processor, and chosen at load time (GCC on x86-64; both builds compute the same
// bytes; under the thread sanitizer the choice would run before its runtime is up, so such builds keep
// the base loop only), and the 16-byte vector with the byte spread that turns 16 weights into the 48
// weights of 16 pixels of 24 bits.
#pragma once
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define KEST_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KEST_CLONES
#endif

// Loops written for AVX2 with the processor's own instructions (functions with the target attribute,
// chosen at run time by KernelHaveAvx2), where the compiler can build them.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KEST_AVX2_PATH 1
#include <immintrin.h>
#else
#define KEST_AVX2_PATH 0
#endif

namespace zek {

/// Off: the loops written for AVX2 are not chosen even where the processor has it (for tests of the
/// other loops). On by default.
inline bool kernelAvx2Allowed = true;

#if KEST_AVX2_PATH
/// Whether the AVX2 loops run: the processor has AVX2 (asked once) and they are allowed.
inline bool KernelHaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have && kernelAvx2Allowed;
}
#endif

/// 16 bytes as one vector.
typedef uint8_t KernelV16 __attribute__((vector_size(16)));

/// Each of the 16 bytes of `v` three times in a row, over three vectors.
[[gnu::always_inline]] inline void KernelSpread3(KernelV16 v, KernelV16* w0, KernelV16* w1, KernelV16* w2) {
#if defined(__clang__)
  *w0 = __builtin_shufflevector(v, v, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  *w1 = __builtin_shufflevector(v, v, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  *w2 = __builtin_shufflevector(v, v, 10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
#else
  *w0 = __builtin_shuffle(v, KernelV16{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5});
  *w1 = __builtin_shuffle(v, KernelV16{5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10});
  *w2 = __builtin_shuffle(v, KernelV16{10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15});
#endif
}

}  // namespace zek
