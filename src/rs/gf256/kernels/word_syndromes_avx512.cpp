// SPDX-License-Identifier: MIT
// The syndromes from the received word with AVX-512 and the Galois-field
// instructions (word_syndromes.h: the method and the layout).
#include "rs/gf256/kernels/gfni_avx512.h"

#include <cstring>

#include "rs/gf256/kernels/word_syndromes.h"

namespace rvkec {

namespace {

using namespace gfni_avx512;

// Eight syndromes per register, R registers: lanes 8 q + l of register q
// hold beta_(8 q + l) in all eight bytes of 64-bit lane l.
template <int R>
int syndromeGroup(uint8_t* dst, const uint8_t* word, int blocks, const uint8_t* roots, int count, __m512i map,
                  __m512i back)
{
    const __mmask32 rootMask = count >= 32 ? ~__mmask32{0} : (__mmask32{1} << count) - 1;
    const __m512i r = affine(_mm512_zextsi256_si512(_mm256_maskz_loadu_epi8(rootMask, roots)), map);
    __m512i b8[R], b16[R], w[R], acc[R];
    const __m512i one = _mm512_set1_epi8(1);
    for (int q = 0; q < R; ++q) {
        // Lane l of register q: byte 8 q + l of r in all its eight bytes.
        const __m512i spread = _mm512_add_epi8(
            _mm512_set_epi64(0x0707070707070707ll, 0x0606060606060606ll, 0x0505050505050505ll, 0x0404040404040404ll,
                             0x0303030303030303ll, 0x0202020202020202ll, 0x0101010101010101ll, 0),
            _mm512_set1_epi8(static_cast<char>(8 * q)));
        const __m512i b1 = _mm512_permutexvar_epi8(spread, r);
        const __m512i b2 = _mm512_gf2p8mul_epi8(b1, b1);
        const __m512i b4 = _mm512_gf2p8mul_epi8(b2, b2);
        b8[q] = _mm512_gf2p8mul_epi8(b4, b4);
        b16[q] = _mm512_gf2p8mul_epi8(b8[q], b8[q]);
        // Byte i of each lane: beta^(7 - i), from the bits of 7 - i.
        __m512i v = _mm512_mask_mov_epi8(one, 0x5555555555555555ull, b1);
        v = _mm512_mask_gf2p8mul_epi8(v, 0x3333333333333333ull, v, b2);
        w[q] = _mm512_mask_gf2p8mul_epi8(v, 0x0F0F0F0F0F0F0F0Full, v, b4);
        acc[q] = _mm512_setzero_si512();
    }
    int m = 0;
    if (blocks & 1) {
        const __m512i d = broadcastBlock(word);
        for (int q = 0; q < R; ++q) acc[q] = d;
        m = 1;
    }
    for (; m < blocks; m += 2) {
        const __m512i d0 = broadcastBlock(word + 8 * m);
        const __m512i d1 = broadcastBlock(word + 8 * m + 8);
        for (int q = 0; q < R; ++q)
            acc[q] = xor3(_mm512_gf2p8mul_epi8(acc[q], b16[q]), _mm512_gf2p8mul_epi8(d0, b8[q]), d1);
    }
    __m128i s[4];
    for (int q = 0; q < R; ++q) {
        __m512i t = _mm512_gf2p8mul_epi8(acc[q], w[q]);
        t = _mm512_xor_si512(t, _mm512_srli_epi64(t, 32));
        t = _mm512_xor_si512(t, _mm512_srli_epi64(t, 16));
        t = _mm512_xor_si512(t, _mm512_srli_epi64(t, 8));
        s[q] = _mm512_cvtepi64_epi8(t);
    }
    for (int q = R; q < 4; ++q) s[q] = _mm_setzero_si128();
    const __m256i all = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(s[0], s[1])),
                                                _mm_unpacklo_epi64(s[2], s[3]), 1);
    const __m256i tower = _mm512_castsi512_si256(affine(_mm512_castsi256_si512(all), back));
    _mm256_mask_storeu_epi8(dst, rootMask, tower);
    const __mmask32 nonzero = _mm256_mask_test_epi8_mask(rootMask, tower, tower);
    return nonzero == 0 ? 0 : 32 - __builtin_clz(nonzero);
}

} // namespace

int gf256WordSyndromes_avx512(uint8_t* dst, const uint8_t* codeword, int n, const uint8_t* roots, int count,
                              const uint8_t* toVector)
{
    const __m512i map = nativeToGfni(toVector);
    const __m512i back = matrix(kGfniToTower);
    const int blocks = (n + 7) / 8;
    const int pad = 8 * blocks - n;
    // The word in the field of 0x11B behind pad zeros: 8 blocks <= 256 bytes,
    // the last store may reach 63 bytes further.
    alignas(64) uint8_t word[256 + 64];
    _mm512_store_si512(reinterpret_cast<__m512i*>(word), _mm512_setzero_si512());
    for (int c = 0; c < n; c += 64) {
        const int len = n - c < 64 ? n - c : 64;
        const __mmask64 k = len == 64 ? ~__mmask64{0} : (__mmask64{1} << len) - 1;
        const __m512i v = affine(_mm512_maskz_loadu_epi8(k, codeword + c), map);
        _mm512_storeu_si512(reinterpret_cast<__m512i*>(word + pad + c), v);
    }
    int degree = 0;
    for (int g = 0; g < count; g += 32) {
        const int left = count - g;
        int d;
        if (left > 16)
            d = syndromeGroup<4>(dst + g, word, blocks, roots + g, left, map, back);
        else if (left > 8)
            d = syndromeGroup<2>(dst + g, word, blocks, roots + g, left, map, back);
        else
            d = syndromeGroup<1>(dst + g, word, blocks, roots + g, left, map, back);
        if (d != 0) degree = g + d;
    }
    return degree;
}

} // namespace rvkec
