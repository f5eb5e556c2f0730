// SPDX-License-Identifier: MIT
// Finding a set's file that is not at its name: renamed or moved under the
// base folder (or among paths given on the command line), recognised by its
// sectors' checksums, never by its name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sets/entry.h"

namespace rvkec::tool::sets {

struct MovedSearch {
    // Folders searched recursively and files looked at, as given (the base
    // folder, or the command's paths); relative names are taken from the
    // current folder.
    std::vector<std::string> roots;
    // Names not to take: the files of the set found at their own names, and
    // the recovery file itself.
    std::vector<std::string> exclude;
    // Bounds on the work a search may do, whatever the folders hold.
    uint64_t maxFiles = 1'000'000;
    uint64_t maxBytesRead = uint64_t{1} << 34;
};

struct MovedCandidate {
    std::string path;          // as found under a root
    uint64_t sectorsMatching = 0; // of the entry's sectors
};

// For each entry in `wanted` (files only), the file under the roots that
// holds the most of its sectors (each checked against `sectorChecksums`,
// the sector table's CRC-64s of the set's data sectors, with `sectorSize`
// bytes a sector; the entry's sectors start at entry.offset / sectorSize),
// when at least one matches; nullopt where none does. A file is given to one
// entry at most.
std::vector<std::optional<MovedCandidate>> findMoved(std::span<const Entry> wanted,
                                                     std::span<const uint64_t> sectorChecksums,
                                                     size_t sectorSize, const MovedSearch& search);

} // namespace rvkec::tool::sets
