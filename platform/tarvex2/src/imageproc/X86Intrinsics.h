#pragma once

// The x86 vector intrinsics, where the compiler offers them; TARVEX2_HAS_X86_PATHS tells kernels so.
#if defined(__x86_64__) && defined(__GNUC__)
// g++ 12's AVX-512 headers start unmasked operations from a deliberately uninitialised register, which
// its own -Wuninitialized reports at every use.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#define TARVEX2_HAS_X86_PATHS 1
#endif
