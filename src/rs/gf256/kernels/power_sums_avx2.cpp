// SPDX-License-Identifier: MIT
// AVX2 version of the power sums (power_sums.h): two groups of 16 terms per
// 32-byte vector, one per 128-bit half. The byte interleaves of the
// transpose work within each half, so each half transposes its own tile and
// the two halves' sums are XORed at the end. A group left over takes the
// 16-byte steps.

#include <immintrin.h>

#include "rs/gf256/kernels/nibble_map.h"
#include "rs/gf256/kernels/ops_avx2.h"
#include "rs/gf256/kernels/ops_sse41.h"
#include "rs/gf256/kernels/power_sums.h"
#include "rs/gf256/tables/tower_field.h"

namespace rvkec {

namespace {

using sse41::loadA;
using sse41::loadU;
using sse41::storeU;

using avx2::both;
using avx2::logSum;
using avx2::pair;

inline __m256i transposedRowSum(__m256i* v)
{
    for (int round = 0; round < 4; ++round) {
        __m256i o[16];
        for (int i = 0; i < 8; ++i) {
            o[2 * i] = _mm256_unpacklo_epi8(v[i], v[i + 8]);
            o[2 * i + 1] = _mm256_unpackhi_epi8(v[i], v[i + 8]);
        }
        for (int i = 0; i < 16; ++i) v[i] = o[i];
    }
    __m256i s = v[0];
    for (int i = 1; i < 16; ++i) s = _mm256_xor_si256(s, v[i]);
    return s;
}

} // namespace

void gf256PowerSums_avx2(uint8_t* dst, const uint8_t* t, const uint8_t* x, const uint8_t* groups, int ngroups,
                       int jblocks)
{
    const Gf16Tables& g = kGf16Tables;
    const __m256i mask = _mm256_set1_epi8(15);
    const __m256i log16 = both(loadA(g.log16));
    const __m256i exp16 = both(loadA(g.exp16));
    const int pairs = ngroups / 2;
    for (int jb = 0; jb < jblocks; ++jb) storeU(dst + 16 * jb, _mm_setzero_si128());
    for (int pr = 0; pr < pairs; ++pr) {
        const uint8_t* rows = groups + 128 * pr;
        const __m256i r0 = pair(loadA(rows), loadA(rows + 64)), r1 = pair(loadA(rows + 16), loadA(rows + 80));
        const __m256i r2 = pair(loadA(rows + 32), loadA(rows + 96)), r3 = pair(loadA(rows + 48), loadA(rows + 112));
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + 32 * pr));
        __m256i al = _mm256_and_si256(v, mask);
        __m256i ah = _mm256_and_si256(_mm256_srli_epi16(v, 4), mask);
        for (int jb = 0; jb < jblocks; ++jb) {
            __m256i tile[16];
            for (int j = 0; j < 16; ++j) {
                tile[j] = _mm256_or_si256(_mm256_slli_epi16(ah, 4), al);
                const __m256i la = _mm256_shuffle_epi8(log16, al);
                const __m256i lh = _mm256_shuffle_epi8(log16, ah);
                al = _mm256_xor_si256(_mm256_shuffle_epi8(exp16, logSum(la, r0, mask)),
                                      _mm256_shuffle_epi8(exp16, logSum(lh, r2, mask)));
                ah = _mm256_xor_si256(_mm256_shuffle_epi8(exp16, logSum(la, r1, mask)),
                                      _mm256_shuffle_epi8(exp16, logSum(lh, r3, mask)));
            }
            const __m256i s = transposedRowSum(tile);
            const __m128i folded = _mm_xor_si128(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
            storeU(dst + 16 * jb, _mm_xor_si128(loadU(dst + 16 * jb), folded));
        }
    }
    if (2 * pairs < ngroups) {
        // The last group: its exponent blocks in pairs, block jb in the low
        // half and jb + 1 in the high half (started at t x^16).
        const int grp = 2 * pairs;
        const uint8_t* rows = groups + 64 * grp;
        const __m128i m128 = _mm_set1_epi8(15);
        const __m128i l16 = loadA(g.log16), mul9 = loadA(g.mul16[kTowerNine]);
        const __m128i xv = loadU(x + 16 * grp);
        const __m128i x16 = _mm_xor_si128(_mm_shuffle_epi8(loadA(kTowerPow16.t), _mm_and_si128(xv, m128)),
                                          _mm_shuffle_epi8(loadA(kTowerPow16.t + 16),
                                                           _mm_and_si128(_mm_srli_epi16(xv, 4), m128)));
        const __m128i xl = _mm_and_si128(x16, m128), xh = _mm_and_si128(_mm_srli_epi16(x16, 4), m128);
        // First row set: the points in both halves; second: 1 (log 0) low, x^16 high.
        const __m256i r0 = both(loadA(rows)), r1 = both(loadA(rows + 16));
        const __m256i r2 = both(loadA(rows + 32)), r3 = both(loadA(rows + 48));
        const __m128i one0 = _mm_setzero_si128();                          // log16(1) = 0
        const __m128i oneZ = _mm_set1_epi8(static_cast<char>(kLog16Zero)); // log16(0)
        const __m256i s0 = pair(one0, _mm_shuffle_epi8(l16, xl)), s1 = pair(oneZ, _mm_shuffle_epi8(l16, xh));
        const __m256i s2 = pair(oneZ, _mm_shuffle_epi8(l16, _mm_shuffle_epi8(mul9, xh)));
        const __m256i s3 = pair(one0, _mm_shuffle_epi8(l16, _mm_xor_si128(xl, xh)));
        const __m256i v = both(loadU(t + 16 * grp));
        __m256i al = _mm256_and_si256(v, mask);
        __m256i ah = _mm256_and_si256(_mm256_srli_epi16(v, 4), mask);
        auto step = [&](__m256i& xl8, __m256i& xh8, __m256i q0, __m256i q1, __m256i q2, __m256i q3) {
            const __m256i la = _mm256_shuffle_epi8(log16, xl8);
            const __m256i lh = _mm256_shuffle_epi8(log16, xh8);
            xl8 = _mm256_xor_si256(_mm256_shuffle_epi8(exp16, logSum(la, q0, mask)),
                                   _mm256_shuffle_epi8(exp16, logSum(lh, q2, mask)));
            xh8 = _mm256_xor_si256(_mm256_shuffle_epi8(exp16, logSum(la, q1, mask)),
                                   _mm256_shuffle_epi8(exp16, logSum(lh, q3, mask)));
        };
        step(al, ah, s0, s1, s2, s3); // low half times 1, high half times x^16
        for (int jb = 0; jb < jblocks; jb += 2) {
            __m256i tile[16];
            for (int j = 0; j < 16; ++j) {
                tile[j] = _mm256_or_si256(_mm256_slli_epi16(ah, 4), al);
                step(al, ah, r0, r1, r2, r3);
            }
            const __m256i s = transposedRowSum(tile);
            storeU(dst + 16 * jb, _mm_xor_si128(loadU(dst + 16 * jb), _mm256_castsi256_si128(s)));
            if (jb + 1 < jblocks)
                storeU(dst + 16 * jb + 16, _mm_xor_si128(loadU(dst + 16 * jb + 16), _mm256_extracti128_si256(s, 1)));
            // Both halves move on by x^16: low takes the high half's state.
            const __m128i hl = _mm256_extracti128_si256(al, 1), hh = _mm256_extracti128_si256(ah, 1);
            al = both(hl);
            ah = both(hh);
            step(al, ah, s0, s1, s2, s3);
        }
    }
}

} // namespace rvkec
