// SPDX-License-Identifier: MIT
// The survey of a format-1 container whose blocks were shifted by inserted or
// deleted bytes: where the shift lies, and which blocks only the checksum
// can confirm.
#pragma once

#include <cstdint>

#include "blocks/container.h"
#include "format1/jobs.h"
#include "format1/placement.h"
#include "io/files.h"

namespace rvkec::tool::format1 {

// Bytes inserted (delta > 0) or deleted somewhere in the blocks: blocks
// before the place are where the header puts them, blocks after it delta
// bytes further on. Each block is decoded at both places; the place of the
// shift is where the blocks before it fit best in place and the ones after
// it shifted (the least total cost), and within the blocks around it the
// split is looked for at which they decode best: each byte position of a
// few rows, then whole blocks at finer and finer steps. Splits that decode
// as well are kept for the checksum to settle. The blocks around it, and
// any other block that decodes as well at the other place, are confirmed
// only by the checksum.
Placement surveyShift(Input& src, const Geometry& g, const Params& p, int64_t delta, Workers& workers,
                      uint64_t perJob);

} // namespace rvkec::tool::format1
