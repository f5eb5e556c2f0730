// SPDX-License-Identifier: MIT
// What format 2's steps share about sectors: the files of a repair and where
// its regions lie in them, which states count as present, reading bytes
// from an input, the sizes of jobs and bands, and the checksums that follow
// from the sectors' own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format2/engine.h"
#include "format2/layout.h"
#include "io/files.h"

namespace rvkec::tool::format2 {

// Bytes copied at a time where whole runs go through (the original into a
// container, a salvaged region, the search for records).
inline constexpr size_t kJobBytes = size_t{1} << 20;

// Codewords transposed at a time: a band of this many columns of the
// sectors, its codewords and their parity stay in the core's cache.
inline constexpr size_t kBand = 256;

// Bytes added to a row of sectors, so that rows of 4 KiB multiples do not
// all fall into the same cache sets (the transposition reads 16 at a time).
inline constexpr size_t kSkew = 64;

// A job's sectors by default (encoding: its data sectors; decoding: all of
// its columns' sectors).
inline constexpr size_t kJobSectorBytes = size_t{4} << 20;

inline bool present(SectorState s) { return s == SectorState::Good || s == SectorState::Moved; }

// The bytes [offset, offset + size) of an input, read into `buffer`
// (copied, not viewed in place: a mapped input's pages would count against
// the process, and a file that shrinks meanwhile gives short reads, not a
// fault); returns `buffer` and sets *got to how many are there.
inline const uint8_t* bytesAt(Input& in, uint64_t offset, size_t size, uint8_t* buffer, size_t* got)
{
    *got = offset < in.size() ? in.readAt(buffer, static_cast<size_t>(std::min<uint64_t>(size, in.size() - offset)), offset) : 0;
    return buffer;
}

// Columns per job: `rows` sectors of each column count against the job size.
inline uint64_t columnsPerJob(const Layout& lay, int rows, size_t jobBytes)
{
    const uint64_t column = static_cast<uint64_t>(rows) * lay.sector();
    return std::max<uint64_t>(1, (jobBytes ? jobBytes : kJobSectorBytes) / column);
}

// CRC-64 of the original from the data sectors' checksums, in order.
uint64_t digestOf(const Layout& lay, const std::vector<uint64_t>& crcs);

// CRC-64 of `length` zero bytes.
uint64_t zerosCrc(uint64_t length);

// The files of one repair: the original's region [dataStart, dataEnd) of
// `data` (null when there is no such file: every data sector missing), and
// the recovery data R from `base` of `recovery` to its end.
struct RepairFiles {
    Input* data = nullptr;
    uint64_t dataStart = 0, dataEnd = 0;
    Input* recovery = nullptr;
    uint64_t base = 0;
    uint64_t recoveryEnd = 0; // the recovery file's size

    uint64_t dataRegion() const { return dataEnd - dataStart; }
    uint64_t recoveryRegion() const { return recoveryEnd > base ? recoveryEnd - base : 0; }
    // The file that holds table entry `idx`: data sectors come first.
    Input* sourceOf(const Layout& lay, uint64_t idx) const { return idx < lay.dataSectors() ? data : recovery; }
};

// Bytes of the sector at table index idx (data sectors may end short).
inline size_t sectorBytes(const Layout& lay, uint64_t idx)
{
    return idx < lay.dataSectors() ? lay.dataSectorBytes(idx) : lay.sector();
}

} // namespace rvkec::tool::format2
