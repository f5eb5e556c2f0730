// Building the decoder context's vector tables. The converted roots are
// staged in the last quarter of the root-tables area: group g's 16 points sit
// at 3*N16 + 16g and its 64 output bytes at 64g, and 64g + 64 <= 3*N16 + 16g'
// for every later group g', so no output overwrites an input still unread.
#include "rs/vector/vector_tables.h"

#include "rs/vector/kernels.h"

namespace rvkec {

void buildVectorTables(const TowerFieldEntry& entry, const uint8_t* roots, int n16, uint8_t* pointTables,
                       uint8_t* rootTables)
{
    VecPointTables(pointTables, entry.vectorExp, 256);
    uint8_t* staged = rootTables + 3 * n16;
    VecToTower(staged, roots, n16, entry.toVector);
    VecPointTables(rootTables, staged, n16);
}

} // namespace rvkec
