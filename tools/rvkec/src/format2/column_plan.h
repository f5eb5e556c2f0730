// SPDX-License-Identifier: MIT
// The plan of a repair's columns: which columns need decoding at all, and
// for one column what the survey says of each of its n positions (intact,
// padding, missing or damaged, and how likely a damaged one is lost as a
// whole) and the sets of positions to erase, in the order they are tried.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format2/layout.h"
#include "format2/survey.h"

namespace rvkec::tool::format2 {

// The columns with a data sector to restore, in order (damaged parity alone
// changes nothing in the output).
std::vector<uint64_t> columnsToDecode(const Layout& lay, const Survey& s);

struct ColumnPlan {
    std::vector<int> missing, bad, zero; // positions; zero: no sector there (padding)
    std::vector<uint32_t> score;         // per position: a damaged sector's claim to be erased
    std::vector<uint8_t> known;          // per position: 1 an intact sector, 2 padding, 0 neither
    std::vector<size_t> valid;           // per position: bytes before its sector's padding
    int damaged() const { return static_cast<int>(missing.size() + bad.size()); }
};

// Column g's plan, its sectors (as found) at column + j * pitch.
ColumnPlan planColumn(const Layout& lay, const Survey& s, uint64_t g, const uint8_t* column, size_t pitch);

// The missing and damaged positions together, in order.
std::vector<int> allDamaged(const ColumnPlan& plan);

// The erasure sets to try, smallest first. With the table (intact sectors
// known to be right) and no more damaged sectors than the code's r parity,
// erasing them all alone restores every codeword; otherwise the missing
// sectors, then with more of the damaged ones, those most likely lost first.
std::vector<std::vector<int>> erasureSets(const ColumnPlan& plan, bool table, int r);

} // namespace rvkec::tool::format2
