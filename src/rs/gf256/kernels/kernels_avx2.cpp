// SPDX-License-Identifier: MIT
// AVX2 versions of the 16-lane kernels where 32 lanes pay (kernels.h): the
// evaluation of two polynomials, the first one (at its points) in the low
// 128-bit half of each 32-byte vector and the second one (at its points) in
// the high half, so one instruction steps both chains. The byte shuffles work within
// each half, so every table is the 16-byte one repeated in both halves.

#include <immintrin.h>

#include "rs/gf256/kernels/kernels.h"
#include "rs/gf256/kernels/ops_avx2.h"
#include "rs/gf256/kernels/ops_sse41.h"
#include "rs/gf256/tables/tower_field.h"

namespace rvkec {

namespace {

using sse41::loadA;
using sse41::storeU;

using avx2::logSum;

inline __m256i both(const uint8_t* p) { return avx2::both(loadA(p)); }
inline __m256i pairOf(const uint8_t* lo, const uint8_t* hi) { return avx2::pair(loadA(lo), loadA(hi)); }

// Both chains step together over the longer count; the shorter polynomial's
// missing top coefficients are zeros, which keep its accumulator at zero.
template <int G>
inline void evalPairGroups(uint8_t* dstA, const uint8_t* a, int acount, const uint8_t* groupsA, uint8_t* dstB,
                           const uint8_t* b, int bcount, const uint8_t* groupsB)
{
    const Gf16Tables& g = kGf16Tables;
    const __m256i mask = _mm256_set1_epi8(15);
    const __m256i log16 = both(g.log16);
    const __m256i exp16 = both(g.exp16);
    // Byte 0 of each 16-bit lane into the low half, byte 1 into the high one.
    const __m256i pick = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                          1, 1, 1, 1, 1, 1);
    __m256i rows[G][4];
    for (int x = 0; x < G; ++x)
        for (int r = 0; r < 4; ++r) rows[x][r] = pairOf(groupsA + 64 * x + 16 * r, groupsB + 64 * x + 16 * r);
    const int count = acount > bcount ? acount : bcount;

    __m256i al[G], ah[G];
    for (int x = 0; x < G; ++x) al[x] = ah[x] = _mm256_setzero_si256();
    for (int i = count - 1; i >= 0; --i) {
        const unsigned ca = i < acount ? a[i] : 0u, cb = i < bcount ? b[i] : 0u;
        const __m256i c = _mm256_shuffle_epi8(_mm256_set1_epi16(static_cast<short>(ca | cb << 8)), pick);
        const __m256i cl = _mm256_and_si256(c, mask);
        const __m256i ch = _mm256_and_si256(_mm256_srli_epi16(c, 4), mask);
        for (int x = 0; x < G; ++x) {
            const __m256i la = _mm256_shuffle_epi8(log16, al[x]);
            const __m256i lh = _mm256_shuffle_epi8(log16, ah[x]);
            const __m256i nl = _mm256_xor_si256(_mm256_shuffle_epi8(exp16, logSum(la, rows[x][0], mask)),
                                                _mm256_shuffle_epi8(exp16, logSum(lh, rows[x][2], mask)));
            const __m256i nh = _mm256_xor_si256(_mm256_shuffle_epi8(exp16, logSum(la, rows[x][1], mask)),
                                                _mm256_shuffle_epi8(exp16, logSum(lh, rows[x][3], mask)));
            al[x] = _mm256_xor_si256(nl, cl);
            ah[x] = _mm256_xor_si256(nh, ch);
        }
    }
    for (int x = 0; x < G; ++x) {
        const __m256i v = _mm256_or_si256(_mm256_slli_epi16(ah[x], 4), al[x]);
        storeU(dstA + 16 * x, _mm256_castsi256_si128(v));
        storeU(dstB + 16 * x, _mm256_extracti128_si256(v, 1));
    }
}

} // namespace

void gf256EvalPolyPairGroups_avx2(uint8_t* dstA, const uint8_t* a, int acount, const uint8_t* groupsA, uint8_t* dstB,
                                const uint8_t* b, int bcount, const uint8_t* groupsB, int ngroups)
{
    int g = 0;
    for (; g + 2 <= ngroups; g += 2)
        evalPairGroups<2>(dstA + 16 * g, a, acount, groupsA + 64 * g, dstB + 16 * g, b, bcount, groupsB + 64 * g);
    if (g < ngroups)
        evalPairGroups<1>(dstA + 16 * g, a, acount, groupsA + 64 * g, dstB + 16 * g, b, bcount, groupsB + 64 * g);
}

} // namespace rvkec
