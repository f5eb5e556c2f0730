// SPDX-License-Identifier: MIT
// The 16-lane byte operations of the small-field decoder in SSE4.1 (the
// SSSE3 byte shuffle for every table look-up). Each operation matches its
// twin in small/lanes_portable.h byte for byte.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace rvkec {

struct SmallLanesSse41 {
    using V = __m128i;

    static V load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static V set1(uint8_t x) { return _mm_set1_epi8(static_cast<char>(x)); }
    static V zero() { return _mm_setzero_si128(); }

    static V shuffle(V table, V idx) { return _mm_shuffle_epi8(table, idx); }
    static V add(V a, V b) { return _mm_add_epi8(a, b); }
    static V sub(V a, V b) { return _mm_sub_epi8(a, b); }
    static V minu(V a, V b) { return _mm_min_epu8(a, b); }
    static V bxor(V a, V b) { return _mm_xor_si128(a, b); }
    static V band(V a, V b) { return _mm_and_si128(a, b); }
    static V bor(V a, V b) { return _mm_or_si128(a, b); }
    static V andnot(V a, V b) { return _mm_andnot_si128(a, b); }
    static V eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }

    static unsigned mask(V v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
    static V up1(V v) { return _mm_slli_si128(v, 1); }
    static V down1(V v) { return _mm_srli_si128(v, 1); }

    static V iota() { return _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    // Controls below 0 (top bit set) yield 0.
    static V shiftUp(V v, int s) { return _mm_shuffle_epi8(v, _mm_sub_epi8(iota(), _mm_set1_epi8(static_cast<char>(s)))); }
    static V shiftDown(V v, int s)
    {
        const V c = _mm_add_epi8(iota(), _mm_set1_epi8(static_cast<char>(s)));
        return _mm_shuffle_epi8(v, _mm_or_si128(c, _mm_cmpgt_epi8(c, _mm_set1_epi8(15))));
    }
    static uint8_t lane0(V v) { return static_cast<uint8_t>(_mm_cvtsi128_si32(v)); }
    static uint8_t lane15(V v) { return static_cast<uint8_t>(_mm_extract_epi8(v, 15)); }

    static uint8_t hxor(V v)
    {
        v = _mm_xor_si128(v, _mm_srli_si128(v, 8));
        v = _mm_xor_si128(v, _mm_srli_si128(v, 4));
        v = _mm_xor_si128(v, _mm_srli_si128(v, 2));
        v = _mm_xor_si128(v, _mm_srli_si128(v, 1));
        return static_cast<uint8_t>(_mm_cvtsi128_si32(v));
    }

    // Eight sums at once: the inputs' lanes are below 16, so two inputs share
    // one vector as the two nibbles of each byte; the four packed vectors
    // are folded by halves (64-bit, 32-bit, 16-bit, 8-bit) into one byte
    // each, and the nibbles are spread into lanes 0..7.
    static V hxor8(const V* v)
    {
        const V w0 = _mm_or_si128(v[0], _mm_slli_epi16(v[1], 4));
        const V w1 = _mm_or_si128(v[2], _mm_slli_epi16(v[3], 4));
        const V w2 = _mm_or_si128(v[4], _mm_slli_epi16(v[5], 4));
        const V w3 = _mm_or_si128(v[6], _mm_slli_epi16(v[7], 4));
        const V u01 = _mm_xor_si128(_mm_unpacklo_epi64(w0, w1), _mm_unpackhi_epi64(w0, w1));
        const V u23 = _mm_xor_si128(_mm_unpacklo_epi64(w2, w3), _mm_unpackhi_epi64(w2, w3));
        const __m128 a = _mm_castsi128_ps(u01), b = _mm_castsi128_ps(u23);
        V x = _mm_xor_si128(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                            _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
        x = _mm_xor_si128(x, _mm_srli_epi32(x, 16));
        x = _mm_xor_si128(x, _mm_srli_epi32(x, 8));
        const V gather = _mm_setr_epi8(0, 4, 8, 12, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128,
                                       -128);
        const V g = _mm_shuffle_epi8(x, gather);
        const V nib = _mm_set1_epi8(0x0F);
        return _mm_unpacklo_epi8(_mm_and_si128(g, nib), _mm_and_si128(_mm_srli_epi16(g, 4), nib));
    }

    static V hxorEach(const V* v, int count)
    {
        const V lo = hxor8(v);
        if (count <= 8) return lo;
        return _mm_unpacklo_epi64(lo, hxor8(v + 8));
    }

    static V loadReversed(const uint8_t* codeword, int n)
    {
        const V last = _mm_sub_epi8(_mm_set1_epi8(static_cast<char>(n - 1)), iota()); // n - 1 - p, negative past n
        if (n >= 8) {
            // Bytes 0..7 and n-8..n-1 (they may overlap): codeword byte
            // n-1-p sits in lane 15-p for p < 8 and in lane n-1-p above.
            uint64_t lo, hi;
            std::memcpy(&lo, codeword, 8);
            std::memcpy(&hi, codeword + n - 8, 8);
            const V v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&lo)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&hi)));
            const V top = _mm_sub_epi8(_mm_set1_epi8(15), iota());
            return _mm_shuffle_epi8(v, _mm_blend_epi16(top, last, 0xF0));
        }
        alignas(16) uint8_t buf[16] = {};
        std::memcpy(buf, codeword, static_cast<size_t>(n));
        return _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(buf)), last);
    }
};

} // namespace rvkec
