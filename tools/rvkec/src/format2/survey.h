// SPDX-License-Identifier: MIT
// The survey of a repair: where every sector of the table lies in the files,
// found by its checksum (at its place, displaced like its neighbours, or by
// the difference between a region's size and what it should be), and the
// runs of damage between those found. The original goes out in order as its
// sectors are found.
#pragma once

#include <cstdint>
#include <vector>

#include "format2/engine.h"
#include "format2/layout.h"
#include "format2/sectors.h"
#include "io/files.h"

namespace rvkec::tool::format2 {

struct Survey {
    std::vector<uint64_t> at; // offset in its file (data or recovery)
    std::vector<SectorState> state;
    std::vector<uint32_t> run; // length of the run of damaged sectors it is in
};

// Surveys the data sectors in the data region and the parity sectors in R
// (without the table, `table` null: those present are taken as found, state
// Unknown). With `out`, each data sector found in the first pass is written
// as it is found, in order, the places of the others skipped; written[d] is
// then 1 for those. The others are written once known (displaced ones by
// writeDisplaced, damaged ones as their columns are decoded).
Survey surveySectors(const Layout& lay, const RepairFiles& files, const std::vector<uint64_t>* table, Output* out,
                     std::vector<uint8_t>* written, const Options& options);

// The report's count of sectors by state, data and parity apart.
void countSectors(DecodeReport& rep, const Layout& lay, const Survey& s);

} // namespace rvkec::tool::format2
