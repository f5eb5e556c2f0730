// SPDX-License-Identifier: MIT
/* demo: polynomials over GF(256): a product, a division, a GCD and roots. */
#include "demo.h"

/* Prints c[d] x^d + ... + c[0] with hexadecimal coefficients. */
static void print_poly(const char* name, const PolyGF* p)
{
    uint8_t* c = NULL;
    int d = 0;
    demo_check(rvksPolyGFGetRef_8u(&c, &d, NULL, p), "GetRef");
    printf("%-9s =", name);
    for (int i = d; i >= 0; --i) {
        if (c[i] == 0 && d > 0) continue;
        printf(" %s%02X", i == d ? "" : "+ ", c[i]);
        if (i > 1) printf("x^%d", i);
        else if (i == 1) printf("x");
    }
    printf("\n");
}

/* A polynomial of maximum degree maxDegree in a block of its own. */
static PolyGF* new_poly(const GFContext* gf, int maxDegree)
{
    int size = 0;
    demo_check(rvksPolyGFGetSize_8u(maxDegree, &size), "PolyGF GetSize");
    PolyGF* p = (PolyGF*)malloc((size_t)size);
    demo_check(rvksPolyGFInit_8u(gf, maxDegree, p), "PolyGF Init");
    return p;
}

void demo_poly(void)
{
    printf("\n== Polynomials over GF(256)\n");
    int size = 0;
    demo_check(rvksGFGetSize_8u(8, &size), "rvksGFGetSize_8u");
    GFContext* gf = (GFContext*)malloc((size_t)size);
    static const uint8_t fieldPoly[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1}; /* x^8 + x^4 + x^3 + x^2 + 1 */
    Status s = rvksGFInit_8u(8, fieldPoly, gf);
    if (s != StatusOk) {
        printf("(field construction is not available in this build: status %d)\n", (int)s);
        free(gf);
        return;
    }

    /* f = (x + 1)(x + 2)(x + 4), built one factor at a time. */
    PolyGF* f = new_poly(gf, 8);
    PolyGF* t = new_poly(gf, 8);
    PolyGF* lin = new_poly(gf, 1);
    const uint8_t one[1] = {1};
    demo_check(rvksPolyGFSetCoeffs_8u(one, 0, f), "SetCoeffs");
    const uint8_t roots[3] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        const uint8_t factor[2] = {roots[i], 1};
        demo_check(rvksPolyGFSetCoeffs_8u(factor, 1, lin), "SetCoeffs");
        demo_check(rvksPolyGFMul_8u(f, lin, t), "Mul");
        demo_check(rvksPolyGFCopy_8u(t, f), "Copy");
    }
    print_poly("f", f);

    /* f / (x^2 + 3x + 5): quotient and remainder. */
    PolyGF* d = new_poly(gf, 2);
    PolyGF* q = new_poly(gf, 8);
    PolyGF* r = new_poly(gf, 8);
    const uint8_t divisor[3] = {5, 3, 1};
    demo_check(rvksPolyGFSetCoeffs_8u(divisor, 2, d), "SetCoeffs");
    demo_check(rvksPolyGFDiv_8u(f, d, q, r), "Div");
    print_poly("divisor", d);
    print_poly("quotient", q);
    print_poly("remainder", r);

    /* gcd(f, (x + 1)(x + 3)): a multiple of x + 1 (a gcd is not made monic). */
    const uint8_t g2[3] = {3, 2, 1};
    demo_check(rvksPolyGFSetCoeffs_8u(g2, 2, d), "SetCoeffs");
    demo_check(rvksPolyGFGCD_8u(f, d, t), "GCD");
    print_poly("gcd", t);

    /* The roots of f, and its value at 3. */
    uint8_t found[8];
    int count = 0;
    demo_check(rvksPolyGFRoots_8u(f, found, &count), "Roots");
    printf("roots of f:");
    for (int i = 0; i < count; ++i) printf(" %02X", found[i]);
    uint8_t v = 0;
    demo_check(rvksPolyGFValue_8u(f, 3, &v), "Value");
    printf("\nf(03)     = %02X\n", v);

    free(lin);
    free(r);
    free(q);
    free(d);
    free(t);
    free(f);
    free(gf);
}
