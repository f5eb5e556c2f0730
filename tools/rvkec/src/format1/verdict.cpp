// SPDX-License-Identifier: MIT
// The verdict of a format-1 decode. Only the checksum of the whole output
// confirms the rows that decoded, and when it does not match, a row that
// decoded is right only if its block was read from its own place. A block
// read from another (bytes inserted and deleted again before it, or a shift
// in a file whose end is lost) decodes to its neighbours' rows, but for the
// few rows that wrap around into the next block, and every block displaced
// alike has the same few: such runs of blocks are listed whole, with the
// block on either side (where the shift is). A run shows from two such
// blocks on; a single displaced one needs its repair as any other (and one
// that needs none, by a chance of about 1 in 256 with a full-length code,
// lies between two that do).
#include "format1/verdict.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rvkec::tool::format1 {
namespace {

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

// The runs of blocks displaced alike, each with the block on either side;
// runs a few blocks apart are one (a row that a weak code corrects to a
// wrong codeword breaks a run).
std::vector<ByteRange> displacedRuns(const std::vector<ByteRange>& alike, uint64_t blockCount)
{
    constexpr uint64_t kGap = 8;
    std::vector<ByteRange> blocks;
    for (const ByteRange& r : alike) {
        const ByteRange wide{r.first ? r.first - 1 : 0, std::min(blockCount, r.last + 1)};
        if (!blocks.empty() && blocks.back().last + kGap >= wide.first) blocks.back().last = wide.last;
        else blocks.push_back(wide);
    }
    return blocks;
}

// The blocks in doubt and why: the displaced runs; with a weak code every
// block with a corrected row; with a shift the blocks around it and those
// that decode as well at either place.
std::vector<ByteRange> doubtfulBlocks(const Geometry& g, const PassResult& pass, const BlockSource& where,
                                      DecodeReport& rep)
{
    std::vector<ByteRange> blocks = displacedRuns(pass.alike, g.blockCount());
    rep.doubt = DecodeReport::Doubt::Displaced;
    // A row with more wrong bytes than the code corrects decodes to a wrong
    // codeword by a chance that a weak code makes large (one in two for
    // RS(255,251), 2^-45 for RS(255,223)); the failed rows tell how many
    // such rows there were at least. When a wrong one among them is not
    // unlikely, no correction is trusted.
    if (log2WrongDecode(rep.header.params) + std::log2(static_cast<double>(rep.failedCodewords) + 1.0) > kTrustedLog2) {
        rep.doubt = DecodeReport::Doubt::WeakCode;
        blocks = unite(blocks, pass.correctedBlocks);
    }
    if (where.shifted) {
        rep.doubt = DecodeReport::Doubt::Shift;
        blocks = unite(blocks, where.placement.doubtful);
        blocks = unite(blocks, {ByteRange{where.placement.zoneFirst, where.placement.zoneEnd}});
    }
    return blocks;
}

} // namespace

void judgeOutput(const Geometry& g, const PassResult& pass, const BlockSource& where, DecodeReport& rep)
{
    if (!rep.checksumMatches() && rep.header.length > 0) {
        const uint64_t blockCount = g.blockCount(), length = rep.header.length, end = rep.absentFrom;
        auto blocksToBytes = [&](uint64_t from, uint64_t to) {
            const uint64_t a = from < blockCount ? g.block(from).payloadOffset : length;
            const uint64_t b = to < blockCount ? g.block(to).payloadOffset : length;
            return ByteRange{std::min(a, end), std::min(b, end)};
        };
        const std::vector<ByteRange> blocks = doubtfulBlocks(g, pass, where, rep);
        for (const ByteRange& r : blocks) appendRange(rep.unconfirmed, blocksToBytes(r.first, r.last));
        const bool located = !rep.failed.empty() || !rep.unconfirmed.empty();
        // Blocks that decoded to one repeated byte: zeroed or filled ones do,
        // whatever they held (a block of the original that was one value is
        // listed too; only the checksum could tell the two apart). They do
        // not by themselves show where the damage is: such blocks may be the
        // original's own, with the damage elsewhere.
        if (!pass.blankBlocks.empty()) {
            std::vector<ByteRange> blank;
            for (const ByteRange& r : pass.blankBlocks) appendRange(blank, blocksToBytes(r.first, r.last));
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
}

} // namespace rvkec::tool::format1
