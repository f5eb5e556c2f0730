// SPDX-License-Identifier: MIT
// The split tables of every tower element (by element, and by logarithm to
// the tower's base), the tower inverses and the tower's exp/log tables,
// generated at build time from the scalar tower product, with checks of a
// few rows against the defining identities (c * 1 = c, c * y, the product
// by 0 and by 1) and of exp and log being inverse.
#include "rs/gf256/tables/tower_split.h"

#include "rs/gf256/tables/tower_field.h"

namespace rvkec {

namespace {

constexpr std::array<TowerSplit, 256> makeTowerSplit()
{
    std::array<TowerSplit, 256> t{};
    for (unsigned c = 0; c < 256; ++c)
        for (unsigned v = 0; v < 16; ++v) {
            t[c].lo[v] = towerMul(static_cast<uint8_t>(c), static_cast<uint8_t>(v));
            t[c].hi[v] = towerMul(static_cast<uint8_t>(c), static_cast<uint8_t>(v << 4));
        }
    return t;
}

constexpr std::array<uint8_t, 256> makeInverse()
{
    std::array<uint8_t, 256> out{};
    // t^254 = t^-1 in a field of 256 elements; 0 keeps the inverse 0.
    for (unsigned c = 1; c < 256; ++c) out[c] = towerPow(static_cast<uint8_t>(c), 254);
    return out;
}

constexpr bool inversesHold(const std::array<uint8_t, 256>& inv)
{
    for (unsigned c = 1; c < 256; ++c)
        if (towerMul(static_cast<uint8_t>(c), inv[c]) != 1) return false;
    return inv[0] == 0;
}

constexpr int orderOf(uint8_t a)
{
    uint8_t x = a;
    for (int k = 1; k < 256; ++k, x = towerMul(x, a))
        if (x == 1) return k;
    return 0;
}

constexpr TowerExpLog makeTowerExpLog()
{
    uint8_t base = 2;
    while (orderOf(base) != 255) ++base;
    TowerExpLog t{};
    uint8_t x = 1;
    for (int i = 0; i < 255; ++i, x = towerMul(x, base)) {
        t.exp[i] = x;
        t.log[x] = static_cast<uint8_t>(i);
    }
    t.exp[255] = 1;
    return t;
}

constexpr std::array<TowerSplit, 256> makeSplitByLog(const std::array<TowerSplit, 256>& split, const TowerExpLog& el)
{
    std::array<TowerSplit, 256> t{};
    for (unsigned k = 0; k < 256; ++k) t[k] = split[el.exp[k]];
    return t;
}

} // namespace

constexpr std::array<TowerSplit, 256> kTowerSplit = makeTowerSplit();
constexpr std::array<uint8_t, 256> kTowerInverse = makeInverse();
constexpr TowerExpLog kTowerExpLog = makeTowerExpLog();

static_assert(inversesHold(kTowerInverse));
// The rows follow the nibble formulas: c = 0x2D (h = 2, l = 13):
// lo[1] = 2 << 4 | 13, hi[1] = (13 + 2) << 4 | 9 * 2.
static_assert(kTowerSplit[0x2D].lo[1] == 0x2D && kTowerSplit[0x2D].hi[1] == (0xF0 | gf16Mul(9, 2)));

constexpr bool expLogHold()
{
    for (int i = 0; i < 255; ++i)
        if (kTowerExpLog.log[kTowerExpLog.exp[i]] != i || (i > 0 && kTowerExpLog.exp[i] == 1)) return false;
    return kTowerExpLog.exp[255] == 1;
}
static_assert(expLogHold());

constexpr std::array<TowerSplit, 256> kTowerSplitByLog = makeSplitByLog(kTowerSplit, kTowerExpLog);

// Row k multiplies by the k-th power of the base: its lo[1] is that power.
constexpr bool splitByLogHolds()
{
    for (unsigned k = 0; k < 256; ++k)
        if (kTowerSplitByLog[k].lo[1] != kTowerExpLog.exp[k] || kTowerSplitByLog[k].hi[1] != kTowerSplit[kTowerExpLog.exp[k]].hi[1])
            return false;
    return true;
}
static_assert(splitByLogHolds());

constexpr std::array<TowerPowerRow, 255> makePowerRows(const TowerExpLog& el)
{
    std::array<TowerPowerRow, 255> t{};
    for (unsigned m = 0; m < 255; ++m)
        for (unsigned l = 0; l < 16; ++l) {
            const uint8_t p = el.exp[(l * m) % 255];
            t[m].lo[l] = p & 15u;
            t[m].hi[l] = static_cast<uint8_t>(p >> 4);
            t[m].off[l] = static_cast<uint16_t>(32 * ((16 * l * m) % 255));
        }
    return t;
}

constexpr std::array<TowerPowerRow, 255> kTowerPowerRows = makePowerRows(kTowerExpLog);

// Row m: a^l by repeated products of exp[m] (through the split rows, which
// are checked above), and the offsets name the rows of (a^16)^q.
constexpr uint8_t splitMul(uint8_t c, uint8_t t) { return kTowerSplit[c].lo[t & 15u] ^ kTowerSplit[c].hi[t >> 4]; }

constexpr bool powerRowsHold()
{
    for (unsigned m = 0; m < 255; ++m) {
        const uint8_t a = kTowerExpLog.exp[m];
        uint8_t a16 = 1;
        for (int k = 0; k < 16; ++k) a16 = splitMul(a, a16);
        uint8_t p = 1, pq = 1;
        for (unsigned l = 0; l < 16; ++l) {
            const TowerPowerRow& r = kTowerPowerRows[m];
            if ((r.hi[l] << 4 | r.lo[l]) != p || kTowerSplitByLog[r.off[l] / 32].lo[1] != pq || r.off[l] % 32 != 0)
                return false;
            p = splitMul(a, p);
            pq = splitMul(a16, pq);
        }
    }
    return true;
}
static_assert(powerRowsHold());
static_assert(sizeof(TowerPowerRow) == 64);

static_assert(sizeof(TowerSplit) == 32 && sizeof(kTowerSplit) == 256 * 32);

constexpr bool splitRowsHold()
{
    for (unsigned c = 0; c < 256; ++c) {
        const TowerSplit& s = kTowerSplit[c];
        if (s.lo[0] != 0 || s.hi[0] != 0 || s.lo[1] != c) return false;
        // 1 * c and y * c by the tower rule: y (h y + l) = (h + l) y + 9 h.
        const unsigned h = c >> 4, l = c & 15u;
        if (s.hi[1] != ((h ^ l) << 4 | gf16Mul(kTowerNine, h))) return false;
        if (kTowerSplit[1].lo[c & 15u] != (c & 15u) || kTowerSplit[1].hi[c >> 4] != (c & 0xF0u)) return false;
    }
    return true;
}
static_assert(splitRowsHold());

} // namespace rvkec
