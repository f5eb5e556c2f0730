// SPDX-License-Identifier: MIT
// Table arithmetic on field elements, used inline by every subsystem.
// With n = q - 1: a product's log sum lies in 0 .. 2n-2 and one conditional
// subtraction of n brings it into 0 .. n; index n reads exp[n] = 1.
#pragma once

#include <cstdint>

#include "gf/field.h"

namespace rvkec {

inline uint8_t gfMul(const Field& f, uint8_t a, uint8_t b)
{
    if (a == 0 || b == 0) return 0;
    const unsigned n = f.q - 1;
    unsigned t = static_cast<unsigned>(f.log[a]) + f.log[b];
    if (t > n) t -= n;
    return f.exp[t];
}

// a / b for b != 0.
inline uint8_t gfDiv(const Field& f, uint8_t a, uint8_t b)
{
    if (a == 0) return 0;
    const unsigned n = f.q - 1;
    unsigned t = static_cast<unsigned>(f.log[a]) + n - f.log[b];
    if (t > n) t -= n;
    return f.exp[t];
}

// 1 / a for a != 0.
inline uint8_t gfInv(const Field& f, uint8_t a) { return f.exp[f.q - 1 - f.log[a]]; }

// Reduces e >= 0 modulo n = 2^m - 1 by folding: e = (y & n) + (y >> m) with
// y = e - n while e >= n. Ends in 0 .. n - 1.
inline int32_t gfFold(int32_t e, int m)
{
    const int32_t n = (1 << m) - 1;
    while (e >= n) {
        const int32_t y = e - n;
        e = (y & n) + (y >> m);
    }
    return e;
}

// a^e for any int exponent; 0^e = 0.
uint8_t gfPow(const Field& f, uint8_t a, int32_t e);

} // namespace rvkec
