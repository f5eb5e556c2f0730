// SPDX-License-Identifier: MIT
// Basic kernels with AVX-512 and the Galois-field instructions (kernels.h):
// the product window and the product of linear factors, computed in the
// field of 0x11B (kTowerToGfni in, kGfniToTower out), where one instruction
// forms 64 products of varying bytes.
//
// Product window: b is mapped into a zeroed frame buffer (256 zeros in
// front), so the window's 64-lane chunks add a[i] times b read at an offset
// by one unaligned load each, whatever from and i are; a single coefficient
// (the passes' start without erasures) scales b's window read in place.
// Linear factors: four at a time, buf <- buf (1 + e1 x + e2 x^2 + e3 x^3 +
// e4 x^4) with e1 .. e4 the elementary symmetric sums of the four
// multipliers (formed for all groups at once, a group per lane), so the
// serial chain is one step of four shifts, four products and an XOR tree per
// four factors. buf's blocks (at most 48 bytes) fit one register; what the
// shifts move past 16 nb lanes is dropped.
#include "rs/gf256/kernels/gfni_avx512.h"
#include "rs/gf256/kernels/kernels.h"

namespace rvkec {

using namespace gfni_avx512;

namespace {

__mmask64 firstLanes(int count) { return count >= 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1; }

__m512i laneIndex()
{
    return _mm512_set_epi64(0x3F3E3D3C3B3A3938ll, 0x3736353433323130ll, 0x2F2E2D2C2B2A2928ll, 0x2726252423222120ll,
                            0x1F1E1D1C1B1A1918ll, 0x1716151413121110ll, 0x0F0E0D0C0B0A0908ll, 0x0706050403020100ll);
}

} // namespace

void gf256ProductWindow_avx512(uint8_t* dst, const uint8_t* a, int alen, const uint8_t* b, int blen, int from,
                               int blocks)
{
    const __m512i toG = matrix(kTowerToGfni);
    const __m512i back = matrix(kGfniToTower);
    const int lanes = 16 * blocks;
    if (alen == 1) {
        // One coefficient: b's bytes from `from` on (zeros past b), times
        // a[0], read straight from b.
        const __m512i c = affine(_mm512_set1_epi8(static_cast<char>(a[0])), toG);
        for (int q = 0; q < lanes; q += 64) {
            const int inside = blen - from - q;
            const __mmask64 k = inside <= 0 ? 0 : firstLanes(inside < lanes - q ? inside : lanes - q);
            const __m512i v = affine(_mm512_maskz_loadu_epi8(k, b + from + q), toG);
            _mm512_mask_storeu_epi8(dst + q, firstLanes(lanes - q), affine(_mm512_gf2p8mul_epi8(c, v), back));
        }
        return;
    }
    // bb[256 + t] = b[t] in the field of 0x11B, zero elsewhere; the loads
    // reach from index 1 to 256 + 255 + 255 + 63.
    alignas(64) uint8_t bb[832];
    for (int i = 0; i < 832; i += 64) _mm512_store_si512(reinterpret_cast<__m512i*>(bb + i), _mm512_setzero_si512());
    for (int i = 0; i < blen; i += 64)
        _mm512_store_si512(reinterpret_cast<__m512i*>(bb + 256 + i),
                           affine(_mm512_maskz_loadu_epi8(firstLanes(blen - i), b + i), toG));
    alignas(64) uint8_t aa[256];
    for (int i = 0; i < alen; i += 64)
        _mm512_store_si512(reinterpret_cast<__m512i*>(aa + i),
                           affine(_mm512_maskz_loadu_epi8(firstLanes(alen - i), a + i), toG));
    const int chunks = (lanes + 63) / 64;
    __m512i acc[4] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
    const uint8_t* base = bb + 256 + from;
    for (int i = 0; i < alen; ++i) {
        const __m512i c = _mm512_set1_epi8(static_cast<char>(aa[i]));
        for (int q = 0; q < chunks; ++q)
            acc[q] = _mm512_xor_si512(
                acc[q], _mm512_gf2p8mul_epi8(c, _mm512_loadu_si512(reinterpret_cast<const __m512i*>(base + 64 * q - i))));
    }
    for (int q = 0; q < chunks; ++q) _mm512_mask_storeu_epi8(dst + 64 * q, firstLanes(lanes - 64 * q), affine(acc[q], back));
}

void gf256MulLinears_avx512(uint8_t* buf, int nb, const uint8_t* c, int count)
{
    if (count == 0) return;
    const __m512i toG = matrix(kTowerToGfni);
    const __m512i back = matrix(kGfniToTower);
    const __mmask64 blockLanes = firstLanes(16 * nb);
    const int groups = (count + 3) / 4;
    // The multipliers, zero past count (the factor 1): lane 4 g + k holds c_(4g+k).
    alignas(64) uint8_t e[4][64];
    {
        const __m512i m = affine(_mm512_maskz_loadu_epi8(firstLanes(count), c), toG);
        // ck: lane g = multiplier 4 g + k.
        __m512i ck[4];
        for (int k = 0; k < 4; ++k) {
            const __m512i pick = _mm512_add_epi8(_mm512_slli_epi16(_mm512_and_si512(laneIndex(), _mm512_set1_epi8(15)), 2),
                                                 _mm512_set1_epi8(static_cast<char>(k)));
            ck[k] = _mm512_permutexvar_epi8(pick, m);
        }
        const __m512i q1 = _mm512_xor_si512(ck[0], ck[1]), q2 = _mm512_gf2p8mul_epi8(ck[0], ck[1]);
        const __m512i r1 = _mm512_xor_si512(ck[2], ck[3]), r2 = _mm512_gf2p8mul_epi8(ck[2], ck[3]);
        _mm512_store_si512(reinterpret_cast<__m512i*>(e[0]), _mm512_xor_si512(q1, r1));
        _mm512_store_si512(reinterpret_cast<__m512i*>(e[1]), xor3(q2, r2, _mm512_gf2p8mul_epi8(q1, r1)));
        _mm512_store_si512(reinterpret_cast<__m512i*>(e[2]),
                           _mm512_xor_si512(_mm512_gf2p8mul_epi8(q1, r2), _mm512_gf2p8mul_epi8(q2, r1)));
        _mm512_store_si512(reinterpret_cast<__m512i*>(e[3]), _mm512_gf2p8mul_epi8(q2, r2));
    }
    const __m512i lanes = laneIndex();
    const __m512i down1 = _mm512_sub_epi8(lanes, _mm512_set1_epi8(1)), down2 = _mm512_sub_epi8(lanes, _mm512_set1_epi8(2));
    const __m512i down3 = _mm512_sub_epi8(lanes, _mm512_set1_epi8(3)), down4 = _mm512_sub_epi8(lanes, _mm512_set1_epi8(4));
    __m512i v = affine(_mm512_maskz_loadu_epi8(blockLanes, buf), toG);
    for (int g = 0; g < groups; ++g) {
        const __m512i s1 = _mm512_maskz_permutexvar_epi8(~__mmask64{1}, down1, v);
        const __m512i s2 = _mm512_maskz_permutexvar_epi8(~__mmask64{3}, down2, v);
        const __m512i s3 = _mm512_maskz_permutexvar_epi8(~__mmask64{7}, down3, v);
        const __m512i s4 = _mm512_maskz_permutexvar_epi8(~__mmask64{15}, down4, v);
        const __m512i t1 = _mm512_gf2p8mul_epi8(s1, _mm512_set1_epi8(static_cast<char>(e[0][g])));
        const __m512i t2 = _mm512_gf2p8mul_epi8(s2, _mm512_set1_epi8(static_cast<char>(e[1][g])));
        const __m512i t3 = _mm512_gf2p8mul_epi8(s3, _mm512_set1_epi8(static_cast<char>(e[2][g])));
        const __m512i t4 = _mm512_gf2p8mul_epi8(s4, _mm512_set1_epi8(static_cast<char>(e[3][g])));
        v = _mm512_xor_si512(xor3(v, t1, t2), _mm512_xor_si512(t3, t4));
    }
    _mm512_mask_storeu_epi8(buf, blockLanes, affine(v, back));
}

} // namespace rvkec
