// SPDX-License-Identifier: MIT
// Greatest common divisors by Euclid's algorithm, and roots by trying every
// non-zero element.
//
// The GCD works on two 256-slot copies of its inputs on the stack and on the
// caller's result record, which take turns as dividend, divisor and
// remainder; the result is the last non-zero remainder with whatever leading
// coefficient it has (not made monic), so the argument order shows in it.
// All remainders are computed with the tables of the first argument's field,
// and the result carries that field. Roots are reported in increasing order,
// each once, at most as many as the stored degree.
#include <cstdint>

#include "gf/field.h"
#include "poly/view_arith.h"
#include "poly/euclid.h"
#include "poly/poly_record.h"

using namespace rvkec;

namespace {

constexpr int kGcdSlots = 256;

} // namespace

extern "C" {

RVKEC_API Status RVKEC_CALL rvksPolyGFGCD_8u(const PolyGF* a, const PolyGF* b, PolyGF* r)
{
    if (!a || !b || !r) return StatusNullPointer;
    Poly pa, pb, pr;
    if (!readPoly(a, &pa) || !readPoly(b, &pb) || !readPoly(r, &pr)) return StatusContextMismatch;
    const int na = normalisedDegree(pa), nb = normalisedDegree(pb);
    if (na >= kGcdSlots || nb >= kGcdSlots) return StatusOutOfRange;
    const Field f = fieldView(pa.field);
    if (!coefficientsBelow(pa, f.q) || !coefficientsBelow(pb, f.q)) return StatusOutOfRange;
    if ((pa.degree < pb.degree ? pa.degree : pb.degree) >= pr.capacity) return StatusCapacityError;
    // The GCD of zero and p is p itself, which may be longer than the
    // smaller stored degree promises.
    if (na == 0 && pa.c[0] == 0 && nb >= pr.capacity) return StatusCapacityError;
    if (nb == 0 && pb.c[0] == 0 && na >= pr.capacity) return StatusCapacityError;

    uint8_t bufX[kGcdSlots], bufY[kGcdSlots];
    Poly x{kGcdSlots, 0, pa.field, bufX};
    Poly y{kGcdSlots, 0, pb.field, bufY};
    polyCopy(pa, &x); // both inputs are copied before the result is written
    polyCopy(pb, &y);
    const Poly* g = euclid(f, &x, &y, &pr);
    polyCopy(*g, &pr);
    storePolyState(r, pr.degree, pa.field);
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksPolyGFRoots_8u(const PolyGF* poly, uint8_t* roots, int* count)
{
    if (!roots || !count || !poly) return StatusNullPointer;
    Poly p;
    if (!readPoly(poly, &p)) return StatusContextMismatch;
    const Field f = fieldView(p.field);
    if (!coefficientsBelow(p, f.q)) return StatusOutOfRange;
    int found = 0;
    for (unsigned x = 1; x < f.q && found < p.degree; ++x)
        if (polyEval(f, p, static_cast<uint8_t>(x)) == 0) roots[found++] = static_cast<uint8_t>(x);
    *count = found;
    return StatusOk;
}

} // extern "C"
