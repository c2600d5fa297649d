#include "DemosaicInterleaved.h"

#include "CpuLevel.h"
#include "Interleave.h"
#include "X86Intrinsics.h"

namespace TARVEX2::imageproc {
namespace {

#ifdef TARVEX2_HAS_X86_PATHS
namespace avx2 {
#define TARVEX2_VECTOR_KERNEL __attribute__((target("avx2")))
#define TARVEX2_VECTOR_INLINE __attribute__((target("avx2"), always_inline)) inline
#include "DemosaicInterleavedKernels.inc"
#undef TARVEX2_VECTOR_KERNEL
#undef TARVEX2_VECTOR_INLINE
}  // namespace avx2

// The same code with AVX-512's 32 vector registers, where the 5x5 filter's weights stay in registers, and
// its byte permutes, which interleave three channels in two steps per output vector.
namespace avx512 {
#define TARVEX2_VECTOR_KERNEL __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi")))
#define TARVEX2_VECTOR_INLINE \
    __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi"), always_inline)) inline
#define TARVEX2_VECTOR_BYTE_PERMUTES 1
#include "DemosaicInterleavedKernels.inc"
#undef TARVEX2_VECTOR_BYTE_PERMUTES
#undef TARVEX2_VECTOR_KERNEL
#undef TARVEX2_VECTOR_INLINE
}  // namespace avx512

const InterleavedDemosaic kAvx2{&avx2::WriteRow};
const InterleavedDemosaic kAvx512{&avx512::WriteRow};
#endif

}  // namespace

std::vector<const InterleavedDemosaic*> InterleavedDemosaic::AllForThisCpu() {
    std::vector<const InterleavedDemosaic*> all;
#ifdef TARVEX2_HAS_X86_PATHS
    if (CpuSupports(CpuLevel::Avx512)) {
        all.push_back(&kAvx512);
    }
    if (CpuSupports(CpuLevel::Avx2)) {
        all.push_back(&kAvx2);
    }
#endif
    return all;
}

const InterleavedDemosaic* InterleavedDemosaic::ForThisCpu() {
    static const InterleavedDemosaic* const best = [] {
        const std::vector<const InterleavedDemosaic*> all = AllForThisCpu();
        return all.empty() ? nullptr : all.front();
    }();
    return best;
}

}  // namespace TARVEX2::imageproc
