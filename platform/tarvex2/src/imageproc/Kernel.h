#pragma once

// Hot loops get an AVX2 clone beside the baseline one; the loader picks the best at run time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TARVEX2_KERNEL __attribute__((target_clones("avx2", "default"), optimize("O3")))
#else
#define TARVEX2_KERNEL
#endif

#define TARVEX2_INLINE inline __attribute__((always_inline))
