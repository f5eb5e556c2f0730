// SPDX-License-Identifier: MIT
// AVX2 version of the two-level evaluation and the root values
// (two_level.h). The evaluation takes two point groups per 32-byte vector,
// one per 128-bit half (the byte shuffle works within each half): their
// powers and the second level run on both halves at once, and the first
// level loads each coefficient's whole kTowerSplit entry (lo | hi) as the
// table of one shuffle whose control is one group's (low plane | high plane),
// so a shuffle looks up both nibbles of 16 products. A group left over takes
// the 16-byte steps. The root values run two points' constant-multiplier
// chains per vector, the half tables belonging to the two points and each
// coefficient block broadcast to both halves.

#include <immintrin.h>

#include <algorithm>

#include "rs/gf256/kernels/ops_avx2.h"
#include "rs/gf256/kernels/ops_sse41.h"
#include "rs/gf256/kernels/two_level.h"
#include "rs/gf256/kernels/two_level_x86.h"
#include "rs/gf256/tables/tower_field.h"

namespace rvkec {

namespace {

using sse41::loadA;
using sse41::loadU;
using sse41::storeU;
using sse41::Split;
using sse41::splitOf;

using avx2::both;
using avx2::pair;

// 2R chains: out[j] = the Horner pass over the blocks in gamma_j; chain r
// holds points 2r (low half) and 2r + 1 (high half).
template <int R>
inline void chains(__m128i* out, const uint8_t* coeffs, int blocks, const uint8_t* gammas)
{
    const __m256i mask = _mm256_set1_epi8(15);
    __m256i tlo[R], thi[R], acc[R];
    const __m256i top = both(loadU(coeffs + 16 * (blocks - 1)));
    for (int r = 0; r < R; ++r) {
        const Split a = splitOf(gammas[2 * r]), b = splitOf(gammas[2 * r + 1]);
        tlo[r] = pair(a.lo, b.lo);
        thi[r] = pair(a.hi, b.hi);
        acc[r] = top;
    }
    for (int q = blocks - 2; q >= 0; --q) {
        const __m256i c = both(loadU(coeffs + 16 * q));
        for (int r = 0; r < R; ++r) {
            const __m256i lo = _mm256_shuffle_epi8(tlo[r], _mm256_and_si256(acc[r], mask));
            const __m256i hi = _mm256_shuffle_epi8(thi[r], _mm256_and_si256(_mm256_srli_epi16(acc[r], 4), mask));
            acc[r] = _mm256_xor_si256(_mm256_xor_si256(lo, hi), c);
        }
    }
    for (int r = 0; r < R; ++r) {
        out[2 * r] = _mm256_castsi256_si128(acc[r]);
        out[2 * r + 1] = _mm256_extracti128_si256(acc[r], 1);
    }
}

// Four 32-byte chains (eight points) at a time fit the registers.
constexpr int kChains = 4;

} // namespace

namespace {

using two_level::kChunkBlocks;
using two_level::Unit;
using two_level::V128;
using two_level::V256;

// The first level for a pair of groups with one 32-byte load per
// coefficient: the entry of kTowerSplit (lo | hi) is the table, and group
// j's control is (low plane | high plane) of its powers, so one shuffle
// looks up both nibbles of 16 products and the halves of the sum are XORed
// once at the end.
inline void firstLevelPaired(Unit<V256, 1>& u, const uint16_t* off, const __m256i (*planes)[1][2], int nb)
{
    const uint8_t* base = towerSplitBase();
    __m256i ctl[kChunkBlocks][2];
    for (int b = 0; b < nb; ++b) {
        ctl[b][0] = _mm256_permute2x128_si256(planes[b][0][0], planes[b][0][1], 0x20);
        ctl[b][1] = _mm256_permute2x128_si256(planes[b][0][0], planes[b][0][1], 0x31);
    }
    constexpr int kLanes = 4;
    for (int l0 = 0; l0 < 16; l0 += kLanes) {
        __m256i a[kLanes][2];
        for (auto& x : a) x[0] = x[1] = _mm256_setzero_si256();
        for (int b = 0; b < nb; ++b) {
            const uint16_t* o = off + 16 * b + l0;
            for (int i = 0; i < kLanes; ++i) {
                const __m256i t = _mm256_load_si256(reinterpret_cast<const __m256i*>(base + o[i]));
                a[i][0] = _mm256_xor_si256(a[i][0], _mm256_shuffle_epi8(t, ctl[b][0]));
                a[i][1] = _mm256_xor_si256(a[i][1], _mm256_shuffle_epi8(t, ctl[b][1]));
            }
        }
        for (int i = 0; i < kLanes; ++i) {
            const __m128i x0 = _mm_xor_si128(_mm256_castsi256_si128(a[i][0]), _mm256_extracti128_si256(a[i][0], 1));
            const __m128i x1 = _mm_xor_si128(_mm256_castsi256_si128(a[i][1]), _mm256_extracti128_si256(a[i][1], 1));
            u.acc[l0 + i][0] = _mm256_xor_si256(u.acc[l0 + i][0], pair(x0, x1));
        }
    }
}

inline void evalPair(uint8_t* dst, const uint8_t* coeffs, int blocks, const uint8_t* groups, uint16_t* off,
                     bool ready)
{
    Unit<V256, 1> u;
    u.start(groups);
    alignas(32) __m256i planes[kChunkBlocks][1][2];
    for (int b0 = 0; b0 < blocks; b0 += kChunkBlocks) {
        const int nb = std::min(kChunkBlocks, blocks - b0);
        if (!(ready && b0 == 0)) two_level::splitOffsets(off, coeffs + 16 * b0, nb);
        u.powers(planes, nb, b0 == 0);
        firstLevelPaired(u, off, planes, nb);
    }
    u.finish(dst, groups);
}

// The first level of the geometric evaluation for the D gammas from d0,
// with one 32-byte load of each gamma_d^b's entry and one shuffle whose
// control is the block's (low plane | high plane).
template <int D>
inline void geoFirstPaired(two_level::GeoWork& w, const __m256i* planes, int nb, int d0)
{
    const uint8_t* base = towerSplitBase();
    __m256i acc[D];
    for (__m256i& x : acc) x = _mm256_setzero_si256();
    for (int b = 0; b < nb; ++b) {
        const __m256i p = planes[b];
        const uint16_t* o = w.off[b] + d0;
        for (int d = 0; d < D; ++d)
            acc[d] = _mm256_xor_si256(
                acc[d], _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(base + o[d])), p));
    }
    for (int d = 0; d < D; ++d)
        sse41::storeA(w.a[d0 + d], _mm_xor_si128(_mm256_castsi256_si128(acc[d]), _mm256_extracti128_si256(acc[d], 1)));
}

} // namespace

void gf256EvalGeometric_avx2(uint8_t* dst, const uint8_t* coeffs, int count,
                           const uint8_t* groups, int ngroups)
{
    using namespace two_level;
    GeoWork w;
    const int nb = geoBlocks(w, coeffs, count);
    geoOffsets(w, groups, ngroups);
    const __m128i mask = _mm_set1_epi8(15);
    __m256i planes[kGeoPeriod];
    for (int b = 0; b < nb; ++b) {
        const __m128i v = geoBlock(w, coeffs, nb, b);
        planes[b] = pair(_mm_and_si128(v, mask), _mm_and_si128(_mm_srli_epi16(v, 4), mask));
    }
    geoFirstPaired<9>(w, planes, nb, 0);
    geoFirstPaired<8>(w, planes, nb, 9);
    geoSeq<V256>(w);
    int grp = 0;
    for (; grp + 2 <= ngroups; grp += 2) geoFinish<V256>(dst, w, groups, grp);
    if (grp < ngroups) geoFinish<V128>(dst, w, groups, grp);
}

void gf256EvalTwoLevel_avx2(uint8_t* dst, const uint8_t* coeffs, int blocks, const uint8_t* groups, int ngroups)
{
    using namespace two_level;
    alignas(16) uint16_t off[16 * kChunkBlocks];
    const bool ready = blocks <= kChunkBlocks;
    if (ready) splitOffsets(off, coeffs, blocks);
    int grp = 0;
    for (; grp + 2 <= ngroups; grp += 2)
        evalPair(dst + 16 * grp, coeffs, blocks, groups + 64 * grp, off, ready);
    if (grp < ngroups)
        evalUnit<V128, 1, 8>(dst + 16 * grp, coeffs, blocks, groups + 64 * grp, off, ready);
}

void gf256RootValues_avx2(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* pointTables,
                        const uint8_t* ve)
{
    const Gf16Tables& g = kGf16Tables;
    const __m128i mask = _mm_set1_epi8(15);
    const __m128i log16 = loadA(g.log16);
    const __m128i exp16 = loadA(g.exp16);
    const __m128i rows[4] = {loadA(pointTables), loadA(pointTables + 16), loadA(pointTables + 32),
                             loadA(pointTables + 48)};
    alignas(16) uint8_t v[256 * 16]; // block i: coeffs[i] g^(il)
    __m128i wl = _mm_set1_epi8(1), wh = _mm_setzero_si128();
    for (int i = 0; i < count; ++i) {
        const Split t = splitOf(coeffs[i]);
        const __m128i w = _mm_or_si128(_mm_slli_epi16(wh, 4), wl);
        const __m128i p = _mm_xor_si128(_mm_shuffle_epi8(t.lo, _mm_and_si128(w, mask)),
                                        _mm_shuffle_epi8(t.hi, _mm_and_si128(_mm_srli_epi16(w, 4), mask)));
        _mm_store_si128(reinterpret_cast<__m128i*>(v + 16 * i), p);
        two_level::mulByPoints(wl, wh, rows, log16, exp16, mask);
    }
    alignas(16) uint8_t gammas[16];
    for (int q = 0; q < 16; ++q) gammas[q] = ve[16 * q];
    __m128i out[16];
    for (int q = 0; q < 16; q += 2 * kChains) chains<kChains>(out + q, v, count, gammas + q);
    for (int q = 0; q < 16; ++q) storeU(dst + 16 * q, out[q]);
}

} // namespace rvkec
