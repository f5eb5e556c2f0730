/* demo: what rvkec does, in a few calls. */
#include <stdio.h>
#include <stdlib.h>

#include "rvkec.h"

static int check(Status s, const char* what)
{
    if (s != StatusOk) {
        fprintf(stderr, "demo: %s failed with status %d\n", what, (int)s);
        exit(1);
    }
    return 0;
}

int main(void)
{
    const LibraryVersion* v = rvkecGetLibVersion();
    printf("%s  version %s (%d.%d, build %d.%d), built %s\n", v->name, v->version, v->major, v->minor,
           v->majorBuild, v->build, v->buildDate);

    /* GF(256) from x^8 + x^4 + x^3 + x^2 + 1: sizes first, then the field. */
    int size = 0;
    check(rvksGFGetSize_8u(8, &size), "rvksGFGetSize_8u");
    printf("a GFContext for GF(2^8) takes %d bytes\n", size);
    GFContext* gf = (GFContext*)malloc((size_t)size);
    static const uint8_t poly[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1};
    Status s = rvksGFInit_8u(8, poly, gf);
    if (s != StatusOk) {
        printf("(field construction is not available in this build: status %d)\n", (int)s);
        free(gf);
        return 0;
    }
    uint8_t alpha = 0, r = 0;
    check(rvksGFExpAlpha_8u(1, &alpha, gf), "ExpAlpha");
    printf("GF(256) from 0x11D: alpha = 0x%02X\n", alpha);
    check(rvksGFMul_8u(0x80, 0x02, &r, gf), "Mul");
    printf("0x80 * 0x02 = 0x%02X\n", r);
    check(rvksGFInv_8u(0x02, &r, gf), "Inv");
    printf("1 / 0x02    = 0x%02X\n", r);
    check(rvksGFPow_8u(0x02, -1, &r, gf), "Pow");
    printf("0x02 ^ -1   = 0x%02X\n", r);
    printf("1 / 0x00    -> status %d (StatusDivideByZero)\n", (int)rvksGFInv_8u(0, &r, gf));
    free(gf);
    return 0;
}
