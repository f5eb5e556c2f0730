// SPDX-License-Identifier: MIT
// The small-field decoders, written once over a set of 16-lane byte
// operations L (small/lanes_portable.h, small/lanes_sse41.h).
//
// Representation: with N = q - 1 <= 15 and n <= N, a polynomial of the
// decoder (R, S, Lambda, B, Omega, the Euclidean remainders and multipliers,
// all of degree <= n - k + 1 <= 15) is one vector, coefficient i in lane i;
// lanes above the degree are 0. R is held by position: lane p is codeword
// byte n-1-p. Two kinds of products:
//  - by a constant c: one shuffle through row c of the product table;
//  - of two vectors: logs by a shuffle through the log row, a byte sum
//    reduced modulo N by min(t, t - N) (t <= 2N - 1), a shuffle through the
//    exp row, and a mask for the zero factors.
// Values at all points: lane p holds the value at Y_p = alpha^-p, the
// inverse locator of position p, so a zero in lane p is a root naming
// position p; Y_p^l = exp[(-p l) mod N] comes from a static exponent row.
//
// The iterations are those of the general scalar decoders (same length
// rule, same stopping degree, same checks), so the locators, evaluators,
// statuses and bytes are the same; every refusal leaves the codeword alone,
// and only a word whose syndromes all vanish is stored.
#pragma once

#include <bit>
#include <cstdint>

#include "gf/small_fields.h"
#include "rs/common/decoder_view.h"
#include "rs/common/verdict.h"
#include "rs/small/field_rows.h"
#include "rvkec.h"

namespace rvkec::small_detail {

// Exponent rows for N = 3, 7, 15 (index m - 2): times[l][p] = l p mod N and
// negTimes[l][p] = -l p mod N for lanes p < N; lanes p >= N hold 0 and 0x80
// (a shuffle control that yields 0).
struct ExponentRows {
    uint8_t times[16][16];
    uint8_t negTimes[16][16];
};

constexpr ExponentRows buildExponentRows(int m)
{
    ExponentRows r{};
    const int N = (1 << m) - 1;
    for (int l = 0; l < 16; ++l)
        for (int p = 0; p < 16; ++p) {
            r.times[l][p] = static_cast<uint8_t>(p < N ? (l * p) % N : 0);
            r.negTimes[l][p] = static_cast<uint8_t>(p < N ? (N - (l * p) % N) % N : 0x80);
        }
    return r;
}

inline constexpr ExponentRows kExponentRows[3] = {buildExponentRows(2), buildExponentRows(3), buildExponentRows(4)};
static_assert(kExponentRows[2].times[3][7] == 6 && kExponentRows[2].negTimes[3][7] == 9);

// Lane masks: below[k] has lanes 0 .. k-1 set; unit[k] is x^k; odd lanes.
struct LaneRows {
    uint8_t below[17][16];
    uint8_t unit[16][16];
    uint8_t odd[16];
};

constexpr LaneRows buildLaneRows()
{
    LaneRows r{};
    for (int k = 0; k <= 16; ++k)
        for (int i = 0; i < 16; ++i) r.below[k][i] = i < k ? 0xFF : 0;
    for (int k = 0; k < 16; ++k) r.unit[k][k] = 1;
    for (int i = 0; i < 16; ++i) r.odd[i] = (i & 1) ? 0xFF : 0;
    return r;
}

inline constexpr LaneRows kLaneRows = buildLaneRows();

template <class L>
class SmallFieldDecoder {
public:
    using V = typename L::V;

    SmallFieldDecoder(const Decoder& d, const SmallField& sf)
        : n_(d.n), nk_(d.parity()), N_(static_cast<int>(d.field.q) - 1), mul_(sf.mul), inv_(sf.inv), d_(d),
          rows_(kExponentRows[d.field.m - 2])
    {
        const Field& f = d.field;
        loadFieldRows<L>(f, &log_, &exp_);
        nv_ = L::set1(static_cast<uint8_t>(N_));
        for (int j = 0; j < nk_; ++j) rootLog_[j] = f.log[d.roots[j]] & 15;
        const int b = f.log[d.roots[0]];
        c0_ = ((2 - b) < 0 ? 2 - b + N_ : 2 - b) & 15; // exponent of X^(2-b)
    }

    Status decodeBM(const int* erasures, int rho, uint8_t* codeword) const
    {
        const V R = L::loadReversed(codeword, n_);
        const V s = syndromes(R);
        if (isZero(s)) return StatusOk;
        const V S = L::bor(L::up1(s), unit(0));

        // Berlekamp-Massey from Lambda = Gamma, B = x Gamma, L = rho. The
        // discrepancy of pass j is coefficient j of S Lambda, so S Lambda and
        // S B are updated beside Lambda and B, shifted down by j: W = (S
        // Lambda) >> j and U = (S B) >> j, and Delta is lane 0 of W. (B's
        // shift by x and the next pass's shift by one cancel in U.) Lanes
        // for coefficients above n - k are not exact but only ever meet
        // lanes of the same coefficient.
        V lambda = withErasureFactors(unit(0), erasures, rho);
        V B = L::up1(lambda);
        V U = L::shiftDown(withErasureFactors(S, erasures, rho), rho);
        V W = L::down1(U);
        int length = rho;
        for (int j = rho + 1; j <= nk_; ++j) {
            const uint8_t delta = L::lane0(W);
            if (delta != 0) {
                const V scale = row(delta);
                const V nextLambda = L::bxor(lambda, L::shuffle(scale, B));
                const V nextW = L::bxor(W, L::shuffle(scale, U));
                if (2 * length <= j + rho - 1) {
                    const V inverse = row(inv_[delta & 15]);
                    B = L::shuffle(inverse, lambda);
                    U = L::shuffle(inverse, W);
                    length = j + rho - length;
                }
                lambda = nextLambda;
                W = nextW;
            }
            B = L::up1(B);
            W = L::down1(W);
        }

        // Omega = S Lambda mod x^(n-k+1).
        uint8_t lc[16];
        L::store(lc, lambda);
        const int dl = degreeOf(lambda);
        V omega = L::zero();
        V shifted = S;
        for (int l = 0; l <= dl; ++l) {
            omega = L::bxor(omega, L::shuffle(row(lc[l]), shifted));
            shifted = L::up1(shifted);
        }
        omega = L::band(omega, below(nk_ + 1));

        V roots;
        if (!findRoots(lc, dl, rho, rho, &roots)) return StatusUncorrectable;
        return correct(R, lambda, omega, roots, codeword);
    }

    Status decodeEE(const int* erasures, int rho, uint8_t* codeword) const
    {
        const V R = L::loadReversed(codeword, n_);
        const V s = syndromes(R);
        if (isZero(s)) return StatusOk;
        const V S = L::bor(L::up1(s), unit(0));

        // T = S Gamma mod x^(n-k+1); Euclid on x^(n-k+1) and T.
        V dividend = unit(nk_ + 1);
        int degA = nk_ + 1;
        V divisor = L::band(withErasureFactors(S, erasures, rho), below(nk_ + 1));
        int degB = degreeOf(divisor);
        V tPrev = L::zero();
        V tCur = unit(0);
        const int h = (rho + nk_) / 2;
        while (degB > h) {
            // dividend mod divisor, both moved up so that the coefficient
            // being cleared sits in lane 15: each step subtracts u times the
            // monic divisor, u being that coefficient, and moves up by one.
            // The quotient's coefficients u / lead stay off that chain.
            V C = L::shiftUp(divisor, 15 - degB);
            const uint8_t invLead = inv_[L::lane15(C) & 15];
            C = L::shuffle(row(invLead), C);
            const uint8_t* quotientRow = mul_ + 16 * invLead;
            V A = L::shiftUp(dividend, 15 - degA);
            const int dq = degA - degB;
            uint8_t q[16];
            for (int i = dq; i >= 0; --i) {
                const uint8_t u = L::lane15(A);
                q[i] = quotientRow[u & 15];
                A = L::up1(L::bxor(A, L::shuffle(row(u), C)));
            }
            const V remainder = L::shiftDown(A, 16 - degB);

            // t_next = t_prev + q t_cur.
            V tNext = tPrev;
            for (int i = 0; i <= dq; ++i) tNext = L::bxor(tNext, L::shuffle(row(q[i]), L::shiftUp(tCur, i)));

            dividend = divisor;
            degA = degB;
            divisor = remainder;
            degB = degreeOf(remainder);
            tPrev = tCur;
            tCur = tNext;
        }

        uint8_t sc[16];
        L::store(sc, tCur);
        V roots;
        if (!findRoots(sc, degreeOf(tCur), 0, rho, &roots)) return StatusUncorrectable;

        // The erasures join the positions and the locator: sigma Gamma.
        alignas(16) uint8_t erased[16] = {};
        for (int i = 0; i < rho; ++i) erased[n_ - 1 - erasures[i]] = 0xFF;
        const V positions = L::bor(roots, L::load(erased));
        return correct(R, withErasureFactors(tCur, erasures, rho), divisor, positions, codeword);
    }

private:
    // Every table index is masked to four bits, so that even a field record
    // whose tables were overwritten never leads a look-up outside a table.
    V row(uint8_t c) const { return L::load(mul_ + 16 * (c & 15)); }
    V reduce(V t) const { return L::minu(t, L::sub(t, nv_)); }
    static V unit(int k) { return L::load(kLaneRows.unit[k]); }
    static V below(int k) { return L::load(kLaneRows.below[k]); }
    static bool isZero(V v) { return L::mask(L::eq(v, L::zero())) == 0xFFFFu; }

    // The highest lane that is not 0 (0 for the zero vector).
    static int degreeOf(V v)
    {
        const unsigned nz = ~L::mask(L::eq(v, L::zero())) & 0xFFFFu;
        return nz ? 31 - std::countl_zero(nz) : 0;
    }

    // Lane j-1 := S_j = R(root_(j-1)) for j = 1 .. n-k, lanes above 0:
    // the terms R_p root^p of each syndrome across the lanes, then summed.
    V syndromes(V R) const
    {
        const V logR = L::shuffle(log_, R);
        const V zeros = L::eq(R, L::zero());
        V terms[16];
        for (int j = nk_; j < (nk_ <= 8 ? 8 : 16); ++j) terms[j] = L::zero();
        for (int j = 0; j < nk_; ++j) {
            const V e = reduce(L::add(logR, L::load(rows_.times[rootLog_[j]])));
            terms[j] = L::andnot(zeros, L::shuffle(exp_, e));
        }
        return L::hxorEach(terms, nk_);
    }

    // P (1 + X_1 x) ... (1 + X_rho x), X = alpha^(n-1-j) for erasure index j.
    V withErasureFactors(V P, const int* erasures, int rho) const
    {
        for (int i = 0; i < rho; ++i) {
            const uint8_t X = d_.field.exp[n_ - 1 - erasures[i]];
            P = L::bxor(P, L::shuffle(row(X), L::up1(P)));
        }
        return P;
    }

    // Lane p := c(Y_p) for the polynomial with coefficients c[0..degree].
    V valuesAtAll(const uint8_t* c, int degree) const
    {
        V acc = L::zero();
        for (int l = 0; l <= degree; ++l)
            acc = L::bxor(acc, L::shuffle(row(c[l]), L::shuffle(exp_, L::load(rows_.negTimes[l]))));
        return acc;
    }

    // The root search among all N points, then the acceptance rule of
    // rs/common/verdict.h on the roots found (`erased` of the locator's roots are
    // the rho erasures). Sets the lanes of the positions found.
    bool findRoots(const uint8_t* c, int degree, int erased, int rho, V* roots) const
    {
        *roots = L::band(L::eq(valuesAtAll(c, degree), L::zero()), below(N_));
        return acceptLocatedMask(L::mask(*roots), degree, n_, erased, rho, nk_);
    }

    // Forney's formula e = X^(2-b) Omega(Y) / Psi'(Y) at every listed
    // position (X^(2-b), not X^(1-b): scalar/steps.h says why; a vanishing
    // derivative refuses the word), then the check
    // that the corrected word is a codeword, then the store of the bytes
    // that change.
    Status correct(V R, V psi, V omega, V positions, uint8_t* codeword) const
    {
        const V deriv = L::down1(L::band(psi, L::load(kLaneRows.odd)));
        uint8_t dc[16], oc[16];
        L::store(dc, deriv);
        L::store(oc, omega);
        const V den = valuesAtAll(dc, degreeOf(deriv));
        const V w = valuesAtAll(oc, degreeOf(omega));
        if (L::mask(L::band(positions, L::eq(den, L::zero()))) != 0) return StatusUncorrectable;
        V t = reduce(L::add(L::load(rows_.times[c0_]), L::shuffle(log_, w)));
        t = reduce(L::add(t, L::sub(nv_, L::shuffle(log_, den))));
        const V e = L::andnot(L::eq(w, L::zero()), L::band(positions, L::shuffle(exp_, t)));
        const V fixed = L::bxor(R, e);
        if (!isZero(syndromes(fixed))) return StatusUncorrectable;

        uint8_t out[16];
        L::store(out, fixed);
        unsigned changed = ~L::mask(L::eq(e, L::zero())) & 0xFFFFu;
        while (changed) {
            const int p = std::countr_zero(changed);
            codeword[n_ - 1 - p] = out[p];
            changed &= changed - 1;
        }
        return StatusOk;
    }

    int n_, nk_, N_;
    const uint8_t* mul_;
    const uint8_t* inv_;
    const Decoder& d_;
    const ExponentRows& rows_;
    V log_, exp_, nv_;
    uint8_t rootLog_[16];
    int c0_;
};

} // namespace rvkec::small_detail
