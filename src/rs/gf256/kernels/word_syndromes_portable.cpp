// SPDX-License-Identifier: MIT
// Portable twin of the syndromes from the received word (word_syndromes.h):
// one Horner pass per root in the tower field.
#include "rs/gf256/kernels/word_syndromes.h"

#include "rs/gf256/tables/tower_field.h"

namespace rvkec {

namespace {

uint8_t toTower(uint8_t v, const uint8_t* block)
{
    uint8_t t = 0;
    for (int k = 0; k < 8; ++k)
        if ((v >> k) & 1u) t ^= block[16 * k];
    return t;
}

} // namespace

int gf256WordSyndromes_portable(uint8_t* dst, const uint8_t* codeword, int n, const uint8_t* roots, int count,
                                const uint8_t* toVector)
{
    int degree = 0;
    for (int j = 0; j < count; ++j) {
        const uint8_t beta = toTower(roots[j], toVector);
        uint8_t s = 0;
        for (int t = 0; t < n; ++t) s = static_cast<uint8_t>(towerMul(s, beta) ^ toTower(codeword[t], toVector));
        dst[j] = s;
        if (s != 0) degree = j + 1;
    }
    return degree;
}

} // namespace rvkec
