// SPDX-License-Identifier: MIT
// The text of the decode and verify reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format1/engine.h"
#include "report/lines.h"

namespace rvkec::tool {

// Several lines, each ending in a newline. `name` is the container's name.
// `allRanges`: every damaged range, not the first few; else `listsAll` says
// what would list them.
std::string formatReport(const std::string& name, const DecodeReport& r, Written written, bool allRanges = false,
                         std::string_view listsAll = kForceListsAll);

// "RS(255,223), field x^8 + x^4 + x^3 + x^2 + 1, first root 2, depth 64"
std::string describeParams(const Params& p);

// What encode --format 1 wrote, and what it survives.
std::string formatSummary(const std::string& name, const Header& h);

} // namespace rvkec::tool
