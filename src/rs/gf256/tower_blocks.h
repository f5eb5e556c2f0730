// SPDX-License-Identifier: MIT
// The tower-field entries as the decoder record keeps them: a field
// polynomial's entry (the four static blocks the GF(256) path computes with)
// and the entry's number, which a record that cannot hold four pointers keeps
// instead of them.
//
// Every field polynomial of degree 8 has an entry (the table holds all 30
// irreducible ones), so every field of 256 elements takes the GF(256) path;
// smaller fields have none and take the small-field or the scalar path
// (decode_entry.cpp, runDecoder).
#pragma once

#include <cstdint>

namespace rvkec {

// The four static blocks of one tower-field entry, and the entry's number
// (1-based; 0 means no entry, and then all four blocks are null).
struct TowerBlocks {
    uint32_t entry;
    const uint8_t* toVector;   // 8 rows of 16 bytes
    const uint8_t* fromVector; // 8 rows of 16 bytes
    const uint8_t* vectorExp;  // 256 bytes
    const uint8_t* vectorLog;  // 256 bytes
};

// The entry for a field polynomial (bit mask, exact match), or no entry.
TowerBlocks towerBlocksFor(uint32_t fieldPoly);

// The entry with the given number, as towerBlocksFor returned it; no entry
// for 0. Lets a record that cannot hold four pointers keep only the number.
TowerBlocks towerBlocksAt(uint32_t entry);

} // namespace rvkec
