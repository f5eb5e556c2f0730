// SPDX-License-Identifier: MIT
// The text of format 2's reports: what decode, verify and repair found and
// did, and the summary of encode and protect.
#pragma once

#include <string>

#include "format2/engine.h"
#include "report/lines.h"

namespace rvkec::tool::format2 {

// Several lines, each ending in a newline. `name` is the file read (container
// or recovery data), `dataName` the file beside it (empty for a container).
// `allRanges`: every damaged range, not the first few; else `listsAll` says
// what would list them.
std::string formatReport(const std::string& name, const std::string& dataName, const DecodeReport& r,
                          Written written, bool allRanges, std::string_view listsAll = kForceListsAll);

// "RS(255,223), field x^8 + x^4 + x^3 + x^2 + 1, first root 2, sectors of 4096 bytes"
std::string describeParams(const Header& h);

// What encode and protect wrote, and what it survives.
std::string formatSummary(const std::string& name, const Header& h, uint64_t written);

} // namespace rvkec::tool::format2
