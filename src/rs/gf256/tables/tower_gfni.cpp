// SPDX-License-Identifier: MIT
// kTowerAffine (tower_gfni.h): the bit matrix of the product by each tower
// element, for the affine instruction, computed at build time.
#include "rs/gf256/tables/tower_gfni.h"

namespace rvkec {

namespace {

constexpr std::array<uint64_t, 256> towerAffine()
{
    std::array<uint64_t, 256> t{};
    for (unsigned c = 0; c < 256; ++c) {
        uint8_t images[8] = {};
        for (int k = 0; k < 8; ++k) images[k] = towerMul(static_cast<uint8_t>(c), static_cast<uint8_t>(1u << k));
        t[c] = affineOfImages(images);
    }
    return t;
}

constexpr std::array<uint64_t, 256> kBuilt = towerAffine();
static_assert(applyAffine(kBuilt[0x9E], 0x41) == towerMul(0x9E, 0x41));
static_assert(applyAffine(kBuilt[0x01], 0xC3) == 0xC3 && kBuilt[0] == 0);

} // namespace

const std::array<uint64_t, 256> kTowerAffine = kBuilt;

} // namespace rvkec
