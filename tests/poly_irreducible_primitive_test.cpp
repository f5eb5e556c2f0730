// SPDX-License-Identifier: MIT
// The irreducibility and primitivity tests against brute force (trial
// division, root search, the order of x found by repeated multiplication),
// their working memory under refused allocations, and the decided cases.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <tuple>

#include "core/fault_injection.h"
#include "frame/tags.h"
#include "gf/field.h"
#include "poly/poly_record.h"
#include "support/poly_support.h"

using rvktest::Coeffs;
using rvktest::FieldBlock;
using rvktest::PolyBlock;
using rvktest::SlowField;
namespace fault = rvkcore::testing;

namespace {

Coeffs bitsOf(uint32_t mask)
{
    Coeffs c;
    do {
        c.push_back(mask & 1u);
        mask >>= 1;
    } while (mask);
    return c;
}

int degreeOf(uint32_t mask)
{
    int d = 0;
    while (mask >> (d + 1)) ++d;
    return d;
}

// The multiplicative order of x modulo the binary polynomial f (bit mask of
// degree n >= 1), or 0 when no power of x up to 2^n is 1.
uint32_t orderOfX(uint32_t f, int n)
{
    uint32_t r = 1;
    for (uint32_t k = 1; k <= (1u << n); ++k) {
        r <<= 1;
        if (r & (1u << n)) r ^= f;
        if (r == 1) return k;
    }
    return 0;
}

struct Answers {
    Status irreducibleStatus, primitiveStatus, vouchedStatus;
    int irreducible = -1, primitive = -1, vouched = -1;
};

Answers ask(const PolyGF* p)
{
    Answers a{};
    a.irreducibleStatus = rvksPolyGFIrreducible_8u(p, &a.irreducible);
    a.primitiveStatus = rvksPolyGFPrimitive_8u(p, 0, &a.primitive);
    a.vouchedStatus = rvksPolyGFPrimitive_8u(p, 1, &a.vouched);
    return a;
}

// Every binary polynomial of degree 0 .. 10 over the binary field.
TEST(PolyTests, EveryBinaryPolynomialUpToDegree10)
{
    const int wantIrreducible[] = {1, 2, 1, 2, 3, 6, 9, 18, 30, 56, 99};
    // Degree 1 counts no primitive polynomial: x^1 is never reduced.
    const int wantPrimitive[] = {1, 0, 1, 2, 2, 6, 6, 18, 16, 48, 60};
    int irreducible[11] = {}, primitive[11] = {};
    for (uint32_t mask = 1; mask < (1u << 11); ++mask) {
        const int n = degreeOf(mask);
        SCOPED_TRACE(testing::Message() << "poly 0x" << std::hex << mask);
        PolyBlock p(rvkec::binaryField(), 12, bitsOf(mask));
        const Answers a = ask(p.rec());
        ASSERT_EQ(a.irreducibleStatus, StatusOk);
        ASSERT_EQ(a.primitiveStatus, StatusOk);
        ASSERT_EQ(a.vouchedStatus, StatusOk);
        const bool irr = n <= 1 || rvktest::slowIrreducible(mask, n);
        // The order test alone: x of order exactly 2^n - 1 (n = 0: answer 1; n = 1: 0).
        const bool order = n == 0 || (n >= 2 && orderOfX(mask, n) == (1u << n) - 1);
        EXPECT_EQ(a.irreducible, irr ? 1 : 0);
        EXPECT_EQ(a.primitive, (irr && order) ? 1 : 0);
        EXPECT_EQ(a.vouched, order ? 1 : 0);
        irreducible[n] += a.irreducible;
        primitive[n] += a.primitive;
    }
    for (int n = 0; n <= 10; ++n) {
        EXPECT_EQ(irreducible[n], wantIrreducible[n]) << "degree " << n;
        EXPECT_EQ(primitive[n], wantPrimitive[n]) << "degree " << n;
    }
}

// The same bytes mean different polynomials over different fields; degrees
// as recorded count, leading zeros included.
TEST(PolyTests, WorkedExamples)
{
    FieldBlock gf4(2, 0x7, 2), gf8(3, 0xB, 2);
    const GFContext* gf2 = rvkec::binaryField();
    struct Case {
        const char* what;
        const GFContext* field;
        Coeffs c;
        int irreducible, primitive; // primitive with the irreducibility test run first
    };
    const Case cases[] = {
        {"x^2+x+1 / GF(2)", gf2, {1, 1, 1}, 1, 1},
        {"x^2+1 / GF(2)", gf2, {1, 0, 1}, 0, 0},
        {"x^2 / GF(2)", gf2, {0, 0, 1}, 0, 0},
        {"x^4+x+1 / GF(2)", gf2, {1, 1, 0, 0, 1}, 1, 1},
        {"x^3+x+1 / GF(2)", gf2, {1, 1, 0, 1}, 1, 1},
        {"x^6+x+1 / GF(2)", gf2, {1, 1, 0, 0, 0, 0, 1}, 1, 1},
        {"0x11D / GF(2)", gf2, {1, 0, 1, 1, 1, 0, 0, 0, 1}, 1, 1},
        {"x^4+x^3+x^2+x+1 / GF(2)", gf2, {1, 1, 1, 1, 1}, 1, 0},
        {"0x11B / GF(2)", gf2, {1, 1, 0, 1, 1, 0, 0, 0, 1}, 1, 0},
        {"x / GF(2)", gf2, {0, 1}, 1, 0},
        {"x+1 / GF(2)", gf2, {1, 1}, 1, 0},
        {"1 / GF(2)", gf2, {1}, 1, 1},
        {"0 / GF(2)", gf2, {0}, 1, 1},
        {"x^2+x+1 / GF(4)", gf4.ctx(), {1, 1, 1}, 0, 0},
        {"x^3+x+1 / GF(4)", gf4.ctx(), {1, 1, 0, 1}, 1, 1},
        {"x^4+x+1 / GF(4)", gf4.ctx(), {1, 1, 0, 0, 1}, 0, 0},
        {"x^3+x+1 / GF(8)", gf8.ctx(), {1, 1, 0, 1}, 0, 0},
        {"x+1 recorded at degree 2", gf2, {1, 1, 0}, 0, 0},
        {"zero recorded at degree 2", gf2, {0, 0, 0}, 0, 0},
        {"zero recorded at degree 5", gf2, {0, 0, 0, 0, 0, 0}, 0, 0},
        {"1 recorded at degree 2", gf2, {1, 0, 0}, 1, 0}, // zero at the recorded degree: not primitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PolyBlock p(c.field, 10, c.c);
        const auto before = p.snapshot();
        const Answers a = ask(p.rec());
        EXPECT_EQ(a.irreducibleStatus, StatusOk);
        EXPECT_EQ(a.primitiveStatus, StatusOk);
        EXPECT_EQ(a.irreducible, c.irreducible);
        EXPECT_EQ(a.primitive, c.primitive);
        EXPECT_EQ(p.snapshot(), before); // the input is only read
    }
    // The order test alone finds reducible polynomials non-primitive, and a
    // zero at the recorded degree is answered 0 (x + 1 recorded at degree 2
    // would otherwise pass: x^3 = 1 mod x + 1).
    for (const Coeffs& reducible : {Coeffs{1, 0, 1}, Coeffs{0, 0, 1}, Coeffs{1, 1, 1, 1, 1, 1, 1},
                                    Coeffs{1, 1, 0}, Coeffs{1, 0, 0}, Coeffs{1, 1, 1, 0}}) {
        PolyBlock p(gf2, 8, reducible);
        int answer = -1;
        EXPECT_EQ(rvksPolyGFPrimitive_8u(p.rec(), 1, &answer), StatusOk);
        EXPECT_EQ(answer, 0);
    }
}

// Brute force over GF(q): a polynomial of degree n is irreducible when no
// monic polynomial of degree 1 .. n/2 divides it.
bool slowIrreducibleOver(const SlowField& f, const Coeffs& p)
{
    const int n = static_cast<int>(p.size()) - 1;
    if (n <= 1) return true;
    const unsigned q = f.q();
    if (n <= 3) { // reducible exactly when it has a root
        for (unsigned x = 0; x < q; ++x)
            if (rvktest::slowEval(f, p, static_cast<uint8_t>(x)) == 0) return false;
        return true;
    }
    for (unsigned c0 = 0; c0 < q; ++c0) {
        if (rvktest::slowEval(f, p, static_cast<uint8_t>(c0)) == 0) return false;
        for (unsigned c1 = 0; c1 < q; ++c1) {
            Coeffs r;
            rvktest::slowDivMod(f, p, {static_cast<uint8_t>(c0), static_cast<uint8_t>(c1), 1}, nullptr, &r);
            if (rvktest::isZeroCoeffs(r)) return false;
        }
    }
    return true; // n <= 5 here: a factor of degree 1 or 2 exists if any
}

// x has order exactly 2^n - 1 modulo p, by repeated multiplication.
bool slowOrderIsBinaryFull(const SlowField& f, const Coeffs& p)
{
    const int n = static_cast<int>(p.size()) - 1;
    const uint32_t e = (1u << n) - 1;
    Coeffs power{1};
    for (uint32_t k = 1; k <= e; ++k) {
        Coeffs r;
        rvktest::slowDivMod(f, rvktest::slowMulPoly(f, power, {0, 1}), p, nullptr, &r);
        power = r;
        if (power == Coeffs{1}) return k == e;
    }
    return false;
}

// Coefficients above 1: both tests compute in the polynomial's own field.
TEST(PolyTests, CoefficientsAboveOneOverTheirOwnField)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    struct FieldCase {
        int m;
        uint32_t poly;
        int maxDegree; // where brute force stays cheap
    };
    for (const FieldCase fc : {FieldCase{2, 0x7, 5}, FieldCase{4, 0x13, 5}, FieldCase{8, 0x11D, 3}}) {
        SCOPED_TRACE(testing::Message() << "GF(" << (1 << fc.m) << ")");
        FieldBlock fb = FieldBlock::standard(fc.m, fc.poly);
        const SlowField sf{fc.m, fc.poly};
        int irreducibleSeen = 0;
        for (int trial = 0; trial < 150; ++trial) {
            const int n = 2 + static_cast<int>(rng() % static_cast<unsigned>(fc.maxDegree - 1));
            Coeffs p = rvktest::randomPoly(rng, sf.q(), n);
            p[rng() % p.size()] |= 2; // at least one coefficient above 1
            SCOPED_TRACE(trial);
            PolyBlock block(fb.ctx(), 8, p);
            const Answers a = ask(block.rec());
            ASSERT_EQ(a.irreducibleStatus, StatusOk);
            ASSERT_EQ(a.primitiveStatus, StatusOk);
            ASSERT_EQ(a.vouchedStatus, StatusOk);
            const bool irr = slowIrreducibleOver(sf, p);
            const bool order = slowOrderIsBinaryFull(sf, p);
            EXPECT_EQ(a.irreducible, irr ? 1 : 0);
            EXPECT_EQ(a.primitive, (irr && order) ? 1 : 0);
            EXPECT_EQ(a.vouched, order ? 1 : 0);
            irreducibleSeen += a.irreducible;
        }
        EXPECT_GT(irreducibleSeen, 0);
    }
    // A multiple c * (x^3 + x + 1) stays irreducible over GF(2^m) for m prime
    // to 3, and x keeps its order 7 modulo it.
    for (const auto& [m, poly, c] : {std::tuple{2, 0x7u, 2}, std::tuple{4, 0x13u, 5}, std::tuple{8, 0x11Du, 0x37}}) {
        FieldBlock fb = FieldBlock::standard(m, poly);
        const uint8_t k = static_cast<uint8_t>(c);
        PolyBlock p(fb.ctx(), 4, Coeffs{k, k, 0, k});
        const Answers a = ask(p.rec());
        EXPECT_EQ(a.irreducible, 1) << m;
        EXPECT_EQ(a.primitive, 1) << m;
    }
}

// Coefficients that are not elements of the polynomial's own field, and
// degrees the tests cannot work on, are refused before any memory is taken.
TEST(PolyTests, RefusedInputsTakeNoMemoryAndWriteNothing)
{
    FieldBlock gf16(4, 0x13, 2), gf256(8, 0x11D, 2);
    PolyBlock badBinary(rvkec::binaryField(), 4, Coeffs{1, 2, 1});
    PolyBlock bad16(gf16.ctx(), 4, Coeffs{1, 1, 16});
    Coeffs deg33(34, 0);
    deg33[0] = deg33[33] = 1;
    PolyBlock big(rvkec::binaryField(), 40, deg33);
    // A record claiming a degree whose working product would not fit an int
    // (its slots are never read: GF(256) needs no coefficient check).
    std::vector<uint64_t> forged(8, 0);
    auto* huge = reinterpret_cast<PolyGF*>(forged.data());
    rvkec::layoutPoly(huge, gf256.ctx(), 0);
    rvkec::storeAt<int32_t>(huge, rvkec::kPolyOffCapacity, INT_MAX - 20);
    rvkec::storeAt<int32_t>(huge, rvkec::kPolyOffDegree, INT_MAX - 21);
    struct Case {
        const char* what;
        const PolyGF* p;
        bool irreducibleRefused;
    };
    const Case cases[] = {
        {"coefficient 2 over GF(2)", badBinary.rec(), true},
        {"coefficient 16 over GF(16)", bad16.rec(), true},
        {"recorded degree 33", big.rec(), false},
        {"degree too large to work on", huge, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.irreducibleRefused) {
            fault::reset();
            int answer = 7;
            EXPECT_EQ(rvksPolyGFIrreducible_8u(c.p, &answer), StatusOutOfRange);
            EXPECT_EQ(answer, 7);
            EXPECT_EQ(fault::requests(), 0);
        }
        for (int known : {0, 1}) {
            fault::reset();
            int answer = 7;
            EXPECT_EQ(rvksPolyGFPrimitive_8u(c.p, known, &answer), StatusOutOfRange);
            EXPECT_EQ(answer, 7);
            EXPECT_EQ(fault::requests(), 0);
        }
    }
    // Ben-Or itself has no degree limit of 32.
    int answer = -1;
    EXPECT_EQ(rvksPolyGFIrreducible_8u(big.rec(), &answer), StatusOk);
    EXPECT_EQ(answer, 0); // x^33 + 1 has the root 1
}

TEST(PolyTests, ChecksPointersThenTag)
{
    FieldBlock gf(4, 0x13, 2);
    PolyBlock p(gf.ctx(), 4, Coeffs{1, 1, 1});
    const auto* wrong = reinterpret_cast<const PolyGF*>(gf.ctx());
    int answer = 7;
    fault::reset();
    EXPECT_EQ(rvksPolyGFIrreducible_8u(nullptr, &answer), StatusNullPointer);
    EXPECT_EQ(rvksPolyGFIrreducible_8u(p.rec(), nullptr), StatusNullPointer);
    EXPECT_EQ(rvksPolyGFIrreducible_8u(wrong, &answer), StatusContextMismatch);
    EXPECT_EQ(rvksPolyGFPrimitive_8u(nullptr, 1, &answer), StatusNullPointer);
    EXPECT_EQ(rvksPolyGFPrimitive_8u(p.rec(), 1, nullptr), StatusNullPointer);
    EXPECT_EQ(rvksPolyGFPrimitive_8u(wrong, 1, &answer), StatusContextMismatch);
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(fault::requests(), 0);
}

// Working memory: every request is made, every block obtained is given
// back, and a refused one gives StatusMemoryError with the answer as
// documented (untouched from the irreducibility test, 1 from the order test).
TEST(PolyTests, RefusedAllocations)
{
    const GFContext* gf2 = rvkec::binaryField();
    PolyBlock f8(gf2, 8, Coeffs{1, 0, 1, 1, 1, 0, 0, 0, 1}), f1(gf2, 2, Coeffs{1, 1}), f0(gf2, 2, Coeffs{1});
    struct Case {
        const char* what;
        std::function<Status(int*)> call;
        int requests;       // requests of a successful call
        int answerAfter(int k) const { return k <= firstOwn ? untouched : 1; }
        int firstOwn;       // requests up to this one belong to the irreducibility test
        int untouched = 7;
    };
    const Case cases[] = {
        {"Irreducible, degree 8", [&](int* a) { return rvksPolyGFIrreducible_8u(f8.rec(), a); }, 4, 4},
        {"Irreducible, degree 1", [&](int* a) { return rvksPolyGFIrreducible_8u(f1.rec(), a); }, 4, 4},
        {"Primitive, vouched", [&](int* a) { return rvksPolyGFPrimitive_8u(f8.rec(), 1, a); }, 3, 0},
        {"Primitive, tested", [&](int* a) { return rvksPolyGFPrimitive_8u(f8.rec(), 0, a); }, 7, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fault::reset();
        int answer = 7;
        ASSERT_EQ(c.call(&answer), StatusOk);
        EXPECT_EQ(fault::requests(), c.requests);
        EXPECT_EQ(fault::liveBlocks(), 0);
        for (int k = 1; k <= c.requests; ++k) {
            SCOPED_TRACE(k);
            fault::reset();
            fault::failRequest(k);
            answer = 7;
            EXPECT_EQ(c.call(&answer), StatusMemoryError);
            EXPECT_EQ(answer, c.answerAfter(k));
            EXPECT_EQ(fault::liveBlocks(), 0);
            // All of a test's requests are made before any result is looked at.
            EXPECT_EQ(fault::requests(), k <= c.firstOwn ? c.firstOwn : c.requests);
        }
    }
    // A constant needs no working memory at all.
    fault::reset();
    fault::failRequest(1);
    int answer = 7;
    EXPECT_EQ(rvksPolyGFIrreducible_8u(f0.rec(), &answer), StatusOk);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(fault::requests(), 0);
    // A reducible polynomial is answered by the irreducibility test alone.
    PolyBlock red(gf2, 4, Coeffs{1, 0, 1});
    fault::reset();
    EXPECT_EQ(rvksPolyGFPrimitive_8u(red.rec(), 0, &answer), StatusOk);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(fault::requests(), 4);
    EXPECT_EQ(fault::liveBlocks(), 0);
    fault::reset();
}

} // namespace
