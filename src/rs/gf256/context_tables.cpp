// SPDX-License-Identifier: MIT
// Building the decoder context's vector tables. The converted roots are
// staged in the last quarter of the root-tables area: group g's 16 points sit
// at 3*N16 + 16g and its 64 output bytes at 64g, and 64g + 64 <= 3*N16 + 16g'
// for every later group g', so no output overwrites an input still unread.
#include "rs/gf256/context_tables.h"

#include "rs/gf256/kernels/kernels.h"

namespace rvkec {

void gf256BuildTables(const uint8_t* toVector, const uint8_t* vectorExp, const uint8_t* roots, int n16,
                    uint8_t* pointTables, uint8_t* rootTables)
{
    gf256PointTables(pointTables, vectorExp, 256);
    uint8_t* staged = rootTables + 3 * n16;
    gf256ToTower(staged, roots, n16, toVector);
    gf256PointTables(rootTables, staged, n16);
}

} // namespace rvkec
