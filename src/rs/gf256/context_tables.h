// SPDX-License-Identifier: MIT
// The decoder context's own vector tables: the point tables of the 256
// points VE[0..255] (1024 bytes) and the point tables of the root table
// converted into the tower representation (4 * N16 bytes). The decoder
// context's initialisation calls this once; the tables are read-only after.
#pragma once

#include <cstdint>

namespace rvkec {

// toVector and vectorExp: the blocks of the field's tower-field entry.
// roots: the root table, n16 bytes (N16 = n - k rounded up to a multiple of
// 16; entries past n - k are 0), 16-byte aligned. pointTables: 1024 bytes,
// rootTables: 4 * n16 bytes, both 16-byte aligned. The converted roots are
// staged in the last quarter of rootTables.
void gf256BuildTables(const uint8_t* toVector, const uint8_t* vectorExp, const uint8_t* roots, int n16,
                    uint8_t* pointTables, uint8_t* rootTables);

} // namespace rvkec
