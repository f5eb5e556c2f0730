// SPDX-License-Identifier: MIT
// Arithmetic on polynomial views, shared by the exports, the irreducibility
// and primitivity tests, field construction and the codecs.
//
// Every routine works on Poly views with real coefficient pointers, so a
// view may describe a record's slots or any other bytes. Products and
// quotients of coefficients use the table arithmetic of the Field passed in;
// the caller has made sure that every coefficient that reaches a table is
// below that field's q, and that each destination has the slots its result
// needs (each routine names them). Results are normalised unless a routine
// says otherwise; a routine sets its destination's degree (and, for copies,
// its field) in the view only: exports write the view back to the record.
#pragma once

#include <cstdint>

#include "gf/field.h"
#include "poly/poly_record.h"

namespace rvkec {

// Highest index at or below d whose coefficient is non-zero, 0 if none.
inline int normalisedDegree(const uint8_t* c, int d)
{
    while (d > 0 && c[d] == 0) --d;
    return d;
}
inline int normalisedDegree(const Poly& p) { return normalisedDegree(p.c, p.degree); }

// The zero polynomial: degree 0, coefficient 0.
inline bool isZero(const Poly& p) { return p.degree == 0 && p.c[0] == 0; }

// True when coefficients 0 .. p.degree are all below q.
bool coefficientsBelow(const Poly& p, unsigned q);

// r = 0 (one slot).
void polySetZero(Poly* r);
// r = 1 (one slot).
void polySetOne(Poly* r);
// r = x (two slots).
void polySetX(Poly* r);

// dst = src with its degree normalised, copied from the top coefficient
// down (so a copy onto the same storage, or onto storage that overlaps it at
// a higher address, is exact); dst takes src's field. Needs d + 1 slots for
// the normalised degree d.
void polyCopy(const Poly& src, Poly* dst);

// r = a + b. Needs max(da, db) + 1 slots; r may share storage with a or b.
void polyAdd(const Poly& a, const Poly& b, Poly* r);

// r = a * b. Needs da + db + 1 slots; r's storage must differ from a's and
// b's (it is cleared before they are read).
void polyMul(const Field& f, const Poly& a, const Poly& b, Poly* r);

// Slots that polyDivide's quotient needs: the divisor is used at its
// normalised degree.
int quotientSlots(const Poly& a, const Poly& b);

// a = quot * b + rem, with the divisor b taken at its normalised degree db:
//  - b = 0: quot = rem = 0;
//  - db = 0: quot = a / b[0] (normalised), rem = 0;
//  - db > da: quot = 0, rem = a with its stored degree;
//  - otherwise long division over a sliding window in rem's slots 0 .. db-1;
//    the quotient's degree is da - db as is, the remainder's is normalised.
// quot needs quotientSlots(a, b) slots, rem db + 1; both distinct from a, b
// and from each other.
void polyDivide(const Field& f, const Poly& a, const Poly& b, Poly* quot, Poly* rem);

// rem = a mod b, the remainder of polyDivide (b = 0 or constant gives 0).
// With db the divisor's normalised degree it needs one slot for db = 0,
// da + 1 for db > da and db otherwise (so never more than db + 1, nor more
// than the divisor's degree when that is at least 1); rem distinct from a, b.
void polyMod(const Field& f, const Poly& a, const Poly& b, Poly* rem);

// r = formal derivative of s. Needs max(ds, 1) slots; r may be s.
void polyDerive(const Poly& s, Poly* r);

// r = s * x^shift. Needs ds + shift + 1 slots; r may be s.
void polyShiftLeft(const Poly& s, int shift, Poly* r);

// r = s / x^shift, lower terms dropped. Needs max(ds - shift, 0) + 1 slots;
// r may be s.
void polyShiftRight(const Poly& s, int shift, Poly* r);

// p(x) by Horner's rule from the top coefficient.
uint8_t polyEval(const Field& f, const Poly& p, uint8_t x);

} // namespace rvkec
