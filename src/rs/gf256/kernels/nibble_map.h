// SPDX-License-Identifier: MIT
// GF(2)-linear maps of bytes by nibble tables: a linear M satisfies
// M(t) = M(t & 15) ^ M(t & 0xF0), so 32 bytes hold it (M(v) and
// M(16 v) for v < 16) and two byte shuffles apply it to 16 bytes. The basis
// change into the tower representation is such a map (its tables are the
// conversion of the bytes 0..15 and 16 * (0..15)), and so is t -> t^16 in
// the tower field (kTowerPow16, a constant).
//
// Portable twins (_portable, always built) and SSE4.1 versions (_sse41); the name
// without suffix is the build's choice. They write the same bytes.
#pragma once

#include <cstdint>

#include "rs/common/kernel_set.h"
#include "rs/gf256/tables/tower_field.h"

namespace rvkec {

// t[v] = M(v), t[16 + v] = M(16 v).
struct NibbleMap {
    alignas(16) uint8_t t[32];
};

constexpr NibbleMap towerPow16Map()
{
    NibbleMap m{};
    for (unsigned v = 0; v < 16; ++v) {
        m.t[v] = towerPow(static_cast<uint8_t>(v), 16);
        m.t[16 + v] = towerPow(static_cast<uint8_t>(v << 4), 16);
    }
    return m;
}
// t -> t^16 in the tower field.
inline constexpr NibbleMap kTowerPow16 = towerPow16Map();

// dst[i] = M(src[i]) over the whole blocks of len bytes; any alignment,
// dst == src allowed.
void gf256MapNibbles_portable(uint8_t* dst, const uint8_t* src, int len, const NibbleMap& m);
// dst[j] = M(src[n - 1 - j]) for j < n, 0 from n to the next multiple of 16.
// dst 16-byte aligned; src any alignment, only its n bytes are read.
void gf256LoadReversed_portable(uint8_t* dst, const uint8_t* src, int n, const NibbleMap& m);
void gf256MapNibbles_sse41(uint8_t* dst, const uint8_t* src, int len, const NibbleMap& m);
void gf256LoadReversed_sse41(uint8_t* dst, const uint8_t* src, int n, const NibbleMap& m);

inline void gf256MapNibbles(uint8_t* dst, const uint8_t* src, int len, const NibbleMap& m)
{
    if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256MapNibbles_sse41(dst, src, len, m);
    else
        return gf256MapNibbles_portable(dst, src, len, m);
}
inline void gf256LoadReversed(uint8_t* dst, const uint8_t* src, int n, const NibbleMap& m)
{
    if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256LoadReversed_sse41(dst, src, n, m);
    else
        return gf256LoadReversed_portable(dst, src, n, m);
}

// The nibble tables of the basis change given by a block of 8 rows of 16
// bytes (row k = the image of bit k in every lane; kernels.h, gf256ToTower).
NibbleMap nibbleMapOfBlock(const uint8_t* block);

} // namespace rvkec
