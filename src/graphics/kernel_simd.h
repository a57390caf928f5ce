// KEST_CLONES: a loop built twice, for AVX2 and for the base processor, and chosen at load time (GCC
// on x86-64); both builds compute the same bytes. Under the thread sanitizer the load-time choice would
// run before the sanitizer's runtime is up, so such builds keep the base loop only.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define KEST_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KEST_CLONES
#endif
