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

} // namespace rvkec
