// SPDX-License-Identifier: MIT
// The batch calls: rows of a C-contiguous array coded by several threads that
// share the read-only encoder or decoder record, each with its own work
// buffer. Rows are handed out in chunks from one atomic counter, so a thread
// that meets slow (uncorrectable) words does not hold the others back.
#include "records.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace rvkpy {
namespace {

constexpr std::size_t kChunkRows = 64;

// Runs body(worker, begin, end) over [0, count) on up to `threads` workers;
// setup(workers) is called first, in the calling thread, with the number that
// will run. A thread that cannot be started leaves its share to the others.
template <class Setup, class Body>
void runRows(std::size_t count, unsigned threads, Setup&& setup, Body&& body)
{
    const std::size_t chunks = (count + kChunkRows - 1) / kChunkRows;
    const unsigned workers = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, chunks)));
    setup(workers);
    std::atomic<std::size_t> next{0};
    auto work = [&](unsigned worker) {
        for (;;) {
            const std::size_t chunk = next.fetch_add(1, std::memory_order_relaxed);
            if (chunk >= chunks) return;
            const std::size_t begin = chunk * kChunkRows;
            body(worker, begin, std::min(count, begin + kChunkRows));
        }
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
    work(0);
    for (auto& t : pool) t.join();
}

}  // namespace

void encodeRows(const CodeRec& code, const uint8_t* messages, uint8_t* codewords, std::size_t count,
                unsigned threads, int32_t* status)
{
    const std::size_t n = static_cast<std::size_t>(code.n), k = static_cast<std::size_t>(code.k);
    std::vector<Block> buffers;
    runRows(
        count, threads,
        [&](unsigned workers) {
            for (unsigned w = 0; w < workers; ++w) buffers.push_back(allocateBlock(static_cast<std::size_t>(code.encodeWork)));
        },
        [&](unsigned worker, std::size_t begin, std::size_t end) {
            uint8_t* work = buffers[worker].get();
            for (std::size_t row = begin; row < end; ++row)
                status[row] = rvksRSEncode_8u(messages + row * k, codewords + row * n, code.enc(), work);
        });
}

void decodeRows(const CodeRec& code, Algorithm algorithm, const uint8_t* words, uint8_t* corrected,
                const uint8_t* erasures, bool maskPerRow, std::size_t count, unsigned threads, int32_t* status)
{
    const std::size_t n = static_cast<std::size_t>(code.n);
    const bool euclid = algorithm == Algorithm::Euclid;
    const std::size_t workSize = static_cast<std::size_t>(euclid ? code.eeWork : code.bmWork);
    std::vector<Block> buffers;
    std::vector<std::vector<int>> positions;

    // A mask shared by every row is turned into positions once.
    std::vector<int> shared;
    if (erasures && !maskPerRow)
        for (std::size_t j = 0; j < n; ++j)
            if (erasures[j]) shared.push_back(static_cast<int>(j));

    runRows(
        count, threads,
        [&](unsigned workers) {
            for (unsigned w = 0; w < workers; ++w) {
                buffers.push_back(allocateBlock(workSize));
                positions.emplace_back(maskPerRow ? n : 0);
            }
        },
        [&](unsigned worker, std::size_t begin, std::size_t end) {
            uint8_t* work = buffers[worker].get();
            int* list = shared.data();
            int listed = static_cast<int>(shared.size());
            for (std::size_t row = begin; row < end; ++row) {
                uint8_t* word = corrected + row * n;
                std::copy_n(words + row * n, n, word);
                if (maskPerRow) {
                    const uint8_t* mask = erasures + row * n;
                    list = positions[worker].data();
                    listed = 0;
                    for (std::size_t j = 0; j < n; ++j)
                        if (mask[j]) list[listed++] = static_cast<int>(j);
                }
                const int* given = listed ? list : nullptr;
                status[row] = euclid ? rvksRSDecodeEE_8u(given, listed, word, code.dec(), work)
                                     : rvksRSDecodeBM_8u(given, listed, word, code.dec(), work);
            }
        });
}

}  // namespace rvkpy
