// SPDX-License-Identifier: MIT
// The kernel set of the library's build, and the one way a kernel is
// chosen from it.
//
// Every kernel comes in up to four sets, the same routine under the set's
// suffix: _portable (plain C++, always built), _sse41, _avx2 and _avx512
// (AVX-512 F/BW/VL/VBMI with the Galois-field instructions, 64-bit x86
// only). The build picks one set (cmake/rvkecKernelSets.cmake:
// RVKEC_USE_SSE41 by default on x86, RVKEC_USE_AVX2 with -DRVKEC_AVX2=ON,
// RVKEC_USE_AVX512 with -DRVKEC_AVX512=ON, none with -DRVKEC_SIMD=OFF) and
// the library carries only the sets up to it; nothing probes the processor.
// A kernel's unsuffixed inline name calls the best set it has at or below
// the build's:
//
//   if constexpr (kKernelSet >= KernelSet::Avx512) return k_avx512(...);
//   else if constexpr (kKernelSet >= KernelSet::Avx2) return k_avx2(...);
//   else if constexpr (kKernelSet >= KernelSet::Sse41) return k_sse41(...);
//   else return k_portable(...);
//
// listing only the sets that kernel has. The branches not taken name
// kernels that the build may not carry; a discarded branch does not use
// them, so they need no definition.
#pragma once

namespace rvkec {

enum class KernelSet { Portable, Sse41, Avx2, Avx512 };

#if defined(RVKEC_USE_AVX512)
inline constexpr KernelSet kKernelSet = KernelSet::Avx512;
#elif defined(RVKEC_USE_AVX2)
inline constexpr KernelSet kKernelSet = KernelSet::Avx2;
#elif defined(RVKEC_USE_SSE41)
inline constexpr KernelSet kKernelSet = KernelSet::Sse41;
#else
inline constexpr KernelSet kKernelSet = KernelSet::Portable;
#endif

} // namespace rvkec
