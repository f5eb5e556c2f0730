// Portable twin of the power sums (power_sums.h), lane by lane.
#include <cstring>

#include "rs/vector/power_sums.h"
#include "rs/vector/tower_field.h"

namespace rvkec {

namespace {

// A control byte with bit 7 set gives 0, as the x86 byte shuffle does.
inline uint8_t shuffle(const uint8_t* table, uint8_t control) { return (control & 0x80) ? 0 : table[control & 15]; }

// Adds two logarithms modulo 15 as far as shuffle can tell, since it looks only at the low four
// bits: 9 + 8 = 17 becomes 18, whose low bits are 2 = 17 - 15. A sum with bit 7 set counts as
// negative, is left alone and makes shuffle return 0.
inline uint8_t logSum(uint8_t a, uint8_t b)
{
    const uint8_t s = static_cast<uint8_t>(a + b);
    return static_cast<int8_t>(s) > 15 ? static_cast<uint8_t>(s + 1) : s;
}

} // namespace

void VecPowerSums_ref(uint8_t* dst, const uint8_t* t, const uint8_t* x, const uint8_t* groups, int ngroups, int jblocks)
{
    (void)x; // the log rows carry the points
    const Gf16Tables& g = kGf16Tables;
    std::memset(dst, 0, static_cast<std::size_t>(16 * jblocks));
    for (int grp = 0; grp < ngroups; ++grp) {
        const uint8_t* rows = groups + 64 * grp;
        for (int i = 0; i < 16; ++i) {
            uint8_t al = t[16 * grp + i] & 15u, ah = t[16 * grp + i] >> 4;
            for (int j = 0; j < 16 * jblocks; ++j) {
                // Added before the multiplication, so byte j takes the term times its point to the
                // power j, and byte 0 the term itself.
                dst[j] ^= static_cast<uint8_t>(ah << 4 | al);
                const uint8_t la = shuffle(g.log16, al), lh = shuffle(g.log16, ah);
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
