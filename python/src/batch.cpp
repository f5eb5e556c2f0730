// SPDX-License-Identifier: MIT
// The batch calls: rows of a C-contiguous array coded by several threads that
// share the read-only encoder or decoder record, each with its own work
// buffer. Rows are handed out in chunks from one atomic counter, so a thread
// that meets slow (uncorrectable) words does not hold the others back. The
// calling thread is a worker too and, between its chunks, looks for an
// interrupt (Ctrl-C), on which every worker stops at its next chunk.
#include "records.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace rvkpy {
namespace {

constexpr std::size_t kChunkRows = 64;
// How often the calling thread looks for an interrupt: well within the tenth
// of a second a user waits for Ctrl-C, rarely enough to cost nothing.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Runs body(worker, begin, end) over [0, count) on up to `threads` workers;
// setup(workers) is called first, in the calling thread, with the number that
// will run. A thread that cannot be started leaves its share to the others.
// Returns false when `interrupted` stopped the run.
template <class Setup, class Body>
bool runRows(std::size_t count, unsigned threads, Interrupt& interrupted, Setup&& setup, Body&& body)
{
    const std::size_t chunks = (count + kChunkRows - 1) / kChunkRows;
    const unsigned workers = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, chunks)));
    setup(workers);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    // The other workers report here when they are done.
    std::mutex doneLock;
    std::condition_variable doneSignal;
    unsigned done = 0;
    auto work = [&](unsigned worker) {
        while (!stop.load(std::memory_order_relaxed)) {
            const std::size_t chunk = next.fetch_add(1, std::memory_order_relaxed);
            if (chunk >= chunks) break;
            const std::size_t begin = chunk * kChunkRows;
            body(worker, begin, std::min(count, begin + kChunkRows));
        }
        const std::lock_guard<std::mutex> held(doneLock);
        ++done;
        doneSignal.notify_one();
    };
    std::vector<std::thread> pool;
    pool.reserve(workers - 1);
    for (unsigned w = 1; w < workers; ++w) {
        try {
            pool.emplace_back(work, w);
        } catch (const std::system_error&) {
            break;
        }
    }
    // The calling thread: chunks of its own, and a look for an interrupt
    // every kPollInterval.
    auto last = std::chrono::steady_clock::now();
    bool stopped = false;
    for (;;) {
        const std::size_t chunk = next.fetch_add(1, std::memory_order_relaxed);
        if (chunk >= chunks) break;
        const std::size_t begin = chunk * kChunkRows;
        body(0u, begin, std::min(count, begin + kChunkRows));
        const auto now = std::chrono::steady_clock::now();
        if (now - last >= kPollInterval) {
            last = now;
            if (interrupted()) {
                stopped = true;
                stop.store(true, std::memory_order_relaxed);
                break;
            }
        }
    }
    // Then it waits for the others, looking for an interrupt as before.
    if (!stopped) {
        std::unique_lock<std::mutex> held(doneLock);
        while (!doneSignal.wait_for(held, kPollInterval, [&] { return done == pool.size(); })) {
            held.unlock();
            const bool stopNow = interrupted();
            held.lock();
            if (stopNow) {
                stopped = true;
                stop.store(true, std::memory_order_relaxed);
                break;
            }
        }
    }
    for (auto& t : pool) t.join();
    return !stopped;
}

}  // namespace

bool encodeRows(const CodeRec& code, const uint8_t* messages, uint8_t* codewords, std::size_t count,
                unsigned threads, int32_t* status, Interrupt& interrupted)
{
    const std::size_t n = static_cast<std::size_t>(code.n), k = static_cast<std::size_t>(code.k);
    std::vector<Block> buffers;
    return runRows(
        count, threads, interrupted,
        [&](unsigned workers) {
            for (unsigned w = 0; w < workers; ++w) buffers.push_back(allocateBlock(static_cast<std::size_t>(code.encodeWork)));
        },
        [&](unsigned worker, std::size_t begin, std::size_t end) {
            uint8_t* work = buffers[worker].get();
            for (std::size_t row = begin; row < end; ++row)
                status[row] = rvksRSEncode_8u(messages + row * k, codewords + row * n, code.enc(), work);
        });
}

bool decodeRows(const CodeRec& code, Algorithm algorithm, const uint8_t* words, uint8_t* corrected,
                const Erasures& erasures, std::size_t count, unsigned threads, int32_t* status, int32_t* counts,
                Interrupt& interrupted)
{
    const std::size_t n = static_cast<std::size_t>(code.n);
    const bool euclid = algorithm == Algorithm::Euclid;
    const bool inPlace = words == corrected;
    const std::size_t workSize = static_cast<std::size_t>(euclid ? code.eeWork : code.bmWork);
    // Per worker: its work buffer, then room for a row's positions (a mask per
    // row) and for the row as received (counts of a decode in place).
    std::vector<Block> buffers;
    std::vector<std::vector<int>> positions;
    std::vector<std::vector<uint8_t>> received;

    // A mask shared by every row is turned into positions once.
    std::vector<int> shared;
    if (erasures.mask && !erasures.perRow)
        for (std::size_t j = 0; j < n; ++j)
            if (erasures.mask[j]) shared.push_back(static_cast<int>(j));
    const int* commonList = erasures.mask ? shared.data() : erasures.list;
    const int commonListed = static_cast<int>(erasures.mask ? shared.size() : erasures.listed);

    return runRows(
        count, threads, interrupted,
        [&](unsigned workers) {
            for (unsigned w = 0; w < workers; ++w) {
                buffers.push_back(allocateBlock(workSize));
                positions.emplace_back(erasures.mask && erasures.perRow ? n : 0);
                received.emplace_back(counts && inPlace ? n : 0);
            }
        },
        [&](unsigned worker, std::size_t begin, std::size_t end) {
            uint8_t* work = buffers[worker].get();
            const int* list = commonList;
            int listed = commonListed;
            for (std::size_t row = begin; row < end; ++row) {
                uint8_t* word = corrected + row * n;
                const uint8_t* before = words + row * n;
                if (inPlace) {
                    if (counts) {
                        std::copy_n(word, n, received[worker].data());
                        before = received[worker].data();
                    }
                } else {
                    std::copy_n(before, n, word);
                }
                if (erasures.mask && erasures.perRow) {
                    const uint8_t* mask = erasures.mask + row * n;
                    list = positions[worker].data();
                    listed = 0;
                    for (std::size_t j = 0; j < n; ++j)
                        if (mask[j]) positions[worker][static_cast<std::size_t>(listed++)] = static_cast<int>(j);
                } else if (erasures.offsets) {
                    list = erasures.list + erasures.offsets[row];
                    listed = static_cast<int>(erasures.offsets[row + 1] - erasures.offsets[row]);
                }
                const int* given = listed ? list : nullptr;
                const Status s = euclid ? rvksRSDecodeEE_8u(given, listed, word, code.dec(), work)
                                        : rvksRSDecodeBM_8u(given, listed, word, code.dec(), work);
                status[row] = s;
                if (counts) {
                    int32_t changed = 0;
                    if (s == StatusOk)
                        for (std::size_t j = 0; j < n; ++j) changed += word[j] != before[j];
                    counts[row] = changed;
                }
            }
        });
}

}  // namespace rvkpy
