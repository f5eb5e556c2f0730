// SPDX-License-Identifier: MIT
// Helpers for the polynomial tests: records in guarded storage built through
// the exports, and brute-force polynomial arithmetic over GF(2^m) that uses
// no field table (bit-serial products, inverses by search).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "rvkec.h"
#include "support/test_support.h"

namespace rvktest {

using Coeffs = std::vector<uint8_t>; // lowest degree first

// A PolyGF record built with rvksPolyGFInit_8u in storage of exactly the
// reported size, followed by canary bytes.
class PolyBlock {
public:
    static constexpr size_t kGuard = 16;
    static constexpr uint8_t kCanary = 0x5A;

    PolyBlock(const GFContext* field, int maxDegree, uint8_t slotFill = 0xEE)
    {
        int size = 0;
        EXPECT_EQ(rvksPolyGFGetSize_8u(maxDegree, &size), StatusOk);
        size_ = static_cast<size_t>(size);
        words_.assign((size_ + kGuard + 7) / 8, 0);
        std::memset(bytes(), slotFill, size_);
        std::memset(bytes() + size_, kCanary, kGuard);
        EXPECT_EQ(rvksPolyGFInit_8u(field, maxDegree, rec()), StatusOk);
    }
    PolyBlock(const GFContext* field, int maxDegree, const Coeffs& c) : PolyBlock(field, maxDegree) { set(c); }

    PolyGF* rec() { return reinterpret_cast<PolyGF*>(words_.data()); }
    const PolyGF* rec() const { return reinterpret_cast<const PolyGF*>(words_.data()); }
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words_.data()); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(words_.data()); }

    // Loads c with degree c.size() - 1 (leading zeros kept).
    void set(const Coeffs& c) { ASSERT_EQ(rvksPolyGFSetCoeffs_8u(c.data(), static_cast<int>(c.size()) - 1, rec()), StatusOk); }
    int degree() const
    {
        int d = -1;
        EXPECT_EQ(rvksPolyGFGetRef_8u(nullptr, &d, nullptr, rec()), StatusOk);
        return d;
    }
    const GFContext* field() const
    {
        const GFContext* f = nullptr;
        EXPECT_EQ(rvksPolyGFGetRef_8u(nullptr, nullptr, &f, rec()), StatusOk);
        return f;
    }
    // Coefficients 0 .. degree.
    Coeffs coeffs() const
    {
        uint8_t* c = nullptr;
        int d = -1;
        EXPECT_EQ(rvksPolyGFGetRef_8u(&c, &d, nullptr, rec()), StatusOk);
        return Coeffs(c, c + d + 1);
    }
    // The whole record and its guard, for "nothing was written" checks.
    std::vector<uint8_t> snapshot() const { return std::vector<uint8_t>(bytes(), bytes() + size_ + kGuard); }
    bool guardIntact() const
    {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes()[size_ + i] != kCanary) return false;
        return true;
    }

private:
    std::vector<uint64_t> words_;
    size_t size_ = 0;
};

// GF(2^m) arithmetic without tables.
struct SlowField {
    int m;
    uint32_t poly;
    unsigned q() const { return 1u << m; }
    uint8_t mul(uint8_t a, uint8_t b) const { return slowMul(a, b, poly, m); }
    uint8_t inv(uint8_t a) const
    {
        for (unsigned b = 1; b < q(); ++b)
            if (mul(a, static_cast<uint8_t>(b)) == 1) return static_cast<uint8_t>(b);
        ADD_FAILURE() << "no inverse of " << int(a);
        return 0;
    }
};

inline Coeffs trimmed(Coeffs c)
{
    while (c.size() > 1 && c.back() == 0) c.pop_back();
    if (c.empty()) c.push_back(0);
    return c;
}

inline Coeffs slowAdd(const Coeffs& a, const Coeffs& b)
{
    Coeffs r(std::max(a.size(), b.size()), 0);
    for (size_t i = 0; i < a.size(); ++i) r[i] ^= a[i];
    for (size_t i = 0; i < b.size(); ++i) r[i] ^= b[i];
    return trimmed(r);
}

inline Coeffs slowMulPoly(const SlowField& f, const Coeffs& a, const Coeffs& b)
{
    Coeffs r(a.size() + b.size() - 1, 0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) r[i + j] ^= f.mul(a[i], b[j]);
    return trimmed(r);
}

// Quotient and remainder of a by a non-zero b (both trimmed on return).
inline void slowDivMod(const SlowField& f, Coeffs a, Coeffs b, Coeffs* quot, Coeffs* rem)
{
    a = trimmed(a);
    b = trimmed(b);
    const size_t db = b.size() - 1;
    const uint8_t inv = f.inv(b[db]);
    Coeffs q(a.size() >= b.size() ? a.size() - db : 1, 0);
    for (size_t top = a.size(); top-- > db;) {
        const uint8_t t = f.mul(a[top], inv);
        if (t == 0) continue;
        q[top - db] = t;
        for (size_t i = 0; i <= db; ++i) a[top - db + i] ^= f.mul(t, b[i]);
    }
    a.resize(db == 0 ? 1 : db);
    if (quot) *quot = trimmed(q);
    if (rem) *rem = trimmed(a);
}

// Sum of c[i] * x^i with the powers built up by repeated multiplication.
inline uint8_t slowEval(const SlowField& f, const Coeffs& c, uint8_t x)
{
    uint8_t v = 0, p = 1;
    for (uint8_t ci : c) {
        v ^= f.mul(ci, p);
        p = f.mul(p, x);
    }
    return v;
}

inline bool isZeroCoeffs(const Coeffs& c) { return trimmed(c) == Coeffs{0}; }

// Euclid's remainder sequence without making anything monic, on vectors:
// the gcd that the library is to report, leading coefficient included.
inline Coeffs slowEuclid(const SlowField& f, Coeffs x, Coeffs y)
{
    x = trimmed(x);
    y = trimmed(y);
    while (!isZeroCoeffs(y)) {
        Coeffs r;
        if (y.size() == 1) r = {0};
        else if (y.size() > x.size()) r = x;
        else slowDivMod(f, x, y, nullptr, &r);
        x = y;
        y = r;
    }
    return x;
}

// Random polynomial of exactly degree d (non-zero leading coefficient for d > 0).
inline Coeffs randomPoly(std::mt19937& rng, unsigned q, int d)
{
    Coeffs c(static_cast<size_t>(d) + 1);
    for (auto& v : c) v = static_cast<uint8_t>(rng() % q);
    if (d > 0)
        while (c.back() == 0) c.back() = static_cast<uint8_t>(rng() % q);
    return c;
}

// The fields the polynomial tests run over: m = 1, 4 and 8, primitive and
// not primitive field polynomials, alpha as construction chooses it.
struct PolyFieldCase {
    int m;
    uint32_t poly;
    uint8_t alpha;
};
inline const std::vector<PolyFieldCase>& polyFields()
{
    static const std::vector<PolyFieldCase> kCases = {
        {1, 0x3, 2}, {4, 0x13, 2}, {4, 0x1F, 3}, {8, 0x11D, 2}, {8, 0x11B, 3}};
    return kCases;
}

} // namespace rvktest
