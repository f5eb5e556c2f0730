// SPDX-License-Identifier: MIT
// The one acceptance rule of every decoding path (vector, small-field and
// scalar; Berlekamp-Massey and Euclidean), taken once the root search has
// run and before any errata value is computed:
//
//   - the search found as many distinct roots as the locator's degree (a
//     locator that does not split into distinct linear factors means more
//     errors than the code corrects),
//   - every root names a byte of the n-byte word (a shortened code's
//     locator may have roots in front of it), and
//   - 2 e + rho <= n - k, with e the located positions outside the erasure
//     list: the bounded-distance radius.
//
// A decode then stores the corrected word only when it is a codeword (every
// path checks the corrected word's syndromes), so a decode that reports
// success leaves a codeword c that differs from the received word outside
// the erasures at most at the e located non-erased positions: c lies within
// the radius. Such a codeword is unique (two of them would be at most
// n - k apart), and when one exists both solvers find exactly its errata
// locator, of degree rho + e(c), which passes. So a decode returns StatusOk
// exactly when a codeword lies within the radius, and then leaves that
// codeword: both solvers give the same status and bytes on every input.
//
// Without the radius test a solver beyond capacity can return a locator
// that splits inside the word and whose values give a codeword farther away
// than the radius (Berlekamp-Massey for any n - k, the Euclidean algorithm,
// whose stopping degree allows deg sigma = (n - k - rho + 1) / 2, when
// n - k - rho is odd), and the two solvers then disagree.
//
// The bound is taken on the located positions, not on the non-zero values
// among them: a located position whose value is zero only lowers e, and as
// shown above, whenever a codeword lies within the radius the locator has
// exactly its positions, all of non-zero value. Taking it before the values
// keeps the refusals ahead of the value step, which the GF(256) path relies
// on (its scratch holds the values of at most n - k positions).
#pragma once

#include <cstdint>

namespace rvkec {

// The rule on counts: `roots` distinct roots found for a locator of degree
// `degree`, `erased` of whose roots are the erasures (rho for an errata
// locator that includes the erasure factors, 0 for an error locator that
// does not), all of them inside the word when `inside`.
constexpr bool acceptLocated(int roots, int degree, bool inside, int erased, int rho, int nk)
{
    return roots == degree && inside && 2 * (degree - erased) + rho <= nk;
}

// The rule on a list of root positions (powers of x, codeword byte
// n - 1 - p).
inline bool acceptLocated(const uint8_t* positions, int roots, int degree, int n, int erased, int rho, int nk)
{
    bool inside = true;
    for (int i = 0; i < roots; ++i) inside &= positions[i] < n;
    return acceptLocated(roots, degree, inside, erased, rho, nk);
}

// The rule on a 16-bit mask of root positions (bit p: position p), for
// codes of length n <= 15. (The bits are counted by hand: the baseline
// instruction set has no population count.)
constexpr bool acceptLocatedMask(unsigned rootMask, int degree, int n, int erased, int rho, int nk)
{
    unsigned v = rootMask & 0xFFFFu;
    v = v - ((v >> 1) & 0x5555u);
    v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
    v = (v + (v >> 4)) & 0x0F0Fu;
    const int roots = static_cast<int>((v + (v >> 8)) & 0x1Fu);
    return acceptLocated(roots, degree, (rootMask >> n) == 0, erased, rho, nk);
}

} // namespace rvkec
