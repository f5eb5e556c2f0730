// SPDX-License-Identifier: MIT
// The survey of a shifted format-1 container: every block decoded at its
// place and at the shifted one, the blocks' costs summed to find the change
// point, then the split looked for within the blocks around it (sampled
// rows at every byte, whole blocks at the candidates that gives, then finer
// and finer steps).
#include "format1/survey.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "common/pipeline.h"

namespace rvkec::tool::format1 {
namespace {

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

// Where the blocks change from fitting best in place to fitting best moved.
struct ChangePoint {
    uint64_t first = 0, last = 0; // the change points of least cost: blocks [0, s) in place
    std::vector<ByteRange> notBetterInPlace, notBetterMoved; // block indices
};

// Every block decoded in place and `delta` further on, in jobs by the
// pipeline; the running sum of the differences is least at the change point.
ChangePoint findChangePoint(Input& src, const Geometry& g, int64_t delta, uint64_t weight, Workers& workers,
                            uint64_t perJob)
{
    const uint64_t blocks = g.blockCount();
    const Shift inPlace{}, moved{0, delta, 0};
    ChangePoint cp;
    int64_t prefix = 0, best = 0;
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
                if (d >= 0) appendRange(cp.notBetterInPlace, ByteRange{index, index + 1});
                if (d <= 0) appendRange(cp.notBetterMoved, ByteRange{index, index + 1});
                prefix += d;
                if (prefix < best) {
                    best = prefix;
                    cp.first = cp.last = index + 1;
                } else if (prefix == best) {
                    cp.last = index + 1;
                }
            }
        });
    return cp;
}

// The search for the split within the zone of blocks around the change
// point, on one worker.
class ZoneSearch {
public:
    ZoneSearch(Input& src, const Geometry& g, const Params& p, const Placement& pl, uint64_t weight, Worker& w)
        : src_(src), g_(g), p_(p), w_(w), delta_(pl.shift.delta), lost_(pl.shift.lost), weight_(weight),
          first_(pl.zoneFirst), end_(pl.zoneEnd), start_(startOf(first_)), stop_(startOf(end_))
    {
    }

    // Sets the split of least cost, and the splits that tie with it when
    // the finer steps find none better.
    void run(Placement& pl)
    {
        costBothPlaces();
        sampleZone();
        const Best coarse = bestOf(candidates(), pl.shift.split);
        const Best fine = refine(coarse);
        pl.shift.split = fine.split;
        if (fine.cost == coarse.cost) pl.ties = coarse.ties;
    }

private:
    // A block's bytes at its place and delta further on, for rows decoded
    // alone.
    struct Sampled {
        Block b;
        std::vector<uint8_t> here, there;
        size_t gotHere = 0, gotThere = 0;
        size_t thereFrom = 0; // bytes before the file's start, delta further on
    };
    struct Best {
        uint64_t split = 0, cost = 0;
        std::vector<uint64_t> ties;
    };

    uint64_t startOf(uint64_t index) const
    {
        return index < g_.blockCount() ? g_.block(index).storedOffset : g_.trailingOffset();
    }

    // The cost of each of the zone's blocks at its place and moved: a split
    // outside a block takes one of them.
    void costBothPlaces()
    {
        const Shift inPlace{}, moved{0, delta_, 0};
        for (uint64_t y = first_; y < end_; ++y) {
            atPlace_.push_back(costOf(g_, y, inPlace, src_, w_, weight_));
            shifted_.push_back(costOf(g_, y, moved, src_, w_, weight_));
        }
    }

    // The zone's cost with the split at `split`.
    uint64_t total(uint64_t split)
    {
        const Shift s{split, delta_, lost_};
        uint64_t sum = 0;
        for (uint64_t y = first_; y < end_; ++y) {
            const Block b = g_.block(y);
            const size_t i = static_cast<size_t>(y - first_);
            if (b.storedOffset + b.storedBytes() <= split) sum += atPlace_[i];
            else if (b.storedOffset >= split + lost_) sum += shifted_[i];
            else sum += costOf(g_, y, s, src_, w_, weight_);
        }
        return sum;
    }

    void sampleZone()
    {
        for (uint64_t y = first_; y < end_; ++y) {
            Sampled z;
            z.b = g_.block(y);
            const size_t size = z.b.storedBytes();
            z.here.assign(size, 0);
            z.there.assign(size, 0);
            z.gotHere = src_.readAt(z.here.data(), size, z.b.storedOffset);
            const int64_t thereAt = static_cast<int64_t>(z.b.storedOffset) + delta_;
            z.thereFrom = static_cast<size_t>(std::clamp<int64_t>(-thereAt, 0, static_cast<int64_t>(size)));
            z.gotThere = z.thereFrom + src_.readAt(z.there.data() + z.thereFrom, size - z.thereFrom,
                                                   static_cast<uint64_t>(std::max<int64_t>(0, thereAt)));
            zone_.push_back(std::move(z));
        }
    }

    // Row c of a sampled block decoded alone with the split at `split`:
    // the bytes corrected outside the erasures, or a failed row's weight.
    uint64_t rowCost(const Sampled& z, uint32_t c, uint64_t split)
    {
        const Block& b = z.b;
        const size_t L = static_cast<size_t>(b.rowLength);
        row_.assign(L, 0);
        erasures_.clear();
        for (size_t x = 0; x < L; ++x) {
            const size_t i = x * b.rows + c;
            const uint64_t at = b.storedOffset + i;
            const bool placed = at < split;
            if ((!placed && at < split + lost_) || i >= (placed ? z.gotHere : z.gotThere) ||
                (!placed && i < z.thereFrom))
                erasures_.push_back(static_cast<int>(x));
            else
                row_[x] = placed ? z.here[i] : z.there[i];
        }
        before_ = row_;
        const bool ok = erasures_.size() <= static_cast<size_t>(p_.parity()) &&
                        w_.codec->decode(row_.data(), b.rowLength, erasures_.data(), static_cast<int>(erasures_.size()));
        if (!ok) return weight_;
        // Filling in erasures tells nothing: with many of them, most words
        // decode.
        for (const int e : erasures_) row_[static_cast<size_t>(e)] = before_[static_cast<size_t>(e)];
        return static_cast<uint64_t>(
            std::inner_product(row_.begin(), row_.end(), before_.begin(), 0, std::plus<>(), std::not_equal_to<>()));
    }

    static std::vector<uint32_t> samplesOf(const Block& b)
    {
        std::vector<uint32_t> rows = {0, b.rows / 2, b.rows - 1};
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        return rows;
    }

    // For one row, every split between the same two of its bytes is the
    // same: the splits where a few rows of each block decode best, each
    // row at each of its bytes, with the blocks' starts and the zone's end
    // (a deletion may reach into the next block, which the rows alone do
    // not see). Sorted, each once.
    std::vector<uint64_t> candidates()
    {
        std::vector<uint64_t> found;
        for (const Sampled& z : zone_) {
            const Block& b = z.b;
            found.push_back(b.storedOffset);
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
                    const uint64_t rc = rowCost(z, c, split);
                    if (rc < rowBest) {
                        rowBest = rc;
                        rowSplits.clear();
                    }
                    if (rc == rowBest && rowSplits.size() < kTies) rowSplits.push_back(split);
                }
                found.insert(found.end(), rowSplits.begin(), rowSplits.end());
            }
        }
        found.push_back(stop_);
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }

    // The candidate of least total cost, from the change point's split on.
    // Ties are kept: a block whose last bytes were deleted also decodes, to
    // its rows in another order, when read shifted with its first bytes
    // erased (a full-length code is cyclic), and the other way round; only
    // the checksum tells them apart.
    Best bestOf(const std::vector<uint64_t>& candidates, uint64_t start)
    {
        Best b{start, total(start), {}};
        for (const uint64_t at : candidates) {
            const uint64_t c = total(at);
            if (c < b.cost) {
                b.cost = c;
                b.split = at;
                b.ties.clear();
            } else if (c == b.cost && at != b.split) {
                b.ties.push_back(at);
            }
        }
        return b;
    }

    // Whole blocks then, at steps of a quarter of the depth around the
    // best, then of a sixteenth around the best of those, and so on to
    // single bytes, unless a split decodes without a correction first.
    Best refine(const Best& coarse)
    {
        Best b{coarse.split, coarse.cost, {}};
        for (uint64_t step = std::max<uint64_t>(1, p_.depth / 4);; step = std::max<uint64_t>(1, step / 4)) {
            const uint64_t centre = b.split;
            for (int m = -4; m <= 4; ++m) {
                const int64_t at = static_cast<int64_t>(centre) + m * static_cast<int64_t>(step);
                if (m == 0 || at < static_cast<int64_t>(start_) || at > static_cast<int64_t>(stop_)) continue;
                const uint64_t c = total(static_cast<uint64_t>(at));
                if (c < b.cost) {
                    b.cost = c;
                    b.split = static_cast<uint64_t>(at);
                }
            }
            if (step == 1 || b.cost == 0) break;
        }
        return b;
    }

    Input& src_;
    const Geometry& g_;
    const Params& p_;
    Worker& w_;
    const int64_t delta_;
    const uint64_t lost_, weight_;
    const uint64_t first_, end_;  // the zone's blocks
    const uint64_t start_, stop_; // the container offsets where they start and end
    std::vector<uint64_t> atPlace_, shifted_;
    std::vector<Sampled> zone_;
    std::vector<uint8_t> row_, before_;
    std::vector<int> erasures_;
};

} // namespace

Placement surveyShift(Input& src, const Geometry& g, const Params& p, int64_t delta, Workers& workers,
                      uint64_t perJob)
{
    const uint64_t blocks = g.blockCount();
    const uint64_t weight = static_cast<uint64_t>(p.n) + 1;
    const ChangePoint cp = findChangePoint(src, g, delta, weight, workers, perJob);

    // The shift lies in block first - 1 or first (a deletion may reach one
    // block further); with a wide tie, anywhere in the blocks that tie,
    // which are then not searched.
    constexpr uint64_t kWidestSearch = 4;
    Placement pl;
    pl.shift.delta = delta;
    pl.shift.lost = delta < 0 ? static_cast<uint64_t>(-delta) : 0;
    pl.zoneFirst = cp.first >= 2 ? cp.first - 2 : 0;
    pl.zoneEnd = std::min(blocks, cp.last + 2);
    auto startOf = [&](uint64_t index) { return index < blocks ? g.block(index).storedOffset : g.trailingOffset(); };
    pl.shift.split = startOf(cp.first);
    if (cp.last - cp.first <= kWidestSearch && startOf(pl.zoneEnd) > startOf(pl.zoneFirst))
        ZoneSearch(src, g, p, pl, weight, *workers.at(0)).run(pl);

    // Blocks outside the zone that decode as well at the other place.
    for (const ByteRange& r : cp.notBetterInPlace)
        if (r.first < pl.zoneFirst) appendRange(pl.doubtful, ByteRange{r.first, std::min(r.last, pl.zoneFirst)});
    for (const ByteRange& r : cp.notBetterMoved)
        if (r.last > pl.zoneEnd) appendRange(pl.doubtful, ByteRange{std::max(r.first, pl.zoneEnd), r.last});
    return pl;
}

} // namespace rvkec::tool::format1
