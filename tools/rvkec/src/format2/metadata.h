// SPDX-License-Identifier: MIT
// Version 3's metadata (the sector table's entries, then a set's file table,
// whatever its bytes) as R stores it: cut into table sectors of Z - 8 bytes,
// each closed by its CRC-64/XZ, coded across in groups of RS(2m + 2, m) and
// spread among the parity sectors (layout.h places them), so that a group is
// read back from any m of its 2m + 2 sectors, whichever they are.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "format2/layout.h"
#include "io/files.h"

namespace rvkec::tool::format2 {

// Writes the table sectors of `metadata` (lay.metadataBytes() of them) at
// their places in R, R starting at `base` of `out`.
void writeMetadata(const Layout& lay, std::span<const uint8_t> metadata, Output& out, uint64_t base);

// What a read found of the table sectors.
struct MetadataFound {
    uint64_t sectors = 0;       // table sectors the layout has
    uint64_t intact = 0;        // of them, whole at their places with their CRC-64
    uint64_t groupsLost = 0;    // groups with more than m + 2 sectors not intact (all: R too short)
};

// The metadata from the table sectors of R (from `base` of `recovery`, which
// holds R up to `end`), each group restored from the sectors intact at their
// places: nullopt when a group has too few of them, or when the bytes do not
// have the CRC-64s the header gives the table's entries and the file table.
// Nothing is allocated for a layout whose table sectors the file cannot hold.
std::optional<std::vector<uint8_t>> readMetadata(const Layout& lay, Input& recovery, uint64_t base, uint64_t end,
                                                 MetadataFound* found = nullptr);

} // namespace rvkec::tool::format2
