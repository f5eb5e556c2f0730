// SPDX-License-Identifier: MIT
// The tower field (tower_field.h) and the field of 0x11B (gf/gfni_basis.h),
// whose products the Galois-field instructions form, are the same field of
// 256 elements in two bases: an isomorphism maps z (the GF(16) generator,
// z^4 + z + 1 = 0) to a root Z of that polynomial and y (y^2 + y + 9 = 0,
// 9 = z^3 + 1) to a root Y of y^2 + y + Z^3 + 1, so tower bit k < 4 (z^k)
// goes to Z^k and bit 4 + k (z^k y) to Z^k Y. The tower field is the same for
// every field polynomial, so one pair of bit matrices serves all; the
// smallest roots are taken. Also kTowerAffine, the matrices of the products
// by each tower element in the tower basis (tower_gfni.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "gf/gfni_basis.h"
#include "rs/gf256/tables/tower_field.h"

namespace rvkec {

namespace tower_gfni_detail {

constexpr uint8_t smallestRoot(uint8_t c1, uint8_t c0, int degree)
{
    // Roots of x^degree + c1 x + c0 (degree 4: z^4 + z + 1; degree 2: y^2 + y + c0).
    for (unsigned v = 2; v < 256; ++v) {
        const auto x = static_cast<uint8_t>(v);
        uint8_t p = 1;
        for (int i = 0; i < degree; ++i) p = gfniMul(p, x);
        if ((p ^ gfniMul(c1, x) ^ c0) == 0) return x;
    }
    return 0;
}

constexpr uint64_t towerToGfni()
{
    const uint8_t z = smallestRoot(1, 1, 4);
    const uint8_t z3 = gfniMul(gfniMul(z, z), z);
    const uint8_t y = smallestRoot(1, static_cast<uint8_t>(z3 ^ 1), 2);
    uint8_t images[8] = {};
    uint8_t p = 1;
    for (int k = 0; k < 4; ++k, p = gfniMul(p, z)) {
        images[k] = p;
        images[4 + k] = gfniMul(p, y);
    }
    return affineOfImages(images);
}

} // namespace tower_gfni_detail

// tower byte -> 0x11B byte, and back.
inline constexpr uint64_t kTowerToGfni = tower_gfni_detail::towerToGfni();
inline constexpr uint64_t kGfniToTower = inverseAffine(kTowerToGfni);

// kTowerAffine[c]: the matrix of t -> c t in the tower basis (2 KiB).
extern const std::array<uint64_t, 256> kTowerAffine;

// Byte k: the tower image of bit k of a 0x11B byte.
inline constexpr uint64_t kGfniToTowerImages = [] {
    uint64_t v = 0;
    for (int k = 0; k < 8; ++k) v |= static_cast<uint64_t>(applyAffine(kGfniToTower, static_cast<uint8_t>(1u << k))) << (8 * k);
    return v;
}();

static_assert(applyAffine(kGfniToTower, applyAffine(kTowerToGfni, 0x5A)) == 0x5A);
static_assert(applyAffine(kTowerToGfni, towerMul(0x37, 0xC2)) ==
              gfniMul(applyAffine(kTowerToGfni, 0x37), applyAffine(kTowerToGfni, 0xC2)));

} // namespace rvkec
