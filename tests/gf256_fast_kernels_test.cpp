// SPDX-License-Identifier: MIT
// The kernels of the fast syndrome, root-search and check steps against
// element-at-a-time tower arithmetic, for every kernel set the build carries
// (portable twin, SSE4.1, AVX2): the two-level evaluation for every block
// count a codeword can have and 1 .. 16 point groups, the power sums for 1 ..
// 16 term groups and exponent blocks; random and edge points (0, 1), any
// alignment of inputs and outputs, canaries around the outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "rs/gf256/kernels/bm_passes.h"
#include "rs/gf256/kernels/errata.h"
#include "rs/gf256/kernels/kernels.h"
#include "rs/gf256/kernels/nibble_map.h"
#include "rs/gf256/kernels/power_sums.h"
#include "rs/gf256/kernels/two_level.h"
#include "rs/gf256/kernels/word_syndromes.h"
#include "rs/gf256/tables/tower_field.h"
#include "support/kernel_sets.h"
#include "support/test_support.h"
#include "support/gf256_fixture.h"

using rvktest::GuardedBytes;

namespace {

// The sets with their own two-level, root-value and power-sum kernels.
std::vector<rvktest::Gf256Kernels> variants()
{
    std::vector<rvktest::Gf256Kernels> v;
    for (const rvktest::Gf256Kernels& k : rvktest::gf256Kernels())
        if (k.twoLevel) v.push_back(k);
    return v;
}
using Variant = rvktest::Gf256Kernels;

uint8_t hornerTower(const uint8_t* c, int count, uint8_t x)
{
    uint8_t acc = c[count - 1];
    for (int i = count - 2; i >= 0; --i) acc = static_cast<uint8_t>(rvkec::towerMul(acc, x) ^ c[i]);
    return acc;
}

TEST(Gf256TwoLevel, MatchesHornerAtEveryPoint)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    const std::vector<Variant> all = variants();
    for (int blocks = 1; blocks <= 17; ++blocks)
        for (int ngroups : {1, 2, 3, 5, 16}) {
            const int count = 16 * ngroups;
            GuardedBytes points(static_cast<size_t>(count), 0, 0), groups(static_cast<size_t>(4 * count), 0, 0);
            for (int j = 0; j < count; ++j) points.data()[j] = static_cast<uint8_t>(rng());
            points.data()[0] = 0;
            points.data()[count - 1] = 1;
            rvkec::gf256PointTables_portable(groups.data(), points.data(), count);
            const size_t cOff = static_cast<size_t>(blocks * 5 + ngroups) % 16;
            GuardedBytes coeffs(static_cast<size_t>(16 * blocks), cOff, 0);
            for (int i = 0; i < 16 * blocks; ++i) coeffs.data()[i] = static_cast<uint8_t>(rng());
            if (blocks == 2) coeffs.data()[31] = 0; // a zero top coefficient
            for (const Variant& v : all) {
                SCOPED_TRACE(v.name);
                GuardedBytes dst(static_cast<size_t>(count), static_cast<size_t>(blocks) % 16, 0);
                v.twoLevel(dst.data(), coeffs.data(), blocks, groups.data(), ngroups);
                for (int j = 0; j < count; ++j)
                    ASSERT_EQ(dst.data()[j], hornerTower(coeffs.data(), 16 * blocks, points.data()[j]))
                        << blocks << " blocks, " << ngroups << " groups, point " << j;
                EXPECT_TRUE(dst.guardsIntact());
            }
        }
}

// The evaluation at points in geometric progression, p_j = r q^j for j < m
// and 0 past them (as in a decoder's root tables): every coefficient count a
// codeword can have, 1 .. 16 point groups, m from 1 to all points, first
// points and ratios at random and at the edges (r = 0: all points 0; q = 1:
// all points r), against Horner's rule at each of the m points.
TEST(Gf256Geometric, MatchesHornerAtEveryPoint)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    const std::vector<Variant> all = variants();
    struct Case {
        int count, ngroups, m; // m = 0: every point
        int r, q;              // -1: at random (q non-zero)
    };
    const Case cases[] = {
        {255, 2, 32, -1, -1}, {255, 16, 0, -1, -1}, {255, 1, 0, -1, -1}, {255, 3, 0, 0, -1},
        {255, 2, 0, -1, 1},   {254, 5, 0, -1, -1},  {240, 2, 17, -1, -1}, {241, 4, 50, -1, -1},
        {226, 1, 16, -1, -1}, {225, 2, 20, -1, -1}, {204, 2, 16, 1, -1},  {64, 1, 8, -1, -1},
        {31, 2, 0, -1, -1},   {16, 1, 1, -1, -1},   {15, 1, 2, -1, -1},   {2, 2, 18, -1, -1},
        {1, 1, 0, -1, -1},    {1, 3, 0, -1, 1},     {100, 7, 0, -1, -1},  {255, 16, 254, -1, -1},
    };
    for (const Case& c : cases) {
        const int points = 16 * c.ngroups;
        const int m = c.m ? c.m : points;
        const uint8_t r = static_cast<uint8_t>(c.r >= 0 ? c.r : rng() & 255);
        const uint8_t q = static_cast<uint8_t>(c.q >= 0 ? c.q : 1 + rng() % 255);
        GuardedBytes pts(static_cast<size_t>(points), 0, 0), groups(static_cast<size_t>(4 * points), 0, 0);
        uint8_t p = r;
        for (int j = 0; j < m; ++j, p = rvkec::towerMul(p, q)) pts.data()[j] = p;
        rvkec::gf256PointTables_portable(groups.data(), pts.data(), points);
        GuardedBytes coeffs(static_cast<size_t>(c.count), static_cast<size_t>(c.count) % 16, 0);
        for (int i = 0; i < c.count; ++i) coeffs.data()[i] = static_cast<uint8_t>(rng());
        if (c.count > 20) coeffs.data()[c.count - 1] = 0; // a zero top coefficient
        for (const Variant& v : all) {
            SCOPED_TRACE(v.name);
            GuardedBytes dst(static_cast<size_t>(points), static_cast<size_t>(c.count + c.ngroups) % 16, 0);
            v.geometric(dst.data(), coeffs.data(), c.count, groups.data(), c.ngroups);
            for (int j = 0; j < m; ++j)
                ASSERT_EQ(dst.data()[j], hornerTower(coeffs.data(), c.count, pts.data()[j]))
                    << c.count << " coefficients, " << c.ngroups << " groups, " << m << " points, r " << int(r)
                    << ", q " << int(q) << ", point " << j;
            EXPECT_TRUE(dst.guardsIntact());
        }
    }
}

// The root search's values at all 256 points VE[j], for every field of the
// table in turn and locator lengths 1 .. 129 (every degree a decoder's
// locator can have) and 255, with zero coefficients in three patterns:
// none, every third one (the constant term and the top one among them when
// they fall on it), and all but the top one.
TEST(Gf256RootValues, AreTheLocatorAtEveryPoint)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    const auto all = rvktest::gf256Kernel(&Variant::rootValues);
    std::vector<int> counts;
    for (int count = 1; count <= 129; ++count) counts.push_back(count);
    counts.push_back(255);
    for (int count : counts) {
        for (int zeros = 0; zeros < 3; ++zeros) {
            SCOPED_TRACE(testing::Message() << "count " << count << " zeros " << zeros);
            const rvkec::TowerFieldEntry& e =
                rvkec::kTowerFieldTable[static_cast<size_t>(count + zeros) % rvkec::kTowerFieldCount];
            GuardedBytes tables(1024, 0, 0);
            rvkec::gf256PointTables_portable(tables.data(), e.vectorExp, 256);
            GuardedBytes coeffs(static_cast<size_t>(count), static_cast<size_t>(count) % 16, 0);
            for (int i = 0; i < count; ++i) {
                coeffs.data()[i] = static_cast<uint8_t>(rng());
                if ((zeros == 1 && i % 3 == 0) || (zeros == 2 && i + 1 < count)) coeffs.data()[i] = 0;
            }
            for (const auto& [name, rootValues] : all) {
                SCOPED_TRACE(name);
                GuardedBytes dst(256, static_cast<size_t>(count * 3) % 16, 0);
                rootValues(dst.data(), coeffs.data(), count, tables.data(), e.vectorExp);
                for (int j = 0; j < 256; ++j)
                    ASSERT_EQ(dst.data()[j], hornerTower(coeffs.data(), count, e.vectorExp[j])) << count << " " << j;
                EXPECT_TRUE(dst.guardsIntact());
            }
        }
    }
}

// The syndromes straight from the received word: for every field of the
// table in turn, words of every length class (a multiple of 8 and not, one
// 64-byte chunk and several) and root counts around the register sizes
// (8 per register, 32 per pass), the field's own slow arithmetic (Horner at
// each root r alpha^j, then the basis change into the tower) and the
// returned degree; a zero word has none, one non-zero byte gives all.
TEST(Gf256WordSyndromes, AreTheWordAtEveryRootInTheTower)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    const auto kernels = rvktest::wordSyndromeKernels();
    struct Case {
        int n, count;
        int word; // 0 random, 1 all zero, 2 one non-zero byte (the first)
    };
    const Case cases[] = {{255, 32, 0}, {255, 16, 0}, {255, 254, 0}, {204, 16, 0}, {255, 64, 0}, {64, 8, 0},
                          {65, 9, 0},   {63, 33, 0},  {8, 7, 0},     {9, 1, 0},    {2, 1, 0},    {100, 17, 0},
                          {255, 32, 1}, {37, 31, 1},  {255, 32, 2},  {130, 100, 2}};
    int row = 0;
    for (const Case& c : cases) {
        const rvkec::TowerFieldEntry& e = rvkec::kTowerFieldTable[static_cast<size_t>(row++ * 7) % rvkec::kTowerFieldCount];
        auto phi = [&e](uint8_t v) {
            uint8_t t = 0;
            for (int k = 0; k < 8; ++k)
                if ((v >> k) & 1u) t ^= e.toVector[16 * k];
            return t;
        };
        GuardedBytes word(static_cast<size_t>(c.n), static_cast<size_t>(c.n) % 16, 0);
        for (int t = 0; t < c.n; ++t) word.data()[t] = c.word == 0 ? static_cast<uint8_t>(rng()) : 0;
        if (c.word == 2) word.data()[0] = static_cast<uint8_t>(1 + rng() % 255);
        GuardedBytes roots(static_cast<size_t>(c.count), static_cast<size_t>(c.count) % 16, 0);
        uint8_t r = static_cast<uint8_t>(1 + rng() % 255);
        for (int j = 0; j < c.count; ++j, r = rvkec::bitSerialMul(r, e.generator, e.poly, 8)) roots.data()[j] = r;
        std::vector<uint8_t> expected(static_cast<size_t>(c.count));
        int degree = 0;
        for (int j = 0; j < c.count; ++j) {
            uint8_t s = 0;
            for (int t = 0; t < c.n; ++t)
                s = static_cast<uint8_t>(rvkec::bitSerialMul(s, roots.data()[j], e.poly, 8) ^ word.data()[t]);
            expected[static_cast<size_t>(j)] = phi(s);
            if (s != 0) degree = j + 1;
        }
        for (const rvktest::WordSyndromeKernel& k : kernels) {
            SCOPED_TRACE(testing::Message() << k.name << ": field 0x" << std::hex << e.poly << std::dec << ", n " << c.n
                                            << ", " << c.count << " roots, word " << c.word);
            GuardedBytes dst(static_cast<size_t>(c.count), static_cast<size_t>(c.count + 3) % 16, 0);
            EXPECT_EQ(k.run(dst.data(), word.data(), c.n, roots.data(), c.count, e.toVector), degree);
            EXPECT_EQ(std::vector<uint8_t>(dst.data(), dst.data() + c.count), expected);
            EXPECT_TRUE(dst.guardsIntact());
        }
    }
}

// The errata kernel on words of the zero codeword with errors at known
// positions: the locator prod (1 + X_i x), the evaluator Lambda S mod
// x^(n-k+1) (S = 1 + sum S_j x^j, by element-at-a-time tower products) and
// the derivative are formed here, and each kernel must restore the zero
// word; with a changed evaluator coefficient (values that do not give a
// codeword) or a position listed twice (a zero derivative value) it must
// refuse and leave the word as it was, and so with an error at a position
// not listed (the locator's). Fields, first roots, n - k and the
// number of positions (0 .. 32) vary by row.
TEST(Gf256ErrataValues, RestoreTheCodewordOrRefuse)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    const auto kernels = rvktest::errataKernels();
    struct Case {
        int n, nk, count, b;
        int fault; // 0 none, 1 a changed evaluator, 2 a repeated position, 3 an error not listed
    };
    const Case cases[] = {{255, 32, 16, 1, 0}, {255, 32, 32, 1, 0}, {255, 32, 1, 0, 0}, {204, 16, 8, 0, 0},
                          {255, 64, 32, 7, 0}, {64, 8, 3, 250, 0}, {9, 2, 1, 2, 0},    {255, 16, 0, 1, 3},
                          {255, 32, 16, 1, 1}, {100, 20, 10, 3, 1}, {255, 32, 16, 1, 2}, {37, 30, 30, 200, 2},
                          {255, 32, 16, 1, 3}};
    int row = 0;
    for (const Case& c : cases) {
        const rvkec::TowerFieldEntry& e = rvkec::kTowerFieldTable[static_cast<size_t>(row++ * 11) % rvkec::kTowerFieldCount];
        SCOPED_TRACE(testing::Message() << "field 0x" << std::hex << e.poly << std::dec << ", n " << c.n << ", n - k "
                                        << c.nk << ", " << c.count << " positions, b " << c.b << ", fault " << c.fault);
        std::vector<uint8_t> roots(static_cast<size_t>(c.nk));
        uint8_t r = rvkec::bitSerialPow(e.generator, static_cast<uint32_t>(c.b), e.poly, 8);
        for (int j = 0; j < c.nk; ++j, r = rvkec::bitSerialMul(r, e.generator, e.poly, 8)) roots[static_cast<size_t>(j)] = r;
        std::vector<int> all(static_cast<size_t>(c.n));
        for (int i = 0; i < c.n; ++i) all[static_cast<size_t>(i)] = i;
        std::shuffle(all.begin(), all.end(), rng);
        std::vector<uint8_t> positions(static_cast<size_t>(c.count)), word(static_cast<size_t>(c.n), 0);
        for (int i = 0; i < c.count; ++i) {
            positions[static_cast<size_t>(i)] = static_cast<uint8_t>(all[static_cast<size_t>(i)]);
            word[static_cast<size_t>(c.n - 1 - all[static_cast<size_t>(i)])] = static_cast<uint8_t>(1 + rng() % 255);
        }
        if (c.fault == 2) positions[1] = positions[0];
        // Lambda = prod (1 + X_i x) in the tower, X_i = VE[p_i].
        std::vector<uint8_t> lambda(static_cast<size_t>(c.count + 1), 0), s(static_cast<size_t>(c.nk + 1), 0);
        lambda[0] = 1;
        for (int i = 0; i < c.count; ++i) {
            const uint8_t x = e.vectorExp[positions[static_cast<size_t>(i)]];
            for (int d = i + 1; d >= 1; --d) lambda[static_cast<size_t>(d)] ^= rvkec::towerMul(lambda[static_cast<size_t>(d - 1)], x);
        }
        s[0] = 1;
        rvkec::gf256WordSyndromes_portable(s.data() + 1, word.data(), c.n, roots.data(), c.nk, e.toVector);
        std::vector<uint8_t> omega(static_cast<size_t>(c.nk + 1), 0), dLambda(static_cast<size_t>(c.count + 1), 0);
        for (int i = 0; i <= c.count; ++i)
            for (int j = 0; i + j <= c.nk; ++j)
                omega[static_cast<size_t>(i + j)] ^= rvkec::towerMul(lambda[static_cast<size_t>(i)], s[static_cast<size_t>(j)]);
        if (c.fault == 1) omega[2] ^= 0x35;
        if (c.fault == 3) word[static_cast<size_t>(c.n - 1 - all[static_cast<size_t>(c.count)])] ^= 0x5C;
        for (int i = 1; i <= c.count; i += 2) dLambda[static_cast<size_t>(i - 1)] = lambda[static_cast<size_t>(i)];
        int oDegree = c.nk, dDegree = c.count == 0 ? 0 : c.count - 1;
        while (oDegree > 0 && omega[static_cast<size_t>(oDegree)] == 0) --oDegree;
        while (dDegree > 0 && dLambda[static_cast<size_t>(dDegree)] == 0) --dDegree;
        const rvkec::ErrataJob job{c.n,       c.nk,   positions.data(), c.count, dLambda.data(), dDegree,  omega.data(),
                                   oDegree,   (2 - c.b + 510) % 255, e.vectorExp, e.toVector, e.fromVector, roots.data()};
        const bool restores = c.fault == 0;
        for (const rvktest::ErrataKernel& k : kernels) {
            SCOPED_TRACE(k.name);
            GuardedBytes got(static_cast<size_t>(c.n), static_cast<size_t>(c.count) % 16, 0);
            std::copy(word.begin(), word.end(), got.data());
            EXPECT_EQ(k.run(got.data(), job), restores);
            const std::vector<uint8_t> want = restores ? std::vector<uint8_t>(static_cast<size_t>(c.n), 0) : word;
            EXPECT_EQ(std::vector<uint8_t>(got.data(), got.data() + c.n), want);
            EXPECT_TRUE(got.guardsIntact());
        }
    }
}

// The dot product over whole blocks, both operands at any alignment.
TEST(Gf256Dot, IsTheSumOfProducts)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    const auto dots = rvktest::gf256Kernel(&rvktest::Gf256Kernels::dot);
    for (int len = 1; len <= 80; ++len) {
        const int bytes = 16 * rvkec::gf256Blocks(len);
        GuardedBytes a(static_cast<size_t>(bytes), static_cast<size_t>(len) % 16, 0);
        GuardedBytes b(static_cast<size_t>(bytes), static_cast<size_t>(len * 7) % 16, 0);
        for (int i = 0; i < bytes; ++i) {
            a.data()[i] = static_cast<uint8_t>(rng() % 5 == 0 ? 0 : rng());
            b.data()[i] = static_cast<uint8_t>(rng() % 5 == 0 ? 0 : rng());
        }
        uint8_t want = 0;
        for (int i = 0; i < bytes; ++i) want ^= rvkec::towerMul(a.data()[i], b.data()[i]);
        for (const auto& [name, fn] : dots) EXPECT_EQ(fn(a.data(), b.data(), len), want) << name << " " << len;
    }
}

// The nibble maps: the basis change of every field of the table equals the
// bit-by-bit conversion, the reversed load reverses, converts and clears up
// to the next multiple of 16 for every length 1 .. 255 at every source
// alignment, and t -> t^16 is the tower power.
TEST(Gf256NibbleMap, BasisChangeReversedLoadAndPower16)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    std::vector<std::tuple<const char*, decltype(rvktest::Gf256Kernels::mapNibbles), decltype(rvktest::Gf256Kernels::loadReversed)>> fns;
    for (const rvktest::Gf256Kernels& k : rvktest::gf256Kernels())
        if (k.mapNibbles) fns.emplace_back(k.name, k.mapNibbles, k.loadReversed);
    for (int t = 0; t < 256; ++t) {
        const auto b = static_cast<uint8_t>(t);
        EXPECT_EQ(rvkec::kTowerPow16.t[t & 15] ^ rvkec::kTowerPow16.t[16 + (t >> 4)], rvkec::towerPow(b, 16)) << t;
    }
    for (int n = 1; n <= 255; ++n) {
        const rvkec::TowerFieldEntry& e = rvkec::kTowerFieldTable[static_cast<size_t>(n) % rvkec::kTowerFieldCount];
        const rvkec::NibbleMap m = rvkec::nibbleMapOfBlock(e.toVector);
        const int a16 = (n + 15) & ~15;
        GuardedBytes src(static_cast<size_t>(a16), static_cast<size_t>(n) % 16, 0);
        for (int i = 0; i < n; ++i) src.data()[i] = static_cast<uint8_t>(rng());
        GuardedBytes want(static_cast<size_t>(a16), 0, 0);
        rvkec::gf256ToTower_portable(want.data(), src.data(), n, e.toVector);
        GuardedBytes srcEnd(static_cast<size_t>(n), static_cast<size_t>(n * 3) % 16, 0);
        std::memcpy(srcEnd.data(), src.data(), static_cast<size_t>(n));
        for (const auto& [name, map, loadReversed] : fns) {
            SCOPED_TRACE(name);
            GuardedBytes dst(static_cast<size_t>(a16), static_cast<size_t>(n * 5) % 16, 0);
            map(dst.data(), src.data(), n, m);
            EXPECT_EQ(std::memcmp(dst.data(), want.data(), static_cast<size_t>(a16)), 0) << n;
            EXPECT_TRUE(dst.guardsIntact());
            GuardedBytes rev(static_cast<size_t>(a16), 0, 0xEE);
            loadReversed(rev.data(), srcEnd.data(), n, m);
            for (int j = 0; j < a16; ++j)
                ASSERT_EQ(rev.data()[j], j < n ? want.data()[n - 1 - j] : 0) << n << " " << j;
            EXPECT_TRUE(rev.guardsIntact());
        }
    }
}

// add + (c0 + c1 x) src by blocks, in place and into another buffer.
TEST(Gf256MulAddLinear, IsTheLinearProductPlusAnAddend)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    const auto fns = rvktest::gf256Kernel(&rvktest::Gf256Kernels::mulAddLinear);
    for (int len = 1; len <= 70; ++len) {
        const int bytes = 16 * rvkec::gf256Blocks(len);
        GuardedBytes src(static_cast<size_t>(bytes), static_cast<size_t>(len) % 16, 0);
        std::vector<uint8_t> add(static_cast<size_t>(bytes));
        for (int i = 0; i < bytes; ++i) {
            src.data()[i] = static_cast<uint8_t>(rng());
            add[static_cast<size_t>(i)] = static_cast<uint8_t>(rng());
        }
        const auto c0 = static_cast<uint8_t>(len % 7 == 0 ? 0 : rng()), c1 = static_cast<uint8_t>(len % 5 == 0 ? 0 : rng());
        std::vector<uint8_t> want(static_cast<size_t>(bytes));
        for (int i = 0; i < bytes; ++i)
            want[static_cast<size_t>(i)] = add[static_cast<size_t>(i)] ^ rvkec::towerMul(c0, src.data()[i]) ^
                                           (i > 0 ? rvkec::towerMul(c1, src.data()[i - 1]) : 0);
        for (const auto& [name, fn] : fns) {
            SCOPED_TRACE(name);
            GuardedBytes dst(static_cast<size_t>(bytes), static_cast<size_t>(len * 3) % 16, 0);
            fn(dst.data(), add.data(), src.data(), len, c0, c1);
            EXPECT_EQ(std::vector<uint8_t>(dst.data(), dst.data() + bytes), want) << len;
            EXPECT_TRUE(dst.guardsIntact());
            GuardedBytes inPlace(static_cast<size_t>(bytes), static_cast<size_t>(len * 5) % 16, 0);
            std::memcpy(inPlace.data(), add.data(), add.size());
            fn(inPlace.data(), inPlace.data(), src.data(), len, c0, c1);
            EXPECT_EQ(std::vector<uint8_t>(inPlace.data(), inPlace.data() + bytes), want) << len;
        }
    }
}

TEST(Gf256ZeroMasks, MarkTheZeroBytes)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    const auto fns = rvktest::gf256Kernel(&rvktest::Gf256Kernels::zeroMasks);
    GuardedBytes v(256, 3, 0);
    for (int i = 0; i < 256; ++i) v.data()[i] = rng() % 3 == 0 ? 0 : static_cast<uint8_t>(1 + rng() % 255);
    for (const auto& [name, fn] : fns) {
        uint16_t masks[16];
        fn(masks, v.data(), 16);
        for (int i = 0; i < 256; ++i) EXPECT_EQ((masks[i / 16] >> (i % 16)) & 1, v.data()[i] == 0 ? 1 : 0) << name << " " << i;
    }
}

// The register passes of Berlekamp-Massey against the block passes: random
// syndromes (some with zero runs, so that discrepancies vanish), every
// n - k below 48 and every number of erasures, same Lambda bytes and degree.
TEST(Gf256BMPasses, RegistersAgreeWithBlocks)
{
    const auto regs = rvktest::gf256Kernel(&rvktest::Gf256Kernels::bmPassesRegs);
    if (regs.empty()) GTEST_SKIP() << "no kernel set with the register passes runs here";
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    const rvkec::TowerFieldEntry& e = rvkec::kTowerFieldTable[0];
    for (int nk = 1; nk <= rvkec::kBMRegsMaxParity; ++nk) {
        const int m16 = (nk + 16) & ~15;
        for (int trial = 0; trial < 12; ++trial) {
            const int rho = static_cast<int>(rng() % static_cast<unsigned>(nk + 1));
            GuardedBytes rev(static_cast<size_t>(nk + 1 + m16), 0, 0);
            for (int t = 0; t <= nk; ++t) rev.data()[t] = (trial % 3 == 0 && rng() % 2) ? 0 : static_cast<uint8_t>(rng());
            rev.data()[nk] = 1;
            GuardedBytes a(static_cast<size_t>(m16), 0, 0), start(static_cast<size_t>(m16), 0, 0);
            for (int i = 0; i <= rho; ++i) a.data()[i] = static_cast<uint8_t>(i == 0 ? 1 : rng());
            if (rho > 0 && a.data()[rho] == 0) a.data()[rho] = 1;
            std::memcpy(start.data(), a.data(), static_cast<size_t>(m16));
            const int da = rvkec::gf256BMPassesBlocks(a.data(), rev.data(), nk, rho, e.vectorExp, e.vectorLog);
            for (const auto& [name, passes] : regs) {
                SCOPED_TRACE(name);
                GuardedBytes b(static_cast<size_t>(m16), 0, 0);
                std::memcpy(b.data(), start.data(), static_cast<size_t>(m16));
                const int db = passes(b.data(), rev.data(), nk, rho, e.vectorExp, e.vectorLog);
                ASSERT_EQ(da, db) << nk << " " << rho;
                ASSERT_EQ(std::memcmp(a.data(), b.data(), static_cast<size_t>(m16)), 0) << nk << " " << rho;
                EXPECT_TRUE(a.guardsIntact() && b.guardsIntact());
            }
        }
    }
}

TEST(Gf256PowerSums, AreTheSumsOfWeightedPowers)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    const std::vector<Variant> all = variants();
    for (int ngroups : {1, 2, 3, 16})
        for (int jblocks : {1, 2, 3, 4, 5, 16}) {
            const int count = 16 * ngroups, sums = 16 * jblocks;
            GuardedBytes points(static_cast<size_t>(count), 0, 0), groups(static_cast<size_t>(4 * count), 0, 0);
            std::vector<uint8_t> t(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                points.data()[i] = static_cast<uint8_t>(rng());
                t[static_cast<size_t>(i)] = static_cast<uint8_t>(rng());
            }
            points.data()[0] = 0;
            points.data()[1] = 1;
            t[2] = 0;
            rvkec::gf256PointTables_portable(groups.data(), points.data(), count);
            std::vector<uint8_t> want(static_cast<size_t>(sums), 0);
            for (int i = 0; i < count; ++i) {
                uint8_t term = t[static_cast<size_t>(i)];
                for (int j = 0; j < sums; ++j) {
                    want[static_cast<size_t>(j)] ^= term;
                    term = rvkec::towerMul(term, points.data()[i]);
                }
            }
            for (const Variant& v : all) {
                SCOPED_TRACE(v.name);
                GuardedBytes dst(static_cast<size_t>(sums), static_cast<size_t>(ngroups + jblocks) % 16, 0xEE);
                v.powerSums(dst.data(), t.data(), points.data(), groups.data(), ngroups, jblocks);
                EXPECT_EQ(std::vector<uint8_t>(dst.data(), dst.data() + sums), want) << ngroups << " " << jblocks;
                EXPECT_TRUE(dst.guardsIntact());
            }
        }
}

} // namespace
