// SPDX-License-Identifier: MIT
// SSE4.1 versions of the 16-lane kernels (SSSE3 byte shuffle for every table
// look-up). Each matches its portable twin in gf256/kernels/kernels_portable.cpp byte for byte.

#include <immintrin.h>

#include <cstring>

#include "rs/gf256/kernels/kernels.h"
#include "rs/gf256/kernels/ops_sse41.h"
#include "rs/gf256/tables/tower_field.h"
#include "rs/gf256/tables/tower_split.h"

namespace rvkec {

namespace {

using namespace sse41;

inline __m128i lowNibbles(__m128i v, __m128i mask) { return _mm_and_si128(v, mask); }
// The shift works on 16-bit lanes, so bits of the upper byte slide into the lower one and the mask
// has to remove them: 0xABCD becomes 0x0ABC, then 0x0A and 0x0C.
inline __m128i highNibbles(__m128i v, __m128i mask) { return _mm_and_si128(_mm_srli_epi16(v, 4), mask); }

// The two shuffle tables of multiplication by c.
struct ScaleTables {
    __m128i lo;
    __m128i hi;
};

// Unlike the portable twin, which computes its tables per call, this loads both from the
// kTowerSplit entry of c, so changing multiplier costs two loads.
inline ScaleTables scaleTables(uint8_t c)
{
    const TowerSplit& r = kTowerSplit[c];
    return {loadA(r.lo), loadA(r.hi)};
}

// Multiplication by c distributes over XOR, so the products of the two nibbles can be looked up
// apart and added. For v = 0x21 a lane gets lo[1] ^ hi[2].
inline __m128i scaled(const ScaleTables& t, __m128i v, __m128i mask)
{
    return _mm_xor_si128(_mm_shuffle_epi8(t.lo, lowNibbles(v, mask)), _mm_shuffle_epi8(t.hi, highNibbles(v, mask)));
}

} // namespace

// Row k holds, lane by lane, the image of bit k. All 16 bytes are tested for one bit at a time,
// and the comparison result serves as the mask that admits the row.
void gf256ToTower_sse41(uint8_t* dst, const uint8_t* src, int len, const uint8_t* block)
{
    __m128i rows[8];
    for (int k = 0; k < 8; ++k) rows[k] = loadA(block + 16 * k);
    const __m128i zero = _mm_setzero_si128();
    const int blocks = gf256Blocks(len);
    for (int b = 0; b < blocks; ++b) {
        __m128i v = loadA(src + 16 * b);
        __m128i acc = zero;
        // Bit k reaches the sign position after 7 - k doublings.
        for (int k = 7; k >= 0; --k) {
            // A signed comparison with zero is true exactly when bit 7 is set. For the byte 0x41,
            // nothing is added at k = 7, one doubling gives 0x82 and adds rows[6], and seven give
            // 0x80 and add rows[0].
            acc = _mm_xor_si128(acc, _mm_and_si128(_mm_cmplt_epi8(v, zero), rows[k]));
            // Adding a byte to itself shifts it left by one without carrying into its neighbour,
            // which a wider shift would do.
            v = _mm_add_epi8(v, v);
        }
        storeA(dst + 16 * b, acc);
    }
}

// Storing logarithms instead of the factors moves this half of each product's work out of the
// Horner loop: a step then looks up only the accumulator's logarithms. The row order l, h,
// kTowerNine h, l ^ h is what GroupHorner::step expects at offsets 0, 16, 32 and 48.
void gf256PointTables_sse41(uint8_t* dst, const uint8_t* src, int len)
{
    const Gf16Tables& g = kGf16Tables;
    const __m128i mask = loadA(g.mask);
    const __m128i log16 = loadA(g.log16);
    const __m128i mul9 = loadA(g.mul16[kTowerNine]);
    const int groups = gf256Blocks(len);
    for (int grp = 0; grp < groups; ++grp) {
        const __m128i p = loadA(src + 16 * grp);
        const __m128i l = lowNibbles(p, mask);
        const __m128i h = highNibbles(p, mask);
        uint8_t* out = dst + 64 * grp;
        storeA(out, _mm_shuffle_epi8(log16, l));
        storeA(out + 16, _mm_shuffle_epi8(log16, h));
        storeA(out + 32, _mm_shuffle_epi8(log16, _mm_shuffle_epi8(mul9, h)));
        storeA(out + 48, _mm_shuffle_epi8(log16, _mm_xor_si128(l, h)));
    }
}

namespace {

// Horner's rule at G groups of 16 points at once: the G accumulators are
// independent chains, so their shuffles overlap; each coefficient is spread
// once for all of them. The accumulators are kept as nibble planes.
template <int G>
class GroupHorner {
public:
    // The accumulators begin at zero, so step may be called without start: the first step gives 0
    // p + c = c. evalPairGroups depends on this. Only the pointer to the groups is kept, so the
    // tables must stay valid while steps run.
    explicit GroupHorner(const uint8_t* groups)
        : mask_(loadA(kGf16Tables.mask)), log16_(loadA(kGf16Tables.log16)), exp16_(loadA(kGf16Tables.exp16)),
          spread_(loadA(kGf16Tables.zero)), groups_(groups)
    {
        for (int x = 0; x < G; ++x) al_[x] = ah_[x] = _mm_setzero_si128();
    }
    // acc = c at every point.
    void start(uint8_t coef)
    {
        // The coefficient sits in byte 0, and spread_ is the shuffle control that copies it to all
        // 16 lanes.
        const __m128i c = _mm_shuffle_epi8(_mm_cvtsi32_si128(coef), spread_);
        for (int x = 0; x < G; ++x) {
            al_[x] = lowNibbles(c, mask_);
            ah_[x] = highNibbles(c, mask_);
        }
    }
    // acc = acc * p + c at every point of the groups.
    void step(uint8_t coef)
    {
        const __m128i fifteen = _mm_set1_epi8(15);
        const __m128i c = _mm_shuffle_epi8(_mm_cvtsi32_si128(coef), spread_);
        const __m128i cl = lowNibbles(c, mask_);
        const __m128i ch = highNibbles(c, mask_);
        for (int x = 0; x < G; ++x) {
            const uint8_t* rows = groups_ + 64 * x;
            // Each nibble plane takes part in two products, so its logarithm is looked up once and
            // used for both the low and the high result.
            const __m128i la = _mm_shuffle_epi8(log16_, al_[x]);
            const __m128i lh = _mm_shuffle_epi8(log16_, ah_[x]);
            // For a point h:l the low nibble of the product is al l + kTowerNine ah h, hence rows
            // 0 and 2 of the group.
            const __m128i nl = _mm_xor_si128(_mm_shuffle_epi8(exp16_, logSum(la, loadA(rows), fifteen)),
                                             _mm_shuffle_epi8(exp16_, logSum(lh, loadA(rows + 32), fifteen)));
            // The high nibble is al h + ah (l ^ h), from rows 1 and 3. Both results must be formed
            // before al_ and ah_ are overwritten.
            const __m128i nh = _mm_xor_si128(_mm_shuffle_epi8(exp16_, logSum(la, loadA(rows + 16), fifteen)),
                                             _mm_shuffle_epi8(exp16_, logSum(lh, loadA(rows + 48), fifteen)));
            al_[x] = _mm_xor_si128(nl, cl);
            ah_[x] = _mm_xor_si128(nh, ch);
        }
    }
    // Joins the planes into bytes. The 16-bit shift cannot disturb a neighbour because each byte
    // of ah_ is below 16: 0x0A becomes 0xA0.
    void store(uint8_t* dst) const
    {
        for (int x = 0; x < G; ++x) storeU(dst + 16 * x, _mm_or_si128(_mm_slli_epi16(ah_[x], 4), al_[x]));
    }

private:
    __m128i mask_, log16_, exp16_, spread_;
    // Borrowed; 64 bytes of logarithm rows for each of the G groups.
    const uint8_t* groups_;
    // Low and high nibbles of the running values, one byte per point, split so that they can index
    // the shuffle tables without masking in each step.
    __m128i al_[G], ah_[G];
};

// count must be at least 1, since start reads the top coefficient. Starting there saves the
// multiplication of a zero accumulator.
template <int G>
inline void evalGroups(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* groups)
{
    GroupHorner<G> h(groups);
    h.start(coeffs[count - 1]);
    for (int i = count - 2; i >= 0; --i) h.step(coeffs[i]);
    h.store(dst);
}

} // namespace

void gf256EvalPoly_sse41(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* group)
{
    evalGroups<1>(dst, coeffs, count, group);
}

void gf256EvalPolyGroups_sse41(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* groups, int ngroups)
{
    // Groups go through four at a time, then the one to three left share a single call. With 7
    // groups, the first call takes 0 to 3 and the second 4 to 6; the coefficients are walked again
    // in each call.
    int g = 0;
    for (; g + 4 <= ngroups; g += 4) evalGroups<4>(dst + 16 * g, coeffs, count, groups + 64 * g);
    switch (ngroups - g) {
    case 3: evalGroups<3>(dst + 16 * g, coeffs, count, groups + 64 * g); break;
    case 2: evalGroups<2>(dst + 16 * g, coeffs, count, groups + 64 * g); break;
    case 1: evalGroups<1>(dst + 16 * g, coeffs, count, groups + 64 * g); break;
    default: break;
    }
}

namespace {

// Two polynomials at G groups each: 2 G independent chains. The longer
// polynomial's top coefficients take steps of their own first, then both
// step together down to coefficient 0.
template <int G>
inline void evalPairGroups(uint8_t* dstA, const uint8_t* a, int acount, const uint8_t* groupsA, uint8_t* dstB,
                           const uint8_t* b, int bcount, const uint8_t* groupsB)
{
    // No start call is made, so either count may be zero: that polynomial takes no step and stores
    // zeros.
    GroupHorner<G> ha(groupsA), hb(groupsB);
    int i = (acount > bcount ? acount : bcount) - 1;
    // At most one of these two loops runs. With acount 5 and bcount 3, ha alone takes coefficients
    // 4 and 3, then both step from 2 down. Each polynomial thus ends at its own coefficient 0 and
    // no read passes the end of the shorter one.
    for (; i >= bcount; --i) ha.step(a[i]);
    for (; i >= acount; --i) hb.step(b[i]);
    for (; i >= 0; --i) {
        ha.step(a[i]);
        hb.step(b[i]);
    }
    ha.store(dstA);
    hb.store(dstB);
}

} // namespace

void gf256EvalPolyPairGroups_sse41(uint8_t* dstA, const uint8_t* a, int acount, const uint8_t* groupsA, uint8_t* dstB,
                                 const uint8_t* b, int bcount, const uint8_t* groupsB, int ngroups)
{
    // Pairs of groups give four chains in a call; an odd last group runs with two.
    int g = 0;
    for (; g + 2 <= ngroups; g += 2)
        evalPairGroups<2>(dstA + 16 * g, a, acount, groupsA + 64 * g, dstB + 16 * g, b, bcount, groupsB + 64 * g);
    if (g < ngroups)
        evalPairGroups<1>(dstA + 16 * g, a, acount, groupsA + 64 * g, dstB + 16 * g, b, bcount, groupsB + 64 * g);
}

// Each block is loaded before its place is written, so scaling in place with dst equal to src
// works. A partial overlap with dst ahead of src would read bytes already scaled.
void gf256ScaleCopy_sse41(uint8_t* dst, const uint8_t* src, int len, uint8_t c)
{
    const __m128i mask = loadA(kGf16Tables.mask);
    const ScaleTables t = scaleTables(c);
    const int blocks = gf256Blocks(len);
    for (int b = 0; b < blocks; ++b) storeU(dst + 16 * b, scaled(t, loadU(src + 16 * b), mask));
}

void gf256ScaleXor_sse41(uint8_t* dst, const uint8_t* src, int len, uint8_t c)
{
    const __m128i mask = loadA(kGf16Tables.mask);
    const ScaleTables t = scaleTables(c);
    const int blocks = gf256Blocks(len);
    for (int b = 0; b < blocks; ++b)
        storeU(dst + 16 * b, _mm_xor_si128(loadU(dst + 16 * b), scaled(t, loadU(src + 16 * b), mask)));
}

// The schoolbook product, one row per coefficient of m. Clearing comes first because every row is
// XORed in, so dst must be separate from src. Rows are whole blocks starting at dst + k, which is
// why the row kernel uses loadU and storeU.
void gf256MulPoly_sse41(uint8_t* dst, const uint8_t* src, int len, const uint8_t* m, int cnt)
{
    const int clear = gf256Blocks(len + cnt - 1);
    for (int b = 0; b < clear; ++b) storeU(dst + 16 * b, _mm_setzero_si128());
    // A zero multiplier would add nothing, so its whole pass is skipped.
    for (int k = 0; k < cnt; ++k)
        if (m[k] != 0) gf256ScaleXor_sse41(dst + k, src, len, m[k]);
}

// Multiplies by 1 + c x: each byte gains c times the byte below it. For byte 16 that is byte 15 of
// the previous block, which has already been stored, so prev carries the block as it was before
// the update.
void gf256MulLinear_sse41(uint8_t* buf, int d, uint8_t c)
{
    const __m128i mask = loadA(kGf16Tables.mask);
    const ScaleTables t = scaleTables(c);
    const int blocks = gf256Blocks(d + 1);
    __m128i prev = _mm_setzero_si128();
    for (int b = 0; b < blocks; ++b) {
        const __m128i cur = loadA(buf + 16 * b);
        const __m128i shifted = _mm_alignr_epi8(cur, prev, 15); // prev[15], cur[0..14]
        storeA(buf + 16 * b, _mm_xor_si128(cur, scaled(t, shifted, mask)));
        prev = cur;
    }
}

// Adds (c0 + c1 x) src to add. The x term at index len is written only if len ends inside a block;
// with len 16 the product of c1 and src[15] is dropped.
void gf256MulAddLinear_sse41(uint8_t* dst, const uint8_t* add, const uint8_t* src, int len, uint8_t c0, uint8_t c1)
{
    const __m128i mask = loadA(kGf16Tables.mask);
    const ScaleTables t0 = scaleTables(c0), t1 = scaleTables(c1);
    const int blocks = gf256Blocks(len);
    __m128i prev = _mm_setzero_si128();
    for (int b = 0; b < blocks; ++b) {
        const __m128i cur = loadU(src + 16 * b);
        const __m128i shifted = _mm_alignr_epi8(cur, prev, 15); // prev[15], cur[0..14]
        const __m128i sum = _mm_xor_si128(scaled(t0, cur, mask), scaled(t1, shifted, mask));
        storeU(dst + 16 * b, _mm_xor_si128(loadU(add + 16 * b), sum));
        prev = cur;
    }
}

void gf256ZeroMasks_sse41(uint16_t* masks, const uint8_t* v, int blocks)
{
    const __m128i zero = _mm_setzero_si128();
    // The comparison turns zero bytes into 0xFF and the others into 0, and movemask gathers one
    // top bit per byte, byte 0 in bit 0. An all-zero block gives 0xFFFF.
    for (int b = 0; b < blocks; ++b)
        masks[b] = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(loadU(v + 16 * b), zero)));
}

namespace {

template <int NB>
inline void mulLinears(uint8_t* buf, const uint8_t* c, int count)
{
    // The polynomial stays in registers across all factors, with one load and one store per block
    // however large count is. With count 0 it is written back unchanged.
    const __m128i mask = loadA(kGf16Tables.mask);
    __m128i v[NB];
    for (int b = 0; b < NB; ++b) v[b] = loadA(buf + 16 * b);
    for (int i = 0; i < count; ++i) {
        const ScaleTables t = scaleTables(c[i]);
        // x v: each block shifted up one byte, the top byte of the block below
        // coming in; the top block's own top byte leaves (mod x^(16 NB)).
        __m128i shifted[NB];
        // All shifted blocks are formed before any v[b] changes, since block b takes its lowest
        // byte from the old block b - 1. Updating v[0] first would feed byte 15 of the new value
        // into v[1].
        shifted[0] = _mm_slli_si128(v[0], 1);
        for (int b = 1; b < NB; ++b) shifted[b] = _mm_alignr_epi8(v[b], v[b - 1], 15);
        for (int b = 0; b < NB; ++b) v[b] = _mm_xor_si128(v[b], scaled(t, shifted[b], mask));
    }
    for (int b = 0; b < NB; ++b) storeA(buf + 16 * b, v[b]);
}

// NO output blocks of a product window in registers: block o gathers
// a_i * b[16 o - i ..] for every i. b is given as its two nibble planes (lo,
// hi: base points at b's coefficient "from" in each), so a product is two
// loads and two shuffles.
template <int NO>
inline void productWindow(uint8_t* dst, const uint8_t* a, int alen, const uint8_t* lo, const uint8_t* hi)
{
    __m128i acc[NO];
    for (int o = 0; o < NO; ++o) acc[o] = _mm_setzero_si128();
    // Each pass loads one multiplier's tables and uses them for all NO blocks, so the accumulators
    // never leave registers between passes.
    for (int i = 0; i < alen; ++i) {
        const TowerSplit& r = kTowerSplit[a[i]];
        const __m128i tl = loadA(r.lo), th = loadA(r.hi);
        // Stepping back by i lines up b's coefficient t - i with output t. With from 20, o 1 and i
        // 3, the load starts at b[33], which times a[3] belongs to coefficient 36. The planes must
        // therefore be readable for alen - 1 bytes before their base.
        for (int o = 0; o < NO; ++o)
            acc[o] = _mm_xor_si128(acc[o], _mm_xor_si128(_mm_shuffle_epi8(tl, loadU(lo + 16 * o - i)),
                                                         _mm_shuffle_epi8(th, loadU(hi + 16 * o - i))));
    }
    for (int o = 0; o < NO; ++o) storeU(dst + 16 * o, acc[o]);
}

} // namespace

void gf256MulLinears_sse41(uint8_t* buf, int nb, const uint8_t* c, int count)
{
    // The block count becomes a template argument so the inner loops have fixed length. Any value
    // other than 1 or 2 is handled as three blocks, touching 48 bytes, so nb must be 1 to 3.
    switch (nb) {
    case 1: mulLinears<1>(buf, c, count); break;
    case 2: mulLinears<2>(buf, c, count); break;
    default: mulLinears<3>(buf, c, count); break;
    }
}

void gf256ProductWindow_sse41(uint8_t* dst, const uint8_t* a, int alen, const uint8_t* b, int blen, int from, int blocks)
{
    // b placed at offset 256 of a zeroed staging area, so that every window
    // load b[from + 16 o - i ..] (from - 255 .. from + 16 blocks) is in it;
    // then the area's nibble planes over the blocks those loads touch.
    alignas(16) uint8_t staged[256 + 512];
    alignas(16) uint8_t planeLo[256 + 512];
    alignas(16) uint8_t planeHi[256 + 512];
    // The lowest b index needed comes from the last coefficient of a at the first output, and hi
    // is one past the highest. With from 20, alen 10 and blocks 3, they are 11 and 68, so the area
    // used runs from 256 to 336.
    const int lo = from - (alen - 1), hi = from + 16 * blocks;
    // Only this range is cleared and split, not the full arrays. It must stay within 0 to 768,
    // which limits from + 16 blocks to 512 and from - (alen - 1) to no less than -256.
    const int first = (256 + lo) & ~15, last = (256 + hi + 15) & ~15; // whole blocks
    std::memset(staged + first, 0, static_cast<std::size_t>(last - first));
    // Clips the copy to coefficients b really has; the zeros around them stand for the rest. With
    // lo 11, hi 68 and blen 40, 29 bytes are copied.
    const int c0 = lo > 0 ? lo : 0, c1 = hi < blen ? hi : blen;
    // If the window misses b entirely, the difference is zero or negative, and converting a
    // negative one to size_t would ask for a huge copy.
    if (c1 > c0) std::memcpy(staged + 256 + c0, b + c0, static_cast<std::size_t>(c1 - c0));
    const __m128i mask = loadA(kGf16Tables.mask);
    // Splitting b once here spares the inner loop two masks and a shift for every coefficient of
    // a.
    for (int k = first; k < last; k += 16) {
        const __m128i v = loadA(staged + k);
        storeA(planeLo + k, lowNibbles(v, mask));
        storeA(planeHi + k, highNibbles(v, mask));
    }

    // Three output blocks per call, the remainder in the last one: 4 blocks run as three and then
    // one. Each call goes through all of a again.
    for (int o = 0; o < blocks; o += 3) {
        const uint8_t* l = planeLo + 256 + from + 16 * o;
        const uint8_t* h = planeHi + 256 + from + 16 * o;
        switch (blocks - o) {
        case 1: productWindow<1>(dst + 16 * o, a, alen, l, h); break;
        case 2: productWindow<2>(dst + 16 * o, a, alen, l, h); break;
        default: productWindow<3>(dst + 16 * o, a, alen, l, h); break;
        }
    }
}

uint8_t gf256Dot_sse41(const uint8_t* a, const uint8_t* b, int len)
{
    const Gf16Tables& g = kGf16Tables;
    const __m128i mask = loadA(g.mask);
    const __m128i log16 = loadA(g.log16);
    const __m128i exp16 = loadA(g.exp16);
    const __m128i mul9 = loadA(g.mul16[kTowerNine]);
    const __m128i fifteen = _mm_set1_epi8(15);
    const int blocks = gf256Blocks(len);
    // The low and high nibble sums stay in separate planes, so packing them into bytes is done
    // once, after the loop, instead of for every block.
    __m128i sl = _mm_setzero_si128(), sh = _mm_setzero_si128();
    for (int blk = 0; blk < blocks; ++blk) {
        const __m128i vb = loadU(b + 16 * blk);
        const __m128i l = lowNibbles(vb, mask), h = highNibbles(vb, mask);
        // The same four logarithms of b that gf256PointTables_sse41 stores, used at once because
        // each b byte meets only one a byte.
        const __m128i r0 = _mm_shuffle_epi8(log16, l), r1 = _mm_shuffle_epi8(log16, h);
        const __m128i r2 = _mm_shuffle_epi8(log16, _mm_shuffle_epi8(mul9, h));
        const __m128i r3 = _mm_shuffle_epi8(log16, _mm_xor_si128(l, h));
        const __m128i va = loadU(a + 16 * blk);
        const __m128i la = _mm_shuffle_epi8(log16, lowNibbles(va, mask));
        const __m128i lh = _mm_shuffle_epi8(log16, highNibbles(va, mask));
        sl = _mm_xor_si128(sl, _mm_xor_si128(_mm_shuffle_epi8(exp16, logSum(la, r0, fifteen)),
                                             _mm_shuffle_epi8(exp16, logSum(lh, r2, fifteen))));
        sh = _mm_xor_si128(sh, _mm_xor_si128(_mm_shuffle_epi8(exp16, logSum(la, r1, fifteen)),
                                             _mm_shuffle_epi8(exp16, logSum(lh, r3, fifteen))));
    }
    __m128i v = _mm_or_si128(_mm_slli_epi16(sh, 4), sl);
    // Folds the 16 lane sums into one by XOR: 8 lanes, then 4, 2 and 1. Only byte 0 has gathered
    // all 16 at the end, and the cast keeps just that byte.
    v = _mm_xor_si128(v, _mm_srli_si128(v, 8));
    v = _mm_xor_si128(v, _mm_srli_si128(v, 4));
    v = _mm_xor_si128(v, _mm_srli_si128(v, 2));
    v = _mm_xor_si128(v, _mm_srli_si128(v, 1));
    return static_cast<uint8_t>(_mm_cvtsi128_si32(v));
}

} // namespace rvkec
