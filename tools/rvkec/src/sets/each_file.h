// SPDX-License-Identifier: MIT
// A set's files looked at on several threads: job(i, worker) for every i
// below `count`, each on one of `threads` threads (the caller's among them),
// each thread with a Worker of its own (its buffers). A job that throws is
// kept as it is, for the caller to see in the files' order (eachFile never
// throws what a job threw): what the caller does afterwards, file by file,
// is then what it would do had it looked at them one after the other.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace rvkec::tool::sets {

template <class Worker, class Job>
std::vector<std::exception_ptr> eachFile(size_t count, int threads, Job job)
{
    std::vector<std::exception_ptr> failed(count);
    std::atomic<size_t> next{0};
    // Files are handed out a few at a time: a set is mostly small files.
    constexpr size_t kBatch = 16;
    const auto run = [&] {
        Worker w{};
        for (;;) {
            const size_t from = next.fetch_add(kBatch);
            if (from >= count) return;
            for (size_t i = from; i < std::min(count, from + kBatch); ++i) {
                try {
                    job(i, w);
                } catch (...) {
                    failed[i] = std::current_exception();
                }
            }
        }
    };
    const size_t more = std::min<size_t>(static_cast<size_t>(std::max(threads, 1)) - 1, count / kBatch);
    std::vector<std::thread> pool;
    pool.reserve(more);
    for (size_t t = 0; t < more; ++t) {
        // Fewer threads where no more can be started: the work is the same.
        try {
            pool.emplace_back(run);
        } catch (const std::system_error&) {
            break;
        }
    }
    run();
    for (std::thread& t : pool) t.join();
    return failed;
}

} // namespace rvkec::tool::sets
