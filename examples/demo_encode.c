// SPDX-License-Identifier: MIT
/* demo: Reed-Solomon encoding, RS(255, 223) over GF(256). */
#include <string.h>

#include "demo.h"

void demo_encode(void)
{
    enum { N = 255, K = 223 };
    int fieldSize = 0, encSize = 0, workSize = 0;
    printf("\n== Encoding\n");
    demo_check(rvksGFGetSize_8u(8, &fieldSize), "rvksGFGetSize_8u");
    GFContext* gf = (GFContext*)malloc((size_t)fieldSize);
    static const uint8_t poly[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1}; /* x^8 + x^4 + x^3 + x^2 + 1 */
    Status s = rvksGFInit_8u(8, poly, gf);
    if (s != StatusOk) {
        printf("(field construction is not available in this build: status %d)\n", (int)s);
        free(gf);
        return;
    }

    /* The context and the work buffer: sizes first, then the caller's memory. */
    demo_check(rvksRSEncodeGetSize_8u(N, K, &encSize), "rvksRSEncodeGetSize_8u");
    RSEncodeContext* enc = (RSEncodeContext*)malloc((size_t)encSize);
    demo_check(rvksRSEncodeInit_8u(N, K, gf, 1, enc), "rvksRSEncodeInit_8u"); /* roots 1, alpha, ..., alpha^31 */
    demo_check(rvksRSEncodeGetBufferSize_8u(enc, &workSize), "rvksRSEncodeGetBufferSize_8u");
    uint8_t* work = (uint8_t*)malloc((size_t)workSize);
    printf("RS(%d,%d): context %d bytes, work buffer %d bytes\n", N, K, encSize, workSize);

    /* A short text, padded with zero bytes to the message length. */
    static const char text[] = "Hello, Reed-Solomon!";
    uint8_t message[K];
    uint8_t codeword[N];
    memset(message, 0, sizeof message);
    memcpy(message, text, sizeof text - 1);
    demo_check(rvksRSEncode_8u(message, codeword, enc, work), "rvksRSEncode_8u");

    printf("message \"%s\" (%d bytes, zero-padded to %d)\nparity:", text, (int)(sizeof text - 1), K);
    for (int i = K; i < N; ++i) printf("%s%02x", (i - K) % 16 == 0 ? "\n  " : " ", codeword[i]);
    printf("\n");

    free(work);
    free(enc);
    free(gf);
}
