// SPDX-License-Identifier: MIT
// Portable twin of the two-level evaluation (two_level.h): per point a
// Horner pass in gamma over the blocks, then the short pass in the point,
// lane by lane with the split tables of kTowerSplit. The vector versions sum
// the same A_l(gamma) in another order; every value is exact, so the bytes
// agree.
#include <cstring>

#include "rs/gf256/kernels/kernels.h"
#include "rs/gf256/kernels/nibble_map.h"
#include "rs/gf256/kernels/ops_portable.h"
#include "rs/gf256/kernels/two_level.h"
#include "rs/gf256/tables/tower_field.h"
#include "rs/gf256/tables/tower_split.h"

namespace rvkec {

namespace {

using portable::shuffle;
using portable::logSum;

// The split tables of multiplication by a fixed c: c t = lo[t & 15] ^ hi[t >> 4].
inline const TowerSplit& splitOf(uint8_t c) { return kTowerSplit[c]; }

// Lane j of a product by the points of one point-table group, in place on
// the nibbles (al, ah).
inline void mulByPoint(uint8_t& al, uint8_t& ah, const uint8_t* rows, int j)
{
    const Gf16Tables& g = kGf16Tables;
    const uint8_t la = shuffle(g.log16, al), lh = shuffle(g.log16, ah);
    const uint8_t nl = shuffle(g.exp16, logSum(la, rows[j])) ^ shuffle(g.exp16, logSum(lh, rows[32 + j]));
    const uint8_t nh = shuffle(g.exp16, logSum(la, rows[16 + j])) ^ shuffle(g.exp16, logSum(lh, rows[48 + j]));
    al = nl;
    ah = nh;
}

} // namespace

void gf256RootValues_portable(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* pointTables,
                       const uint8_t* ve)
{
    uint8_t v[256][16]; // v[i][l] = coeffs[i] g^(il)
    uint8_t wl[16], wh[16];
    for (int l = 0; l < 16; ++l) {
        wl[l] = 1;
        wh[l] = 0;
    }
    for (int i = 0; i < count; ++i) {
        const TowerSplit& t = splitOf(coeffs[i]);
        for (int l = 0; l < 16; ++l) {
            const uint8_t w = static_cast<uint8_t>(wh[l] << 4 | wl[l]);
            v[i][l] = t.lo[w & 15] ^ t.hi[w >> 4];
            mulByPoint(wl[l], wh[l], pointTables, l);
        }
    }
    for (int q = 0; q < 16; ++q) {
        const TowerSplit& t = splitOf(ve[16 * q]);
        for (int l = 0; l < 16; ++l) {
            uint8_t acc = v[count - 1][l];
            for (int i = count - 2; i >= 0; --i) acc = static_cast<uint8_t>(t.lo[acc & 15] ^ t.hi[acc >> 4] ^ v[i][l]);
            dst[16 * q + l] = acc;
        }
    }
}

void gf256EvalTwoLevel_portable(uint8_t* dst, const uint8_t* coeffs, int blocks, const uint8_t* groups, int ngroups)
{
    const Gf16Tables& g = kGf16Tables;
    for (int grp = 0; grp < ngroups; ++grp) {
        const uint8_t* rows = groups + 64 * grp;
        uint8_t a[16][16]; // a[j][l] = A_l(gamma_j)
        for (int j = 0; j < 16; ++j) {
            // gamma = p^16, the point from its log rows.
            const uint8_t p = static_cast<uint8_t>(shuffle(g.exp16, rows[16 + j]) << 4 | shuffle(g.exp16, rows[j]));
            const TowerSplit& t = splitOf(kTowerPow16.t[p & 15] ^ kTowerPow16.t[16 + (p >> 4)]);
            std::memcpy(a[j], coeffs + 16 * (blocks - 1), 16);
            for (int q = blocks - 2; q >= 0; --q)
                for (int l = 0; l < 16; ++l)
                    a[j][l] = static_cast<uint8_t>(t.lo[a[j][l] & 15] ^ t.hi[a[j][l] >> 4] ^ coeffs[16 * q + l]);
        }
        // Horner in p_j over l = 15 .. 0, nibble by nibble in the log rows.
        for (int j = 0; j < 16; ++j) {
            uint8_t al = a[j][15] & 15u, ah = a[j][15] >> 4;
            for (int l = 14; l >= 0; --l) {
                mulByPoint(al, ah, rows, j);
                al ^= a[j][l] & 15u;
                ah ^= a[j][l] >> 4;
            }
            dst[16 * grp + j] = static_cast<uint8_t>(ah << 4 | al);
        }
    }
}

void gf256EvalGeometric_portable(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* groups, int ngroups)
{
    constexpr int kPeriod = 17, kLanes = 15;
    const Gf16Tables& g = kGf16Tables;
    // gamma_d = p_d^15, the points from their log rows (p_16: group 1's first).
    uint8_t gamma15[kPeriod] = {};
    for (int d = 0; d < kPeriod && d < 16 * ngroups; ++d) {
        const uint8_t* rows = groups + 64 * (d / 16);
        const int j = d % 16;
        const uint8_t p = static_cast<uint8_t>(shuffle(g.exp16, rows[16 + j]) << 4 | shuffle(g.exp16, rows[j]));
        uint8_t x = 1;
        for (int e = 0; e < 15; ++e) x = static_cast<uint8_t>(splitOf(x).lo[p & 15] ^ splitOf(x).hi[p >> 4]);
        gamma15[d] = x;
    }
    uint8_t c[kPeriod * kLanes] = {};
    std::memcpy(c, coeffs, static_cast<std::size_t>(count));
    uint8_t a[kPeriod][kLanes]; // a[d][l] = A_l(gamma_d)
    for (int d = 0; d < kPeriod; ++d) {
        std::memset(a[d], 0, kLanes);
        uint8_t pw = 1; // gamma_d^b
        for (int b = 0; b < kPeriod; ++b) {
            const TowerSplit& t = splitOf(pw);
            for (int l = 0; l < kLanes; ++l) {
                const uint8_t v = c[kLanes * b + l];
                a[d][l] ^= static_cast<uint8_t>(t.lo[v & 15] ^ t.hi[v >> 4]);
            }
            const TowerSplit& gd = splitOf(gamma15[d]);
            pw = static_cast<uint8_t>(gd.lo[pw & 15] ^ gd.hi[pw >> 4]);
        }
    }
    for (int grp = 0; grp < ngroups; ++grp) {
        const uint8_t* rows = groups + 64 * grp;
        for (int j = 0; j < 16; ++j) {
            const uint8_t* u = a[(16 * grp + j) % kPeriod];
            uint8_t al = u[kLanes - 1] & 15u, ah = u[kLanes - 1] >> 4;
            for (int l = kLanes - 2; l >= 0; --l) {
                mulByPoint(al, ah, rows, j);
                al ^= u[l] & 15u;
                ah ^= u[l] >> 4;
            }
            dst[16 * grp + j] = static_cast<uint8_t>(ah << 4 | al);
        }
    }
}

} // namespace rvkec
