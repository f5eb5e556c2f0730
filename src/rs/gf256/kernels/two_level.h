// SPDX-License-Identifier: MIT
// Two-level evaluation of a long polynomial at many points, on bytes in the
// tower representation (tower_field.h).
//
// Split the polynomial by x^16: with coefficients c_i, i < 16 Q,
//   P(p) = sum_l p^l A_l(p^16),   A_l(y) = sum_q c_(16q+l) y^q   (l < 16).
// The first level forms the sixteen A_l(gamma), gamma = p^16, of each point;
// the second finishes P by a short Horner pass of 16 steps in the points'
// own log rows (point tables, kernels.h), 16 points per group. The portable
// twin runs the first level per point as a Horner pass in gamma; the vector
// versions sum c_(16q+l) gamma^q with the points in the lanes
// (two_level_x86.h), so that each coefficient's split tables serve all the
// points of a step and nothing has to be transposed.
//
// The root search: at the 256 points g^(16q + l) (g = VE[1], VE[j] = g^j),
//   L(g^(16q + l)) = sum_i V_i[l] gamma_q^i,   V_i[l] = L_i g^(il),  gamma_q = g^16q.
// The portable twin and the AVX2 version run it as a Horner pass in gamma_q
// per block q of 16 points (AVX2: two blocks per vector, the half tables
// belonging to the two). The SSE4.1 version splits each V_i into nibble
// planes once and multiplies them by the constants gamma_q^i of all blocks,
// whose split tables are rows of kTowerSplitByLog found by exponent
// (kTowerPowerRows also gives the planes of g^(il)), so nothing on the way
// depends on a previous product.
//
// Every kernel has a portable twin (suffix _portable), an SSE4.1 version (_sse41)
// and a 32-lane AVX2 version (_avx2); the name without suffix is the build's
// choice (rs/common/kernel_set.h). All give the same bytes: each computes the exact
// field values.
#pragma once

#include <cstdint>

#include "rs/common/kernel_set.h"

namespace rvkec {

// dst[j] = sum_(i < 16 blocks) coeffs[i] p_j^i for the 16 * ngroups points
// p_j of the point-table groups (64 bytes per group of 16 points, 16-byte
// aligned; gamma_j = p_j^16 comes from them). blocks >= 1; coeffs holds
// 16 * blocks bytes, any alignment; dst receives 16 * ngroups bytes, any
// alignment.
void gf256EvalTwoLevel_portable(uint8_t* dst, const uint8_t* coeffs, int blocks, const uint8_t* groups,
                         int ngroups);
void gf256EvalTwoLevel_sse41(uint8_t* dst, const uint8_t* coeffs, int blocks, const uint8_t* groups,
                           int ngroups);
void gf256EvalTwoLevel_avx2(uint8_t* dst, const uint8_t* coeffs, int blocks, const uint8_t* groups,
                          int ngroups);

// The same values at points in geometric progression, p_j = r q^j (q != 0):
// then p_j^15 repeats with period 17 (q^255 = 1), so with the split by x^15,
//   P(p) = sum_(l < 15) p^l A_l(p^15),   A_l(y) = sum_(b < 17) c_(15b+l) y^b,
// the first level takes only the 17 distinct gamma_d = p_d^15, whatever the
// number of points, and each point adds a 15-step pass in its log rows.
// dst[j] = sum_(i < count) coeffs[i] p_j^i for every j < m when the first m
// points of the point-table groups (64 bytes per group of 16 points, 16-byte
// aligned) form a geometric progression; the other lanes of the
// 16 * ngroups bytes of dst (any alignment) receive values nobody should
// use. count 1 .. 255; coeffs any alignment, only count bytes are read.
void gf256EvalGeometric_portable(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* groups, int ngroups);
void gf256EvalGeometric_sse41(uint8_t* dst, const uint8_t* coeffs, int count,
                            const uint8_t* groups, int ngroups);
void gf256EvalGeometric_avx2(uint8_t* dst, const uint8_t* coeffs, int count,
                           const uint8_t* groups, int ngroups);

// dst[j] = sum_(i < count) coeffs[i] VE[j]^i for j = 0 .. 255 (VE[j] = g^j
// the tower exp table, ve; pointTables: the 16 groups of VE's point tables,
// of which the portable twin and the AVX2 version read group 0). count 1 .. 255; dst 256 bytes,
// any alignment.
void gf256RootValues_portable(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* pointTables,
                       const uint8_t* ve);
void gf256RootValues_sse41(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* pointTables,
                         const uint8_t* ve);
void gf256RootValues_avx2(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* pointTables,
                        const uint8_t* ve);
// AVX-512 with GFNI (two_level_avx512.cpp): in the field of 0x11B, even and
// odd parts as two Horner chains at the points' squares; reads neither the
// point tables nor anything past coeffs[count - 1].
void gf256RootValues_avx512(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* pointTables,
                            const uint8_t* ve);

// Up to this many point groups the AVX2 gf256EvalTwoLevel beats
// gf256EvalGeometric at the points of a geometric progression (measured: 1 and
// 2 groups of 16 roots); the SSE4.1 and portable sets take gf256EvalGeometric
// throughout.
inline constexpr int kTwoLevelGroupsMax = kKernelSet >= KernelSet::Avx2 ? 2 : 0;

inline void gf256RootValues(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* pointTables,
                          const uint8_t* ve)
{
    if constexpr (kKernelSet >= KernelSet::Avx512)
        return gf256RootValues_avx512(dst, coeffs, count, pointTables, ve);
    else if constexpr (kKernelSet >= KernelSet::Avx2)
        return gf256RootValues_avx2(dst, coeffs, count, pointTables, ve);
    else if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256RootValues_sse41(dst, coeffs, count, pointTables, ve);
    else
        return gf256RootValues_portable(dst, coeffs, count, pointTables, ve);
}

inline void gf256EvalTwoLevel(uint8_t* dst, const uint8_t* coeffs, int blocks, const uint8_t* groups, int ngroups)
{
    if constexpr (kKernelSet >= KernelSet::Avx2)
        return gf256EvalTwoLevel_avx2(dst, coeffs, blocks, groups, ngroups);
    else if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256EvalTwoLevel_sse41(dst, coeffs, blocks, groups, ngroups);
    else
        return gf256EvalTwoLevel_portable(dst, coeffs, blocks, groups, ngroups);
}

inline void gf256EvalGeometric(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* groups, int ngroups)
{
    if constexpr (kKernelSet >= KernelSet::Avx2)
        return gf256EvalGeometric_avx2(dst, coeffs, count, groups, ngroups);
    else if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256EvalGeometric_sse41(dst, coeffs, count, groups, ngroups);
    else
        return gf256EvalGeometric_portable(dst, coeffs, count, groups, ngroups);
}

} // namespace rvkec
