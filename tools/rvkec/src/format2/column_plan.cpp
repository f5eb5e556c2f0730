// SPDX-License-Identifier: MIT
// Which columns a repair decodes, the state of a column's positions, and the
// erasure sets tried on its codewords.
#include "format2/column_plan.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "blocks/blocks.h"

namespace rvkec::tool::format2 {
namespace {

// A damaged sector filled with one value but for a few bytes (zeroed or
// blanked, then hit by scattered errors like its neighbours): overwritten,
// as good as missing. An intact sector may look so too; erasing it costs
// one erasure of the column's budget, and the decoded result is checked
// either way.
bool overwritten(const uint8_t* b, size_t len)
{
    if (len < 2) return false;
    // At most `spare` bytes differ from the value, so at most twice as many
    // neighbouring pairs differ: a quick test, which a sector of other bytes
    // fails, before the count.
    const size_t spare = len >= 64 ? len / 16 : 0;
    size_t differ = 0;
    for (size_t x = 0; x + 1 < len; x += 256) {
        differ += countDifferences(b + x, b + x + 1, std::min<size_t>(256, len - 1 - x));
        if (differ > 2 * spare) return false;
    }
    uint32_t counts[256] = {};
    for (size_t x = 0; x < len; ++x) counts[b[x]] += 1;
    const uint32_t most = *std::max_element(std::begin(counts), std::end(counts));
    return most == len || (len >= 64 && most >= len - len / 16);
}

} // namespace

std::vector<uint64_t> columnsToDecode(const Layout& lay, const Survey& s)
{
    std::vector<uint64_t> todo;
    for (uint64_t g = 0; g < lay.columns(); ++g) {
        for (int j = 0; j < lay.k(); ++j) {
            const auto idx = lay.sectorAt(j, g);
            if (idx && !present(s.state[*idx])) {
                todo.push_back(g);
                break;
            }
        }
    }
    return todo;
}

ColumnPlan planColumn(const Layout& lay, const Survey& s, uint64_t g, const uint8_t* column, size_t pitch)
{
    const int n = lay.n();
    ColumnPlan p;
    p.score.assign(static_cast<size_t>(n), 0);
    p.known.assign(static_cast<size_t>(n), 0);
    p.valid.assign(static_cast<size_t>(n), lay.sector());
    for (int j = 0; j < n; ++j) {
        const auto idx = lay.sectorAt(j, g);
        if (!idx) {
            p.known[j] = 2;
            p.zero.push_back(j);
            continue;
        }
        const SectorState st = s.state[*idx];
        const size_t len = sectorBytes(lay, *idx);
        p.valid[static_cast<size_t>(j)] = len;
        if (present(st)) {
            p.known[j] = 1;
        } else if (st == SectorState::Missing) {
            p.missing.push_back(j);
        } else {
            p.bad.push_back(j);
            p.score[j] = overwritten(column + static_cast<size_t>(j) * pitch, len) ? UINT32_MAX : s.run[*idx];
        }
    }
    return p;
}

std::vector<int> allDamaged(const ColumnPlan& plan)
{
    std::vector<int> all = plan.missing;
    all.insert(all.end(), plan.bad.begin(), plan.bad.end());
    std::sort(all.begin(), all.end());
    return all;
}

std::vector<std::vector<int>> erasureSets(const ColumnPlan& plan, bool table, int r)
{
    std::vector<std::vector<int>> attempts;
    if (table && plan.damaged() <= r) {
        attempts.push_back(allDamaged(plan));
    } else if (static_cast<int>(plan.missing.size()) <= r) {
        attempts.push_back(plan.missing);
        for (uint32_t threshold : {UINT32_MAX, 256u, 32u, 8u, 2u, 1u}) {
            std::vector<int> set = plan.missing;
            for (int j : plan.bad)
                if (plan.score[j] >= threshold) set.push_back(j);
            std::sort(set.begin(), set.end());
            if (static_cast<int>(set.size()) > r) break;
            if (set.size() != attempts.back().size()) attempts.push_back(set);
        }
    }
    return attempts;
}

} // namespace rvkec::tool::format2
