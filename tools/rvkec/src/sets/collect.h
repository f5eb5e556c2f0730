// SPDX-License-Identifier: MIT
// What protect puts in a set: the files and folders the paths name under
// the base folder, folders recursively, in the file table's order.
//
// Inside a folder a symbolic link is not followed: the set records what
// lies under the base, and a link may lead out of it, to a folder already
// in the set (the same bytes twice), or round in a loop; repair could not
// put a link back either, since the table records files and folders. Each
// is skipped with a note, as are devices, FIFOs and sockets, which hold no
// bytes to protect. A path named on the command line is taken as it
// resolves.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "sets/base_folder.h"
#include "sets/entry.h"

namespace rvkec::tool::sets {

struct Collected {
    std::vector<Entry> entries;     // in the table's order; sizes, modes, times; no checksums yet
    std::vector<std::string> notes; // what was skipped, and why (printable)
};

// `baseReal`: the base folder's real path; `recoveryReal`: the recovery
// file's (never taken into the set). ToolError for a path that is missing,
// outside the base, or unreadable, and for a name the table cannot hold.
Collected collectSet(const std::string& baseReal, std::span<const std::string> paths, const std::string& recoveryReal);

// `path` made absolute with every link resolved: its folder's real path and
// its last component (itself resolved when it is a link and `resolveLeaf`).
// ToolError when its folder does not exist.
std::string realPathOf(const std::string& path, bool resolveLeaf);

} // namespace rvkec::tool::sets
