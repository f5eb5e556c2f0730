// SPDX-License-Identifier: MIT
// The ordered pipeline with a stand-in transform: order and results do not
// depend on the number of workers, memory stays within the job pool, and
// failures on either side stop it cleanly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

#include "common/pipeline.h"

namespace rvktool {
namespace {

using rvkec::tool::OrderedPipeline;

struct Job {
    uint64_t index = 0;
    std::vector<uint64_t> data;
    uint64_t result = 0;
    int live = 0;
};

struct Worker {
    // Each worker has its own generator, so the workers draw their delays without sharing state
    // between threads.
    std::mt19937_64 rng;
    std::vector<uint64_t> scratch; // the worker's own buffer
};

struct Outcome {
    std::vector<uint64_t> results;
    int maxLive = 0;
};

// Sends numbered jobs through the pipeline and returns the results in the order the consumer saw
// them, with the largest number of jobs alive at once. The variable next and the results are
// plain, unlocked data, so this relies on fill calls not overlapping one another, and likewise
// consume calls.
Outcome run(size_t workerCount, size_t slots, uint64_t jobs, bool overlap = false)
{
    std::vector<std::unique_ptr<Worker>> workers;
    for (size_t i = 0; i < workerCount; ++i) workers.push_back(std::make_unique<Worker>(Worker{std::mt19937_64(i), {}}));
    Outcome out;
    uint64_t next = 0;
    std::atomic<int> live{0};
    std::atomic<int> maxLive{0};
    OrderedPipeline<Job, Worker>::run(
        workers, slots,
        [&](Job& j) {
            // The end of input is reported before the job is counted, so live only covers jobs
            // that will reach the consumer.
            if (next == jobs) return false;
            j.index = next++;
            j.data.assign(100, j.index);
            const int now = ++live;
            int seen = maxLive.load();
            // Raises the maximum without a lock. A failed exchange reloads seen: with now = 5 and
            // seen = 3, if another thread has stored 6 meanwhile, seen becomes 6 and the loop
            // ends.
            while (now > seen && !maxLive.compare_exchange_weak(seen, now)) {
            }
            return true;
        },
        [&](Job& j, Worker& w) {
            // Uneven work so that jobs finish out of order.
            std::this_thread::sleep_for(std::chrono::microseconds(w.rng() % 300));
            w.scratch = j.data;
            uint64_t h = j.index;
            // The hash depends on each value and its position and wraps as unsigned arithmetic.
            // For job 1 the first step gives 1 * 1000003 + 1 = 1000004.
            for (uint64_t v : w.scratch) h = h * 1000003 + v;
            j.result = h;
        },
        [&](Job& j) {
            // Mixing the index into the top 16 bits ties each result to its job, so a result
            // delivered under the wrong index changes the output.
            out.results.push_back(j.result ^ (j.index << 48));
            --live;
        },
        overlap);
    out.maxLive = maxLive.load();
    return out;
}

TEST(Pipeline, OutputDoesNotDependOnTheWorkers)
{
    const Outcome one = run(1, 1, 200);
    ASSERT_EQ(one.results.size(), 200u);
    // The pools hold 4, 6 and 16 jobs, and the results must equal those of the single worker,
    // order included.
    for (size_t workers : {2, 3, 8}) {
        const Outcome many = run(workers, 2 * workers, 200);
        EXPECT_EQ(many.results, one.results) << workers;
        EXPECT_LE(many.maxLive, static_cast<int>(2 * workers)) << "jobs in flight beyond the pool";
    }
}

TEST(Pipeline, OneWorkerOverlapsTheConsumerWhenAsked)
{
    const Outcome inline_ = run(1, 1, 100);
    const Outcome overlapped = run(1, 1, 100, true);
    EXPECT_EQ(overlapped.results, inline_.results);
    // One slot is asked for, yet overlapping may have two jobs alive: one being worked on while
    // the other is consumed.
    EXPECT_LE(overlapped.maxLive, 2);
    // Where the work runs: on the calling thread only when not overlapped.
    for (bool overlap : {false, true}) {
        std::vector<std::unique_ptr<Worker>> workers;
        workers.push_back(std::make_unique<Worker>());
        const std::thread::id caller = std::this_thread::get_id();
        int next = 0, onCaller = 0;
        // The eleventh call returns false, so exactly ten jobs are worked on, and onCaller ends at
        // 10 or 0.
        OrderedPipeline<Job, Worker>::run(
            workers, 1, [&](Job&) { return next++ < 10; },
            [&](Job&, Worker&) { onCaller += std::this_thread::get_id() == caller; }, [](Job&) {}, overlap);
        EXPECT_EQ(onCaller, overlap ? 0 : 10) << overlap;
    }
}

TEST(Pipeline, NoJobsAtAll)
{
    EXPECT_TRUE(run(4, 8, 0).results.empty());
    EXPECT_TRUE(run(1, 1, 0).results.empty());
}

TEST(Pipeline, AWorkerFailureIsRethrown)
{
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < 4; ++i) workers.push_back(std::make_unique<Worker>());
    uint64_t next = 0;
    // Declared outside the lambda so that it can still be examined after the exception.
    std::vector<uint64_t> consumed;
    auto go = [&] {
        OrderedPipeline<Job, Worker>::run(
            workers, 8,
            [&](Job& j) {
                j.index = next++;
                return j.index < 1000;
            },
            [&](Job& j, Worker&) {
                if (j.index == 37) throw std::runtime_error("job 37");
            },
            [&](Job& j) { consumed.push_back(j.index); });
    };
    EXPECT_THROW(go(), std::runtime_error);
    // Everything consumed came in order and stopped before the failed job.
    for (size_t i = 0; i < consumed.size(); ++i) EXPECT_EQ(consumed[i], i);
    // Jobs 0 to 36 are the most that can come before the failed one. Fewer is also right, as the
    // failure may stop the run before they are all consumed.
    EXPECT_LE(consumed.size(), 37u);
}

TEST(Pipeline, AConsumerFailureStopsTheWorkers)
{
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < 4; ++i) workers.push_back(std::make_unique<Worker>());
    uint64_t next = 0;
    auto go = [&] {
        OrderedPipeline<Job, Worker>::run(
            workers, 8,
            [&](Job& j) {
                // Since the input never ends, the run can only finish if the consumer's exception
                // also stops the filling of jobs.
                j.index = next++;
                return true; // endless input
            },
            [&](Job&, Worker&) {},
            [&](Job& j) {
                if (j.index == 5) throw std::logic_error("disk full");
            });
    };
    EXPECT_THROW(go(), std::logic_error);
    // When job 5 is consumed, five slots have come back and eight can be in use, so about 13 jobs
    // have been filled. The limit of 20 leaves some room above that.
    EXPECT_LT(next, 20u);
}

} // namespace
} // namespace rvktool
