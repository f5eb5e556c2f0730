// SPDX-License-Identifier: MIT
// Building blocks shared by the AVX2 kernels: a 32-byte vector as two
// 16-lane halves (the byte shuffle works within each half), so a table is
// the 16-byte one in both halves and two groups of 16 lanes ride in one
// vector. Only the AVX2 kernel files include this header.
#pragma once

#include <immintrin.h>

namespace rvkec::avx2 {

// The same 16 bytes in both halves.
inline __m256i both(__m128i v) { return _mm256_broadcastsi128_si256(v); }

// lo in the low half, hi in the high half.
inline __m256i pair(__m128i lo, __m128i hi) { return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1); }

// Sum of two GF(16) logarithm vectors modulo 15 (each below 15).
inline __m256i logSum(__m256i a, __m256i b, __m256i fifteen)
{
    const __m256i s = _mm256_add_epi8(a, b);
    return _mm256_sub_epi8(s, _mm256_cmpgt_epi8(s, fifteen));
}

} // namespace rvkec::avx2
