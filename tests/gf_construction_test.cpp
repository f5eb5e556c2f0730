// SPDX-License-Identifier: MIT
// Field construction from every binary polynomial of degree 1 .. 8, against
// brute force: StatusOk exactly for the irreducible ones, alpha the smallest
// element of full order (x for the primitive ones), tables inverse to each
// other; failing calls leave the context as it was.
#include <gtest/gtest.h>

#include <vector>

#include "core/fault_injection.h"
#include "gf/field.h"
#include "support/test_support.h"

namespace fault = rvkcore::testing;

namespace {

// Coefficients go lowest power first, one byte each, so the leading one lands in byte m: 0x13 with
// m = 4 gives {1, 1, 0, 0, 1}, that is 1 + x + x^4. Bits of mask above m are dropped.
std::vector<uint8_t> bytesOf(uint32_t mask, int m)
{
    std::vector<uint8_t> b(static_cast<size_t>(m) + 1);
    for (int i = 0; i <= m; ++i) b[static_cast<size_t>(i)] = (mask >> i) & 1u;
    return b;
}

// Multiplicative order of g modulo poly, by repeated bit-serial products.
unsigned orderOf(uint8_t g, uint32_t poly, int m)
{
    uint8_t v = g;
    for (unsigned k = 1; k < (1u << m); ++k) {
        if (v == 1) return k;
        v = rvktest::slowMul(v, g, poly, m);
    }
    return 0;
}

// Raw storage for one field record: a 28-byte header plus two tables of q = 2^m bytes, so 2q + 28
// in all (540 for m = 8). The 0x6B fill makes a write by a failing call visible. bytes() returns a
// reference to the live storage; the tests take a copy with plain auto before the call they check.
class Context {
public:
    explicit Context(int m) : bytes_((2u << m) + 28, 0x6B) {}
    GFContext* ctx() { return reinterpret_cast<GFContext*>(bytes_.data()); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

TEST(GFInit, EveryBinaryPolynomialOfDegree1To8)
{
    for (int m = 1; m <= 8; ++m) {
        const unsigned q = 1u << m;
        int built = 0;
        // Bit m is set in every mask of this range, so the degree is exactly m: for m = 8 the
        // masks run from 0x100 to 0x1FF.
        for (uint32_t mask = 1u << m; mask < (2u << m); ++mask) {
            SCOPED_TRACE(testing::Message() << "m=" << m << " poly=0x" << std::hex << mask);
            const auto coeffs = bytesOf(mask, m);
            Context c(m);
            const auto before = c.bytes();
            const Status s = rvksGFInit_8u(m, coeffs.data(), c.ctx());
            EXPECT_EQ(coeffs, bytesOf(mask, m)); // the caller's bytes are only read
            // A reducible polynomial has to be refused with the fill still in place, and there is
            // no field to look at afterwards.
            if (!rvktest::slowIrreducible(mask, m)) {
                EXPECT_EQ(s, StatusBadArgument);
                EXPECT_EQ(c.bytes(), before);
                continue;
            }
            ASSERT_EQ(s, StatusOk);
            ++built;
            const rvkec::Field f = rvkec::fieldView(c.ctx());
            EXPECT_EQ(f.m, m);
            EXPECT_EQ(f.q, q);
            EXPECT_EQ(f.poly, mask);
            // alpha: x when x has full order, otherwise the smallest element of full order.
            uint8_t want = 2;
            // For m = 1 the expected alpha stays 2 although the only elements are 0 and 1, so the
            // order test is applied from m = 2 on.
            if (m >= 2 && orderOf(2, mask, m) != q - 1) {
                want = 0;
                // The scan goes upward and stops at the first hit because want is then no longer
                // 0. For 0x11B, x falls short of order 255 and the scan ends at 3.
                for (unsigned g = 1; g < q && want == 0; ++g)
                    if (orderOf(static_cast<uint8_t>(g), mask, m) == q - 1) want = static_cast<uint8_t>(g);
            }
            EXPECT_EQ(f.alpha, want);
            uint8_t power = 1;
            // Runs over exponents 0 .. q - 2 only. Entry q - 1 repeats the value 1, whose log is 0
            // and not q - 1, so it is checked on its own below.
            for (unsigned i = 0; i + 1 < q; ++i) {
                ASSERT_EQ(f.exp[i], power) << i;
                EXPECT_EQ(f.log[f.exp[i]], i);
                power = rvktest::slowMul(power, f.alpha, mask, m);
            }
            EXPECT_EQ(f.exp[q - 1], 1);
            // 255 marks the missing log of 0; real logs end at q - 2, at most 254, so the two
            // never collide.
            EXPECT_EQ(f.log[0], 255);
            for (unsigned a = 1; a < q; ++a) EXPECT_EQ(f.exp[f.log[a]], a);
        }
        EXPECT_EQ(built, static_cast<int>(rvktest::irreduciblePolys(m).size()));
    }
}

TEST(GFInit, WorkedExamples)
{
    struct Case {
        int m;
        uint32_t poly;
        uint8_t alpha;
        std::vector<uint8_t> expStart;
    };
    // Each list may run up to the entry that closes the cycle, as {1, 2, 3, 1} does for q = 4. In
    // the first, 0x1D is x^8 reduced: 0x100 ^ 0x11D.
    const Case cases[] = {
        {8, 0x11D, 2, {1, 2, 4, 8, 16, 32, 64, 128, 0x1D}},
        {8, 0x11B, 3, {1, 3, 5, 15, 17, 51, 85, 255}},
        {4, 0x1F, 3, {1, 3, 5, 15, 14, 13, 8, 7}},
        {2, 0x7, 2, {1, 2, 3, 1}},
        {1, 0x3, 2, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.poly);
        Context ctx(c.m);
        const auto coeffs = bytesOf(c.poly, c.m);
        ASSERT_EQ(rvksGFInit_8u(c.m, coeffs.data(), ctx.ctx()), StatusOk);
        const rvkec::Field f = rvkec::fieldView(ctx.ctx());
        EXPECT_EQ(f.alpha, c.alpha);
        EXPECT_EQ(std::vector<uint8_t>(f.exp, f.exp + c.expStart.size()), c.expStart);
        EXPECT_EQ(f.exp[f.q - 1], 1);
        EXPECT_EQ(f.log[0], 255);
        uint8_t r = 0;
        EXPECT_EQ(rvksGFMul_8u(1, 1, &r, ctx.ctx()), StatusOk); // a working context
    }
    Context gf2(1);
    ASSERT_EQ(rvksGFInit_8u(1, bytesOf(0x3, 1).data(), gf2.ctx()), StatusOk);
    EXPECT_EQ(rvkec::fieldView(gf2.ctx()).log[1], 0);
}

TEST(GFInit, ChecksInOrderAndWritesNothing)
{
    // One context serves all cases and its copy is taken once, so a stray write in one case also
    // shows in those after it.
    Context c(8);
    const auto before = c.bytes();
    const std::vector<uint8_t> good = bytesOf(0x11D, 8);
    std::vector<uint8_t> two = good, lastZero = good;
    two[3] = 2;
    lastZero[8] = 0;
    const std::vector<uint8_t> one(1, 1); // m = 9 must not read past this byte
    const std::vector<uint8_t> reducible = bytesOf(0x101, 8);
    struct Case {
        const char* what;
        int m;
        const uint8_t* poly;
        bool nullContext;
        Status want;
    };
    // Several rows break two rules at once to pin the order: the null context wins over m = 9, and
    // m = 9 is reported although only one coefficient byte exists.
    const Case cases[] = {
        {"null context with a bad m", 9, good.data(), true, StatusNullPointer},
        {"null polynomial", 8, nullptr, false, StatusNullPointer},
        {"m = 0", 0, one.data(), false, StatusOutOfRange},
        {"m = 9 before any byte is read", 9, one.data(), false, StatusOutOfRange},
        {"last byte 0", 8, lastZero.data(), false, StatusBadArgument},
        {"a coefficient byte of 2", 8, two.data(), false, StatusBadArgument},
        {"reducible x^8 + 1", 8, reducible.data(), false, StatusBadArgument},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(rvksGFInit_8u(k.m, k.poly, k.nullContext ? nullptr : c.ctx()), k.want);
        EXPECT_EQ(c.bytes(), before);
    }
}

// The k-th working block refused: StatusMemoryError, no block left behind,
// the context untouched; the two tests take 4 + 3 blocks.
TEST(GFInit, RefusedAllocations)
{
    for (uint32_t poly : {0x11Du, 0x11Bu}) {
        SCOPED_TRACE(poly);
        const auto coeffs = bytesOf(poly, 8);
        fault::reset();
        Context ok(8);
        // The unhindered run fixes the number of requests, which is the bound of the loop below.
        // It is 7 for 0x11D and for 0x11B, so the search for another alpha costs no extra block.
        ASSERT_EQ(rvksGFInit_8u(8, coeffs.data(), ok.ctx()), StatusOk);
        EXPECT_EQ(fault::requests(), 7);
        EXPECT_EQ(fault::liveBlocks(), 0);
        for (int k = 1; k <= 7; ++k) {
            SCOPED_TRACE(k);
            // The request count has to start over before each refusal is armed, or k would not
            // mean the k-th block of this call.
            fault::reset();
            fault::failRequest(k);
            Context c(8);
            const auto before = c.bytes();
            EXPECT_EQ(rvksGFInit_8u(8, coeffs.data(), c.ctx()), StatusMemoryError);
            EXPECT_EQ(c.bytes(), before);
            EXPECT_EQ(fault::liveBlocks(), 0);
        }
    }
    // Leaves no refusal from the last round armed for tests that run later in the same process.
    fault::reset();
}

} // namespace
