// SPDX-License-Identifier: MIT
// SSE4.1 version of the power sums (power_sums.h): per group of 16 terms and
// per 16 exponents, 16 products of the lanes by their points, one 16 x 16
// transpose (four rounds of byte interleaves) and an XOR of its rows; two
// exponent blocks at a time as independent chains.

#include <immintrin.h>

#include "rs/gf256/kernels/nibble_map.h"
#include "rs/gf256/kernels/ops_sse41.h"
#include "rs/gf256/kernels/power_sums.h"
#include "rs/gf256/tables/tower_field.h"

namespace rvkec {

namespace {

using namespace sse41;

// Row j of the tile holds the 16 terms' j-th powers; transposed, row i holds
// term i's powers, and the XOR of the rows is the 16 sums over the terms.
inline __m128i transposedRowSum(__m128i* v)
{
    for (int round = 0; round < 4; ++round) {
        __m128i o[16];
        for (int i = 0; i < 8; ++i) {
            o[2 * i] = _mm_unpacklo_epi8(v[i], v[i + 8]);
            o[2 * i + 1] = _mm_unpackhi_epi8(v[i], v[i + 8]);
        }
        for (int i = 0; i < 16; ++i) v[i] = o[i];
    }
    __m128i s = v[0];
    for (int i = 1; i < 16; ++i) s = _mm_xor_si128(s, v[i]);
    return s;
}

} // namespace

void gf256PowerSums_sse41(uint8_t* dst, const uint8_t* t, const uint8_t* x, const uint8_t* groups, int ngroups,
                        int jblocks)
{
    const Gf16Tables& g = kGf16Tables;
    const __m128i mask = _mm_set1_epi8(15);
    const __m128i log16 = loadA(g.log16);
    const __m128i exp16 = loadA(g.exp16);
    const __m128i mul9 = loadA(g.mul16[kTowerNine]);
    const __m128i p16lo = loadA(kTowerPow16.t), p16hi = loadA(kTowerPow16.t + 16);
    for (int jb = 0; jb < jblocks; ++jb) storeU(dst + 16 * jb, _mm_setzero_si128());
    for (int grp = 0; grp < ngroups; ++grp) {
        const uint8_t* rows = groups + 64 * grp;
        const __m128i r[4] = {loadA(rows), loadA(rows + 16), loadA(rows + 32), loadA(rows + 48)};
        // The log rows of x^16, for the second chain's start t x^16.
        const __m128i xv = loadU(x + 16 * grp);
        const __m128i x16 = _mm_xor_si128(_mm_shuffle_epi8(p16lo, _mm_and_si128(xv, mask)),
                                          _mm_shuffle_epi8(p16hi, _mm_and_si128(_mm_srli_epi16(xv, 4), mask)));
        const __m128i l16 = _mm_and_si128(x16, mask), h16 = _mm_and_si128(_mm_srli_epi16(x16, 4), mask);
        const __m128i r16[4] = {_mm_shuffle_epi8(log16, l16), _mm_shuffle_epi8(log16, h16),
                                _mm_shuffle_epi8(log16, _mm_shuffle_epi8(mul9, h16)),
                                _mm_shuffle_epi8(log16, _mm_xor_si128(l16, h16))};
        const __m128i v = loadU(t + 16 * grp);
        __m128i al = _mm_and_si128(v, mask);
        __m128i ah = _mm_and_si128(_mm_srli_epi16(v, 4), mask);
        for (int jb = 0; jb < jblocks; jb += 2) {
            __m128i tile[16];
            if (jb + 1 == jblocks) {
                for (int j = 0; j < 16; ++j) {
                    tile[j] = _mm_or_si128(_mm_slli_epi16(ah, 4), al);
                    mulByPoints(al, ah, r, log16, exp16, mask);
                }
                storeU(dst + 16 * jb, _mm_xor_si128(loadU(dst + 16 * jb), transposedRowSum(tile)));
                break;
            }
            __m128i bl = al, bh = ah;
            mulByPoints(bl, bh, r16, log16, exp16, mask);
            __m128i tile2[16];
            for (int j = 0; j < 16; ++j) {
                tile[j] = _mm_or_si128(_mm_slli_epi16(ah, 4), al);
                tile2[j] = _mm_or_si128(_mm_slli_epi16(bh, 4), bl);
                mulByPoints(al, ah, r, log16, exp16, mask);
                mulByPoints(bl, bh, r, log16, exp16, mask);
            }
            storeU(dst + 16 * jb, _mm_xor_si128(loadU(dst + 16 * jb), transposedRowSum(tile)));
            storeU(dst + 16 * jb + 16, _mm_xor_si128(loadU(dst + 16 * jb + 16), transposedRowSum(tile2)));
            al = bl;
            ah = bh;
        }
    }
}

} // namespace rvkec
