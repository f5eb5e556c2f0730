// SPDX-License-Identifier: MIT
// What encoding and decoding a format-1 container share in the ordered
// pipeline: the workers (a codec and scratch each), how many blocks a job
// takes, and the buffer a job's bytes are placed in for the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "blocks/blocks.h"
#include "blocks/container.h"
#include "io/files.h"

namespace rvkec::tool::format1 {

struct Worker {
    std::unique_ptr<RowCodec> codec;
    BlockScratch scratch;
    std::vector<uint8_t> placed;  // a block's stored bytes read from where a shift put them
    std::vector<uint8_t> payload; // what the survey decodes (and drops)
};
using Workers = std::vector<std::unique_ptr<Worker>>;

// One worker per thread, but no more workers than jobs (jobs = 0: not known
// in advance).
Workers makeWorkers(const CodeSource& code, int threads, uint64_t jobs);

// Blocks per job: about jobBytes of stored bytes, but small enough that a
// known amount of work splits into several jobs per worker (totalBlocks = 0:
// not known).
uint64_t blocksPerJob(const Params& p, size_t jobBytes, uint64_t totalBlocks, int threads);

// Bytes whose address is congruent to their offset in the output modulo the
// output's write alignment, so that it takes them without a copy.
class PlacedBytes {
public:
    uint8_t* place(size_t size, uint64_t offset, size_t alignment)
    {
        raw_.reserve(size + alignment);
        const size_t at = reinterpret_cast<uintptr_t>(raw_.data()) % alignment;
        data_ = raw_.data() + (offset % alignment + alignment - at) % alignment;
        return data_;
    }
    uint8_t* data() const { return data_; }

private:
    IoBuffer raw_;
    uint8_t* data_ = nullptr;
};

} // namespace rvkec::tool::format1
