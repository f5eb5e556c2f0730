// SPDX-License-Identifier: MIT
// The irreducibility and primitivity tests on polynomial views, run by their
// exports and by field construction (whose view points at the caller's
// field-polynomial bytes over the binary field).
#pragma once

#include "poly/poly_record.h"
#include "rvkec.h"

namespace rvkec {

// Ben-Or's test over the field of f: writes 1 (irreducible) or 0 to *answer
// on StatusOk. StatusOutOfRange for a coefficient not below q or a degree too
// large for the working polynomials; StatusMemoryError when a working block
// cannot be had. The answer is written only on StatusOk.
Status irreducibilityTest(const Poly& f, int* answer);

// The order test of x modulo f (after the irreducibility test unless
// knownIrreducible is 1). StatusOutOfRange for a coefficient not below q or
// a recorded degree above 32, before anything is written. On
// StatusMemoryError from the order test's own blocks the answer holds 1.
Status primitivityTest(const Poly& f, int knownIrreducible, int* answer);

} // namespace rvkec
