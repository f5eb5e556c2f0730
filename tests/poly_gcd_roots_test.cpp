// SPDX-License-Identifier: MIT
// GCD and roots against brute force: the gcd divides both inputs and every
// common factor found by enumeration divides it, with the leading
// coefficient that Euclid's algorithm leaves; roots are every non-zero zero
// found by trying all elements, ascending, capped at the stored degree.
#include <gtest/gtest.h>

#include "support/poly_support.h"

using rvktest::Coeffs;
using rvktest::FieldBlock;
using rvktest::PolyBlock;
using rvktest::SlowField;

namespace {

bool divides(const SlowField& f, const Coeffs& d, const Coeffs& p)
{
    if (rvktest::isZeroCoeffs(d)) return rvktest::isZeroCoeffs(p);
    Coeffs r;
    rvktest::slowDivMod(f, p, d, nullptr, &r);
    return rvktest::isZeroCoeffs(r);
}

// Monic polynomials of degree 1 (and 2 for fields of up to 16 elements).
std::vector<Coeffs> smallMonics(unsigned q)
{
    std::vector<Coeffs> out;
    for (unsigned c0 = 0; c0 < q; ++c0) out.push_back({static_cast<uint8_t>(c0), 1});
    if (q <= 16)
        for (unsigned c0 = 0; c0 < q; ++c0)
            for (unsigned c1 = 0; c1 < q; ++c1) out.push_back({static_cast<uint8_t>(c0), static_cast<uint8_t>(c1), 1});
    return out;
}

TEST(PolyGCD, MatchesBruteForceOnRandomPolynomials)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    for (const auto& fc : rvktest::polyFields()) {
        SCOPED_TRACE(testing::Message() << "m=" << fc.m << " poly=0x" << std::hex << fc.poly);
        FieldBlock fb(fc.m, fc.poly, fc.alpha);
        const SlowField sf{fc.m, fc.poly};
        const auto monics = smallMonics(sf.q());
        for (int trial = 0; trial < 120; ++trial) {
            SCOPED_TRACE(trial);
            const Coeffs g = rvktest::randomPoly(rng, sf.q(), static_cast<int>(rng() % 4));
            Coeffs a = rvktest::slowMulPoly(sf, g, rvktest::randomPoly(rng, sf.q(), static_cast<int>(rng() % 6)));
            Coeffs b = rvktest::slowMulPoly(sf, g, rvktest::randomPoly(rng, sf.q(), static_cast<int>(rng() % 6)));
            if (trial % 17 == 0) b = {0};
            PolyBlock A(fb.ctx(), 16, a), B(fb.ctx(), 16, b), R(fb.ctx(), 16);
            ASSERT_EQ(rvksPolyGFGCD_8u(A.rec(), B.rec(), R.rec()), StatusOk);
            const Coeffs got = R.coeffs();
            EXPECT_EQ(got, rvktest::slowEuclid(sf, a, b));
            EXPECT_EQ(R.field(), fb.ctx());
            EXPECT_TRUE(divides(sf, got, a));
            EXPECT_TRUE(divides(sf, got, b));
            if (!rvktest::isZeroCoeffs(a) || !rvktest::isZeroCoeffs(b)) {
                EXPECT_FALSE(rvktest::isZeroCoeffs(got));
            }
            for (const Coeffs& f : monics)
                if (divides(sf, f, a) && divides(sf, f, b)) {
                    EXPECT_TRUE(divides(sf, f, got)) << "a common factor does not divide the gcd";
                }
            EXPECT_EQ(A.coeffs(), a);
            EXPECT_EQ(B.coeffs(), b);
        }
    }
}

TEST(PolyGCD, WorkedExamplesInGF256)
{
    FieldBlock fb(8, 0x11D, 2);
    const GFContext* gf = fb.ctx();
    struct Case {
        Coeffs a, b, want;
    };
    const Case cases[] = {
        {{2, 2}, {1, 1}, {1, 1}},       // not made monic: the order of the arguments shows
        {{1, 1}, {2, 2}, {2, 2}},
        {{2, 3, 1}, {3, 2, 1}, {1, 1}}, // (x+1)(x+2) and (x+1)(x+3)
        {{3, 2, 1}, {2, 3, 1}, {1, 1}},
        {{5, 0, 7, 0, 0}, {0}, {5, 0, 7}},  // gcd(a, 0) = a, normalised
        {{0, 0}, {4, 1, 0}, {4, 1}},         // gcd(0, b) = b
        {{0, 0, 0}, {0}, {0}},
        {{1, 2, 3, 4}, {9}, {9}},            // a non-zero constant c gives c
        {{9}, {1, 2, 3, 4}, {9}},
    };
    for (const Case& c : cases) {
        PolyBlock a(gf, 8, c.a), b(gf, 8, c.b), r(gf, 8);
        ASSERT_EQ(rvksPolyGFGCD_8u(a.rec(), b.rec(), r.rec()), StatusOk);
        EXPECT_EQ(r.coeffs(), c.want);
    }
}

// The GCD of zero and p is p, which can be longer than the smaller stored
// degree: the result must hold it, checked before anything is written.
TEST(PolyGCD, ZeroInputNeedsRoomForTheOtherInput)
{
    FieldBlock fb(8, 0x11D, 2);
    const GFContext* gf = fb.ctx();
    const Coeffs p{1, 2, 3, 4, 5, 6, 0};
    struct Case {
        const char* what;
        bool zeroFirst;
    };
    for (const Case& c : {Case{"gcd(0, p)", true}, Case{"gcd(p, 0)", false}}) {
        SCOPED_TRACE(c.what);
        PolyBlock zero(gf, 8, Coeffs{0}), pp(gf, 8, p);
        const PolyGF* a = c.zeroFirst ? zero.rec() : pp.rec();
        const PolyGF* b = c.zeroFirst ? pp.rec() : zero.rec();
        PolyBlock small(gf, 4); // 5 slots, one short of p's normalised degree 5
        const auto before = small.snapshot();
        EXPECT_EQ(rvksPolyGFGCD_8u(a, b, small.rec()), StatusCapacityError);
        EXPECT_EQ(small.snapshot(), before);
        PolyBlock exact(gf, 5);
        ASSERT_EQ(rvksPolyGFGCD_8u(a, b, exact.rec()), StatusOk);
        EXPECT_EQ(exact.coeffs(), (Coeffs{1, 2, 3, 4, 5, 6}));
    }
}

// The working copies have 256 slots: an input of a higher true degree is
// refused; stored zeros above degree 255 do no harm.
TEST(PolyGCD, InputsAboveDegree255AreRefused)
{
    FieldBlock fb(8, 0x11D, 2);
    const GFContext* gf = fb.ctx();
    Coeffs big(301, 0), padded(301, 0);
    big[256] = 1;
    big[0] = 1;
    padded[255] = 1;
    padded[1] = 1; // x^255 + x = x (x^254 + 1), stored at degree 300
    PolyBlock A(gf, 300, big), P(gf, 300, padded), b(gf, 4, Coeffs{0, 1}), r(gf, 300);
    const auto before = r.snapshot();
    EXPECT_EQ(rvksPolyGFGCD_8u(A.rec(), b.rec(), r.rec()), StatusOutOfRange);
    EXPECT_EQ(rvksPolyGFGCD_8u(b.rec(), A.rec(), r.rec()), StatusOutOfRange);
    EXPECT_EQ(r.snapshot(), before);
    ASSERT_EQ(rvksPolyGFGCD_8u(P.rec(), b.rec(), r.rec()), StatusOk);
    EXPECT_EQ(r.coeffs(), (Coeffs{0, 1}));
    ASSERT_EQ(rvksPolyGFGCD_8u(b.rec(), P.rec(), r.rec()), StatusOk);
    EXPECT_EQ(r.coeffs(), (Coeffs{0, 1}));
}

TEST(PolyRoots, MatchEnumerationOnRandomPolynomials)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    for (const auto& fc : rvktest::polyFields()) {
        SCOPED_TRACE(testing::Message() << "m=" << fc.m << " poly=0x" << std::hex << fc.poly);
        FieldBlock fb(fc.m, fc.poly, fc.alpha);
        const SlowField sf{fc.m, fc.poly};
        const unsigned q = sf.q();
        for (int trial = 0; trial < 100; ++trial) {
            SCOPED_TRACE(trial);
            Coeffs p;
            if (trial % 2 == 0) {
                p = rvktest::randomPoly(rng, q, static_cast<int>(rng() % 10));
            } else { // a product of linear factors, repeats allowed
                p = {static_cast<uint8_t>(1 + rng() % (q - 1))};
                const int k = 1 + static_cast<int>(rng() % 6);
                for (int i = 0; i < k; ++i) p = rvktest::slowMulPoly(sf, p, {static_cast<uint8_t>(rng() % q), 1});
            }
            if (trial % 7 == 0) p.push_back(0); // a zero leading coefficient still counts in the cap
            const int d = static_cast<int>(p.size()) - 1;
            std::vector<uint8_t> want;
            for (unsigned x = 1; x < q && static_cast<int>(want.size()) < d; ++x)
                if (rvktest::slowEval(sf, p, static_cast<uint8_t>(x)) == 0) want.push_back(static_cast<uint8_t>(x));
            PolyBlock P(fb.ctx(), 16, p);
            rvktest::GuardedBytes out(256);
            int count = -1;
            ASSERT_EQ(rvksPolyGFRoots_8u(P.rec(), out.data(), &count), StatusOk);
            ASSERT_EQ(count, static_cast<int>(want.size()));
            EXPECT_EQ(std::vector<uint8_t>(out.data(), out.data() + count), want);
            for (size_t i = static_cast<size_t>(count); i < 256; ++i) ASSERT_EQ(out.data()[i], rvktest::GuardedBytes::kCanary);
        }
    }
}

TEST(PolyRoots, WorkedExamplesInGF256)
{
    FieldBlock fb(8, 0x11D, 2);
    const GFContext* gf = fb.ctx();
    struct Case {
        Coeffs p;
        std::vector<uint8_t> want;
    };
    const Case cases[] = {
        {{2, 3, 1}, {1, 2}},       // (x + 1)(x + 2)
        {{1, 0, 1}, {1}},          // (x + 1)^2: each root once
        {{0, 1}, {}},              // x: 0 is never tried
        {{1, 1, 1}, {214, 215}},   // the two elements of order 3
        {{7}, {}},
        {{0}, {}},
        {{0, 0, 0, 0}, {1, 2, 3}}, // zero stored at degree 3 vanishes everywhere
    };
    for (const Case& c : cases) {
        PolyBlock p(gf, 8, c.p);
        rvktest::GuardedBytes out(8);
        int count = -1;
        ASSERT_EQ(rvksPolyGFRoots_8u(p.rec(), out.data(), &count), StatusOk);
        ASSERT_EQ(count, static_cast<int>(c.want.size()));
        EXPECT_EQ(std::vector<uint8_t>(out.data(), out.data() + count), c.want);
        EXPECT_TRUE(out.guardsIntact());
    }
    // The zero polynomial stored at degree 300 in GF(16) yields all 15 elements.
    FieldBlock f16(4, 0x13, 2);
    PolyBlock z(f16.ctx(), 300, Coeffs(301, 0));
    rvktest::GuardedBytes out(15);
    int count = -1;
    ASSERT_EQ(rvksPolyGFRoots_8u(z.rec(), out.data(), &count), StatusOk);
    EXPECT_EQ(count, 15);
    EXPECT_TRUE(out.guardsIntact());
}

} // namespace
