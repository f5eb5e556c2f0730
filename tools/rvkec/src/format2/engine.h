// SPDX-License-Identifier: MIT
// Format 2's entries, what the commands call: the recovery data of a file
// (protect, in protect.cpp, and encode's container), finding its header
// (locate and detect, in locate.cpp), and its repair (decode, in decode.cpp,
// for decode, verify and repair), each a list of steps in the files of the
// steps (survey.h, column_plan.h, column_decode.h, column_jobs.h,
// salvage.h, verdict.h).
//
// Both run over the sector columns through the ordered worker pipeline: a job
// is a run of consecutive columns (about 4 MiB of sectors, each slice's
// sectors of it read in one call), so memory is a few jobs per worker
// whatever the file's size. The sector table (8 bytes a sector), the survey
// of where each sector was found (13 bytes a sector), the decoded sectors'
// checksums (9 bytes) and, while the survey writes the output, which sectors
// it wrote (1 byte) are kept whole: they grow with the file, by about 0.75 %
// of its size at 4 KiB sectors.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "codec/code.h"
#include "format2/layout.h"
#include "format2/records.h"
#include "io/files.h"
#include "io/progress.h"

namespace rvkec::tool::format2 {

struct Options {
    int threads = 1;
    bool progress = false;      // a bar on stderr for each long phase
    std::string label = "rvkec"; // its text
    int sectorLog = 0;          // 0: the default for the length
    // Bytes of sectors per job (a job is at least one column): each slice's
    // sectors of a job are read, and written, in one call. 0: 4 MiB.
    size_t jobBytes = 0;
    // Both decoders give the same status and bytes; the Euclidean one is the
    // faster with erasures.
    DecoderKind decoder = DecoderKind::Euclidean;
    // Every codeword through the library's encoder and decoder, not the
    // products over whole sectors (regions.h) that give the same bytes
    // faster: the tests' reference.
    bool libraryCodewords = false;
};

// Writes the recovery data of `data` (seekable) to `out`; a container writes
// the original first. Returns the header written. With a `fileTable` (the
// record sets/file_table.h writes), `data` is a set's files laid end to end
// and the recovery data (alone, never a container) is the set's: header
// version 3, kind Set, the file table kept with the sector table.
Header protect(Input& data, Output& out, const Params& p, Form form, const Options& options,
               std::span<const uint8_t> fileTable = {});

// The header of a file holding format-2 recovery data, and where R begins.
struct Located {
    Header header;
    uint64_t base = 0;          // offset of R in the file
    int copies = kCopies;      // header copies the file should hold (a container's: seven)
    int copiesIntact = 0;       // of them
    int copiesCorrected = 0;    // read only after correction
    bool scanned = false;       // found by searching the file
    uint64_t fileSize = 0;      // of the file searched
    // Found by searching, inside a file with more bytes around the
    // container (or recovery data) than its code could restore: most likely
    // a file held inside the original, not the original's own. A decode of
    // it is never taken as the original's without --force.
    bool embedded = false;
    uint64_t spanStart = 0, spanBytes = 0; // where it lies in the file: the original (of a container) and R
};
// Looks at the copy slots at the file's end and start and, when `scan`, at
// every occurrence of the magic in the file; of the headers found, the one
// that the most copies at their places hold wins (on a tie, the first of
// the slots at the end, then the start; when searching, the later). nullopt
// when none is found.
std::optional<Located> locate(Input& file, bool scan);

// Format 2's header as decode, verify and repair find it: the copy slots at
// the file's ends first; a search of the whole file only when no format-1
// header copy is intact at the slots either (the file is then format 1's).
std::optional<Located> detect(Input& in);

// Where a container's original lies, R at `where.base`: from the end of the
// leading copy's block to R less the zeros that pad it to a whole sector
// (version 3).
struct OriginalRegion {
    uint64_t start = 0, end = 0;
};
OriginalRegion containerOriginal(const Located& where);

enum class SectorState : uint8_t { Good, Moved, Bad, Missing, Unknown };

struct DecodeReport {
    Located where;
    uint64_t dataRegion = 0;        // bytes where the original was looked for
    uint64_t recoveryRegion = 0;    // bytes of R present
    int tableCopiesIntact = 0;      // of 2 (version 2)
    uint64_t tableSectors = 0;      // version 3: the table sectors of the layout,
    uint64_t tableSectorsIntact = 0; // and those intact at their places,
    uint64_t tableGroupsLost = 0;   // and the groups with too few of them
    bool tableLost = false;         // no copy, nor the table sectors, gave the table: decoded without it
    // Sectors: [0] data, [1] parity; indexed by SectorState.
    uint64_t sectors[2][5] = {};
    uint64_t columns = 0;
    uint64_t columnsDecoded = 0;    // columns in which something had to be restored
    uint64_t columnsFailed = 0;
    uint64_t codewordsCorrected = 0;
    uint64_t symbolsCorrected = 0;
    uint64_t sectorsRestored = 0;   // data sectors rebuilt to their checksum
    // The worst column left damaged: its damaged sectors, and how many more
    // than the code restores (0: too many scattered errors, not sectors).
    uint64_t worstColumn = 0;
    int worstDamaged = 0;
    int worstExcess = 0;
    // The column with the most damaged or missing sectors, data and parity,
    // repaired or not (the first of them on a tie): how close the damage
    // came to the n - k sectors a column restores. Left at 0 without a
    // sector table, when every sector is unchecked.
    uint64_t mostDamagedColumn = 0;
    int mostDamaged = 0;
    std::vector<ByteRange> damaged; // bytes of the original not restored
    // The header's layout needs more sectors than the files hold, beyond
    // any repair (the files cut short, or a forged or foreign header).
    bool unbacked = false;
    // False when, so, the sector table was not there either: nothing was
    // surveyed or decoded; the bytes present were taken as found, the rest
    // zeros, all of it damaged.
    bool surveyed = true;
    // Bytes at the end of the original that nothing in the files backs (an
    // unbacked header without the table): left out of the output, which
    // ends where the bytes found end.
    uint64_t notWritten = 0;
    // The sector table was not read: no copy of it lies whole in the
    // recovery data, or the layout has far more sectors than the files hold
    // (decode.cpp, tableInFile).
    bool tableNotInFile = false;
    bool dataMissing = false;       // the file beside the recovery data does not exist
    // The recovery data is not the file's beside it (format2/belonging.h):
    // almost none of its data sectors match, and those damaged hold other
    // bytes, not blanks or scattered errors. Never taken as a repair
    // without --force.
    bool foreign = false;
    uint64_t sectorsMatching = 0;   // data sectors found by their checksums
    uint64_t checksum = 0;          // CRC-64 of the bytes produced
    bool checksumMatches() const { return checksum == where.header.checksum; }
    bool intact() const { return !unbacked && damaged.empty() && checksumMatches(); }
    // Intact, and the original's own: what may be written without --force
    // and give exit status 0.
    bool accepted() const { return intact() && !where.embedded && !foreign; }
    bool repaired() const;          // intact, and something was not as written
};

// What the table copies of recovery data hold, read from them alone (no
// sector of the original is looked at): the sector table's entries and a
// set's file table. nullopt when neither copy, nor a mix of them, gives them.
struct Metadata {
    std::vector<uint64_t> sectors;
    std::vector<uint8_t> fileTable;
};
std::optional<Metadata> readMetadata(Input& recovery, const Located& where);

// Restores the original from bytes [dataStart, dataEnd) of `data` (the
// original's bytes as found: in the container itself, or the file beside the
// recovery data; null when that file is missing) and the recovery data in
// `recovery` at `where.base`, writing it to out (none when null).
DecodeReport decode(Input* data, uint64_t dataStart, uint64_t dataEnd, Input& recovery, const Located& where,
                      Output* out, const Options& options);

} // namespace rvkec::tool::format2
