// SPDX-License-Identifier: MIT
// The decoder record RSDecodeContext and its view.
//
// Record layout (a 44-byte header of eleven 32-bit words, then the tables):
//   0 tag   4 n   8 k   12 field   16 roots   20 to-vector   24 from-vector
//   28 root tables   32 point tables   36 vector exp   40 vector log
// The root table (N16 bytes) starts at the first 16-byte boundary at or
// after the end of the header. When the context has vector tables, the
// point tables (1024 bytes) follow right behind the root table and the root
// tables (4 N16 bytes) right behind those; all three are 16-byte aligned.
//
// Where pointers are 64 bits wide the field pointer takes bytes 12..19, the
// number of the field's tower-field entry (0: no vector tables) bytes
// 20..23, and bytes 24..43 are zero. The three tables inside the block are
// then found from the block's own address, and the four static blocks from
// the entry number. Either way the record must not move once initialised.
#pragma once

#include <cstdint>

#include "frame/tags.h"
#include "rs/common/decoder_view.h"
#include "rs/gf256/tower_blocks.h"
#include "rvkec.h"

namespace rvkec {

inline constexpr int kDecoderHeaderSize = 44;
inline constexpr int kDecOffN = 4;
inline constexpr int kDecOffK = 8;
inline constexpr int kDecOffField = 12;
inline constexpr int kDecOffRoots = 16;
inline constexpr int kDecOffToVector = 20;
inline constexpr int kDecOffFromVector = 24;
inline constexpr int kDecOffRootTables = 28;
inline constexpr int kDecOffPointTables = 32;
inline constexpr int kDecOffVectorExp = 36;
inline constexpr int kDecOffVectorLog = 40;
inline constexpr int kDecOffTowerEntry = 20; // where pointers do not fit

// Where the tables of a decoder block lie, for a code of lengths n and k.
struct DecoderTables {
    uint8_t* roots;       // N16 bytes
    uint8_t* pointTables; // 1024 bytes
    uint8_t* rootTables;  // 4 * N16 bytes
};
DecoderTables decoderTables(RSDecodeContext* rec, int n, int k);

// View of a record whose tag has been checked; false when the tag is wrong.
// The field record it points to is trusted, not checked.
bool readDecoder(const RSDecodeContext* rec, Decoder* out);

// The code's lengths of a record whose tag has been checked.
bool readDecoderLengths(const RSDecodeContext* rec, int* n, int* k);

// Writes the header. tables.pointTables and tables.rootTables are recorded
// only when blocks names an entry; otherwise all six vector fields are null.
void storeDecoderHeader(RSDecodeContext* rec, int n, int k, const GFContext* field, const DecoderTables& tables,
                        const TowerBlocks& blocks);

} // namespace rvkec
