// SPDX-License-Identifier: MIT
// Portable twins of the 16-lane kernels: the same steps lane by lane, with
// the byte shuffle emulated exactly (a control byte with its top bit set
// yields 0, otherwise its low four bits index the table), so every byte
// written matches the SSE4.1 versions.
#include <cstring>

#include "rs/gf256/kernels/kernels.h"
#include "rs/gf256/kernels/ops_portable.h"
#include "rs/gf256/tables/tower_field.h"

namespace rvkec {

namespace {

using portable::shuffle;
using portable::logSum;

// Products of one fixed multiplier with every nibble value: lo is indexed by the other factor's
// low nibble, hi by its high nibble, and the XOR of the two entries is the byte product.
struct ScaleTables {
    uint8_t lo[16];
    uint8_t hi[16];
};

// A byte h:l stands for h y + l with y^2 = y + kTowerNine. So c times a low nibble v is (ch v) y +
// cl v, and c times v y is ((cl ^ ch) v) y + kTowerNine ch v. For c = 0x12, lo[1] is 0x12, while
// hi[1] has 1 ^ 2 = 3 on top and kTowerNine below.
inline ScaleTables scaleTables(uint8_t c)
{
    const Gf16Tables& g = kGf16Tables;
    const unsigned ch = c >> 4, cl = c & 15u;
    const uint8_t* rowH = g.mul16[ch];
    const uint8_t* rowL = g.mul16[cl];
    const uint8_t* rowS = g.mul16[cl ^ ch];
    const uint8_t* row9 = g.mul16[g.mul16[kTowerNine][ch]];
    ScaleTables t;
    for (int v = 0; v < 16; ++v) {
        t.lo[v] = static_cast<uint8_t>(rowH[v] << 4 | rowL[v]);
        t.hi[v] = static_cast<uint8_t>(rowS[v] << 4 | row9[v]);
    }
    return t;
}

inline uint8_t scaled(const ScaleTables& t, uint8_t v) { return t.lo[v & 15] ^ t.hi[v >> 4]; }

} // namespace

// Each lane has its own linear map: block[16 k + j] is the image of bit k in lane j, and the
// images of the set bits are XORed. Whole blocks are processed, past len too.
void gf256ToTower_portable(uint8_t* dst, const uint8_t* src, int len, const uint8_t* block)
{
    const int bytes = 16 * gf256Blocks(len);
    for (int i = 0; i < bytes; ++i) {
        const uint8_t b = src[i];
        uint8_t acc = 0;
        for (int k = 0; k < 8; ++k)
            if (b & (1u << k)) acc ^= block[16 * k + (i & 15)];
        dst[i] = acc;
    }
}

// Each group of 16 points becomes four 16-byte rows of logarithms: l, h, kTowerNine h and l ^ h,
// the factors a product with h:l needs. The evaluators read them at these offsets, so the layout
// must change in both places.
void gf256PointTables_portable(uint8_t* dst, const uint8_t* src, int len)
{
    const Gf16Tables& g = kGf16Tables;
    const int groups = gf256Blocks(len);
    for (int grp = 0; grp < groups; ++grp) {
        uint8_t points[16];
        std::memcpy(points, src + 16 * grp, 16);
        uint8_t* out = dst + 64 * grp;
        for (int j = 0; j < 16; ++j) {
            const uint8_t l = points[j] & 15u, h = points[j] >> 4;
            out[j] = shuffle(g.log16, l);
            out[16 + j] = shuffle(g.log16, h);
            out[32 + j] = shuffle(g.log16, shuffle(g.mul16[kTowerNine], h));
            out[48 + j] = shuffle(g.log16, static_cast<uint8_t>(l ^ h));
        }
    }
}

// Horner's rule from the top coefficient down, so count must be at least 1. With three
// coefficients a lane ends at (c2 p + c1) p + c0.
void gf256EvalPoly_portable(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* group)
{
    const Gf16Tables& g = kGf16Tables;
    const uint8_t top = coeffs[count - 1];
    uint8_t al[16], ah[16];
    for (int j = 0; j < 16; ++j) {
        al[j] = top & 15u;
        ah[j] = top >> 4;
    }
    for (int i = count - 2; i >= 0; --i) {
        const uint8_t cl = coeffs[i] & 15u, ch = coeffs[i] >> 4;
        for (int j = 0; j < 16; ++j) {
            const uint8_t la = shuffle(g.log16, al[j]);
            const uint8_t lh = shuffle(g.log16, ah[j]);
            // With p = h:l, the new low nibble is al l + kTowerNine ah h, and the high one below
            // is al h + ah (l ^ h).
            const uint8_t nl = shuffle(g.exp16, logSum(la, group[j])) ^ shuffle(g.exp16, logSum(lh, group[32 + j]));
            const uint8_t nh = shuffle(g.exp16, logSum(la, group[16 + j])) ^ shuffle(g.exp16, logSum(lh, group[48 + j]));
            al[j] = nl ^ cl;
            ah[j] = nh ^ ch;
        }
    }
    for (int j = 0; j < 16; ++j) dst[j] = static_cast<uint8_t>(ah[j] << 4 | al[j]);
}

void gf256EvalPolyGroups_portable(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* groups, int ngroups)
{
    for (int g = 0; g < ngroups; ++g) gf256EvalPoly_portable(dst + 16 * g, coeffs, count, groups + 64 * g);
}

void gf256EvalPolyPairGroups_portable(uint8_t* dstA, const uint8_t* a, int acount, const uint8_t* groupsA, uint8_t* dstB,
                               const uint8_t* b, int bcount, const uint8_t* groupsB, int ngroups)
{
    gf256EvalPolyGroups_portable(dstA, a, acount, groupsA, ngroups);
    gf256EvalPolyGroups_portable(dstB, b, bcount, groupsB, ngroups);
}

void gf256ScaleCopy_portable(uint8_t* dst, const uint8_t* src, int len, uint8_t c)
{
    const ScaleTables t = scaleTables(c);
    const int bytes = 16 * gf256Blocks(len);
    for (int i = 0; i < bytes; ++i) dst[i] = scaled(t, src[i]);
}

void gf256ScaleXor_portable(uint8_t* dst, const uint8_t* src, int len, uint8_t c)
{
    const ScaleTables t = scaleTables(c);
    const int bytes = 16 * gf256Blocks(len);
    for (int i = 0; i < bytes; ++i) dst[i] ^= scaled(t, src[i]);
}

// dst must not overlap src, because it is cleared before src is read. Pass k works on whole blocks
// from dst + k, so writes can reach index cnt + 16 gf256Blocks(len) - 2, and src's padding past
// len must be zero for an exact product.
void gf256MulPoly_portable(uint8_t* dst, const uint8_t* src, int len, const uint8_t* m, int cnt)
{
    std::memset(dst, 0, static_cast<std::size_t>(16 * gf256Blocks(len + cnt - 1)));
    for (int k = 0; k < cnt; ++k)
        if (m[k] != 0) gf256ScaleXor_portable(dst + k, src, len, m[k]);
}

// Multiplies buf by 1 + c x in place: [1, 0, ..] becomes [1, c, ..]. A byte leaving the last block
// is dropped.
void gf256MulLinear_portable(uint8_t* buf, int d, uint8_t c)
{
    const ScaleTables t = scaleTables(c);
    const int bytes = 16 * gf256Blocks(d + 1);
    uint8_t carry = 0; // the previous byte as it was before the step
    for (int i = 0; i < bytes; ++i) {
        const uint8_t old = buf[i];
        buf[i] = old ^ scaled(t, carry);
        carry = old;
    }
}

// dst = add + (c0 + c1 x) src. Since prev keeps the source byte as read, dst may be the same
// pointer as src.
void gf256MulAddLinear_portable(uint8_t* dst, const uint8_t* add, const uint8_t* src, int len, uint8_t c0, uint8_t c1)
{
    const ScaleTables t0 = scaleTables(c0), t1 = scaleTables(c1);
    const int bytes = 16 * gf256Blocks(len);
    uint8_t prev = 0;
    for (int i = 0; i < bytes; ++i) {
        const uint8_t cur = src[i];
        dst[i] = add[i] ^ scaled(t0, cur) ^ scaled(t1, prev);
        prev = cur;
    }
}

// Bit l of masks[b] is set when v[16 b + l] is zero; a zero v[18] sets bit 2 of masks[1].
void gf256ZeroMasks_portable(uint16_t* masks, const uint8_t* v, int blocks)
{
    for (int b = 0; b < blocks; ++b) {
        unsigned m = 0;
        for (int l = 0; l < 16; ++l) m |= static_cast<unsigned>(v[16 * b + l] == 0) << l;
        masks[b] = static_cast<uint16_t>(m);
    }
}

// Passing 16 nb - 1 as the degree makes every factor run over exactly nb blocks, so the product is
// taken mod x^(16 nb).
void gf256MulLinears_portable(uint8_t* buf, int nb, const uint8_t* c, int count)
{
    for (int i = 0; i < count; ++i) gf256MulLinear_portable(buf, 16 * nb - 1, c[i]);
}

void gf256ProductWindow_portable(uint8_t* dst, const uint8_t* a, int alen, const uint8_t* b, int blen, int from, int blocks)
{
    for (int k = 0; k < 16 * blocks; ++k) {
        const int t = from + k;
        uint8_t sum = 0;
        // Both index tests keep t - i inside b. With alen 2, blen 3 and from 2, dst[0] is a0 b2 +
        // a1 b1, dst[1] is a1 b2, and the rest are zero.
        for (int i = 0; i < alen && i <= t; ++i)
            if (t - i < blen) sum ^= scaled(scaleTables(a[i]), b[t - i]);
        dst[k] = sum;
    }
}

// Forms b's four logarithms on the fly, as the point tables would hold them. Padding past len
// enters the sum unless a or b is zero there.
uint8_t gf256Dot_portable(const uint8_t* a, const uint8_t* b, int len)
{
    const Gf16Tables& g = kGf16Tables;
    const int bytes = 16 * gf256Blocks(len);
    uint8_t sum = 0;
    for (int i = 0; i < bytes; ++i) {
        const uint8_t l = b[i] & 15u, h = b[i] >> 4;
        const uint8_t r0 = shuffle(g.log16, l), r1 = shuffle(g.log16, h);
        const uint8_t r2 = shuffle(g.log16, shuffle(g.mul16[kTowerNine], h));
        const uint8_t r3 = shuffle(g.log16, static_cast<uint8_t>(l ^ h));
        const uint8_t la = shuffle(g.log16, a[i] & 15u), lh = shuffle(g.log16, a[i] >> 4);
        const uint8_t nl = shuffle(g.exp16, logSum(la, r0)) ^ shuffle(g.exp16, logSum(lh, r2));
        const uint8_t nh = shuffle(g.exp16, logSum(la, r1)) ^ shuffle(g.exp16, logSum(lh, r3));
        sum ^= static_cast<uint8_t>(nh << 4 | nl);
    }
    return sum;
}

} // namespace rvkec
