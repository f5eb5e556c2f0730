// SPDX-License-Identifier: MIT
// What verify and repair of a set share: the set's file table read from its
// recovery data, each entry looked for at its name under the base folder
// (and, where it is not there intact, searched for elsewhere), and format
// 2's repair run over the set's data as found.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format2/engine.h"
#include "sets/base_folder.h"
#include "sets/entry.h"
#include "sets/file_table.h"
#include "sets/set_input.h"

namespace rvkec::tool::sets {

enum class Found : uint8_t {
    Intact,    // at its name, every byte as protected (a folder: there)
    Damaged,   // at its name, other bytes or another size
    Missing,   // not at its name (or not as a regular file or folder reached without links)
    Elsewhere, // not intact at its name, found under another
};

struct EntryReport {
    Entry entry;
    Found found = Found::Missing;
    std::string why;       // why it is missing (a link, not a regular file, ...)
    std::string elsewhere; // the file found in its place
    // Its bytes restored by the repair run (nothing to restore for an
    // intact entry, a folder or an empty file).
    bool restorable = false;
    std::optional<FileState> stateAtName; // the file at its name, as read
    // What repair did: written under its name (a folder made), the damaged
    // copy kept as `backup`, or why it was not (`refused`); notes on the
    // way (bits dropped).
    bool restored = false;
    std::string backup;
    std::string refused;
    std::string note;
};

struct Examination {
    format2::Header header;
    std::vector<EntryReport> entries;
    std::vector<DroppedEntry> dropped;
    // Set when the set could not be looked at: its file table lost or
    // refused, too little of it there; nothing was decoded then.
    std::string problem;
    std::optional<format2::DecodeReport> decoded;
    std::unique_ptr<SetInput> data;  // the set's data as found
    std::vector<uint8_t> fileTable;  // as stored
    // Every entry intact at its name, the recovery data too, and no entry
    // dropped.
    bool allIntact() const;
    // Every entry intact, or restorable, and no entry dropped.
    bool allRestorable() const;
};

struct Where {
    const BaseFolder* base = nullptr;
    std::string recoveryPath; // never taken as one of the set's files
    std::vector<std::string> roots; // searched for files not at their names (none: the base)
};

// `out`: the set's data restored (none: only checked).
Examination examineSet(Input& recovery, const format2::Located& located, const Where& where, Output* out,
                       const format2::Options& options);

std::string_view foundName(Found f);

} // namespace rvkec::tool::sets
