// SPDX-License-Identifier: MIT
// The text of format 2's reports: what decode, verify and repair found and
// did, and the summary of encode and protect.
#pragma once

#include <string>

#include "engine2.h"
#include "report.h"

namespace rvkec::tool {

// Several lines, each ending in a newline. `name` is the file read (container
// or recovery data), `dataName` the file beside it (empty for a container).
// `allRanges`: every damaged range, not the first few; else `listsAll` says
// what would list them.
std::string formatReport2(const std::string& name, const std::string& dataName, const Decode2Report& r,
                          Written written, bool allRanges, std::string_view listsAll = kForceListsAll);

// "RS(255,223), field x^8 + x^4 + x^3 + x^2 + 1, first root 2, sectors of 4096 bytes"
std::string describeParams2(const Header2& h);

// What encode and protect wrote, and what it survives.
std::string formatSummary2(const std::string& name, const Header2& h, uint64_t written);

} // namespace rvkec::tool
