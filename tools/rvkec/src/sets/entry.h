// SPDX-License-Identifier: MIT
// One entry of a recovery set's file table: a file or a folder under the
// set's base folder, as it was when the set was protected. The file table
// record (file_table.h) reads and writes these; everything else takes them
// as plain values.
#pragma once

#include <cstdint>
#include <string>

namespace rvkec::tool::sets {

enum class EntryType : uint8_t {
    File = 0,
    Folder = 1,
};

struct Entry {
    EntryType type = EntryType::File;
    // Relative to the base folder, '/'-separated, the name's bytes as the
    // file system gave them (no "." or ".." components, never absolute).
    std::string path;
    uint64_t size = 0;      // bytes (0 for a folder)
    uint32_t mode = 0;      // permission bits as protected (07777)
    int64_t mtimeNs = 0;    // modification time, nanoseconds since the epoch
    uint64_t checksum = 0;  // CRC-64/XZ of the file's bytes (0 for a folder)
    // Where the file's bytes begin in the set's data: a multiple of the
    // sector size (files are laid end to end, each from a sector of its own;
    // the gaps are zeros). Not stored: it follows from the sizes before it.
    uint64_t offset = 0;
    bool operator==(const Entry&) const = default;
};

} // namespace rvkec::tool::sets
