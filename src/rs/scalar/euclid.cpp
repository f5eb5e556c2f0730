// SPDX-License-Identifier: MIT
// The extended Euclidean algorithm for the key equation
// sigma(x) T(x) = Omega(x) mod x^(n-k+1), T = S Gamma mod x^(n-k+1).
//
// With r_-1 = x^(n-k+1), r_0 = T and r_i = r_(i-2) mod r_(i-1), the
// multipliers t_i = t_(i-2) + q_i t_(i-1) (t_-1 = 0, t_0 = 1) satisfy
// deg t_i = (n-k+1) - deg r_(i-1). The loop stops at the first remainder of
// degree at most h = (rho + n - k) / 2, so deg sigma <= n - k - h and
// sigma Gamma (degree deg sigma + rho <= n - k) fits sigma's n - k + 1 slots.
// Every divisor has degree > h >= 0, so its leading coefficient is not zero.
#include "rs/scalar/euclid.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "gf/element_arith.h"
#include "rs/scalar/steps.h"

namespace rvkec {

namespace {

// a := a mod b in place, quotient into q; b has degree >= 1, deg a >= deg b.
void divideInPlace(Poly& a, const Poly& b, Poly& q, const Field& f)
{
    const int db = b.degree;
    const int dq = a.degree - db;
    const uint8_t lead = b.c[db];
    for (int i = dq; i >= 0; --i) {
        const uint8_t u = a.c[i + db];
        if (u == 0) {
            q.c[i] = 0;
            continue;
        }
        const uint8_t qi = gfDiv(f, u, lead);
        q.c[i] = qi;
        for (int l = 0; l <= db; ++l) a.c[i + l] ^= gfMul(f, qi, b.c[l]);
    }
    q.degree = dq;
    a.degree = db - 1;
    a.degree = normalisedDegree(a);
}

} // namespace

void scalarEuclid(Poly& a, Poly& b, Poly& sigma, Poly& omega, int h, const Field& f)
{
    uint8_t slots[3][256];
    Poly tPrev{256, 0, a.field, slots[0]};
    Poly tCur{256, 0, a.field, slots[1]};
    Poly tNext{256, 0, a.field, slots[2]};
    tPrev.c[0] = 0;
    tCur.c[0] = 1;

    Poly* dividend = &a;
    Poly* divisor = &b;
    Poly* prev = &tPrev;
    Poly* cur = &tCur;
    Poly* next = &tNext;
    while (divisor->degree > h) {
        divideInPlace(*dividend, *divisor, sigma, f);

        // next := prev + quotient * cur
        const int dp = sigma.degree + cur->degree;
        std::memset(next->c, 0, dp + 1);
        for (int i = 0; i <= sigma.degree; ++i) {
            if (sigma.c[i] == 0) continue;
            for (int l = 0; l <= cur->degree; ++l) next->c[i + l] ^= gfMul(f, sigma.c[i], cur->c[l]);
        }
        for (int i = 0; i <= prev->degree; ++i) next->c[i] ^= prev->c[i];
        next->degree = std::max(dp, prev->degree);
        next->degree = normalisedDegree(*next);

        std::swap(dividend, divisor); // the remainder becomes the divisor
        Poly* spent = prev;
        prev = cur;
        cur = next;
        next = spent;
    }

    std::memcpy(sigma.c, cur->c, cur->degree + 1);
    sigma.degree = cur->degree;
    sigma.degree = normalisedDegree(sigma);
    std::memcpy(omega.c, divisor->c, divisor->degree + 1);
    omega.degree = divisor->degree;
    omega.degree = normalisedDegree(omega);
}

Status scalarDecodeEE(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, uint8_t* work)
{
    const int n = d.n;
    const int nk = d.parity();
    Poly R = workPoly(d, work, n);
    Poly S = workPoly(d, R.c + n, rho + nk + 1);
    Poly omega = workPoly(d, S.c + rho + nk + 1, nk + 1);
    Poly sigma = workPoly(d, omega.c + nk + 1, nk + 1);
    Poly A = workPoly(d, sigma.c + nk + 1, nk + 2);
    uint8_t* residual = A.c + nk + 2;

    loadReceived(codeword, R, n);
    computeSyndromes(R, d.roots, nk, S, d.field);
    if (isClean(S)) return StatusOk;
    saveResidual(S, nk, residual);

    // T := S Gamma mod x^(nk+1), in S's area.
    if (rho > 0) {
        multiplyErasureFactors(S, erasures, rho, d);
        if (S.degree > nk) S.degree = nk;
        S.degree = normalisedDegree(S);
    }

    std::memset(A.c, 0, nk + 1);
    A.c[nk + 1] = 1;
    A.degree = nk + 1;
    scalarEuclid(A, S, sigma, omega, (rho + nk) / 2, d.field);

    uint8_t* positions = S.c; // both remainder areas are free again
    const int found = locateErrata(sigma, positions, 0, rho, d);
    if (found < 0) return StatusUncorrectable;

    // The erasures join the positions and the locator: sigma Gamma.
    for (int i = 0; i < rho; ++i) positions[found + i] = static_cast<uint8_t>(n - 1 - erasures[i]);
    if (rho > 0) multiplyErasureFactors(sigma, erasures, rho, d);
    return correctAndStore(R, sigma, omega, positions, found + rho, residual, codeword, d);
}

} // namespace rvkec
