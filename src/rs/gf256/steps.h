// SPDX-License-Identifier: MIT
// The steps around the key-equation solver on the GF(256) path: syndromes,
// erasure factors, root search, formal derivative, error values with the
// codeword check. Polynomials are Poly views whose coefficient bytes are in
// the tower representation; positions p are powers of x in the received
// polynomial (codeword byte n - 1 - p), locator X = alpha^p = VE[p].
//
// Conventions shared with the scalar path: S(x) = 1 + S_1 x + ... +
// S_(n-k) x^(n-k) with S_j = R(r alpha^(j-1)); errata value
// e = X^(2-b) * Omega(X^-1) / Lambda'(X^-1) with r = alpha^b (not the
// textbook's X^(1-b): scalar/steps.h says why).
#pragma once

#include <cstdint>

#include "poly/view_arith.h"
#include "poly/poly_record.h"
#include "rs/common/decoder_view.h"

namespace rvkec {

// Sizes of the GF(256) path's areas for a code (see gf256/decode.h).
struct Gf256Sizes {
    int a16; // n rounded up to a multiple of 16
    int m16; // the least multiple of 16 above n - k
    int n16; // n - k rounded up to a multiple of 16
};

inline Gf256Sizes gf256Sizes(const Decoder& dec)
{
    const int nk = dec.parity();
    return {(dec.n + 15) & ~15, (nk + 16) & ~15, (nk + 15) & ~15};
}

// Scratch of the error values: 7 * N16 bytes, 16-byte aligned.
//   [0, N16)        the syndromes S_1 .. S_(n-k), kept for the codeword check
//   [N16, 2 N16)    Omega values, then the error values
//   [2 N16, 3 N16)  Lambda' values
//   [3 N16, 7 N16)  point tables of the points X_i^-1 (staged in the last N16)

// Size of the frame areas of the two key-equation solvers: n - k + 2 <= 256
// coefficients plus one whole block that the kernels may write past them.
inline constexpr int kVecWorkArea = 256 + 32;

// Products and quotients of single tower elements through VE and VL.
inline uint8_t gf256Mul(const Decoder& dec, uint8_t a, uint8_t b)
{
    if (a == 0 || b == 0) return 0;
    unsigned s = static_cast<unsigned>(dec.vectorLog[a]) + dec.vectorLog[b];
    if (s > 255) s -= 255;
    return dec.vectorExp[s];
}
inline uint8_t gf256Inv(const Decoder& dec, uint8_t a) { return dec.vectorExp[255 - dec.vectorLog[a]]; }
inline uint8_t gf256Div(const Decoder& dec, uint8_t u, uint8_t w)
{
    if (u == 0) return 0;
    int s = static_cast<int>(dec.vectorLog[u]) - dec.vectorLog[w];
    if (s < 0) s += 255;
    return dec.vectorExp[s];
}

// The first 16-byte boundary at or after p.
inline uint8_t* gf256Align16(uint8_t* p)
{
    const auto v = reinterpret_cast<uintptr_t>(p);
    return p + ((16 - (v & 15u)) & 15u);
}

// R := the codeword reversed (coefficient j = byte n - 1 - j) and converted
// into the tower representation; degree n - 1. R's area holds A16 bytes,
// 16-byte aligned; the bytes from n on are cleared before the conversion.
void gf256LoadReceived(Poly& R, const uint8_t* codeword, const Decoder& dec);

// S := syndromes of R at the first count (<= n - k) roots of the decoder's
// root table; S's degree is its highest non-zero index (0 when all are zero).
// R's area holds whole blocks, zero past its degree. Writes S's coefficients
// 0 .. count only.
void gf256Syndromes(Poly& S, const Poly& R, const Decoder& dec, int count);

// S := the syndromes of the received codeword at all n - k roots, as
// gf256LoadReceived into R and gf256Syndromes would leave them; the AVX-512
// build takes them straight from the word (kernels/word_syndromes.h) and
// leaves R's area unused.
void gf256ReceivedSyndromes(Poly& S, Poly& R, const uint8_t* codeword, const Decoder& dec);

// P := P * prod (1 + X_i x) mod x^(n-k+1), X_i the locator of codeword index
// erasures[i], in list order. P's capacity is at least M16; its coefficient
// bytes from its degree + 1 to M16 - 1 are cleared first.
void gf256ErasureLocator(Poly& P, const int* erasures, int count, const Decoder& dec);

// Appends to positions the position 255 - j of every point VE[j], j = 1..255,
// at which lambda vanishes, in increasing j; returns the number found. Stops
// appending after lambda's degree + 1 positions (the count check fails then
// anyway), so positions needs lambda's degree + 1 bytes.
int gf256FindRoots(uint8_t* positions, const Poly& lambda, const Decoder& dec);

// dst := src', the formal derivative; dst may be src. Returns 1.
int gf256PolyDerive(Poly& dst, const Poly& src);

// Computes the errata values at the count listed positions from dLambda
// (the errata locator's derivative) and omega, and checks that the corrected
// word is a codeword: the values must reproduce the syndromes kept at the
// start of the scratch. Only then XORs each value into codeword byte
// n - 1 - p and returns true. Returns false, codeword untouched, when a
// derivative value is zero (a repeated root) or the check fails.
bool gf256ErrorValues(uint8_t* codeword, const Poly& dLambda, const Poly& omega, const uint8_t* positions, int count,
                    uint8_t* scratch, const Decoder& dec);

} // namespace rvkec
