// SPDX-License-Identifier: MIT
// The table of gfni_basis.h: for every irreducible polynomial of degree 8,
// the bit matrices of the isomorphism onto the field of 0x11B and back,
// computed at build time.
#include "gf/gfni_basis.h"

namespace rvkec {

namespace {

// Every element's powers 0 .. 8 in the field of 0x11B, and which elements
// lie in its subfield of 16 (rho^16 = rho).
struct Powers {
    uint8_t p[256][9];
    bool inGf16[256];
};

constexpr Powers buildPowers()
{
    Powers t{};
    for (unsigned r = 0; r < 256; ++r) {
        uint8_t v = 1;
        for (int k = 0; k <= 8; ++k, v = gfniMul(v, static_cast<uint8_t>(r))) t.p[r][k] = v;
        uint8_t s = static_cast<uint8_t>(r);
        for (int i = 0; i < 4; ++i) s = gfniMul(s, s);
        t.inGf16[r] = s == r;
    }
    return t;
}

constexpr GfniMaps mapsOf(unsigned low, const Powers& pw)
{
    // Divisible by x, or by x + 1 (an even number of terms).
    if ((low & 1u) == 0 || std::popcount(low) % 2 != 0) return {0, 0};
    for (unsigned r = 2; r < 256; ++r) {
        if (pw.inGf16[r]) continue; // its minimal polynomial has degree 4 at most
        uint8_t value = pw.p[r][8]; // P(rho), P = x^8 + low
        for (int k = 0; k < 8; ++k)
            if ((low >> k) & 1u) value ^= pw.p[r][k];
        if (value != 0) continue;
        // A root of degree 8: P is its minimal polynomial, so irreducible.
        return {affineOfImages(pw.p[r]), inverseOfImages(pw.p[r])};
    }
    return {0, 0};
}

constexpr std::array<GfniMaps, 256> buildMaps()
{
    const Powers pw = buildPowers();
    std::array<GfniMaps, 256> t{};
    for (unsigned low = 0; low < 256; ++low) t[low] = mapsOf(low, pw);
    return t;
}

} // namespace

constexpr std::array<GfniMaps, 256> kGfniMapsBuilt = buildMaps();
const std::array<GfniMaps, 256> kGfniMaps = kGfniMapsBuilt;

namespace {

constexpr int countIrreducible()
{
    int c = 0;
    for (const GfniMaps& m : kGfniMapsBuilt) c += m.toGfni != 0;
    return c;
}
// The 30 irreducible polynomials of degree 8, and no other.
static_assert(countIrreducible() == 30);
// 0x11B maps onto itself by the identity (its smallest root outside GF(16) is x).
static_assert(kGfniMapsBuilt[0x1B].toGfni == 0x0102040810204080ull);
// psi is multiplicative for 0x11D: psi(a b) = psi(a) psi(b).
constexpr bool multiplicative(uint32_t poly)
{
    const GfniMaps& m = kGfniMapsBuilt[poly & 0xFF];
    for (unsigned a = 1; a < 256; a += 23)
        for (unsigned b = 3; b < 256; b += 29) {
            const auto ab = bitSerialMul(a, b, poly, 8);
            if (applyAffine(m.toGfni, ab) !=
                gfniMul(applyAffine(m.toGfni, static_cast<uint8_t>(a)), applyAffine(m.toGfni, static_cast<uint8_t>(b))))
                return false;
            if (applyAffine(m.fromGfni, applyAffine(m.toGfni, ab)) != ab) return false;
        }
    return true;
}
static_assert(multiplicative(0x11D) && multiplicative(0x12B) && multiplicative(0x1F5));

} // namespace

} // namespace rvkec
