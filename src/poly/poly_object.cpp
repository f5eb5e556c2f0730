// SPDX-License-Identifier: MIT
// The six exports of the polynomial record: size, initialisation, access to
// its parts, loading coefficients, setting the degree and copying.
//
// A record holds capacity = maximum degree + 1 slots right behind its 20-byte
// header; its degree stays within 0 .. capacity - 1. The setters keep the
// degree exactly as given; a copy is normalised. Any byte may be stored as a
// coefficient here: these exports read no field table.
#include <climits>
#include <cstddef>

#include "gf/field.h"
#include "poly/view_arith.h"
#include "poly/bytes.h"
#include "poly/poly_record.h"

using namespace rvkec;

namespace {

// A maximum degree whose record size is an int.
bool maxDegreeValid(int maxDegree) { return maxDegree >= 0 && maxDegree <= INT_MAX - (kPolyHeaderSize + 1); }

} // namespace

extern "C" {

RVKEC_API Status RVKEC_CALL rvksPolyGFGetSize_8u(int maxDegree, int* size)
{
    if (!size) return StatusNullPointer;
    if (!maxDegreeValid(maxDegree)) return StatusBadArgument;
    *size = polyRecordSize(maxDegree);
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksPolyGFInit_8u(const GFContext* field, int maxDegree, PolyGF* poly)
{
    if (!field || !poly) return StatusNullPointer;
    if (!maxDegreeValid(maxDegree)) return StatusBadArgument;
    if (!hasTag(field, kTagField)) return StatusContextMismatch;
    layoutPoly(poly, field, maxDegree);
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksPolyGFGetRef_8u(uint8_t** coeffs, int* degree, const GFContext** field,
                                                const PolyGF* poly)
{
    if (!poly) return StatusNullPointer;
    Poly p;
    if (!readPoly(poly, &p)) return StatusContextMismatch;
    if (degree) *degree = p.degree;
    if (coeffs) *coeffs = p.c;
    if (field) *field = p.field;
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksPolyGFSetCoeffs_8u(const uint8_t* coeffs, int degree, PolyGF* poly)
{
    if (!coeffs || !poly) return StatusNullPointer;
    Poly p;
    if (!readPoly(poly, &p)) return StatusContextMismatch;
    if (degree < 0 || degree >= p.capacity) return StatusBadArgument;
    copyUpward(p.c, coeffs, static_cast<std::size_t>(degree) + 1);
    storePolyState(poly, degree, p.field);
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksPolyGFSetDegree_8u(int degree, PolyGF* poly)
{
    if (!poly) return StatusNullPointer;
    Poly p;
    if (!readPoly(poly, &p)) return StatusContextMismatch;
    if (degree < 0 || degree >= p.capacity) return StatusBadArgument;
    if (degree > p.degree) clearRun(p.c + p.degree + 1, static_cast<std::size_t>(degree - p.degree));
    storePolyState(poly, degree, p.field);
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksPolyGFCopy_8u(const PolyGF* src, PolyGF* dst)
{
    if (!dst || !src) return StatusNullPointer;
    Poly d, s;
    if (!readPoly(dst, &d)) return StatusContextMismatch;
    if (!readPoly(src, &s)) return StatusContextMismatch;
    if (normalisedDegree(s) >= d.capacity) return StatusCapacityError;
    polyCopy(s, &d);
    storePolyState(dst, d.degree, d.field);
    return StatusOk;
}

} // extern "C"
