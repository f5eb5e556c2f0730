// SPDX-License-Identifier: MIT
// Runs of coefficient bytes: moves, clears and the XOR of two runs.
//
// Every helper gives exactly the bytes that a plain byte loop in the stated
// direction gives, also when source and destination overlap. Runs that do
// not overlap (or whose overlap a byte loop in that direction reads before it
// writes) go through memmove/memset, which the compiler turns into wide
// stores; the one overlap where a byte loop would re-read bytes it has just
// written keeps the byte loop, so the results never differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rvkec {

namespace detail {
inline std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
} // namespace detail

// dst[i] = src[i] for i = 0, 1, ..., n - 1, in that order.
inline void copyUpward(uint8_t* dst, const uint8_t* src, std::size_t n)
{
    if (n == 0 || dst == src) return;
    const std::uintptr_t d = detail::addr(dst), s = detail::addr(src);
    if (d < s || d >= s + n) {
        std::memmove(dst, src, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) dst[i] = src[i]; // repeats the leading bytes, as the loop does
}

// dst[i] = src[i] for i = n - 1, n - 2, ..., 0, in that order.
inline void copyDownward(uint8_t* dst, const uint8_t* src, std::size_t n)
{
    if (n == 0 || dst == src) return;
    const std::uintptr_t d = detail::addr(dst), s = detail::addr(src);
    if (d > s || d + n <= s) {
        std::memmove(dst, src, n);
        return;
    }
    for (std::size_t i = n; i-- > 0;) dst[i] = src[i];
}

// dst[0 .. n - 1] = 0.
inline void clearRun(uint8_t* dst, std::size_t n)
{
    if (n != 0) std::memset(dst, 0, n);
}

// dst[i] = a[i] ^ b[i] for i = 0 .. n - 1; dst may be a or b.
inline void xorRuns(uint8_t* dst, const uint8_t* a, const uint8_t* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(a[i] ^ b[i]);
}

} // namespace rvkec
