// SPDX-License-Identifier: MIT
// Field construction: GF(2^m) = GF(2)[x] / (p) for a binary polynomial p of
// degree m that is irreducible.
//
// The caller's m + 1 coefficient bytes are checked (the last one 1, the
// others 0 or 1), then wrapped, without copying, in a polynomial view over
// the binary field and handed to the irreducibility and primitivity tests,
// the same routines that their exports run. α is x (the element 2) when p is
// primitive, otherwise the smallest generator of the multiplicative group;
// the exp and log tables are filled by bit-serial multiplication. Nothing is
// written to the context before every check and both tests have passed, so a
// failing call leaves it as it was.
#include <cstdint>

#include "gf/bitserial.h"
#include "gf/field.h"
#include "poly/poly_record.h"
#include "poly/poly_tests.h"

using namespace rvkec;

extern "C" RVKEC_API Status RVKEC_CALL rvksGFInit_8u(int m, const uint8_t* fieldPoly, GFContext* field)
{
    if (!field || !fieldPoly) return StatusNullPointer;
    if (m < 1 || m > 8) return StatusOutOfRange;
    if (fieldPoly[m] != 1) return StatusBadArgument;
    for (int i = m - 1; i >= 0; --i)
        if (fieldPoly[i] >= 2) return StatusBadArgument;

    // The tests only read the coefficients, so the caller's bytes serve as
    // the view's storage as they are.
    const Poly p{m + 1, m, binaryField(), const_cast<uint8_t*>(fieldPoly)};
    int answer = 0;
    if (Status s = irreducibilityTest(p, &answer); s != StatusOk) return s;
    if (answer != 1) return StatusBadArgument;
    if (Status s = primitivityTest(p, 1, &answer); s != StatusOk) return s;

    uint32_t mask = 0;
    for (int i = 0; i <= m; ++i) mask |= static_cast<uint32_t>(fieldPoly[i]) << i;
    layoutField(field, m, mask, chooseAlpha(mask, m, answer != 0));
    return StatusOk;
}
