// SPDX-License-Identifier: MIT
// The Berlekamp-Massey passes of the GF(256) path (gf256/bm.cpp describes the
// iteration): Lambda (L, M16 bytes, zero past its degree rho on entry) is
// carried through passes j = rho + 1 .. n - k, given the reversed syndromes
// rev (rev[nk - t] = S_t for t = 0 .. nk, zero above, M16 further bytes
// readable). Returns Lambda's degree; L holds Lambda, zero past it.
//
// gf256BMPassesBlocks works on memory by whole blocks through the kernels of
// kernels.h, for every n - k: one dot product per pass for the discrepancy.
// gf256BMPassesRegs_sse41 keeps Lambda, B and their products with the
// syndromes in registers for n - k < 48 (at most three blocks each), so the
// discrepancy is a register lane and its chain from pass to pass is scalar
// (bm_passes_sse41.cpp). Both write the same bytes. ve, vl are used by the
// block passes only.
#pragma once

#include <cstdint>

#include "rs/common/kernel_set.h"

namespace rvkec {

// ve, vl: the vector exp and log tables (for Delta^-1).
int gf256BMPassesBlocks(uint8_t* L, const uint8_t* rev, int nk, int rho, const uint8_t* ve, const uint8_t* vl);
inline constexpr int kBMRegsMaxParity = 47;
int gf256BMPassesRegs_sse41(uint8_t* L, const uint8_t* rev, int nk, int rho, const uint8_t* ve, const uint8_t* vl);
// The same passes with AVX-512 (bm_passes_avx512.cpp): each of Lambda, B and
// their products with S in one register, the products by tower matrices.
int gf256BMPassesRegs_avx512(uint8_t* L, const uint8_t* rev, int nk, int rho, const uint8_t* ve, const uint8_t* vl);

inline int gf256BMPasses(uint8_t* L, const uint8_t* rev, int nk, int rho, const uint8_t* ve, const uint8_t* vl)
{
    if constexpr (kKernelSet >= KernelSet::Avx512) {
        if (nk <= kBMRegsMaxParity) return gf256BMPassesRegs_avx512(L, rev, nk, rho, ve, vl);
    } else if constexpr (kKernelSet >= KernelSet::Sse41) {
        if (nk <= kBMRegsMaxParity) return gf256BMPassesRegs_sse41(L, rev, nk, rho, ve, vl);
    }
    return gf256BMPassesBlocks(L, rev, nk, rho, ve, vl);
}

} // namespace rvkec
