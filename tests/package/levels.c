// SPDX-License-Identifier: MIT
/* A fixed set of field products, encodes and decodes (both decoders, with
 * errors, erasures and words beyond the radius) written to standard output as
 * raw bytes, so that the outputs of two builds of the library compare byte
 * for byte. Standard error names the file of librvkecp8 that the loader took.
 * Codes over GF(256) take the vector path; the GF(16) code the small-field one. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <rvkec.h>

static uint32_t state = 12345u;
static uint32_t next(void)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

static void* take(int size)
{
    void* p = calloc(1, (size_t)size);
    if (!p) {
        fputs("out of memory\n", stderr);
        exit(2);
    }
    return p;
}

static void put(const void* bytes, size_t n)
{
    if (fwrite(bytes, 1, n, stdout) != n) exit(2);
}

static void check(Status s, const char* what)
{
    if (s != StatusOk) {
        fprintf(stderr, "%s: status %d\n", what, (int)s);
        exit(1);
    }
}

static GFContext* field(int m, unsigned poly)
{
    uint8_t bits[9];
    int size = 0;
    for (int i = 0; i <= m; i++) bits[i] = (uint8_t)((poly >> i) & 1u);
    check(rvksGFGetSize_8u(m, &size), "field size");
    GFContext* gf = take(size);
    check(rvksGFInit_8u(m, bits, gf), "field");
    return gf;
}

/* count words of RS(n, k): for each, the encoded word, then the status and the
 * word after each decoder, with e errors and r erasures drawn from the word's
 * index so that the words range from clean to beyond the radius. */
static void code(const GFContext* gf, int q, int n, int k, uint8_t firstRoot, int count)
{
    int size = 0, encWork = 0, bmWork = 0, eeWork = 0;
    check(rvksRSEncodeGetSize_8u(n, k, &size), "encoder size");
    RSEncodeContext* enc = take(size);
    check(rvksRSEncodeInit_8u(n, k, gf, firstRoot, enc), "encoder");
    check(rvksRSEncodeGetBufferSize_8u(enc, &encWork), "encoder buffer");
    check(rvksRSDecodeGetSize_8u(n, k, &size), "decoder size");
    RSDecodeContext* dec = take(size);
    check(rvksRSDecodeInit_8u(n, k, gf, firstRoot, dec), "decoder");
    check(rvksRSDecodeBMGetBufferSize_8u(dec, &bmWork), "BM buffer");
    check(rvksRSDecodeEEGetBufferSize_8u(dec, &eeWork), "EE buffer");
    uint8_t* work = take((encWork > bmWork ? (encWork > eeWork ? encWork : eeWork) : (bmWork > eeWork ? bmWork : eeWork)) + 1);
    uint8_t message[255], sent[255], word[255];
    int erasures[255];
    const int parity = n - k;
    for (int w = 0; w < count; w++) {
        for (int i = 0; i < k; i++) message[i] = (uint8_t)(next() % (unsigned)q);
        check(rvksRSEncode_8u(message, sent, enc, work), "encode");
        put(sent, (size_t)n);
        const int r = (int)(next() % (unsigned)(parity + 1));
        const int e = (int)(next() % (unsigned)(parity / 2 + 2));
        memcpy(word, sent, (size_t)n);
        for (int i = 0; i < r; i++) {
            erasures[i] = (int)(next() % (unsigned)n);
            word[erasures[i]] = (uint8_t)(next() % (unsigned)q);
        }
        for (int i = 0; i < e; i++) word[next() % (unsigned)n] ^= (uint8_t)(1 + next() % (unsigned)(q - 1));
        for (int way = 0; way < 2; way++) {
            uint8_t out[255];
            memcpy(out, word, (size_t)n);
            const Status s = way == 0 ? rvksRSDecodeBM_8u(erasures, r, out, dec, work)
                                      : rvksRSDecodeEE_8u(erasures, r, out, dec, work);
            const int8_t status = (int8_t)s;
            put(&status, 1);
            put(out, (size_t)n);
        }
    }
    free(work);
    free(dec);
    free(enc);
}

int main(void)
{
    Dl_info info;
    if (dladdr((void*)rvkecGetLibVersion, &info) && info.dli_fname) fprintf(stderr, "%s\n", info.dli_fname);
    GFContext* gf256 = field(8, 0x11D);
    for (int a = 0; a < 256; a++) {
        uint8_t row[256];
        for (int b = 0; b < 256; b++) check(rvksGFMul_8u((uint8_t)a, (uint8_t)b, &row[b], gf256), "product");
        put(row, sizeof row);
    }
    code(gf256, 256, 255, 223, 1, 300);
    code(gf256, 256, 255, 239, 2, 200);
    code(gf256, 256, 204, 188, 1, 200);
    code(gf256, 256, 64, 32, 0x1D, 200);
    GFContext* gf16 = field(4, 0x13);
    code(gf16, 16, 15, 9, 1, 200);
    free(gf16);
    free(gf256);
    return fflush(stdout) == 0 ? 0 : 2;
}
