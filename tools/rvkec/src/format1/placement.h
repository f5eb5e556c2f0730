// SPDX-License-Identifier: MIT
// Where a format-1 decode reads the blocks from: at their place, or, once
// bytes were inserted into or deleted from the blocks, as the shift that a
// survey finds places them; and the splits of a shift that decode as well,
// settled by the checksum once the blocks are through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "blocks/blocks.h"
#include "blocks/container.h"
#include "format1/engine.h"
#include "format1/jobs.h"
#include "io/files.h"

namespace rvkec::tool::format1 {

// Where blocks' stored bytes are read from once bytes were inserted or
// deleted: those before `split` (a container offset as written) at their
// place, the rest `delta` bytes further on, but for the `lost` bytes from
// `split` on, which were deleted (erasures).
struct Shift {
    uint64_t split = UINT64_MAX;
    int64_t delta = 0;
    uint64_t lost = 0;
};

// A block's stored bytes as a shift places them.
struct Placed {
    size_t available = 0; // bytes from the block's start that the file holds
    size_t erasedFrom = 0, erasedTo = 0;
};
Placed readPlaced(Input& src, const Block& b, const Shift& s, uint8_t* buf);

struct Placement {
    Shift shift;                     // where the decode reads the blocks from
    uint64_t zoneFirst = 0;          // the blocks around the shift [zoneFirst, zoneEnd): not confirmed
    uint64_t zoneEnd = 0;            // by anything but the checksum
    std::vector<ByteRange> doubtful; // other blocks that decode as well at the other place (block indices)
    std::vector<uint64_t> ties;      // other splits with which the zone decodes as well (the checksum decides)
};

// Where the block pass reads the blocks from.
struct BlockSource {
    // The file's size is known, and workers read their own blocks; blocks
    // that start at or beyond its end are missing altogether.
    bool known = false;
    uint64_t present = 0; // the blocks that the pass decodes
    bool shifted = false; // read as placement.shift places them
    Placement placement;
};

// A file longer or shorter than the container whose trailing copies are not
// at their place but at the file's end: bytes were inserted into or deleted
// from it (rep.displacement), and the blocks after that place are read from
// where they now lie, found by a survey (rep.resynced, rep.displacedAt). A
// deletion of a block or more is not looked for (what it removed cannot be
// told from what it moved).
BlockSource placeBlocks(Input& src, const Geometry& g, Workers& workers, uint64_t perJob, DecodeReport& rep);

// A shift whose split ties with others: the zone decoded with each of them
// gives the output another checksum, known without decoding the rest (a CRC
// is affine: changing the zone's bytes changes the whole's by the change's
// CRC times x^(8 * bytes after it)). The one that makes it match is taken,
// and its bytes written in place of the others (to an output that can be
// rewritten, or none).
void settleTies(Input& src, Output* out, const Geometry& g, Worker& w, BlockSource& where, DecodeReport& rep);

} // namespace rvkec::tool::format1
