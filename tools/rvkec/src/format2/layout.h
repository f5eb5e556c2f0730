// SPDX-License-Identifier: MIT
// Format 2 (docs/container-format.md): its constants, the header's fields
// and the slice layout (records.h writes and reads the header record,
// table.h the sector table).
//
// The original's L bytes are k data slices of S bytes (the last ones padded
// with zeros that are never stored); n - k parity slices of S bytes follow, and
// codeword c is byte c of every slice. Slices are whole sectors of Z bytes, so
// sector column g (bytes [gZ, (g+1)Z) of every slice) holds Z codewords that
// share their n sectors: a sector lost is one erasure in each of them.
//
// The recovery data R of version 2 is: two header copies, table copy A, a
// header copy, the parity sectors, a header copy, table copy B, two header
// copies. Version 3 codes the metadata (the table's entries, then a set's
// file table) across table sectors of Z bytes, each with its own CRC-64, and
// spreads them evenly among the parity sectors; every sector of R starts on a
// multiple of Z, as does a container's original (metadata.h writes and reads
// them). `protect` writes R alone; `encode` writes a seventh header copy, the
// original, then R, so that a reader of a stream learns at once what it reads
// and how long it is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "blocks/container.h"

namespace rvkec::tool::format2 {

inline constexpr uint16_t kVersion = 2;        // the table as two guarded copies
inline constexpr uint16_t kVersionSets = 3;    // adds the header's kind and file-table fields, and
                                               // codes the metadata across table sectors
inline constexpr uint16_t kWriteVersion = kVersionSets; // what the writers write
// A file table's bytes are bounded before anything is allocated for it.
inline constexpr uint64_t kMaxFileTableBytes = uint64_t{1} << 32;
inline constexpr size_t kRecordSize = 128;
inline constexpr size_t kRecordFields = 96;  // bytes 0..95: fields and CRC; 96..127: RS parity
inline constexpr int kCopies = 6;       // in R
inline constexpr int kLeadCopy = 6;      // a container's leading copy, before the original
inline constexpr uint64_t kLeadBytes = kRecordSize;
inline constexpr uint64_t kMaxLength = uint64_t{1} << 60; // L is below this
inline constexpr int kMinSectorLog = 6;   // 64-byte sectors
inline constexpr int kMaxSectorLog = 12;  // 4 KiB sectors
inline constexpr size_t kTableEntry = 8;  // CRC-64/XZ of the sector

// The fixed code that guards the header record and the sector table: RS(255,
// 223) over x^8+x^4+x^3+x^2+1 with first root 2 (the record is its shortened
// RS(128,96)); version 2's table copies are interleaved 16 deep.
inline constexpr Params kGuardCode{255, 223, 0x11D, 2, 16};
// Version 3's table sectors: at most this many of them carry metadata in a
// group, which adds two more than as many parity sectors (RS(2m + 2, m)
// over the guard code's field and first root).
inline constexpr uint64_t kMaxGroupData = 126;
inline constexpr size_t kTableSectorCheck = 8; // a table sector's CRC-64, after its bytes

// What the original is: one file's bytes, or a set of files laid end to
// end, each from a sector boundary, as the file table (stored with the
// sector table) says.
enum class Kind : uint8_t {
    File = 0,
    Set = 1,
};

enum class Form : uint8_t {
    Detached = 0,  // the recovery data alone, beside the original (protect)
    Container = 1, // the original, then its recovery data (encode)
};

struct Header {
    Params params;            // n, k, field, first root (depth unused)
    int sectorLog = kMaxSectorLog;
    Form form = Form::Container;
    uint64_t length = 0;      // L
    uint64_t checksum = 0;    // CRC-64/XZ of the original
    uint64_t tableChecksum = 0; // CRC-64/XZ of the table's entries
    // Version 3 on: the kind, and the file table's size and CRC-64/XZ (both
    // 0 but for a set). Version 2 records hold neither.
    uint16_t version = kVersion;
    Kind kind = Kind::File;
    uint64_t fileTableBytes = 0;
    uint64_t fileTableChecksum = 0;
    bool operator==(const Header&) const = default;
};

// Where everything lies, from the header alone.
class Layout {
public:
    explicit Layout(const Header& h);

    // The writer's choice of sector size for a length and code: of 4096,
    // 2048, ... 64 bytes, the one with the least recovery data (the larger
    // on a tie).
    static int defaultSectorLog(uint64_t length, const Params& p, uint16_t version = kWriteVersion);

    const Header& header() const { return h_; }
    int n() const { return h_.params.n; }
    int k() const { return h_.params.k; }
    int parity() const { return h_.params.n - h_.params.k; }
    size_t sector() const { return size_t{1} << h_.sectorLog; }       // Z
    uint64_t slice() const { return slice_; }                          // S
    uint64_t columns() const { return slice_ >> h_.sectorLog; }        // G = S / Z
    uint64_t dataSectors() const { return dataSectors_; }              // ceil(L / Z)
    uint64_t paritySectors() const { return columns() * static_cast<uint64_t>(parity()); }
    uint64_t sectors() const { return dataSectors_ + paritySectors(); } // table entries
    uint64_t tableBytes() const { return sectors() * kTableEntry; }
    // What each table copy protects: the entries, then the file table (none
    // but for a set).
    uint64_t metadataBytes() const { return tableBytes() + h_.fileTableBytes; }
    // Version 3 on, the metadata coded across table sectors; version 2
    // stores two guarded copies of it.
    bool metadataCoded() const { return h_.version >= kVersionSets; }

    // Version 2: the table copies.
    uint64_t tableCopyBytes() const { return tableCopy_; }             // one protected copy
    uint64_t tableAOffset() const { return 2 * kRecordSize; } // in R
    uint64_t tableBOffset() const { return parityOffset() + paritySectors() * sector() + kRecordSize; }

    // Version 3: the table sectors. Metadata byte b is byte b mod (Z - 8) of
    // table sector b / (Z - 8); table sector e is position e / groups of
    // group e mod groups, the positions below groupData() carrying metadata
    // (zeros past its end), the rest the group's parity.
    size_t tableSectorBytes() const { return sector() - kTableSectorCheck; } // Z - 8 bytes each, then their CRC-64
    uint64_t tableGroups() const { return groups_; }
    uint64_t groupData() const { return groupData_; }                 // m
    uint64_t groupSectors() const { return 2 * groupData_ + 2; }      // 2m + 2
    uint64_t tableSectors() const { return groups_ * groupSectors(); } // every group's sectors
    uint64_t tableSectorOffset(uint64_t e) const; // in R

    // Where the parity sectors begin in R (version 2: one run of them).
    uint64_t parityOffset() const;
    uint64_t recoveryBytes() const; // |R|
    // Offset of header copy i (0..5) in R.
    uint64_t copyOffset(int i) const;
    // In a container: where the original begins (after the leading copy),
    // and where R begins (after the original, in version 3 padded to a
    // multiple of Z).
    uint64_t originalOffset() const;
    uint64_t containerRecoveryOffset() const;

    // Bytes of data sector d (Z, or less for the last one).
    size_t dataSectorBytes(uint64_t d) const;
    // Sector at position j (0..n-1) of column g: its table index, or nullopt
    // for a data sector past the end of the original (all zeros, not stored).
    std::optional<uint64_t> sectorAt(int j, uint64_t g) const;
    // Offset in R of parity sector p (table index dataSectors() + p).
    uint64_t paritySectorOffset(uint64_t p) const;

    // Whether `bytes` of files can back this layout's sectors: at most twice
    // the sectors they hold, and 1 MiB of sectors more (small layouts always
    // pass), so that what a reader keeps per sector and the columns it
    // decodes stay in proportion to its input whatever a header claims.
    bool sectorsBackedBy(uint64_t bytes) const
    {
        return sectors() <= 2 * (bytes >> h_.sectorLog) + ((uint64_t{1} << 20) >> h_.sectorLog);
    }

    // What the code survives, in bytes of the original.
    uint64_t burstBound() const;  // any run of lost or damaged original bytes
    uint64_t recoveryLossBound() const { return paritySectors() * sector(); }

private:
    Header h_;
    uint64_t slice_ = 0;
    uint64_t dataSectors_ = 0;
    uint64_t tableCopy_ = 0;
    // Version 3: the table's groups, m, and the sectors of R (parity and
    // table) in their order, with the two header blocks among them.
    uint64_t groups_ = 0, groupData_ = 0;
    uint64_t slots_ = 0, split1_ = 0, split2_ = 0;
    uint64_t slotOffset(uint64_t u) const;
    uint64_t headBlock() const;   // copies 0 and 1, padded to a multiple of Z
    uint64_t middleBlock() const; // copy 2 or 3, the same
};

// Why the parameters cannot go into a format-2 header; empty when they can.
std::string checkParams(const Params& p, int sectorLog);

} // namespace rvkec::tool::format2
