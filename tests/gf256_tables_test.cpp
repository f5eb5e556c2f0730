// SPDX-License-Identifier: MIT
// The GF(16) rows and the tower-field table: each entry's map is a field
// isomorphism onto the tower field, agrees with the field's own tables, and
// the decoder's built tables are the point tables of what they describe.
#include <gtest/gtest.h>

#include <vector>

#include "rs/gf256/context_tables.h"
#include "rs/gf256/kernels/kernels.h"
#include "rs/gf256/tables/tower_field.h"
#include "rs/gf256/tables/tower_split.h"
#include "support/test_support.h"
#include "support/gf256_fixture.h"

using rvkec::kGf16Tables;
using rvkec::kTowerFieldTable;
using rvkec::TowerFieldEntry;
using rvktest::FieldBlock;

namespace {

uint8_t applyRows(const uint8_t* block, uint8_t v)
{
    uint8_t acc = 0;
    for (int b = 0; b < 8; ++b)
        if (v & (1u << b)) acc ^= block[16 * b];
    return acc;
}

TEST(Gf16Tables, RowsAreTheFieldOf16)
{
    const auto& g = kGf16Tables;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(g.mask[i], 0x0F);
        EXPECT_EQ(g.zero[i], 0);
    }
    for (unsigned a = 0; a < 16; ++a)
        for (unsigned b = 0; b < 16; ++b) EXPECT_EQ(g.mul16[a][b], rvktest::slowMul(a, b, 0x13, 4)) << a << "*" << b;
    EXPECT_EQ(g.log16[0], 0xC0);
    EXPECT_EQ(g.exp16[15], 1);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(g.log16[g.exp16[i]], i);
    // z generates: the fifteen powers are distinct.
    std::vector<bool> seen(16, false);
    for (int i = 0; i < 15; ++i) {
        EXPECT_FALSE(seen[g.exp16[i]]);
        seen[g.exp16[i]] = true;
    }
    // y^2 + y + 9 has no root in GF(16), so the tower is a field.
    for (unsigned v = 0; v < 16; ++v) EXPECT_NE(g.mul16[v][v] ^ v ^ 9u, 0u) << v;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&g) % 16, 0u);
}

// The product rule of the tower, from GF(16) products alone:
// (h1 y + l1)(h2 y + l2) = (h1 h2 + h1 l2 + l1 h2) y + (9 h1 h2 + l1 l2).
uint8_t towerRule(unsigned a, unsigned b)
{
    const unsigned h1 = a >> 4, l1 = a & 15u, h2 = b >> 4, l2 = b & 15u;
    const unsigned hh = rvktest::slowMul(h1, h2, 0x13, 4);
    const unsigned hi = hh ^ rvktest::slowMul(h1, l2, 0x13, 4) ^ rvktest::slowMul(l1, h2, 0x13, 4);
    const unsigned lo = rvktest::slowMul(9, hh, 0x13, 4) ^ rvktest::slowMul(l1, l2, 0x13, 4);
    return static_cast<uint8_t>(hi << 4 | lo);
}

// Every split table gives every product, c t = lo[t & 15] ^ hi[t >> 4], and
// every entry sits at 32 c bytes on a 32-byte boundary (the kernels load an
// entry whole by its offset).
TEST(TowerSplit, GivesEveryProduct)
{
    const uint8_t* base = rvkec::towerSplitBase();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 32, 0u);
    for (unsigned c = 0; c < 256; ++c) {
        const rvkec::TowerSplit& s = rvkec::kTowerSplit[c];
        ASSERT_EQ(reinterpret_cast<const uint8_t*>(&s), base + 32 * c);
        for (unsigned t = 0; t < 256; ++t)
            ASSERT_EQ(s.lo[t & 15u] ^ s.hi[t >> 4], towerRule(c, t)) << c << " * " << t;
    }
}

// The tower's exp/log tables: exp runs through all 255 non-zero elements as
// the powers of one base (products by the tower rule), log inverts it.
TEST(TowerExpLog, PowersOfOneBaseAndTheirLogs)
{
    const rvkec::TowerExpLog& t = rvkec::kTowerExpLog;
    std::vector<bool> seen(256, false);
    EXPECT_EQ(t.exp[0], 1);
    EXPECT_EQ(t.exp[255], 1);
    for (int i = 0; i < 255; ++i) {
        EXPECT_NE(t.exp[i], 0) << i;
        EXPECT_FALSE(seen[t.exp[i]]) << i;
        seen[t.exp[i]] = true;
        EXPECT_EQ(t.log[t.exp[i]], i);
        if (i > 0) {
            EXPECT_EQ(t.exp[i], towerRule(t.exp[i - 1], t.exp[1])) << i;
        }
    }
}

TEST(TowerFieldTable, HoldsEveryIrreduciblePolynomialOfDegree8)
{
    const std::vector<uint32_t> irreducible = rvktest::irreduciblePolys(8);
    ASSERT_EQ(irreducible.size(), 30u);
    std::vector<uint32_t> want;
    for (int primitive = 0; primitive < 2; ++primitive)
        for (uint32_t p : irreducible)
            if (rvkec::isGenerator(2, p, 8) == (primitive == 1)) want.push_back(p);
    for (int i = 0; i < rvkec::kTowerFieldCount; ++i) {
        EXPECT_EQ(kTowerFieldTable[static_cast<size_t>(i)].poly, want[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(rvkec::FindTowerField(want[static_cast<size_t>(i)]), &kTowerFieldTable[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(kTowerFieldTable[14].poly, 0x11Du);
}

TEST(TowerFieldTable, FindsNothingElse)
{
    const std::vector<uint32_t> irreducible = rvktest::irreduciblePolys(8);
    for (uint32_t p = 0; p < 0x400; ++p) {
        const bool listed = std::find(irreducible.begin(), irreducible.end(), p) != irreducible.end();
        EXPECT_EQ(rvkec::FindTowerField(p) != nullptr, listed) << p;
    }
    EXPECT_EQ(rvkec::FindTowerField(0x11Du | 0x10000u), nullptr);
    EXPECT_EQ(rvkec::FindTowerField(0x13), nullptr);
}

// phi is a bijective, additive and multiplicative map that sends the field's
// alpha to the vector generator; from-vector is its inverse and VE/VL are
// phi(alpha^i) and their logs, which agree with the field's own log.
TEST(TowerFieldTable, EveryEntryIsAFieldIsomorphism)
{
    for (const TowerFieldEntry& e : kTowerFieldTable) {
        SCOPED_TRACE(e.poly);
        FieldBlock fb = FieldBlock::standard(8, e.poly);
        const rvkec::Field f = fb.view();
        EXPECT_EQ(e.generator, f.alpha);
        uint8_t phi[256];
        std::vector<bool> hit(256, false);
        for (unsigned v = 0; v < 256; ++v) {
            phi[v] = applyRows(e.toVector, static_cast<uint8_t>(v));
            EXPECT_FALSE(hit[phi[v]]) << v;
            hit[phi[v]] = true;
            EXPECT_EQ(applyRows(e.fromVector, phi[v]), v);
        }
        EXPECT_EQ(phi[f.alpha], e.vectorGenerator);
        bool multiplicative = true;
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned b = 0; b < 256; ++b)
                multiplicative = multiplicative &&
                                 phi[rvktest::slowMul(a, b, e.poly, 8)] == rvkec::towerMul(phi[a], phi[b]);
        EXPECT_TRUE(multiplicative);
        for (int i = 0; i < 255; ++i) {
            EXPECT_EQ(e.vectorExp[i], phi[f.exp[i]]) << i;
            EXPECT_EQ(e.vectorLog[e.vectorExp[i]], i);
        }
        EXPECT_EQ(e.vectorExp[255], 1);
        EXPECT_EQ(e.vectorLog[0], 0xFF);
        for (unsigned v = 1; v < 256; ++v) EXPECT_EQ(e.vectorLog[phi[v]], f.log[v]) << v;
        // The vector generator is the smallest tower root of alpha's minimal
        // polynomial: the smallest of the conjugates phi(alpha^(2^i)).
        uint8_t smallest = 255;
        for (int i = 0; i < 8; ++i) smallest = std::min(smallest, e.vectorExp[(1 << i) % 255]);
        EXPECT_EQ(e.vectorGenerator, smallest);
        for (const uint8_t* blk : {e.toVector, e.fromVector, e.vectorExp, e.vectorLog})
            EXPECT_EQ(reinterpret_cast<uintptr_t>(blk) % 16, 0u);
        for (int row = 0; row < 8; ++row)
            for (int lane = 1; lane < 16; ++lane) {
                EXPECT_EQ(e.toVector[16 * row + lane], e.toVector[16 * row]);
                EXPECT_EQ(e.fromVector[16 * row + lane], e.fromVector[16 * row]);
            }
    }
}

TEST(TowerFieldTable, SameGeneratorSameExpTables)
{
    const TowerFieldEntry* a = rvkec::FindTowerField(0x11B);
    const TowerFieldEntry* b = rvkec::FindTowerField(0x11D);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::memcmp(a->vectorExp, b->vectorExp, 256), 0);
    EXPECT_EQ(std::memcmp(a->vectorLog, b->vectorLog, 256), 0);
    EXPECT_NE(std::memcmp(a->toVector, b->toVector, 128), 0);
    for (const TowerFieldEntry& x : kTowerFieldTable)
        for (const TowerFieldEntry& y : kTowerFieldTable) {
            if (x.vectorGenerator == y.vectorGenerator) {
                EXPECT_EQ(std::memcmp(x.vectorExp, y.vectorExp, 256), 0);
            }
        }
}

TEST(TowerFieldTable, BasisChangeExamples)
{
    alignas(16) uint8_t in[16] = {0x02, 0x03};
    alignas(16) uint8_t out[16];
    rvkec::gf256ToTower(out, in, 2, rvkec::FindTowerField(0x11D)->toVector);
    EXPECT_EQ(out[0], 0x2D);
    EXPECT_EQ(out[1], 0x2C);
    rvkec::gf256ToTower(out, in, 2, rvkec::FindTowerField(0x11B)->toVector);
    EXPECT_EQ(out[1], 0x2D);
}

// The decoder's point tables describe VE[0..255]; its root tables describe
// the converted roots (staged in place), for every size of root table.
TEST(Gf256Tables, BuilderDescribesPointsAndRoots)
{
    const auto& g = kGf16Tables;
    auto checkGroup = [&](const uint8_t* tables, int index, uint8_t point) {
        const int grp = index / 16, lane = index % 16;
        const uint8_t l = point & 15, h = point >> 4;
        const uint8_t* t = tables + 64 * grp;
        return t[lane] == g.log16[l] && t[16 + lane] == g.log16[h] && t[32 + lane] == g.log16[g.mul16[9][h]] &&
               t[48 + lane] == g.log16[l ^ h];
    };
    for (int nk : {1, 15, 16, 17, 32, 100, 254}) {
        SCOPED_TRACE(nk);
        rvktest::VectorCode code(0x12B, 255, 255 - nk, 0x37);
        const rvkec::Decoder& d = code.dec();
        for (int j = 0; j < 256; ++j) EXPECT_TRUE(checkGroup(d.pointTables, j, d.vectorExp[j])) << j;
        const int n16 = rvktest::parityN16(nk);
        for (int i = 0; i < n16; ++i) {
            const uint8_t root = i < nk ? code.toTower(d.roots[i]) : 0;
            EXPECT_TRUE(checkGroup(d.rootTables, i, root)) << i;
        }
    }
}

} // namespace
