// SPDX-License-Identifier: MIT
// The steps that both scalar decoders share around their key-equation
// solvers: loading and storing the received word, syndromes, the clean test,
// erasure factors, the root search with the acceptance rule, the formal derivative,
// Forney's formula, and the check that a corrected word is a codeword.
//
// Conventions (every decoding path keeps them):
//  - R holds codeword byte n-1-i as its coefficient i; a position p is a
//    power of x in R (codeword byte n-1-p), with locator X = alpha^p.
//  - S(x) = 1 + S_1 x + ... + S_(n-k) x^(n-k), S_j = R(root_(j-1)), where
//    root_i = r alpha^i = alpha^(b+i).
//  - An errata locator has the roots X^-1 of its positions; with values e,
//    S_j = sum e X^(b+j-1), so e = X^(2-b) Omega(X^-1) / Lambda'(X^-1).
//    The textbook has X^(1-b) there because its syndrome polynomial starts
//    with S_1 (S_1 + S_2 x + ...) and its Omega = Lambda S_tb mod x^(n-k).
//    Here S starts with 1, S = 1 + x S_tb, so Omega = Lambda + x Omega_tb,
//    and at a root X^-1 of Lambda that is X^-1 Omega_tb(X^-1): one more
//    factor X. Every path uses this S and this formula; the exponent
//    1 - b would make every errata value wrong by the factor X.
//  - Working polynomials are Poly views whose coefficients live in the
//    caller's work buffer; every routine reads coefficients only up to the
//    degree field, so bytes above it may be stale.
#pragma once

#include <cstdint>

#include "poly/view_arith.h"
#include "poly/poly_record.h"
#include "rs/common/decoder_view.h"
#include "rvkec.h"

namespace rvkec {

// A view on capacity slots at c, degree 0.
inline Poly workPoly(const Decoder& d, uint8_t* c, int capacity) { return Poly{capacity, 0, d.fieldRec, c}; }

// Horner's rule from coefficient `degree` down to 0, at the point x.
inline uint8_t polyEval(const Field& f, const uint8_t* c, int degree, uint8_t x)
{
    uint8_t acc = c[degree];
    if (x == 0) return c[0];
    const unsigned n = f.q - 1;
    const unsigned lx = f.log[x];
    for (int i = degree - 1; i >= 0; --i) {
        if (acc != 0) {
            unsigned t = f.log[acc] + lx;
            if (t > n) t -= n;
            acc = f.exp[t];
        }
        acc ^= c[i];
    }
    return acc;
}

// R := the codeword, byte order reversed; R's degree is n - 1.
void loadReceived(const uint8_t* codeword, Poly& R, int n);

// The codeword := R, byte order reversed.
void storeReceived(const Poly& R, uint8_t* codeword, int n);

// S := 1 + R(root_0) x + ... + R(root_(nk-1)) x^nk (all nk + 1 slots written).
void computeSyndromes(const Poly& R, const uint8_t* roots, int nk, Poly& S, const Field& f);

// True when every syndrome is zero: S = 1.
inline bool isClean(const Poly& S) { return S.degree == 0 && S.c[0] == 1; }

// P := P * (1 + X_1 x) ... (1 + X_count x), X_i = alpha^(n-1-j_i) for the
// listed codeword indices j_i (each in 0 .. n-1). P needs count more slots.
void multiplyErasureFactors(Poly& P, const int* erasures, int count, const Decoder& d);

// Appends the positions q-1-i of the roots alpha^i of the locator, i = 1, 2,
// ..., stopping once it has found as many as the locator's degree. Returns
// their number.
int searchRoots(const Poly& locator, uint8_t* positions, const Field& f);

// The root search, then the acceptance rule of rs/common/verdict.h on what it
// found (`erased` of the locator's roots are the rho erasures). Returns the
// number of positions, or -1 when the decode is to be refused.
int locateErrata(const Poly& locator, uint8_t* positions, int erased, int rho, const Decoder& d);

// P := P', the formal derivative (odd-degree terms shifted down by one). A
// constant becomes the zero polynomial.
void polyDerive(Poly& p);

// The received word's syndromes S_1 .. S_(n-k), kept to verify the result.
void saveResidual(const Poly& S, int nk, uint8_t* residual);

// residual[j] += e alpha^((b+j) p) for j = 0 .. nk-1: the change that the
// value e (not zero) at position p makes to the syndromes, b = log r.
void foldValue(uint8_t* residual, int nk, const Field& f, int b, int p, uint8_t e);

// Adds to R each errata value e at its position (Forney's formula with the
// factor X^(2-b)) and folds e X^(b+j) into residual[j] for every j, so that
// residual ends as the syndromes of the corrected word. False, with R only
// partly corrected, at a position where the derivative vanishes (a double
// root of the errata locator).
bool correctErrata(Poly& R, const Poly& derivative, const Poly& omega, const uint8_t* positions, int count,
                   const Decoder& d, uint8_t* residual);

// The common end of both decoders, once the errata locator, the evaluator
// and all positions are known: derive, correct R, and store R into the
// codeword only when the corrected word is a codeword (every residual
// syndrome zero). StatusUncorrectable leaves the codeword untouched.
Status correctAndStore(Poly& R, Poly& locator, const Poly& omega, const uint8_t* positions, int count,
                       uint8_t* residual, uint8_t* codeword, const Decoder& d);

} // namespace rvkec
