// SPDX-License-Identifier: MIT
// The lines both formats' reports are made of: a label and its value in two
// columns, counts with their nouns, the damaged ranges (inclusive offsets),
// and what a command wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "blocks/blocks.h"

namespace rvkec::tool {

enum class Written { Nothing, Intact, WithDamage, NotApplicable };

// What a report that lists only the first damaged ranges names as the way
// to list them all: the command's own --force (decode, repair), or, for
// verify, which takes none, the command that writes.
inline constexpr std::string_view kForceListsAll = "--force lists all";
inline constexpr std::string_view kDecodeListsAll = "decode --force lists all; to /dev/null it writes nothing";
inline constexpr std::string_view kRepairListsAll = "repair --force lists all as it writes the file";

// The damaged ranges, one line each (inclusive offsets): all of them, or the
// first kRangesShown, how many more there are and `listsAll`.
std::string formatRanges(const std::vector<ByteRange>& ranges, bool all, std::string_view listsAll = kForceListsAll);

// One report line: "  label" padded to the value column, the value, a newline.
std::string reportLine(const std::string& label, const std::string& value);

// "1 byte", "2 bytes": a count with the noun that fits it.
std::string countOf(uint64_t n, const std::string& one, const std::string& many);

// How many damaged ranges a report lists when it is not asked for all of them.
constexpr size_t kRangesShown = 10;

} // namespace rvkec::tool
