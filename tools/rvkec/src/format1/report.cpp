// SPDX-License-Identifier: MIT
// Formatting of the decode report: what was read, what was corrected, what
// remains damaged (as inclusive ranges of original byte offsets), and the
// checksum verdict.
#include "format1/report.h"

#include <algorithm>
#include <cstdio>

#include "codec/code.h"

namespace rvkec::tool {

// Turns a finished DecodeReport, or the Header of a container, into labelled lines of text.
// formatReport takes its longer lines from the helpers in the unnamed namespace, and adds those on
// displacement, doubt, truncation, missing and trailing data only when the report calls for them.
// formatSummary works from the header alone, through its parameters and the Geometry built on
// them. No state is kept between calls and the report is only read, so judgeOutput must have set
// unconfirmed, damaged and doubt beforehand.
std::string describeParams(const Params& p)
{
    return "RS(" + std::to_string(p.n) + "," + std::to_string(p.k) + "), field " + polyText(p.fieldPoly) +
           ", first root " + std::to_string(p.firstRoot) + ", depth " + std::to_string(p.depth);
}

namespace {

// Ranges are half-open here, so last - first is the length with no + 1: {0, 10} and {20, 25} give
// 15. Overlapping ranges would be counted twice, so callers pass lists that are already merged.
uint64_t bytesIn(const std::vector<ByteRange>& ranges)
{
    uint64_t bytes = 0;
    for (const ByteRange& d : ranges) bytes += d.last - d.first;
    return bytes;
}

// How many copies were intact, and whether the header was rebuilt or other
// copies disagree.
std::string headerText(const DecodeReport& r)
{
    std::string header = std::to_string(r.headerCopiesIntact) + " of " + std::to_string(r.headerCopies) +
                         " copies intact";
    if (r.headerVoted) header += ", rebuilt from the damaged copies";
    if (r.headerCopiesOther)
        header += "; " + countOf(static_cast<uint64_t>(r.headerCopiesOther), "intact copy holds", "intact copies hold") +
                  " a different header, not used (the copies disagree)";
    return header;
}

// Bytes inserted or deleted, and whether the blocks after them were found.
std::string displacedText(const DecodeReport& r)
{
    // The sign of displacement gives the direction and its size the byte count: -3 reads as 3
    // bytes deleted. Zero would read as a deletion, which is why formatReport skips this line when
    // there is no displacement.
    const uint64_t bytes = static_cast<uint64_t>(r.displacement > 0 ? r.displacement : -r.displacement);
    std::string shift = countOf(bytes, "byte", "bytes") + (r.displacement > 0 ? " inserted" : " deleted") +
                        " (the trailing header copies are found that far from their place)";
    // displacedAt is used only when resynced is set; otherwise no offset is printed.
    if (r.resynced)
        shift += "; the blocks from container offset " + std::to_string(r.displacedAt) + " on were read from there";
    else
        shift += "; not looked for (a deletion of a block or more)";
    return shift;
}

// The rows that failed, those of padding only, and the bytes they cover.
std::string uncorrectableText(const DecodeReport& r)
{
    std::string failed = std::to_string(r.failedCodewords);
    // The padding rows are counted within failedCodewords, not on top of it: 5 failed with 3 of
    // padding reads "5 (3 of padding only)", and equal counts mean that no data was touched.
    if (r.failedPaddingRows) {
        failed += r.failedPaddingRows == r.failedCodewords
                      ? (r.failedCodewords == 1 ? " (a row of padding only: no data affected)"
                                                : " (rows of padding only: no data affected)")
                      : " (" + std::to_string(r.failedPaddingRows) + " of padding only)";
    }
    if (!r.failed.empty()) failed += ", covering " + countOf(bytesIn(r.failed), "byte", "bytes") + " of the output";
    // The colon introduces the range list that formatReport appends. With unconfirmed ranges the
    // "damaged" line comes in between and carries the colon instead.
    if (!r.failed.empty() && r.unconfirmed.empty()) failed += ":";
    return failed;
}

// Why bytes that decoded are not confirmed.
std::string doubtText(const DecodeReport& r)
{
    std::string why;
    switch (r.doubt) {
    case DecodeReport::Doubt::Blank:
        why = "blocks that decoded to one repeated byte, as zeroed or filled blocks do";
        break;
    case DecodeReport::Doubt::Displaced:
        why = "runs of blocks that needed the same rows repaired, as blocks displaced by inserted and deleted "
              "bytes do";
        break;
    // doubtfulBlocks picks this when the log2 chance of a wrong decode, plus log2 of the failed
    // rows + 1, exceeds -20.
    case DecodeReport::Doubt::WeakCode:
        why = "every block with a corrected row: with this code a row beyond its reach decodes to a wrong "
              "codeword too often to trust a correction";
        break;
    case DecodeReport::Doubt::Shift:
        why = "the blocks around the shift, those that decode as well at either place, and any runs of blocks "
              "that needed the same rows repaired";
        break;
    // judgeOutput sets Unlocated together with a single range over the whole output. It sets None
    // when no unconfirmed range is left, and then formatReport does not ask for this text.
    case DecodeReport::Doubt::Unlocated:
    case DecodeReport::Doubt::None:
        why = "nothing shows where the damage is: all of the output";
        break;
    }
    // Blank ranges are merged into unconfirmed whatever the main reason is, so they need their own
    // clause. Blank has already said it, and Unlocated covers all of the output anyway.
    if (r.blankBlocks && r.doubt != DecodeReport::Doubt::Blank && r.doubt != DecodeReport::Doubt::Unlocated)
        why += "; and blocks that decoded to one repeated byte, as zeroed or filled blocks do";
    return why;
}

// The result line: intact (after repair), or how it is damaged, and what
// was written.
std::string resultText(const DecodeReport& r, Written written)
{
    std::string status;
    const bool repaired =
        r.correctedCodewords || r.headerVoted || r.headerCopiesIntact < r.headerCopies || r.displacement != 0;
    // The first match wins, so the order matters: failed padding rows hide a header disagreement,
    // and both take precedence over the plain "intact after repair".
    if (r.intact() && r.failedPaddingRows)
        status = "intact; padding that could not be decoded was not part of the data";
    else if (r.intact() && r.headerCopiesOther)
        status = "intact; the header copies disagree, and the header that most of them hold was used";
    else if (r.intact()) status = repaired ? "intact after repair" : "intact";
    else if (!r.failed.empty()) status = "damaged beyond repair";
    else status = "damaged: the checksum does not match (damage the codes did not detect)";
    // Intact and NotApplicable add nothing, so the status then stands alone.
    switch (written) {
    case Written::Nothing: status += "; nothing written (--force writes the damaged output)"; break;
    case Written::WithDamage: status += "; output written with the damage (--force)"; break;
    case Written::Intact:
    case Written::NotApplicable: break;
    }
    return status;
}

} // namespace

std::string formatReport(const std::string& name, const DecodeReport& r, Written written, bool allRanges,
                         std::string_view listsAll)
{
    std::string s = name + ": " + describeParams(r.header.params) + "\n";
    s += reportLine("original size", countOf(r.header.length, "byte", "bytes"));
    s += reportLine("header", headerText(r));
    if (r.displacement != 0) s += reportLine("displaced", displacedText(r));
    s += reportLine("codewords read", std::to_string(r.codewords));
    s += reportLine("codewords corrected", std::to_string(r.correctedCodewords));
    s += reportLine("symbols corrected", std::to_string(r.correctedSymbols));
    s += reportLine("uncorrectable", uncorrectableText(r));
    if (!r.unconfirmed.empty()) {
        // damaged is the union of failed and unconfirmed, so subtracting the failed bytes leaves
        // those in doubt that did not also fail. With failed {100, 200} and unconfirmed {0, 1000}
        // this gives 1000 - 100 = 900, where counting unconfirmed itself would include the failed
        // bytes twice.
        s += reportLine("unconfirmed", countOf(bytesIn(r.damaged) - bytesIn(r.failed), "byte", "bytes") +
                                           " that decoded, but that the checksum, which does not match, cannot confirm (" +
                                           doubtText(r) + ")");
        s += reportLine("damaged", countOf(bytesIn(r.damaged), "byte", "bytes") + " of the output in " +
                                       countOf(r.damaged.size(), "range", "ranges") + ":");
    }
    // This must directly follow the line that ends in a colon. Without unconfirmed ranges, damaged
    // equals failed, the list that the "uncorrectable" line introduced.
    s += formatRanges(r.damaged, allRanges, listsAll);
    s += reportLine("checksum", r.checksumMatches() ? "matches" : "does not match");
    if (r.missingBytes)
        s += reportLine("truncated", "the file ends " + countOf(r.missingBytes, "byte", "bytes") +
                                         " early (missing bytes were decoded as erasures)");
    // absentFrom is the first byte that is missing, so the output holds bytes 0 to absentFrom - 1;
    // judgeOutput cuts its ranges off at the same point.
    if (!r.complete())
        s += reportLine("missing", "nothing is left of the data from byte " + std::to_string(r.absentFrom) +
                                       " on; the output ends there");
    if (r.trailingBytes)
        s += reportLine("trailing data", countOf(r.trailingBytes, "byte", "bytes") + " after the container, ignored");
    s += reportLine("result", resultText(r, written));
    return s;
}

std::string formatSummary(const std::string& name, const Header& h)
{
    const Params& p = h.params;
    const Geometry g(h);
    // Recovery data is whatever the container stores beyond the original bytes. The subtraction is
    // unsigned and relies on the container being no smaller than the original.
    const uint64_t size = g.containerSize(), recovery = size - h.length;
    char share[32];
    // The share is relative to the original, not to the container: 1500 stored bytes for 1000
    // original ones give "50.00 %". An empty original would divide by zero, so it shows 0.00.
    std::snprintf(share, sizeof share, "%.2f %%",
                  h.length ? 100.0 * static_cast<double>(recovery) / static_cast<double>(h.length) : 0.0);
    std::string s = name + ": format 1, " + describeParams(p) + "\n";
    s += reportLine("original size", countOf(h.length, "byte", "bytes"));
    s += reportLine("recovery data", countOf(recovery, "byte", "bytes") + " (" + share + " of the original)");
    s += reportLine("written", countOf(size, "byte", "bytes"));
    // With no data there are no blocks for the burst and codeword limits below to describe, so
    // only the header copies count.
    if (h.length == 0) {
        s += reportLine("survives", "any damage short of all four header copies (the original is empty)");
        return s;
    }
    // Correcting a wrong byte at an unknown position takes two parity symbols, hence the half,
    // rounded down: RS(255,223) has 32 and corrects 16 per codeword.
    const uint64_t t = static_cast<uint64_t>(p.parity() / 2), depth = p.depth;
    // A deletion costs its rows one erasure per depth bytes, and the split
    // found may leave one more byte misread.
    const uint64_t deletion = p.parity() > 2 ? static_cast<uint64_t>(p.parity() - 2) * depth : 0;
    // Neighbouring stored bytes belong to different codewords, which spreads a run of damage over
    // all of them. The deletion limit for RS(255,223) at depth 64 is (32 - 2) * 64 = 1920 bytes;
    // with two parity symbols or fewer it is 0 and its clause is left out.
    s += reportLine("survives", "a run of up to " + countOf(p.burstBound(), "damaged byte", "damaged bytes") +
                                    " in each block of " + std::to_string(g.fullBlockStored()) + " stored bytes (" +
                                    std::to_string(depth) + " interleaved codewords), or up to " + std::to_string(t) +
                                    " wrong bytes in each codeword of " + std::to_string(p.n) +
                                    "; and bytes inserted at one place" +
                                    (deletion ? " or up to " + std::to_string(deletion) + " deleted there" : "") +
                                    ", the blocks after it found again");
    return s;
}

} // namespace rvkec::tool
