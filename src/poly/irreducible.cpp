// SPDX-License-Identifier: MIT
// Ben-Or's irreducibility test over GF(q), q = 2^m the polynomial's field:
// f of degree n is irreducible if and only if gcd(f, x^(q^i) - x) is a
// non-zero constant for every i = 1 .. n/2.
//
// x^(q^i) mod f is carried from step to step (m squarings and reductions per
// step). Everything is computed with the tables of f's own field, so a
// polynomial with coefficients above 1 gets the true answer over its field;
// for coefficients 0 and 1 every product and quotient is 0 or 1 in any field,
// and the gcd is 1 exactly when it is a non-zero constant. The number of
// steps follows the recorded degree n (a zero leading coefficient included);
// the working copy of f is f at its normalised degree.
//
// Working polynomials (records over the binary field in blocks of their own):
//   0 working copy  degree n       f normalised; the gcd consumes it each step
//   1 gcd buffer    degree n       x, then a rotating gcd buffer, then the gcd
//   2 product       degree 2n - 2  power^2; then power + x; then a gcd buffer
//   3 power         degree n - 1   x^(q^i) mod f
#include <climits>
#include <cstdint>

#include "gf/field.h"
#include "poly/view_arith.h"
#include "poly/euclid.h"
#include "poly/poly_tests.h"
#include "poly/working.h"

namespace rvkec {

namespace {

// The product's record (degree 2n - 2) must have a size that fits an int.
constexpr int kMaxDegree = (INT_MAX - kPolyHeaderSize - 1) / 2;

} // namespace

Status irreducibilityTest(const Poly& f, int* answer)
{
    const Field field = fieldView(f.field);
    if (!coefficientsBelow(f, field.q)) return StatusOutOfRange;
    const int n = f.degree;
    if (n > kMaxDegree) return StatusOutOfRange;
    if (n == 0) { // a constant (zero included) counts as irreducible; no working memory
        *answer = 1;
        return StatusOk;
    }
    WorkingPolys<4> w({n, n, 2 * n - 2, n - 1});
    if (!w.ok()) return StatusMemoryError;
    if (n / 2 < 1) {
        *answer = 1;
        return StatusOk;
    }
    Poly& copy = w[0];
    Poly& gcd = w[1];
    Poly& product = w[2];
    Poly& power = w[3];
    polySetX(&power);
    for (int i = 1; i <= n / 2; ++i) {
        polyCopy(f, &copy);
        for (int k = 0; k < field.m; ++k) {
            polyMul(field, power, power, &product);
            polyMod(field, product, copy, &power);
        }
        polySetX(&gcd);
        polyAdd(power, gcd, &product); // x^(q^i) - x mod f
        const Poly* g = euclid(field, &product, &copy, &gcd);
        polyCopy(*g, &gcd);
        if (gcd.degree != 0 || gcd.c[0] == 0) {
            *answer = 0;
            return StatusOk;
        }
    }
    *answer = 1;
    return StatusOk;
}

} // namespace rvkec

using namespace rvkec;

extern "C" RVKEC_API Status RVKEC_CALL rvksPolyGFIrreducible_8u(const PolyGF* poly, int* answer)
{
    if (!poly || !answer) return StatusNullPointer;
    Poly p;
    if (!readPoly(poly, &p)) return StatusContextMismatch;
    return irreducibilityTest(p, answer);
}
