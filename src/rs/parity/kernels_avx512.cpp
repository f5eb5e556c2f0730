// SPDX-License-Identifier: MIT
// The AVX-512 parity kernel with the Galois-field instructions, for fields
// of 256 elements and up to 64 parity bytes (longer codes and smaller fields
// go to the AVX2 kernel).
//
// The register is one 64-byte vector (lane j = the coefficient of x^j of
// the partial remainder) in the field of 0x11B (gf/gfni_basis.h), where one
// instruction forms 64 products of varying bytes; generator and message are
// mapped there by the field's bit matrix and the parity back by its inverse.
// Sixteen message bytes per step: with the step matrix's rows
// P_i = x^(r+i) mod g(x) (i < 16) in registers, the remainder after a block
// of the message is
//   rem' = x^16 rem mod x^r + sum_i w_i P_i,   w_i = rem_(r-16+i) + M_i,
// M_i the block's coefficient of x^i (block byte 15 - i), so a step is one
// byte permutation for the w_i, sixteen products (for r <= 32 two rows per
// register, eight products) and a tree of XORs. The rows come per call from
// P_0 = g(x) - x^r, P_(i+1) = x P_i mod g(x) and P_(i+4) = x^4 P_i mod g(x).
// Lanes from r on hold values nobody reads: the shifts move lanes up only.
// A message whose length is not a multiple of 16 is taken behind leading
// zeros, which leave the remainder unchanged.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized" // GCC 12's placeholder for undefined lanes
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "gf/gfni_basis.h"
#include "rs/parity/kernels.h"

namespace rvkec {

namespace {

// Kept in a register: clang 14's assembler mis-encodes the one-byte offset
// of a broadcast memory operand of the affine instruction.
__m512i matrixAvx512(uint64_t a)
{
    __m512i m = _mm512_set1_epi64(static_cast<long long>(a));
#ifdef __clang__
    __asm__("" : "+v"(m));
#endif
    return m;
}

__m512i xor3Avx512(__m512i a, __m512i b, __m512i c) { return _mm512_ternarylogic_epi64(a, b, c, 0x96); }

__m512i laneIndexAvx512()
{
    return _mm512_set_epi64(0x3F3E3D3C3B3A3938ll, 0x3736353433323130ll, 0x2F2E2D2C2B2A2928ll, 0x2726252423222120ll,
                            0x1F1E1D1C1B1A1918ll, 0x1716151413121110ll, 0x0F0E0D0C0B0A0908ll, 0x0706050403020100ll);
}

} // namespace

void encodeParity_avx512(const ParityJob& job, int step)
{
    const GfniMaps& maps = kGfniMaps[job.poly & 0xFFu];
    if (job.m != 8 || job.r > 64 || maps.toGfni == 0) {
        encodeParity_avx2(job, step);
        return;
    }
    const int r = job.r;
    const __m512i toG = matrixAvx512(maps.toGfni);
    const __m512i fromG = matrixAvx512(maps.fromGfni);
    const __mmask64 rMask = r == 64 ? ~__mmask64{0} : (__mmask64{1} << r) - 1;
    const __m512i lanes = laneIndexAvx512();

    // The step matrix's rows: P_(i+1) = x P_i mod g, and (from r = 4 on)
    // P_(i+4) = x^4 P_i mod g = x^4 P_i mod x^r + sum_(t<4) P_i[r-4+t] P_t,
    // so P_4, P_8, P_12 form one short chain and the rows between them
    // three chains of single steps side by side.
    __m512i p[16];
    p[0] = _mm512_gf2p8affine_epi64_epi8(_mm512_maskz_loadu_epi8(rMask, job.g), toG, 0);
    {
        const __m512i one = _mm512_set1_epi8(1);
        const __m512i top = _mm512_set1_epi8(static_cast<char>(r - 1));
        const __m512i down = _mm512_sub_epi8(lanes, one); // lane j takes lane j - 1
        const __m512i down4 = _mm512_sub_epi8(lanes, _mm512_set1_epi8(4));
        auto next = [&](__m512i x) {
            const __m512i lead = _mm512_permutexvar_epi8(top, x);
            return _mm512_xor_si512(_mm512_maskz_permutexvar_epi8(~__mmask64{1}, down, x), _mm512_gf2p8mul_epi8(lead, p[0]));
        };
        for (int i = 1; i < 4; ++i) p[i] = next(p[i - 1]);
        if (r >= 4) {
            auto fourth = [&](__m512i x) {
                __m512i t[4];
                for (int u = 0; u < 4; ++u)
                    t[u] = _mm512_gf2p8mul_epi8(_mm512_permutexvar_epi8(_mm512_set1_epi8(static_cast<char>(r - 4 + u)), x), p[u]);
                return xor3Avx512(_mm512_maskz_permutexvar_epi8(~__mmask64{15}, down4, x), _mm512_xor_si512(t[0], t[1]),
                                  _mm512_xor_si512(t[2], t[3]));
            };
            for (int i = 4; i < 16; i += 4) p[i] = fourth(p[i - 4]);
            for (int u = 1; u < 4; ++u)
                for (int i = 4; i < 16; i += 4) p[i + u] = next(p[i + u - 1]);
        } else {
            for (int i = 4; i < 16; ++i) p[i] = next(p[i - 1]);
        }
    }

    // The message behind its leading zeros, in the field of 0x11B.
    const int k = job.k;
    const int blocks = (k + 15) / 16;
    const int pad = 16 * blocks - k;
    alignas(64) uint8_t msg[256 + 64];
    _mm512_store_si512(reinterpret_cast<__m512i*>(msg), _mm512_setzero_si512());
    for (int c = 0; c < k; c += 64) {
        const int len = k - c < 64 ? k - c : 64;
        const __mmask64 mk = len == 64 ? ~__mmask64{0} : (__mmask64{1} << len) - 1;
        _mm512_storeu_si512(reinterpret_cast<__m512i*>(msg + pad + c),
                            _mm512_gf2p8affine_epi64_epi8(_mm512_maskz_loadu_epi8(mk, job.message + c), toG, 0));
    }

    // w: lane i of every 128-bit lane takes rem lane r - 16 + i where that
    // exists, XORed with the block's coefficient of x^i.
    const __m512i wIndex = _mm512_add_epi8(_mm512_and_si512(lanes, _mm512_set1_epi8(15)),
                                           _mm512_set1_epi8(static_cast<char>(r - 16)));
    const uint64_t valid = r >= 16 ? 0xFFFF : (0xFFFFu << (16 - r)) & 0xFFFFu;
    const __mmask64 wMask = valid * 0x0001000100010001ull;
    const __m512i reverse = _mm512_set_epi64(0x0001020304050607ll, 0x08090A0B0C0D0E0Fll, 0x0001020304050607ll,
                                             0x08090A0B0C0D0E0Fll, 0x0001020304050607ll, 0x08090A0B0C0D0E0Fll,
                                             0x0001020304050607ll, 0x08090A0B0C0D0E0Fll);
    __m512i rem = _mm512_setzero_si512();
    if (r <= 32) {
        // Two rows per register: P_2t in lanes 0 .. 31, P_(2t+1) in lanes
        // 32 .. 63, each times its own w (a byte shuffle inside the 128-bit
        // lanes); a step's sum S_b of products has the halves still apart,
        // rem_b = fold(S_b) + x^16 rem_(b-1) with fold(S) = S + S's half
        // swap. Since x^32 rem vanishes mod x^r, the next w needs only
        //   w_i = fold(S_b)[r - 16 + i] + fold(S_(b-1))[r - 32 + i] + M_i,
        // four byte permutations of S_b and S_(b-1), the latter off the
        // loop-carried chain; rem itself is formed once, at the end.
        __m512i pp[8], ctrl[8];
        const __m512i halves = _mm512_set_epi64(0x0101010101010101ll, 0x0101010101010101ll, 0x0101010101010101ll,
                                                0x0101010101010101ll, 0, 0, 0, 0);
        for (int t = 0; t < 8; ++t) {
            pp[t] = _mm512_inserti64x4(p[2 * t], _mm512_castsi512_si256(p[2 * t + 1]), 1);
            ctrl[t] = _mm512_add_epi8(halves, _mm512_set1_epi8(static_cast<char>(2 * t)));
        }
        const __m512i upper = _mm512_set1_epi8(32);
        const __m512i aLo = wIndex, aHi = _mm512_add_epi8(wIndex, upper);
        const __m512i bLo = _mm512_sub_epi8(wIndex, _mm512_set1_epi8(16)), bHi = _mm512_add_epi8(bLo, upper);
        const uint64_t validB = r > 16 ? (0xFFFFu << (32 - r)) & 0xFFFFu : 0;
        const __mmask64 bMask = validB * 0x0001000100010001ull;
        __m512i sum = _mm512_setzero_si512(), older = _mm512_setzero_si512();
        for (int b = 0; b < blocks; ++b) {
            const __m512i block = _mm512_shuffle_epi8(
                _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(msg + 16 * b))), reverse);
            const __m512i early = xor3Avx512(_mm512_maskz_permutexvar_epi8(bMask, bLo, older),
                                             _mm512_maskz_permutexvar_epi8(bMask, bHi, older), block);
            const __m512i w = xor3Avx512(_mm512_maskz_permutexvar_epi8(wMask, aLo, sum),
                                         _mm512_maskz_permutexvar_epi8(wMask, aHi, sum), early);
            __m512i t[8];
            for (int i = 0; i < 8; ++i) t[i] = _mm512_gf2p8mul_epi8(_mm512_shuffle_epi8(w, ctrl[i]), pp[i]);
            older = sum;
            sum = xor3Avx512(xor3Avx512(t[0], t[1], t[2]), xor3Avx512(t[3], t[4], t[5]), _mm512_xor_si512(t[6], t[7]));
        }
        const __m512i last = _mm512_xor_si512(sum, _mm512_shuffle_i64x2(sum, sum, 0x4E));
        const __m512i before = _mm512_xor_si512(older, _mm512_shuffle_i64x2(older, older, 0x4E));
        rem = _mm512_xor_si512(last, _mm512_alignr_epi64(before, _mm512_setzero_si512(), 6));
    } else {
        for (int b = 0; b < blocks; ++b) {
            const __m512i block = _mm512_shuffle_epi8(
                _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(msg + 16 * b))), reverse);
            const __m512i w = _mm512_xor_si512(_mm512_maskz_permutexvar_epi8(wMask, wIndex, rem), block);
            __m512i t[16];
            for (int i = 0; i < 16; ++i)
                t[i] = _mm512_gf2p8mul_epi8(_mm512_shuffle_epi8(w, _mm512_set1_epi8(static_cast<char>(i))), p[i]);
            const __m512i shifted = _mm512_alignr_epi64(rem, _mm512_setzero_si512(), 6); // x^16 rem
            const __m512i a0 = xor3Avx512(t[0], t[1], t[2]);
            const __m512i a1 = xor3Avx512(t[3], t[4], t[5]);
            const __m512i a2 = xor3Avx512(t[6], t[7], t[8]);
            const __m512i a3 = xor3Avx512(t[9], t[10], t[11]);
            const __m512i a4 = xor3Avx512(t[12], t[13], t[14]);
            const __m512i a5 = _mm512_xor_si512(t[15], shifted);
            rem = _mm512_xor_si512(xor3Avx512(a0, a1, a2), xor3Avx512(a3, a4, a5));
        }
    }

    // Highest coefficient first, back in the field's own basis.
    const __m512i order = _mm512_sub_epi8(_mm512_set1_epi8(static_cast<char>(r - 1)), lanes);
    const __m512i parity = _mm512_gf2p8affine_epi64_epi8(_mm512_permutexvar_epi8(order, rem), fromG, 0);
    _mm512_mask_storeu_epi8(job.parity, rMask, parity);
}

} // namespace rvkec
