// SPDX-License-Identifier: MIT
// The arithmetic exports: sum (also difference), product, division with
// remainder, remainder, derivative, shifts and evaluation.
//
// Each checks pointers, tags, then (where a field table is read) that every
// coefficient up to each input's stored degree, and the evaluation point,
// lies below q of the field whose tables it uses (the first polynomial
// argument's), then room in its destinations from the stored degrees, and
// only then computes. Degree sums are formed in 64 bits, so a sum too large
// for an int counts as too large for any destination.
#include <cstdint>

#include "gf/field.h"
#include "poly/view_arith.h"
#include "poly/poly_record.h"

using namespace rvkec;

namespace {

Status addPolys(const PolyGF* a, const PolyGF* b, PolyGF* r)
{
    if (!r || !a || !b) return StatusNullPointer;
    Poly pa, pb, pr;
    if (!readPoly(a, &pa) || !readPoly(b, &pb) || !readPoly(r, &pr)) return StatusContextMismatch;
    if ((pa.degree > pb.degree ? pa.degree : pb.degree) >= pr.capacity) return StatusCapacityError;
    polyAdd(pa, pb, &pr);
    storePolyState(r, pr.degree, pr.field);
    return StatusOk;
}

} // namespace

extern "C" {

RVKEC_API Status RVKEC_CALL rvksPolyGFAdd_8u(const PolyGF* a, const PolyGF* b, PolyGF* r)
{
    return addPolys(a, b, r);
}

RVKEC_API Status RVKEC_CALL rvksPolyGFSub_8u(const PolyGF* a, const PolyGF* b, PolyGF* r)
{
    return addPolys(a, b, r);
}

RVKEC_API Status RVKEC_CALL rvksPolyGFMul_8u(const PolyGF* a, const PolyGF* b, PolyGF* r)
{
    if (!r || !a || !b) return StatusNullPointer;
    Poly pa, pb, pr;
    if (!readPoly(a, &pa) || !readPoly(b, &pb) || !readPoly(r, &pr)) return StatusContextMismatch;
    const Field f = fieldView(pa.field);
    if (!coefficientsBelow(pa, f.q) || !coefficientsBelow(pb, f.q)) return StatusOutOfRange;
    if (static_cast<int64_t>(pa.degree) + pb.degree >= pr.capacity) return StatusCapacityError;
    polyMul(f, pa, pb, &pr);
    storePolyState(r, pr.degree, pr.field);
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksPolyGFDiv_8u(const PolyGF* a, const PolyGF* b, PolyGF* quot, PolyGF* rem)
{
    if (!a || !b || !quot || !rem) return StatusNullPointer;
    Poly pa, pb, pq, pr;
    if (!readPoly(a, &pa) || !readPoly(b, &pb) || !readPoly(quot, &pq) || !readPoly(rem, &pr))
        return StatusContextMismatch;
    const Field f = fieldView(pa.field);
    if (!coefficientsBelow(pa, f.q) || !coefficientsBelow(pb, f.q)) return StatusOutOfRange;
    if (pa.degree - pb.degree >= pq.capacity) return StatusCapacityError;
    if (pb.degree >= pr.capacity) return StatusCapacityError;
    // A divisor with zero leading coefficients is used at its true degree,
    // which can make the quotient longer than the stored degrees promise.
    if (quotientSlots(pa, pb) > pq.capacity) return StatusCapacityError;
    polyDivide(f, pa, pb, &pq, &pr);
    storePolyState(quot, pq.degree, pq.field);
    storePolyState(rem, pr.degree, pr.field);
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksPolyGFMod_8u(const PolyGF* a, const PolyGF* b, PolyGF* rem)
{
    if (!rem || !a || !b) return StatusNullPointer;
    Poly pa, pb, pr;
    if (!readPoly(a, &pa) || !readPoly(b, &pb) || !readPoly(rem, &pr)) return StatusContextMismatch;
    const Field f = fieldView(pa.field);
    if (!coefficientsBelow(pa, f.q) || !coefficientsBelow(pb, f.q)) return StatusOutOfRange;
    if (pb.degree >= pr.capacity) return StatusCapacityError;
    polyMod(f, pa, pb, &pr);
    storePolyState(rem, pr.degree, pr.field);
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksPolyGFDerive_8u(const PolyGF* src, PolyGF* r)
{
    if (!r || !src) return StatusNullPointer;
    Poly ps, pr;
    if (!readPoly(src, &ps) || !readPoly(r, &pr)) return StatusContextMismatch;
    if (ps.degree > pr.capacity) return StatusCapacityError;
    polyDerive(ps, &pr);
    storePolyState(r, pr.degree, pr.field);
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksPolyGFShlC_8u(const PolyGF* src, int shift, PolyGF* r)
{
    if (!r || !src) return StatusNullPointer;
    Poly ps, pr;
    if (!readPoly(src, &ps) || !readPoly(r, &pr)) return StatusContextMismatch;
    if (shift < 0) return StatusNegativeShift;
    if (static_cast<int64_t>(ps.degree) + shift >= pr.capacity) return StatusCapacityError;
    polyShiftLeft(ps, shift, &pr);
    storePolyState(r, pr.degree, pr.field);
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksPolyGFShrC_8u(const PolyGF* src, int shift, PolyGF* r)
{
    if (!r || !src) return StatusNullPointer;
    Poly ps, pr;
    if (!readPoly(src, &ps) || !readPoly(r, &pr)) return StatusContextMismatch;
    if (shift < 0) return StatusNegativeShift;
    if (ps.degree - shift >= pr.capacity) return StatusCapacityError;
    polyShiftRight(ps, shift, &pr);
    storePolyState(r, pr.degree, pr.field);
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksPolyGFValue_8u(const PolyGF* poly, uint8_t x, uint8_t* value)
{
    if (!value || !poly) return StatusNullPointer;
    Poly p;
    if (!readPoly(poly, &p)) return StatusContextMismatch;
    const Field f = fieldView(p.field);
    if (x >= f.q || !coefficientsBelow(p, f.q)) return StatusOutOfRange;
    *value = polyEval(f, p, x);
    return StatusOk;
}

} // extern "C"
