// SPDX-License-Identifier: MIT
// The errata kernel with AVX-512 and the Galois-field instructions
// (errata.h: the method).
#include "rs/gf256/kernels/gfni_avx512.h"

#include <cstring>

#include "rs/gf256/kernels/errata.h"
#include "rs/gf256/kernels/word_syndromes.h"

namespace rvkec {

using namespace gfni_avx512;

namespace {

// The coefficients c[0 .. degree] mapped by m into a frame buffer (zeros up
// to the next 64 bytes).
void mapCoefficients(uint8_t* dst, const uint8_t* c, int degree, __m512i m)
{
    const int count = degree + 1;
    for (int i = 0; i < count; i += 64) {
        const int len = count - i < 64 ? count - i : 64;
        const __mmask64 k = len == 64 ? ~__mmask64{0} : (__mmask64{1} << len) - 1;
        _mm512_store_si512(reinterpret_cast<__m512i*>(dst + i), affine(_mm512_maskz_loadu_epi8(k, c + i), m));
    }
}

// sum_(h <= top) c[h * stride] x^h, Horner's rule.
__m512i horner(const uint8_t* c, int top, int stride, __m512i x)
{
    __m512i acc = _mm512_set1_epi8(static_cast<char>(c[top * stride]));
    for (int h = top - 1; h >= 0; --h)
        acc = _mm512_xor_si512(_mm512_gf2p8mul_epi8(acc, x), _mm512_set1_epi8(static_cast<char>(c[h * stride])));
    return acc;
}

__m512i inverse(__m512i d) // d^254
{
    const __m512i d2 = _mm512_gf2p8mul_epi8(d, d);
    __m512i t = _mm512_gf2p8mul_epi8(d2, d); // d^3
    for (int i = 0; i < 5; ++i) { // d^7, d^15, d^31, d^63, d^127
        t = _mm512_gf2p8mul_epi8(t, t);
        t = _mm512_gf2p8mul_epi8(t, d);
    }
    return _mm512_gf2p8mul_epi8(t, t);
}

} // namespace

bool gf256ErrataValues_avx512(uint8_t* codeword, const ErrataJob& j)
{
    const __m512i toG = matrix(kTowerToGfni);
    const __m256i posBytes =
        _mm256_maskz_loadu_epi8(j.count >= 32 ? ~__mmask32{0} : (__mmask32{1} << j.count) - 1, j.positions);
    const __mmask64 lanes = j.count >= 32 ? __mmask64{0xFFFFFFFFu} : (__mmask64{1} << j.count) - 1;

    // VE[idx] for 64 byte indices: two 128-entry permutations, chosen by bit 7.
    const auto* ve = reinterpret_cast<const __m512i*>(j.vectorExp);
    const __m512i ve0 = _mm512_loadu_si512(ve), ve1 = _mm512_loadu_si512(ve + 1);
    const __m512i ve2 = _mm512_loadu_si512(ve + 2), ve3 = _mm512_loadu_si512(ve + 3);
    auto exp = [&](__m512i idx) {
        const __m512i lo = _mm512_permutex2var_epi8(ve0, idx, ve1);
        const __m512i hi = _mm512_permutex2var_epi8(ve2, idx, ve3);
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(idx), lo, hi);
    };
    const __m512i pos = _mm512_zextsi256_si512(posBytes);
    const __m512i xinv = affine(exp(_mm512_sub_epi8(_mm512_set1_epi8(-1), pos)), toG); // VE[255 - p]
    // (c0 p) mod 255 in 16-bit lanes.
    __m512i e16 = _mm512_mullo_epi16(_mm512_cvtepu8_epi16(posBytes), _mm512_set1_epi16(static_cast<short>(j.c0)));
    const __m512i low = _mm512_set1_epi16(0xFF);
    e16 = _mm512_add_epi16(_mm512_and_si512(e16, low), _mm512_srli_epi16(e16, 8));
    e16 = _mm512_add_epi16(_mm512_and_si512(e16, low), _mm512_srli_epi16(e16, 8));
    e16 = _mm512_min_epu16(e16, _mm512_sub_epi16(e16, low));
    const __m512i power = affine(exp(_mm512_zextsi256_si512(_mm512_cvtepi16_epi8(e16))), toG); // X^(2-b)

    alignas(64) uint8_t omega[256 + 64] = {}, dl[256 + 64] = {};
    mapCoefficients(omega, j.omega, j.oDegree, toG);
    mapCoefficients(dl, j.dLambda, j.dDegree, toG);
    const __m512i x2 = _mm512_gf2p8mul_epi8(xinv, xinv);
    const __m512i d = horner(dl, j.dDegree / 2, 2, x2);
    if (_mm512_mask_testn_epi8_mask(lanes, d, d) != 0) return false; // a repeated root
    __m512i w;
    if (j.oDegree >= 1) {
        // Omega(x) = E(x^2) + x O(x^2): two chains of half the length.
        const int top = j.oDegree;
        omega[top + 1] = 0;
        w = _mm512_xor_si512(horner(omega, top / 2, 2, x2),
                             _mm512_gf2p8mul_epi8(xinv, horner(omega + 1, (top - 1) / 2, 2, x2)));
    } else {
        w = _mm512_set1_epi8(static_cast<char>(omega[0]));
    }
    const __m512i e = _mm512_gf2p8mul_epi8(_mm512_gf2p8mul_epi8(power, w), inverse(d));

    // Back into the field's basis: phi^-1 o kGfniToTower, from the images of
    // the 0x11B bits.
    uint64_t images = 0;
    for (int k = 0; k < 8; ++k) images |= static_cast<uint64_t>(j.fromVector[16 * k]) << (8 * k);
    const __m512i towerToNative = matrixOfImages(_mm512_set1_epi64(static_cast<long long>(images)));
    const __m512i gfniToNative =
        matrixOfImages(affine(_mm512_set1_epi64(static_cast<long long>(kGfniToTowerImages)), towerToNative));
    alignas(64) uint8_t values[64];
    _mm512_store_si512(reinterpret_cast<__m512i*>(values), affine(e, gfniToNative));

    // The corrected copy must be a codeword.
    alignas(64) uint8_t word[256];
    std::memcpy(word, codeword, static_cast<std::size_t>(j.n));
    for (int i = 0; i < j.count; ++i) word[j.n - 1 - j.positions[i]] ^= values[i];
    uint8_t syndromes[256];
    if (gf256WordSyndromes_avx512(syndromes, word, j.n, j.roots, j.parity, j.toVector) != 0) return false;
    for (int i = 0; i < j.count; ++i) codeword[j.n - 1 - j.positions[i]] ^= values[i];
    return true;
}

} // namespace rvkec
