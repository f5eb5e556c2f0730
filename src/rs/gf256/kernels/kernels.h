// SPDX-License-Identifier: MIT
// The 16-lane kernels of the GF(256) decoding path, on bytes in the tower
// representation (tower_field.h).
//
// Each kernel has a portable twin (suffix _portable) and an SSE4.1 version
// (suffix _sse41); the pair evaluation also has an AVX2 version (_avx2,
// kernels_avx2.cpp). The name without a suffix is the one chosen at build
// time (rs/common/kernel_set.h). The twins give the same bytes everywhere they
// write, including the lanes past a logical length.
//
// "By blocks": the kernel handles max(1, ceil(len / 16)) whole blocks of 16
// bytes, so the memory behind each buffer must extend to the next multiple of
// 16; bytes past len receive values that nobody uses.
//
// Multiplication by a fixed c = ch*y + cl uses two 16-entry tables
//   TL[v] = (ch v) << 4 | (cl v)      TH[v] = ((cl + ch) v) << 4 | (9 ch v)
// with c*t = TL[t & 15] ^ TH[t >> 4]. Multiplication by 16 varying points uses
// their point tables: per group of 16 points, four rows of 16 bytes holding
// log16(l), log16(h), log16(9 h) and log16(l ^ h) of each point h*y + l.
#pragma once

#include <cstdint>

#include "rs/common/kernel_set.h"

namespace rvkec {

// dst[i] = XOR of block row k over the bits k set in src[i]. By blocks; dst and
// src 16-byte aligned; dst == src allowed. block: 8 rows of 16 bytes.
void gf256ToTower_portable(uint8_t* dst, const uint8_t* src, int len, const uint8_t* block);
// 64 bytes of point tables per 16 points of src. By blocks; both aligned. Each
// group's 16 points are read before its 64 bytes are stored.
void gf256PointTables_portable(uint8_t* dst, const uint8_t* src, int len);
// dst[j] = sum of coeffs[i] * p_j^i for i < count (count >= 1), p_j the points
// of one aligned point-table group. dst: 16 bytes, any alignment.
void gf256EvalPoly_portable(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* group);
// gf256EvalPoly at ngroups consecutive point-table groups (16 * ngroups
// points) in one pass over the coefficients: dst receives 16 * ngroups
// values, any alignment. The same bytes as ngroups calls of gf256EvalPoly.
void gf256EvalPolyGroups_portable(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* groups, int ngroups);
// dst[i] = c * src[i]. By blocks; any alignment.
void gf256ScaleCopy_portable(uint8_t* dst, const uint8_t* src, int len, uint8_t c);
// dst[i] ^= c * src[i]. By blocks; any alignment.
void gf256ScaleXor_portable(uint8_t* dst, const uint8_t* src, int len, uint8_t c);
// Two polynomials in one pass, each at its own ngroups point-table groups:
// dstA receives gf256EvalPolyGroups of a (acount coefficients) at groupsA, dstB
// that of b (bcount) at groupsB; acount, bcount >= 1. The two evaluations are
// independent chains, so their steps overlap, and each takes only as many
// steps as it has coefficients. The same bytes as two gf256EvalPolyGroups calls.
void gf256EvalPolyPairGroups_portable(uint8_t* dstA, const uint8_t* a, int acount, const uint8_t* groupsA, uint8_t* dstB,
                               const uint8_t* b, int bcount, const uint8_t* groupsB, int ngroups);
// dst(x) = src(x) * m(x): len + cnt - 1 coefficients (cnt >= 1). Clears
// ceil((len + cnt - 1) / 16) blocks of dst, then XORs c*src into dst + k for
// every non-zero m[k]; those writes reach up to k + 16*ceil(len / 16) bytes.
// Exact when src is zero from len up to its next multiple of 16.
void gf256MulPoly_portable(uint8_t* dst, const uint8_t* src, int len, const uint8_t* m, int cnt);
// In place, coefficients 0..d: buf(x) <- buf(x) * (1 + c x), over
// ceil((d + 1) / 16) aligned blocks (the bytes of the last block past d take
// part and change too).
void gf256MulLinear_portable(uint8_t* buf, int d, uint8_t c);

// The dot product sum a[i] * b[i] over the whole blocks of len bytes (len
// >= 1; a and b any alignment): both operands vary, so b's log rows are
// formed on the fly, then one product step per block and a horizontal XOR.
uint8_t gf256Dot_portable(const uint8_t* a, const uint8_t* b, int len);
// dst[p] = add[p] ^ c0 src[p] ^ c1 src[p - 1] (src[-1] taken as 0) over the
// whole blocks of len bytes: add + (c0 + c1 x) src. Any alignment; dst ==
// add allowed; src is read only inside its own blocks.
void gf256MulAddLinear_portable(uint8_t* dst, const uint8_t* add, const uint8_t* src, int len, uint8_t c0, uint8_t c1);
// masks[b] bit l = (v[16 b + l] == 0) for b < blocks; v any alignment.
void gf256ZeroMasks_portable(uint16_t* masks, const uint8_t* v, int blocks);
// In place, the nb whole aligned blocks of buf (nb 1 .. 3): buf(x) <- buf(x)
// * prod (1 + c_i x) over the count multipliers c, mod x^(16 nb), the factors
// in list order. The same bytes as count gf256MulLinear steps over the nb
// blocks; the vector version keeps the blocks in registers.
void gf256MulLinears_portable(uint8_t* buf, int nb, const uint8_t* c, int count);
// A window of a product: dst[k] = coefficient from + k of a(x) b(x) for k <
// 16 * blocks, with a = a[0 .. alen - 1], b = b[0 .. blen - 1] (exactly those
// bytes are read; 1 <= alen, blen <= 256, 0 <= from <= 255, 1 <= blocks <=
// 16). dst any alignment. The vector version keeps the window in registers
// and scales b once per coefficient of a by that coefficient's rows of
// kTowerSplit.
void gf256ProductWindow_portable(uint8_t* dst, const uint8_t* a, int alen, const uint8_t* b, int blen, int from, int blocks);

// The SSE4.1 versions (kernels_sse41.cpp).
uint8_t gf256Dot_sse41(const uint8_t* a, const uint8_t* b, int len);
void gf256ZeroMasks_sse41(uint16_t* masks, const uint8_t* v, int blocks);
void gf256MulAddLinear_sse41(uint8_t* dst, const uint8_t* add, const uint8_t* src, int len, uint8_t c0, uint8_t c1);
void gf256ToTower_sse41(uint8_t* dst, const uint8_t* src, int len, const uint8_t* block);
void gf256PointTables_sse41(uint8_t* dst, const uint8_t* src, int len);
void gf256EvalPoly_sse41(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* group);
void gf256EvalPolyGroups_sse41(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* groups, int ngroups);
void gf256EvalPolyPairGroups_sse41(uint8_t* dstA, const uint8_t* a, int acount, const uint8_t* groupsA, uint8_t* dstB,
                                 const uint8_t* b, int bcount, const uint8_t* groupsB, int ngroups);
void gf256ScaleCopy_sse41(uint8_t* dst, const uint8_t* src, int len, uint8_t c);
void gf256ScaleXor_sse41(uint8_t* dst, const uint8_t* src, int len, uint8_t c);
void gf256MulPoly_sse41(uint8_t* dst, const uint8_t* src, int len, const uint8_t* m, int cnt);
void gf256MulLinear_sse41(uint8_t* buf, int d, uint8_t c);
void gf256MulLinears_sse41(uint8_t* buf, int nb, const uint8_t* c, int count);
void gf256ProductWindow_sse41(uint8_t* dst, const uint8_t* a, int alen, const uint8_t* b, int blen, int from, int blocks);
// The AVX2 version of the pair evaluation (kernels_avx2.cpp).
void gf256EvalPolyPairGroups_avx2(uint8_t* dstA, const uint8_t* a, int acount, const uint8_t* groupsA, uint8_t* dstB,
                                const uint8_t* b, int bcount, const uint8_t* groupsB, int ngroups);

inline void gf256ToTower(uint8_t* dst, const uint8_t* src, int len, const uint8_t* block)
{
    if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256ToTower_sse41(dst, src, len, block);
    else
        return gf256ToTower_portable(dst, src, len, block);
}
inline void gf256PointTables(uint8_t* dst, const uint8_t* src, int len)
{
    if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256PointTables_sse41(dst, src, len);
    else
        return gf256PointTables_portable(dst, src, len);
}
inline void gf256EvalPoly(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* group)
{
    if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256EvalPoly_sse41(dst, coeffs, count, group);
    else
        return gf256EvalPoly_portable(dst, coeffs, count, group);
}
inline void gf256EvalPolyGroups(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* groups, int ngroups)
{
    if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256EvalPolyGroups_sse41(dst, coeffs, count, groups, ngroups);
    else
        return gf256EvalPolyGroups_portable(dst, coeffs, count, groups, ngroups);
}
inline void gf256EvalPolyPairGroups(uint8_t* dstA, const uint8_t* a, int acount, const uint8_t* groupsA, uint8_t* dstB,
                                  const uint8_t* b, int bcount, const uint8_t* groupsB, int ngroups)
{
    if constexpr (kKernelSet >= KernelSet::Avx2)
        return gf256EvalPolyPairGroups_avx2(dstA, a, acount, groupsA, dstB, b, bcount, groupsB, ngroups);
    else if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256EvalPolyPairGroups_sse41(dstA, a, acount, groupsA, dstB, b, bcount, groupsB, ngroups);
    else
        return gf256EvalPolyPairGroups_portable(dstA, a, acount, groupsA, dstB, b, bcount, groupsB, ngroups);
}
inline void gf256ScaleCopy(uint8_t* dst, const uint8_t* src, int len, uint8_t c)
{
    if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256ScaleCopy_sse41(dst, src, len, c);
    else
        return gf256ScaleCopy_portable(dst, src, len, c);
}
inline void gf256ScaleXor(uint8_t* dst, const uint8_t* src, int len, uint8_t c)
{
    if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256ScaleXor_sse41(dst, src, len, c);
    else
        return gf256ScaleXor_portable(dst, src, len, c);
}
inline void gf256MulPoly(uint8_t* dst, const uint8_t* src, int len, const uint8_t* m, int cnt)
{
    if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256MulPoly_sse41(dst, src, len, m, cnt);
    else
        return gf256MulPoly_portable(dst, src, len, m, cnt);
}
inline void gf256MulLinear(uint8_t* buf, int d, uint8_t c)
{
    if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256MulLinear_sse41(buf, d, c);
    else
        return gf256MulLinear_portable(buf, d, c);
}
inline void gf256MulAddLinear(uint8_t* dst, const uint8_t* add, const uint8_t* src, int len, uint8_t c0, uint8_t c1)
{
    if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256MulAddLinear_sse41(dst, add, src, len, c0, c1);
    else
        return gf256MulAddLinear_portable(dst, add, src, len, c0, c1);
}
inline void gf256ZeroMasks(uint16_t* masks, const uint8_t* v, int blocks)
{
    if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256ZeroMasks_sse41(masks, v, blocks);
    else
        return gf256ZeroMasks_portable(masks, v, blocks);
}
// AVX-512 with GFNI (kernels_avx512.cpp), computed in the field of 0x11B:
// the same bytes. The product window reads exactly alen and blen bytes; the
// linear factors go four at a time (count <= 64).
void gf256ProductWindow_avx512(uint8_t* dst, const uint8_t* a, int alen, const uint8_t* b, int blen, int from,
                               int blocks);
void gf256MulLinears_avx512(uint8_t* buf, int nb, const uint8_t* c, int count);

inline void gf256MulLinears(uint8_t* buf, int nb, const uint8_t* c, int count)
{
    if constexpr (kKernelSet >= KernelSet::Avx512)
        return gf256MulLinears_avx512(buf, nb, c, count);
    else if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256MulLinears_sse41(buf, nb, c, count);
    else
        return gf256MulLinears_portable(buf, nb, c, count);
}
inline void gf256ProductWindow(uint8_t* dst, const uint8_t* a, int alen, const uint8_t* b, int blen, int from, int blocks)
{
    if constexpr (kKernelSet >= KernelSet::Avx512)
        return gf256ProductWindow_avx512(dst, a, alen, b, blen, from, blocks);
    else if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256ProductWindow_sse41(dst, a, alen, b, blen, from, blocks);
    else
        return gf256ProductWindow_portable(dst, a, alen, b, blen, from, blocks);
}
inline uint8_t gf256Dot(const uint8_t* a, const uint8_t* b, int len)
{
    if constexpr (kKernelSet >= KernelSet::Sse41)
        return gf256Dot_sse41(a, b, len);
    else
        return gf256Dot_portable(a, b, len);
}

// Number of whole 16-byte blocks a kernel handles for len bytes.
inline int gf256Blocks(int len) { return len <= 16 ? 1 : (len + 15) >> 4; }

} // namespace rvkec
