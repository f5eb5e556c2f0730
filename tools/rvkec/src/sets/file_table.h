// SPDX-License-Identifier: MIT
// A recovery set's file table (docs/container-format.md, "Recovery sets"):
// the entries of the set's files and folders, written and read in this one
// place. The table travels with the sector table in R; whoever reads it
// takes it as hostile input: its counts and lengths are bounded before
// anything is allocated, and an entry whose name could lead anywhere but to
// a place under the base folder is dropped, with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sets/entry.h"

namespace rvkec::tool::sets {

inline constexpr size_t kTableHeadBytes = 8;   // entry count (u32), reserved (u32, zero)
inline constexpr size_t kEntryFixedBytes = 32; // an entry before its name
inline constexpr size_t kMaxNameBytes = 4095;  // a whole name
inline constexpr size_t kMaxComponentBytes = 255;

// Why `path` cannot name an entry ("" when it can): empty, absolute, longer
// than the bounds, holding a NUL byte, an empty, "." or ".." component.
std::string nameProblem(std::string_view path);

// The table's order: by the names' bytes, '/' before every other byte, so
// that a folder's entries follow it directly.
bool entryBefore(std::string_view a, std::string_view b);

// Sets each entry's offset (files laid end to end in the given order, each
// from a multiple of `sectorSize`; folders and empty files take no bytes)
// and returns the set's data length: every file's bytes rounded up to whole
// sectors.
uint64_t placeEntries(std::span<Entry> entries, size_t sectorSize);

// The table's bytes for entries in the table's order.
std::vector<uint8_t> writeFileTable(std::span<const Entry> entries);

struct DroppedEntry {
    std::string path; // as stored (print it through printableName)
    std::string why;
};

struct FileTableRead {
    std::vector<Entry> entries;        // kept, with their offsets
    std::vector<DroppedEntry> dropped; // refused one by one
    // Not empty when the table as a whole is refused (counts beyond its
    // bytes, sizes that do not add up to the set's length, bytes left over).
    std::string problem;
};

// The table in `bytes` for a set of `dataLength` bytes in sectors of
// `sectorSize`.
FileTableRead readFileTable(std::span<const uint8_t> bytes, uint64_t dataLength, size_t sectorSize);

} // namespace rvkec::tool::sets
