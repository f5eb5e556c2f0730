// SPDX-License-Identifier: MIT
// The scalar Euclidean decoder: the extended Euclidean algorithm on the
// erasure-modified syndromes yields the locator of the errors alone; the
// erasures join the position list and the locator afterwards.
#pragma once

#include <cstdint>

#include "poly/poly_record.h"
#include "rs/common/decoder_view.h"
#include "rvkec.h"

namespace rvkec {

// Runs the algorithm on a (x^(n-k+1) on entry) and b (the modified syndromes
// T on entry) with the stopping degree h = (rho + n - k) / 2: while
// deg b > h, divides a by b in a's area (the remainder stays there and the
// two areas swap roles), putting each quotient into sigma's area, and
// t_next := t_prev + quotient * t_cur. Leaves sigma := t_cur and
// omega := the last remainder, neither scaled.
void scalarEuclid(Poly& a, Poly& b, Poly& sigma, Poly& omega, int h, const Field& f);

// Decodes one codeword for a context without vector tables (or any
// context), with the same contract as scalarDecodeBM (rs/scalar/bm.h).
//
// Work buffer, from its first byte, unaligned: R (n), S (rho+n-k+1), Omega
// (n-k+1), sigma (n-k+1), A (n-k+2), then the residual syndromes (n-k).
Status scalarDecodeEE(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, uint8_t* work);

} // namespace rvkec
