// SPDX-License-Identifier: MIT
// Product tables of the fields of at most 16 elements.
//
// A field of q <= 16 elements has a full q x q product table of at most 256
// bytes. The table depends only on the field polynomial (not on the chosen
// generator alpha), so one static table per irreducible polynomial of degree
// 2..4 serves every field record built from it. Rows have a stride of 16:
// mul[16 a + b] = a b, so row a is the 16-entry table of multiplication by
// a, ready for a byte shuffle; mul[16 a + b] = 0 when a or b is 0.
#pragma once

#include <cstdint>

namespace rvkec {

struct SmallField {
    uint32_t poly;     // field polynomial as a bit mask (bit m set)
    int m;             // degree, 2 .. 4
    uint8_t mul[256];  // mul[16 a + b] = a b for a, b below 2^m
    uint8_t inv[16];   // inv[a] = 1 / a for 0 < a < 2^m, inv[0] = 0
};

// The table of the field built from poly with degree m, or null when poly is
// not an irreducible polynomial of degree m in 2 .. 4.
const SmallField* smallField(uint32_t poly, int m);

} // namespace rvkec
