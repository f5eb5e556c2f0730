// SPDX-License-Identifier: MIT
// The pipeline's workers for format 1 and the size of its jobs.
#include "format1/jobs.h"

#include <algorithm>

namespace rvkec::tool::format1 {

// Sizes the pipeline: at least one worker but no more than a known job count, each owning its
// codec, and jobs of whole blocks.
Workers makeWorkers(const CodeSource& code, int threads, uint64_t jobs)
{
    uint64_t count = static_cast<uint64_t>(std::max(1, threads));
    if (jobs != 0) count = std::min(count, jobs);
    Workers workers;
    for (uint64_t i = 0; i < count; ++i) {
        auto w = std::make_unique<Worker>();
        w->codec = code.worker();
        workers.push_back(std::move(w));
    }
    return workers;
}

uint64_t blocksPerJob(const Params& p, size_t jobBytes, uint64_t totalBlocks, int threads)
{
    constexpr uint64_t kJobsPerWorker = 4;
    const size_t block = size_t{p.depth} * static_cast<size_t>(p.n);
    // A block larger than jobBytes still makes a job of one; depth and n must be nonzero.
    uint64_t perJob = std::max<uint64_t>(1, jobBytes / block);
    if (totalBlocks != 0) {
        const uint64_t share = kJobsPerWorker * static_cast<uint64_t>(std::max(1, threads));
        // Rounded up: 100 blocks on 4 threads give share 16, so at most 7 blocks per job.
        perJob = std::min(perJob, std::max<uint64_t>(1, (totalBlocks + share - 1) / share));
    }
    return perJob;
}

} // namespace rvkec::tool::format1
