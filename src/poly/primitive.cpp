// SPDX-License-Identifier: MIT
// The primitivity test: f of degree n is primitive when it is irreducible and
// x has multiplicative order exactly e = 2^n - 1 modulo f, that is
// x^e = 1 and x^(e/d) != 1 (mod f) for every prime factor d of e, taken from
// the divisor table of 2^n - 1. An exponent e/d below n needs no work: x^(e/d)
// is then a polynomial of degree e/d, not 1.
//
// Powers of x are computed left to right (square, then multiply by x when the
// exponent bit is set, each followed by a reduction mod f) and stop as soon
// as the remaining bits are zero; every exponent used is odd, so no trailing
// squaring is lost. f is the divisor at its recorded degree; a zero
// coefficient there is answered 0 (such a polynomial is not of degree n) and
// never divided by.
//
// Every product and remainder uses the tables of f's own field, as the
// irreducibility test does. For coefficients 0 and 1 this is the binary
// order test; for others it tells whether x has order 2^n - 1 modulo f over
// f's field. The exponent is the binary one in both cases (2^n - 1, not
// q^n - 1). Recorded degrees above 32, where neither the 32-bit exponent nor
// the divisor table reaches, are refused with StatusOutOfRange.
//
// Working polynomials (records over the binary field in blocks of their own):
//   0 power    degree n   the running power of x mod f
//   1 x        degree n   the polynomial x
//   2 product  degree 2n  power^2 or power * x before reduction
#include <cstdint>

#include "gf/divisors.h"
#include "gf/field.h"
#include "poly/view_arith.h"
#include "poly/poly_tests.h"
#include "poly/working.h"

namespace rvkec {

namespace {

constexpr int kMaxDegree = 32;

// power = x^e mod f.
void powerOfX(const Field& field, const Poly& f, uint32_t e, Poly* power, const Poly& x, Poly* product)
{
    if (e == 0) {
        polySetOne(power);
        return;
    }
    while ((e & 0x80000000u) == 0) e <<= 1;
    polyCopy(x, power);
    e <<= 1; // the leading 1
    while (e != 0) {
        polyMul(field, *power, *power, product);
        polyMod(field, *product, f, power);
        if (e & 0x80000000u) {
            polyMul(field, *power, x, product);
            polyMod(field, *product, f, power);
        }
        e <<= 1;
    }
}

bool isOne(const Poly& p) { return p.degree == 0 && p.c[0] == 1; }

} // namespace

Status primitivityTest(const Poly& f, int knownIrreducible, int* answer)
{
    const Field field = fieldView(f.field);
    if (!coefficientsBelow(f, field.q)) return StatusOutOfRange;
    const int n = f.degree;
    if (n > kMaxDegree) return StatusOutOfRange;
    if (knownIrreducible == 1) {
        *answer = 1;
    } else {
        if (Status s = irreducibilityTest(f, answer); s != StatusOk) return s;
        if (*answer == 0) return StatusOk;
    }
    if (n >= 1 && f.c[n] == 0) {
        *answer = 0;
        return StatusOk;
    }
    const uint32_t e = (n >= 32) ? 0xFFFFFFFFu : (1u << n) - 1u;

    WorkingPolys<3> w({n, n, 2 * n});
    if (!w.ok()) return StatusMemoryError; // the answer stays 1
    Poly& power = w[0];
    Poly& x = w[1];
    Poly& product = w[2];
    if (e != 0) polySetX(&x); // for n = 0 the x polynomial has one slot and is not needed
    powerOfX(field, f, e, &power, x, &product);
    if (!isOne(power)) {
        *answer = 0;
        return StatusOk;
    }
    *answer = 1;
    const DivisorRow& row = divisorRow(n);
    for (int i = 1; i < row.count; ++i) {
        const uint32_t sub = e / row.entries[i];
        if (static_cast<int32_t>(sub) < n) continue;
        polySetX(&x);
        powerOfX(field, f, sub, &power, x, &product);
        if (isOne(power)) {
            *answer = 0;
            return StatusOk;
        }
        *answer = 1;
    }
    return StatusOk;
}

} // namespace rvkec

using namespace rvkec;

extern "C" RVKEC_API Status RVKEC_CALL rvksPolyGFPrimitive_8u(const PolyGF* poly, int knownIrreducible, int* answer)
{
    if (!poly || !answer) return StatusNullPointer;
    Poly p;
    if (!readPoly(poly, &p)) return StatusContextMismatch;
    return primitivityTest(p, knownIrreducible, answer);
}
