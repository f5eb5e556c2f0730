// SPDX-License-Identifier: MIT
// Building blocks shared by the portable twins of the 16-lane kernels: the
// byte shuffle emulated exactly (a control byte with its top bit set yields
// 0, otherwise its low four bits index the table) and the GF(16) log sum, so
// that every byte matches the SSE4.1 versions.
#pragma once

#include <cstdint>

namespace rvkec::portable {

inline uint8_t shuffle(const uint8_t* table, uint8_t control) { return (control & 0x80) ? 0 : table[control & 15]; }

// The byte sum of two logs, adjusted so that its low nibble is the sum
// modulo 15: a sum above 15 (read as a signed byte) gains 1.
inline uint8_t logSum(uint8_t a, uint8_t b)
{
    const uint8_t s = static_cast<uint8_t>(a + b);
    return static_cast<int8_t>(s) > 15 ? static_cast<uint8_t>(s + 1) : s;
}

} // namespace rvkec::portable
