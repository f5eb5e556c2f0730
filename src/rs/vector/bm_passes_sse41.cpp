// Berlekamp-Massey passes with Lambda and B in registers (bm_passes.h), for
// n - k < 48: NB = ceil((n - k + 1) / 16) blocks each. x B is a one-byte
// shift across the blocks (byte align with the block below); the byte that
// leaves the top block is zero because deg B <= n - k < 16 NB. Lambda's
// degree after an update comes from a zero-byte mask of its blocks.
#if defined(RVKEC_USE_SSE41)

#include <immintrin.h>

#include <bit>

#include "rs/vector/bm_passes.h"
#include "rs/vector/tower_field.h"
#include "rs/vector/sse41_ops.h"

namespace rvkec {

namespace {

using namespace sse41;

inline __m128i scaled(const Split& t, __m128i v, __m128i mask)
{
    return _mm_xor_si128(_mm_shuffle_epi8(t.lo, _mm_and_si128(v, mask)),
                         _mm_shuffle_epi8(t.hi, _mm_and_si128(_mm_srli_epi16(v, 4), mask)));
}

template <int NB>
int passes(uint8_t* Lmem, const uint8_t* rev, int nk, int rho, const uint8_t* ve, const uint8_t* vl)
{
    const Gf16Tables& g = kGf16Tables;
    const __m128i mask = _mm_set1_epi8(15);
    const __m128i log16 = loadA(g.log16);
    const __m128i exp16 = loadA(g.exp16);
    const __m128i mul9 = loadA(g.mul16[kTowerNine]);
    const __m128i zero = _mm_setzero_si128();

    __m128i L[NB], B[NB];
    for (int k = 0; k < NB; ++k) L[k] = loadA(Lmem + 16 * k);
    // B = x L.
    for (int k = NB - 1; k > 0; --k) B[k] = _mm_alignr_epi8(L[k], L[k - 1], 15);
    B[0] = _mm_slli_si128(L[0], 1);
    int dL = rho;
    int len = rho;

    for (int j = rho + 1; j <= nk; ++j) {
        // Delta = sum L_i S_(j-i): the blocks of L times the window of rev.
        const uint8_t* w = rev + nk - j;
        __m128i sl = zero, sh = zero;
        const int used = (dL >> 4) + 1;
        for (int k = 0; k < NB; ++k) {
            if (k >= used) break;
            const __m128i vb = loadU(w + 16 * k);
            const __m128i bl = _mm_and_si128(vb, mask), bh = _mm_and_si128(_mm_srli_epi16(vb, 4), mask);
            const __m128i la = _mm_shuffle_epi8(log16, _mm_and_si128(L[k], mask));
            const __m128i lh = _mm_shuffle_epi8(log16, _mm_and_si128(_mm_srli_epi16(L[k], 4), mask));
            const __m128i r0 = _mm_shuffle_epi8(log16, bl), r1 = _mm_shuffle_epi8(log16, bh);
            const __m128i r2 = _mm_shuffle_epi8(log16, _mm_shuffle_epi8(mul9, bh));
            const __m128i r3 = _mm_shuffle_epi8(log16, _mm_xor_si128(bl, bh));
            sl = _mm_xor_si128(sl, _mm_xor_si128(_mm_shuffle_epi8(exp16, logSum(la, r0, mask)),
                                                 _mm_shuffle_epi8(exp16, logSum(lh, r2, mask))));
            sh = _mm_xor_si128(sh, _mm_xor_si128(_mm_shuffle_epi8(exp16, logSum(la, r1, mask)),
                                                 _mm_shuffle_epi8(exp16, logSum(lh, r3, mask))));
        }
        __m128i v = _mm_or_si128(_mm_slli_epi16(sh, 4), sl);
        v = _mm_xor_si128(v, _mm_srli_si128(v, 8));
        v = _mm_xor_si128(v, _mm_srli_si128(v, 4));
        v = _mm_xor_si128(v, _mm_srli_si128(v, 2));
        v = _mm_xor_si128(v, _mm_srli_si128(v, 1));
        const auto delta = static_cast<uint8_t>(_mm_cvtsi128_si32(v));

        if (delta != 0) {
            const Split t = splitOf(delta);
            __m128i T[NB];
            for (int k = 0; k < NB; ++k) T[k] = _mm_xor_si128(L[k], scaled(t, B[k], mask));
            if (2 * len <= j + rho - 1) {
                const Split ti = splitOf(ve[255 - vl[delta]]);
                for (int k = 0; k < NB; ++k) B[k] = scaled(ti, L[k], mask);
                len = j + rho - len;
            }
            uint64_t nonzero = 0;
            for (int k = 0; k < NB; ++k) {
                L[k] = T[k];
                const auto z = static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(T[k], zero)));
                nonzero |= (~z & 0xFFFFu) << (16 * k);
            }
            dL = nonzero == 0 ? 0 : static_cast<int>(std::bit_width(nonzero)) - 1;
        }
        for (int k = NB - 1; k > 0; --k) B[k] = _mm_alignr_epi8(B[k], B[k - 1], 15);
        B[0] = _mm_slli_si128(B[0], 1);
    }
    for (int k = 0; k < NB; ++k) _mm_store_si128(reinterpret_cast<__m128i*>(Lmem + 16 * k), L[k]);
    return dL;
}

} // namespace

int VecBMPassesRegs_sse41(uint8_t* L, const uint8_t* rev, int nk, int rho, const uint8_t* ve, const uint8_t* vl)
{
    switch ((nk + 16) >> 4) {
    case 1: return passes<1>(L, rev, nk, rho, ve, vl);
    case 2: return passes<2>(L, rev, nk, rho, ve, vl);
    default: return passes<3>(L, rev, nk, rho, ve, vl);
    }
}

} // namespace rvkec

#endif // RVKEC_USE_SSE41
