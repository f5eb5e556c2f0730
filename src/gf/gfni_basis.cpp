// SPDX-License-Identifier: MIT
// The table of gfni_basis.h: for every irreducible polynomial of degree 8,
// the bit matrices of the isomorphism onto the field of 0x11B and back,
// computed at build time.
#include "gf/gfni_basis.h"

namespace rvkec {

namespace {

constexpr uint8_t gfniPow(uint8_t a, unsigned e)
{
    uint8_t r = 1;
    for (; e; e >>= 1) {
        if (e & 1u) r = gfniMul(r, a);
        a = gfniMul(a, a);
    }
    return r;
}

// P(rho) in the field of 0x11B, P = x^8 + low.
constexpr uint8_t evalAt(unsigned low, uint8_t rho)
{
    uint8_t acc = 1; // the x^8 term, Horner from the top
    for (int i = 7; i >= 0; --i) acc = static_cast<uint8_t>(gfniMul(acc, rho) ^ ((low >> i) & 1u));
    return acc;
}

constexpr GfniMaps mapsOf(unsigned low)
{
    if ((low & 1u) == 0) return {0, 0}; // divisible by x
    for (unsigned r = 2; r < 256; ++r) {
        const auto rho = static_cast<uint8_t>(r);
        if (gfniPow(rho, 16) == rho) continue; // in GF(16): not a generator of the whole field
        if (evalAt(low, rho) != 0) continue;
        uint8_t images[8] = {};
        uint8_t p = 1;
        for (int k = 0; k < 8; ++k, p = gfniMul(p, rho)) images[k] = p;
        const uint64_t to = affineOfImages(images);
        return {to, inverseAffine(to)};
    }
    return {0, 0};
}

constexpr std::array<GfniMaps, 256> buildMaps()
{
    std::array<GfniMaps, 256> t{};
    for (unsigned low = 0; low < 256; ++low) t[low] = mapsOf(low);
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
    for (unsigned a = 0; a < 256; a += 7)
        for (unsigned b = 0; b < 256; b += 13) {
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
