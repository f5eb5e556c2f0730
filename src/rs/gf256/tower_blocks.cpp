// SPDX-License-Identifier: MIT
// The tower-field entries by polynomial and by number. Entry numbers are
// 1-based positions in the table, 0 meaning no entry.
#include "rs/gf256/tower_blocks.h"

#include "rs/gf256/tables/tower_field.h"

namespace rvkec {

namespace {

TowerBlocks blocksOf(const TowerFieldEntry* e)
{
    if (!e) return TowerBlocks{0, nullptr, nullptr, nullptr, nullptr};
    const auto number = static_cast<uint32_t>(e - kTowerFieldTable.data()) + 1;
    return TowerBlocks{number, e->toVector, e->fromVector, e->vectorExp, e->vectorLog};
}

} // namespace

TowerBlocks towerBlocksFor(uint32_t fieldPoly) { return blocksOf(FindTowerField(fieldPoly)); }

TowerBlocks towerBlocksAt(uint32_t entry)
{
    if (entry == 0 || entry > static_cast<uint32_t>(kTowerFieldCount)) return blocksOf(nullptr);
    return blocksOf(&kTowerFieldTable[entry - 1]);
}

} // namespace rvkec
