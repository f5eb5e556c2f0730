// SPDX-License-Identifier: MIT
// The 16-lane kernels against scalar tower arithmetic and against each
// other (the SSE4.1 versions and their portable twins must write the same
// bytes, the lanes past a logical length included), for every length 1..300
// and every alignment the callers use, with canaries past the whole blocks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "rs/gf256/kernels/kernels.h"
#include "rs/gf256/tables/tower_field.h"
#include "support/kernel_sets.h"
#include "support/test_support.h"
#include "support/gf256_fixture.h"

using rvktest::GuardedBytes;

namespace {

// The sets with their own basic kernels (the AVX2 set has only the pair
// evaluation, below).
std::vector<rvktest::Gf256Kernels> variants()
{
    // A set leaves a kernel it does not have as a null pointer. toTower stands for the whole basic
    // group here: the tests that loop over this list call pointTables, eval, mulPoly and the rest
    // without checking each pointer.
    std::vector<rvktest::Gf256Kernels> v;
    for (const rvktest::Gf256Kernels& k : rvktest::gf256Kernels())
        if (k.toTower) v.push_back(k);
    return v;
}
using Kernels = rvktest::Gf256Kernels;

// The kernels work on whole 16-byte blocks, so buffers are sized 16 * blocksOf(len) and the checks
// run over all those bytes. A length of 17, for example, takes two blocks, 32 bytes.
int blocksOf(int len) { return rvkec::gf256Blocks(len); }

// Each byte takes one draw from the caller's generator, so the data of a row depend on every draw
// before it. Adding or moving a call changes all later data for the same seed.
void fillRandom(uint8_t* p, size_t n, std::mt19937& rng)
{
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
}

// A random tower polynomial evaluated by Horner's rule, one element at a time.
uint8_t hornerTower(const uint8_t* c, int count, uint8_t x)
{
    // Starting at the top coefficient means count must be at least 1. For count 3 the loop forms
    // ((c[2] x ^ c[1]) x) ^ c[0], since addition in the field is XOR.
    uint8_t acc = c[count - 1];
    for (int i = count - 2; i >= 0; --i) acc = static_cast<uint8_t>(rvkec::towerMul(acc, x) ^ c[i]);
    return acc;
}

// The point tables of 16 points, written with the first variant.
std::vector<uint8_t> groupOf(const uint8_t* points)
{
    // A plain byte array has no promised 16-byte alignment, so the points are copied into a buffer
    // at offset 0 first. The vector returned has no such promise in its type either, and callers
    // copy it into a GuardedBytes before a kernel reads it.
    GuardedBytes src(16, 0, 0), dst(64, 0, 0);
    std::memcpy(src.data(), points, 16);
    rvkec::gf256PointTables_portable(dst.data(), src.data(), 16);
    return std::vector<uint8_t>(dst.data(), dst.data() + 64);
}

class Gf256Kernels : public ::testing::Test {
protected:
    // seed must stay declared before rng: members are initialised in declaration order, and rng is
    // built from seed. gtest makes a new fixture object for each test, so no test depends on how
    // many draws another one made.
    uint32_t seed = rvktest::testSeed();
    std::mt19937 rng{seed};
    std::vector<Kernels> all = variants();
};

TEST_F(Gf256Kernels, ToTowerIsTheBasisChange)
{
    SCOPED_TRACE(rvktest::seedTrace(seed));
    for (int len = 1; len <= 300; ++len) {
        // The 300 lengths go ten times through table entries 0 to 29, so each of these fields
        // meets lengths in different block counts.
        const rvkec::TowerFieldEntry& e = rvkec::kTowerFieldTable[static_cast<size_t>(len) % 30];
        const int bytes = 16 * blocksOf(len);
        GuardedBytes src(static_cast<size_t>(bytes), 0, 0);
        // The bytes past len up to the end of the last block are random too, and the check below
        // expects them converted like the others. At len 17 that covers bytes 17 to 31.
        fillRandom(src.data(), src.size(), rng);
        std::vector<uint8_t> first;
        for (const Kernels& k : all) {
            SCOPED_TRACE(k.name);
            GuardedBytes dst(static_cast<size_t>(bytes), 0, 0);
            k.toTower(dst.data(), src.data(), len, e.toVector);
            for (int i = 0; i < bytes; ++i) {
                // The basis change is linear over bits: the image of bit b is read from lane 0 of
                // row b, at toVector[16 * b], and the images of the set bits are XORed. A source
                // byte 0x05 gives toVector[0] ^ toVector[32].
                uint8_t want = 0;
                for (int b = 0; b < 8; ++b)
                    if (src.data()[i] & (1u << b)) want ^= e.toVector[16 * b];
                ASSERT_EQ(dst.data()[i], want) << len << " " << i;
            }
            EXPECT_TRUE(dst.guardsIntact()) << len;
            // In place.
            GuardedBytes same(static_cast<size_t>(bytes), 0, 0);
            std::memcpy(same.data(), src.data(), src.size());
            // Source and destination are the same buffer, so a kernel has to finish reading a
            // block before it overwrites it. The result must equal the one written to a separate
            // buffer.
            k.toTower(same.data(), same.data(), len, e.toVector);
            EXPECT_EQ(std::memcmp(same.data(), dst.data(), src.size()), 0);
        }
    }
    // Rows that differ from lane to lane: both variants still agree lane for lane.
    GuardedBytes block(128, 0, 0), src(64, 0, 0);
    // The block is eight rows of 16 bytes. With random rows the lanes no longer share one map, so
    // the lane 0 formula above does not apply and the sets are compared only with one another.
    fillRandom(block.data(), 128, rng);
    fillRandom(src.data(), 64, rng);
    std::vector<std::vector<uint8_t>> outs;
    for (const Kernels& k : all) {
        GuardedBytes dst(64, 0, 0);
        k.toTower(dst.data(), src.data(), 64, block.data());
        outs.emplace_back(dst.data(), dst.data() + 64);
    }
    // The first set's output is the reference. With no sets the loop body does not run, so front()
    // is not called on an empty vector.
    for (const auto& o : outs) EXPECT_EQ(o, outs.front());
}

TEST_F(Gf256Kernels, PointTablesHoldTheLogRows)
{
    SCOPED_TRACE(rvktest::seedTrace(seed));
    const auto& g = rvkec::kGf16Tables;
    for (int len = 1; len <= 300; ++len) {
        const int groups = blocksOf(len);
        GuardedBytes src(static_cast<size_t>(16 * groups), 0, 0);
        fillRandom(src.data(), src.size(), rng);
        // The point 0 makes both nibbles, the product with 9 and the nibble sum zero, so all four
        // rows must hold log16[0] in lane 0.
        src.data()[0] = 0;
        for (const Kernels& k : all) {
            GuardedBytes dst(static_cast<size_t>(64 * groups), 0, 0);
            k.pointTables(dst.data(), src.data(), len);
            for (int i = 0; i < 16 * groups; ++i) {
                // The nibbles of a point are its two coordinates over the 16-element field. For p
                // = 0x3A, l is 10, h is 3 and l ^ h is 9.
                const uint8_t p = src.data()[i], l = p & 15, h = p >> 4;
                // Each group of 16 points owns 64 bytes: four rows of 16 lanes, for the logs of l,
                // h, 9 h and l ^ h. Point 20 is lane 4 of the second group, so its entries are at
                // bytes 68, 84, 100 and 116 of dst.
                const uint8_t* t = dst.data() + 64 * (i / 16);
                const int lane = i % 16;
                ASSERT_EQ(t[lane], g.log16[l]);
                ASSERT_EQ(t[16 + lane], g.log16[h]);
                ASSERT_EQ(t[32 + lane], g.log16[g.mul16[9][h]]);
                ASSERT_EQ(t[48 + lane], g.log16[l ^ h]);
            }
            EXPECT_TRUE(dst.guardsIntact()) << k.name << " " << len;
        }
    }
}

TEST_F(Gf256Kernels, EvalPolyIsHornerAtSixteenPoints)
{
    SCOPED_TRACE(rvktest::seedTrace(seed));
    for (int count = 1; count <= 300; ++count) {
        uint8_t points[16];
        fillRandom(points, 16, rng);
        // The indexes count % 16 and (count + 5) % 16 never coincide, so both edge points survive,
        // and they move through all 16 lanes as count grows.
        points[count % 16] = 0;        // a zero point returns the constant term
        points[(count + 5) % 16] = 1;  // the point 1 sums the coefficients
        const std::vector<uint8_t> grp = groupOf(points);
        GuardedBytes group(64, 0, 0);
        std::memcpy(group.data(), grp.data(), 64);
        // The vector holds exactly count bytes with no padding to a whole block, so a kernel may
        // not read coefficients past count.
        std::vector<uint8_t> coeffs(static_cast<size_t>(count));
        fillRandom(coeffs.data(), coeffs.size(), rng);
        if (count % 7 == 0) coeffs.back() = 0; // a zero top coefficient
        // Output offsets go through all 16 alignments. The group tables stay at offset 0.
        const size_t offset = static_cast<size_t>(count) % 16;
        for (const Kernels& k : all) {
            SCOPED_TRACE(k.name);
            GuardedBytes dst(16, offset, 0);
            k.eval(dst.data(), coeffs.data(), count, group.data());
            for (int j = 0; j < 16; ++j) ASSERT_EQ(dst.data()[j], hornerTower(coeffs.data(), count, points[j])) << count;
            EXPECT_TRUE(dst.guardsIntact());
        }
    }
}

// Several groups in one pass: the same values as one group at a time.
TEST_F(Gf256Kernels, EvalPolyGroupsMatchesSingleGroups)
{
    SCOPED_TRACE(rvktest::seedTrace(seed));
    for (int ngroups = 1; ngroups <= 16; ++ngroups) {
        // The coefficient count is drawn once per group count, from 1 to 300, so short and long
        // polynomials meet different numbers of groups from one seed to another.
        const int count = 1 + static_cast<int>(rng() % 300);
        GuardedBytes points(static_cast<size_t>(16 * ngroups), 0, 0), groups(static_cast<size_t>(64 * ngroups), 0, 0);
        fillRandom(points.data(), points.size(), rng);
        rvkec::gf256PointTables_portable(groups.data(), points.data(), 16 * ngroups);
        std::vector<uint8_t> coeffs(static_cast<size_t>(count));
        fillRandom(coeffs.data(), coeffs.size(), rng);
        for (const Kernels& k : all) {
            SCOPED_TRACE(k.name);
            GuardedBytes dst(static_cast<size_t>(16 * ngroups), static_cast<size_t>(ngroups) % 16, 0);
            k.evalGroups(dst.data(), coeffs.data(), count, groups.data(), ngroups);
            // Horner's rule at each point serves as the single-group value. Point j belongs to
            // group j / 16, so a group written to the wrong place or evaluated with another
            // group's tables shows up here.
            for (int j = 0; j < 16 * ngroups; ++j)
                ASSERT_EQ(dst.data()[j], hornerTower(coeffs.data(), count, points.data()[j])) << ngroups << " " << j;
            EXPECT_TRUE(dst.guardsIntact());
        }
    }
}

TEST_F(Gf256Kernels, ScaleCopyAndScaleXorMultiplyByAConstant)
{
    SCOPED_TRACE(rvktest::seedTrace(seed));
    for (int len = 1; len <= 300; ++len) {
        const int bytes = 16 * blocksOf(len);
        // Lengths 1 and 2 pin the multipliers 0 and 1, which a random draw might miss. Later
        // lengths take any byte.
        const uint8_t c = len == 1 ? 0 : len == 2 ? 1 : static_cast<uint8_t>(rng());
        // The offsets differ by 6 len + 3, which is odd, so source and destination are never
        // equally aligned modulo 16. At len 1 they are 1 and 10.
        const size_t dOff = static_cast<size_t>(len) % 16, sOff = static_cast<size_t>(len * 7 + 3) % 16;
        GuardedBytes src(static_cast<size_t>(bytes), sOff, 0);
        fillRandom(src.data(), src.size(), rng);
        std::vector<uint8_t> before(static_cast<size_t>(bytes));
        fillRandom(before.data(), before.size(), rng);
        std::vector<std::vector<uint8_t>> outs;
        for (const Kernels& k : all) {
            SCOPED_TRACE(k.name);
            GuardedBytes copy(static_cast<size_t>(bytes), dOff, 0), acc(static_cast<size_t>(bytes), dOff, 0);
            // scaleXor changes its destination, so each set starts from the same saved bytes,
            // which the check below also needs.
            std::memcpy(acc.data(), before.data(), before.size());
            k.scaleCopy(copy.data(), src.data(), len, c);
            k.scaleXor(acc.data(), src.data(), len, c);
            for (int i = 0; i < bytes; ++i) {
                const uint8_t p = rvkec::towerMul(c, src.data()[i]);
                ASSERT_EQ(copy.data()[i], p) << len << " " << i;
                ASSERT_EQ(acc.data()[i], before[static_cast<size_t>(i)] ^ p) << len << " " << i;
            }
            EXPECT_TRUE(copy.guardsIntact() && acc.guardsIntact()) << len;
            outs.emplace_back(copy.data(), copy.data() + bytes);
        }
        for (const auto& o : outs) EXPECT_EQ(o, outs.front());
    }
}

// The product of src (zero past len up to its whole blocks) with m.
TEST_F(Gf256Kernels, MulPolyIsThePolynomialProduct)
{
    SCOPED_TRACE(rvktest::seedTrace(seed));
    for (int len = 1; len <= 300; ++len) {
        const int cnt = 1 + static_cast<int>(rng() % 40);
        const int srcBytes = 16 * blocksOf(len);
        GuardedBytes src(static_cast<size_t>(srcBytes), 0, 0);
        // Only the first len bytes are random. The rest of the last block has to stay zero,
        // because the kernel multiplies whole source blocks and those bytes would otherwise add
        // terms past the product.
        fillRandom(src.data(), static_cast<size_t>(len), rng);
        std::vector<uint8_t> m(static_cast<size_t>(cnt));
        fillRandom(m.data(), m.size(), rng);
        // A zero coefficient inside the multiplier must still leave the later ones at their own
        // shifts.
        if (cnt > 2) m[1] = 0;
        std::vector<uint8_t> want(static_cast<size_t>(len + cnt - 1), 0);
        for (int i = 0; i < len; ++i)
            for (int j = 0; j < cnt; ++j)
                want[static_cast<size_t>(i + j)] ^= rvkec::towerMul(src.data()[i], m[static_cast<size_t>(j)]);
        // Room the kernel may touch: the cleared blocks and the shifted XORs.
        const int room = std::max(16 * blocksOf(len + cnt - 1), cnt - 1 + srcBytes);
        const size_t offset = static_cast<size_t>(len) % 16;
        std::vector<std::vector<uint8_t>> outs;
        for (const Kernels& k : all) {
            SCOPED_TRACE(k.name);
            // For len 17 and cnt 16 the product has 32 bytes, which is two blocks, but the 32
            // source bytes shifted by 15 end at 47. The buffer is 47 bytes long then, and the
            // canaries follow directly.
            GuardedBytes dst(static_cast<size_t>(room), offset, 0);
            // Old contents are put only where the kernel clears. Bytes beyond those blocks start
            // at zero and must remain so, as just the zero tail of the source is XORed into them.
            fillRandom(dst.data(), static_cast<size_t>(16 * blocksOf(len + cnt - 1)), rng); // cleared by the kernel
            k.mulPoly(dst.data(), src.data(), len, m.data(), cnt);
            for (int i = 0; i < room; ++i)
                ASSERT_EQ(dst.data()[i], i < len + cnt - 1 ? want[static_cast<size_t>(i)] : 0) << len << " " << i;
            EXPECT_TRUE(dst.guardsIntact()) << len;
            outs.emplace_back(dst.data(), dst.data() + room);
        }
        for (const auto& o : outs) EXPECT_EQ(o, outs.front());
    }
}

TEST_F(Gf256Kernels, MulLinearMultipliesInPlace)
{
    SCOPED_TRACE(rvktest::seedTrace(seed));
    for (int d = 0; d <= 300; ++d) {
        // A polynomial of degree d has d + 1 coefficients, so d = 15 still fits one block and d =
        // 16 needs two.
        const int bytes = 16 * blocksOf(d + 1);
        // Setting the low bit keeps c non-zero for every d above 0, while d = 0 covers the factor
        // 1.
        const uint8_t c = d == 0 ? 0 : static_cast<uint8_t>(rng() | 1);
        std::vector<uint8_t> before(static_cast<size_t>(bytes));
        fillRandom(before.data(), before.size(), rng);
        std::vector<std::vector<uint8_t>> outs;
        for (const Kernels& k : all) {
            SCOPED_TRACE(k.name);
            GuardedBytes buf(static_cast<size_t>(bytes), 0, 0);
            std::memcpy(buf.data(), before.data(), before.size());
            k.mulLinear(buf.data(), d, c);
            for (int i = 0; i < bytes; ++i) {
                // The product with 1 + c x uses the old byte below, also across a block border:
                // byte 16 takes c times the old byte 15. Working in place, a kernel must not use a
                // byte it has already updated, hence the saved copy.
                const uint8_t prev = i == 0 ? 0 : before[static_cast<size_t>(i - 1)];
                ASSERT_EQ(buf.data()[i], before[static_cast<size_t>(i)] ^ rvkec::towerMul(c, prev)) << d << " " << i;
            }
            EXPECT_TRUE(buf.guardsIntact()) << d;
            outs.emplace_back(buf.data(), buf.data() + bytes);
        }
        for (const auto& o : outs) EXPECT_EQ(o, outs.front());
    }
}

TEST_F(Gf256Kernels, EdgeCases)
{
    // c = 1 copies and c = 0 clears whole blocks.
    GuardedBytes src(32, 0, 0), dst(32, 0, 0);
    fillRandom(src.data(), 32, rng);
    // From here on the plain entry points are called instead of the members of each set. Length 17
    // covers two blocks, so all 32 bytes are compared.
    rvkec::gf256ScaleCopy(dst.data(), src.data(), 17, 1);
    EXPECT_EQ(std::memcmp(dst.data(), src.data(), 32), 0);
    // dst still holds the copy of src, so the zeros have to be written by this call.
    rvkec::gf256ScaleCopy(dst.data(), src.data(), 17, 0);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(dst.data()[i], 0);
    // d = 15 touches one block, d = 16 two, carrying byte 15 into byte 16.
    GuardedBytes lin(32, 0, 0);
    lin.data()[15] = 1;
    lin.data()[16] = 0x77;
    rvkec::gf256MulLinear(lin.data(), 15, 0x2D);
    EXPECT_EQ(lin.data()[16], 0x77);
    rvkec::gf256MulLinear(lin.data(), 16, 0x2D);
    // Byte 15 is 1, so the carry is 0x2D itself and byte 16 becomes 0x77 ^ 0x2D = 0x5A. Byte 15
    // keeps its value because byte 14 is zero.
    EXPECT_EQ(lin.data()[16], 0x77 ^ 0x2D);
    EXPECT_EQ(lin.data()[15], 1);
    // One coefficient: that coefficient in every lane.
    uint8_t points[16];
    fillRandom(points, 16, rng);
    const std::vector<uint8_t> grp = groupOf(points);
    GuardedBytes group(64, 0, 0), out(16, 0, 0);
    std::memcpy(group.data(), grp.data(), 64);
    const uint8_t c = 0xB7;
    // The coefficient pointer refers to a single byte, so the kernel may read just that one.
    rvkec::gf256EvalPoly(out.data(), &c, 1, group.data());
    for (int j = 0; j < 16; ++j) EXPECT_EQ(out.data()[j], 0xB7);
}

// A polynomial converted into the tower and evaluated at VE[0..15] gives,
// converted back, Horner's rule in the polynomial basis at alpha^0..alpha^15.
TEST_F(Gf256Kernels, EvaluationCommutesWithTheBasisChange)
{
    // This holds because the basis change respects both sums and products. A map that was only
    // linear would pass the conversion test above but fail here.
    SCOPED_TRACE(rvktest::seedTrace(seed));
    for (const rvkec::TowerFieldEntry& e : rvkec::kTowerFieldTable) {
        SCOPED_TRACE(e.poly);
        rvktest::FieldBlock fb = rvktest::FieldBlock::standard(8, e.poly);
        const rvkec::Field f = fb.view();
        const int count = 20 + static_cast<int>(rng() % 200);
        GuardedBytes coeffs(static_cast<size_t>(16 * blocksOf(count)), 0, 0), tower(coeffs.size(), 0, 0);
        fillRandom(coeffs.data(), coeffs.size(), rng);
        rvkec::gf256ToTower(tower.data(), coeffs.data(), count, e.toVector);
        GuardedBytes group(64, 0, 0), out(16, 0, 0);
        // The first 16 entries of vectorExp are the points, already in the tower, so they need no
        // conversion before their tables are built.
        rvkec::gf256PointTables(group.data(), e.vectorExp, 16);
        rvkec::gf256EvalPoly(out.data(), tower.data(), count, group.data());
        for (int j = 0; j < 16; ++j) {
            uint8_t acc = 0;
            // The reference runs on the unconverted coefficients with the field's own
            // multiplication, and so shares no tower arithmetic with the kernels.
            for (int i = count - 1; i >= 0; --i) acc = static_cast<uint8_t>(rvkec::gfMul(f, acc, f.exp[j]) ^ coeffs.data()[i]);
            uint8_t back = 0;
            // The way back is linear as well: bit b of the tower value selects lane 0 of row b of
            // fromVector.
            for (int b = 0; b < 8; ++b)
                if (out.data()[j] & (1u << b)) back ^= e.fromVector[16 * b];
            EXPECT_EQ(back, acc) << j;
        }
    }
}

} // namespace

// Product windows against the schoolbook product, for every kernel set:
// windows that start inside, at the end of and past the product, factors of
// one coefficient and of 256, window sizes 1 .. 16 blocks. The factors sit in
// vectors of exactly their length (the sanitizer build catches a read past
// them); the output has canaries past its blocks.
TEST_F(Gf256Kernels, ProductWindowIsAWindowOfTheProduct)
{
    SCOPED_TRACE(rvktest::seedTrace(seed));
    // The kernel is taken by its member here, since the fixture's list leaves out any set without
    // toTower.
    const auto fns = rvktest::gf256Kernel(&rvktest::Gf256Kernels::productWindow);
    struct Row {
        int alen, blen, from, blocks;
    };
    // Some rows sit on a border. {48, 48, 47, 3} has 95 product coefficients and its window 47 to
    // 94 ends with the last one. {40, 3, 39, 1} holds three coefficients and then 13 zeros. {5, 7,
    // 200, 1} lies wholly past the 11 coefficients, so only zeros are expected.
    std::vector<Row> rows{{1, 1, 0, 1},     {1, 33, 0, 3},    {17, 33, 0, 3},   {17, 33, 16, 2},  {33, 33, 32, 2},
                          {48, 48, 47, 3},  {1, 256, 255, 1}, {256, 1, 0, 16},  {256, 256, 0, 16}, {256, 256, 255, 16},
                          {5, 7, 200, 1},   {40, 3, 39, 1},   {255, 255, 128, 9}};
    for (int r = 0; r < 60; ++r)
        rows.push_back({1 + static_cast<int>(rng() % 256), 1 + static_cast<int>(rng() % 256),
                        static_cast<int>(rng() % 256), 1 + static_cast<int>(rng() % 16)});
    for (const Row& row : rows) {
        std::vector<uint8_t> a(static_cast<size_t>(row.alen)), b(static_cast<size_t>(row.blen));
        fillRandom(a.data(), a.size(), rng);
        fillRandom(b.data(), b.size(), rng);
        if (row.alen > 2) a[1] = 0;
        const int out = 16 * row.blocks;
        std::vector<uint8_t> want(static_cast<size_t>(out), 0);
        for (int i = 0; i < row.alen; ++i)
            for (int j = 0; j < row.blen; ++j) {
                // k is the place inside the window, and terms on either side are dropped. In row
                // {17, 33, 16, 2}, i = 0 and j = 5 give -11, and the top term, 16 + 32 - 16 = 32,
                // falls just past the 32 output bytes.
                const int k = i + j - row.from;
                if (k >= 0 && k < out) want[static_cast<size_t>(k)] ^= rvkec::towerMul(a[static_cast<size_t>(i)], b[static_cast<size_t>(j)]);
            }
        for (const auto& [name, fn] : fns) {
            SCOPED_TRACE(name);
            // The fill is 0xEE because zero is a valid result past the end of the product: a byte
            // the kernel forgot to write would otherwise go unnoticed.
            GuardedBytes dst(static_cast<size_t>(out), static_cast<size_t>(row.from % 16), 0xEE);
            fn(dst.data(), a.data(), row.alen, b.data(), row.blen, row.from, row.blocks);
            ASSERT_EQ(std::vector<uint8_t>(dst.data(), dst.data() + out), want)
                << row.alen << " " << row.blen << " " << row.from << " " << row.blocks;
            EXPECT_TRUE(dst.guardsIntact());
        }
    }
}

// Products by up to 48 linear factors, 1 .. 3 blocks, against the schoolbook
// product mod x^(16 nb); some multipliers 0 (the factor 1) and repeated.
TEST_F(Gf256Kernels, MulLinearsIsTheProductOfTheFactors)
{
    SCOPED_TRACE(rvktest::seedTrace(seed));
    const auto fns = rvktest::gf256Kernel(&rvktest::Gf256Kernels::mulLinears);
    for (int nb = 1; nb <= 3; ++nb)
        for (int count : {0, 1, 2, 15, 16, 17, 31, 32, 47, 48}) {
            const int bytes = 16 * nb;
            std::vector<uint8_t> start(static_cast<size_t>(bytes)), c(static_cast<size_t>(count));
            fillRandom(start.data(), start.size(), rng);
            fillRandom(c.data(), c.size(), rng);
            // The guard keeps the indexes 1 to 3 inside c, so the shorter counts have purely
            // random multipliers.
            if (count > 3) {
                c[1] = 0;
                c[3] = c[2];
            }
            std::vector<uint8_t> want = start;
            // Each factor 1 + c[i] x is applied from the top byte down, so want[t - 1] still holds
            // its value from before this factor. The term that would go to x^bytes is dropped, and
            // byte 0 never changes. With count 0 the start bytes are the expected result.
            for (int i = 0; i < count; ++i)
                for (int t = bytes - 1; t > 0; --t)
                    want[static_cast<size_t>(t)] ^= rvkec::towerMul(c[static_cast<size_t>(i)], want[static_cast<size_t>(t - 1)]);
            for (const auto& [name, fn] : fns) {
                SCOPED_TRACE(name);
                GuardedBytes buf(static_cast<size_t>(bytes), 0, 0);
                std::memcpy(buf.data(), start.data(), start.size());
                fn(buf.data(), nb, c.data(), count);
                ASSERT_EQ(std::vector<uint8_t>(buf.data(), buf.data() + bytes), want) << nb << " " << count;
                EXPECT_TRUE(buf.guardsIntact());
            }
        }
}

// Two polynomials in one pass, each at its own points, against Horner's
// rule at every point: either one the longer, equal lengths, a single
// coefficient, 1 .. 5 and 16 groups (odd counts leave a single group for the
// last pass), and once both at the same points.
TEST_F(Gf256Kernels, EvalPolyPairGroupsIsHornerForBoth)
{
    SCOPED_TRACE(rvktest::seedTrace(seed));
    const auto fns = rvktest::gf256Kernel(&rvktest::Gf256Kernels::evalPairGroups);
    struct Row {
        int acount, bcount, ngroups;
        bool samePoints;
    };
    const Row rows[] = {{1, 1, 1, false},   {16, 16, 1, false},  {17, 8, 1, false},   {8, 17, 1, false},
                        {33, 32, 2, false}, {1, 40, 2, false},   {40, 1, 3, false},   {5, 9, 4, false},
                        {64, 63, 5, false}, {255, 2, 16, false}, {2, 255, 16, false}, {100, 100, 7, true}};
    for (const Row& row : rows) {
        const int n = 16 * row.ngroups;
        GuardedBytes pa(static_cast<size_t>(n), 0, 0), pb(static_cast<size_t>(n), 0, 0);
        // Each point needs four table bytes, so n points take 4 n. The two polynomials have
        // separate tables because their points differ.
        GuardedBytes ga(static_cast<size_t>(4 * n), 0, 0), gb(static_cast<size_t>(4 * n), 0, 0);
        fillRandom(pa.data(), pa.size(), rng);
        fillRandom(pb.data(), pb.size(), rng);
        if (row.samePoints) std::memcpy(pb.data(), pa.data(), pa.size());
        pa.data()[0] = 0;
        pa.data()[1] = 1;
        pb.data()[2] = 0;
        pb.data()[3] = 1;
        rvkec::gf256PointTables_portable(ga.data(), pa.data(), n);
        rvkec::gf256PointTables_portable(gb.data(), pb.data(), n);
        // Both vectors have exactly their coefficient counts, so the shared pass may not read the
        // shorter one as far as the longer.
        std::vector<uint8_t> a(static_cast<size_t>(row.acount)), b(static_cast<size_t>(row.bcount));
        fillRandom(a.data(), a.size(), rng);
        fillRandom(b.data(), b.size(), rng);
        for (const auto& [name, fn] : fns) {
            SCOPED_TRACE(name);
            // The two outputs have different offsets, 3 and 7, so neither is 16-byte aligned and
            // they do not share an alignment.
            GuardedBytes da(static_cast<size_t>(n), 3, 0), db(static_cast<size_t>(n), 7, 0);
            fn(da.data(), a.data(), row.acount, ga.data(), db.data(), b.data(), row.bcount, gb.data(), row.ngroups);
            for (int j = 0; j < n; ++j) {
                ASSERT_EQ(da.data()[j], hornerTower(a.data(), row.acount, pa.data()[j])) << row.acount << " " << j;
                // The shorter polynomial keeps its own degree whatever the other's length. In row
                // {255, 2, 16}, b's value is b[0] ^ b[1] p, with no extra powers of p from the
                // longer partner's steps.
                ASSERT_EQ(db.data()[j], hornerTower(b.data(), row.bcount, pb.data()[j])) << row.bcount << " " << j;
            }
            EXPECT_TRUE(da.guardsIntact() && db.guardsIntact());
        }
    }
}
