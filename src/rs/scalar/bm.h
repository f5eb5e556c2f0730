// SPDX-License-Identifier: MIT
// The scalar Berlekamp-Massey decoder: the iteration started from the
// erasure locator, so that its result locates errors and erasures at once.
#pragma once

#include <cstdint>

#include "poly/poly_record.h"
#include "rs/common/decoder_view.h"
#include "rvkec.h"

namespace rvkec {

// State of the iteration. Lambda and the scratch polynomial T live in the
// caller's work buffer; B, kept already multiplied by x, lives here (its
// degree never exceeds n - k + 1).
struct BMState {
    Poly* lambda;  // the locator; Gamma on entry
    Poly* scratch; // T of each pass (the evaluator's area)
    uint8_t b[256];
    int bDegree;
    int L;   // current length of the locator
    int rho; // number of erasures
};

// B := x * Lambda, L := rho.
void bmBegin(BMState& s, Poly& lambda, Poly& scratch, int rho);

// One pass, j = rho + r the index of the newest syndrome in use: computes the
// discrepancy, updates Lambda, B and L, and returns the discrepancy.
uint8_t bmPass(BMState& s, const Poly& S, int j, const Field& f);

// Omega := S * Lambda mod x^(nk+1).
void bmEvaluator(const Poly& S, const Poly& lambda, Poly& omega, int nk, const Field& f);

// The whole iteration: n - k - rho passes (none when rho >= n - k), then the
// evaluator. Lambda holds Gamma on entry and the errata locator on return.
void scalarBerlekampMassey(Poly& lambda, Poly& omega, const Poly& S, int rho, int nk, const Field& f);

// Decodes one codeword for a context without vector tables (or any
// context): rho erasures at the listed codeword indices (erasures null when
// rho = 0), already checked by the entry point. StatusOk with the corrected
// codeword, or StatusUncorrectable with the codeword untouched.
//
// Work buffer, from its first byte, unaligned: R (n), S (n-k+1), Omega
// (n-k+1), Lambda (n-k+1), then the residual syndromes (n-k).
Status scalarDecodeBM(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, uint8_t* work);

} // namespace rvkec
