// SPDX-License-Identifier: MIT
// The two decoders of the fields of 256 elements: Berlekamp-Massey and
// Euclidean, on the Decoder view of a context that carries vector tables.
// Both follow the scalar decoders step for step in the tower representation
// and give the same status and the same codeword for every input.
//
// Work buffer (the size the buffer-size queries report), used from its first
// 16-byte boundary, every area 16-byte aligned:
//   Berlekamp-Massey: R A16 | S M16 | Omega M16 | Lambda M16 | scratch 7 N16
//   Euclidean:        R A16 | S E16 | Omega M16 | sigma  M16 | scratch 7 N16
// with A16 = n rounded up to 16, N16 = n - k rounded up to 16, M16 the least
// multiple of 16 above n - k and E16 the least multiple of 16 above
// rho + n - k (rho the number of erasures; E16 <= the E of the size query).
// The scratch is the error-values scratch of gf256/steps.h. After the root
// search the positions are written over S. The work buffer must not overlap
// the codeword.
//
// Outcome: StatusOk with the codeword corrected (untouched when the syndromes
// are zero), or StatusUncorrectable with the codeword untouched when the
// acceptance rule of rs/common/verdict.h refuses what the root search found (root
// count, a root outside the codeword, the decoding radius), the errata
// locator has a repeated root, or the corrected word would not be a codeword.
#pragma once

#include <cstdint>

#include "poly/poly_record.h"
#include "rs/common/decoder_view.h"
#include "rvkec.h"

namespace rvkec {

// The erasure list has passed the entry point's checks (null or count 0: no
// erasures; otherwise 1 <= count <= n - k entries in 0 .. n - 1).
Status gf256DecodeBM(const int* erasures, int count, uint8_t* codeword, const Decoder& dec, uint8_t* work);
Status gf256DecodeEE(const int* erasures, int count, uint8_t* codeword, const Decoder& dec, uint8_t* work);

// lambda: the erasure locator on entry (degree rho), the errata locator on
// return; omega receives the evaluator Lambda * S mod x^(n-k+1). lambda's and
// omega's areas hold M16 bytes, lambda's zero past its degree.
void gf256BerlekampMassey(Poly& lambda, Poly& omega, const Poly& S, const Decoder& dec);

// sigma receives the error locator and omega the evaluator, from the
// modified syndromes in S (overwritten: S's area holds remainders), with the
// stopping degree (rho + n - k) / 2. sigma's area holds the quotients.
void gf256Euclid(Poly& sigma, Poly& omega, Poly& S, int rho, const Decoder& dec);

} // namespace rvkec
