// SPDX-License-Identifier: MIT
// SSE4.1 versions of the nibble-table maps (nibble_map.h). The reversed load
// takes 16 bytes from the end of the source per step, reverses them with one
// byte shuffle and maps them; the head of the source (n mod 16 bytes) comes
// from its first 16 bytes by one shuffle that also clears the lanes past it
// (a source shorter than 16 bytes is staged in a zeroed block), so nothing
// outside the source is read.

#include <immintrin.h>

#include <cstring>

#include "rs/gf256/kernels/kernels.h"
#include "rs/gf256/kernels/nibble_map.h"
#include "rs/gf256/kernels/ops_sse41.h"

namespace rvkec {

namespace {

using namespace sse41;

inline __m128i mapped(__m128i v, __m128i lo, __m128i hi, __m128i mask)
{
    return _mm_xor_si128(_mm_shuffle_epi8(lo, _mm_and_si128(v, mask)),
                         _mm_shuffle_epi8(hi, _mm_and_si128(_mm_srli_epi16(v, 4), mask)));
}

} // namespace

void gf256MapNibbles_sse41(uint8_t* dst, const uint8_t* src, int len, const NibbleMap& m)
{
    const __m128i mask = _mm_set1_epi8(15);
    const __m128i lo = loadA(m.t), hi = loadA(m.t + 16);
    const int blocks = gf256Blocks(len);
    for (int b = 0; b < blocks; ++b)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * b), mapped(loadU(src + 16 * b), lo, hi, mask));
}

void gf256LoadReversed_sse41(uint8_t* dst, const uint8_t* src, int n, const NibbleMap& m)
{
    const __m128i mask = _mm_set1_epi8(15);
    const __m128i lo = loadA(m.t), hi = loadA(m.t + 16);
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const int full = n >> 4, rest = n & 15;
    for (int q = 0; q < full; ++q) {
        const __m128i v = _mm_shuffle_epi8(loadU(src + n - 16 - 16 * q), reverse);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + 16 * q), mapped(v, lo, hi, mask));
    }
    if (rest != 0 && n >= 16) {
        // The head from the first 16 bytes: the shuffle reverses its rest
        // bytes and zeroes the lanes past them (control bytes with the top
        // bit set), so nothing outside the word is read.
        alignas(16) static constexpr uint8_t kHead[32] = {15,   14,   13,   12,   11,   10,   9,    8,
                                                          7,    6,    5,    4,    3,    2,    1,    0,
                                                          0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                                          0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
        const __m128i v = _mm_shuffle_epi8(loadU(src), loadU(kHead + 16 - rest));
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + 16 * full), mapped(v, lo, hi, mask));
    } else if (rest != 0) {
        alignas(16) uint8_t head[16] = {};
        std::memcpy(head + 16 - rest, src, static_cast<std::size_t>(rest));
        const __m128i v = _mm_shuffle_epi8(loadA(head), reverse);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + 16 * full), mapped(v, lo, hi, mask));
    }
}

} // namespace rvkec
