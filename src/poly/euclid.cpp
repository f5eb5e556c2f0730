// SPDX-License-Identifier: MIT
// Euclid's algorithm: gcd(x, y) = gcd(y, x mod y), ending when the divisor is
// zero. The three working views rotate (the remainder lands in the view the
// old dividend leaves), so no coefficients are moved between steps. Every
// remainder has a lower degree than its divisor, so after the first step
// every polynomial fits in min(deg x, deg y) + 1 slots.
#include "poly/euclid.h"

#include "poly/view_arith.h"

namespace rvkec {

Poly* euclid(const Field& f, Poly* x, Poly* y, Poly* spare)
{
    while (!isZero(*y)) {
        polyMod(f, *x, *y, spare);
        Poly* oldX = x;
        x = y;
        y = spare;
        spare = oldX;
    }
    return x;
}

} // namespace rvkec
