// SPDX-License-Identifier: MIT
// The one place that reads and writes RSDecodeContext headers.
#include "rs/decoder_record.h"

#include "rs/decoder_sizes.h"

namespace rvkec {

namespace {

// Addresses come from the block's own address and the code's lengths alone, so reader and writer
// agree without storing them. With a base that is a multiple of 16, the roots start at offset 48
// (44 + 15 = 59, rounded down to 48); for n - k = 32 the point tables follow at 80 and the root
// tables at 1104, ending at 1232.
DecoderTables tablesBehind(uintptr_t base, int n, int k)
{
    const uintptr_t roots = (base + kDecoderHeaderSize + 15) & ~static_cast<uintptr_t>(15);
    DecoderTables t;
    t.roots = reinterpret_cast<uint8_t*>(roots);
    t.pointTables = t.roots + n16Of(n, k);
    t.rootTables = t.pointTables + 1024;
    return t;
}

} // namespace

DecoderTables decoderTables(RSDecodeContext* rec, int n, int k)
{
    return tablesBehind(reinterpret_cast<uintptr_t>(rec), n, k);
}

// The tag is tested before anything is loaded, so a wrong tag leaves n and k unwritten; refused
// lengths have already been stored in them.
bool readDecoderLengths(const RSDecodeContext* rec, int* n, int* k)
{
    if (!hasTag(rec, kTagDecoder)) return false;
    *n = loadAt<int32_t>(rec, kDecOffN);
    *k = loadAt<int32_t>(rec, kDecOffK);
    // Lengths that no initialisation writes (bytes overwritten since): refuse
    // the record rather than size tables and words from them.
    return *n >= 2 && *n <= 255 && *k >= 1 && *k < *n;
}

bool readDecoder(const RSDecodeContext* rec, Decoder* out)
{
    if (!readDecoderLengths(rec, &out->n, &out->k)) return false;
    out->fieldRec = loadAt<const GFContext*>(rec, kDecOffField);
    out->field = fieldView(out->fieldRec);
    // The length check admits n up to 255 whatever the field; this ties n to the field, so q = 16
    // allows at most 15, as at initialisation.
    if (out->n >= static_cast<int>(out->field.q)) return false;
    // These are absolute addresses: a copied record would still point into the old block's tables.
    if constexpr (kPointersFit) {
        out->roots = loadAt<const uint8_t*>(rec, kDecOffRoots);
        out->toVector = loadAt<const uint8_t*>(rec, kDecOffToVector);
        out->fromVector = loadAt<const uint8_t*>(rec, kDecOffFromVector);
        out->rootTables = loadAt<const uint8_t*>(rec, kDecOffRootTables);
        out->pointTables = loadAt<const uint8_t*>(rec, kDecOffPointTables);
        out->vectorExp = loadAt<const uint8_t*>(rec, kDecOffVectorExp);
        out->vectorLog = loadAt<const uint8_t*>(rec, kDecOffVectorLog);
    } else {
        // Recomputed from the record's present address: at another remainder modulo 16 the tables
        // would be sought at a different offset from where they were written.
        const DecoderTables t = tablesBehind(reinterpret_cast<uintptr_t>(rec), out->n, out->k);
        const uint32_t entry = loadAt<uint32_t>(rec, kDecOffTowerEntry);
        out->roots = t.roots;
        if (entry == 0) { // no vector tables: nothing to look up
            out->toVector = out->fromVector = out->rootTables = out->pointTables = nullptr;
            out->vectorExp = out->vectorLog = nullptr;
            return true;
        }
        const TowerBlocks b = towerBlocksAt(entry);
        // The tables inside the block count as present only together with toVector, the pointer
        // that hasVectorTables tests.
        const bool vector = b.toVector != nullptr;
        out->toVector = b.toVector;
        out->fromVector = b.fromVector;
        out->rootTables = vector ? t.rootTables : nullptr;
        out->pointTables = vector ? t.pointTables : nullptr;
        out->vectorExp = b.vectorExp;
        out->vectorLog = b.vectorLog;
    }
    return true;
}

void storeDecoderHeader(RSDecodeContext* rec, int n, int k, const GFContext* field, const DecoderTables& tables,
                        const TowerBlocks& blocks)
{
    const bool vector = blocks.toVector != nullptr;
    storeAt<uint32_t>(rec, 0, kTagDecoder);
    storeAt<int32_t>(rec, kDecOffN, n);
    storeAt<int32_t>(rec, kDecOffK, k);
    storeAt<const GFContext*>(rec, kDecOffField, field);
    if constexpr (kPointersFit) {
        storeAt<const uint8_t*>(rec, kDecOffRoots, tables.roots);
        storeAt<const uint8_t*>(rec, kDecOffToVector, blocks.toVector);
        storeAt<const uint8_t*>(rec, kDecOffFromVector, blocks.fromVector);
        storeAt<const uint8_t*>(rec, kDecOffRootTables, vector ? tables.rootTables : nullptr);
        storeAt<const uint8_t*>(rec, kDecOffPointTables, vector ? tables.pointTables : nullptr);
        storeAt<const uint8_t*>(rec, kDecOffVectorExp, blocks.vectorExp);
        storeAt<const uint8_t*>(rec, kDecOffVectorLog, blocks.vectorLog);
    } else {
        storeAt<uint32_t>(rec, kDecOffTowerEntry, vector ? blocks.entry : 0u);
        // Clears the five words at offsets 24 to 40, which this layout does not use.
        for (int off = kDecOffTowerEntry + 4; off < kDecoderHeaderSize; off += 4) storeAt<uint32_t>(rec, off, 0u);
    }
}

} // namespace rvkec
