// Portable twin of the two-level evaluation (two_level.h): per point a
// Horner pass in gamma over the blocks, then the short pass in the point,
// lane by lane with the split tables of kTowerSplit. The vector versions sum
// the same A_l(gamma) in another order; every value is exact, so the bytes
// agree.
#include <cstring>

#include "rs/vector/kernels.h"
#include "rs/vector/tower_field.h"
#include "rs/vector/tower_split.h"
#include "rs/vector/two_level.h"
#include "rs/vector/ref_ops.h"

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

void VecRootValues_ref(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* pointTables,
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

void VecEvalTwoLevel_ref(uint8_t* dst, const uint8_t* coeffs, int blocks, const uint8_t* gammas,
                         const uint8_t* groups, int ngroups)
{
    for (int grp = 0; grp < ngroups; ++grp) {
        uint8_t a[16][16]; // a[j][l] = A_l(gamma_j)
        for (int j = 0; j < 16; ++j) {
            const TowerSplit& t = splitOf(gammas[16 * grp + j]);
            std::memcpy(a[j], coeffs + 16 * (blocks - 1), 16);
            for (int q = blocks - 2; q >= 0; --q)
                for (int l = 0; l < 16; ++l)
                    a[j][l] = static_cast<uint8_t>(t.lo[a[j][l] & 15] ^ t.hi[a[j][l] >> 4] ^ coeffs[16 * q + l]);
        }
        // Horner in p_j over l = 15 .. 0, nibble by nibble in the log rows.
        const uint8_t* rows = groups + 64 * grp;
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

} // namespace rvkec
