// SPDX-License-Identifier: MIT
// SSE4.1 version of the two-level evaluation and the root values
// (two_level.h). The evaluation is the shared steps of two_level_x86.h on
// 16-byte vectors, two point groups side by side (each coefficient's split
// tables are loaded once for both) and a group left over alone. The root
// values (two_level_x86.h) sum V_i gamma_q^i over i for eight or seven
// blocks of points per pass: per product of 16 bytes two row loads, two
// shuffles and two XORs, V_i's nibble planes formed once for all blocks.

#include <immintrin.h>

#include "rs/gf256/kernels/ops_sse41.h"
#include "rs/gf256/kernels/two_level.h"
#include "rs/gf256/kernels/two_level_x86.h"
#include "rs/gf256/tables/tower_field.h"

namespace rvkec {

namespace {

using namespace sse41;

// The first level of the geometric evaluation for the D gammas from d0:
// a[d] = sum_b block_b gamma_d^b over the nb blocks.
template <int D>
inline void geoFirst(two_level::GeoWork& w, const __m128i (*planes)[2], int nb, int d0)
{
    const uint8_t* base = towerSplitBase();
    __m128i acc[D];
    for (__m128i& x : acc) x = _mm_setzero_si128();
    for (int b = 0; b < nb; ++b) {
        const __m128i lo = planes[b][0], hi = planes[b][1];
        const uint16_t* o = w.off[b] + d0;
        for (int d = 0; d < D; ++d) {
            const __m128i t = loadA(base + o[d]), u = loadA(base + o[d] + 16);
            acc[d] = _mm_xor_si128(acc[d], _mm_xor_si128(_mm_shuffle_epi8(t, lo), _mm_shuffle_epi8(u, hi)));
        }
    }
    for (int d = 0; d < D; ++d) storeA(w.a[d0 + d], acc[d]);
}

// The root values of Q blocks of points at once: dst[16 q + l] for the
// Q blocks whose offsets start at off (two_level_x86.h), V_0 = c0.
template <int Q>
inline void rootSums(uint8_t* dst, const uint8_t* planes, const uint16_t* const* off, int q0, int count, __m128i c0)
{
    const uint8_t* base = towerSplitByLogBase();
    __m128i acc[Q];
    for (__m128i& x : acc) x = c0;
    for (int i = 1; i < count; ++i) {
        const __m128i lo = loadA(planes + 32 * i), hi = loadA(planes + 32 * i + 16);
        const uint16_t* o = off[i] + q0;
        for (int q = 0; q < Q; ++q) {
            const __m128i t = loadA(base + o[q]), u = loadA(base + o[q] + 16);
            acc[q] = _mm_xor_si128(acc[q], _mm_xor_si128(_mm_shuffle_epi8(t, lo), _mm_shuffle_epi8(u, hi)));
        }
    }
    for (int q = 0; q < Q; ++q) storeU(dst + 16 * q, acc[q]);
}

} // namespace

void gf256EvalTwoLevel_sse41(uint8_t* dst, const uint8_t* coeffs, int blocks, const uint8_t* groups, int ngroups)
{
    using namespace two_level;
    alignas(16) uint16_t off[16 * kChunkBlocks];
    const bool ready = blocks <= kChunkBlocks;
    if (ready) splitOffsets(off, coeffs, blocks);
    int grp = 0;
    for (; grp + 2 <= ngroups; grp += 2)
        evalUnit<V128, 2, 4>(dst + 16 * grp, coeffs, blocks, groups + 64 * grp, off, ready);
    if (grp < ngroups)
        evalUnit<V128, 1, 8>(dst + 16 * grp, coeffs, blocks, groups + 64 * grp, off, ready);
}

void gf256EvalGeometric_sse41(uint8_t* dst, const uint8_t* coeffs, int count,
                            const uint8_t* groups, int ngroups)
{
    using namespace two_level;
    GeoWork w;
    const int nb = geoBlocks(w, coeffs, count);
    geoOffsets(w, groups, ngroups);
    const __m128i mask = _mm_set1_epi8(15);
    __m128i planes[kGeoPeriod][2];
    for (int b = 0; b < nb; ++b) {
        const __m128i v = geoBlock(w, coeffs, nb, b);
        planes[b][0] = _mm_and_si128(v, mask);
        planes[b][1] = _mm_and_si128(_mm_srli_epi16(v, 4), mask);
    }
    geoFirst<9>(w, planes, nb, 0);
    geoFirst<8>(w, planes, nb, 9);
    geoSeq<V128>(w);
    for (int grp = 0; grp < ngroups; ++grp) geoFinish<V128>(dst, w, groups, grp);
}

void gf256RootValues_sse41(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* pointTables,
                         const uint8_t* ve)
{
    (void)pointTables;
    alignas(16) uint8_t planes[256 * 32];
    const uint16_t* off[256];
    storeU(dst, two_level::rootRows(planes, off, coeffs, count, ve));
    const __m128i c0 = _mm_set1_epi8(static_cast<char>(coeffs[0]));
    rootSums<8>(dst + 16, planes, off, 1, count, c0);
    rootSums<7>(dst + 144, planes, off, 9, count, c0);
}

} // namespace rvkec
