// SPDX-License-Identifier: MIT
// The GF(16) look-up rows and the tower-field table, generated at build time.
//
// For each irreducible binary polynomial P of degree 8 (non-primitive ones
// first, then primitive ones, each group ascending): alpha is the element
// field construction picks (x when P is primitive, else the smallest element
// of order 255); its minimal polynomial over GF(2) is the product of
// (X + alpha^(2^i)) for i < 8; the vector generator g is the numerically
// smallest root of that polynomial in the tower field. phi(alpha^i) = g^i is
// then a field isomorphism, and every block follows from it:
//   to-vector row k   = phi(x^k)         = g^log(x^k)
//   from-vector row k = phi^-1(1 << k)   = alpha^VL(1 << k)
//   VE[i] = g^i (VE[255] = 1), VL its inverse (VL[0] = 0xFF).
#include "rs/gf256/tables/tower_field.h"

#include <bit>
#include <cstddef>
#include <utility>

namespace rvkec {

namespace {

// ---- GF(16) rows ----

constexpr Gf16Tables makeGf16Tables()
{
    Gf16Tables t{};
    for (int i = 0; i < 16; ++i) t.mask[i] = 0x0F;
    uint8_t v = 1;
    for (int i = 0; i < 15; ++i) {
        t.exp16[i] = v;
        t.log16[v] = static_cast<uint8_t>(i);
        v = gf16Mul(v, 2);
    }
    t.exp16[15] = 1;
    t.log16[0] = kLog16Zero;
    for (unsigned a = 0; a < 16; ++a)
        for (unsigned b = 0; b < 16; ++b) t.mul16[a][b] = gf16Mul(a, b);
    return t;
}

// ---- binary polynomials ----

constexpr int degreeOf(uint32_t v) { return v ? 31 - std::countl_zero(v) : -1; }

constexpr uint32_t binaryMod(uint32_t a, uint32_t d)
{
    const int dd = degreeOf(d);
    while (a && degreeOf(a) >= dd) a ^= d << (degreeOf(a) - dd);
    return a;
}

// No factor of degree 1..4.
constexpr bool irreducible8(uint32_t p)
{
    for (uint32_t d = 2; d < 32; ++d)
        if (binaryMod(p, d) == 0) return false;
    return true;
}

constexpr bool primitive8(uint32_t p) { return isGenerator(2, p, 8); }

constexpr std::array<uint32_t, kTowerFieldCount> tablePolys()
{
    std::array<uint32_t, kTowerFieldCount> out{};
    std::size_t n = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t p = 0x100; p < 0x200; ++p)
            if (irreducible8(p) && primitive8(p) == (pass == 1)) out[n++] = p;
    return out;
}

// ---- one entry ----

struct EntryBlocks {
    alignas(16) uint8_t toVector[128];
    alignas(16) uint8_t fromVector[128];
    alignas(16) uint8_t vectorExp[256];
    alignas(16) uint8_t vectorLog[256];
    uint32_t poly;
    uint8_t generator;
    uint8_t vectorGenerator;
    bool minimalIsBinary; // sanity of the construction, checked below
};

constexpr EntryBlocks makeBlocks(uint32_t poly)
{
    EntryBlocks t{};
    t.poly = poly;
    const uint8_t alpha = chooseAlpha(poly, 8, primitive8(poly));
    t.generator = alpha;

    uint8_t fexp[256]{};
    uint8_t flog[256]{};
    fexp[0] = 1;
    for (int i = 1; i < 255; ++i) fexp[i] = bitSerialMul(fexp[i - 1], alpha, poly, 8);
    for (int i = 0; i < 255; ++i) flog[fexp[i]] = static_cast<uint8_t>(i);

    // Minimal polynomial of alpha: the product of X + alpha^(2^i), i < 8.
    uint8_t m[9]{1};
    uint8_t conj = alpha;
    for (int deg = 0; deg < 8; ++deg) {
        for (int j = deg + 1; j > 0; --j) m[j] = static_cast<uint8_t>(m[j - 1] ^ bitSerialMul(m[j], conj, poly, 8));
        m[0] = bitSerialMul(m[0], conj, poly, 8);
        conj = bitSerialMul(conj, conj, poly, 8);
    }
    t.minimalIsBinary = true;
    for (uint8_t c : m) t.minimalIsBinary = t.minimalIsBinary && c <= 1;

    // Its smallest root in the tower field.
    for (unsigned g = 1; g < 256 && t.vectorGenerator == 0; ++g) {
        uint8_t acc = 0;
        for (int j = 8; j >= 0; --j) acc = static_cast<uint8_t>(towerMul(acc, static_cast<uint8_t>(g)) ^ m[j]);
        if (acc == 0) t.vectorGenerator = static_cast<uint8_t>(g);
    }

    uint8_t v = 1;
    for (int i = 0; i < 255; ++i) {
        t.vectorExp[i] = v;
        t.vectorLog[v] = static_cast<uint8_t>(i);
        v = towerMul(v, t.vectorGenerator);
    }
    t.vectorExp[255] = 1;
    t.vectorLog[0] = 0xFF;

    for (int k = 0; k < 8; ++k) {
        const uint8_t to = t.vectorExp[flog[1u << k]];
        const uint8_t from = fexp[t.vectorLog[1u << k]];
        for (int lane = 0; lane < 16; ++lane) {
            t.toVector[16 * k + lane] = to;
            t.fromVector[16 * k + lane] = from;
        }
    }
    return t;
}

// Each entry is a constant of its own, so that no single constant
// evaluation has to build the whole table (compilers bound the work of one).
constexpr std::array<uint32_t, kTowerFieldCount> kTablePolys = tablePolys();

template <std::size_t I>
constexpr EntryBlocks kEntryBlocks = makeBlocks(kTablePolys[I]);

template <std::size_t... I>
constexpr std::array<EntryBlocks, kTowerFieldCount> gatherBlocks(std::index_sequence<I...>)
{
    return {{kEntryBlocks<I>...}};
}

constexpr std::array<EntryBlocks, kTowerFieldCount> kBlocks = gatherBlocks(std::make_index_sequence<kTowerFieldCount>{});

template <std::size_t... I>
constexpr std::array<TowerFieldEntry, kTowerFieldCount> makeEntries(std::index_sequence<I...>)
{
    return {{TowerFieldEntry{kBlocks[I].poly, kBlocks[I].generator, kBlocks[I].vectorGenerator, kBlocks[I].toVector,
                             kBlocks[I].fromVector, kBlocks[I].vectorExp, kBlocks[I].vectorLog}...}};
}

// ---- build-time checks against the published values ----

template <std::size_t N>
constexpr bool bytesAre(const uint8_t* got, const uint8_t (&want)[N], std::size_t stride = 1)
{
    for (std::size_t i = 0; i < N; ++i)
        if (got[i * stride] != want[i]) return false;
    return true;
}

struct EntryRow {
    uint32_t poly;
    uint8_t generator;
    uint8_t vectorGenerator;
};

constexpr EntryRow kPublishedRows[kTowerFieldCount] = {
    {0x11B, 0x03, 0x2D}, {0x139, 0x03, 0x20}, {0x13F, 0x03, 0x61}, {0x177, 0x03, 0x24}, {0x17B, 0x09, 0x93},
    {0x18B, 0x06, 0x20}, {0x19F, 0x03, 0x94}, {0x1A3, 0x03, 0x84}, {0x1B1, 0x06, 0x29}, {0x1BD, 0x07, 0x24},
    {0x1D7, 0x07, 0x24}, {0x1DD, 0x06, 0x29}, {0x1F3, 0x06, 0x20}, {0x1F9, 0x03, 0x93}, {0x11D, 0x02, 0x2D},
    {0x12B, 0x02, 0x61}, {0x12D, 0x02, 0x20}, {0x14D, 0x02, 0x29}, {0x15F, 0x02, 0x28}, {0x163, 0x02, 0x63},
    {0x165, 0x02, 0x62}, {0x169, 0x02, 0x10}, {0x171, 0x02, 0x24}, {0x187, 0x02, 0x93}, {0x18D, 0x02, 0x87},
    {0x1A9, 0x02, 0x97}, {0x1C3, 0x02, 0x96}, {0x1CF, 0x02, 0x84}, {0x1E7, 0x02, 0x94}, {0x1F5, 0x02, 0x86},
};

constexpr bool rowsArePublished()
{
    for (int i = 0; i < kTowerFieldCount; ++i) {
        const EntryBlocks& b = kBlocks[static_cast<std::size_t>(i)];
        const EntryRow& r = kPublishedRows[i];
        if (b.poly != r.poly || b.generator != r.generator || b.vectorGenerator != r.vectorGenerator) return false;
        if (!b.minimalIsBinary) return false;
    }
    return true;
}

static_assert(rowsArePublished());
// 0x11D (entry 15) and 0x11B (entry 1): one byte of each 16-byte row.
static_assert(bytesAre(kBlocks[14].toVector, {0x01, 0x2D, 0x4C, 0x27, 0x37, 0xC6, 0x44, 0x15}, 16));
static_assert(bytesAre(kBlocks[14].fromVector, {0x01, 0x4E, 0x99, 0x44, 0x18, 0xDE, 0xD9, 0x2E}, 16));
static_assert(bytesAre(kBlocks[0].toVector, {0x01, 0x2C, 0x4D, 0x47, 0x36, 0xDD, 0x3E, 0xE7}, 16));
static_assert(bytesAre(kBlocks[0].fromVector, {0x01, 0x5C, 0xE0, 0x50, 0x1E, 0xB2, 0xB5, 0x3A}, 16));
static_assert(bytesAre(kBlocks[14].vectorExp, {0x01, 0x2D, 0x4C, 0x27, 0x37, 0xC6, 0x44, 0x15}));
static_assert(bytesAre(kBlocks[0].vectorExp, {0x01, 0x2D, 0x4C, 0x27, 0x37, 0xC6, 0x44, 0x15}));
static_assert(bytesAre(kBlocks[14].vectorLog, {0xFF, 0x00, 0x22, 0x88, 0x44, 0x11, 0xAA, 0x55}));
static_assert(bytesAre(kBlocks[0].vectorLog, {0xFF, 0x00, 0x22, 0x88, 0x44, 0x11, 0xAA, 0x55}));
static_assert(kBlocks[14].vectorExp[254] == 0x53 && kBlocks[14].vectorExp[255] == 0x01);
static_assert(kBlocks[0].vectorExp[254] == 0x53 && kBlocks[0].vectorExp[255] == 0x01);

} // namespace

constexpr Gf16Tables kGf16Tables = makeGf16Tables();

constexpr std::array<TowerFieldEntry, kTowerFieldCount> kTowerFieldTable =
    makeEntries(std::make_index_sequence<kTowerFieldCount>{});

static_assert(bytesAre(kGf16Tables.log16, {0xC0, 0x00, 0x01, 0x04, 0x02, 0x08, 0x05, 0x0A, 0x03, 0x0E, 0x09, 0x07,
                                           0x06, 0x0D, 0x0B, 0x0C}));
static_assert(bytesAre(kGf16Tables.exp16, {0x01, 0x02, 0x04, 0x08, 0x03, 0x06, 0x0C, 0x0B, 0x05, 0x0A, 0x07, 0x0E,
                                           0x0F, 0x0D, 0x09, 0x01}));
static_assert(bytesAre(kGf16Tables.mul16[2], {0x00, 0x02, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x03, 0x01, 0x07, 0x05,
                                              0x0B, 0x09, 0x0F, 0x0D}));
static_assert(bytesAre(kGf16Tables.mul16[1], {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
static_assert(sizeof(Gf16Tables) == 20 * 16);

const TowerFieldEntry* FindTowerField(uint32_t poly)
{
    for (const TowerFieldEntry& e : kTowerFieldTable)
        if (e.poly == poly) return &e;
    return nullptr;
}

} // namespace rvkec
