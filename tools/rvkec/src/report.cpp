// Formatting of the decode report: what was read, what was corrected, what
// remains damaged (as inclusive ranges of original byte offsets), and the
// checksum verdict.
#include "report.h"

#include <algorithm>

#include "cli.h"

namespace rvkec::tool {

// Builds the text of a decode report from a DecodeReport, one labelled line at a time.
// formatReport() goes from the parameters and header copies through the codeword counts and
// damaged ranges to the checksum, and ends with a one-line result. Lines for truncation, missing
// data and trailing bytes appear only when they apply. reportLine() pads the label so that values
// start in one column, and countOf() picks the noun's form. Nothing is printed here: the caller
// gets the whole text as a string.
std::string reportLine(const std::string& label, const std::string& value)
{
    std::string s = "  " + label;
    s.resize(std::max<size_t>(s.size() + 1, 23), ' ');
    return s + value + "\n";
}

// Only 1 takes the singular, so zero reads "0 bytes".
std::string countOf(uint64_t n, const std::string& one, const std::string& many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string describeParams(const Params& p)
{
    return "RS(" + std::to_string(p.n) + "," + std::to_string(p.k) + "), field " + polyText(p.fieldPoly) +
           ", first root " + std::to_string(p.firstRoot) + ", depth " + std::to_string(p.depth);
}

// Reads the report without changing it; `written` affects only the end of the result line.
std::string formatReport(const std::string& name, const DecodeReport& r, Written written)
{
    std::string s = name + ": " + describeParams(r.header.params) + "\n";
    s += reportLine("original size", countOf(r.header.length, "byte", "bytes"));
    std::string header = std::to_string(r.headerCopiesIntact) + " of " + std::to_string(r.headerCopies) +
                         " copies intact";
    // The notes are appended to one value, so the header stays a single line whichever of them
    // apply.
    if (r.headerVoted) header += ", rebuilt from the damaged copies";
    if (r.headerCopiesOther)
        header += "; " + countOf(static_cast<uint64_t>(r.headerCopiesOther), "intact copy holds", "intact copies hold") +
                  " a different header, not used (the copies disagree)";
    s += reportLine("header", header);
    s += reportLine("codewords read", std::to_string(r.codewords));
    s += reportLine("codewords corrected", std::to_string(r.correctedCodewords));
    s += reportLine("symbols corrected", std::to_string(r.correctedSymbols));
    std::string failed = std::to_string(r.failedCodewords);
    // Failed rows that hold only padding cost no data, so they are told apart. If all failures are
    // such rows the note says so; with 5 failed and 2 of them padding it reads "5 (2 of padding
    // only)".
    if (r.failedPaddingRows) {
        failed += r.failedPaddingRows == r.failedCodewords
                      ? (r.failedCodewords == 1 ? " (a row of padding only: no data affected)"
                                                : " (rows of padding only: no data affected)")
                      : " (" + std::to_string(r.failedPaddingRows) + " of padding only)";
    }
    if (!r.damaged.empty()) {
        uint64_t bytes = 0;
        // Ranges are half-open: last is one past the final damaged byte. A range with first 10 and
        // last 20 counts 10 bytes and is listed below as 10-19.
        for (const ByteRange& d : r.damaged) bytes += d.last - d.first;
        failed += ", covering " + countOf(bytes, "byte", "bytes") + " of the output:";
    }
    s += reportLine("uncorrectable", failed);
    for (size_t i = 0; i < r.damaged.size() && i < kRangesShown; ++i)
        s += "    bytes " + std::to_string(r.damaged[i].first) + "-" + std::to_string(r.damaged[i].last - 1) + "\n";
    // The byte count above covers all ranges, including those that are only counted here.
    if (r.damaged.size() > kRangesShown)
        s += "    ... and " + countOf(r.damaged.size() - kRangesShown, "more range", "more ranges") + "\n";
    s += reportLine("checksum", r.checksumMatches() ? "matches" : "does not match");
    if (r.missingBytes)
        s += reportLine("truncated", "the file ends " + countOf(r.missingBytes, "byte", "bytes") +
                                         " early (missing bytes were decoded as erasures)");
    // absentFrom is the offset of the first byte that is gone, so the output holds only what comes
    // before it.
    if (!r.complete())
        s += reportLine("missing", "nothing is left of the data from byte " + std::to_string(r.absentFrom) +
                                       " on; the output ends there");
    if (r.trailingBytes)
        s += reportLine("trailing data", countOf(r.trailingBytes, "byte", "bytes") + " after the container, ignored");
    std::string status;
    // A header copy that is not intact counts as a repair even when no codeword needed correcting.
    const bool repaired = r.correctedCodewords || r.headerVoted || r.headerCopiesIntact < r.headerCopies;
    // The order decides which text wins: undecodable padding is named before disagreeing header
    // copies, and both before the plain "intact". Without intact(), listed ranges mean damage the
    // codes found but could not correct; the last case is left for a report that lists none.
    if (r.intact() && r.failedPaddingRows)
        status = "intact; padding that could not be decoded was not part of the data";
    else if (r.intact() && r.headerCopiesOther)
        status = "intact; the header copies disagree, and the header that most of them hold was used";
    else if (r.intact()) status = repaired ? "intact after repair" : "intact";
    else if (!r.damaged.empty()) status = "damaged beyond repair";
    else status = "damaged: the checksum does not match (damage the codes did not detect)";
    // Intact and NotApplicable add nothing; they are listed so that the switch names every value
    // of Written.
    switch (written) {
    case Written::Nothing: status += "; nothing written (--force writes the damaged output)"; break;
    case Written::WithDamage: status += "; output written with the damage (--force)"; break;
    case Written::Intact:
    case Written::NotApplicable: break;
    }
    s += reportLine("result", status);
    return s;
}

} // namespace rvkec::tool
