// SPDX-License-Identifier: MIT
// The verdict of a repair: each data sector's checksum as the output holds
// it and whether it is left damaged, the columns' results added into the
// report (the worst column left damaged), and at the end the original's
// checksum and the damaged ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format2/column_decode.h"
#include "format2/engine.h"
#include "format2/layout.h"
#include "format2/survey.h"

namespace rvkec::tool::format2 {

struct DataSectors {
    std::vector<uint64_t> crc;    // CRC-64 of each data sector as the output holds it
    std::vector<uint8_t> damaged; // 1: left damaged
};

// The data sectors as surveyed: those present hold their table entry (and
// without the table none is present).
DataSectors dataSectorsFound(const Layout& lay, const Survey& s, const std::vector<uint64_t>* entries);

// Column i of a decoded job: its counts and failure into the report, its
// restored (and unrestored) data sectors' checksums from the slab.
void tallyColumn(DecodeReport& rep, DataSectors& sectors, const Layout& lay, const std::vector<uint64_t>* entries,
                 const DecodeJob& job, size_t i);

// The original's checksum from its sectors', and the ranges of the sectors
// left damaged; a checksum that does not match with every sector restored
// makes all of the original suspect.
void settleVerdict(DecodeReport& rep, const Layout& lay, const DataSectors& sectors);

// The header copies, the sector table or the parity sectors not
// all as written (the original may still be intact).
bool recoveryDamaged(const DecodeReport& r);
// The original as found (the file, or the container's data region) is
// intact: every data sector where it belongs and the length right.
bool originalIntact(const DecodeReport& r);


} // namespace rvkec::tool::format2
