// SPDX-License-Identifier: MIT
// GF(256) in the basis of the processors' Galois-field instructions: the
// field of x^8 + x^4 + x^3 + x + 1 (0x11B), whose products one instruction
// forms 64 at a time, and the 8 x 8 bit matrices of the affine instruction.
//
// Every field of 256 elements is isomorphic to that one: for a field
// polynomial P, a root rho of P in GF(2)[x]/(0x11B) fixes psi(x) = rho, and
// psi (native byte -> 0x11B byte) and its inverse are GF(2)-linear, so each
// is one bit matrix. A matrix is stored as the affine instruction takes it:
// one 64-bit word whose byte 7 - i is row i (output bit i is the parity of
// row i AND the input byte). The table holds both matrices for every
// irreducible polynomial of degree 8, by its low byte; the root taken is the
// smallest one outside GF(16) (whose presence proves P irreducible).
//
// All tables are constants generated at build time (gfni_basis.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "gf/bitserial.h"

namespace rvkec {

inline constexpr uint32_t kGfniPoly = 0x11B;

constexpr uint8_t gfniMul(uint8_t a, uint8_t b) { return bitSerialMul(a, b, kGfniPoly, 8); }

// The matrix of the linear byte map whose image of bit k is images[k].
constexpr uint64_t affineOfImages(const uint8_t* images)
{
    uint64_t a = 0;
    for (int i = 0; i < 8; ++i) {
        unsigned row = 0;
        for (int k = 0; k < 8; ++k) row |= ((images[k] >> i) & 1u) << k;
        a |= static_cast<uint64_t>(row) << (8 * (7 - i));
    }
    return a;
}

// What the affine instruction does to one byte (no constant term).
constexpr uint8_t applyAffine(uint64_t a, uint8_t x)
{
    unsigned out = 0;
    for (int i = 0; i < 8; ++i) {
        const unsigned row = static_cast<unsigned>(a >> (8 * (7 - i))) & 0xFFu;
        out |= static_cast<unsigned>(std::popcount(row & x) & 1) << i;
    }
    return static_cast<uint8_t>(out);
}

// The matrix of the inverse of the bijective linear map with these images
// of the bits: every byte's image by linearity (v from v without its lowest
// bit), read backwards at the unit bytes.
constexpr uint64_t inverseOfImages(const uint8_t* images)
{
    uint8_t map[256] = {};
    for (unsigned v = 1; v < 256; ++v) map[v] = static_cast<uint8_t>(map[v & (v - 1)] ^ images[std::countr_zero(v)]);
    uint8_t inverse[8] = {};
    for (unsigned v = 0; v < 256; ++v) {
        const uint8_t w = map[v];
        if (w != 0 && (w & (w - 1)) == 0) inverse[std::countr_zero(w)] = static_cast<uint8_t>(v);
    }
    return affineOfImages(inverse);
}
constexpr uint64_t inverseAffine(uint64_t a)
{
    uint8_t images[8] = {};
    for (int k = 0; k < 8; ++k) images[k] = applyAffine(a, static_cast<uint8_t>(1u << k));
    return inverseOfImages(images);
}

// psi and psi^-1 of one field polynomial; both 0 where the polynomial is
// not irreducible of degree 8.
struct GfniMaps {
    uint64_t toGfni;   // native byte -> 0x11B byte
    uint64_t fromGfni; // 0x11B byte -> native byte
};

// Indexed by the polynomial's low byte (bit 8 of a degree-8 polynomial
// implied; entries of reducible polynomials are zero).
extern const std::array<GfniMaps, 256> kGfniMaps;

} // namespace rvkec
