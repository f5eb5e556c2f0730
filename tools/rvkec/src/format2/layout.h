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
// The recovery data R is: two header copies, table copy A, a header copy, the
// parity sectors, a header copy, table copy B, two header copies. `protect`
// writes R alone; `encode` writes a seventh header copy, the original, then
// R, so that a reader of a stream learns at once what it reads and how long
// it is.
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

inline constexpr uint16_t kVersion = 2;        // what the writers write today
inline constexpr uint16_t kVersionSets = 3;    // adds the header's kind and file-table fields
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
// RS(128,96)); the table copies are interleaved 16 deep.
inline constexpr Params kGuardCode{255, 223, 0x11D, 2, 16};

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
    static int defaultSectorLog(uint64_t length, const Params& p);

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
    uint64_t tableCopyBytes() const { return tableCopy_; }             // one protected copy
    uint64_t tableAOffset() const { return 2 * kRecordSize; } // in R
    uint64_t parityOffset() const { return tableAOffset() + tableCopy_ + kRecordSize; }
    uint64_t tableBOffset() const { return parityOffset() + paritySectors() * sector() + kRecordSize; }
    uint64_t recoveryBytes() const { return tableBOffset() + tableCopy_ + 2 * kRecordSize; } // |R|
    // Offset of header copy i (0..5) in R.
    uint64_t copyOffset(int i) const;

    // Bytes of data sector d (Z, or less for the last one).
    size_t dataSectorBytes(uint64_t d) const;
    // Sector at position j (0..n-1) of column g: its table index, or nullopt
    // for a data sector past the end of the original (all zeros, not stored).
    std::optional<uint64_t> sectorAt(int j, uint64_t g) const;
    // Offset in R of parity sector p (table index dataSectors() + p).
    uint64_t paritySectorOffset(uint64_t p) const { return parityOffset() + p * sector(); }

    // What the code survives, in bytes of the original.
    uint64_t burstBound() const;  // any run of lost or damaged original bytes
    uint64_t recoveryLossBound() const { return paritySectors() * sector(); }

private:
    Header h_;
    uint64_t slice_ = 0;
    uint64_t dataSectors_ = 0;
    uint64_t tableCopy_ = 0;
};

// Why the parameters cannot go into a format-2 header; empty when they can.
std::string checkParams(const Params& p, int sectorLog);

} // namespace rvkec::tool::format2
