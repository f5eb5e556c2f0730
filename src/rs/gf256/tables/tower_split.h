// SPDX-License-Identifier: MIT
// Split tables of the product by every tower element: for c in the tower
// field GF(16)[y]/(y^2 + y + 9) and a byte t = h*y + l,
//   c t = lo[l] ^ hi[h],   lo[v] = c v,   hi[v] = c (v y),
// so a product of 16 bytes by one constant is two byte shuffles with these
// rows as tables. The tower multiplication does not depend on the field the
// bytes came from, so one table of 256 entries (8 KiB, generated at build
// time) serves every field.
#pragma once

#include <array>
#include <cstdint>

namespace rvkec {

struct alignas(32) TowerSplit {
    uint8_t lo[16];
    uint8_t hi[16];
};

// kTowerSplit[c]: the split tables of c; entry c sits 32 c bytes from the start.
// A kernel that scales by a value it has just computed loads these two rows
// instead of building them.
extern const std::array<TowerSplit, 256> kTowerSplit;

// The inverse in the tower field (0 maps to 0).
extern const std::array<uint8_t, 256> kTowerInverse;

inline const uint8_t* towerSplitBase() { return kTowerSplit[0].lo; }

// Powers and logarithms in the tower to a fixed base (its smallest element
// of order 255): exp[i] = base^i for i < 255, exp[255] = 1; log[exp[i]] = i,
// log[0] = 0 (not used). Field-independent, like the split tables.
struct TowerExpLog {
    uint8_t exp[256];
    uint8_t log[256];
};
extern const TowerExpLog kTowerExpLog;

// kTowerSplitByLog[k]: the split tables of exp[k] (entry 255 those of 1), so
// that a kernel scaling by the powers of a constant walks the rows by its
// exponent (in steps of 32 bytes) instead of looking each power up.
extern const std::array<TowerSplit, 256> kTowerSplitByLog;

inline const uint8_t* towerSplitByLogBase() { return kTowerSplitByLog[0].lo; }

// kTowerPowerRows[m], m < 255, for the powers of a = exp[m]:
//   lo[l], hi[l]  the low and high nibbles of a^l (l < 16),
//   off[q]        32 (16 q m mod 255), the byte offset in kTowerSplitByLog of
//                 the row of (a^16)^q (q < 16).
// A kernel that needs these powers of a known element steps m instead of
// forming the powers (16 KiB, of which a call reads one row per power).
struct alignas(64) TowerPowerRow {
    uint8_t lo[16];
    uint8_t hi[16];
    uint16_t off[16];
};
extern const std::array<TowerPowerRow, 255> kTowerPowerRows;

} // namespace rvkec
