// SPDX-License-Identifier: MIT
// Reading and laying out field records, and the static binary field.
#include "gf/field.h"

#include <cstddef>

#include "gf/bitserial.h"

namespace rvkec {

namespace {

// The binary field's record as a static object with the record's layout:
// its tables lie right behind the 28-byte header.
struct BinaryFieldRecord {
    uint32_t tag;
    int32_t m;
    uint32_t q;
    uint32_t poly;
    uint8_t alpha;
    uint8_t pad[3];
#if UINTPTR_MAX == 0xFFFFFFFFu
    const uint8_t* exp;
    const uint8_t* log;
#else
    // Bytes rather than pointers, so that no alignment padding moves the tables off offset 28.
    uint8_t unusedPointerSlots[8];
#endif
    uint8_t tables[4];
};

static_assert(offsetof(BinaryFieldRecord, tables) == kFieldHeaderSize);

// Tables for q = 2: exp = {1, 1}, log = {255, 0}.
constexpr BinaryFieldRecord kBinaryField = {
    kTagField, 1, 2, 0x3, 2, {0, 0, 0},
#if UINTPTR_MAX == 0xFFFFFFFFu
    kBinaryField.tables, kBinaryField.tables + 2,
#else
    {0, 0, 0, 0, 0, 0, 0, 0},
#endif
    {1, 1, 255, 0}};

} // namespace

// Writes 28 + 2q bytes, 540 for m = 8, the size that rvksGFGetSize_8u reports.
void layoutField(GFContext* rec, int m, uint32_t poly, uint8_t alpha)
{
    const uint32_t q = 1u << m;
    uint8_t* exp = reinterpret_cast<uint8_t*>(rec) + kFieldHeaderSize;
    uint8_t* log = exp + q;
    storeAt<uint32_t>(rec, 0, kTagField);
    storeAt<int32_t>(rec, kFieldOffM, m);
    storeAt<uint32_t>(rec, kFieldOffQ, q);
    storeAt<uint32_t>(rec, kFieldOffPoly, poly);
    storeAt<uint8_t>(rec, kFieldOffAlpha, alpha);
    storeAt<uint8_t>(rec, kFieldOffAlpha + 1, 0);
    storeAt<uint16_t>(rec, kFieldOffAlpha + 2, 0);
    if constexpr (kPointersFit) {
        storeAt<const uint8_t*>(rec, kFieldOffExp, exp);
        storeAt<const uint8_t*>(rec, kFieldOffLog, log);
    } else {
        // One 64-bit zero clears both 4-byte pointer slots; fieldView derives the table addresses
        // instead.
        storeAt<uint64_t>(rec, kFieldOffExp, 0);
    }
    exp[0] = 1;
    for (uint32_t i = 1; i + 1 < q; ++i) exp[i] = bitSerialMul(exp[i - 1], alpha, poly, m);
    // gfMul leaves a log sum of exactly q - 1 unreduced, so this slot must hold 1: for q = 4, logs
    // 1 + 2 read exp[3].
    exp[q - 1] = 1;
    // Zero has no logarithm; real ones end at q - 2, at most 254, so 255 stays distinct.
    log[0] = 255;
    // Stops before exp[q - 1], whose repeated 1 would overwrite log[1] = 0.
    for (uint32_t i = 0; i + 1 < q; ++i) log[exp[i]] = static_cast<uint8_t>(i);
}

const GFContext* binaryField() { return reinterpret_cast<const GFContext*>(&kBinaryField); }

} // namespace rvkec
