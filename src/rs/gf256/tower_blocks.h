// Where the decoder meets its vector path: finding a field's tower-field
// entry, building a context's vector tables, and running the vector
// decoders. The decoder context's initialisation, its reader and the two
// decoding exports reach the vector path only through these functions.
//
// Every field polynomial of degree 8 has an entry (the table holds all 30
// irreducible ones), so every field of 256 elements takes the vector path;
// smaller fields have none and take the scalar path.
#pragma once

#include <cstdint>

#include "rs/common/decoder_view.h"
#include "rvkec.h"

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

// Fills a context's point tables (1024 bytes) and root tables (4 * n16
// bytes, 16-byte aligned) from the entry's blocks and the root table (n16
// bytes, zero past n - k).
void buildVectorTables(const TowerBlocks& blocks, const uint8_t* roots, int n16, uint8_t* pointTables,
                       uint8_t* rootTables);

// The vector decoders, for contexts that carry vector tables. Same contract
// as the scalar decoders (rs/bm.h, rs/euclid.h).
Status vectorDecodeBM(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, uint8_t* work);
Status vectorDecodeEE(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, uint8_t* work);

} // namespace rvkec
