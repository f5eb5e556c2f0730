// SPDX-License-Identifier: MIT
// Arithmetic modulo a field polynomial without tables: bit-serial
// multiplication, left-to-right powers and the generator test. Field
// construction fills the tables with these; they are constexpr so that the
// static tables can be checked at build time.
#pragma once

#include <bit>
#include <cstdint>

#include "gf/divisors.h"

namespace rvkec {

// a * b modulo poly (bit mask with bit m set), for a, b below 2^m. Works
// left-aligned in 32 bits, most significant bit of b first.
constexpr uint8_t bitSerialMul(uint32_t a, uint32_t b, uint32_t poly, int m)
{
    if (a == 0 || b == 0) return 0;
    const int s = 32 - m;
    a <<= s;
    b <<= s;
    poly <<= s; // the x^m term falls out
    uint32_t r = (b & 0x80000000u) ? a : 0;
    for (int i = 1; i < m; ++i) {
        b <<= 1;
        const bool top = (r & 0x80000000u) != 0;
        r = (r << 1) ^ (top ? poly : 0) ^ ((b & 0x80000000u) ? a : 0);
    }
    return static_cast<uint8_t>(r >> s);
}

// g^e modulo poly, left to right from the highest set bit of e.
constexpr uint8_t bitSerialPow(uint8_t g, uint32_t e, uint32_t poly, int m)
{
    if (g == 0) return 0;
    if (e == 0) return 1;
    const int top = 31 - std::countl_zero(e);
    uint8_t v = g;
    for (int i = top - 1; i >= 0; --i) {
        v = bitSerialMul(v, v, poly, m);
        if ((e >> i) & 1u) v = bitSerialMul(v, g, poly, m);
    }
    return v;
}

// True when g generates the multiplicative group of GF(2^m) modulo poly:
// no g^((2^m - 1) / d) equals 1 for the divisor entries d after the first.
constexpr bool isGenerator(uint8_t g, uint32_t poly, int m)
{
    const DivisorRow& row = divisorRow(m);
    const uint32_t order = (m >= 32) ? 0xFFFFFFFFu : ((1u << m) - 1u);
    for (int i = 1; i < row.count; ++i)
        if (bitSerialPow(g, order / row.entries[i], poly, m) == 1) return false;
    return true;
}

// The primitive element that field construction chooses: x (2) when the
// polynomial is primitive, otherwise the smallest generator below q; for
// m = 1 no candidate passes and the choice is 2.
constexpr uint8_t chooseAlpha(uint32_t poly, int m, bool primitive)
{
    if (primitive) return 2;
    const unsigned q = 1u << m;
    for (unsigned g = 1; g < q; ++g)
        if (isGenerator(static_cast<uint8_t>(g), poly, m)) return static_cast<uint8_t>(g);
    return 2;
}

} // namespace rvkec
