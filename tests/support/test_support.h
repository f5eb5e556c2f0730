// Shared helpers for the tests: fields built straight from (m, polynomial,
// alpha), brute-force arithmetic, canary-guarded buffers, seeded randomness.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gf/bitserial.h"
#include "gf/field.h"
#include "rvkec.h"

namespace rvktest {

// A field record in its own storage (8-byte aligned), laid out with the
// library's internal routine so any (m, polynomial, alpha) can be built.
class FieldBlock {
public:
    FieldBlock(int m, uint32_t poly, uint8_t alpha) : bytes_((2u << m) + 28 + 8)
    {
        rvkec::layoutField(ctx(), m, poly, alpha);
    }
    // Builds the field exactly as the library's construction chooses alpha.
    static FieldBlock standard(int m, uint32_t poly)
    {
        bool primitive = rvkec::isGenerator(2, poly, m) && m > 1;
        return FieldBlock(m, poly, rvkec::chooseAlpha(poly, m, primitive));
    }
    GFContext* ctx() { return reinterpret_cast<GFContext*>(bytes_.data()); }
    const GFContext* ctx() const { return reinterpret_cast<const GFContext*>(bytes_.data()); }
    rvkec::Field view() const { return rvkec::fieldView(ctx()); }

private:
    std::vector<uint8_t> bytes_;
};

// Carry-less product of a and b reduced modulo poly (bit mask, degree m),
// computed the slow way: multiply, then clear bits from the top.
inline uint8_t slowMul(uint32_t a, uint32_t b, uint32_t poly, int m)
{
    uint32_t p = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1u << i)) p ^= a << i;
    for (int bit = 15; bit >= m; --bit)
        if (p & (1u << bit)) p ^= poly << (bit - m);
    return static_cast<uint8_t>(p);
}

// True when poly (bit mask of degree m) has no factor of degree 1 .. m/2,
// by trial division with every polynomial of those degrees.
inline bool slowIrreducible(uint32_t poly, int m)
{
    auto degree = [](uint32_t v) { int d = -1; while (v) { v >>= 1; ++d; } return d; };
    for (uint32_t d = 2; degree(d) <= m / 2; ++d) {
        uint32_t r = poly;
        const int dd = degree(d);
        while (r && degree(r) >= dd) r ^= d << (degree(r) - dd);
        if (r == 0) return false;
    }
    return m >= 1;
}

// A byte buffer with canary bytes on both sides of the payload.
class Guarded {
public:
    static constexpr size_t kGuard = 32;
    static constexpr uint8_t kCanary = 0xA5;
    explicit Guarded(size_t n, uint8_t fill = 0xA5) : buf_(n + 2 * kGuard, kCanary), n_(n)
    {
        std::fill(data(), data() + n, fill);
    }
    uint8_t* data() { return buf_.data() + kGuard; }
    size_t size() const { return n_; }
    bool guardsIntact() const
    {
        for (size_t i = 0; i < kGuard; ++i)
            if (buf_[i] != kCanary || buf_[kGuard + n_ + i] != kCanary) return false;
        return true;
    }
    std::vector<uint8_t> snapshot() const { return buf_; }

private:
    std::vector<uint8_t> buf_;
    size_t n_;
};

// Seed for randomised tests: RVKEC_TEST_SEED overrides the fixed default.
// Print it with SCOPED_TRACE(seedTrace(seed)) so failures name it.
inline uint32_t testSeed(uint32_t fallback = 20261223u)
{
    if (const char* s = std::getenv("RVKEC_TEST_SEED")) return static_cast<uint32_t>(std::strtoul(s, nullptr, 0));
    return fallback;
}
inline std::string seedTrace(uint32_t seed) { return "seed " + std::to_string(seed) + " (set RVKEC_TEST_SEED to repeat)"; }

// The 30 irreducible binary polynomials of degree 8, and the primitive ones
// of each degree 2..8, as bit masks.
inline std::vector<uint32_t> irreduciblePolys(int m)
{
    std::vector<uint32_t> out;
    for (uint32_t p = 1u << m; p < (2u << m); ++p)
        if (slowIrreducible(p, m)) out.push_back(p);
    return out;
}

} // namespace rvktest
