// SPDX-License-Identifier: MIT
// The block pass of a format-1 decode: every block decoded in jobs by the
// ordered pipeline, the output written in order (or in place by the
// workers), the counts and the output's checksum joined into the report,
// and what the verdict weighs besides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "blocks/blocks.h"
#include "blocks/container.h"
#include "format1/engine.h"
#include "format1/jobs.h"
#include "format1/placement.h"
#include "io/files.h"

namespace rvkec::tool::format1 {

// What the pass saw beyond the report's counts (block lists: merged,
// increasing block indices).
struct PassResult {
    uint64_t blocksRead = 0; // blocks [0, blocksRead) were decoded, the rest are missing altogether
    uint64_t bytesRead = 0;  // bytes read from a stream, the leading copies' too
    bool ended = false;      // the stream ended before the container did
    std::vector<ByteRange> alike;           // runs of blocks that needed the same rows repaired
    std::vector<ByteRange> correctedBlocks; // blocks with a corrected row
    std::vector<ByteRange> blankBlocks;     // blocks whose payload decoded to one repeated byte
};

// Decodes the blocks `where` says from src, after the leading copies' leadGot
// bytes, writing the original bytes to out (none when it is null). Adds the
// codewords read, corrected and failed, the failed rows' bytes and the
// checksum of the output to rep.
PassResult decodeBlocks(Input& src, Output* out, const Geometry& g, const BlockSource& where, Workers& workers,
                        uint64_t perJob, const EngineOptions& options, size_t leadGot, DecodeReport& rep);

// Blocks of which nothing was read: their bytes failed, their rows too, and
// the output ends where they start.
void markAbsent(const Geometry& g, uint64_t blocksRead, DecodeReport& rep);

} // namespace rvkec::tool::format1
