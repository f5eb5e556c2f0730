// SPDX-License-Identifier: MIT
// The syndromes straight from the received word, on processors with the
// Galois-field instructions: S_j = c(beta_j) with c(x) = sum_t word[t]
// x^(n-1-t) (codeword byte t is the coefficient of x^(n-1-t)) at the roots
// beta_j of the decoder's root table, returned in the tower representation
// (tower_field.h), as the rest of the GF(256) path computes.
//
// The AVX-512 version computes in the field of 0x11B (gf/gfni_basis.h),
// where one instruction forms 64 products of varying bytes: the word and the
// roots are mapped there by the bit matrix of kTowerToGfni o phi (phi the
// field's basis change into the tower, read from its block), so the
// syndromes come back into the tower by kGfniToTower, the same bytes as
// phi of the field's own syndromes. Eight syndromes share a register, one
// per 64-bit lane, whose eight bytes hold the positions t = 8m + i of each
// residue i: a Horner pass over the word's blocks of eight bytes (each block
// broadcast to every lane) multiplies by beta^16 and adds two blocks (the
// older one times beta^8) per step, then the residues are weighted by
// beta^(7 - i) and folded. The word is first mapped into a zeroed frame
// buffer behind 8M - n leading zeros, so nothing outside it is read.
//
// The portable twin (_portable) evaluates in the tower by scalar Horner
// passes; both give the same bytes.
#pragma once

#include <cstdint>

namespace rvkec {

// dst[j] = phi(S_(j+1)) for j < count, where the roots are the field's
// (native) bytes roots[0 .. count - 1]; toVector is the field's basis-change
// block (8 rows of 16 bytes, row k = phi(x^k)). n 2 .. 255, count 1 .. 254.
// Returns the highest j + 1 with dst[j] != 0, 0 when every syndrome is zero.
// dst receives count bytes; codeword, roots any alignment, only their n and
// count bytes are read.
int gf256WordSyndromes_portable(uint8_t* dst, const uint8_t* codeword, int n, const uint8_t* roots, int count,
                                const uint8_t* toVector);
int gf256WordSyndromes_avx512(uint8_t* dst, const uint8_t* codeword, int n, const uint8_t* roots, int count,
                              const uint8_t* toVector);

} // namespace rvkec
