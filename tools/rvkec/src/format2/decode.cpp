// SPDX-License-Identifier: MIT
// A repair of format 2 (decode, verify, repair), step by step: the regions
// of the files, the sector table, the survey (the original written as its
// sectors are found), the displaced sectors, the column plan, the columns'
// decoding, what is kept of cut sectors, and the verdict.
#include "format2/engine.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "checksums/crc.h"
#include "common/errors.h"
#include "format2/belonging.h"
#include "format2/column_jobs.h"
#include "format2/column_plan.h"
#include "format2/metadata.h"
#include "format2/salvage.h"
#include "format2/sectors.h"
#include "format2/survey.h"
#include "format2/table.h"
#include "format2/verdict.h"

namespace rvkec::tool::format2 {
namespace {

// The regions of the files: the data region clamped to the data file (R
// placed past its end: only what is there), none without a data file.
RepairFiles regionsOf(Input* data, uint64_t dataStart, uint64_t dataEnd, Input& recovery, const Located& where)
{
    RepairFiles f;
    f.data = data;
    if (!data) dataStart = dataEnd = 0;
    else dataEnd = std::min(dataEnd, data->size());
    f.dataStart = std::min(dataStart, dataEnd);
    f.dataEnd = dataEnd;
    f.recovery = &recovery;
    f.base = where.base;
    f.recoveryEnd = recovery.size();
    return f;
}

// What the report says before anything is read: the regions, and whether
// the files can back the header at all. Each column needs all but n - k of
// its stored sectors, so the data sectors' worth of bytes at least must be
// there (less the last sector's shortfall). A header that claims more
// describes no file these could restore: the files were cut short, or the
// header is another file's. Nothing is sized by its claimed length until
// the sector table, whole in the file, vouches for it.
DecodeReport startReport(const Located& where, const Layout& lay, const RepairFiles& files)
{
    DecodeReport rep;
    rep.where = where;
    rep.dataRegion = files.dataRegion();
    rep.recoveryRegion = files.recoveryRegion();
    rep.columns = lay.columns();
    rep.dataMissing = files.data == nullptr;
    rep.unbacked = rep.dataRegion + rep.recoveryRegion + lay.sector() < where.header.length;
    return rep;
}

// Whether the files can back what is kept per sector: a copy of the sector
// table whole in the recovery file, and no more sectors in the layout than
// twice those the files hold (and some). The table, and what the survey
// keeps per sector (some 60 bytes a sector in all), are sized by the
// header's claims: n, k and L give (n - k)/k parity sectors for each data
// sector, 254 for RS(255,1), so a header of a few hundred bytes, or one
// beside a table of junk, could claim millions of sectors that are not
// there. The bound keeps that memory to a few bytes per byte of input, as in
// an honest repair with the same sectors, and every column decoded has half
// of its sectors there on average, so decoding costs what an honest column
// of that input would. An honest file meets it unless its recovery data lost
// most of its parity (more than half of what a strong code's parity is over
// the data's size), which then restores nothing anyway; without the table,
// the original is checked whole against the header's CRC-64, or salvaged as
// found.
bool tableInFile(const Layout& lay, const RepairFiles& files, bool countSectors = true)
{
    if (countSectors && !lay.sectorsBackedBy(files.dataRegion() + files.recoveryRegion())) return false;
    const int log = lay.header().sectorLog;
    // Version 3: room for each group's metadata sectors (what any m of a
    // group's sectors give back); version 2: a whole copy.
    if (lay.metadataCoded()) return (files.recoveryRegion() >> log) >= lay.tableGroups() * lay.groupData();
    const auto whole = [&](uint64_t offset) { return files.base + offset + lay.tableCopyBytes() <= files.recoveryEnd; };
    return whole(lay.tableAOffset()) || whole(lay.tableBOffset());
}

// Version 3's table: the entries at the head of the metadata from the table
// sectors (a set's file table, after them, to `fileTable` when given); for
// an unbacked header only when they all lie in the file.
std::optional<std::vector<uint64_t>> readCodedTable(DecodeReport& rep, const Layout& lay, const RepairFiles& files,
                                                    std::vector<uint8_t>* fileTable, bool countSectors)
{
    std::optional<std::vector<uint64_t>> table;
    const bool inFile = lay.tableSectors() == 0 ||
                        files.base + lay.tableSectorOffset(lay.tableSectors() - 1) + lay.sector() <= files.recoveryEnd;
    MetadataFound found;
    if ((!rep.unbacked || inFile) && tableInFile(lay, files, countSectors)) {
        if (const auto metadata = readMetadata(lay, *files.recovery, files.base, files.recoveryEnd, &found)) {
            table = tableEntriesOf(*metadata, lay.sectors());
            if (fileTable)
                fileTable->assign(metadata->begin() + static_cast<std::ptrdiff_t>(lay.tableBytes()), metadata->end());
        }
    }
    rep.tableSectors = found.sectors;
    rep.tableSectorsIntact = found.intact;
    rep.tableGroupsLost = found.groupsLost;
    rep.tableLost = !table;
    return table;
}

// The table, from either copy, when one lies whole in the file (and the
// layout's sectors are backed: tableInFile). A set's file table, kept after
// the entries, goes to `fileTable` (when given): this is the one place the
// metadata is taken apart. `countSectors` false: the caller bounds the data
// sectors by files of its own (a set's examination, before it decodes).
std::optional<std::vector<uint64_t>> readTable(DecodeReport& rep, const Layout& lay, const RepairFiles& files,
                                               std::vector<uint8_t>* fileTable = nullptr, bool countSectors = true)
{
    if (lay.metadataCoded()) return readCodedTable(rep, lay, files, fileTable, countSectors);
    Input& recovery = *files.recovery;
    const uint64_t recEnd = files.recoveryEnd, base = files.base;
    auto readSpan = [&](uint64_t offset, uint64_t size, std::vector<uint8_t>& buf) {
        buf.resize(static_cast<size_t>(offset < recEnd ? std::min(size, recEnd - offset) : 0));
        const size_t got = buf.empty() ? 0 : recovery.readAt(buf.data(), buf.size(), offset);
        buf.resize(got);
        return std::span<const uint8_t>(buf);
    };
    // A table row lost in both copies is tried with the CRC-64s of its
    // sectors as found, at their places.
    std::vector<uint8_t> sectorBytes;
    const SectorChecksum found = [&](uint64_t i) -> std::optional<uint64_t> {
        const bool isData = i < lay.dataSectors();
        Input* in = isData ? files.data : &recovery;
        const uint64_t at =
            isData ? files.dataStart + i * lay.sector() : base + lay.paritySectorOffset(i - lay.dataSectors());
        const size_t size = isData ? lay.dataSectorBytes(i) : lay.sector();
        if (!in || !in->seekable() || at + size > (isData ? files.dataEnd : recEnd)) return std::nullopt;
        sectorBytes.resize(size);
        if (in->readAt(sectorBytes.data(), size, at) != size) return std::nullopt;
        return Crc64::of(sectorBytes.data(), size);
    };
    std::optional<std::vector<uint64_t>> table;
    // Nothing backs a file table's size but the recovery data that holds
    // it twice: one larger than that file is not read at all.
    const bool fileTableHeld = lay.header().fileTableBytes <= recEnd;
    if (fileTableHeld && tableInFile(lay, files, countSectors)) {
        std::vector<uint8_t> copyA, copyB;
        table = decodeTableCopies(lay, readSpan(base + lay.tableAOffset(), lay.tableCopyBytes(), copyA),
                                  readSpan(base + lay.tableBOffset(), lay.tableCopyBytes(), copyB),
                                  &rep.tableCopiesIntact, found, fileTable);
    }
    rep.tableLost = !table;
    return table;
}

// The data sectors found only after the survey's first pass (displaced),
// written at their places.
void writeDisplaced(const Layout& lay, const RepairFiles& files, const Survey& s, const std::vector<uint8_t>& written,
                    Output& out)
{
    std::vector<uint8_t> buf;
    for (uint64_t d = 0; d < lay.dataSectors(); ++d) {
        if (!present(s.state[d]) || written[static_cast<size_t>(d)]) continue;
        const size_t len = lay.dataSectorBytes(d);
        buf.resize(len);
        size_t got = 0;
        bytesAt(*files.data, s.at[d], len, buf.data(), &got);
        if (got != len) throw ToolError(files.data->name() + ": the input changed while it was read");
        out.writeAt(buf.data(), len, d * lay.sector());
    }
}

// Without the sector table nothing checks a sector, but the header's CRC-64
// still checks the original whole: when the bytes where the original belongs
// are exactly L and match it, the original is intact as found (what is
// damaged is the recovery data alone), and nothing is decoded. A decoding
// without the table could only get it wrong: with the parity damaged too,
// its codewords fail, and an intact file would be reported lost.
bool wholeOriginalMatches(const RepairFiles& files, const Header& h, Output* out)
{
    if (!files.data || !files.data->seekable() || files.dataRegion() != h.length) return false;
    const auto pass = [&](Output* to) {
        Crc64 crc;
        std::vector<uint8_t> buf(kJobBytes);
        for (uint64_t at = 0; at < h.length;) {
            size_t got = 0;
            bytesAt(*files.data, files.dataStart + at,
                    static_cast<size_t>(std::min<uint64_t>(buf.size(), h.length - at)), buf.data(), &got);
            if (got == 0) return false;
            crc.update(buf.data(), got);
            if (to) to->write(buf.data(), got);
            at += got;
        }
        return crc.value() == h.checksum;
    };
    // Checked first, then copied to the output (checked again: an input
    // changed meanwhile is not taken as intact).
    if (!pass(nullptr)) return false;
    if (!out) return true;
    out->reserve(h.length);
    if (!pass(out)) throw ToolError(files.data->name() + ": the input changed while it was read");
    return true;
}

// The sector counts of a repair that surveyed nothing: data sectors whose
// bytes are all there as intact (`vouched`: the whole original matched its
// CRC-64) or unchecked, the others missing; parity sectors there unchecked.
void countWithoutSurvey(DecodeReport& rep, const Layout& lay, const RepairFiles& files, bool vouched)
{
    const size_t z = lay.sector();
    const auto good = static_cast<int>(vouched ? SectorState::Good : SectorState::Unknown);
    const auto unknown = static_cast<int>(SectorState::Unknown), missing = static_cast<int>(SectorState::Missing);
    const uint64_t there = std::min(files.dataRegion(), lay.header().length);
    rep.sectors[0][good] = vouched ? lay.dataSectors() : there / z;
    rep.sectors[0][missing] = lay.dataSectors() - rep.sectors[0][good];
    const uint64_t parityAt = files.base + lay.parityOffset();
    rep.sectors[1][unknown] =
        files.recoveryEnd > parityAt ? std::min(lay.paritySectors(), (files.recoveryEnd - parityAt) / z) : 0;
    rep.sectors[1][missing] = lay.paritySectors() - rep.sectors[1][unknown];
}

} // namespace

std::optional<Metadata> readMetadata(Input& recovery, const Located& where)
{
    const Layout lay(where.header);
    const RepairFiles files = regionsOf(nullptr, 0, 0, recovery, where);
    DecodeReport rep = startReport(where, lay, files);
    Metadata m;
    std::optional<std::vector<uint64_t>> table = readTable(rep, lay, files, &m.fileTable, false);
    if (!table) return std::nullopt;
    m.sectors = std::move(*table);
    return m;
}

DecodeReport decode(Input* data, uint64_t dataStart, uint64_t dataEnd, Input& recovery, const Located& where,
                    Output* out, const Options& options)
{
    const Header& h = where.header;
    const Layout lay(h);
    const RepairFiles files = regionsOf(data, dataStart, dataEnd, recovery, where);
    DecodeReport rep = startReport(where, lay, files);

    // The sector table; without it a header the files cannot back is only
    // salvaged.
    const std::optional<std::vector<uint64_t>> table = readTable(rep, lay, files);
    const std::vector<uint64_t>* entries = table ? &*table : nullptr;
    // Without the table, the original intact as found is known by its
    // CRC-64 alone; nothing is decoded, and nothing is kept per sector.
    if (!entries && !rep.unbacked && wholeOriginalMatches(files, h, out)) {
        countWithoutSurvey(rep, lay, files, true);
        rep.checksum = h.checksum;
        return rep;
    }
    // Without the table, a header the files cannot back, or one whose table
    // is not in the file at all, is only salvaged.
    // (An empty original has no sectors to keep, nor any to salvage.)
    rep.tableNotInFile = h.length > 0 && !tableInFile(lay, files);
    if (!entries && (rep.unbacked || rep.tableNotInFile)) {
        salvage(rep, files, lay, out, options);
        return rep;
    }

    // Every byte of the output is written when the original's whole length
    // is there to read (damaged sectors too, restored or as found).
    if (out && data && data->size() >= files.dataStart + h.length) out->reserve(h.length);
    // The survey, the original written as its sectors are found; then the
    // sectors found displaced.
    std::vector<uint8_t> written; // data sectors written during the survey
    const Survey s = surveySectors(lay, files, entries, out, &written, options);
    countSectors(rep, lay, s);
    if (out) writeDisplaced(lay, files, s, written, *out);
    written = {};

    // The column plan, and the columns with a data sector to restore decoded.
    const std::vector<uint64_t> todo = columnsToDecode(lay, s);
    rep.columnsDecoded = todo.size();
    // The worst column's margin, which needs the table: without it every
    // sector is unchecked.
    if (entries) {
        const MostDamaged most = mostDamagedColumn(lay, s);
        rep.mostDamagedColumn = most.column;
        rep.mostDamaged = most.damaged;
    }
    DataSectors sectors = dataSectorsFound(lay, s, entries);
    // Whether the recovery data is FILE's at all: looked at closer only
    // when almost none of its sectors match.
    Belonging belonging = belongingCandidate(lay, files, s, entries != nullptr);
    decodeColumns(rep, sectors, lay, files, s, entries, todo, out, options, &belonging);
    judgeBelonging(rep, belonging);

    // What is there of the cut sectors, and the verdict.
    keepCutSectors(lay, files, s, out, sectors);
    settleVerdict(rep, lay, sectors);
    return rep;
}

} // namespace rvkec::tool::format2
