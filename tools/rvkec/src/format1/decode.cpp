// SPDX-License-Identifier: MIT
// Reading a format-1 container: its steps in order, each in the file of its
// concern (locate: the header copies; placement and survey: where the
// blocks lie; pass: the blocks decoded; verdict: what is left in doubt).
#include <algorithm>

#include "format1/engine.h"
#include "format1/jobs.h"
#include "format1/locate.h"
#include "format1/pass.h"
#include "format1/placement.h"
#include "format1/verdict.h"

namespace rvkec::tool {

DecodeReport decodeContainer(Input& in, Output* out, const CodeFactory& factory, const EngineOptions& options)
{
    using namespace format1;
    // The header, from the copies the input offers; a stream whose leading
    // copies are both damaged is spooled to reach its trailing ones.
    OpenedContainer opened = openContainer(in);
    Input& src = *opened.src;
    DecodeReport rep;
    rep.headerCopies = kLeadingCopies + kTrailingCopies;
    rep.header = opened.header;
    rep.headerVoted = opened.voted;
    rep.absentFrom = rep.header.length;
    const Geometry g(rep.header);

    // The code, prepared for the last block's rows, and the workers: no
    // more than there are jobs.
    std::unique_ptr<CodeSource> code = factory(rep.header.params);
    const uint64_t blockCount = g.blockCount();
    if (blockCount > 0) code->prepareRowLength(g.block(blockCount - 1).rowLength);
    const uint64_t perJob = blocksPerJob(rep.header.params, options.jobBytes, blockCount, options.threads);
    Workers workers = makeWorkers(*code, options.threads, std::max<uint64_t>(1, (blockCount + perJob - 1) / perJob));

    // Where the blocks lie: those the file holds, or, when the trailing
    // copies were found moved, as the shift that a survey finds places them.
    BlockSource where = placeBlocks(src, g, workers, perJob, rep);

    // Every block decoded and written; then the blocks of which nothing
    // was read, and the splits of a shift that decode as well, settled by
    // the checksum.
    const PassResult pass = decodeBlocks(src, out, g, where, workers, perJob, options, opened.leadGot, rep);
    markAbsent(g, pass.blocksRead, rep);
    settleTies(src, out, g, *workers.at(0), where, rep);

    // The trailing copies, and how the file ends.
    readContainerEnd(src, opened.leadArea(), g, pass.bytesRead, pass.ended, rep);

    // What the rows that decoded cannot be trusted with, and every byte not
    // known to be right.
    judgeOutput(g, pass, where, rep);
    return rep;
}

} // namespace rvkec::tool
