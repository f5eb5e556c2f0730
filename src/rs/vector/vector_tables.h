// The decoder context's own vector tables: the point tables of the 256
// points VE[0..255] (1024 bytes) and the point tables of the root table
// converted into the tower representation (4 * N16 bytes). The decoder
// context's initialisation calls this once; the tables are read-only after.
#pragma once

#include <cstdint>

#include "rs/vector/tower_field.h"

namespace rvkec {

inline constexpr int kPointTablesSize = 1024;

// N16 = n - k rounded up to a multiple of 16.
constexpr int roundUp16(int v) { return (v + 15) & ~15; }

// roots: the root table, n16 bytes (entries past n - k are 0), 16-byte
// aligned. pointTables: 1024 bytes, rootTables: 4 * n16 bytes, both 16-byte
// aligned. The converted roots are staged in the last quarter of rootTables.
void buildVectorTables(const TowerFieldEntry& entry, const uint8_t* roots, int n16, uint8_t* pointTables,
                       uint8_t* rootTables);

} // namespace rvkec
