// Products by a fixed tower element, for all 256 of them at once. The
// product c * t of t = h*y + l by c is GF(2)-linear in t, so it splits into
// the images of the two nibbles:
//   lo[v] = c * v          = (ch v) << 4 | (cl v)
//   hi[v] = c * (v y)      = ((cl + ch) v) << 4 | (9 ch v)
// and c * t = lo[t & 15] ^ hi[t >> 4]. kTowerScale holds both 16-byte rows
// of every c (8 KiB, the same for every field of 256 elements, because the
// tower field itself is fixed), so a kernel that scales by a value it has
// just computed loads two rows instead of building them. kTowerInverse is
// the inverse in the tower field (0 maps to 0).
//
// Constants generated at build time (scale_tables.cpp).
#pragma once

#include <array>
#include <cstdint>

namespace rvkec {

struct alignas(32) TowerScaleRows {
    uint8_t lo[16];
    uint8_t hi[16];
};

extern const std::array<TowerScaleRows, 256> kTowerScale;
extern const std::array<uint8_t, 256> kTowerInverse;

} // namespace rvkec
