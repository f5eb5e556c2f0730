// SPDX-License-Identifier: MIT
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
#include "format1/engine.h"

#include <algorithm>
#include <cstring>
#include <array>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>

#include "checksums/crc.h"
#include "common/errors.h"
#include "common/pipeline.h"

namespace rvkec::tool {
namespace {

struct Worker {
    std::unique_ptr<RowCodec> codec;
    BlockScratch scratch;
    std::vector<uint8_t> placed;  // a block's stored bytes read from where a shift put them
    std::vector<uint8_t> payload; // what the survey decodes (and drops)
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

// Where blocks' stored bytes are read from once bytes were inserted or
// deleted: those before `split` (a container offset as written) at their
// place, the rest `delta` bytes further on, but for the `lost` bytes from
// `split` on, which were deleted (erasures).
struct Shift {
    uint64_t split = UINT64_MAX;
    int64_t delta = 0;
    uint64_t lost = 0;
};

struct Placed {
    size_t available = 0; // bytes from the block's start that the file holds
    size_t erasedFrom = 0, erasedTo = 0;
};

Placed readPlaced(Input& src, const Block& b, const Shift& s, uint8_t* buf)
{
    const uint64_t o = b.storedOffset, end = o + b.storedBytes();
    Placed r;
    const uint64_t splitAt = std::clamp(s.split, o, end);
    const size_t before = static_cast<size_t>(splitAt - o);
    r.available = before == 0 ? 0 : src.readAt(buf, before, o);
    if (r.available < before || splitAt == end) return r;
    const uint64_t resume = std::min(end, std::max(o, s.split + s.lost)); // s.split < end here
    r.erasedFrom = before;
    r.erasedTo = static_cast<size_t>(resume - o);
    std::fill(buf + r.erasedFrom, buf + r.erasedTo, uint8_t{0});
    r.available = r.erasedTo;
    const int64_t from = static_cast<int64_t>(resume) + s.delta;
    if (resume < end && from >= 0)
        r.available += src.readAt(buf + r.erasedTo, static_cast<size_t>(end - resume), static_cast<uint64_t>(from));
    return r;
}

struct Placement {
    Shift shift;                     // where the decode reads the blocks from
    uint64_t zoneFirst = 0;          // the blocks around the shift [zoneFirst, zoneEnd): not confirmed
    uint64_t zoneEnd = 0;            // by anything but the checksum
    std::vector<ByteRange> doubtful; // other blocks that decode as well at the other place (block indices)
    std::vector<uint64_t> ties;      // other splits with which the zone decodes as well (the checksum decides)
};

// A block decoded as the shift puts it: failed rows weigh more than any
// number of corrected bytes.
uint64_t costOf(const Geometry& g, uint64_t index, const Shift& s, Input& src, Worker& w, uint64_t rowWeight)
{
    const Block b = g.block(index);
    w.placed.resize(b.storedBytes());
    w.payload.resize(b.payloadBytes);
    const Placed at = readPlaced(src, b, s, w.placed.data());
    const BlockDecode d =
        decodeBlock(b, w.placed.data(), at.available, w.payload.data(), *w.codec, w.scratch, at.erasedFrom, at.erasedTo);
    return d.failedRows.size() * rowWeight + d.errors;
}

struct SurveyJob {
    uint64_t first = 0, count = 0;
    std::vector<int64_t> diff; // per block: its cost at its place less its cost `delta` further on
};

// Bytes inserted (delta > 0) or deleted somewhere in the blocks: blocks
// before the place are where the header puts them, blocks after it delta
// bytes further on. Each block is decoded at both places; the place of the
// shift is where the blocks before it fit best in place and the ones after
// it shifted (the least total cost), and within the blocks around it the
// split is looked for at which they decode best: each byte position of a
// few rows, then whole blocks at finer and finer steps. Splits that decode
// as well are kept for the checksum to settle. The blocks around it, and
// any other block that decodes as well at the other place, are confirmed
// only by the checksum.
Placement surveyShift(Input& src, const Geometry& g, const Params& p, int64_t delta,
                      std::vector<std::unique_ptr<Worker>>& workers, uint64_t perJob)
{
    const uint64_t blocks = g.blockCount();
    const uint64_t lost = delta < 0 ? static_cast<uint64_t>(-delta) : 0;
    const uint64_t weight = static_cast<uint64_t>(p.n) + 1;
    const Shift inPlace{}, moved{0, delta, 0};
    int64_t prefix = 0, best = 0;
    uint64_t first = 0, last = 0; // the change points of least cost: blocks [0, s) in place
    std::vector<ByteRange> notBetterInPlace, notBetterMoved;
    uint64_t next = 0;
    OrderedPipeline<SurveyJob, Worker>::run(
        workers, 2 * workers.size(),
        [&](SurveyJob& j) {
            if (next >= blocks) return false;
            j.first = next;
            j.count = std::min(perJob, blocks - next);
            next += j.count;
            return true;
        },
        [&](SurveyJob& j, Worker& w) {
            j.diff.resize(static_cast<size_t>(j.count));
            for (uint64_t i = 0; i < j.count; ++i)
                j.diff[static_cast<size_t>(i)] = static_cast<int64_t>(costOf(g, j.first + i, inPlace, src, w, weight)) -
                                                 static_cast<int64_t>(costOf(g, j.first + i, moved, src, w, weight));
        },
        [&](SurveyJob& j) {
            for (uint64_t i = 0; i < j.count; ++i) {
                const uint64_t index = j.first + i;
                const int64_t d = j.diff[static_cast<size_t>(i)];
                if (d >= 0) appendRange(notBetterInPlace, ByteRange{index, index + 1});
                if (d <= 0) appendRange(notBetterMoved, ByteRange{index, index + 1});
                prefix += d;
                if (prefix < best) {
                    best = prefix;
                    first = last = index + 1;
                } else if (prefix == best) {
                    last = index + 1;
                }
            }
        });

    Placement pl;
    pl.shift.delta = delta;
    pl.shift.lost = lost;
    // The shift lies in block first - 1 or first (a deletion may reach one
    // block further); with a wide tie, anywhere in the blocks that tie.
    constexpr uint64_t kWidestSearch = 4;
    pl.zoneFirst = first >= 2 ? first - 2 : 0;
    pl.zoneEnd = std::min(blocks, last + 2);
    auto startOf = [&](uint64_t index) { return index < blocks ? g.block(index).storedOffset : g.trailingOffset(); };
    const uint64_t zoneStart = startOf(pl.zoneFirst), zoneStop = startOf(pl.zoneEnd);
    pl.shift.split = startOf(first);
    if (last - first <= kWidestSearch && zoneStop > zoneStart) {
        Worker& w = *workers.at(0);
        std::vector<uint64_t> atPlace, shifted;
        for (uint64_t y = pl.zoneFirst; y < pl.zoneEnd; ++y) {
            atPlace.push_back(costOf(g, y, inPlace, src, w, weight));
            shifted.push_back(costOf(g, y, moved, src, w, weight));
        }
        auto total = [&](uint64_t split) {
            const Shift s{split, delta, lost};
            uint64_t sum = 0;
            for (uint64_t y = pl.zoneFirst; y < pl.zoneEnd; ++y) {
                const Block b = g.block(y);
                const size_t i = static_cast<size_t>(y - pl.zoneFirst);
                if (b.storedOffset + b.storedBytes() <= split) sum += atPlace[i];
                else if (b.storedOffset >= split + lost) sum += shifted[i];
                else sum += costOf(g, y, s, src, w, weight);
            }
            return sum;
        };
        // For one row, every split between the same two of its bytes is the
        // same: the split is first looked for at each byte of a few rows of
        // each of the zone's blocks, each row decoded alone.
        struct Sampled {
            Block b;
            std::vector<uint8_t> here, there; // the block's bytes at its place and delta further on
            size_t gotHere = 0, gotThere = 0;
            size_t thereFrom = 0; // bytes before the file's start, delta further on
        };
        std::vector<uint8_t> row, before;
        std::vector<int> erasures;
        auto rowCost = [&](const Sampled& z, uint32_t c, uint64_t split, uint64_t gone) {
            const Block& b = z.b;
            const size_t L = static_cast<size_t>(b.rowLength);
            row.assign(L, 0);
            erasures.clear();
            for (size_t x = 0; x < L; ++x) {
                const size_t i = x * b.rows + c;
                const uint64_t at = b.storedOffset + i;
                const bool placed = at < split;
                if ((!placed && at < split + gone) || i >= (placed ? z.gotHere : z.gotThere) ||
                    (!placed && i < z.thereFrom))
                    erasures.push_back(static_cast<int>(x));
                else
                    row[x] = placed ? z.here[i] : z.there[i];
            }
            before = row;
            const bool ok = erasures.size() <= static_cast<size_t>(p.parity()) &&
                            w.codec->decode(row.data(), b.rowLength, erasures.data(), static_cast<int>(erasures.size()));
            if (!ok) return weight;
            // Bytes corrected outside the erasures (filling in erasures tells
            // nothing: with many of them, most words decode).
            for (const int e : erasures) row[static_cast<size_t>(e)] = before[static_cast<size_t>(e)];
            return static_cast<uint64_t>(
                std::inner_product(row.begin(), row.end(), before.begin(), 0, std::plus<>(), std::not_equal_to<>()));
        };
        auto samplesOf = [](const Block& b) {
            std::vector<uint32_t> rows = {0, b.rows / 2, b.rows - 1};
            rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
            return rows;
        };
        std::vector<Sampled> zone;
        for (uint64_t y = pl.zoneFirst; y < pl.zoneEnd; ++y) {
            Sampled z;
            z.b = g.block(y);
            const size_t size = z.b.storedBytes();
            z.here.assign(size, 0);
            z.there.assign(size, 0);
            z.gotHere = src.readAt(z.here.data(), size, z.b.storedOffset);
            const int64_t thereAt = static_cast<int64_t>(z.b.storedOffset) + delta;
            z.thereFrom = static_cast<size_t>(std::clamp<int64_t>(-thereAt, 0, static_cast<int64_t>(size)));
            z.gotThere = z.thereFrom + src.readAt(z.there.data() + z.thereFrom, size - z.thereFrom,
                                                  static_cast<uint64_t>(std::max<int64_t>(0, thereAt)));
            zone.push_back(std::move(z));
        }
        // Each sampled row's best split, and the blocks' starts, are then
        // tried with whole blocks (a deletion may reach into the next block,
        // which the rows alone do not see).
        std::vector<uint64_t> candidates;
        for (size_t x = 0; x < zone.size(); ++x) {
            const Block& b = zone[x].b;
            candidates.push_back(b.storedOffset);
            for (const uint32_t c : samplesOf(b)) {
                // All of the row's best splits: with a deletion of whole
                // rows' worth of bytes, a full-length (cyclic) code also
                // decodes the row read shifted by that many bytes.
                constexpr size_t kTies = 16;
                uint64_t rowBest = UINT64_MAX;
                std::vector<uint64_t> rowSplits;
                for (size_t J = 0; J <= static_cast<size_t>(b.rowLength); ++J) {
                    // Row c's bytes before J at their place.
                    const uint64_t split = b.storedOffset + std::min<uint64_t>(J * b.rows + c, b.storedBytes());
                    const uint64_t rc = rowCost(zone[x], c, split, lost);
                    if (rc < rowBest) {
                        rowBest = rc;
                        rowSplits.clear();
                    }
                    if (rc == rowBest && rowSplits.size() < kTies) rowSplits.push_back(split);
                }
                candidates.insert(candidates.end(), rowSplits.begin(), rowSplits.end());
            }
        }
        candidates.push_back(zoneStop);
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        uint64_t coarse = pl.shift.split, coarseCost = total(coarse);
        // Ties are kept: a block whose last bytes were deleted also decodes,
        // to its rows in another order, when read shifted with its first
        // bytes erased (a full-length code is cyclic), and the other way
        // round; only the checksum tells them apart.
        std::vector<uint64_t> ties;
        for (const uint64_t at : candidates) {
            const uint64_t c = total(at);
            if (c < coarseCost) {
                coarseCost = c;
                coarse = at;
                ties.clear();
            } else if (c == coarseCost && at != coarse) {
                ties.push_back(at);
            }
        }
        // Whole blocks then, at steps of a quarter of the depth around the
        // best, then of a sixteenth around the best of those, and so on to
        // single bytes, unless a split decodes without a correction first.
        uint64_t bestSplit = coarse, bestCost = coarseCost;
        for (uint64_t step = std::max<uint64_t>(1, p.depth / 4);; step = std::max<uint64_t>(1, step / 4)) {
            const uint64_t centre = bestSplit;
            for (int m = -4; m <= 4; ++m) {
                const int64_t at = static_cast<int64_t>(centre) + m * static_cast<int64_t>(step);
                if (m == 0 || at < static_cast<int64_t>(zoneStart) || at > static_cast<int64_t>(zoneStop)) continue;
                const uint64_t c = total(static_cast<uint64_t>(at));
                if (c < bestCost) {
                    bestCost = c;
                    bestSplit = static_cast<uint64_t>(at);
                }
            }
            if (step == 1 || bestCost == 0) break;
        }
        pl.shift.split = bestSplit;
        if (bestCost == coarseCost) pl.ties = std::move(ties);
    }
    for (const ByteRange& r : notBetterInPlace)
        if (r.first < pl.zoneFirst) appendRange(pl.doubtful, ByteRange{r.first, std::min(r.last, pl.zoneFirst)});
    for (const ByteRange& r : notBetterMoved)
        if (r.last > pl.zoneEnd) appendRange(pl.doubtful, ByteRange{std::max(r.first, pl.zoneEnd), r.last});
    return pl;
}

// log2 of the share of all words that lie within the decoding radius of a
// codeword of RS(n, k): the chance that a word with too many wrong bytes
// decodes all the same (to another codeword).
double log2WrongDecode(const Params& p)
{
    const int n = p.n, t = p.parity() / 2;
    double largest = -1e300;
    std::vector<double> terms;
    for (int i = 0; i <= t; ++i) {
        const double lnChoose = std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0);
        terms.push_back(lnChoose / std::log(2.0) + i * std::log2(255.0));
        largest = std::max(largest, terms.back());
    }
    double sum = 0;
    for (const double v : terms) sum += std::exp2(v - largest);
    return largest + std::log2(sum) - 8.0 * p.parity();
}

// Corrections are trusted while a wrong decode among the rows beyond the
// code's reach has a chance of at most 2^-20.
constexpr double kTrustedLog2 = -20.0;

// The union of two merged, increasing lists of ranges.
std::vector<ByteRange> unite(const std::vector<ByteRange>& a, const std::vector<ByteRange>& b)
{
    std::vector<ByteRange> all;
    all.reserve(a.size() + b.size());
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(all),
               [](const ByteRange& x, const ByteRange& y) { return x.first < y.first; });
    std::vector<ByteRange> out;
    for (const ByteRange& r : all) appendRange(out, r);
    return out;
}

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
    // A file longer or shorter than the container whose trailing copies are
    // not at their place but at the file's end: bytes were inserted into or
    // deleted from it, and the blocks after that place are read from where
    // they now lie (found by a survey). A deletion of a block or more is
    // not looked for (what it removed cannot be told from what it moved).
    const uint64_t expected = g.containerSize();
    Placement placement;
    bool shifted = false;
    if (known) {
        auto intactAt = [&](uint64_t offset) {
            std::array<uint8_t, kTrailingBytes> t{};
            const std::span<const uint8_t> area(t.data(), offset < fileSize ? src->readAt(t.data(), t.size(), offset) : 0);
            const std::array<std::span<const uint8_t>, 2> slots = {slot(area, 0), slot(area, kRecordSize)};
            return countIntact(h, slots);
        };
        if (intactAt(g.trailingOffset()) == 0 && fileSize != expected && fileSize >= kLeadingBytes + kTrailingBytes &&
            intactAt(fileSize - kTrailingBytes) > 0)
            rep.displacement = static_cast<int64_t>(fileSize) - static_cast<int64_t>(expected);
        if (rep.displacement != 0 && blockCount > 0 &&
            (rep.displacement > 0 || static_cast<uint64_t>(-rep.displacement) < g.fullBlockStored())) {
            placement = surveyShift(*src, g, h.params, rep.displacement, workers, perJob);
            shifted = true;
            rep.resynced = true;
            rep.displacedAt = placement.shift.split;
        }
        if (shifted) present = blockCount; // all of them, as the shift places them
    }
    const bool parallel = out && known && out->concurrentWrites();
    if (parallel)
        out->prepare(present == 0 ? 0 : g.block(present - 1).payloadOffset + g.block(present - 1).payloadBytes);

    const size_t alignment = out ? out->writeAlignment() : 1;
    uint64_t nextBlock = 0;
    uint64_t bytesRead = leadGot;
    bool eof = leadGot < kLeadingBytes;
    uint64_t crc = 0;
    std::optional<DecodeJob::Repaired> lastRepaired;
    std::vector<ByteRange> alike; // runs of blocks that needed the same rows repaired (block indices)
    std::vector<ByteRange> correctedBlocks;
    std::vector<ByteRange> blankBlocks;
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
            if (known && shifted) {
                j.available = j.storedBytes; // each block is read as the shift places it, below
            } else if (known) {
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
            j.repaired.clear();
            j.blank.clear();
            size_t stored = 0, payload = 0;
            for (uint64_t i = 0; i < j.blocks; ++i) {
                const Block b = g.block(j.firstBlock + i);
                size_t available = j.available > stored ? j.available - stored : 0;
                // A shifted read places each block's bytes itself (the job's
                // buffer may then be empty, its data() null).
                const uint8_t* from = shifted ? nullptr : storedBytes + stored;
                Placed at{available, 0, 0};
                if (shifted) {
                    w.placed.resize(b.storedBytes());
                    at = readPlaced(*src, b, placement.shift, w.placed.data());
                    available = at.available;
                    from = w.placed.data();
                }
                const BlockDecode d = decodeBlock(b, from, available, payloadOut + payload, *w.codec, w.scratch,
                                                  at.erasedFrom, at.erasedTo);
                if (d.repairedCount)
                    j.repaired.push_back({b.index, d.repairedRows, d.repairedCount, d.corrected != 0,
                                          d.failedRows.size() == b.rows});
                if (oneRepeatedByte(payloadOut + payload, b.payloadBytes))
                    appendRange(j.blank, ByteRange{b.index, b.index + 1});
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
            for (const ByteRange& r : j.damaged) appendRange(rep.failed, r);
            for (const ByteRange& r : j.blank) appendRange(blankBlocks, r);
            // Blocks displaced alike need the same rows repaired: two such
            // blocks, next to each other or with one clean block between
            // them, are a run of displaced blocks.
            for (const DecodeJob::Repaired& r : j.repaired) {
                if (r.corrected) appendRange(correctedBlocks, ByteRange{r.block, r.block + 1});
                if (r.allFailed) continue; // alike as any two blocks beyond repair are
                if (lastRepaired && r.block - lastRepaired->block <= 2 && r.rows == lastRepaired->rows &&
                    r.count == lastRepaired->count)
                    appendRange(alike, ByteRange{lastRepaired->block, r.block + 1});
                lastRepaired = r;
            }
            crc = Crc64::combine(crc, j.crc, j.payloadBytes);
            bytesRead += j.available;
            if (options.progress) options.progress->advance(j.storedBytes);
        },
        out && !parallel && out->waitsForDevice());
    rep.checksum = crc;
    if (nextBlock < blockCount) {
        appendRange(rep.failed, ByteRange{g.block(nextBlock).payloadOffset, h.length});
        rep.failedCodewords += (blockCount - nextBlock) * h.params.depth;
        rep.absentFrom = g.block(nextBlock).payloadOffset;
    }

    // A shift whose split ties with others: the zone decoded with each of
    // them gives the output another checksum, known without decoding the
    // rest (a CRC is affine: changing the zone's bytes changes the whole's
    // by the change's CRC times x^(8 * bytes after it)). The one that makes
    // it match is taken, and its bytes written in place of the others.
    if (shifted && !placement.ties.empty() && !rep.checksumMatches() && (!out || out->seekable())) {
        Worker& w = *workers.at(0);
        const uint64_t from = g.block(placement.zoneFirst).payloadOffset;
        const uint64_t to = placement.zoneEnd < blockCount ? g.block(placement.zoneEnd).payloadOffset : h.length;
        auto zone = [&](const Shift& s, std::vector<uint8_t>& bytes) {
            bytes.assign(static_cast<size_t>(to - from), 0);
            for (uint64_t y = placement.zoneFirst; y < placement.zoneEnd; ++y) {
                const Block b = g.block(y);
                w.placed.resize(b.storedBytes());
                const Placed at = readPlaced(*src, b, s, w.placed.data());
                decodeBlock(b, w.placed.data(), at.available, bytes.data() + (b.payloadOffset - from), *w.codec,
                            w.scratch, at.erasedFrom, at.erasedTo);
            }
            return Crc64::of(bytes.data(), bytes.size());
        };
        std::vector<uint8_t> chosen, other;
        const uint64_t chosenCrc = zone(placement.shift, chosen);
        for (const uint64_t split : placement.ties) {
            Shift s = placement.shift;
            s.split = split;
            const uint64_t otherCrc = zone(s, other);
            if ((rep.checksum ^ Crc64::combine(chosenCrc ^ otherCrc, 0, h.length - to)) != h.checksum) continue;
            rep.checksum = h.checksum;
            placement.shift = s;
            rep.displacedAt = split;
            if (out) out->writeAt(other.data(), other.size(), from);
            std::erase_if(rep.failed, [&](const ByteRange& r) { return r.first >= from && r.last <= to; });
            break;
        }
    }

    // The trailing copies, and how the file ends.
    uint64_t size = 0;
    if (src->seekable()) {
        size = src->size();
        const uint64_t at = rep.displacement != 0 ? size - kTrailingBytes : g.trailingOffset();
        trailArea = {trail.data(), src->readAt(trail.data(), kTrailingBytes, at)};
    } else {
        // A stream is read to the container's end and no further: what
        // may follow is not looked at (it may never end).
        trailArea = {trail.data(), eof ? 0 : src->read(trail.data(), kTrailingBytes)};
        size = bytesRead + trailArea.size();
    }
    if (rep.displacement == 0) {
        rep.missingBytes = expected > size ? expected - size : 0;
        rep.trailingBytes = size > expected ? size - expected : 0;
    }
    const std::array<std::span<const uint8_t>, 4> copies = {slot(leadArea, 0), slot(leadArea, kRecordSize),
                                                            slot(trailArea, 0), slot(trailArea, kRecordSize)};
    rep.headerCopiesIntact = countIntact(h, copies);
    rep.headerCopiesOther = countOthers(h, copies);

    // What the rows that decoded cannot be trusted with. Only the checksum
    // of the whole output confirms them, and when it does not match, a row
    // that decoded is right only if its block was read from its own place.
    // A block read from another (bytes inserted and deleted again before
    // it, or a shift in a file whose end is lost) decodes to its neighbours'
    // rows, but for the few rows that wrap around into the next block, and
    // every block displaced alike has the same few: such runs of blocks are
    // listed whole, with the block on either side (where the shift is).
    // A run shows from two such blocks on; a single displaced one needs its
    // repair as any other (and one that needs none, by a chance of about 1
    // in 256 with a full-length code, lies between two that do).
    if (!rep.checksumMatches() && h.length > 0) {
        const uint64_t end = rep.absentFrom;
        auto blocksToBytes = [&](uint64_t from, uint64_t to) {
            const uint64_t a = from < blockCount ? g.block(from).payloadOffset : h.length;
            const uint64_t b = to < blockCount ? g.block(to).payloadOffset : h.length;
            return ByteRange{std::min(a, end), std::min(b, end)};
        };
        // Runs a few blocks apart are one (a row that a weak code corrects to
        // a wrong codeword breaks a run).
        constexpr uint64_t kGap = 8;
        std::vector<ByteRange> blocks;
        for (const ByteRange& r : alike) {
            const ByteRange wide{r.first ? r.first - 1 : 0, std::min(blockCount, r.last + 1)};
            if (!blocks.empty() && blocks.back().last + kGap >= wide.first) blocks.back().last = wide.last;
            else blocks.push_back(wide);
        }
        rep.doubt = DecodeReport::Doubt::Displaced;
        // A row with more wrong bytes than the code corrects decodes to a
        // wrong codeword by a chance that a weak code makes large (one in
        // two for RS(255,251), 2^-45 for RS(255,223)); the failed rows tell
        // how many such rows there were at least. When a wrong one among
        // them is not unlikely, no correction is trusted.
        if (log2WrongDecode(h.params) + std::log2(static_cast<double>(rep.failedCodewords) + 1.0) > kTrustedLog2) {
            rep.doubt = DecodeReport::Doubt::WeakCode;
            blocks = unite(blocks, correctedBlocks);
        }
        if (shifted) {
            rep.doubt = DecodeReport::Doubt::Shift;
            blocks = unite(blocks, placement.doubtful);
            blocks = unite(blocks, {ByteRange{placement.zoneFirst, placement.zoneEnd}});
        }
        for (const ByteRange& r : blocks) appendRange(rep.unconfirmed, blocksToBytes(r.first, r.last));
        const bool located = !rep.failed.empty() || !rep.unconfirmed.empty();
        // Blocks that decoded to one repeated byte: zeroed or filled ones do,
        // whatever they held (a block of the original that was one value is
        // listed too; only the checksum could tell the two apart). They do
        // not by themselves show where the damage is: such blocks may be the
        // original's own, with the damage elsewhere.
        if (!blankBlocks.empty()) {
            std::vector<ByteRange> blank;
            for (const ByteRange& r : blankBlocks) appendRange(blank, blocksToBytes(r.first, r.last));
            rep.unconfirmed = unite(rep.unconfirmed, blank);
            rep.blankBlocks = true;
            if (rep.doubt == DecodeReport::Doubt::Displaced && blocks.empty()) rep.doubt = DecodeReport::Doubt::Blank;
        }
        // Whole blocks deleted leave the blocks after them decoding in place;
        // and with no repair anywhere, nothing shows where the damage is.
        const bool wholeBlocksDeleted =
            rep.displacement < 0 && static_cast<uint64_t>(-rep.displacement) % g.fullBlockStored() == 0;
        if (wholeBlocksDeleted || !located) {
            rep.doubt = DecodeReport::Doubt::Unlocated;
            rep.unconfirmed = {ByteRange{0, end}};
        }
        std::erase_if(rep.unconfirmed, [](const ByteRange& r) { return r.first == r.last; });
        if (rep.unconfirmed.empty()) rep.doubt = DecodeReport::Doubt::None;
    }
    rep.damaged = unite(rep.failed, rep.unconfirmed);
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
