// SPDX-License-Identifier: MIT
// The decoder context: its size, its initialisation and the sizes of the
// two decoders' work buffers.
//
// A context describes RS(n, k) over a field with first root r: the code's
// generator has the n - k roots r, r*alpha, ..., r*alpha^(n-k-1), which the
// context keeps in its root table (zero-padded to N16 entries) so that no
// decode computes a field power for its syndromes. Fields with a tower-field
// entry also get the GF(256) path's point tables and root tables; the room
// for them is always counted, so a context's size depends on n and k alone.
#include "gf/element_arith.h"
#include "rs/decoder_record.h"
#include "rs/decoder_sizes.h"
#include "rs/gf256/context_tables.h"
#include "rs/gf256/tower_blocks.h"

namespace rvkec {

namespace {

void initDecoder(RSDecodeContext* rec, int n, int k, const GFContext* fieldRec, const Field& f, uint8_t r)
{
    const TowerBlocks blocks = towerBlocksFor(f.poly);
    const DecoderTables tables = decoderTables(rec, n, k);
    const int nk = n - k;
    const int n16 = n16Of(n, k);

    // root_0 = r, root_i = root_(i-1) * alpha; zeros up to N16.
    tables.roots[0] = r;
    for (int i = 1; i < nk; ++i) tables.roots[i] = gfMul(f, tables.roots[i - 1], f.alpha);
    for (int i = nk; i < n16; ++i) tables.roots[i] = 0;

    if (blocks.toVector)
        gf256BuildTables(blocks.toVector, blocks.vectorExp, tables.roots, n16, tables.pointTables, tables.rootTables);
    storeDecoderHeader(rec, n, k, fieldRec, tables, blocks);
}

Status workSize(const RSDecodeContext* decoder, int* size, int (*sizeOf)(int, int))
{
    if (!decoder || !size) return StatusNullPointer;
    int n, k;
    if (!readDecoderLengths(decoder, &n, &k)) return StatusContextMismatch;
    *size = sizeOf(n, k);
    return StatusOk;
}

} // namespace
} // namespace rvkec

using namespace rvkec;

extern "C" {

RVKEC_API Status RVKEC_CALL rvksRSDecodeGetSize_8u(int n, int k, int* size)
{
    if (!size) return StatusNullPointer;
    if (n < 2 || n >= 256 || k < 1 || k >= n) return StatusOutOfRange;
    *size = decoderRecordSize(n, k);
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksRSDecodeInit_8u(int n, int k, const GFContext* field, uint8_t firstRoot,
                                                RSDecodeContext* decoder)
{
    if (!field || !decoder) return StatusNullPointer;
    Field f;
    if (!readField(field, &f)) return StatusContextMismatch;
    if (n < 2 || n >= static_cast<int>(f.q) || k < 1 || k >= n) return StatusOutOfRange;
    if (firstRoot == 0 || firstRoot >= f.q) return StatusBadArgument;
    initDecoder(decoder, n, k, field, f, firstRoot);
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksRSDecodeBMGetBufferSize_8u(const RSDecodeContext* decoder, int* size)
{
    return workSize(decoder, size, [](int n, int k) { return workSizeBM(n, k); });
}

RVKEC_API Status RVKEC_CALL rvksRSDecodeEEGetBufferSize_8u(const RSDecodeContext* decoder, int* size)
{
    return workSize(decoder, size, [](int n, int k) { return workSizeEE(n, k); });
}

} // extern "C"
