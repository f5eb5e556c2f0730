// SPDX-License-Identifier: MIT
// Euclid's algorithm on three rotating polynomial views, shared by the GCD
// export and the irreducibility test.
#pragma once

#include "gf/field.h"
#include "poly/poly_record.h"

namespace rvkec {

// Runs the remainder sequence x, y, x mod y, ... until the divisor is the
// zero polynomial, with the three views taking turns as dividend, divisor
// and remainder, and returns the view that holds the last non-zero remainder
// (x itself when y is zero). The gcd is not made monic. x and y must be
// normalised; each view needs as many slots as the smaller normalised degree
// of x and y, plus one, and spare's own field reference is left alone.
Poly* euclid(const Field& f, Poly* x, Poly* y, Poly* spare);

} // namespace rvkec
