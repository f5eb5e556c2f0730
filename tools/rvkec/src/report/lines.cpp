// SPDX-License-Identifier: MIT
// The shared lines of the reports: the two-column layout, counts, and the
// list of damaged ranges cut to its first few.
#include "report/lines.h"

#include <algorithm>

namespace rvkec::tool {

std::string reportLine(const std::string& label, const std::string& value)
{
    std::string s = "  " + label;
    s.resize(std::max<size_t>(s.size() + 1, 23), ' ');
    return s + value + "\n";
}

std::string countOf(uint64_t n, const std::string& one, const std::string& many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string formatRanges(const std::vector<ByteRange>& ranges, bool all, std::string_view listsAll)
{
    std::string s;
    const size_t shown = all ? ranges.size() : std::min(ranges.size(), kRangesShown);
    for (size_t i = 0; i < shown; ++i)
        s += "    bytes " + std::to_string(ranges[i].first) + "-" + std::to_string(ranges[i].last - 1) + "\n";
    if (ranges.size() > shown)
        s += "    ... and " + countOf(ranges.size() - shown, "more range", "more ranges") + " (" + std::string(listsAll) + ")\n";
    return s;
}

} // namespace rvkec::tool
