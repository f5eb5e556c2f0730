// SPDX-License-Identifier: MIT
// Field records and the nine element operations, against brute force.
#include <gtest/gtest.h>

#include <cstring>

#include "gf/divisors.h"
#include "gf/field.h"
#include "support/test_support.h"

using rvktest::FieldBlock;

namespace {

// One field to test; alpha must be the value construction would choose, since the expected powers
// are computed from it. For m = 1 it is 2, although 2 is not an element of GF(2).
struct FieldCase {
    int m;
    uint32_t poly;
    uint8_t alpha; // the generator the library picks
};

// Primitive and non-primitive polynomials; alpha as construction picks it.
const FieldCase kFields[] = {
    {1, 0x3, 2},  {2, 0x7, 2},   {3, 0xB, 2},   {4, 0x13, 2},  {4, 0x1F, 3},
    {5, 0x25, 2}, {6, 0x43, 2},  {7, 0x89, 2},  {8, 0x11D, 2}, {8, 0x11B, 3},
};

TEST(GFSize, ReportsHeaderAndTables)
{
    // Each size is 28 + 2q, the header and two tables of q bytes: 28 + 4 = 32 for m = 1, 28 + 512
    // = 540 for m = 8.
    const int want[] = {32, 36, 44, 60, 92, 156, 284, 540};
    for (int m = 1; m <= 8; ++m) {
        int size = -1;
        ASSERT_EQ(rvksGFGetSize_8u(m, &size), StatusOk);
        EXPECT_EQ(size, want[m - 1]);
    }
    for (int m : {0, 9, -1}) {
        // 77 is none of the valid sizes, so it shows that a refused m leaves the output alone.
        int size = 77;
        EXPECT_EQ(rvksGFGetSize_8u(m, &size), StatusOutOfRange);
        EXPECT_EQ(size, 77);
    }
    EXPECT_EQ(rvksGFGetSize_8u(8, nullptr), StatusNullPointer);
}

TEST(GFLayout, TablesAreInverseAndCloseTheCycle)
{
    for (const FieldCase& fc : kFields) {
        SCOPED_TRACE(fc.poly);
        // The last argument is true just for the rows where x itself has full order and m is above
        // 1. GF(2) passes false and still expects 2.
        EXPECT_EQ(rvkec::chooseAlpha(fc.poly, fc.m, fc.alpha == 2 && fc.m > 1), fc.alpha);
        FieldBlock fb(fc.m, fc.poly, fc.alpha);
        const rvkec::Field f = fb.view();
        EXPECT_EQ(f.q, 1u << fc.m);
        EXPECT_EQ(f.exp[f.q - 1], 1);
        EXPECT_EQ(f.log[0], 255);
        // Stops at q - 2 because exp[q - 1] is the closing 1, and the log of 1 is 0.
        for (unsigned i = 0; i + 1 < f.q; ++i) EXPECT_EQ(f.log[f.exp[i]], i);
        for (unsigned a = 1; a < f.q; ++a) EXPECT_EQ(f.exp[f.log[a]], a);
        // The record is laid out at its documented offsets.
        const auto* raw = reinterpret_cast<const uint8_t*>(fb.ctx());
        // Copying the words out avoids reading the record's bytes through a pointer of another
        // type. The words at offsets 0, 4, 8 and 12 are tag, m, q and poly; alpha is the byte at
        // 16, exp starts at 28 and log follows at 28 + q.
        uint32_t word[4];
        std::memcpy(word, raw, sizeof word);
        // The number and the four characters below are the same bytes only in little-endian order,
        // 0x6E ('n') first, so the two checks together also fix the byte order of the record.
        EXPECT_EQ(word[0], 0x434D416Eu);
        EXPECT_EQ(std::memcmp(raw, "nAMC", 4), 0);
        EXPECT_EQ(word[1], static_cast<uint32_t>(fc.m));
        EXPECT_EQ(word[2], f.q);
        EXPECT_EQ(word[3], fc.poly);
        EXPECT_EQ(raw[16], fc.alpha);
        EXPECT_EQ(f.exp, raw + 28);
        EXPECT_EQ(f.log, raw + 28 + f.q);
    }
    FieldBlock f256(8, 0x11D, 2);
    EXPECT_EQ(f256.view().exp[1], 2);
    EXPECT_EQ(f256.view().exp[8], 0x1D);
    EXPECT_EQ(f256.view().log[2], 1);
    const uint8_t exp11b[] = {1, 3, 5, 15, 17, 51, 85, 255};
    // The temporary block lives until the end of the full expression, so the exp pointer into it
    // is valid for this comparison but must not be kept beyond it.
    EXPECT_EQ(std::memcmp(FieldBlock(8, 0x11B, 3).view().exp, exp11b, 8), 0);
    const uint8_t exp1f[] = {1, 3, 5, 15, 14, 13, 8, 7};
    EXPECT_EQ(std::memcmp(FieldBlock(4, 0x1F, 3).view().exp, exp1f, 8), 0);
}

// Modulo x + 1 the element x equals 1, so both exp entries are 1 although alpha is recorded as 2.
// The tables must sit at the same offset as in a built record, because the element operations take
// this context like any other.
TEST(GFLayout, BinaryFieldIsStaticGF2)
{
    const rvkec::Field f = rvkec::fieldView(rvkec::binaryField());
    EXPECT_EQ(f.m, 1);
    EXPECT_EQ(f.q, 2u);
    EXPECT_EQ(f.poly, 3u);
    EXPECT_EQ(f.alpha, 2);
    EXPECT_EQ(f.exp[0], 1);
    EXPECT_EQ(f.exp[1], 1);
    EXPECT_EQ(f.log[0], 255);
    EXPECT_EQ(f.log[1], 0);
    EXPECT_EQ(f.exp, reinterpret_cast<const uint8_t*>(rvkec::binaryField()) + 28);
    // 9 is not an element of GF(2), so the check below proves that the result was written.
    uint8_t r = 9;
    EXPECT_EQ(rvksGFMul_8u(1, 1, &r, rvkec::binaryField()), StatusOk);
    EXPECT_EQ(r, 1);
}

TEST(GFDivisors, AccessorRejectsRowsOutsideTheTable)
{
    // Valid rows are 1 .. 32; an index outside them, negative ones included, gives a row with
    // count 0, which callers can test before they read entries.
    EXPECT_EQ(rvkec::divisorRow(0).count, 0);
    EXPECT_EQ(rvkec::divisorRow(33).count, 0);
    EXPECT_EQ(rvkec::divisorRow(-5).count, 0);
    // Every row: 1 first, primes increasing and dividing, 2^n - 1 last.
    for (int n = 1; n <= 32; ++n) {
        const rvkec::DivisorRow& r = rvkec::divisorRow(n);
        // The shift is done in 64 bits because n = 32 would overflow a 32-bit one; 2^32 - 1 itself
        // still fits an entry.
        const uint64_t v = (1ull << n) - 1;
        ASSERT_GE(r.count, 2);
        EXPECT_EQ(r.entries[0], 1u);
        EXPECT_EQ(r.entries[r.count - 1], static_cast<uint32_t>(v));
        // Entries 1 .. count-2 are primes; the last is 2^n - 1, itself a prime
        // only when it is the one entry after 1 (n > 1).
        const int primesEnd = (r.count == 2 && n > 1) ? r.count : r.count - 1;
        // Each listed prime is divided out as often as it goes, so what remains is 1 only if no
        // prime factor is missing. For n = 6, 63 loses 3 twice and then 7.
        uint64_t rest = v;
        for (int i = 1; i < primesEnd; ++i) {
            EXPECT_EQ(v % r.entries[i], 0u);
            if (i > 1) {
                EXPECT_GT(r.entries[i], r.entries[i - 1]);
            }
            // Trial division up to the square root; the costliest entry is the prime 2^31 - 1,
            // with about 46,000 divisors to try.
            for (uint32_t d = 2; static_cast<uint64_t>(d) * d <= r.entries[i]; ++d)
                EXPECT_NE(r.entries[i] % d, 0u) << r.entries[i] << " is not prime";
            while (rest % r.entries[i] == 0) rest /= r.entries[i];
        }
        if (n > 1) {
            EXPECT_EQ(rest, 1u) << "row " << n << " misses a prime factor";
        }
    }
}

// Every operation for every pair of elements against bit-serial brute force.
TEST(GFElements, MatchBruteForceForEveryPair)
{
    for (const FieldCase& fc : kFields) {
        SCOPED_TRACE(fc.poly);
        FieldBlock fb(fc.m, fc.poly, fc.alpha);
        const GFContext* ctx = fb.ctx();
        const unsigned q = 1u << fc.m;
        uint8_t pw[256];
        pw[0] = 1;
        // The expected powers come from bit-serial products and not from the context's own exp
        // table, so an error in that table cannot hide itself.
        for (unsigned i = 1; i < q; ++i) pw[i] = rvktest::slowMul(pw[i - 1], fc.alpha, fc.poly, fc.m);
        for (unsigned a = 0; a < q; ++a) {
            uint8_t r;
            ASSERT_EQ(rvksGFNeg_8u(static_cast<uint8_t>(a), &r, ctx), StatusOk);
            // In characteristic 2 every element is its own negative, which is also why Add and Sub
            // below both expect the XOR.
            EXPECT_EQ(r, a);
            ASSERT_EQ(rvksGFExpAlpha_8u(static_cast<uint8_t>(a), &r, ctx), StatusOk);
            // Exponent q - 1 is a legal operand and wraps round to alpha^0, so 1 is expected
            // outright.
            EXPECT_EQ(r, a == q - 1 ? 1 : pw[a]);
            if (a != 0) {
                ASSERT_EQ(rvksGFInv_8u(static_cast<uint8_t>(a), &r, ctx), StatusOk);
                // Inverse, logarithm and quotient are each checked by undoing them, which needs no
                // second table of expected values.
                EXPECT_EQ(rvktest::slowMul(r, a, fc.poly, fc.m), 1);
                ASSERT_EQ(rvksGFLogAlpha_8u(static_cast<uint8_t>(a), &r, ctx), StatusOk);
                EXPECT_EQ(pw[r], a);
            }
            for (unsigned b = 0; b < q; ++b) {
                const uint8_t ua = static_cast<uint8_t>(a), ub = static_cast<uint8_t>(b);
                const uint8_t prod = rvktest::slowMul(a, b, fc.poly, fc.m);
                ASSERT_EQ(rvksGFMul_8u(ua, ub, &r, ctx), StatusOk);
                ASSERT_EQ(r, prod) << a << "*" << b;
                ASSERT_EQ(rvksGFAdd_8u(ua, ub, &r, ctx), StatusOk);
                EXPECT_EQ(r, a ^ b);
                ASSERT_EQ(rvksGFSub_8u(ua, ub, &r, ctx), StatusOk);
                EXPECT_EQ(r, a ^ b);
                if (b != 0) {
                    ASSERT_EQ(rvksGFDiv_8u(ua, ub, &r, ctx), StatusOk);
                    ASSERT_EQ(rvktest::slowMul(r, b, fc.poly, fc.m), a) << a << "/" << b;
                }
            }
        }
    }
}

// Powers against repeated brute-force multiplication, exponents of every sign.
TEST(GFElements, PowMatchesRepeatedProducts)
{
    for (const FieldCase& fc : kFields) {
        SCOPED_TRACE(fc.poly);
        FieldBlock fb(fc.m, fc.poly, fc.alpha);
        // n is the order of the multiplicative group: exponents of non-zero elements count modulo
        // n, so values around n, 2n and -n test the wrap.
        const int q = 1 << fc.m, n = q - 1;
        for (int a = 0; a < q; ++a) {
            for (int e : {0, 1, 2, 3, n - 1, n, n + 1, 2 * n, 1000, 65535, -1, -2, -n, -n - 1, -1000,
                          2147483647, -2147483647 - 1}) {
                // Zero stays 0 for every exponent, 0 and negative ones included; no error is
                // expected there.
                uint8_t want = a == 0 ? 0 : 1;
                if (a != 0) {
                    // C++ keeps the sign of the dividend in a remainder, so n is added before the
                    // second reduction: e = -1 with n = 255 gives -1, then 254. The result lies in
                    // 0 .. n - 1, which also bounds the loop below.
                    const int64_t r = ((static_cast<int64_t>(e) % n) + n) % n;
                    for (int64_t i = 0; i < r; ++i) want = rvktest::slowMul(want, a, fc.poly, fc.m);
                }
                uint8_t got = 0x5A;
                ASSERT_EQ(rvksGFPow_8u(static_cast<uint8_t>(a), e, &got, fb.ctx()), StatusOk);
                ASSERT_EQ(got, want) << a << "^" << e;
            }
        }
    }
}

TEST(GFElements, DocumentedValuesInGF256)
{
    FieldBlock fb(8, 0x11D, 2);
    const GFContext* c = fb.ctx();
    struct {
        decltype(&rvksGFMul_8u) op;
        uint8_t a, b, want;
    } binary[] = {{rvksGFMul_8u, 0x80, 2, 0x1D}, {rvksGFDiv_8u, 1, 2, 0x8E}};
    for (auto& t : binary) {
        uint8_t r = 0;
        ASSERT_EQ(t.op(t.a, t.b, &r, c), StatusOk);
        EXPECT_EQ(r, t.want);
    }
    struct {
        uint8_t a;
        int e;
        // Exponents reduce modulo 255: 256 becomes 1, while -1 and -256 both become 254 and give
        // 0x8E. The smallest int, -2^31, becomes 127, and 2^127 is 0xCC.
        uint8_t want;
    } pows[] = {{0, 0, 0},     {0, -5, 0},     {3, 0, 1},      {2, 255, 1},
                {2, 256, 2},   {2, -1, 0x8E},  {2, -256, 0x8E}, {2, -2147483647 - 1, 0xCC}};
    for (auto& t : pows) {
        uint8_t r = 0x33;
        ASSERT_EQ(rvksGFPow_8u(t.a, t.e, &r, c), StatusOk);
        EXPECT_EQ(r, t.want) << int(t.a) << "^" << t.e;
    }
    uint8_t r = 0;
    EXPECT_EQ(rvksGFInv_8u(2, &r, c), StatusOk);
    EXPECT_EQ(r, 0x8E);
    for (int a = 1; a < 256; ++a) {
        ASSERT_EQ(rvksGFDiv_8u(static_cast<uint8_t>(a), static_cast<uint8_t>(a), &r, c), StatusOk);
        EXPECT_EQ(r, 1);
    }
}

// Check order: null result, null context, tag, operands >= q (first
// first), own condition. A failing call leaves the result byte alone.
TEST(GFElements, CheckOrderAndNothingWrittenOnFailure)
{
    FieldBlock f16(4, 0x13, 2);
    FieldBlock f256(8, 0x11D, 2);
    // Only the tag is filled in; m and q stay 0. A check that looked at the operands first would
    // report them as out of range instead of a context mismatch.
    std::vector<uint8_t> wrongTag(60, 0);
    std::memcpy(wrongTag.data(), "oAMC", 4); // a polynomial's tag
    const GFContext* bad = reinterpret_cast<const GFContext*>(wrongTag.data());
    // decltype keeps the exports' calling convention (__stdcall on 32-bit Windows).
    using Bin = decltype(&rvksGFAdd_8u);
    using Un = decltype(&rvksGFNeg_8u);
    const Bin bins[] = {rvksGFAdd_8u, rvksGFSub_8u, rvksGFMul_8u, rvksGFDiv_8u};
    const Un uns[] = {rvksGFNeg_8u, rvksGFInv_8u, rvksGFExpAlpha_8u, rvksGFLogAlpha_8u};
    uint8_t out = 0xC3;
    struct BinCase {
        uint8_t a, b;
        bool nullOut;
        const GFContext* ctx;
        Status want; // for Add/Sub/Mul; Div differs only on b = 0
        Status wantDiv;
    } binCases[] = {
        {1, 1, true, nullptr, StatusNullPointer, StatusNullPointer},
        {1, 1, true, bad, StatusNullPointer, StatusNullPointer},
        {1, 1, false, nullptr, StatusNullPointer, StatusNullPointer},
        {99, 0, false, bad, StatusContextMismatch, StatusContextMismatch},
        {16, 0, false, f16.ctx(), StatusOutOfRange, StatusOutOfRange},
        {5, 16, false, f16.ctx(), StatusOutOfRange, StatusOutOfRange},
        {5, 0, false, f16.ctx(), StatusOk, StatusDivideByZero},
        {255, 0, false, f256.ctx(), StatusOk, StatusDivideByZero},
    };
    for (const auto& t : binCases) {
        for (Bin op : bins) {
            const Status want = op == rvksGFDiv_8u ? t.wantDiv : t.want;
            // Rows that succeed for Add, Sub and Mul are there for Div alone; a successful call
            // would overwrite the canary checked below.
            if (want == StatusOk) continue;
            out = 0xC3;
            EXPECT_EQ(op(t.a, t.b, t.nullOut ? nullptr : &out, t.ctx), want);
            EXPECT_EQ(out, 0xC3);
        }
    }
    for (Un op : uns) {
        out = 0xC3;
        EXPECT_EQ(op(1, nullptr, f16.ctx()), StatusNullPointer);
        EXPECT_EQ(op(1, &out, nullptr), StatusNullPointer);
        EXPECT_EQ(op(200, &out, bad), StatusContextMismatch);
        // 16 is the smallest value outside GF(16), so this sits right on the limit.
        EXPECT_EQ(op(16, &out, f16.ctx()), StatusOutOfRange);
        EXPECT_EQ(out, 0xC3);
    }
    // Zero is refused by both, but with different statuses: a missing inverse counts as division
    // by zero, a missing logarithm as a bad argument.
    EXPECT_EQ(rvksGFInv_8u(0, &out, f16.ctx()), StatusDivideByZero);
    EXPECT_EQ(rvksGFLogAlpha_8u(0, &out, f16.ctx()), StatusBadArgument);
    EXPECT_EQ(rvksGFPow_8u(1, 3, nullptr, f16.ctx()), StatusNullPointer);
    EXPECT_EQ(rvksGFPow_8u(1, 3, &out, nullptr), StatusNullPointer);
    EXPECT_EQ(rvksGFPow_8u(1, 3, &out, bad), StatusContextMismatch);
    EXPECT_EQ(rvksGFPow_8u(16, 3, &out, f16.ctx()), StatusOutOfRange);
    // The canary was last set in the loop above, so this covers all the failing Inv, LogAlpha and
    // Pow calls since.
    EXPECT_EQ(out, 0xC3);
    // 15 = q - 1 is the largest operand accepted, and it wraps to alpha^0 = 1.
    EXPECT_EQ(rvksGFExpAlpha_8u(15, &out, f16.ctx()), StatusOk);
    EXPECT_EQ(out, 1);
}

} // namespace
