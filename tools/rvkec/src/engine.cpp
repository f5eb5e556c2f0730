// Container encoding and decoding over the ordered pipeline.
//
// Encoding writes the leading header copies last when the output can be
// rewritten in place (their length and checksum are known only at the end);
// otherwise it reads the input twice, first for its length and checksum,
// spooling a stream to a temporary file for that. Decoding takes the header
// that the most intact copies hold (a stream: an intact leading copy when
// there is one), else a vote of all four copies; it checks the trailing
// copies after the blocks and accounts for missing and surplus bytes at the
// end.
#include "engine.h"

#include <algorithm>
#include <array>

#include "crc.h"
#include "errors.h"
#include "pipeline.h"

namespace rvkec::tool {
namespace {

struct Worker {
    std::unique_ptr<RowCodec> codec;
    BlockScratch scratch;
};

std::vector<std::unique_ptr<Worker>> makeWorkers(const CodeSource& code, int threads, uint64_t jobs)
{
    // No more workers than jobs; jobs = 0 means not known in advance.
    uint64_t count = static_cast<uint64_t>(std::max(1, threads));
    if (jobs != 0) count = std::min(count, jobs);
    std::vector<std::unique_ptr<Worker>> workers;
    for (uint64_t i = 0; i < count; ++i) {
        auto w = std::make_unique<Worker>();
        w->codec = code.worker();
        workers.push_back(std::move(w));
    }
    return workers;
}

// Blocks per job: about jobBytes of stored bytes, but small enough that a
// known amount of work splits into several jobs per worker (totalBlocks = 0:
// not known).
uint64_t blocksPerJob(const Params& p, size_t jobBytes, uint64_t totalBlocks, int threads)
{
    constexpr uint64_t kJobsPerWorker = 4;
    const size_t block = size_t{p.depth} * static_cast<size_t>(p.n);
    uint64_t perJob = std::max<uint64_t>(1, jobBytes / block);
    if (totalBlocks != 0) {
        const uint64_t share = kJobsPerWorker * static_cast<uint64_t>(std::max(1, threads));
        perJob = std::min(perJob, std::max<uint64_t>(1, (totalBlocks + share - 1) / share));
    }
    return perJob;
}

std::span<const uint8_t> slot(std::span<const uint8_t> area, size_t offset)
{
    if (area.size() <= offset) return {};
    return area.subspan(offset, std::min(kRecordSize, area.size() - offset));
}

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

uint64_t checksumOf(Input& in)
{
    std::vector<uint8_t> buf(size_t{1} << 20);
    Crc64 crc;
    for (uint64_t offset = 0;;) {
        const size_t got = in.readAt(buf.data(), buf.size(), offset);
        crc.update(buf.data(), got);
        offset += got;
        if (got < buf.size()) break;
    }
    return crc.value();
}

struct EncodeJob {
    uint64_t firstBlock = 0;
    std::vector<uint8_t> payload;
    size_t payloadBytes = 0;
    PlacedBytes stored;
    size_t storedBytes = 0;
    uint64_t crc = 0;
};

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
};

} // namespace

Header encodeContainer(Input& in, Output& out, CodeSource& code, const EngineOptions& options)
{
    const Params p = code.params();
    const size_t full = size_t{p.depth} * static_cast<size_t>(p.k);
    const size_t fullStored = size_t{p.depth} * static_cast<size_t>(p.n);
    std::unique_ptr<Input> spooled;
    Input* src = &in;
    if (!in.seekable() && !out.seekable()) {
        spooled = spool(in, {});
        src = spooled.get();
    }
    // known: the length is known before encoding, and workers read their own
    // input; parallel: workers also write their own output.
    const bool known = src->seekable();
    const uint64_t longest = maxLength(p);
    auto tooLong = [&] {
        return ToolError(in.name() + ": longer than the " + std::to_string(longest) +
                         " bytes a container of this code can hold");
    };
    if (known && src->size() > longest) throw tooLong();
    Header h{p, known ? src->size() : 0, 0};
    const bool headerFirst = !out.seekable();
    const bool parallel = known && out.concurrentWrites();
    if (headerFirst) {
        h.checksum = checksumOf(*src);
        const auto record = writeRecord(h);
        for (int i = 0; i < kLeadingCopies; ++i) out.write(record.data(), record.size());
    } else if (parallel) {
        out.prepare(Geometry(h).containerSize());
    } else {
        const std::array<uint8_t, kLeadingBytes> placeholder{};
        out.write(placeholder.data(), placeholder.size());
    }

    const uint64_t totalBlocks = known ? (h.length + full - 1) / full : 0;
    const uint64_t perJob = blocksPerJob(p, options.jobBytes, totalBlocks, options.threads);
    const size_t jobPayload = static_cast<size_t>(perJob) * full;
    auto workers = makeWorkers(code, options.threads, known ? std::max<uint64_t>(1, (totalBlocks + perJob - 1) / perJob) : 0);

    const size_t alignment = out.writeAlignment();
    uint64_t nextBlock = 0;
    uint64_t length = 0;
    uint64_t crc = 0; // CRC-64 of nothing
    bool ended = false;
    OrderedPipeline<EncodeJob, Worker>::run(
        workers, 2 * workers.size(),
        [&](EncodeJob& j) {
            if (ended) return false;
            j.firstBlock = nextBlock;
            if (known) {
                if (nextBlock == totalBlocks) return false;
                j.payloadBytes = static_cast<size_t>(std::min<uint64_t>(jobPayload, h.length - nextBlock * full));
            } else {
                j.payload.resize(jobPayload);
                j.payloadBytes = src->read(j.payload.data(), jobPayload);
                ended = j.payloadBytes < jobPayload;
                if (j.payloadBytes == 0) return false;
                if (j.payloadBytes > longest - std::min(longest, nextBlock * full)) throw tooLong();
            }
            nextBlock += (j.payloadBytes + full - 1) / full;
            if (const size_t rest = j.payloadBytes % full; rest != 0)
                code.prepareRowLength(shortenedMessage(rest, p.depth) + p.parity());
            return true;
        },
        [&](EncodeJob& j, Worker& w) {
            const uint8_t* payload = j.payload.data();
            if (known) {
                payload = src->view(j.firstBlock * full, j.payloadBytes);
                if (!payload) {
                    j.payload.resize(j.payloadBytes);
                    if (src->readAt(j.payload.data(), j.payloadBytes, j.firstBlock * full) != j.payloadBytes)
                        throw ToolError(in.name() + ": the input changed while it was read");
                    payload = j.payload.data();
                }
            }
            size_t storedBytes = 0;
            for (size_t off = 0; off < j.payloadBytes; off += full)
                storedBytes += blockAt(p, 0, std::min(full, j.payloadBytes - off)).storedBytes();
            const uint64_t at = kLeadingBytes + j.firstBlock * fullStored;
            uint8_t* const storedBytesOut = j.stored.place(storedBytes, at, alignment);
            j.storedBytes = storedBytes;
            size_t stored = 0;
            uint64_t index = j.firstBlock;
            // Each block's bytes are checksummed right after its encoding,
            // while they are still in the cache.
            Crc64 crc64;
            for (size_t off = 0; off < j.payloadBytes; off += full, ++index) {
                const size_t bytes = std::min(full, j.payloadBytes - off);
                const Block b = blockAt(p, index, bytes);
                encodeBlock(b, payload + off, storedBytesOut + stored, *w.codec, w.scratch);
                crc64.update(payload + off, bytes);
                stored += b.storedBytes();
            }
            j.crc = crc64.value();
            if (parallel) out.writeAt(storedBytesOut, j.storedBytes, at);
        },
        [&](EncodeJob& j) {
            if (!parallel) out.write(j.stored.data(), j.storedBytes);
            crc = Crc64::combine(crc, j.crc, j.payloadBytes);
            length += j.payloadBytes;
            if (options.progress) options.progress->advance(j.payloadBytes);
        },
        !parallel && out.waitsForDevice());

    if (known && (length != h.length || (headerFirst && crc != h.checksum)))
        throw ToolError(in.name() + ": the input changed while it was read");
    h.length = length;
    h.checksum = crc;
    const auto record = writeRecord(h);
    const uint64_t trailing = Geometry(h).trailingOffset();
    for (int i = 0; i < kTrailingCopies; ++i) {
        if (parallel) out.writeAt(record.data(), record.size(), trailing + i * kRecordSize);
        else out.write(record.data(), record.size());
    }
    if (!headerFirst)
        for (int i = 0; i < kLeadingCopies; ++i) out.writeAt(record.data(), record.size(), i * kRecordSize);
    return h;
}

DecodeReport decodeContainer(Input& in, Output* out, const CodeFactory& factory, const EngineOptions& options)
{
    DecodeReport rep;
    rep.headerCopies = kLeadingCopies + kTrailingCopies;
    std::array<uint8_t, kLeadingBytes> lead{};
    const size_t leadGot = in.read(lead.data(), lead.size());
    const std::span<const uint8_t> leadArea(lead.data(), leadGot);
    std::array<uint8_t, kTrailingBytes> trail{};
    std::span<const uint8_t> trailArea;

    // The header: the one that most intact copies hold. A file offers all
    // four copies at once; a stream only the leading ones, taken when one of
    // them is intact. Otherwise a stream is spooled (up to a bound) to reach
    // its trailing copies, unless its start cannot be a container at all.
    Input* src = &in;
    std::unique_ptr<Input> spooled;
    auto collect = [&] {
        const uint64_t size = src->size();
        trailArea = {};
        if (size >= kLeadingBytes + kTrailingBytes)
            trailArea = {trail.data(), src->readAt(trail.data(), kTrailingBytes, size - kTrailingBytes)};
        return std::array<std::span<const uint8_t>, 4>{slot(leadArea, 0), slot(leadArea, kRecordSize),
                                                       slot(trailArea, 0), slot(trailArea, kRecordSize)};
    };
    HeaderRecovery rec;
    if (in.seekable()) {
        rec = recoverHeader(collect());
    } else {
        const std::array<std::span<const uint8_t>, 2> leading = {slot(leadArea, 0), slot(leadArea, kRecordSize)};
        rec = recoverHeader(leading);
        if (rec.outcome != HeaderRecovery::Outcome::Found || rec.voted) {
            if (magicDistance(leading[0]) > 3 && magicDistance(leading[1]) > 3)
                throw ToolError(in.name() + ": not an rvkec container at its start (one whose leading header " +
                                "copies are lost can be read from a file, not from a stream)");
            spooled = spool(in, leadArea, kStreamSpoolLimit);
            src = spooled.get();
            rec = recoverHeader(collect());
        }
    }
    switch (rec.outcome) {
    case HeaderRecovery::Outcome::Found: break;
    case HeaderRecovery::Outcome::NotContainer: throw ToolError(in.name() + ": not an rvkec container");
    case HeaderRecovery::Outcome::Unsupported: throw ToolError(in.name() + ": unsupported container: " + rec.problem);
    case HeaderRecovery::Outcome::Damaged:
        throw ToolError(in.name() + ": the container's header is damaged beyond repair in every copy", kExitDamaged);
    }
    rep.header = rec.header;
    rep.headerVoted = rec.voted;
    if (src->seekable()) src->seek(kLeadingBytes);

    const Header& h = rep.header;
    rep.absentFrom = h.length;
    const Geometry g(h);
    std::unique_ptr<CodeSource> code = factory(h.params);
    const uint64_t blockCount = g.blockCount();
    if (blockCount > 0) code->prepareRowLength(g.block(blockCount - 1).rowLength);
    const uint64_t perJob = blocksPerJob(h.params, options.jobBytes, blockCount, options.threads);
    auto workers = makeWorkers(*code, options.threads, std::max<uint64_t>(1, (blockCount + perJob - 1) / perJob));

    // known: the file's size is known and workers read their own blocks;
    // blocks that start at or beyond its end are missing altogether.
    // parallel: workers also write their own output.
    const bool known = src->seekable();
    const uint64_t fileSize = known ? src->size() : 0;
    uint64_t present = blockCount;
    if (known) {
        // Blocks start at 128 + i * D * n (all but the last are full).
        const uint64_t fullStored = g.fullBlockStored();
        present = fileSize <= kLeadingBytes ? 0 : std::min(blockCount, (fileSize - kLeadingBytes + fullStored - 1) / fullStored);
    }
    const bool parallel = out && known && out->concurrentWrites();
    if (parallel)
        out->prepare(present == 0 ? 0 : g.block(present - 1).payloadOffset + g.block(present - 1).payloadBytes);

    const size_t alignment = out ? out->writeAlignment() : 1;
    uint64_t nextBlock = 0;
    uint64_t bytesRead = leadGot;
    bool eof = leadGot < kLeadingBytes;
    uint64_t crc = 0;
    auto storedOf = [&](uint64_t first, uint64_t count) {
        size_t bytes = 0;
        for (uint64_t i = 0; i < count; ++i) bytes += g.block(first + i).storedBytes();
        return bytes;
    };
    OrderedPipeline<DecodeJob, Worker>::run(
        workers, 2 * workers.size(),
        [&](DecodeJob& j) {
            j.firstBlock = nextBlock;
            if (known) {
                if (nextBlock >= present) return false;
                j.blocks = std::min(perJob, present - nextBlock);
                j.storedBytes = storedOf(j.firstBlock, j.blocks);
            } else {
                // Once the stream has ended, the blocks still to come are
                // missing altogether: reported, not decoded byte by byte.
                if (nextBlock >= blockCount || eof) return false;
                j.blocks = std::min(perJob, blockCount - nextBlock);
                j.storedBytes = storedOf(j.firstBlock, j.blocks);
                j.stored.resize(j.storedBytes);
                j.available = src->read(j.stored.data(), j.storedBytes);
                if (j.available < j.storedBytes) {
                    // Keep the blocks of which at least one byte was read.
                    eof = true;
                    uint64_t kept = 0;
                    for (size_t start = 0; kept < j.blocks && start < j.available; ++kept)
                        start += g.block(j.firstBlock + kept).storedBytes();
                    j.blocks = kept;
                    j.storedBytes = storedOf(j.firstBlock, j.blocks);
                }
            }
            nextBlock += j.blocks;
            return j.blocks != 0;
        },
        [&](DecodeJob& j, Worker& w) {
            const uint8_t* storedBytes = j.stored.data();
            if (known) {
                const uint64_t offset = g.block(j.firstBlock).storedOffset;
                // In place when the whole range is there, else copied.
                storedBytes = src->view(offset, j.storedBytes);
                if (storedBytes) {
                    j.available = j.storedBytes;
                } else {
                    j.stored.resize(j.storedBytes);
                    j.available = src->readAt(j.stored.data(), j.storedBytes, offset);
                    storedBytes = j.stored.data();
                }
            }
            j.payloadBytes = 0;
            for (uint64_t i = 0; i < j.blocks; ++i) j.payloadBytes += g.block(j.firstBlock + i).payloadBytes;
            uint8_t* const payloadOut = j.payload.place(j.payloadBytes, g.block(j.firstBlock).payloadOffset, alignment);
            Crc64 crc64;
            j.codewords = j.corrected = j.symbols = j.failed = j.failedPadding = 0;
            j.damaged.clear();
            size_t stored = 0, payload = 0;
            for (uint64_t i = 0; i < j.blocks; ++i) {
                const Block b = g.block(j.firstBlock + i);
                const size_t available = j.available > stored ? j.available - stored : 0;
                const BlockDecode d =
                    decodeBlock(b, storedBytes + stored, available, payloadOut + payload, *w.codec, w.scratch);
                crc64.update(payloadOut + payload, b.payloadBytes); // still in the cache
                j.codewords += d.codewords;
                j.corrected += d.corrected;
                j.symbols += d.symbols;
                j.failed += d.failedRows.size();
                for (uint32_t row : d.failedRows) {
                    const ByteRange r = rowRange(b, row);
                    if (r.first == r.last) ++j.failedPadding; // a row of padding only: no data
                    appendRange(j.damaged, r);
                }
                stored += b.storedBytes();
                payload += b.payloadBytes;
            }
            j.crc = crc64.value();
            if (parallel) out->writeAt(payloadOut, j.payloadBytes, g.block(j.firstBlock).payloadOffset);
        },
        [&](DecodeJob& j) {
            if (out && !parallel) out->write(j.payload.data(), j.payloadBytes);
            rep.codewords += j.codewords;
            rep.correctedCodewords += j.corrected;
            rep.correctedSymbols += j.symbols;
            rep.failedCodewords += j.failed;
            rep.failedPaddingRows += j.failedPadding;
            for (const ByteRange& r : j.damaged) appendRange(rep.damaged, r);
            crc = Crc64::combine(crc, j.crc, j.payloadBytes);
            bytesRead += j.available;
            if (options.progress) options.progress->advance(j.storedBytes);
        },
        out && !parallel && out->waitsForDevice());
    rep.checksum = crc;
    if (nextBlock < blockCount) {
        appendRange(rep.damaged, ByteRange{g.block(nextBlock).payloadOffset, h.length});
        rep.failedCodewords += (blockCount - nextBlock) * h.params.depth;
        rep.absentFrom = g.block(nextBlock).payloadOffset;
    }

    // The trailing copies, and how the file ends.
    const uint64_t expected = g.containerSize();
    uint64_t size = 0;
    if (src->seekable()) {
        size = src->size();
        trailArea = {trail.data(), src->readAt(trail.data(), kTrailingBytes, g.trailingOffset())};
    } else {
        // A stream is read to the container's end and no further: what
        // may follow is not looked at (it may never end).
        trailArea = {trail.data(), eof ? 0 : src->read(trail.data(), kTrailingBytes)};
        size = bytesRead + trailArea.size();
    }
    rep.missingBytes = expected > size ? expected - size : 0;
    rep.trailingBytes = size > expected ? size - expected : 0;
    const std::array<std::span<const uint8_t>, 4> copies = {slot(leadArea, 0), slot(leadArea, kRecordSize),
                                                            slot(trailArea, 0), slot(trailArea, kRecordSize)};
    rep.headerCopiesIntact = countIntact(h, copies);
    rep.headerCopiesOther = countOthers(h, copies);
    return rep;
}

std::unique_ptr<Input> spoolContainer(Input& in)
{
    std::array<uint8_t, kLeadingBytes> lead{};
    const size_t got = in.read(lead.data(), lead.size());
    const std::span<const uint8_t> area(lead.data(), got);
    const std::array<std::span<const uint8_t>, 2> leading = {slot(area, 0), slot(area, kRecordSize)};
    const HeaderRecovery rec = recoverHeader(leading);
    if (rec.outcome == HeaderRecovery::Outcome::Found && !rec.voted)
        return spool(in, area, Geometry(rec.header).containerSize(), true);
    if (rec.outcome == HeaderRecovery::Outcome::Unsupported ||
        (magicDistance(leading[0]) > 3 && magicDistance(leading[1]) > 3))
        return spool(in, area, got, true);
    return spool(in, area, kStreamSpoolLimit);
}

} // namespace rvkec::tool
