// SPDX-License-Identifier: MIT
// The root values at all 256 points with AVX-512 and the Galois-field
// instructions (two_level.h): the points VE[0..255] and the coefficients are
// mapped into the field of 0x11B (kTowerToGfni), where one instruction forms
// the 64 products of a register of points by a register of values; the
// polynomial is split into its even and odd parts, L(x) = E(x^2) + x O(x^2),
// so two Horner chains in x^2 of half the length run side by side in each of
// the four registers of points, and the values go back by kGfniToTower.
#include "rs/gf256/kernels/gfni_avx512.h"
#include "rs/gf256/kernels/two_level.h"

namespace rvkec {

using namespace gfni_avx512;

void gf256RootValues_avx512(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* /*pointTables*/,
                            const uint8_t* ve)
{
    const __m512i toG = matrix(kTowerToGfni);
    const __m512i back = matrix(kGfniToTower);
    // The coefficients in the field of 0x11B, then zeros up to an even count.
    alignas(64) uint8_t c[256 + 64];
    _mm512_store_si512(reinterpret_cast<__m512i*>(c + ((count + 63) & ~63)), _mm512_setzero_si512());
    for (int i = 0; i < count; i += 64) {
        const int len = count - i < 64 ? count - i : 64;
        const __mmask64 k = len == 64 ? ~__mmask64{0} : (__mmask64{1} << len) - 1;
        _mm512_store_si512(reinterpret_cast<__m512i*>(c + i), affine(_mm512_maskz_loadu_epi8(k, coeffs + i), toG));
    }
    __m512i x[4], x2[4], even[4], odd[4];
    for (int q = 0; q < 4; ++q) {
        x[q] = affine(_mm512_loadu_si512(reinterpret_cast<const __m512i*>(ve + 64 * q)), toG);
        x2[q] = _mm512_gf2p8mul_epi8(x[q], x[q]);
    }
    // Coefficients 2h (even part) and 2h + 1 (odd part), h from the top;
    // past count the masked load left zeros.
    int h = (count - 1) / 2;
    for (int q = 0; q < 4; ++q) {
        even[q] = _mm512_set1_epi8(static_cast<char>(c[2 * h]));
        odd[q] = _mm512_set1_epi8(static_cast<char>(c[2 * h + 1]));
    }
    for (--h; h >= 0; --h) {
        const __m512i ce = _mm512_set1_epi8(static_cast<char>(c[2 * h]));
        const __m512i co = _mm512_set1_epi8(static_cast<char>(c[2 * h + 1]));
        for (int q = 0; q < 4; ++q) {
            even[q] = _mm512_xor_si512(_mm512_gf2p8mul_epi8(even[q], x2[q]), ce);
            odd[q] = _mm512_xor_si512(_mm512_gf2p8mul_epi8(odd[q], x2[q]), co);
        }
    }
    for (int q = 0; q < 4; ++q) {
        const __m512i v = _mm512_xor_si512(even[q], _mm512_gf2p8mul_epi8(odd[q], x[q]));
        _mm512_storeu_si512(reinterpret_cast<__m512i*>(dst + 64 * q), affine(v, back));
    }
}

} // namespace rvkec
