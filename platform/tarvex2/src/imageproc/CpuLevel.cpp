#include "CpuLevel.h"

namespace TARVEX2::imageproc {

bool CpuSupports(CpuLevel level) {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();  // idempotent; makes the checks valid even before static constructors ran
    switch (level) {
        case CpuLevel::Scalar:
            return true;
        case CpuLevel::Avx2:
            return __builtin_cpu_supports("avx2");
        case CpuLevel::Avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vbmi");
    }
    return false;
#else
    return level == CpuLevel::Scalar;
#endif
}

CpuLevel BestCpuLevel() {
    // Computed once: the answer cannot change while the process runs.
    static const CpuLevel best = CpuSupports(CpuLevel::Avx512) ? CpuLevel::Avx512
                                 : CpuSupports(CpuLevel::Avx2) ? CpuLevel::Avx2
                                                               : CpuLevel::Scalar;
    return best;
}

}  // namespace TARVEX2::imageproc
