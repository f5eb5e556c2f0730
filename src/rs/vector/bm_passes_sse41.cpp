// Berlekamp-Massey passes with everything in registers (bm_passes.h), for
// n - k < 48: Lambda and B in NB = ceil((n - k + 1) / 16) blocks each.
//
// The discrepancy needs no dot product: besides Lambda and B the passes carry
// the products with the syndromes from the current pass on,
//   P = (Lambda S) / x^j,   Q = (B S) / x^j   (coefficients j, j + 1, ...),
// in NP = ceil((n - k) / 16) blocks, so Delta_j is P's lane 0. The updates
// follow Lambda's and B's linearly: T = Lambda + Delta B gives P + Delta Q; a
// new B = Delta^-1 Lambda gives Q = Delta^-1 P; B = x B leaves Q as it is
// (x B S / x^(j+1) = B S / x^j), and the next pass's P is P + Delta Q moved
// down one lane. P's lanes past n - k - j hold coefficients above n - k,
// which move down but never reach lane 0 before the passes end. So the chain
// from one pass to the next is lane 0 -> Delta's rows of kTowerScale -> two
// byte shuffles of Q -> XOR -> one-byte shift; Lambda and B follow off it.
//
// x B is a one-byte shift up across the blocks (byte align with the block
// below); the byte that leaves the top block is zero because deg B <= n - k
// < 16 NB. Lambda's degree comes from a zero-byte mask of its blocks at the
// end.
#if defined(RVKEC_USE_SSE41)

#include <immintrin.h>

#include <bit>

#include "rs/vector/bm_passes.h"
#include "rs/vector/kernels.h"
#include "rs/vector/scale_tables.h"
#include "rs/vector/sse41_ops.h"
#include "rs/vector/tower_field.h"

namespace rvkec {

namespace {

using namespace sse41;

inline __m128i scaled(const Split& t, __m128i v, __m128i mask)
{
    return _mm_xor_si128(_mm_shuffle_epi8(t.lo, _mm_and_si128(v, mask)),
                         _mm_shuffle_epi8(t.hi, _mm_and_si128(_mm_srli_epi16(v, 4), mask)));
}

inline Split rowsOf(uint8_t c)
{
    const TowerScaleRows& r = kTowerScale[c];
    return {loadA(r.lo), loadA(r.hi)};
}

template <int NB, int NP>
int passes(uint8_t* Lmem, const uint8_t* rev, int nk, int rho)
{
    const __m128i mask = _mm_set1_epi8(15);
    const __m128i zero = _mm_setzero_si128();

    __m128i L[NB], B[NB];
    for (int k = 0; k < NB; ++k) L[k] = loadA(Lmem + 16 * k);
    // B = x L.
    for (int k = NB - 1; k > 0; --k) B[k] = _mm_alignr_epi8(L[k], L[k - 1], 15);
    B[0] = _mm_slli_si128(L[0], 1);

    // Lambda S from coefficient rho on: Q starts there (B = x Lambda), P one
    // coefficient higher.
    alignas(16) uint8_t s[kBMRegsMaxParity + 1];
    for (int t = 0; t <= nk; ++t) s[t] = rev[nk - t];
    alignas(16) uint8_t ls[16 * (NP + 1)];
    VecProductWindow(ls, Lmem, rho + 1, s, nk + 1, rho, NP + 1);
    __m128i P[NP], Q[NP];
    for (int k = 0; k < NP; ++k) {
        Q[k] = loadA(ls + 16 * k);
        P[k] = loadU(ls + 16 * k + 1);
    }

    int len = rho;
    unsigned any = 0;
    for (int j = rho + 1; j <= nk; ++j) {
        const auto delta = static_cast<uint8_t>(_mm_cvtsi128_si32(P[0]));
        any |= delta;
        const Split t = rowsOf(delta); // all zero for Delta = 0: nothing changes
        if (delta != 0 && 2 * len <= j + rho - 1) {
            const Split ti = rowsOf(kTowerInverse[delta]);
            for (int k = 0; k < NP; ++k) {
                const __m128i q = scaled(ti, P[k], mask);
                P[k] = _mm_xor_si128(P[k], scaled(t, Q[k], mask));
                Q[k] = q;
            }
            for (int k = 0; k < NB; ++k) {
                const __m128i b = scaled(ti, L[k], mask);
                L[k] = _mm_xor_si128(L[k], scaled(t, B[k], mask));
                B[k] = b;
            }
            len = j + rho - len;
        } else {
            for (int k = 0; k < NP; ++k) P[k] = _mm_xor_si128(P[k], scaled(t, Q[k], mask));
            for (int k = 0; k < NB; ++k) L[k] = _mm_xor_si128(L[k], scaled(t, B[k], mask));
        }
        for (int k = 0; k < NP - 1; ++k) P[k] = _mm_alignr_epi8(P[k + 1], P[k], 1);
        P[NP - 1] = _mm_srli_si128(P[NP - 1], 1);
        for (int k = NB - 1; k > 0; --k) B[k] = _mm_alignr_epi8(B[k], B[k - 1], 15);
        B[0] = _mm_slli_si128(B[0], 1);
    }
    uint64_t nonzero = 0;
    for (int k = 0; k < NB; ++k) {
        _mm_store_si128(reinterpret_cast<__m128i*>(Lmem + 16 * k), L[k]);
        const auto z = static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(L[k], zero)));
        nonzero |= (~z & 0xFFFFu) << (16 * k);
    }
    // Without a single update Lambda is the one it came in with.
    if (any == 0) return rho;
    return nonzero == 0 ? 0 : static_cast<int>(std::bit_width(nonzero)) - 1;
}

} // namespace

int VecBMPassesRegs_sse41(uint8_t* L, const uint8_t* rev, int nk, int rho, const uint8_t*, const uint8_t*)
{
    if (rho >= nk) return rho; // no pass
    switch (nk >> 4) {
    case 0: return passes<1, 1>(L, rev, nk, rho);
    case 1: return nk == 16 ? passes<2, 1>(L, rev, nk, rho) : passes<2, 2>(L, rev, nk, rho);
    default: return nk == 32 ? passes<3, 2>(L, rev, nk, rho) : passes<3, 3>(L, rev, nk, rho);
    }
}

} // namespace rvkec

#endif // RVKEC_USE_SSE41
