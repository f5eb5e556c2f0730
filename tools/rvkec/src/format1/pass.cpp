// SPDX-License-Identifier: MIT
// The block pass of a format-1 decode. The calling thread reads a stream's
// jobs (workers read a file's themselves, or each block as a shift places
// it); workers decode the blocks, checksum the bytes they give and note
// which blocks needed repairs; the calling thread writes the jobs in order
// (workers write in place to an output that takes concurrent writes) and
// joins the checksums (CRC-64 values combine), so the output and the report
// are the same for any number of threads.
#include "format1/pass.h"

#include <cstring>
#include <optional>

#include "checksums/crc.h"
#include "common/pipeline.h"

namespace rvkec::tool::format1 {
namespace {

struct DecodeJob {
    uint64_t firstBlock = 0;
    uint64_t blocks = 0;
    std::vector<uint8_t> stored;
    size_t storedBytes = 0;
    size_t available = 0; // stored bytes actually read
    PlacedBytes payload;
    size_t payloadBytes = 0;
    uint64_t crc = 0;
    uint64_t codewords = 0, corrected = 0, symbols = 0, failed = 0, failedPadding = 0;
    std::vector<ByteRange> damaged;
    struct Repaired {
        uint64_t block = 0;
        uint64_t rows = 0; // BlockDecode::repairedRows
        uint32_t count = 0;
        bool corrected = false; // a row decoded with a correction
        bool allFailed = false; // every row failed: listed whole anyway
    };
    std::vector<Repaired> repaired; // blocks with a correction, a failed row or a missing byte
    std::vector<ByteRange> blank;   // blocks whose payload decoded to one repeated byte (block indices)
};

// Whether `n` bytes are all the same value. A stretch zeroed or filled over
// whole blocks leaves rows that are codewords (the zero word, and for some
// codes the word of one repeated byte), which decode without a correction.
bool oneRepeatedByte(const uint8_t* p, size_t n) { return n != 0 && std::memcmp(p, p + 1, n - 1) == 0; }

class BlockPass {
public:
    BlockPass(Input& src, Output* out, const Geometry& g, const BlockSource& where, uint64_t perJob,
              const EngineOptions& options, size_t leadGot, DecodeReport& rep)
        : src_(src), out_(out), g_(g), where_(where), perJob_(perJob), options_(options), rep_(rep),
          blockCount_(g.blockCount()), parallel_(out && where.known && out->concurrentWrites()),
          alignment_(out ? out->writeAlignment() : 1)
    {
        result_.bytesRead = leadGot;
        result_.ended = leadGot < kLeadingBytes;
    }

    PassResult run(Workers& workers)
    {
        if (parallel_) {
            const uint64_t present = where_.present;
            out_->prepare(present == 0 ? 0 : g_.block(present - 1).payloadOffset + g_.block(present - 1).payloadBytes);
        }
        OrderedPipeline<DecodeJob, Worker>::run(
            workers, 2 * workers.size(), [&](DecodeJob& j) { return take(j); },
            [&](DecodeJob& j, Worker& w) { decode(j, w); }, [&](DecodeJob& j) { join(j); },
            out_ && !parallel_ && out_->waitsForDevice());
        rep_.checksum = crc_;
        result_.blocksRead = nextBlock_;
        return std::move(result_);
    }

private:
    size_t storedOf(uint64_t first, uint64_t count) const
    {
        size_t bytes = 0;
        for (uint64_t i = 0; i < count; ++i) bytes += g_.block(first + i).storedBytes();
        return bytes;
    }

    // The next job's blocks: a stream's bytes read here.
    bool take(DecodeJob& j)
    {
        j.firstBlock = nextBlock_;
        if (where_.known) {
            if (nextBlock_ >= where_.present) return false;
            j.blocks = std::min(perJob_, where_.present - nextBlock_);
            j.storedBytes = storedOf(j.firstBlock, j.blocks);
        } else {
            // Once the stream has ended, the blocks still to come are
            // missing altogether: reported, not decoded byte by byte.
            if (nextBlock_ >= blockCount_ || result_.ended) return false;
            j.blocks = std::min(perJob_, blockCount_ - nextBlock_);
            j.storedBytes = storedOf(j.firstBlock, j.blocks);
            j.stored.resize(j.storedBytes);
            j.available = src_.read(j.stored.data(), j.storedBytes);
            if (j.available < j.storedBytes) {
                // Keep the blocks of which at least one byte was read.
                result_.ended = true;
                uint64_t kept = 0;
                for (size_t start = 0; kept < j.blocks && start < j.available; ++kept)
                    start += g_.block(j.firstBlock + kept).storedBytes();
                j.blocks = kept;
                j.storedBytes = storedOf(j.firstBlock, j.blocks);
            }
        }
        nextBlock_ += j.blocks;
        return j.blocks != 0;
    }

    // A worker's read of a file's job: in place when the whole range is
    // there, else copied. A shifted read places each block's bytes itself.
    const uint8_t* readJob(DecodeJob& j)
    {
        if (!where_.known) return j.stored.data();
        if (where_.shifted) {
            j.available = j.storedBytes;
            return j.stored.data();
        }
        const uint64_t offset = g_.block(j.firstBlock).storedOffset;
        if (const uint8_t* view = src_.view(offset, j.storedBytes)) {
            j.available = j.storedBytes;
            return view;
        }
        j.stored.resize(j.storedBytes);
        j.available = src_.readAt(j.stored.data(), j.storedBytes, offset);
        return j.stored.data();
    }

    // A worker's part: each block decoded, its bytes checksummed while they
    // are still in the cache, what it needed noted.
    void decode(DecodeJob& j, Worker& w)
    {
        const uint8_t* const storedBytes = readJob(j);
        j.payloadBytes = 0;
        for (uint64_t i = 0; i < j.blocks; ++i) j.payloadBytes += g_.block(j.firstBlock + i).payloadBytes;
        uint8_t* const payloadOut = j.payload.place(j.payloadBytes, g_.block(j.firstBlock).payloadOffset, alignment_);
        Crc64 crc64;
        j.codewords = j.corrected = j.symbols = j.failed = j.failedPadding = 0;
        j.damaged.clear();
        j.repaired.clear();
        j.blank.clear();
        size_t stored = 0, payload = 0;
        for (uint64_t i = 0; i < j.blocks; ++i) {
            const Block b = g_.block(j.firstBlock + i);
            size_t available = j.available > stored ? j.available - stored : 0;
            // A shifted read places each block's bytes itself (the job's
            // buffer may then be empty, its data() null).
            const uint8_t* from = where_.shifted ? nullptr : storedBytes + stored;
            Placed at{available, 0, 0};
            if (where_.shifted) {
                w.placed.resize(b.storedBytes());
                at = readPlaced(src_, b, where_.placement.shift, w.placed.data());
                available = at.available;
                from = w.placed.data();
            }
            const BlockDecode d = decodeBlock(b, from, available, payloadOut + payload, *w.codec, w.scratch,
                                              at.erasedFrom, at.erasedTo);
            note(j, b, d, payloadOut + payload);
            crc64.update(payloadOut + payload, b.payloadBytes); // still in the cache
            stored += b.storedBytes();
            payload += b.payloadBytes;
        }
        j.crc = crc64.value();
        if (parallel_) out_->writeAt(payloadOut, j.payloadBytes, g_.block(j.firstBlock).payloadOffset);
    }

    // What block b's decoding needed and gave, in its job.
    static void note(DecodeJob& j, const Block& b, const BlockDecode& d, const uint8_t* payload)
    {
        if (d.repairedCount)
            j.repaired.push_back({b.index, d.repairedRows, d.repairedCount, d.corrected != 0,
                                  d.failedRows.size() == b.rows});
        if (oneRepeatedByte(payload, b.payloadBytes)) appendRange(j.blank, ByteRange{b.index, b.index + 1});
        j.codewords += d.codewords;
        j.corrected += d.corrected;
        j.symbols += d.symbols;
        j.failed += d.failedRows.size();
        for (uint32_t row : d.failedRows) {
            const ByteRange r = rowRange(b, row);
            if (r.first == r.last) ++j.failedPadding; // a row of padding only: no data
            appendRange(j.damaged, r);
        }
    }

    // In order: the job written, its counts and checksum joined.
    void join(DecodeJob& j)
    {
        if (out_ && !parallel_) out_->write(j.payload.data(), j.payloadBytes);
        rep_.codewords += j.codewords;
        rep_.correctedCodewords += j.corrected;
        rep_.correctedSymbols += j.symbols;
        rep_.failedCodewords += j.failed;
        rep_.failedPaddingRows += j.failedPadding;
        for (const ByteRange& r : j.damaged) appendRange(rep_.failed, r);
        for (const ByteRange& r : j.blank) appendRange(result_.blankBlocks, r);
        joinRepaired(j);
        crc_ = Crc64::combine(crc_, j.crc, j.payloadBytes);
        result_.bytesRead += j.available;
        if (options_.progress) options_.progress->advance(j.storedBytes);
    }

    // Blocks displaced alike need the same rows repaired: two such blocks,
    // next to each other or with one clean block between them, are a run of
    // displaced blocks.
    void joinRepaired(const DecodeJob& j)
    {
        for (const DecodeJob::Repaired& r : j.repaired) {
            if (r.corrected) appendRange(result_.correctedBlocks, ByteRange{r.block, r.block + 1});
            if (r.allFailed) continue; // alike as any two blocks beyond repair are
            if (lastRepaired_ && r.block - lastRepaired_->block <= 2 && r.rows == lastRepaired_->rows &&
                r.count == lastRepaired_->count)
                appendRange(result_.alike, ByteRange{lastRepaired_->block, r.block + 1});
            lastRepaired_ = r;
        }
    }

    Input& src_;
    Output* const out_;
    const Geometry& g_;
    const BlockSource& where_;
    const uint64_t perJob_;
    const EngineOptions& options_;
    DecodeReport& rep_;
    const uint64_t blockCount_;
    const bool parallel_; // workers write their own output
    const size_t alignment_;
    uint64_t nextBlock_ = 0;
    uint64_t crc_ = 0;
    std::optional<DecodeJob::Repaired> lastRepaired_;
    PassResult result_;
};

} // namespace

PassResult decodeBlocks(Input& src, Output* out, const Geometry& g, const BlockSource& where, Workers& workers,
                        uint64_t perJob, const EngineOptions& options, size_t leadGot, DecodeReport& rep)
{
    return BlockPass(src, out, g, where, perJob, options, leadGot, rep).run(workers);
}

void markAbsent(const Geometry& g, uint64_t blocksRead, DecodeReport& rep)
{
    const uint64_t blockCount = g.blockCount();
    if (blocksRead >= blockCount) return;
    appendRange(rep.failed, ByteRange{g.block(blocksRead).payloadOffset, rep.header.length});
    rep.failedCodewords += (blockCount - blocksRead) * rep.header.params.depth;
    rep.absentFrom = g.block(blocksRead).payloadOffset;
}

} // namespace rvkec::tool::format1
