// SPDX-License-Identifier: MIT
// Power sums of weighted points, on bytes in the tower representation:
//   dst[j] = sum_i t_i x_i^j      for j < 16 * jblocks,
// the sums the codeword check compares with the syndromes (t_i an error
// value times X_i^b, x_i its locator). Sixteen terms ride in the lanes of one
// vector; each step multiplies the vector by the points in their log rows
// (point tables, kernels.h) and keeps the product as one row of a 16 x 16
// tile; the transposed tile's rows XOR into the sixteen sums.
//
// Portable twin (_portable, always built), SSE4.1 (_sse41) and AVX2 (_avx2)
// versions as in two_level.h; all write the exact field values.
#pragma once

#include <cstdint>

#include "rs/common/kernel_set.h"

namespace rvkec {

// t: 16 * ngroups terms (unused lanes 0), x: their points (16 * ngroups
// bytes), groups: the points' tables (64 bytes per 16, 16-byte aligned),
// ngroups >= 1, jblocks >= 1. dst receives 16 * jblocks bytes, any
// alignment. The vector versions run the exponent blocks in pairs of
// independent chains, the second started at t x^16 (x^16 by kTowerPow16).
void gf256PowerSums_portable(uint8_t* dst, const uint8_t* t, const uint8_t* x, const uint8_t* groups, int ngroups, int jblocks);
void gf256PowerSums_sse41(uint8_t* dst, const uint8_t* t, const uint8_t* x, const uint8_t* groups, int ngroups, int jblocks);
void gf256PowerSums_avx2(uint8_t* dst, const uint8_t* t, const uint8_t* x, const uint8_t* groups, int ngroups, int jblocks);

inline void gf256PowerSums(uint8_t* dst, const uint8_t* t, const uint8_t* x, const uint8_t* groups, int ngroups, int jblocks)
{
    if constexpr (kKernelSet >= KernelSet::Avx2)
        return gf256PowerSums_avx2(dst, t, x, groups, ngroups, jblocks);
    else if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256PowerSums_sse41(dst, t, x, groups, ngroups, jblocks);
    else
        return gf256PowerSums_portable(dst, t, x, groups, ngroups, jblocks);
}

} // namespace rvkec
