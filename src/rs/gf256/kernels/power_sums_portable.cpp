// SPDX-License-Identifier: MIT
// Portable twin of the power sums (power_sums.h), lane by lane.
#include <cstring>

#include "rs/gf256/kernels/ops_portable.h"
#include "rs/gf256/kernels/power_sums.h"
#include "rs/gf256/tables/tower_field.h"

namespace rvkec {

namespace {

using portable::shuffle;
using portable::logSum;

} // namespace

// Each term runs one chain: its state starts at t_i and is multiplied by x_i once per exponent,
// straight across block borders.
void gf256PowerSums_portable(uint8_t* dst, const uint8_t* t, const uint8_t* x, const uint8_t* groups, int ngroups, int jblocks)
{
    (void)x; // the log rows carry the points
    const Gf16Tables& g = kGf16Tables;
    // The sums build up by XOR from zero; since this clears dst before t is read, the two must not
    // overlap.
    std::memset(dst, 0, static_cast<std::size_t>(16 * jblocks));
    for (int grp = 0; grp < ngroups; ++grp) {
        const uint8_t* rows = groups + 64 * grp;
        for (int i = 0; i < 16; ++i) {
            uint8_t al = t[16 * grp + i] & 15u, ah = t[16 * grp + i] >> 4;
            for (int j = 0; j < 16 * jblocks; ++j) {
                // Added before the multiply, so j = 0 takes t_i itself (x^0).
                dst[j] ^= static_cast<uint8_t>(ah << 4 | al);
                const uint8_t la = shuffle(g.log16, al), lh = shuffle(g.log16, ah);
                // As y^2 = y + 9, the product's low nibble is al xl + 9 ah xh, its high one al xh
                // + ah (xl + xh).
                const uint8_t nl = shuffle(g.exp16, logSum(la, rows[i])) ^ shuffle(g.exp16, logSum(lh, rows[32 + i]));
                const uint8_t nh =
                    shuffle(g.exp16, logSum(la, rows[16 + i])) ^ shuffle(g.exp16, logSum(lh, rows[48 + i]));
                al = nl;
                ah = nh;
            }
        }
    }
}

} // namespace rvkec
