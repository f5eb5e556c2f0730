// SPDX-License-Identifier: MIT
// The --json documents of commands/json_report.h, member by member as
// docs/json-report.md lists them.
#include "commands/json_report.h"

#include "format2/layout.h"
#include "report/json.h"
#include "commands/verdict.h"

namespace rvkec::tool {
namespace {

// Turns the verdict into the word scripts compare. The switch names each verdict without a
// default, and the empty string is left for a value outside the three.
std::string_view verdictToken(Verdict v)
{
    switch (v) {
    case Verdict::Intact: return "intact";
    case Verdict::Repairable: return "repairable";
    case Verdict::Lost: return "lost";
    }
    return "";
}

// Opens the root object and writes the three members shared by reports, summaries and errors. The
// object stays open: the caller adds its own members and must close it before taking the text.
void begin(JsonWriter& w, std::string_view command, int status)
{
    w.beginObject();
    w.key("schema").value(kJsonSchema);
    w.key("command").value(command);
    w.key("status").value(status);
}

// Writes the code's parameters as one nested object. A sectorLog of 0 means there are no sectors,
// and the interleaving depth is written instead; the format 1 callers pass 0 for this reason.
void code(JsonWriter& w, const Params& p, int sectorLog)
{
    w.key("code").beginObject();
    w.key("n").value(p.n);
    w.key("k").value(p.k);
    w.key("field").value(static_cast<int>(p.fieldPoly));
    w.key("first_root").value(static_cast<int>(p.firstRoot));
    // The size is stored as a power of two: a sectorLog of 12 gives 4096. The 64-bit 1 keeps the
    // shift from being done in int.
    if (sectorLog) w.key("sector_size").value(uint64_t{1} << sectorLog);
    else w.key("depth").value(static_cast<uint64_t>(p.depth));
    w.endObject();
}

// Adds two members to the open object, the byte total and the list. The total is a plain sum over
// the list, so ranges that overlapped would be counted twice.
void ranges(JsonWriter& w, const std::vector<ByteRange>& list)
{
    uint64_t bytes = 0;
    for (const ByteRange& d : list) bytes += d.last - d.first;
    w.key("damaged_bytes").value(bytes);
    w.key("damaged_ranges").beginArray();
    // In memory a range ends one past its last byte, while the document gives both ends inclusive:
    // first 10 and last 15 count as 5 bytes and are written as [10, 14]. A range must therefore
    // hold at least one byte.
    for (const ByteRange& d : list) w.beginArray().value(d.first).value(d.last - 1).endArray();
    w.endArray();
}

// Reports what was changed on disk. A default Actions gives null for both names, false and 0,
// which is how a command that wrote nothing appears.
void actions(JsonWriter& w, const Actions& done)
{
    w.key("written").beginObject();
    w.key("output");
    // The flag decides, not the name: an output name that is set while outputWritten is false
    // still comes out as null.
    if (done.outputWritten) w.value(done.output);
    else w.null();
    w.key("backup");
    if (done.backup.empty()) w.null();
    else w.value(done.backup);
    w.key("recovery_rewritten").value(done.recoveryRewritten);
    w.key("other_links").value(done.otherLinks);
    w.endObject();
}

// Writes one object as the value of a key the caller has just written. The array is indexed by the
// SectorState value, so the states must stay within 0 to 4; a new state needs a larger array and
// its own term in the total, or the parts no longer add up to it.
void sectorCounts(JsonWriter& w, const uint64_t (&c)[5])
{
    using format2::SectorState;
    const auto at = [&](SectorState s) { return c[static_cast<int>(s)]; };
    w.beginObject();
    w.key("total").value(at(SectorState::Good) + at(SectorState::Moved) + at(SectorState::Bad) +
                         at(SectorState::Missing) + at(SectorState::Unknown));
    w.key("intact").value(at(SectorState::Good));
    w.key("displaced").value(at(SectorState::Moved));
    w.key("damaged").value(at(SectorState::Bad));
    w.key("missing").value(at(SectorState::Missing));
    w.key("unchecked").value(at(SectorState::Unknown));
    w.endObject();
}

// The members of format 2's report, the object left open.
void reportMembers(JsonWriter& w, std::string_view command, int status, const std::string& name,
                   const std::string& dataName, const format2::DecodeReport& r, const Actions& done);

} // namespace

// The members come from a helper that leaves the object open, because a set's report uses the same
// ones and then appends its own before closing.
std::string jsonReport(std::string_view command, int status, const std::string& name, const std::string& dataName,
                       const format2::DecodeReport& r, const Actions& done)
{
    JsonWriter w;
    reportMembers(w, command, status, name, dataName, r, done);
    w.endObject();
    return w.text();
}

namespace {

// Sizes and limits that the report does not carry are worked out again from its header through
// Layout. An empty dataName stands for a container or a set, and makes "protects" null.
void reportMembers(JsonWriter& w, std::string_view command, int status, const std::string& name,
                   const std::string& dataName, const format2::DecodeReport& r, const Actions& done)
{
    const format2::Header& h = r.where.header;
    const format2::Layout lay(h);
    begin(w, command, status);
    w.key("verdict").value(verdictToken(verdictOf(r)));
    w.key("file").value(name);
    w.key("protects");
    if (dataName.empty()) w.null();
    else w.value(dataName);
    w.key("format").value(2);
    w.key("form").value(h.form == format2::Form::Container ? "container" : "recovery data");
    code(w, h.params, h.sectorLog);
    w.key("sizes").beginObject();
    w.key("original").value(h.length);
    w.key("found");
    // Null says that the named file beside the recovery data was not there, which differs from a
    // file found with 0 bytes. Without a dataName the region's size is given even when dataMissing
    // is set.
    if (r.dataMissing && !dataName.empty()) w.null();
    else w.value(r.dataRegion);
    w.key("recovery").value(lay.recoveryBytes());
    w.key("recovery_found").value(r.recoveryRegion);
    w.key("not_written").value(r.notWritten);
    w.endObject();
    w.key("header").beginObject();
    w.key("copies").value(r.where.copies);
    w.key("intact").value(r.where.copiesIntact);
    w.key("corrected").value(r.where.copiesCorrected);
    w.key("found_by_search").value(r.where.scanned);
    w.key("inside_larger_file").value(r.where.embedded);
    w.endObject();
    w.key("sector_table").beginObject();
    // The count of intact copies means something only after a survey that found the table, so it
    // is forced to 0 otherwise. "lost" below is the exact opposite of this condition and so also
    // covers a survey that never ran.
    w.key("copies_intact").value(r.surveyed && !r.tableLost ? r.tableCopiesIntact : 0);
    w.key("lost").value(!r.surveyed || r.tableLost);
    w.key("sectors").value(r.tableSectors);
    w.key("sectors_intact").value(r.tableSectorsIntact);
    w.endObject();
    w.key("sectors").beginObject();
    w.key("data");
    // Index 0 holds the data sectors' counts and index 1 the parity sectors'.
    sectorCounts(w, r.sectors[0]);
    w.key("parity");
    sectorCounts(w, r.sectors[1]);
    w.key("restored").value(r.sectorsRestored);
    w.endObject();
    w.key("columns").beginObject();
    w.key("total").value(r.columns);
    w.key("decoded").value(r.columnsDecoded);
    w.key("failed").value(r.columnsFailed);
    w.endObject();
    w.key("codewords_corrected").value(r.codewordsCorrected);
    w.key("symbols_corrected").value(r.symbolsCorrected);
    // The column closest to the code's limit: known with the sector table.
    w.key("worst_column");
    if (r.surveyed && !r.tableLost) {
        w.beginObject();
        w.key("column").value(r.mostDamagedColumn);
        w.key("damaged_sectors").value(r.mostDamaged);
        w.key("sectors").value(lay.n());
        w.key("restorable").value(lay.parity());
        // What the column can still lose: with 32 parity sectors and 5 damaged the margin is 27,
        // and at 0 one more damaged sector is too many.
        w.key("margin").value(lay.parity() - r.mostDamaged);
        w.endObject();
    } else {
        w.null();
    }
    w.key("worst_failed_column");
    // The condition differs from the one for "worst_column": a lost table does not matter here, so
    // this member can be filled while that one is null.
    if (r.columnsFailed && r.surveyed) {
        w.beginObject();
        w.key("column").value(r.worstColumn);
        w.key("damaged_sectors").value(r.worstDamaged);
        w.key("beyond_limit").value(r.worstExcess);
        w.endObject();
    } else {
        w.null();
    }
    ranges(w, r.damaged);
    w.key("checksum_matches").value(r.checksumMatches());
    w.key("recovery_damaged").value(recoveryDamaged(r));
    w.key("foreign").value(r.foreign);
    actions(w, done);
}

} // namespace

// Format 1 exists here only as a container, so "protects" and "form" are constants and no data
// name is taken.
std::string jsonReport(std::string_view command, int status, const std::string& name, const DecodeReport& r,
                       const Actions& done)
{
    JsonWriter w;
    begin(w, command, status);
    w.key("verdict").value(verdictToken(verdictOf(r)));
    w.key("file").value(name);
    w.key("protects").null();
    w.key("format").value(1);
    w.key("form").value("container");
    code(w, r.header.params, 0);
    w.key("sizes").beginObject();
    w.key("original").value(r.header.length);
    w.key("missing").value(r.missingBytes);
    w.key("trailing").value(r.trailingBytes);
    w.key("complete").value(r.complete());
    w.endObject();
    w.key("header").beginObject();
    w.key("copies").value(r.headerCopies);
    w.key("intact").value(r.headerCopiesIntact);
    w.key("voted").value(r.headerVoted);
    w.key("other").value(r.headerCopiesOther);
    w.endObject();
    w.key("displacement").value(static_cast<int64_t>(r.displacement));
    w.key("codewords").beginObject();
    w.key("read").value(r.codewords);
    w.key("corrected").value(r.correctedCodewords);
    w.key("failed").value(r.failedCodewords);
    w.key("failed_padding_only").value(r.failedPaddingRows);
    w.endObject();
    // The same number as "corrected" inside "codewords", repeated at the top level under the name
    // format 2 uses, so a script can read it without looking at the format.
    w.key("codewords_corrected").value(r.correctedCodewords);
    w.key("symbols_corrected").value(r.correctedSymbols);
    // Only the sum of the uncorrectable ranges is written, not the list; the ranges listed next
    // are the damaged ones. The ends are exclusive here too, so last - first is the length.
    uint64_t failed = 0;
    for (const ByteRange& d : r.failed) failed += d.last - d.first;
    w.key("uncorrectable_bytes").value(failed);
    ranges(w, r.damaged);
    w.key("checksum_matches").value(r.checksumMatches());
    actions(w, done);
    w.endObject();
    return w.text();
}

namespace {

// The members of format 2's summary, the object left open.
void summaryMembers(JsonWriter& w, std::string_view command, const std::string& name, const format2::Header& h,
                    uint64_t written)
{
    const format2::Layout lay(h);
    // The status is fixed at 0, since a summary is made only once the output has been committed.
    begin(w, command, 0);
    w.key("file").value(name);
    w.key("format").value(2);
    w.key("form").value(h.form == format2::Form::Container ? "container" : "recovery data");
    code(w, h.params, h.sectorLog);
    w.key("sizes").beginObject();
    w.key("original").value(h.length);
    w.key("recovery").value(lay.recoveryBytes());
    w.key("written").value(written);
    w.endObject();
    w.key("survives").beginObject();
    // An empty original has no data region to lose, so 0 is written and the layout is not asked
    // for a bound.
    w.key("region_bytes").value(h.length ? lay.burstBound() : 0);
    // Correcting an error at an unknown position costs two parity symbols: 32 give 16 errors, and
    // 33 still give 16.
    w.key("errors_per_codeword").value(lay.parity() / 2);
    w.key("codeword").value(lay.n());
    w.endObject();
}

std::string_view entryType(const sets::Entry& e) { return e.type == sets::EntryType::Folder ? "folder" : "file"; }

// Writes the key in either case, so a reader finds the member present and tests it for null rather
// than for an empty string.
void nullOr(JsonWriter& w, std::string_view key, const std::string& s)
{
    w.key(key);
    if (s.empty()) w.null();
    else w.value(s);
}

} // namespace

// The caller supplies the written size because it depends on the form: encode counts the original
// plus the recovery data, protect the recovery data alone.
std::string jsonSummary(std::string_view command, const std::string& name, const format2::Header& h, uint64_t written)
{
    JsonWriter w;
    summaryMembers(w, command, name, h, written);
    w.endObject();
    return w.text();
}

// The summary helper leaves the root open, so "set" becomes its last member. Of the two closing
// calls at the end, the first closes "set" and the second the root.
std::string jsonSetSummary(const std::string& name, const format2::Header& h, uint64_t written,
                           std::span<const sets::Entry> entries, std::span<const std::string> skipped)
{
    JsonWriter w;
    summaryMembers(w, "protect", name, h, written);
    w.key("set").beginObject();
    w.key("files").beginArray();
    for (const sets::Entry& e : entries) {
        w.beginObject();
        w.key("path").value(e.path);
        w.key("type").value(entryType(e));
        w.key("size").value(e.size);
        w.endObject();
    }
    w.endArray();
    w.key("skipped").beginArray();
    for (const std::string& note : skipped) w.value(note);
    w.endArray();
    w.endObject();
    w.endObject();
    return w.text();
}

// The document holds two verdicts: the top-level one is about the decoded sectors, the one inside
// "set" is the caller's and is passed in.
std::string jsonSetReport(std::string_view command, int status, Verdict verdict, const std::string& name,
                          const std::string& base, const sets::Examination& x, const Actions& done)
{
    JsonWriter w;
    if (x.decoded) {
        // The empty data name makes "protects" null; the folder the set belongs to is given as
        // "base" instead.
        reportMembers(w, command, status, name, "", *x.decoded, done);
    } else {
        // With no decode report there are no counts to give, so only the members known from the
        // header are written and sizes, sectors and columns are absent. A reader must not expect
        // them with this "lost".
        begin(w, command, status);
        w.key("verdict").value("lost");
        w.key("file").value(name);
        w.key("protects").null();
        w.key("format").value(2);
        w.key("form").value("recovery data");
        code(w, x.header.params, x.header.sectorLog);
        actions(w, done);
    }
    w.key("set").beginObject();
    w.key("verdict").value(verdictToken(verdict));
    w.key("base").value(base);
    nullOr(w, "problem", x.problem);
    w.key("files").beginArray();
    for (const sets::EntryReport& r : x.entries) {
        w.beginObject();
        w.key("path").value(r.entry.path);
        w.key("type").value(entryType(r.entry));
        w.key("size").value(r.entry.size);
        w.key("found").value(sets::foundName(r.found));
        nullOr(w, "found_at", r.elsewhere);
        nullOr(w, "why", r.why);
        // An intact entry counts as restorable whatever its own flag says, so a false here always
        // marks an entry that cannot be had back.
        w.key("restorable").value(r.found == sets::Found::Intact || r.restorable);
        w.key("restored").value(r.restored);
        nullOr(w, "backup", r.backup);
        nullOr(w, "refused", r.refused);
        w.endObject();
    }
    w.endArray();
    w.key("dropped").beginArray();
    for (const sets::DroppedEntry& d : x.dropped) {
        w.beginObject();
        w.key("path").value(d.path);
        w.key("why").value(d.why);
        w.endObject();
    }
    w.endArray();
    w.endObject();
    w.endObject();
    return w.text();
}

// Format 1's sizes follow from the header through Geometry, so no written size is passed in.
std::string jsonSummary(std::string_view command, const std::string& name, const Header& h)
{
    const Params& p = h.params;
    const Geometry g(h);
    JsonWriter w;
    begin(w, command, 0);
    w.key("file").value(name);
    w.key("format").value(1);
    w.key("form").value("container");
    code(w, p, 0);
    w.key("sizes").beginObject();
    w.key("original").value(h.length);
    // Everything in the container beyond the original counts as recovery: a container of 1200
    // bytes for an original of 1000 gives 200.
    w.key("recovery").value(g.containerSize() - h.length);
    w.key("written").value(g.containerSize());
    w.endObject();
    w.key("survives").beginObject();
    // This bound holds for each block, not for the whole file, so it has to be read together with
    // "block_bytes".
    w.key("burst_bytes_per_block").value(p.burstBound());
    w.key("block_bytes").value(static_cast<uint64_t>(g.fullBlockStored()));
    w.key("errors_per_codeword").value(p.parity() / 2);
    w.key("codeword").value(p.n);
    w.endObject();
    w.endObject();
    return w.text();
}

// An error document has only the shared members and the message, with no verdict or file, so a
// script should check the status first.
std::string jsonError(std::string_view command, int status, std::string_view message)
{
    JsonWriter w;
    begin(w, command, status);
    w.key("error").value(message);
    w.endObject();
    return w.text();
}

} // namespace rvkec::tool
