// SPDX-License-Identifier: MIT
// Berlekamp-Massey with erasures.
//
// Starting from Lambda = Gamma (the erasure locator, degree rho), L = rho and
// B = x Gamma, each pass j = rho+1 .. n-k takes the discrepancy
// Delta = sum Lambda_i S_(j-i) of the newest syndrome and, when it is not
// zero, moves Lambda to Lambda + Delta B; at a length change (2L <= j+rho-1)
// B becomes Delta^-1 times the old Lambda and L becomes j + rho - L. B is
// then shifted by x. Invariants: Lambda_0 = 1 (B has constant 0),
// deg Lambda <= L <= j - 1 < j, and deg B <= j + rho - L <= n - k at the
// start of pass j, so T always fits the n - k + 1 slots of its area. The
// evaluator is Omega = S Lambda mod x^(n-k+1).
#include "rs/scalar/bm.h"

#include <algorithm>
#include <cstring>

#include "gf/element_arith.h"
#include "rs/scalar/steps.h"

namespace rvkec {

void bmBegin(BMState& s, Poly& lambda, Poly& scratch, int rho)
{
    s.lambda = &lambda;
    s.scratch = &scratch;
    s.b[0] = 0;
    for (int i = 0; i <= lambda.degree; ++i) s.b[i + 1] = lambda.c[i];
    s.bDegree = lambda.degree + 1;
    s.L = rho;
    s.rho = rho;
}

uint8_t bmPass(BMState& s, const Poly& S, int j, const Field& f)
{
    Poly& lambda = *s.lambda;
    Poly& t = *s.scratch;

    uint8_t delta = 0;
    const int top = std::min(lambda.degree, j);
    for (int i = 0; i <= top; ++i) delta ^= gfMul(f, lambda.c[i], S.c[j - i]);

    if (delta != 0) {
        // T := Lambda + Delta B
        const int dt = std::max(lambda.degree, s.bDegree);
        for (int i = 0; i <= dt; ++i) {
            const uint8_t l = i <= lambda.degree ? lambda.c[i] : 0;
            const uint8_t bb = i <= s.bDegree ? gfMul(f, delta, s.b[i]) : 0;
            t.c[i] = l ^ bb;
        }
        t.degree = dt;
        t.degree = normalisedDegree(t);

        if (2 * s.L <= j + s.rho - 1) {
            const uint8_t inv = gfInv(f, delta);
            for (int i = 0; i <= lambda.degree; ++i) s.b[i] = gfMul(f, inv, lambda.c[i]);
            s.bDegree = lambda.degree;
            while (s.bDegree > 0 && s.b[s.bDegree] == 0) --s.bDegree;
            s.L = j + s.rho - s.L;
        }

        std::memcpy(lambda.c, t.c, t.degree + 1);
        lambda.degree = t.degree;
    }

    // B := x B
    std::memmove(s.b + 1, s.b, s.bDegree + 1);
    s.b[0] = 0;
    ++s.bDegree;
    return delta;
}

void bmEvaluator(const Poly& S, const Poly& lambda, Poly& omega, int nk, const Field& f)
{
    const int top = std::min(S.degree + lambda.degree, nk);
    for (int i = 0; i <= top; ++i) {
        uint8_t acc = 0;
        const int lo = std::max(0, i - S.degree);
        const int hi = std::min(i, lambda.degree);
        for (int l = lo; l <= hi; ++l) acc ^= gfMul(f, lambda.c[l], S.c[i - l]);
        omega.c[i] = acc;
    }
    omega.degree = top;
    omega.degree = normalisedDegree(omega);
}

void scalarBerlekampMassey(Poly& lambda, Poly& omega, const Poly& S, int rho, int nk, const Field& f)
{
    BMState s;
    bmBegin(s, lambda, omega, rho);
    for (int j = rho + 1; j <= nk; ++j) bmPass(s, S, j, f);
    bmEvaluator(S, lambda, omega, nk, f);
}

Status scalarDecodeBM(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, uint8_t* work)
{
    const int n = d.n;
    const int nk = d.parity();
    Poly R = workPoly(d, work, n);
    Poly S = workPoly(d, R.c + n, nk + 1);
    Poly omega = workPoly(d, S.c + nk + 1, nk + 1);
    Poly lambda = workPoly(d, omega.c + nk + 1, nk + 1);
    uint8_t* residual = lambda.c + nk + 1;

    loadReceived(codeword, R, n);
    computeSyndromes(R, d.roots, nk, S, d.field);
    if (isClean(S)) return StatusOk;
    saveResidual(S, nk, residual);

    lambda.c[0] = 1;
    lambda.degree = 0;
    if (rho > 0) multiplyErasureFactors(lambda, erasures, rho, d);
    scalarBerlekampMassey(lambda, omega, S, rho, nk, d.field);

    uint8_t* positions = S.c; // the syndromes are no longer needed
    const int found = locateErrata(lambda, positions, rho, rho, d);
    if (found < 0) return StatusUncorrectable;
    return correctAndStore(R, lambda, omega, positions, found, residual, codeword, d);
}

} // namespace rvkec
