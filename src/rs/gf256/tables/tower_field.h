// SPDX-License-Identifier: MIT
// The vector representation of GF(256): the tower field GF(16)[y]/(y^2 + y + 9)
// over GF(16) = GF(2)[z]/(z^4 + z + 1). A byte t stands for h*y + l with
// h = t >> 4 and l = t & 15; addition is XOR and
//   (h1 y + l1)(h2 y + l2) = (h1 h2 + h1 l2 + l1 h2) y + (9 h1 h2 + l1 l2).
// Every field of 256 elements is isomorphic to it; the tower-field table
// holds, for each of the 30 irreducible binary polynomials of degree 8, the
// isomorphism phi fixed by phi(alpha) = the smallest tower root of alpha's
// minimal polynomial, as basis-change blocks and exp/log tables with
// phi(alpha^i) = g^i. Because of that, the tower log of phi(v) is the field's
// own log of v, so results can be read from the field's exp table directly.
//
// All tables here are constants generated at build time (tower_field.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "gf/bitserial.h"

namespace rvkec {

// GF(16) look-up rows for the 16-lane byte shuffle, one constant pool of
// 16-byte rows. The log of 0 is the marker 0xC0: a byte sum with it has the
// top bit set, and a shuffle with such a control byte yields 0.
struct alignas(16) Gf16Tables {
    uint8_t mask[16];       // sixteen 0x0F
    uint8_t log16[16];      // log to the base z; log16[0] = 0xC0
    uint8_t exp16[16];      // z^i for i < 15; exp16[15] = 1
    uint8_t mul16[16][16];  // mul16[a][b] = a * b
    uint8_t zero[16];       // zeros: the shuffle control that spreads byte 0
};

inline constexpr uint8_t kLog16Zero = 0xC0;
inline constexpr uint8_t kTowerNine = 9; // the constant term of y^2 + y + 9

// One field of 256 elements and its map onto the tower field.
struct TowerFieldEntry {
    uint32_t poly;              // field polynomial as a bit mask (bit i = x^i)
    uint8_t generator;          // the primitive element field construction picks
    uint8_t vectorGenerator;    // phi(generator)
    const uint8_t* toVector;    // 8 rows of 16 bytes: row k = phi(x^k) in every lane
    const uint8_t* fromVector;  // 8 rows of 16 bytes: row k = phi^-1(1 << k)
    const uint8_t* vectorExp;   // 256 bytes: VE[i] = phi(alpha^i), VE[255] = 1
    const uint8_t* vectorLog;   // 256 bytes: VL[VE[i]] = i, VL[0] = 0xFF
};

inline constexpr int kTowerFieldCount = 30;

extern const Gf16Tables kGf16Tables;
extern const std::array<TowerFieldEntry, kTowerFieldCount> kTowerFieldTable;

// The entry whose field polynomial equals poly exactly, or null.
const TowerFieldEntry* FindTowerField(uint32_t poly);

// ---- scalar tower arithmetic (table building and test oracles) ----

constexpr uint8_t gf16Mul(unsigned a, unsigned b) { return bitSerialMul(a & 15u, b & 15u, 0x13, 4); }

constexpr uint8_t towerMul(uint8_t a, uint8_t b)
{
    const unsigned h1 = a >> 4, l1 = a & 15u, h2 = b >> 4, l2 = b & 15u;
    const unsigned hh = gf16Mul(h1, h2);
    const unsigned hi = hh ^ gf16Mul(h1, l2) ^ gf16Mul(l1, h2);
    const unsigned lo = gf16Mul(kTowerNine, hh) ^ gf16Mul(l1, l2);
    return static_cast<uint8_t>(hi << 4 | lo);
}

constexpr uint8_t towerPow(uint8_t a, unsigned e)
{
    uint8_t r = 1;
    for (; e; e >>= 1) {
        if (e & 1u) r = towerMul(r, a);
        a = towerMul(a, a);
    }
    return r;
}

} // namespace rvkec
