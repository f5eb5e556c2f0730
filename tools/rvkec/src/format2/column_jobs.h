// SPDX-License-Identifier: MIT
// The columns a repair decodes, through the ordered worker pipeline: a job
// is a run of consecutive columns, each position's sectors of it read into
// the job's slab in one call where they lie so; the workers decode the
// columns in the slab; the calling thread tallies them in order and writes
// each data slice's run of restored sectors from the slab in one call.
#pragma once

#include <cstdint>
#include <vector>

#include "format2/belonging.h"
#include "format2/engine.h"
#include "format2/layout.h"
#include "format2/sectors.h"
#include "format2/survey.h"
#include "format2/verdict.h"
#include "io/files.h"

namespace rvkec::tool::format2 {

// Decodes the columns `todo` (in order), with the sector table `entries`
// (null without it); their results go into the report and `sectors`, their
// restored data sectors and the damaged ones as found to `out` (when given);
// `belonging` (when given) samples the damaged sectors.
void decodeColumns(DecodeReport& rep, DataSectors& sectors, const Layout& lay, const RepairFiles& files,
                   const Survey& s, const std::vector<uint64_t>* entries, const std::vector<uint64_t>& todo,
                   Output* out, const Options& options, Belonging* belonging = nullptr);

} // namespace rvkec::tool::format2
