// SPDX-License-Identifier: MIT
/* A minimal consumer of the installed library: one product and the version. */
#include <stdio.h>
#include <rvkec.h>

int main(void)
{
    static const uint8_t bits[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1};
    static uint8_t block[540];
    uint8_t r = 0;
    const LibraryVersion* v = rvkecGetLibVersion();
    if (!v || v->major != 7) return 1;
    if (rvksGFInit_8u(8, bits, (GFContext*)block) == StatusOk) {
        /* 0x80 is x^7 and 2 is x, so the product is x^8. The nine bits, lowest power first, give
           x^8 = x^4 + x^3 + x^2 + 1, which is the byte 0x1D. */
        if (rvksGFMul_8u(0x80, 2, &r, (GFContext*)block) != StatusOk || r != 0x1D) return 2;
    } else if (rvksGFMul_8u(1, 1, &r, (const GFContext*)block) != StatusContextMismatch) {
        return 3;
    }
    printf("%s %d.%d: ok\n", v->name, v->major, v->minor);
    return 0;
}
