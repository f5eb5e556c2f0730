// SPDX-License-Identifier: MIT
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
// from one pass to the next is lane 0 -> Delta's rows of kTowerSplit -> two
// byte shuffles of Q -> XOR -> one-byte shift; Lambda and B follow off it.
//
// x B is a one-byte shift up across the blocks (byte align with the block
// below); the byte that leaves the top block is zero because deg B <= n - k
// < 16 NB. Lambda's degree comes from a zero-byte mask of its blocks at the
// end.

#include <immintrin.h>

#include <bit>

#include "rs/gf256/kernels/bm_passes.h"
#include "rs/gf256/kernels/kernels.h"
#include "rs/gf256/kernels/ops_sse41.h"
#include "rs/gf256/tables/tower_field.h"
#include "rs/gf256/tables/tower_split.h"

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
    const TowerSplit& r = kTowerSplit[c];
    return {loadA(r.lo), loadA(r.hi)};
}

// Lambda, B, P and Q: three blocks each; the blocks past the code's NB
// (for Lambda, B) are zero and stay so.
struct PassState {
    __m128i L[3], B[3], P[3], Q[3];
    uint8_t delta; // Delta of the next pass: P's lane 0
    uint8_t p1;    // P's lane 1
    uint8_t q1;    // Q's lane 1
    int len;
};

// Passes j = from .. to with the first LA blocks of Lambda and B and the
// first PA blocks of P and Q taking part: deg Lambda, deg B <= j < 16 LA,
// and P's lanes up to n - k - j < 16 PA are the ones still read. B's shift
// also fills block LA (when there is one), since the byte that leaves block
// LA - 1 at the last pass of a range is the first one of the next range.
//
// Delta's chain runs in scalars: the next Delta is P's lane 1 plus Delta Q's
// lane 1, a product by the row of Q's lane 1 in kTowerSplit; a new Q's lane 1
// is Delta^-1 times P's lane 1. The vector updates take Delta from it and do
// not feed back into the chain but through P's lane 1, one pass later.
template <int LA, int PA>
inline void passRange(PassState& st, int from, int to, int rho)
{
    const __m128i mask = _mm_set1_epi8(15);
    constexpr int SB = LA < 3 ? LA + 1 : 3; // blocks B's shift touches
    // The range works on local copies, which the compiler keeps in registers.
    __m128i L[LA], B[SB], P[PA], Q[PA];
    for (int k = 0; k < LA; ++k) L[k] = st.L[k];
    for (int k = 0; k < SB; ++k) B[k] = st.B[k];
    for (int k = 0; k < PA; ++k) {
        P[k] = st.P[k];
        Q[k] = st.Q[k];
    }
    uint8_t delta = st.delta, p1 = st.p1, q1 = st.q1;
    int len = st.len;
    for (int j = from; j <= to; ++j) {
        const uint8_t d = delta;
        const uint8_t* rq = kTowerSplit[q1].lo; // lo, then hi
        delta = static_cast<uint8_t>(p1 ^ rq[d & 15] ^ rq[16 + (d >> 4)]);
        const Split t = rowsOf(d); // all zero for Delta = 0: nothing changes
        if (d != 0 && 2 * len <= j + rho - 1) {
            const uint8_t inv = kTowerInverse[d];
            const uint8_t* ri = kTowerSplit[inv].lo;
            const Split ti = rowsOf(inv);
            q1 = static_cast<uint8_t>(ri[p1 & 15] ^ ri[16 + (p1 >> 4)]);
            for (int k = 0; k < PA; ++k) {
                const __m128i q = scaled(ti, P[k], mask);
                P[k] = _mm_xor_si128(P[k], scaled(t, Q[k], mask));
                Q[k] = q;
            }
            for (int k = 0; k < LA; ++k) {
                const __m128i b = scaled(ti, L[k], mask);
                L[k] = _mm_xor_si128(L[k], scaled(t, B[k], mask));
                B[k] = b;
            }
            len = j + rho - len;
        } else {
            for (int k = 0; k < PA; ++k) P[k] = _mm_xor_si128(P[k], scaled(t, Q[k], mask));
            for (int k = 0; k < LA; ++k) L[k] = _mm_xor_si128(L[k], scaled(t, B[k], mask));
        }
        for (int k = 0; k < PA - 1; ++k) P[k] = _mm_alignr_epi8(P[k + 1], P[k], 1);
        P[PA - 1] = _mm_srli_si128(P[PA - 1], 1);
        p1 = static_cast<uint8_t>(_mm_extract_epi8(P[0], 1));
        for (int k = SB - 1; k > 0; --k) B[k] = _mm_alignr_epi8(B[k], B[k - 1], 15);
        B[0] = _mm_slli_si128(B[0], 1);
    }
    for (int k = 0; k < LA; ++k) st.L[k] = L[k];
    for (int k = 0; k < SB; ++k) st.B[k] = B[k];
    for (int k = 0; k < PA; ++k) {
        st.P[k] = P[k];
        st.Q[k] = Q[k];
    }
    st.delta = delta;
    st.p1 = p1;
    st.q1 = q1;
    st.len = len;
}

template <int LA>
inline void passRangeL(PassState& st, int pa, int from, int to, int rho)
{
    switch (pa) {
    case 1: passRange<LA, 1>(st, from, to, rho); break;
    case 2: passRange<LA, 2>(st, from, to, rho); break;
    default: passRange<LA, 3>(st, from, to, rho); break;
    }
}

int passes(uint8_t* Lmem, const uint8_t* rev, int nk, int rho)
{
    const int nb = (nk + 16) >> 4;
    const __m128i zero = _mm_setzero_si128();
    PassState st;
    for (int k = 0; k < 3; ++k) st.L[k] = k < nb ? loadA(Lmem + 16 * k) : zero;
    // B = x L.
    for (int k = 2; k > 0; --k) st.B[k] = _mm_alignr_epi8(st.L[k], st.L[k - 1], 15);
    st.B[0] = _mm_slli_si128(st.L[0], 1);

    // Lambda S from coefficient rho on: Q starts there (B = x Lambda), P one
    // coefficient higher.
    alignas(16) uint8_t s[kBMRegsMaxParity + 1];
    for (int t = 0; t <= nk; ++t) s[t] = rev[nk - t];
    alignas(16) uint8_t ls[16 * 4];
    gf256ProductWindow(ls, Lmem, rho + 1, s, nk + 1, rho, 4);
    for (int k = 0; k < 3; ++k) {
        st.Q[k] = loadA(ls + 16 * k);
        st.P[k] = loadU(ls + 16 * k + 1);
    }
    st.delta = ls[1];
    st.p1 = ls[2];
    st.q1 = ls[1];
    st.len = rho;

    // Ranges of passes with the same block counts: Lambda's grow at j = 16
    // and 32, P's shrink where n - k - j + 1 falls to a multiple of 16.
    for (int j = rho + 1; j <= nk;) {
        const int la = j / 16 + 1 < nb ? j / 16 + 1 : nb;
        const int pa = (nk - j + 16) / 16;
        int to = 16 * la - 1 < nk ? 16 * la - 1 : nk;
        const int pEnd = nk - 16 * (pa - 1); // the last j with pa blocks
        if (pEnd < to) to = pEnd;
        switch (la) {
        case 1: passRangeL<1>(st, pa, j, to, rho); break;
        case 2: passRangeL<2>(st, pa, j, to, rho); break;
        default: passRangeL<3>(st, pa, j, to, rho); break;
        }
        j = to + 1;
    }
    uint64_t nonzero = 0;
    for (int k = 0; k < nb; ++k) {
        _mm_store_si128(reinterpret_cast<__m128i*>(Lmem + 16 * k), st.L[k]);
        const auto z = static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(st.L[k], zero)));
        nonzero |= (~z & 0xFFFFu) << (16 * k);
    }
    return nonzero == 0 ? 0 : static_cast<int>(std::bit_width(nonzero)) - 1;
}

} // namespace

int gf256BMPassesRegs_sse41(uint8_t* L, const uint8_t* rev, int nk, int rho, const uint8_t*, const uint8_t*)
{
    if (rho >= nk) return rho; // no pass
    return passes(L, rev, nk, rho);
}

} // namespace rvkec
