// SPDX-License-Identifier: MIT
// Building blocks shared by the SSE4.1 kernels: 16-byte loads and stores,
// and products in the tower field GF(16)[y]/(y^2 + y + 9) by nibble shuffle.
// An element's high nibble is its y coefficient, its low nibble the constant.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "rs/gf256/tables/tower_field.h"
#include "rs/gf256/tables/tower_split.h"

namespace rvkec::sse41 {

// Internal linkage: the SSE4.1 and the AVX2 kernel files each compile their
// own copy with their own target flags, and a copy built for AVX2 must never
// stand in for the SSE4.1 one (tests/check_kernel_set_objects.sh).
namespace {

inline __m128i loadA(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i loadU(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void storeA(uint8_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
inline void storeU(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Sum of two GF(16) logarithm vectors modulo 15 (each below 15).
inline __m128i logSum(__m128i a, __m128i b, __m128i fifteen)
{
    const __m128i s = _mm_add_epi8(a, b);
    return _mm_sub_epi8(s, _mm_cmpgt_epi8(s, fifteen));
}

// The two shuffle tables of the product by a constant c (its kTowerSplit
// entry): lo maps a nibble v
// to (c_h v) << 4 | (c_l v), hi to ((c_l + c_h) v) << 4 | (9 c_h v).
struct Split {
    __m128i lo;
    __m128i hi;
};

inline Split splitOf(uint8_t c) { return {loadA(kTowerSplit[c].lo), loadA(kTowerSplit[c].hi)}; }

// (al, ah): 16 elements as low and high nibbles, multiplied lane by lane by
// 16 points given as the log rows of their two nibbles.
inline void mulByPoints(__m128i& al, __m128i& ah, const __m128i* rows, __m128i log16, __m128i exp16,
                        __m128i fifteen)
{
    const __m128i la = _mm_shuffle_epi8(log16, al);
    const __m128i lh = _mm_shuffle_epi8(log16, ah);
    al = _mm_xor_si128(_mm_shuffle_epi8(exp16, logSum(la, rows[0], fifteen)),
                       _mm_shuffle_epi8(exp16, logSum(lh, rows[2], fifteen)));
    ah = _mm_xor_si128(_mm_shuffle_epi8(exp16, logSum(la, rows[1], fifteen)),
                       _mm_shuffle_epi8(exp16, logSum(lh, rows[3], fifteen)));
}

} // namespace

} // namespace rvkec::sse41
