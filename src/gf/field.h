// SPDX-License-Identifier: MIT
// The field record GFContext and its view.
//
// Record layout (28-byte header, then the exp and log tables of q bytes each):
//   0 tag   4 m   8 q   12 field polynomial (bit mask)   16 alpha (byte)
//   20 exp table pointer   24 log table pointer
// Where pointers are wider than 32 bits the two table pointers do not fit;
// the tables always lie right behind the header, so they are found from the
// record's own address instead (exp at +28, log at +28+q).
#pragma once

#include <cstdint>

#include "frame/tags.h"
#include "rvkec.h"

namespace rvkec {

inline constexpr int kFieldHeaderSize = 28;
inline constexpr int kFieldOffM = 4;
inline constexpr int kFieldOffQ = 8;
inline constexpr int kFieldOffPoly = 12;
inline constexpr int kFieldOffAlpha = 16;
inline constexpr int kFieldOffExp = 20;
inline constexpr int kFieldOffLog = 24;

// Plain view of a field: everything the arithmetic needs.
struct Field {
    int m;
    unsigned q;
    uint32_t poly;
    uint8_t alpha;
    const uint8_t* exp;
    const uint8_t* log;
};

// View of a record without looking at its tag (for readers that take the
// field through another record, as polynomials and codecs do). Inline: every
// decode and element operation starts with it.
inline Field fieldView(const GFContext* rec)
{
    Field f;
    f.m = loadAt<int32_t>(rec, kFieldOffM);
    f.q = loadAt<uint32_t>(rec, kFieldOffQ);
    f.poly = loadAt<uint32_t>(rec, kFieldOffPoly);
    f.alpha = loadAt<uint8_t>(rec, kFieldOffAlpha);
    if constexpr (kPointersFit) {
        f.exp = loadAt<const uint8_t*>(rec, kFieldOffExp);
        f.log = loadAt<const uint8_t*>(rec, kFieldOffLog);
    } else {
        f.exp = reinterpret_cast<const uint8_t*>(rec) + kFieldHeaderSize;
        f.log = f.exp + f.q;
    }
    return f;
}

// View of a record whose tag has been checked; false when the tag is wrong,
// or when the header no longer describes a field (m outside 1 .. 8, q not
// 2^m: bytes overwritten after initialisation), so that no operation sizes
// its table look-ups from such a header.
inline bool readField(const GFContext* rec, Field* out)
{
    if (!hasTag(rec, kTagField)) return false;
    const Field f = fieldView(rec);
    if (f.m < 1 || f.m > 8 || f.q != (1u << f.m)) return false;
    *out = f;
    return true;
}

// Lays a field record out in rec: header, alpha and both tables, filled by
// bit-serial multiplication. m in 1..8, poly the field polynomial as a bit
// mask (bit m set), alpha a generator of the multiplicative group (for m = 1
// any value; the binary field stores 2). The caller has checked everything.
void layoutField(GFContext* rec, int m, uint32_t poly, uint8_t alpha);

// The library's static binary field GF(2) from x + 1.
const GFContext* binaryField();

} // namespace rvkec
