// SPDX-License-Identifier: MIT
// Polynomial arithmetic against brute force (bit-serial coefficient products,
// no tables), its capacity boundaries and aliasing, and the checks on
// coefficients that would index a field's tables.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "frame/tags.h"
#include "poly/poly_record.h"
#include "support/poly_support.h"

using rvktest::Coeffs;
using rvktest::FieldBlock;
using rvktest::PolyBlock;
using rvktest::SlowField;

namespace {

// Terms of the derivative: c[j] x^(j-1) for odd j.
Coeffs slowDerive(const Coeffs& a)
{
    if (a.size() == 1) return {0};
    Coeffs r(a.size() - 1, 0);
    for (size_t j = 1; j < a.size(); j += 2) r[j - 1] = a[j];
    return rvktest::trimmed(r);
}

TEST(PolyArith, MatchesBruteForceOnRandomPolynomials)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    for (const auto& fc : rvktest::polyFields()) {
        SCOPED_TRACE(testing::Message() << "m=" << fc.m << " poly=0x" << std::hex << fc.poly);
        FieldBlock fb(fc.m, fc.poly, fc.alpha);
        const GFContext* gf = fb.ctx();
        const SlowField sf{fc.m, fc.poly};
        const unsigned q = sf.q();
        for (int trial = 0; trial < 300; ++trial) {
            const Coeffs a = rvktest::randomPoly(rng, q, static_cast<int>(rng() % 14));
            const Coeffs b = rvktest::randomPoly(rng, q, static_cast<int>(rng() % 9));
            SCOPED_TRACE(trial);
            PolyBlock A(gf, 24, a), B(gf, 24, b), R(gf, 48), Q(gf, 24);

            ASSERT_EQ(rvksPolyGFAdd_8u(A.rec(), B.rec(), R.rec()), StatusOk);
            EXPECT_EQ(R.coeffs(), rvktest::slowAdd(a, b));
            ASSERT_EQ(rvksPolyGFSub_8u(A.rec(), B.rec(), R.rec()), StatusOk);
            EXPECT_EQ(R.coeffs(), rvktest::slowAdd(a, b));

            ASSERT_EQ(rvksPolyGFMul_8u(A.rec(), B.rec(), R.rec()), StatusOk);
            const Coeffs prod = rvktest::slowMulPoly(sf, a, b);
            EXPECT_EQ(R.coeffs(), prod);

            ASSERT_EQ(rvksPolyGFDiv_8u(A.rec(), B.rec(), Q.rec(), R.rec()), StatusOk);
            if (rvktest::isZeroCoeffs(b)) {
                EXPECT_EQ(Q.coeffs(), Coeffs{0});
                EXPECT_EQ(R.coeffs(), Coeffs{0});
            } else {
                Coeffs wq, wr;
                rvktest::slowDivMod(sf, a, b, &wq, &wr);
                EXPECT_EQ(Q.coeffs(), wq);
                EXPECT_EQ(R.coeffs(), wr);
                // dividend = quotient * divisor + remainder, deg remainder < deg divisor
                EXPECT_EQ(rvktest::slowAdd(rvktest::slowMulPoly(sf, Q.coeffs(), b), R.coeffs()), rvktest::trimmed(a));
                if (b.size() > 1) {
                    EXPECT_LT(R.coeffs().size(), b.size());
                }
            }
            PolyBlock M(gf, 24);
            ASSERT_EQ(rvksPolyGFMod_8u(A.rec(), B.rec(), M.rec()), StatusOk);
            EXPECT_EQ(M.coeffs(), R.coeffs());

            const uint8_t x = static_cast<uint8_t>(rng() % q);
            uint8_t v = 0xCC;
            ASSERT_EQ(rvksPolyGFValue_8u(A.rec(), x, &v), StatusOk);
            EXPECT_EQ(v, rvktest::slowEval(sf, a, x));

            ASSERT_EQ(rvksPolyGFDerive_8u(A.rec(), R.rec()), StatusOk);
            EXPECT_EQ(R.coeffs(), slowDerive(a));

            const int s = static_cast<int>(rng() % 6);
            Coeffs shl(static_cast<size_t>(s), 0);
            shl.insert(shl.end(), a.begin(), a.end());
            ASSERT_EQ(rvksPolyGFShlC_8u(A.rec(), s, R.rec()), StatusOk);
            EXPECT_EQ(R.coeffs(), rvktest::trimmed(shl));
            ASSERT_EQ(rvksPolyGFShrC_8u(A.rec(), s, R.rec()), StatusOk);
            EXPECT_EQ(R.coeffs(), static_cast<size_t>(s) < a.size()
                                      ? rvktest::trimmed(Coeffs(a.begin() + s, a.end()))
                                      : Coeffs{0});
            EXPECT_TRUE(R.guardIntact());
            EXPECT_TRUE(Q.guardIntact());
            EXPECT_EQ(A.coeffs(), a); // inputs are read only
            EXPECT_EQ(B.coeffs(), b);
        }
    }
}

// The cases whose results are fixed by hand: sums that cancel, products in
// characteristic 2, the three cases of division, degrees kept as stored.
TEST(PolyArith, WorkedExamples)
{
    FieldBlock gf256(8, 0x11D, 2), gf2(1, 0x3, 2);
    for (const GFContext* gf : {gf256.ctx(), gf2.ctx()}) {
        PolyBlock a(gf, 8, Coeffs{1, 0, 0, 1}), b(gf, 8, Coeffs{0, 1, 0, 1}), r(gf, 8);
        ASSERT_EQ(rvksPolyGFAdd_8u(a.rec(), b.rec(), r.rec()), StatusOk);
        EXPECT_EQ(r.coeffs(), (Coeffs{1, 1}));
        ASSERT_EQ(rvksPolyGFAdd_8u(a.rec(), a.rec(), r.rec()), StatusOk);
        EXPECT_EQ(r.coeffs(), Coeffs{0});
        PolyBlock xp1(gf, 4, Coeffs{1, 1}), sq(gf, 4), q(gf, 4), rem(gf, 4);
        ASSERT_EQ(rvksPolyGFMul_8u(xp1.rec(), xp1.rec(), sq.rec()), StatusOk);
        EXPECT_EQ(sq.coeffs(), (Coeffs{1, 0, 1}));
        ASSERT_EQ(rvksPolyGFDiv_8u(sq.rec(), xp1.rec(), q.rec(), rem.rec()), StatusOk);
        EXPECT_EQ(q.coeffs(), (Coeffs{1, 1}));
        EXPECT_EQ(rem.coeffs(), Coeffs{0});
        uint8_t v = 9;
        ASSERT_EQ(rvksPolyGFValue_8u(xp1.rec(), 1, &v), StatusOk);
        EXPECT_EQ(v, 0);
        ASSERT_EQ(rvksPolyGFValue_8u(a.rec(), 0, &v), StatusOk);
        EXPECT_EQ(v, 1);
        PolyBlock cube(gf, 4, Coeffs{1, 1, 1, 1}), d(gf, 4);
        ASSERT_EQ(rvksPolyGFDerive_8u(cube.rec(), d.rec()), StatusOk);
        EXPECT_EQ(d.coeffs(), (Coeffs{1, 0, 1}));
        ASSERT_EQ(rvksPolyGFDerive_8u(sq.rec(), d.rec()), StatusOk);
        EXPECT_EQ(d.coeffs(), Coeffs{0});
    }
    const GFContext* gf = gf256.ctx();
    {   // x / x^2: zero quotient, the dividend as remainder
        PolyBlock x(gf, 4, Coeffs{0, 1}), x2(gf, 4, Coeffs{0, 0, 1}), q(gf, 4, Coeffs{7, 7}), r(gf, 4);
        ASSERT_EQ(rvksPolyGFDiv_8u(x.rec(), x2.rec(), q.rec(), r.rec()), StatusOk);
        EXPECT_EQ(q.coeffs(), Coeffs{0});
        EXPECT_EQ(r.coeffs(), (Coeffs{0, 1}));
    }
    {   // (6x + 2) / 2 = 3x + 1, remainder 0; any remainder by a constant is 0
        PolyBlock a(gf, 4, Coeffs{2, 6}), two(gf, 4, Coeffs{2}), q(gf, 4), r(gf, 4, Coeffs{5, 5});
        ASSERT_EQ(rvksPolyGFDiv_8u(a.rec(), two.rec(), q.rec(), r.rec()), StatusOk);
        EXPECT_EQ(q.coeffs(), (Coeffs{1, 3}));
        EXPECT_EQ(r.coeffs(), Coeffs{0});
        ASSERT_EQ(rvksPolyGFMod_8u(a.rec(), two.rec(), r.rec()), StatusOk);
        EXPECT_EQ(r.coeffs(), Coeffs{0});
    }
    {   // the zero constant divisor: zero quotient and remainder, StatusOk
        PolyBlock a(gf, 4, Coeffs{2, 6, 1}), zero(gf, 4, Coeffs{0}), q(gf, 4, Coeffs{1, 1}), r(gf, 4, Coeffs{1, 1});
        ASSERT_EQ(rvksPolyGFDiv_8u(a.rec(), zero.rec(), q.rec(), r.rec()), StatusOk);
        EXPECT_EQ(q.coeffs(), Coeffs{0});
        EXPECT_EQ(r.coeffs(), Coeffs{0});
        ASSERT_EQ(rvksPolyGFMod_8u(a.rec(), zero.rec(), r.rec()), StatusOk);
        EXPECT_EQ(r.coeffs(), Coeffs{0});
    }
    {   // a dividend stored with a zero leading coefficient: the quotient keeps
        // degree da - db; a dividend shorter than the divisor is copied as stored
        PolyBlock a(gf, 4, Coeffs{1, 1, 0}), xp1(gf, 4, Coeffs{1, 1}), x3(gf, 4, Coeffs{0, 0, 0, 1});
        PolyBlock q(gf, 4), r(gf, 4);
        ASSERT_EQ(rvksPolyGFDiv_8u(a.rec(), xp1.rec(), q.rec(), r.rec()), StatusOk);
        EXPECT_EQ(q.coeffs(), (Coeffs{1, 0}));
        EXPECT_EQ(r.coeffs(), Coeffs{0});
        ASSERT_EQ(rvksPolyGFDiv_8u(a.rec(), x3.rec(), q.rec(), r.rec()), StatusOk);
        EXPECT_EQ(q.coeffs(), Coeffs{0});
        EXPECT_EQ(r.coeffs(), (Coeffs{1, 1, 0}));
        ASSERT_EQ(rvksPolyGFMod_8u(a.rec(), x3.rec(), r.rec()), StatusOk);
        EXPECT_EQ(r.coeffs(), (Coeffs{1, 1, 0}));
    }
    {   // shifts: by 0 copies and normalises; beyond the degree gives zero
        PolyBlock a(gf, 6, Coeffs{4, 5, 0}), r(gf, 6, Coeffs{9, 9, 9});
        ASSERT_EQ(rvksPolyGFShlC_8u(a.rec(), 0, r.rec()), StatusOk);
        EXPECT_EQ(r.coeffs(), (Coeffs{4, 5}));
        ASSERT_EQ(rvksPolyGFShlC_8u(a.rec(), 3, r.rec()), StatusOk);
        EXPECT_EQ(r.coeffs(), (Coeffs{0, 0, 0, 4, 5}));
        ASSERT_EQ(rvksPolyGFShrC_8u(a.rec(), 5, r.rec()), StatusOk);
        EXPECT_EQ(r.coeffs(), Coeffs{0});
        ASSERT_EQ(rvksPolyGFShrC_8u(a.rec(), 1, r.rec()), StatusOk);
        EXPECT_EQ(r.coeffs(), Coeffs{5});
        const auto before = r.snapshot();
        EXPECT_EQ(rvksPolyGFShlC_8u(a.rec(), -1, r.rec()), StatusNegativeShift);
        EXPECT_EQ(rvksPolyGFShrC_8u(a.rec(), -1, r.rec()), StatusNegativeShift);
        EXPECT_EQ(r.snapshot(), before);
    }
    {   // a polynomial of degree 0 evaluates to c[0] everywhere
        PolyBlock c(gf, 2, Coeffs{0x42});
        for (unsigned x : {0u, 1u, 77u, 255u}) {
            uint8_t v = 0;
            ASSERT_EQ(rvksPolyGFValue_8u(c.rec(), static_cast<uint8_t>(x), &v), StatusOk);
            EXPECT_EQ(v, 0x42);
        }
    }
}

// One destination per case: the capacity that is exactly enough is accepted
// and one slot less is refused with nothing written. The stored degrees
// decide, also when leading terms cancel or are zero.
TEST(PolyArith, CapacityBoundaries)
{
    FieldBlock fb(8, 0x11D, 2);
    const GFContext* gf = fb.ctx();
    PolyBlock a4(gf, 8, Coeffs{1, 2, 3, 4, 5}), a4same(gf, 8, Coeffs{9, 9, 9, 9, 5});
    PolyBlock a3(gf, 8, Coeffs{1, 2, 3, 4}), b2(gf, 8, Coeffs{7, 1, 1});
    PolyBlock zero4(gf, 8, Coeffs{0, 0, 0, 0, 0}), a6(gf, 8, Coeffs{1, 2, 3, 4, 5, 6, 7});
    PolyBlock a5(gf, 8, Coeffs{1, 2, 3, 4, 5, 6}), b3(gf, 8, Coeffs{1, 1, 0, 3});
    PolyBlock ample(gf, 40);
    struct Case {
        const char* what;
        int slots; // exactly enough
        std::function<Status(PolyGF*)> call;
    };
    const Case cases[] = {
        {"Add, leading terms cancel", 5, [&](PolyGF* r) { return rvksPolyGFAdd_8u(a4.rec(), a4same.rec(), r); }},
        {"Mul", 6, [&](PolyGF* r) { return rvksPolyGFMul_8u(a3.rec(), b2.rec(), r); }},
        {"Mul, zero stored at degree 4", 7, [&](PolyGF* r) { return rvksPolyGFMul_8u(zero4.rec(), b2.rec(), r); }},
        {"Div quotient", 5, [&](PolyGF* r) { return rvksPolyGFDiv_8u(a6.rec(), b2.rec(), r, ample.rec()); }},
        {"Div remainder", 3, [&](PolyGF* r) { PolyBlock qq(gf, 10); return rvksPolyGFDiv_8u(a6.rec(), b2.rec(), qq.rec(), r); }},
        {"Mod", 3, [&](PolyGF* r) { return rvksPolyGFMod_8u(a6.rec(), b2.rec(), r); }},
        {"Derive", 5, [&](PolyGF* r) { return rvksPolyGFDerive_8u(a5.rec(), r); }},
        {"ShlC", 8, [&](PolyGF* r) { return rvksPolyGFShlC_8u(a3.rec(), 4, r); }},
        {"ShrC", 5, [&](PolyGF* r) { return rvksPolyGFShrC_8u(a6.rec(), 2, r); }},
        {"GCD, smaller stored degree", 4, [&](PolyGF* r) { return rvksPolyGFGCD_8u(a5.rec(), b3.rec(), r); }},
        {"Copy", 4, [&](PolyGF* r) { return rvksPolyGFCopy_8u(b3.rec(), r); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PolyBlock fits(gf, c.slots - 1);
        EXPECT_EQ(c.call(fits.rec()), StatusOk);
        EXPECT_TRUE(fits.guardIntact());
        PolyBlock shortBy1(gf, c.slots - 2);
        const auto before = shortBy1.snapshot();
        EXPECT_EQ(c.call(shortBy1.rec()), StatusCapacityError);
        EXPECT_EQ(shortBy1.snapshot(), before);
    }
}

// The operations that allow it give the same result when the destination is
// one of the inputs.
TEST(PolyArith, AliasedDestinations)
{
    FieldBlock fb(8, 0x11D, 2);
    const GFContext* gf = fb.ctx();
    const Coeffs a{3, 0, 7, 1, 9, 2}, b{5, 4, 7, 1, 8, 2}, shortB{1, 2};
    struct Case {
        const char* what;
        std::function<Status(const PolyGF* a, const PolyGF* b, PolyGF* r)> call;
        bool resultIsB;
    };
    const Case cases[] = {
        {"Add r = a", [](const PolyGF* x, const PolyGF* y, PolyGF* r) { return rvksPolyGFAdd_8u(x, y, r); }, false},
        {"Add r = b", [](const PolyGF* x, const PolyGF* y, PolyGF* r) { return rvksPolyGFAdd_8u(x, y, r); }, true},
        {"Derive", [](const PolyGF* x, const PolyGF*, PolyGF* r) { return rvksPolyGFDerive_8u(x, r); }, false},
        {"ShlC 3", [](const PolyGF* x, const PolyGF*, PolyGF* r) { return rvksPolyGFShlC_8u(x, 3, r); }, false},
        {"ShlC 0", [](const PolyGF* x, const PolyGF*, PolyGF* r) { return rvksPolyGFShlC_8u(x, 0, r); }, false},
        {"ShrC 2", [](const PolyGF* x, const PolyGF*, PolyGF* r) { return rvksPolyGFShrC_8u(x, 2, r); }, false},
        {"Copy", [](const PolyGF* x, const PolyGF*, PolyGF* r) { return rvksPolyGFCopy_8u(x, r); }, false},
        {"GCD r = a", [](const PolyGF* x, const PolyGF* y, PolyGF* r) { return rvksPolyGFGCD_8u(x, y, r); }, false},
        {"GCD r = b", [](const PolyGF* x, const PolyGF* y, PolyGF* r) { return rvksPolyGFGCD_8u(x, y, r); }, true},
    };
    for (const Case& c : cases) {
        for (const Coeffs& bb : {b, shortB}) {
            SCOPED_TRACE(testing::Message() << c.what << ", b of degree " << bb.size() - 1);
            PolyBlock x(gf, 12, a), y(gf, 12, bb), separate(gf, 12);
            ASSERT_EQ(c.call(x.rec(), y.rec(), separate.rec()), StatusOk);
            PolyBlock* target = c.resultIsB ? &y : &x;
            ASSERT_EQ(c.call(x.rec(), y.rec(), target->rec()), StatusOk);
            EXPECT_EQ(target->coeffs(), separate.coeffs());
        }
    }
}

// Coefficients that are no elements of the field whose tables an operation
// uses (the first polynomial argument's) are refused with StatusOutOfRange
// before anything is written. Operations that read no table store any byte.
TEST(PolyArith, CoefficientsOutsideTheTableFieldAreRefused)
{
    FieldBlock f16(4, 0x13, 2), f256(8, 0x11D, 2);
    const GFContext* gf = f16.ctx();
    PolyBlock good(gf, 8, Coeffs{1, 2, 15}), bad(gf, 8, Coeffs{1, 16, 3}), badTop(gf, 8, Coeffs{1, 2, 200});
    PolyBlock wide(f256.ctx(), 8, Coeffs{100, 1, 3}); // fine in GF(256), not in GF(16)
    struct Case {
        const char* what;
        std::function<Status(PolyGF* r1, PolyGF* r2, uint8_t* out)> call;
    };
    const Case cases[] = {
        {"Mul, a", [&](PolyGF* r, PolyGF*, uint8_t*) { return rvksPolyGFMul_8u(bad.rec(), good.rec(), r); }},
        {"Mul, b", [&](PolyGF* r, PolyGF*, uint8_t*) { return rvksPolyGFMul_8u(good.rec(), badTop.rec(), r); }},
        {"Mul, b over a wider field", [&](PolyGF* r, PolyGF*, uint8_t*) { return rvksPolyGFMul_8u(good.rec(), wide.rec(), r); }},
        {"Div, a", [&](PolyGF* q, PolyGF* r, uint8_t*) { return rvksPolyGFDiv_8u(badTop.rec(), good.rec(), q, r); }},
        {"Div, b", [&](PolyGF* q, PolyGF* r, uint8_t*) { return rvksPolyGFDiv_8u(good.rec(), bad.rec(), q, r); }},
        {"Mod, a", [&](PolyGF* r, PolyGF*, uint8_t*) { return rvksPolyGFMod_8u(bad.rec(), good.rec(), r); }},
        {"Mod, b", [&](PolyGF* r, PolyGF*, uint8_t*) { return rvksPolyGFMod_8u(good.rec(), wide.rec(), r); }},
        {"Value, coefficient", [&](PolyGF*, PolyGF*, uint8_t* v) { return rvksPolyGFValue_8u(bad.rec(), 3, v); }},
        {"Value, point", [&](PolyGF*, PolyGF*, uint8_t* v) { return rvksPolyGFValue_8u(good.rec(), 16, v); }},
        {"GCD, a", [&](PolyGF* r, PolyGF*, uint8_t*) { return rvksPolyGFGCD_8u(badTop.rec(), good.rec(), r); }},
        {"GCD, b", [&](PolyGF* r, PolyGF*, uint8_t*) { return rvksPolyGFGCD_8u(good.rec(), wide.rec(), r); }},
        {"Roots", [&](PolyGF*, PolyGF*, uint8_t* roots) {
             int count = -7;
             const Status s = rvksPolyGFRoots_8u(bad.rec(), roots, &count);
             EXPECT_EQ(count, -7);
             return s;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PolyBlock r1(gf, 20), r2(gf, 20);
        rvktest::GuardedBytes out(16);
        const auto b1 = r1.snapshot(), b2 = r2.snapshot();
        EXPECT_EQ(c.call(r1.rec(), r2.rec(), out.data()), StatusOutOfRange);
        EXPECT_EQ(r1.snapshot(), b1);
        EXPECT_EQ(r2.snapshot(), b2);
        EXPECT_EQ(out.snapshot(), rvktest::GuardedBytes(16).snapshot());
    }
    // The first argument's field decides: small coefficients over GF(16) are
    // elements of GF(256) too.
    PolyBlock r(f256.ctx(), 20);
    ASSERT_EQ(rvksPolyGFMul_8u(wide.rec(), good.rec(), r.rec()), StatusOk);
    EXPECT_EQ(r.coeffs(), rvktest::slowMulPoly({8, 0x11D}, {100, 1, 3}, {1, 2, 15}));
    // Bytes above the stored degree are not part of the polynomial.
    PolyBlock trailing(gf, 8, Coeffs{1, 2, 200});
    ASSERT_EQ(rvksPolyGFSetDegree_8u(1, trailing.rec()), StatusOk);
    ASSERT_EQ(rvksPolyGFMul_8u(trailing.rec(), good.rec(), r.rec()), StatusOk);
    // Table-free operations keep any byte.
    ASSERT_EQ(rvksPolyGFAdd_8u(badTop.rec(), good.rec(), r.rec()), StatusOk);
    EXPECT_EQ(r.coeffs(), (Coeffs{0, 0, 200 ^ 15}));
    ASSERT_EQ(rvksPolyGFShlC_8u(badTop.rec(), 1, r.rec()), StatusOk);
    EXPECT_EQ(r.coeffs(), (Coeffs{0, 1, 2, 200}));
    ASSERT_EQ(rvksPolyGFShrC_8u(bad.rec(), 1, r.rec()), StatusOk);
    EXPECT_EQ(r.coeffs(), (Coeffs{16, 3}));
    ASSERT_EQ(rvksPolyGFDerive_8u(bad.rec(), r.rec()), StatusOk);
    EXPECT_EQ(r.coeffs(), (Coeffs{16}));
    ASSERT_EQ(rvksPolyGFCopy_8u(badTop.rec(), r.rec()), StatusOk);
    EXPECT_EQ(r.coeffs(), (Coeffs{1, 2, 200}));
}

// A divisor whose stored leading coefficients are zero is used at its true
// degree: the results are the true quotient and remainder.
TEST(PolyArith, DivisorWithZeroLeadingCoefficients)
{
    FieldBlock fb(4, 0x13, 2);
    const GFContext* gf = fb.ctx();
    const SlowField sf{4, 0x13};
    struct Case {
        Coeffs a, b;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6}, {1, 1, 0, 0}},       // x + 1 stored at degree 3
        {{1, 2, 3}, {7, 1, 0, 0, 0, 0}},          // stored above the dividend, truly below
        {{1, 2, 3, 4, 5, 6}, {3, 0, 0}},          // a constant stored at degree 2
        {{9, 2, 3}, {0, 0, 5, 0}},                // 5x^2 at stored degree 3
    };
    for (const Case& c : cases) {
        PolyBlock a(gf, 10, c.a), b(gf, 10, c.b), q(gf, 10), r(gf, 10), m(gf, 10);
        ASSERT_EQ(rvksPolyGFDiv_8u(a.rec(), b.rec(), q.rec(), r.rec()), StatusOk);
        Coeffs wq, wr;
        rvktest::slowDivMod(sf, c.a, c.b, &wq, &wr);
        EXPECT_EQ(q.coeffs(), wq);
        EXPECT_EQ(r.coeffs(), wr);
        ASSERT_EQ(rvksPolyGFMod_8u(a.rec(), b.rec(), m.rec()), StatusOk);
        EXPECT_EQ(m.coeffs(), wr);
    }
    // An all-zero divisor at any stored degree is the zero constant.
    PolyBlock a(gf, 10, Coeffs{1, 2, 3}), zero(gf, 10, Coeffs{0, 0, 0, 0}), q(gf, 10, Coeffs{4, 4}), r(gf, 10, Coeffs{4, 4});
    ASSERT_EQ(rvksPolyGFDiv_8u(a.rec(), zero.rec(), q.rec(), r.rec()), StatusOk);
    EXPECT_EQ(q.coeffs(), Coeffs{0});
    EXPECT_EQ(r.coeffs(), Coeffs{0});

    // The true quotient of x^5 + ... by x + 1 (stored at degree 4) has degree
    // 4: five slots are needed although the stored degrees promise two.
    PolyBlock a5(gf, 10, Coeffs{1, 2, 3, 4, 5, 6}), b4(gf, 10, Coeffs{1, 1, 0, 0, 0});
    for (int slots = 2; slots <= 5; ++slots) {
        SCOPED_TRACE(slots);
        PolyBlock quot(gf, slots - 1), rem(gf, 10);
        const auto qb = quot.snapshot(), rb = rem.snapshot();
        const Status s = rvksPolyGFDiv_8u(a5.rec(), b4.rec(), quot.rec(), rem.rec());
        if (slots < 5) {
            EXPECT_EQ(s, StatusCapacityError);
            EXPECT_EQ(quot.snapshot(), qb);
            EXPECT_EQ(rem.snapshot(), rb);
        } else {
            EXPECT_EQ(s, StatusOk);
            EXPECT_EQ(quot.degree(), 4);
        }
    }
    // Likewise a constant stored at degree 2: the quotient has the dividend's degree.
    PolyBlock c2(gf, 10, Coeffs{3, 0, 0}), quot4(gf, 4), rem(gf, 4);
    EXPECT_EQ(rvksPolyGFDiv_8u(a5.rec(), c2.rec(), quot4.rec(), rem.rec()), StatusCapacityError);
}

// Degree sums are formed without wrapping: a forged record that claims a
// huge degree is refused, not taken for a small one.
TEST(PolyArith, DegreeSumsDoNotWrap)
{
    FieldBlock fb(8, 0x11D, 2);
    const GFContext* gf = fb.ctx();
    PolyBlock x(gf, 4, Coeffs{0, 1}), r(gf, 4);
    const auto before = r.snapshot();
    EXPECT_EQ(rvksPolyGFShlC_8u(x.rec(), INT_MAX, r.rec()), StatusCapacityError);
    EXPECT_EQ(rvksPolyGFShlC_8u(x.rec(), INT_MAX - 1, r.rec()), StatusCapacityError);
    // A header claiming degree INT_MAX - 21 (its slots are never read: GF(256)
    // needs no coefficient check, and the room check comes first).
    std::vector<uint64_t> forged(8, 0);
    auto* huge = reinterpret_cast<PolyGF*>(forged.data());
    rvkec::layoutPoly(huge, gf, 0);
    rvkec::storeAt<int32_t>(huge, rvkec::kPolyOffCapacity, INT_MAX - 20);
    rvkec::storeAt<int32_t>(huge, rvkec::kPolyOffDegree, INT_MAX - 21);
    EXPECT_EQ(rvksPolyGFMul_8u(huge, huge, r.rec()), StatusCapacityError);
    EXPECT_EQ(rvksPolyGFShlC_8u(huge, 100, r.rec()), StatusCapacityError);
    EXPECT_EQ(r.snapshot(), before);
}

// Check order of the arithmetic exports: null pointers, then tags in
// argument order, then ranges, then room.
TEST(PolyArith, ChecksComeInTheDocumentedOrder)
{
    FieldBlock fb(4, 0x13, 2);
    const GFContext* gf = fb.ctx();
    PolyBlock p(gf, 3, Coeffs{1, 2}), tiny(gf, 0), badCoeff(gf, 3, Coeffs{1, 99});
    auto* wrong = reinterpret_cast<PolyGF*>(const_cast<GFContext*>(gf));
    uint8_t v = 0;
    int count = 0;
    struct Case {
        const char* what;
        Status got, want;
    };
    const Case cases[] = {
        {"Add null result before wrong tag", rvksPolyGFAdd_8u(wrong, p.rec(), nullptr), StatusNullPointer},
        {"Add tag before capacity", rvksPolyGFAdd_8u(p.rec(), p.rec(), wrong), StatusContextMismatch},
        {"Mul null b", rvksPolyGFMul_8u(p.rec(), nullptr, tiny.rec()), StatusNullPointer},
        {"Mul range before room", rvksPolyGFMul_8u(badCoeff.rec(), p.rec(), tiny.rec()), StatusOutOfRange},
        {"Div null remainder before tag", rvksPolyGFDiv_8u(wrong, p.rec(), p.rec(), nullptr), StatusNullPointer},
        {"Div tag of remainder", rvksPolyGFDiv_8u(p.rec(), p.rec(), tiny.rec(), wrong), StatusContextMismatch},
        {"Mod null", rvksPolyGFMod_8u(p.rec(), p.rec(), nullptr), StatusNullPointer},
        {"Derive tag of result", rvksPolyGFDerive_8u(p.rec(), wrong), StatusContextMismatch},
        {"ShlC tag before shift", rvksPolyGFShlC_8u(wrong, -1, p.rec()), StatusContextMismatch},
        {"ShlC shift before room", rvksPolyGFShlC_8u(p.rec(), -1, tiny.rec()), StatusNegativeShift},
        {"ShrC shift before room", rvksPolyGFShrC_8u(p.rec(), -1, tiny.rec()), StatusNegativeShift},
        {"Value null value", rvksPolyGFValue_8u(p.rec(), 1, nullptr), StatusNullPointer},
        {"Value tag before point", rvksPolyGFValue_8u(wrong, 200, &v), StatusContextMismatch},
        {"GCD null result", rvksPolyGFGCD_8u(p.rec(), p.rec(), nullptr), StatusNullPointer},
        {"GCD tag of b", rvksPolyGFGCD_8u(p.rec(), wrong, p.rec()), StatusContextMismatch},
        {"Roots null count", rvksPolyGFRoots_8u(p.rec(), &v, nullptr), StatusNullPointer},
        {"Roots tag", rvksPolyGFRoots_8u(wrong, &v, &count), StatusContextMismatch},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

} // namespace
