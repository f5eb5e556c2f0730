// SPDX-License-Identifier: MIT
// The errata values and the codeword check of a decode, in one kernel for
// the AVX-512 build (gf256/steps.h, gf256ErrorValues, takes it for up to 32
// located positions):
//   e_i = X_i^(2-b) Omega(X_i^-1) / Lambda'(X_i^-1),   X_i = alpha^p_i,
// the corrected word must be a codeword (its syndromes all zero), and only
// then is e_i XORed into codeword byte n - 1 - p_i.
//
// The AVX-512 version computes in the field of 0x11B (gf/gfni_basis.h), the
// 32 positions in the lanes: the points X^-1 and the powers X^(2-b) from
// the tower exp table by byte permutations (exponents modulo 255 in 16-bit
// lanes), Omega at the points and Lambda' (even powers only) at their
// squares as Horner chains (Omega split into its even and odd parts), the
// quotient by the inverse d^254 (a chain of 13 products), the values mapped
// into the field's own basis by phi^-1 o kGfniToTower; the check recomputes
// the syndromes of a corrected copy of the word (word_syndromes.h). The
// portable twin does the same element by element in the tower.
#pragma once

#include <cstdint>

namespace rvkec {

inline constexpr int kErrataLanes = 32; // positions the AVX-512 version takes

struct ErrataJob {
    int n, parity;              // the code
    const uint8_t* positions;   // count positions p (codeword byte n - 1 - p)
    int count;                  // 0 .. kErrataLanes
    const uint8_t* dLambda;     // the errata locator's derivative, tower bytes
    int dDegree;
    const uint8_t* omega;       // the evaluator, tower bytes
    int oDegree;
    int c0;                     // 2 - b modulo 255 (first root alpha^b)
    const uint8_t* vectorExp;   // the tower exp table VE (256 bytes)
    const uint8_t* toVector;    // the field's basis-change blocks (8 rows of 16 bytes)
    const uint8_t* fromVector;
    const uint8_t* roots;       // the parity roots, the field's bytes
};

// False, the codeword untouched, when a derivative value is zero or the
// corrected word is not a codeword; otherwise corrects it and returns true.
bool gf256ErrataValues_portable(uint8_t* codeword, const ErrataJob& job);
bool gf256ErrataValues_avx512(uint8_t* codeword, const ErrataJob& job);

} // namespace rvkec
