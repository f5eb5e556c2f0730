// SPDX-License-Identifier: MIT
// Syndromes, erasure factors, root search, derivative, Forney's formula and
// the codeword check shared by the scalar decoders.
//
// The codeword check costs (n - k) table look-ups per corrected position:
// the corrected word R + sum e x^p has the syndromes
// S_(j+1) + sum e alpha^((b+j) p), which start from the received word's
// syndromes and are updated as each value is applied. Only a word whose
// updated syndromes all vanish is stored, so a decode that reports success
// always leaves a codeword.
#include "rs/scalar/steps.h"

#include <cstring>

#include "gf/element_arith.h"
#include "rs/common/verdict.h"

namespace rvkec {

void loadReceived(const uint8_t* codeword, Poly& R, int n)
{
    for (int i = 0; i < n; ++i) R.c[i] = codeword[n - 1 - i];
    R.degree = n - 1;
}

void storeReceived(const Poly& R, uint8_t* codeword, int n)
{
    for (int j = 0; j < n; ++j) codeword[j] = R.c[n - 1 - j];
}

namespace {

// Horner's rule at four non-zero points at once: four independent chains,
// so their table look-ups overlap. out[r] = polyEval(f, c, degree, x[r]).
void evaluateAt4(const uint8_t* c, int degree, const uint8_t* x, uint8_t* out, const Field& f)
{
    const unsigned n = f.q - 1;
    unsigned lx[4];
    uint8_t acc[4];
    for (int r = 0; r < 4; ++r) {
        lx[r] = f.log[x[r]];
        acc[r] = c[degree];
    }
    for (int i = degree - 1; i >= 0; --i)
        for (int r = 0; r < 4; ++r) {
            unsigned t = f.log[acc[r]] + lx[r];
            if (t > n) t -= n;
            acc[r] = static_cast<uint8_t>((acc[r] != 0 ? f.exp[t] : 0) ^ c[i]);
        }
    for (int r = 0; r < 4; ++r) out[r] = acc[r];
}

} // namespace

void computeSyndromes(const Poly& R, const uint8_t* roots, int nk, Poly& S, const Field& f)
{
    S.c[0] = 1;
    int j = 1;
    for (; j + 3 <= nk; j += 4) evaluateAt4(R.c, R.degree, roots + j - 1, S.c + j, f);
    for (; j <= nk; ++j) S.c[j] = polyEval(f, R.c, R.degree, roots[j - 1]);
    S.degree = nk;
    S.degree = normalisedDegree(S);
}

void multiplyErasureFactors(Poly& P, const int* erasures, int count, const Decoder& d)
{
    const Field& f = d.field;
    for (int e = 0; e < count; ++e) {
        const uint8_t X = f.exp[d.n - 1 - erasures[e]];
        const int deg = P.degree;
        P.c[deg + 1] = gfMul(f, P.c[deg], X);
        for (int i = deg; i >= 1; --i) P.c[i] ^= gfMul(f, P.c[i - 1], X);
        P.degree = deg + 1;
        P.degree = normalisedDegree(P);
    }
}

int searchRoots(const Poly& locator, uint8_t* positions, const Field& f)
{
    // The points alpha^i in increasing i, four at a time; the search stops
    // at the same point as one point at a time would.
    const int q = static_cast<int>(f.q);
    int found = 0;
    int i = 1;
    for (; i + 3 <= q - 1 && found < locator.degree; i += 4) {
        uint8_t v[4];
        evaluateAt4(locator.c, locator.degree, f.exp + i, v, f);
        for (int r = 0; r < 4 && found < locator.degree; ++r)
            if (v[r] == 0) positions[found++] = static_cast<uint8_t>(q - 1 - (i + r));
    }
    for (; i <= q - 1 && found < locator.degree; ++i)
        if (polyEval(f, locator.c, locator.degree, f.exp[i]) == 0) positions[found++] = static_cast<uint8_t>(q - 1 - i);
    return found;
}

int locateErrata(const Poly& locator, uint8_t* positions, int erased, int rho, const Decoder& d)
{
    const int found = searchRoots(locator, positions, d.field);
    if (!acceptLocated(positions, found, locator.degree, d.n, erased, rho, d.parity())) return -1;
    return found;
}

void polyDerive(Poly& p)
{
    const int deg = p.degree;
    if (deg == 0) {
        p.c[0] = 0;
        return;
    }
    for (int i = 1; i <= deg; i += 2) {
        p.c[i - 1] = p.c[i];
        p.c[i] = 0;
    }
    if (deg % 2 == 0) p.c[deg] = 0;
    p.degree = deg - 1;
    p.degree = normalisedDegree(p);
}

void saveResidual(const Poly& S, int nk, uint8_t* residual) { std::memcpy(residual, S.c + 1, nk); }

void foldValue(uint8_t* residual, int nk, const Field& f, int b, int p, uint8_t e)
{
    const int N = static_cast<int>(f.q) - 1;
    int t = (f.log[e] + b * p) % N;
    for (int j = 0; j < nk; ++j) {
        residual[j] ^= f.exp[t];
        t += p;
        if (t >= N) t -= N;
    }
}

bool correctErrata(Poly& R, const Poly& derivative, const Poly& omega, const uint8_t* positions, int count,
                   const Decoder& d, uint8_t* residual)
{
    const Field& f = d.field;
    const int N = static_cast<int>(f.q) - 1;
    const int b = f.log[d.roots[0]];
    const int c0 = (2 - b) < 0 ? 2 - b + N : 2 - b; // exponent of X^(2-b), in 0 .. N-1
    for (int i = 0; i < count; ++i) {
        const int p = positions[i];
        const uint8_t Y = f.exp[N - p]; // X^-1
        const uint8_t den = polyEval(f, derivative.c, derivative.degree, Y);
        if (den == 0) return false;
        const uint8_t w = polyEval(f, omega.c, omega.degree, Y);
        if (w == 0) continue; // the byte already holds its value
        // e = X^(2-b) * w / den, all through logarithms.
        const int t = (c0 * p + f.log[w] + N - f.log[den]) % N;
        const uint8_t e = f.exp[t];
        R.c[p] ^= e;
        foldValue(residual, d.parity(), f, b, p, e);
    }
    return true;
}

Status correctAndStore(Poly& R, Poly& locator, const Poly& omega, const uint8_t* positions, int count,
                       uint8_t* residual, uint8_t* codeword, const Decoder& d)
{
    polyDerive(locator);
    if (!correctErrata(R, locator, omega, positions, count, d, residual)) return StatusUncorrectable;
    for (int j = 0; j < d.parity(); ++j)
        if (residual[j] != 0) return StatusUncorrectable;
    storeReceived(R, codeword, d.n);
    return StatusOk;
}

} // namespace rvkec
