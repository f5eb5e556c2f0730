// The decoder's link to its vector path. Every field polynomial of the
// tower-field table (all 30 irreducible binary polynomials of degree 8, so
// every field of 256 elements) gets the four static blocks of its entry, and
// its contexts get point tables and root tables; smaller fields get none and
// take the scalar path. Entry numbers are 1-based positions in the table, 0
// meaning no entry.
#include "rs/gf256/tower_blocks.h"

#include "rs/gf256/tables/tower_field.h"
#include "rs/gf256/decode.h"
#include "rs/gf256/context_tables.h"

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

void buildVectorTables(const TowerBlocks& blocks, const uint8_t* roots, int n16, uint8_t* pointTables,
                       uint8_t* rootTables)
{
    VecBuildTables(blocks.toVector, blocks.vectorExp, roots, n16, pointTables, rootTables);
}

Status vectorDecodeBM(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, uint8_t* work)
{
    return VecDecodeBM(erasures, rho, codeword, d, work);
}

Status vectorDecodeEE(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, uint8_t* work)
{
    return VecDecodeEE(erasures, rho, codeword, d, work);
}

} // namespace rvkec
