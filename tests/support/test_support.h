// SPDX-License-Identifier: MIT
// Shared helpers for the tests: fields built straight from (m, polynomial,
// alpha), seeded randomness, the irreducible polynomials of a degree; with
// the guarded buffer (guarded_bytes.h) and the slow-code oracle (slow_code.h).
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
#include "support/guarded_bytes.h"
#include "support/slow_code.h"

namespace rvktest {

// A ThreadSanitizer build: there the few long single-threaded tests, which
// it has nothing to look at in, run a lighter form (each says which; the
// optimised build runs them in full). kSanitized: an AddressSanitizer or a
// ThreadSanitizer build.
#if defined(__has_feature)
#define RVKTEST_HAS_FEATURE(x) __has_feature(x)
#else
#define RVKTEST_HAS_FEATURE(x) 0
#endif
#if defined(__SANITIZE_THREAD__) || RVKTEST_HAS_FEATURE(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#if defined(__SANITIZE_ADDRESS__) || RVKTEST_HAS_FEATURE(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = kThreadSanitizer;
#endif
#undef RVKTEST_HAS_FEATURE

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
