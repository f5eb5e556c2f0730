// SPDX-License-Identifier: MIT
// Portable twins of the nibble-table maps (nibble_map.h), and the tables of
// a basis-change block.
#include <bit>
#include <cstring>

#include "rs/gf256/kernels/kernels.h"
#include "rs/gf256/kernels/nibble_map.h"

namespace rvkec {

void gf256MapNibbles_portable(uint8_t* dst, const uint8_t* src, int len, const NibbleMap& m)
{
    const int bytes = 16 * gf256Blocks(len);
    for (int i = 0; i < bytes; ++i) dst[i] = m.t[src[i] & 15] ^ m.t[16 + (src[i] >> 4)];
}

void gf256LoadReversed_portable(uint8_t* dst, const uint8_t* src, int n, const NibbleMap& m)
{
    const int a16 = (n + 15) & ~15;
    for (int j = 0; j < n; ++j) {
        const uint8_t t = src[n - 1 - j];
        dst[j] = m.t[t & 15] ^ m.t[16 + (t >> 4)];
    }
    std::memset(dst + n, 0, static_cast<std::size_t>(a16 - n));
}

NibbleMap nibbleMapOfBlock(const uint8_t* block)
{
    // Row k of the block holds the image of bit k in every lane; the image of
    // v adds the row of v's lowest bit to the image of v without that bit.
    NibbleMap m;
    m.t[0] = 0;
    m.t[16] = 0;
    for (unsigned v = 1; v < 16; ++v) {
        const int k = std::countr_zero(v);
        const unsigned rest = v & (v - 1);
        m.t[v] = static_cast<uint8_t>(m.t[rest] ^ block[16 * k]);
        m.t[16 + v] = static_cast<uint8_t>(m.t[16 + rest] ^ block[16 * (k + 4)]);
    }
    return m;
}

} // namespace rvkec
