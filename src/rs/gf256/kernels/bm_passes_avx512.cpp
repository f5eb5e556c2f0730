// SPDX-License-Identifier: MIT
// Berlekamp-Massey passes in registers with AVX-512 (bm_passes.h), for
// n - k < 48: the method of bm_passes_sse41.cpp (Lambda, B, P = Lambda S /
// x^j and Q = B S / x^j, the discrepancy's chain in scalars through the
// rows of kTowerSplit), with each of the four in one 64-byte register and
// every product by Delta or Delta^-1 one affine instruction with that
// element's tower matrix (kTowerAffine), so a pass is a few instructions
// whatever n - k.
#include "rs/gf256/kernels/gfni_avx512.h"

#include "rs/gf256/kernels/bm_passes.h"
#include "rs/gf256/kernels/kernels.h"
#include "rs/gf256/tables/tower_split.h"

namespace rvkec {

using namespace gfni_avx512;

int gf256BMPassesRegs_avx512(uint8_t* Lmem, const uint8_t* rev, int nk, int rho, const uint8_t*, const uint8_t*)
{
    if (rho >= nk) return rho; // no pass
    const int m16 = (nk + 16) & ~15;
    const __mmask64 lambdaLanes = (__mmask64{1} << m16) - 1; // m16 <= 48
    const __m512i lanes = _mm512_set_epi64(0x3F3E3D3C3B3A3938ll, 0x3736353433323130ll, 0x2F2E2D2C2B2A2928ll,
                                           0x2726252423222120ll, 0x1F1E1D1C1B1A1918ll, 0x1716151413121110ll,
                                           0x0F0E0D0C0B0A0908ll, 0x0706050403020100ll);
    const __m512i one = _mm512_set1_epi8(1);
    const __m512i below = _mm512_sub_epi8(lanes, one); // lane j takes lane j - 1
    const __m512i above = _mm512_add_epi8(lanes, one); // lane j takes lane j + 1
    __m512i L = _mm512_maskz_loadu_epi8(lambdaLanes, Lmem);
    __m512i B = _mm512_maskz_permutexvar_epi8(~__mmask64{1}, below, L); // B = x Lambda

    // Lambda S from coefficient rho on: Q starts there, P one coefficient higher.
    alignas(16) uint8_t s[kBMRegsMaxParity + 1];
    for (int t = 0; t <= nk; ++t) s[t] = rev[nk - t];
    alignas(64) uint8_t ls[64];
    gf256ProductWindow_avx512(ls, Lmem, rho + 1, s, nk + 1, rho, 4);
    __m512i Q = _mm512_load_si512(reinterpret_cast<const __m512i*>(ls));
    __m512i P = _mm512_maskz_permutexvar_epi8(~(__mmask64{1} << 63), above, Q);
    uint8_t delta = ls[1], p1 = ls[2], q1 = ls[1];
    int len = rho;
    for (int j = rho + 1; j <= nk; ++j) {
        const uint8_t d = delta;
        const uint8_t* rq = kTowerSplit[q1].lo; // lo, then hi
        delta = static_cast<uint8_t>(p1 ^ rq[d & 15] ^ rq[16 + (d >> 4)]);
        const __m512i md = matrix(kTowerAffine[d]); // all zero for Delta = 0: nothing changes
        if (d != 0 && 2 * len <= j + rho - 1) {
            const uint8_t inv = kTowerInverse[d];
            const uint8_t* ri = kTowerSplit[inv].lo;
            q1 = static_cast<uint8_t>(ri[p1 & 15] ^ ri[16 + (p1 >> 4)]);
            const __m512i mi = matrix(kTowerAffine[inv]);
            const __m512i q = affine(P, mi), b = affine(L, mi);
            P = _mm512_xor_si512(P, affine(Q, md));
            L = _mm512_xor_si512(L, affine(B, md));
            Q = q;
            B = b;
            len = j + rho - len;
        } else {
            P = _mm512_xor_si512(P, affine(Q, md));
            L = _mm512_xor_si512(L, affine(B, md));
        }
        P = _mm512_maskz_permutexvar_epi8(~(__mmask64{1} << 63), above, P);
        p1 = static_cast<uint8_t>(_mm_extract_epi8(_mm512_castsi512_si128(P), 1));
        B = _mm512_maskz_permutexvar_epi8(~__mmask64{1}, below, B);
    }
    _mm512_mask_storeu_epi8(Lmem, lambdaLanes, L);
    const __mmask64 nonzero = _mm512_mask_test_epi8_mask(lambdaLanes, L, L);
    return nonzero == 0 ? 0 : 63 - __builtin_clzll(nonzero);
}

} // namespace rvkec
