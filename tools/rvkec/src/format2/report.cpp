// SPDX-License-Identifier: MIT
// Formatting of format 2's reports (inclusive ranges of original byte
// offsets, as in format 1's).
#include "format2/report.h"

#include <algorithm>
#include <cstdio>

#include "codec/code.h"
#include "format2/verdict.h"

namespace rvkec::tool::format2 {
namespace {

// The ratio as text with two decimals: 25 of 200 gives "12.50 %". A whole of zero gives "0.00 %"
// rather than a division by zero, which formatSummary relies on for an empty original. Nothing
// caps the result at 100, so recovery data larger than its original shows as such.
std::string percent(double part, double whole)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f %%", whole > 0 ? 100.0 * part / whole : 0.0);
    return buf;
}

// One line for an array of counts indexed by SectorState's values, so those five values must stay
// 0 to 4. The count of intact sectors is printed even when zero, the other states only when they
// occur: 95 good, 3 bad and 2 missing give "100: 95 intact, 3 damaged, 2 missing". A new state has
// to join both the sum and the text, or the total no longer covers every sector.
std::string sectorCounts(const uint64_t (&c)[5])
{
    const auto at = [&](SectorState s) { return c[static_cast<int>(s)]; };
    const uint64_t total = at(SectorState::Good) + at(SectorState::Moved) + at(SectorState::Bad) +
                           at(SectorState::Missing) + at(SectorState::Unknown);
    std::string s = std::to_string(total) + ": " + std::to_string(at(SectorState::Good)) + " intact";
    if (at(SectorState::Moved)) s += ", " + std::to_string(at(SectorState::Moved)) + " found displaced";
    if (at(SectorState::Bad)) s += ", " + std::to_string(at(SectorState::Bad)) + " damaged";
    if (at(SectorState::Missing)) s += ", " + std::to_string(at(SectorState::Missing)) + " missing";
    if (at(SectorState::Unknown)) s += ", " + std::to_string(at(SectorState::Unknown)) + " unchecked (no table)";
    return s;
}

} // namespace

// Shared by the first line of the report and of the summary. The header holds the sector size as a
// power of two, so a sectorLog of 12 prints 4096; the shift is done in size_t, and sectorLog has
// to stay below that type's width.
std::string describeParams(const Header& h)
{
    return "RS(" + std::to_string(h.params.n) + "," + std::to_string(h.params.k) + "), field " +
           polyText(h.params.fieldPoly) + ", first root " + std::to_string(h.params.firstRoot) + ", sectors of " +
           std::to_string(size_t{1} << h.sectorLog) + " bytes";
}

namespace {

// What was read: the files' sizes, the header's copies and where it was
// found, whether the files can back it, the sector table.
std::string foundLines(const std::string& dataName, const DecodeReport& r)
{
    const Header& h = r.where.header;
    std::string s;
    if (!dataName.empty()) s += reportLine("protects", dataName);
    s += reportLine("original size", countOf(h.length, "byte", "bytes"));
    // A missing file is tested first, else it would be reported as a mere shortfall. With an empty
    // dataName there is no file to call missing, so the comparison of lengths speaks instead,
    // under "data found". Equal lengths add no line.
    if (r.dataMissing && !dataName.empty()) {
        s += reportLine("file size", "missing (" + dataName + " does not exist)");
    } else if (r.dataRegion != h.length) {
        // The lengths are unsigned, so the smaller must be taken from the larger: an original of
        // 1000 bytes with 900 found is 100 short, with 1100 found it is 100 more. The other way
        // round the difference would wrap to a huge number.
        const bool shorter = r.dataRegion < h.length;
        s += reportLine(dataName.empty() ? "data found" : "file size",
                        countOf(r.dataRegion, "byte", "bytes") + " (" +
                            countOf(shorter ? h.length - r.dataRegion : r.dataRegion - h.length, "byte", "bytes") +
                            (shorter ? " short)" : " more)"));
    }
    std::string header = std::to_string(r.where.copiesIntact) + " of " + std::to_string(r.where.copies) + " copies intact";
    if (r.where.copiesCorrected) header += ", " + std::to_string(r.where.copiesCorrected) + " corrected";
    if (r.where.scanned) header += ", found by searching the file";
    s += reportLine("header", header);
    // The same flag makes verdictLines refuse a result that decodes intact, so this line gives the
    // reader the reason for that refusal.
    if (r.where.embedded)
        s += reportLine("found", std::string(h.form == Form::Container ? "a container" : "recovery data") + " of " +
                                     countOf(r.where.spanBytes, "byte", "bytes") + " at offset " +
                                     std::to_string(r.where.spanStart) + " inside a larger file of " +
                                     countOf(r.where.fileSize, "byte", "bytes") +
                                     ", far more than damage could explain: most likely a file held inside the "
                                     "original, not its own");
    if (r.unbacked)
        s += reportLine("sectors", "the header's layout needs " + countOf(h.length, "byte", "bytes") +
                                       " of sectors at least; the files hold " +
                                       countOf(r.dataRegion + r.recoveryRegion, "byte", "bytes") +
                                       ": beyond any repair (the files cut short, or the header another file's)");
    // notWritten counts from the original's end: with 1000 bytes and 200 not written, the line
    // says "from byte 800". It must not exceed the length, or the subtraction wraps.
    if (r.notWritten)
        s += reportLine("not written", "the original's last " + countOf(r.notWritten, "byte", "bytes") + " (from byte " +
                                           std::to_string(h.length - r.notWritten) +
                                           "): nothing in the files backs them, so an output ends before them");
    // tableNotInFile matters only where no survey was made; it separates a table that was not read
    // from one that was lost. A survey does not mean the table was had: tableLost is still asked
    // there. The count is of two copies or of table sectors, as the layout stores the metadata.
    // For lost table sectors, a nonzero tableGroupsLost means a group could not be restored; zero
    // means the groups were there but their bytes did not match the header.
    if (!r.surveyed && r.tableNotInFile)
        s += reportLine("sector table", "not read: the files hold too little of it, or far fewer sectors than the "
                                        "header's layout has; the bytes there are taken as found, unchecked");
    else if (!r.surveyed)
        s += reportLine("sector table", "lost (cut off, or beyond repair): the bytes there are taken as "
                                        "found, unchecked, and the rest are zeros");
    else
        s += reportLine("sector table",
                        !Layout(h).metadataCoded()
                            ? (r.tableLost ? "lost (both copies beyond repair): decoded without it"
                                           : std::to_string(r.tableCopiesIntact) + " of 2 copies intact")
                            : (r.tableLost ? "lost (" + std::to_string(r.tableSectorsIntact) + " of " +
                                                 std::to_string(r.tableSectors) + " table sectors intact, " +
                                                 (r.tableGroupsLost ? "too few in a group"
                                                                    : "but not the header's entries") +
                                                 "): decoded without it"
                                           : std::to_string(r.tableSectorsIntact) + " of " +
                                                 std::to_string(r.tableSectors) + " table sectors intact"));
    return s;
}

// What the repair did: the sectors by state, the columns decoded, the
// corrections, what is left damaged (its ranges) and the worst column.
std::string repairLines(const DecodeReport& r, bool allRanges, std::string_view listsAll)
{
    const Layout lay(r.where.header);
    std::string s;
    // Index 0 holds the data sectors' counts, index 1 the parity sectors'.
    s += reportLine("data sectors", sectorCounts(r.sectors[0]));
    s += reportLine("parity sectors", sectorCounts(r.sectors[1]));
    s += reportLine("columns decoded", std::to_string(r.columnsDecoded) + " of " + std::to_string(r.columns));
    s += reportLine("codewords corrected", std::to_string(r.codewordsCorrected));
    s += reportLine("symbols corrected", std::to_string(r.symbolsCorrected));
    if (r.sectorsRestored) s += reportLine("sectors restored", std::to_string(r.sectorsRestored));
    std::string failed = std::to_string(r.columnsFailed);
    if (!r.damaged.empty()) {
        uint64_t bytes = 0;
        // A range counts as last - first bytes, so last is taken as one past its final byte: 100
        // to 612 adds 512.
        for (const ByteRange& d : r.damaged) bytes += d.last - d.first;
        // The text ends in a colon because the ranges follow directly; formatRanges has to come
        // right after this line.
        failed += " columns, leaving " + countOf(bytes, "byte", "bytes") + " of the original damaged:";
    }
    s += reportLine("unrestorable", failed);
    s += formatRanges(r.damaged, allRanges, listsAll);
    // Only a survey gives the sector states this line speaks of. A positive worstExcess means more
    // sectors were lost than the code can restore; otherwise the column failed through errors
    // scattered in its codewords.
    if (r.columnsFailed && r.surveyed) {
        std::string worst = "column " + std::to_string(r.worstColumn) + ": " +
                            countOf(static_cast<uint64_t>(r.worstDamaged), "damaged sector", "damaged sectors") +
                            " of " + std::to_string(lay.n()) + ", the code restores " + std::to_string(lay.parity());
        if (r.worstExcess > 0)
            worst += ": " + countOf(static_cast<uint64_t>(r.worstExcess), "more lost sector", "more lost sectors") +
                     " than the code can restore";
        else
            worst += ": too many scattered errors in its codewords";
        s += reportLine("worst", worst);
    }
    // The counterpart for a full success: how near the worst column came to failing. With 32
    // parity sectors, 30 damaged leave a margin of 2. With 33 the margin is -1, and the column can
    // only have come back through its codewords, damaged sectors still holding good bytes. The
    // margin is signed for this test, and is cast to unsigned only once known not to be negative.
    // An undamaged set of sectors gets no line.
    if (r.columnsFailed == 0 && r.mostDamaged > 0) {
        const int margin = lay.parity() - r.mostDamaged;
        s += reportLine("worst column",
                        "column " + std::to_string(r.mostDamagedColumn) + ": " +
                            countOf(static_cast<uint64_t>(r.mostDamaged), "damaged sector", "damaged sectors") + " of " +
                            std::to_string(lay.n()) + ", the code restores " + std::to_string(lay.parity()) +
                            (margin >= 0 ? ": " + countOf(static_cast<uint64_t>(margin), "more sector", "more sectors") +
                                               " could be lost"
                                         : ": restored from its codewords (scattered errors)"));
    }
    return s;
}

// The verdict: the checksum, whether the recovery data itself wants
// writing anew, and the result with what was written.
std::string verdictLines(const DecodeReport& r, Written written)
{
    const Header& h = r.where.header;
    std::string s = reportLine("checksum", r.checksumMatches() ? "matches" : "does not match");
    // Said only when the original is intact, since the advice is to write the recovery data anew
    // from it.
    if (recoveryDamaged(r) && r.intact())
        s += reportLine("recovery data", h.form == Form::Detached
                                             ? "damaged itself; rvkec repair writes it anew at full strength"
                                             : "damaged itself; rvkec repair writes the container anew at full strength");
    std::string status;
    // The order decides the wording. A foreign file comes before everything, even an intact
    // result; being embedded counts only if the result is intact. A repaired original with damaged
    // recovery data reads "intact after repair", the other damage having its own line above. The
    // last case is a checksum that fails though no damaged range is known.
    if (r.foreign)
        status = std::string("refused: the recovery data is another file's") +
                 (written == Written::Nothing || written == Written::NotApplicable ? "" : " (--force)");
    else if (r.intact() && r.where.embedded)
        status = std::string("refused: decodes intact, but found inside a larger file") +
                 (written == Written::Nothing ? "" : " (--force)");
    else if (r.intact() && !r.repaired() && recoveryDamaged(r)) status = "intact; its recovery data damaged";
    else if (r.intact()) status = r.repaired() ? "intact after repair" : "intact";
    else if (!r.damaged.empty()) status = "damaged beyond repair";
    else status = "damaged: the checksum does not match";
    // What was written is appended to the status chosen above. WithDamage can also go with an
    // intact result that is not foreign, and then the damage is not mentioned. The last two values
    // add nothing; they are listed instead of a default so that a compiler can warn when a value
    // is added.
    switch (written) {
    case Written::Nothing:
        status += r.intact() || r.foreign ? "; nothing written (--force writes it)"
                             : "; nothing written (--force writes the damaged output)";
        break;
    case Written::WithDamage:
        status += r.intact() && !r.foreign ? "; output written" : "; output written with the damage (--force)";
        break;
    case Written::Intact:
    case Written::NotApplicable: break;
    }
    s += reportLine("result", status);
    return s;
}

} // namespace

// Only puts text together: `written` tells what the caller did with the output, and the verdict
// words it. The line on foreign recovery data stands just before the verdict that refuses it, and
// is empty otherwise.
std::string formatReport(const std::string& name, const std::string& dataName, const DecodeReport& r,
                         Written written, bool allRanges, std::string_view listsAll)
{
    // Recovery data for another file: said in so many words, with the names.
    const std::string foreign = r.foreign ? "  " + name + " does not belong to " + dataName + ": " +
                                                std::to_string(r.sectorsMatching) + " of " +
                                                std::to_string(Layout(r.where.header).dataSectors()) +
                                                " sectors match\n"
                                          : std::string();
    return name + ": format 2, " + describeParams(r.where.header) + "\n" + foundLines(dataName, r) +
           repairLines(r, allRanges, listsAll) + foreign + verdictLines(r, written);
}

// The figures come from the header through its Layout, not from reading any file; only `written`
// is the caller's own count.
std::string formatSummary(const std::string& name, const Header& h, uint64_t written)
{
    const Layout lay(h);
    const uint64_t recovery = lay.recoveryBytes();
    std::string s = name + ": format 2, " + describeParams(h) + "\n";
    s += reportLine("original size", countOf(h.length, "byte", "bytes"));
    s += reportLine("recovery data", countOf(recovery, "byte", "bytes") + " (" + percent(static_cast<double>(recovery),
                                                                                     static_cast<double>(h.length)) +
                                         " of the original)");
    s += reportLine("written", countOf(written, "byte", "bytes"));
    // With no original bytes there is no region or codeword of it to speak of, so the summary ends
    // here, before the bounds below.
    if (h.length == 0) {
        s += reportLine("survives", "any damage to the recovery data short of all of its header copies (the original is "
                                    "empty)");
        return s;
    }
    // Half the parity, rounded down, is what a Reed-Solomon code corrects when the wrong bytes'
    // places are unknown: 32 parity bytes correct 16. Sectors known to be lost cost one parity
    // sector each, hence the full parity count in repairLines.
    s += reportLine("survives", "a lost or damaged region of up to " + countOf(lay.burstBound(), "byte", "bytes") + " (" +
                                    percent(static_cast<double>(lay.burstBound()), static_cast<double>(h.length)) +
                                    "), or up to " + std::to_string(lay.parity() / 2) +
                                    " wrong bytes in each codeword of " + std::to_string(lay.n()) +
                                    " scattered anywhere, or mixes of the two within the limits that rvkec encode "
                                    "--help sets out");
    return s;
}

} // namespace rvkec::tool::format2
