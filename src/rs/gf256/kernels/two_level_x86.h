// SPDX-License-Identifier: MIT
// The steps of the two-level evaluation (two_level.h) shared by the SSE4.1
// and the AVX2 kernels, written once over the vector type: V = __m128i
// carries 16 lanes, V = __m256i (AVX2 builds) two groups of 16 lanes, one per
// 128-bit half (the byte shuffle works within each half).
//
// First level, with the points of G groups in the lanes: for block b and
// lane l (coefficient c = coeffs[16 b + l]),
//   acc_l += c * P_b,   P_b = (gamma_j^b)_j  (gamma_j = p_j^16),
// a product of one byte by 16 (or 32) per-lane constants: the split tables
// of c (kTowerSplit, two 16-byte loads at offset 32 c, broadcast to both
// halves) are the shuffle tables and the nibbles of P_b the controls. The
// powers P_b come from P_(b-1) by one product by the gammas, as nibble
// planes, which are the controls as they are; each is formed once per call
// and serves all 16 lanes. acc_l then holds A_l(gamma_j) with the points
// in the lanes, the layout the second level (a short Horner pass in p_j over
// l = 15 .. 0 in the points' log rows) needs, so nothing is transposed.
//
// Every product is exact, so the bytes are the portable twin's.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__AVX2__)
#include "rs/gf256/kernels/ops_avx2.h"
#endif
#include "rs/gf256/kernels/nibble_map.h"
#include "rs/gf256/kernels/ops_sse41.h"
#include "rs/gf256/tables/tower_field.h"
#include "rs/gf256/tables/tower_split.h"

namespace rvkec::two_level {

// Internal linkage: the SSE4.1 and the AVX2 kernel files each compile their
// own copy with their own target flags, and a copy built for AVX2 must never
// stand in for the SSE4.1 one (tests/check_kernel_set_objects.sh).
namespace {

// ---- the operations on both vector types ----

inline __m128i add8(__m128i a, __m128i b) { return _mm_add_epi8(a, b); }
inline __m128i sub8(__m128i a, __m128i b) { return _mm_sub_epi8(a, b); }
inline __m128i gt8(__m128i a, __m128i b) { return _mm_cmpgt_epi8(a, b); }
inline __m128i shuf(__m128i t, __m128i c) { return _mm_shuffle_epi8(t, c); }
inline __m128i bxor(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
inline __m128i band(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
inline __m128i bor(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
inline __m128i srl4(__m128i a) { return _mm_srli_epi16(a, 4); }
inline __m128i sll4(__m128i a) { return _mm_slli_epi16(a, 4); }
inline __m128i unlo8(__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); }
inline __m128i unhi8(__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); }

struct V128 {
    using V = __m128i;
    static constexpr int kGroups = 1;
    static V zero() { return _mm_setzero_si128(); }
    static V set1(uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
    static V row(const uint8_t* p) { return sse41::loadA(p); }             // a 16-byte row, every group
    static V loadU(const uint8_t* p) { return sse41::loadU(p); }           // kGroups * 16 bytes
    static void storeU(uint8_t* p, V v) { sse41::storeU(p, v); }
    static V groupRows(const uint8_t* rows, int k) { return sse41::loadA(rows + 16 * k); }
    static V loadPair(const uint8_t* a, const uint8_t*) { return sse41::loadU(a); }
};

#if defined(__AVX2__)
inline __m256i add8(__m256i a, __m256i b) { return _mm256_add_epi8(a, b); }
inline __m256i sub8(__m256i a, __m256i b) { return _mm256_sub_epi8(a, b); }
inline __m256i gt8(__m256i a, __m256i b) { return _mm256_cmpgt_epi8(a, b); }
inline __m256i shuf(__m256i t, __m256i c) { return _mm256_shuffle_epi8(t, c); }
inline __m256i bxor(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
inline __m256i band(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
inline __m256i bor(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
inline __m256i srl4(__m256i a) { return _mm256_srli_epi16(a, 4); }
inline __m256i sll4(__m256i a) { return _mm256_slli_epi16(a, 4); }
inline __m256i unlo8(__m256i a, __m256i b) { return _mm256_unpacklo_epi8(a, b); }
inline __m256i unhi8(__m256i a, __m256i b) { return _mm256_unpackhi_epi8(a, b); }

struct V256 {
    using V = __m256i;
    static constexpr int kGroups = 2;
    static V zero() { return _mm256_setzero_si256(); }
    static V set1(uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }
    static V row(const uint8_t* p) { return avx2::both(sse41::loadU(p)); }
    static V loadU(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void storeU(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    // Row k of two consecutive point-table groups (64 bytes each).
    static V groupRows(const uint8_t* rows, int k)
    {
        return avx2::pair(sse41::loadA(rows + 16 * k), sse41::loadA(rows + 64 + 16 * k));
    }
    // 16 bytes from a in the low half, 16 from b in the high half.
    static V loadPair(const uint8_t* a, const uint8_t* b)
    {
        return avx2::pair(sse41::loadU(a), sse41::loadU(b));
    }
};
#endif

// ---- products by points ----

// Squares on nibble planes: (h y + l)^2 = h^2 y + (9 h^2 + l^2).
struct alignas(16) SquareRows {
    uint8_t sq[16];   // v^2 in GF(16)
    uint8_t sq9[16];  // 9 v^2
};
constexpr SquareRows squareRows()
{
    SquareRows r{};
    for (unsigned v = 0; v < 16; ++v) {
        r.sq[v] = gf16Mul(v, v);
        r.sq9[v] = gf16Mul(kTowerNine, gf16Mul(v, v));
    }
    return r;
}
inline constexpr SquareRows kSquareRows = squareRows();

// t -> t^32 as nibble tables (t[v], t[16 + v] the images of v and 16 v).
struct alignas(16) Pow32Map {
    uint8_t t[32];
};
constexpr Pow32Map pow32Map()
{
    Pow32Map m{};
    for (unsigned v = 0; v < 16; ++v) {
        m.t[v] = towerPow(static_cast<uint8_t>(v), 32);
        m.t[16 + v] = towerPow(static_cast<uint8_t>(v << 4), 32);
    }
    return m;
}
inline constexpr Pow32Map kTowerPow32 = pow32Map();

// The log rows of the points p (as a point-table group: log16 of l, h, 9 h
// and l ^ h for p = h y + l).
template <class T>
inline void pointRows(typename T::V* rows, typename T::V p)
{
    const Gf16Tables& g = kGf16Tables;
    const auto mask = T::set1(15);
    const auto log16 = T::row(g.log16);
    const auto l = band(p, mask), h = band(srl4(p), mask);
    rows[0] = shuf(log16, l);
    rows[1] = shuf(log16, h);
    rows[2] = shuf(log16, shuf(T::row(g.mul16[kTowerNine]), h));
    rows[3] = shuf(log16, bxor(l, h));
}

// The same rows from the points' nibble planes.
template <class T>
inline void pointRowsPlanes(typename T::V* rows, typename T::V l, typename T::V h)
{
    const Gf16Tables& g = kGf16Tables;
    const auto log16 = T::row(g.log16);
    rows[0] = shuf(log16, l);
    rows[1] = shuf(log16, h);
    rows[2] = shuf(log16, shuf(T::row(g.mul16[kTowerNine]), h));
    rows[3] = shuf(log16, bxor(l, h));
}

// 16 x 16 byte transpose (within each 128-bit half): v[l] lane j := v[j]
// lane l, by four rounds of byte interleaves, each rotating the (row, lane)
// index by one bit.
template <class V>
inline void transpose16(V* v)
{
    for (int round = 0; round < 4; ++round) {
        V o[16];
        for (int i = 0; i < 8; ++i) {
            o[2 * i] = unlo8(v[i], v[i + 8]);
            o[2 * i + 1] = unhi8(v[i], v[i + 8]);
        }
        for (int i = 0; i < 16; ++i) v[i] = o[i];
    }
}

template <class V>
inline V logSum(V a, V b, V fifteen)
{
    const V s = add8(a, b);
    return sub8(s, gt8(s, fifteen));
}

// (al, ah) := (al, ah) times the points of the log rows, lane by lane, on
// nibble planes.
template <class V>
inline void mulByPoints(V& al, V& ah, const V* rows, V log16, V exp16, V fifteen)
{
    const V la = shuf(log16, al), lh = shuf(log16, ah);
    const V s0 = logSum(la, rows[0], fifteen), s1 = logSum(la, rows[1], fifteen);
    const V s2 = logSum(lh, rows[2], fifteen), s3 = logSum(lh, rows[3], fifteen);
    al = bxor(shuf(exp16, s0), shuf(exp16, s2));
    ah = bxor(shuf(exp16, s1), shuf(exp16, s3));
}

// Horner in the points over the 16 rows a[15] .. a[0] (points in the lanes).
template <class T>
inline typename T::V shortHorner(const typename T::V* a, const typename T::V* rows)
{
    const Gf16Tables& g = kGf16Tables;
    const auto mask = T::set1(15);
    const auto log16 = T::row(g.log16), exp16 = T::row(g.exp16);
    auto al = band(a[15], mask);
    auto ah = band(srl4(a[15]), mask);
    for (int l = 14; l >= 0; --l) {
        mulByPoints(al, ah, rows, log16, exp16, mask);
        al = bxor(al, band(a[l], mask));
        ah = bxor(ah, band(srl4(a[l]), mask));
    }
    return bor(sll4(ah), al);
}

// ---- the first level ----

// At most this many blocks per pass over the power planes (a codeword has
// at most 16; longer inputs are taken in chunks).
inline constexpr int kChunkBlocks = 16;

// off[16 b + l] = 32 * coeffs[16 b + l]: the coefficients' offsets into
// kTowerSplit, for nb blocks.
inline void splitOffsets(uint16_t* off, const uint8_t* coeffs, int nb)
{
    for (int b = 0; b < nb; ++b) {
        const __m128i c = sse41::loadU(coeffs + 16 * b);
        const __m128i lo = _mm_cvtepu8_epi16(c), hi = _mm_cvtepu8_epi16(_mm_srli_si128(c, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(off + 16 * b), _mm_slli_epi16(lo, 5));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(off + 16 * b + 8), _mm_slli_epi16(hi, 5));
    }
}

// One unit: NV vectors of T side by side, NV * T::kGroups point groups.
template <class T, int NV>
struct Unit {
    using V = typename T::V;
    V rows[NV][4];     // the gammas' log rows
    V pl[NV], ph[NV];  // the next power P_b as nibble planes
    V acc[16][NV];     // acc_l
    V gam[NV];         // the gammas

    // The gammas p^16 from the points' log rows (exp16 of a log, 0 from the
    // zero marker, then t -> t^16, a linear map).
    void start(const uint8_t* groups)
    {
        const Gf16Tables& g = kGf16Tables;
        const V mask = T::set1(15), exp16 = T::row(g.exp16);
        const V m16lo = T::row(kTowerPow16.t), m16hi = T::row(kTowerPow16.t + 16);
        for (int v = 0; v < NV; ++v) {
            const uint8_t* gr = groups + 64 * T::kGroups * v;
            const V l = shuf(exp16, T::groupRows(gr, 0)), h = shuf(exp16, T::groupRows(gr, 1));
            gam[v] = bxor(shuf(m16lo, band(l, mask)), shuf(m16hi, band(h, mask)));
            pointRows<T>(rows[v], gam[v]);
            pl[v] = T::set1(1);
            ph[v] = T::zero();
        }
        for (auto& a : acc)
            for (V& x : a) x = T::zero();
    }

    // planes[b][v][0 / 1] = the planes of P_b for the next nb powers. From
    // P_0 the even powers are squares, P_2m = P_m^2, and only the odd ones
    // take a product by the gammas, which keeps the chain of dependent
    // products short; a later chunk continues one product at a time.
    void powers(V (*planes)[NV][2], int nb, bool first)
    {
        const Gf16Tables& g = kGf16Tables;
        const V fifteen = T::set1(15);
        const V log16 = T::row(g.log16), exp16 = T::row(g.exp16);
        if (!first) {
            for (int b = 0; b < nb; ++b)
                for (int v = 0; v < NV; ++v) {
                    planes[b][v][0] = pl[v];
                    planes[b][v][1] = ph[v];
                    mulByPoints(pl[v], ph[v], rows[v], log16, exp16, fifteen);
                }
            return;
        }
        const V sq = T::row(kSquareRows.sq), sq9 = T::row(kSquareRows.sq9);
        for (int b = 0; b <= nb; ++b)
            for (int v = 0; v < NV; ++v) {
                V l, h;
                if (b == 0) {
                    l = T::set1(1);
                    h = T::zero();
                } else if (b % 2 == 0) {
                    const V hl = planes[b / 2][v][1];
                    l = bxor(shuf(sq, planes[b / 2][v][0]), shuf(sq9, hl));
                    h = shuf(sq, hl);
                } else {
                    l = planes[b - 1][v][0];
                    h = planes[b - 1][v][1];
                    mulByPoints(l, h, rows[v], log16, exp16, fifteen);
                }
                if (b == nb) {
                    pl[v] = l;
                    ph[v] = h;
                } else {
                    planes[b][v][0] = l;
                    planes[b][v][1] = h;
                }
            }
    }

    // acc_l += sum_b coeffs[16 b + l] P_b over nb blocks, LC lanes at a time.
    template <int LC>
    void firstLevel(const uint16_t* off, const V (*planes)[NV][2], int nb)
    {
        const uint8_t* base = towerSplitBase();
        for (int l0 = 0; l0 < 16; l0 += LC) {
            V a[LC][NV];
            for (int i = 0; i < LC; ++i)
                for (int v = 0; v < NV; ++v) a[i][v] = acc[l0 + i][v];
            for (int b = 0; b < nb; ++b) {
                const uint16_t* o = off + 16 * b + l0;
                for (int i = 0; i < LC; ++i) {
                    const V lo = T::row(base + o[i]), hi = T::row(base + o[i] + 16);
                    for (int v = 0; v < NV; ++v)
                        a[i][v] = bxor(a[i][v], bxor(shuf(lo, planes[b][v][0]), shuf(hi, planes[b][v][1])));
                }
            }
            for (int i = 0; i < LC; ++i)
                for (int v = 0; v < NV; ++v) acc[l0 + i][v] = a[i][v];
        }
    }

    // The second level, S = sum_l p^l acc_l, as two Horner chains in p^2
    // (even and odd l) joined by one product by p, so that the dependent
    // products are 8 instead of 15; dst receives NV * T::kGroups * 16 values.
    // The rows of p^2 come from the gammas: p^2 = (p^16)^32 in a field of 256
    // elements, a linear map.
    void finish(uint8_t* dst, const uint8_t* groups)
    {
        const Gf16Tables& g = kGf16Tables;
        const V mask = T::set1(15);
        const V log16 = T::row(g.log16), exp16 = T::row(g.exp16);
        const V m32lo = T::row(kTowerPow32.t), m32hi = T::row(kTowerPow32.t + 16);
        V r1[NV][4], r2[NV][4];
        V el[NV], eh[NV], ol[NV], oh[NV];
        for (int v = 0; v < NV; ++v) {
            const uint8_t* gr = groups + 64 * T::kGroups * v;
            for (int k = 0; k < 4; ++k) r1[v][k] = T::groupRows(gr, k);
            const V p2 = bxor(shuf(m32lo, band(gam[v], mask)), shuf(m32hi, band(srl4(gam[v]), mask)));
            pointRows<T>(r2[v], p2);
            el[v] = band(acc[14][v], mask);
            eh[v] = band(srl4(acc[14][v]), mask);
            ol[v] = band(acc[15][v], mask);
            oh[v] = band(srl4(acc[15][v]), mask);
        }
        for (int m = 6; m >= 0; --m)
            for (int v = 0; v < NV; ++v) {
                mulByPoints(el[v], eh[v], r2[v], log16, exp16, mask);
                mulByPoints(ol[v], oh[v], r2[v], log16, exp16, mask);
                el[v] = bxor(el[v], band(acc[2 * m][v], mask));
                eh[v] = bxor(eh[v], band(srl4(acc[2 * m][v]), mask));
                ol[v] = bxor(ol[v], band(acc[2 * m + 1][v], mask));
                oh[v] = bxor(oh[v], band(srl4(acc[2 * m + 1][v]), mask));
            }
        for (int v = 0; v < NV; ++v) {
            mulByPoints(ol[v], oh[v], r1[v], log16, exp16, mask);
            T::storeU(dst + 16 * T::kGroups * v, bor(sll4(bxor(eh[v], oh[v])), bxor(el[v], ol[v])));
        }
    }
};

// The whole evaluation of NV * T::kGroups groups starting at group grp;
// off holds the offsets of the first chunk when ready is true.
template <class T, int NV, int LC>
inline void evalUnit(uint8_t* dst, const uint8_t* coeffs, int blocks, const uint8_t* groups, uint16_t* off,
                     bool ready)
{
    using V = typename T::V;
    Unit<T, NV> u;
    u.start(groups);
    alignas(32) V planes[kChunkBlocks][NV][2];
    for (int b0 = 0; b0 < blocks; b0 += kChunkBlocks) {
        const int nb = std::min(kChunkBlocks, blocks - b0);
        if (!(ready && b0 == 0)) splitOffsets(off, coeffs + 16 * b0, nb);
        u.powers(planes, nb, b0 == 0);
        u.template firstLevel<LC>(off, planes, nb);
    }
    u.finish(dst, groups);
}

// ---- points in geometric progression (gf256EvalGeometric) ----
//
// The coefficients in 17 blocks of 15, c_(15b + l); per distinct gamma_d
// (d < 17) and block b one product of the block by the constant gamma_d^b,
// the block's nibble planes as the controls and gamma_d^b's kTowerSplit
// entry as the tables: a[d][l] = A_l(gamma_d). Then seq[l][x] =
// a[x mod 17][l] (two transposes), so the 15 rows of a group of 16 points
// j = 16 g + i, a[j mod 17][l], are 16 bytes of seq[l] from 16 g mod 17.

inline constexpr int kGeoPeriod = 17;

struct GeoWork {
    alignas(32) uint16_t off[17][32];  // off[b][d] = 32 gamma_d^b (d < 17)
    alignas(32) uint8_t a[17][16];     // a[d][l] = A_l(gamma_d), l < 15
    alignas(32) uint8_t seq[16][32];   // seq[l][x] = a[x mod 17][l], x < 32
    alignas(16) uint8_t last[16];      // the last block's coefficients, zero past count
};

// Block b (lanes 0 .. 14 the coefficients 15 b + l; lane 15 is not used):
// the blocks before the last read in place (they lie inside the count
// bytes), the last one from a zeroed copy.
inline int geoBlocks(GeoWork& w, const uint8_t* coeffs, int count)
{
    const int nb = (count + 14) / 15;
    std::memset(w.last, 0, sizeof w.last);
    std::memcpy(w.last, coeffs + 15 * (nb - 1), static_cast<std::size_t>(count - 15 * (nb - 1)));
    return nb;
}
inline __m128i geoBlock(const GeoWork& w, const uint8_t* coeffs, int nb, int b)
{
    return b == nb - 1 ? sse41::loadA(w.last) : sse41::loadU(coeffs + 15 * b);
}

// off[b][d] = 32 gamma_d^b, gamma_d = p_d^15, as two vectors side by side
// (independent chains): p_0 .. p_15, and p_16 (group 1's first point; not
// needed with one group) in every lane. The points come back from their log
// rows (exp16 of a log, 0 from the zero marker), p^15 = p^12 p^3 on nibble
// planes, and the powers of the gammas are nibble planes too (even powers
// squares, odd ones a product by the gammas).
__attribute__((always_inline)) inline void geoOffsets(GeoWork& w, const uint8_t* groups, int ngroups)
{
    using T = V128;
    using V = __m128i;
    const Gf16Tables& g = kGf16Tables;
    const V mask = T::set1(15);
    const V log16 = T::row(g.log16), exp16 = T::row(g.exp16);
    const V sq = T::row(kSquareRows.sq), sq9 = T::row(kSquareRows.sq9);
    auto square = [&](V& l, V& h) {
        const V hl = h;
        l = bxor(shuf(sq, l), shuf(sq9, hl));
        h = shuf(sq, hl);
    };
    // With the three-operand (VEX) encoding the second vector's chain is
    // nearly free; in the two-operand SSE encoding its registers spill, and
    // p_16's powers are scalar products instead.
#if defined(__AVX__)
    constexpr int kVectors = 2;
#else
    constexpr int kVectors = 1;
#endif
    V r1[kVectors][4];
    for (int k = 0; k < 4; ++k) {
        r1[0][k] = T::groupRows(groups, k);
        // p_16 in every lane (the zero point with one group).
        if (kVectors > 1)
            r1[kVectors - 1][k] = ngroups > 1 ? shuf(T::groupRows(groups + 64, k), T::zero()) : T::set1(kLog16Zero);
    }
    V lg[kVectors], hg[kVectors], rows[kVectors][4];
    for (int v = 0; v < kVectors; ++v) {
        V l3 = shuf(exp16, r1[v][0]), h3 = shuf(exp16, r1[v][1]);
        square(l3, h3);
        mulByPoints(l3, h3, r1[v], log16, exp16, mask); // p^3
        V r3[4];
        pointRowsPlanes<T>(r3, l3, h3);
        lg[v] = l3;
        hg[v] = h3;
        square(lg[v], hg[v]);
        square(lg[v], hg[v]);
        mulByPoints(lg[v], hg[v], r3, log16, exp16, mask); // p^15
        pointRowsPlanes<T>(rows[v], lg[v], hg[v]);
    }
    V pl[kGeoPeriod][kVectors], ph[kGeoPeriod][kVectors];
    for (int v = 0; v < kVectors; ++v) {
        pl[0][v] = T::set1(1);
        ph[0][v] = T::zero();
        pl[1][v] = lg[v];
        ph[1][v] = hg[v];
    }
#pragma GCC unroll 17
    for (int b = 2; b < kGeoPeriod; ++b)
        for (int v = 0; v < kVectors; ++v) {
            if (b % 2 == 0) {
                pl[b][v] = pl[b / 2][v];
                ph[b][v] = ph[b / 2][v];
                square(pl[b][v], ph[b][v]);
            } else {
                pl[b][v] = pl[b - 1][v];
                ph[b][v] = ph[b - 1][v];
                mulByPoints(pl[b][v], ph[b][v], rows[v], log16, exp16, mask);
            }
        }
#pragma GCC unroll 17
    for (int b = 0; b < kGeoPeriod; ++b) {
        const V p = bor(sll4(ph[b][0]), pl[b][0]);
        _mm_store_si128(reinterpret_cast<__m128i*>(w.off[b]), _mm_slli_epi16(_mm_cvtepu8_epi16(p), 5));
        _mm_store_si128(reinterpret_cast<__m128i*>(w.off[b] + 8),
                        _mm_slli_epi16(_mm_cvtepu8_epi16(_mm_srli_si128(p, 8)), 5));
        if (kVectors > 1) {
            const V p16 = bor(sll4(ph[b][kVectors - 1]), pl[b][kVectors - 1]);
            _mm_store_si128(reinterpret_cast<__m128i*>(w.off[b] + 16), _mm_slli_epi16(_mm_cvtepu8_epi16(p16), 5));
        }
    }
    if (kVectors == 1) {
        // gamma_16^b = exp(15 b log p_16) with the tower's own exp/log tables:
        // independent look-ups, no chain of products.
        uint8_t p16 = 0;
        if (ngroups > 1) {
            const uint8_t lo = groups[64], hi = groups[64 + 16];
            p16 = static_cast<uint8_t>(((hi & 0x80) ? 0 : g.exp16[hi & 15u]) << 4 |
                                       ((lo & 0x80) ? 0 : g.exp16[lo & 15u]));
        }
        const TowerExpLog& el = kTowerExpLog;
        const unsigned step = (15u * el.log[p16]) % 255u;
        unsigned e = 0;
        w.off[0][16] = 32;
        for (int b = 1; b < kGeoPeriod; ++b) {
            e += step;
            if (e >= 255) e -= 255;
            w.off[b][16] = static_cast<uint16_t>(p16 == 0 ? 0 : 32 * el.exp[e]);
        }
    }
}

// seq from a, both halves of every row by two 16 x 16 transposes: rows
// a[0..15] give x < 16, rows a[16], a[0..14] give x = 16 .. 31.
template <class T>
inline void geoSeq(GeoWork& w);

template <>
inline void geoSeq<V128>(GeoWork& w)
{
    // One transpose; the second half of row l is the first shifted up one
    // lane with a[16][l] in lane 0.
    __m128i u[16];
    for (int i = 0; i < 16; ++i) u[i] = sse41::loadA(w.a[i]);
    transpose16(u);
    const __m128i a16 = sse41::loadA(w.a[16]);
    const __m128i lane0 = _mm_setr_epi8(0, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128,
                                        -128, -128, -128);
    for (int l = 0; l < 16; ++l) {
        sse41::storeA(w.seq[l], u[l]);
        const __m128i first = _mm_shuffle_epi8(a16, _mm_or_si128(lane0, _mm_cvtsi32_si128(l)));
        sse41::storeA(w.seq[l] + 16, _mm_or_si128(_mm_slli_si128(u[l], 1), first));
    }
}

#if defined(__AVX2__)
template <>
inline void geoSeq<V256>(GeoWork& w)
{
    __m256i u[16];
    for (int i = 0; i < 16; ++i) u[i] = V256::loadPair(w.a[i], w.a[(i + 16) % kGeoPeriod]);
    transpose16(u);
    for (int l = 0; l < 16; ++l) _mm256_store_si256(reinterpret_cast<__m256i*>(w.seq[l]), u[l]);
}
#endif

// The second level at T::kGroups groups from group grp: S = sum_(l < 15)
// p^l a[j mod 17][l] as two Horner chains in p^2 (even and odd l) joined by
// one product by p; p's planes come back from its log rows (exp16 of a log,
// 0 from the zero marker).
template <class T>
inline void geoFinish(uint8_t* dst, const GeoWork& w, const uint8_t* groups, int grp)
{
    using V = typename T::V;
    const Gf16Tables& g = kGf16Tables;
    const V mask = T::set1(15);
    const V log16 = T::row(g.log16), exp16 = T::row(g.exp16);
    const V sq = T::row(kSquareRows.sq), sq9 = T::row(kSquareRows.sq9);
    const uint8_t* gr = groups + 64 * grp;
    V r1[4], r2[4];
    for (int k = 0; k < 4; ++k) r1[k] = T::groupRows(gr, k);
    const V lp = shuf(exp16, r1[0]), hp = shuf(exp16, r1[1]);
    pointRowsPlanes<T>(r2, bxor(shuf(sq, lp), shuf(sq9, hp)), shuf(sq, hp));
    const int o0 = (16 * grp) % kGeoPeriod, o1 = (16 * grp + 16) % kGeoPeriod;
    auto row = [&](int l) { return T::loadPair(w.seq[l] + o0, w.seq[l] + o1); };
    V u = row(14);
    V el = band(u, mask), eh = band(srl4(u), mask);
    u = row(13);
    V ol = band(u, mask), oh = band(srl4(u), mask);
    for (int m = 6; m >= 0; --m) {
        mulByPoints(el, eh, r2, log16, exp16, mask);
        u = row(2 * m);
        el = bxor(el, band(u, mask));
        eh = bxor(eh, band(srl4(u), mask));
        if (m == 6) continue;
        mulByPoints(ol, oh, r2, log16, exp16, mask);
        u = row(2 * m + 1);
        ol = bxor(ol, band(u, mask));
        oh = bxor(oh, band(srl4(u), mask));
    }
    mulByPoints(ol, oh, r1, log16, exp16, mask);
    T::storeU(dst + 16 * grp, bor(sll4(bxor(eh, oh)), bxor(el, ol)));
}

// ---- the root values at all 256 points VE[16 q + l] = g^(16 q + l) ----
//
//   L(g^(16q + l)) = sum_i V_i[l] gamma_q^i,  V_i[l] = L_i g^(il),  gamma_q = g^(16q).
// Each V_i is split into its nibble planes once and serves all 16 q; the
// factor gamma_q^i is a constant whose split tables are row
// (i log gamma_q mod 255) of kTowerSplitByLog, so the rows of a q follow
// each other by a fixed stride and no power is formed or looked up.

// planes[32 i .. 32 i + 31] = (low | high nibble plane) of V_i and off[i]
// the offsets of gamma_q^i's rows in kTowerSplitByLog, 1 <= i < count. With
// g^i = exp[m_i] (m_i = i log g mod 255) both are row m_i of kTowerPowerRows:
// its nibble planes of g^(il) are the controls of the product by L_i, its
// offsets those of (g^(16 i))^q = gamma_q^i.
// Returns sum_i V_i, the values at the first 16 points (gamma_0 = 1).
inline __m128i rootRows(uint8_t* planes, const uint16_t** off, const uint8_t* coeffs, int count, const uint8_t* ve)
{
    using namespace sse41;
    const __m128i mask = _mm_set1_epi8(15);
    const unsigned step = kTowerExpLog.log[ve[1]];
    unsigned m = 0;
    __m128i sum = _mm_set1_epi8(static_cast<char>(coeffs[0]));
    for (int i = 1; i < count; ++i) {
        m += step;
        if (m >= 255) m -= 255;
        const TowerPowerRow& r = kTowerPowerRows[m];
        const Split t = splitOf(coeffs[i]);
        const __m128i p = _mm_xor_si128(_mm_shuffle_epi8(t.lo, loadA(r.lo)), _mm_shuffle_epi8(t.hi, loadA(r.hi)));
        storeA(planes + 32 * i, _mm_and_si128(p, mask));
        storeA(planes + 32 * i + 16, _mm_and_si128(_mm_srli_epi16(p, 4), mask));
        off[i] = r.off;
        sum = _mm_xor_si128(sum, p);
    }
    return sum;
}

} // namespace

} // namespace rvkec::two_level
