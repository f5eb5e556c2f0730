// The product rows of every tower element and the tower inverses
// (scale_tables.h), from the element-at-a-time tower product.
#include "rs/vector/scale_tables.h"

#include <array>

#include "rs/vector/tower_field.h"

namespace rvkec {

namespace {

constexpr std::array<TowerScaleRows, 256> makeScale()
{
    std::array<TowerScaleRows, 256> out{};
    for (unsigned c = 0; c < 256; ++c)
        for (unsigned v = 0; v < 16; ++v) {
            out[c].lo[v] = towerMul(static_cast<uint8_t>(c), static_cast<uint8_t>(v));
            out[c].hi[v] = towerMul(static_cast<uint8_t>(c), static_cast<uint8_t>(v << 4));
        }
    return out;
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

} // namespace

constexpr std::array<TowerScaleRows, 256> kTowerScale = makeScale();
constexpr std::array<uint8_t, 256> kTowerInverse = makeInverse();

static_assert(inversesHold(kTowerInverse));
// The rows follow the nibble formulas of the header: c = 0x2D (ch = 2,
// cl = 13): lo[1] = 2 << 4 | 13, hi[1] = (13 + 2) << 4 | 9 * 2.
static_assert(kTowerScale[0x2D].lo[1] == 0x2D && kTowerScale[0x2D].hi[1] == (0xF0 | gf16Mul(9, 2)));
static_assert(sizeof(TowerScaleRows) == 32);

} // namespace rvkec
