// SPDX-License-Identifier: MIT
/* demo: field sizes and element arithmetic in GF(256). */
#include "demo.h"

// Builds GF(256) and prints sample products, inverses and powers, freeing the context on both ways
// out.
void demo_field(void)
{
    int size = 0;
    demo_check(rvksGFGetSize_8u(8, &size), "rvksGFGetSize_8u");
    printf("\n== Fields\na GFContext for GF(2^8) takes %d bytes\n", size);
    GFContext* gf = (GFContext*)malloc((size_t)size);
    static const uint8_t poly[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1}; /* x^8 + x^4 + x^3 + x^2 + 1 */
    Status s = rvksGFInit_8u(8, poly, gf);
    if (s != StatusOk) {
        printf("(field construction is not available in this build: status %d)\n", (int)s);
        free(gf);
        return;
    }
    uint8_t alpha = 0, r = 0;
    demo_check(rvksGFExpAlpha_8u(1, &alpha, gf), "ExpAlpha");
    printf("GF(256) from 0x11D: alpha = 0x%02X\n", alpha);
    // The product 0x100 no longer fits a byte; reducing it by 0x11D leaves 0x1D.
    demo_check(rvksGFMul_8u(0x80, 0x02, &r, gf), "Mul");
    printf("0x80 * 0x02 = 0x%02X\n", r);
    // Gives 0x8E: doubling it makes 0x11C, and 0x11C ^ 0x11D = 1.
    demo_check(rvksGFInv_8u(0x02, &r, gf), "Inv");
    printf("1 / 0x02    = 0x%02X\n", r);
    demo_check(rvksGFPow_8u(0x02, -1, &r, gf), "Pow");
    printf("0x02 ^ -1   = 0x%02X\n", r);
    // This failure is expected, so the status is printed; demo_check would exit.
    printf("1 / 0x00    -> status %d (StatusDivideByZero)\n", (int)rvksGFInv_8u(0, &r, gf));
    free(gf);
}
