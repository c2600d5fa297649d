#pragma once

// Hot loops get an AVX2 clone beside the baseline one; the dynamic loader picks one through an ifunc
// resolver. ThreadSanitizer instruments that resolver, which then runs before its runtime is up and
// crashes, so its builds keep the baseline only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define TARVEX2_KERNEL __attribute__((target_clones("avx2", "default"), optimize("O3")))
#elif defined(__GNUC__) && !defined(__clang__)
#define TARVEX2_KERNEL __attribute__((optimize("O3")))
#else
#define TARVEX2_KERNEL
#endif

#define TARVEX2_INLINE inline __attribute__((always_inline))
