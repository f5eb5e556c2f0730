// SPDX-License-Identifier: MIT
// The divisor table of 2^n - 1, n = 1..32: 1, then the distinct prime
// factors in increasing order, then 2^n - 1 itself when it is not prime.
// For n = 1 the row is 1, 1. Generated at build time by trial division.
#pragma once

#include <array>
#include <cstdint>

namespace rvkec {

inline constexpr int kDivisorRowMax = 8;

struct DivisorRow {
    uint32_t entries[kDivisorRowMax];
    int count;
};

namespace detail {

constexpr DivisorRow makeDivisorRow(int n)
{
    DivisorRow row{{}, 0};
    const uint32_t value = (n == 32) ? 0xFFFFFFFFu : ((1u << n) - 1u);
    row.entries[row.count++] = 1;
    uint32_t rest = value;
    int primes = 0;
    for (uint32_t p = 2; rest > 1 && static_cast<uint64_t>(p) * p <= rest; ++p) {
        if (rest % p != 0) continue;
        row.entries[row.count++] = p;
        ++primes;
        while (rest % p == 0) rest /= p;
    }
    if (rest > 1) {
        row.entries[row.count++] = rest;
        ++primes;
    }
    const bool prime = primes == 1 && row.entries[row.count - 1] == value;
    if (!prime) row.entries[row.count++] = value;
    return row;
}

constexpr std::array<DivisorRow, 33> makeDivisorTable()
{
    std::array<DivisorRow, 33> t{};
    for (int n = 1; n <= 32; ++n) t[static_cast<std::size_t>(n)] = makeDivisorRow(n);
    return t;
}

} // namespace detail

inline constexpr std::array<DivisorRow, 33> kDivisorTable = detail::makeDivisorTable();
inline constexpr DivisorRow kNoDivisors{{}, 0};

// The row for n, or an empty row (count 0) for n outside 1..32.
constexpr const DivisorRow& divisorRow(int n)
{
    return (n < 1 || n > 32) ? kNoDivisors : kDivisorTable[static_cast<std::size_t>(n)];
}

namespace detail {
template <std::size_t N>
constexpr bool rowIs(int n, const uint32_t (&want)[N])
{
    const DivisorRow& r = divisorRow(n);
    if (r.count != static_cast<int>(N)) return false;
    for (std::size_t i = 0; i < N; ++i)
        if (r.entries[i] != want[i]) return false;
    return true;
}
} // namespace detail

static_assert(detail::rowIs(1, {1u, 1u}));
static_assert(detail::rowIs(2, {1u, 3u}));
static_assert(detail::rowIs(3, {1u, 7u}));
static_assert(detail::rowIs(4, {1u, 3u, 5u, 15u}));
static_assert(detail::rowIs(5, {1u, 31u}));
static_assert(detail::rowIs(6, {1u, 3u, 7u, 63u}));
static_assert(detail::rowIs(7, {1u, 127u}));
static_assert(detail::rowIs(8, {1u, 3u, 5u, 17u, 255u}));
static_assert(detail::rowIs(16, {1u, 3u, 5u, 17u, 257u, 65535u}));
static_assert(detail::rowIs(20, {1u, 3u, 5u, 11u, 31u, 41u, 1048575u}));
static_assert(detail::rowIs(32, {1u, 3u, 5u, 17u, 257u, 65537u, 4294967295u}));
static_assert(divisorRow(0).count == 0 && divisorRow(33).count == 0);

} // namespace rvkec
