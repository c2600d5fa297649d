#pragma once

namespace TARVEX2::imageproc {

// Instruction sets that kernels are written for, in rising order. Avx512 means AVX-512 BW and VBMI
// (byte permutes across the whole register).
enum class CpuLevel { Scalar, Avx2, Avx512 };

// Whether this processor runs code of `level`.
bool CpuSupports(CpuLevel level);

// The highest level this processor runs.
CpuLevel BestCpuLevel();

}  // namespace TARVEX2::imageproc
