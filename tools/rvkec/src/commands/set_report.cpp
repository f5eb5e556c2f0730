// SPDX-License-Identifier: MIT
#include "commands/set_report.h"

#include <algorithm>

#include "format2/report.h"
#include "format2/verdict.h"
#include "io/names.h"

namespace rvkec::tool {

// Reduces a set's examination to one verdict and lays it out as report lines. Both functions only
// read the examination, so repair takes its verdict before restoring anything and formats the
// report afterwards, when the entries also carry what was restored, refused or kept as a backup.
// Intact is tested before restorable, so an undamaged set is not called repairable. The text stops
// short of the set result line, which verify and repair append themselves.
Verdict verdictOf(const sets::Examination& x)
{
    if (x.allIntact()) return Verdict::Intact;
    if (x.allRestorable()) return Verdict::Repairable;
    return Verdict::Lost;
}

std::string formatSetReport(const std::string& name, const std::string& base, const sets::Examination& x,
                            Written written, bool afterRepair)
{
    std::string s;
    // Without a decode result only the header's parameters can be described.
    if (x.decoded) s = format2::formatReport(name, "", *x.decoded, written, false, kRepairListsAll);
    else s = name + ": format 2, " + format2::describeParams(x.header) + "\n";
    // Indexed by the numeric value of Found: the labels printed below rely on the order intact,
    // damaged, missing, elsewhere, and a fifth value would need a larger array.
    uint64_t counts[4] = {};
    uint64_t files = 0;
    for (const sets::EntryReport& r : x.entries) {
        counts[static_cast<int>(r.found)] += 1;
        // Adds 1 for a file and 0 otherwise; whatever is not a file is counted as a folder below,
        // so 5 entries with 3 files give 2 folders.
        files += r.entry.type == sets::EntryType::File;
    }
    s += reportLine("set", countOf(files, "file", "files") + ", " +
                               countOf(x.entries.size() - files, "folder", "folders") + " under " +
                               printableName(base));
    if (!x.entries.empty())
        s += reportLine("entries", std::to_string(counts[0]) + " intact, " + std::to_string(counts[1]) + " damaged, " +
                                       std::to_string(counts[2]) + " missing, " + std::to_string(counts[3]) +
                                       " found elsewhere");
    for (const sets::EntryReport& r : x.entries) {
        if (r.found == sets::Found::Intact) continue;
        std::string line = printableName(r.entry.path);
        if (r.entry.type == sets::EntryType::Folder) line += " (a folder)";
        if (r.found == sets::Found::Missing && !r.why.empty() && r.why != "missing") line += " (" + r.why + ")";
        if (r.found == sets::Found::Elsewhere) line += " (as " + printableName(r.elsewhere) + ")";
        // The first case that holds wins: a refusal and its reason come before the restorable
        // flag, which stays set on an entry that repair tried and could not write.
        if (!r.refused.empty()) line += ": not restored: " + r.refused;
        else if (r.restored) line += r.backup.empty() ? ": restored" : ": restored; the damaged copy kept as " + r.backup;
        else if (r.restorable) line += afterRepair ? "" : ": restorable";
        else line += ": beyond repair";
        if (!r.note.empty()) line += " (" + r.note + ")";
        s += reportLine(std::string(sets::foundName(r.found)), line);
    }
    for (const sets::DroppedEntry& d : x.dropped)
        s += reportLine("refused", printableName(d.path) + ": " + d.why + " (dropped from the file table)");
    if (!x.problem.empty()) s += reportLine("problem", x.problem);
    return s;
}

} // namespace rvkec::tool
