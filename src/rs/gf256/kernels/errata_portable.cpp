// SPDX-License-Identifier: MIT
// Portable twin of the errata kernel (errata.h): Forney's values element by
// element in the tower, the check by the syndromes of a corrected copy.
#include <cstring>

#include "rs/gf256/kernels/errata.h"
#include "rs/gf256/kernels/word_syndromes.h"
#include "rs/gf256/tables/tower_field.h"

namespace rvkec {

namespace {

// Evaluates c[0] + c[stride] x + c[2 stride] x^2 + ... from the top down; degree counts strided
// steps, so the highest byte read is c[degree * stride].
uint8_t hornerAt(const uint8_t* c, int degree, int stride, uint8_t x)
{
    uint8_t acc = c[degree * stride];
    for (int i = degree - 1; i >= 0; --i) acc = static_cast<uint8_t>(towerMul(acc, x) ^ c[i * stride]);
    return acc;
}

// The basis change is linear over bits, so the XOR of the set bits' images suffices: t = 5 gives
// block[0] ^ block[32].
uint8_t fromTower(uint8_t t, const uint8_t* block)
{
    uint8_t v = 0;
    for (int k = 0; k < 8; ++k)
        if ((t >> k) & 1u) v ^= block[16 * k];
    return v;
}

} // namespace

bool gf256ErrataValues_portable(uint8_t* codeword, const ErrataJob& j)
{
    uint8_t values[256];
    for (int i = 0; i < j.count; ++i) {
        const int p = j.positions[i];
        // p = 0 reads entry 255, which must therefore repeat alpha^0 = 1.
        const uint8_t x = j.vectorExp[255 - p]; // X^-1
        // With dDegree = 4 this sums c[0] + c[2] x^2 + c[4] x^4, two steps in x^2.
        const uint8_t d = hornerAt(j.dLambda, j.dDegree / 2, 2, towerMul(x, x));
        if (d == 0) return false;
        const uint8_t w = hornerAt(j.omega, j.oDegree, 1, x);
        // d^254 is the inverse only because d is non-zero here (d^255 = 1).
        const uint8_t e = towerMul(towerMul(j.vectorExp[(j.c0 * p) % 255], w), towerPow(d, 254));
        values[i] = fromTower(e, j.fromVector);
    }
    uint8_t word[256];
    std::memcpy(word, codeword, static_cast<std::size_t>(j.n));
    // Every p must be below n, or the index turns negative.
    for (int i = 0; i < j.count; ++i) word[j.n - 1 - j.positions[i]] ^= values[i];
    uint8_t syndromes[256];
    if (gf256WordSyndromes_portable(syndromes, word, j.n, j.roots, j.parity, j.toVector) != 0) return false;
    for (int i = 0; i < j.count; ++i) codeword[j.n - 1 - j.positions[i]] ^= values[i];
    return true;
}

} // namespace rvkec
