// SPDX-License-Identifier: MIT
/* demo: the decode part. RS(255, 223) over GF(256): a codeword with 16
 * corrupted bytes is restored by both decoders, one with 10 erased and 11
 * corrupted bytes too, and a word with 20 corrupted bytes is reported as
 * uncorrectable and left as it was. */
#include <string.h>

#include "demo.h"

// Encodes one message, damages copies of its codeword in three ways and runs both decoders on each
// damaged word. demo_decode sets up the field and the encoder and decoder contexts by asking for a
// size, allocating, then initialising, and lets all coding calls share one work buffer. corrupt
// alters bytes at spaced positions; decode_and_show works on its own copy, so both decoders start
// from the same received word, and compares the result with what was sent or received.
enum { N = 255, K = 223 };

// RVKEC_CALL belongs in the pointer type because it is __stdcall on 32-bit Windows, and the call
// must match the decoders' convention.
typedef Status(RVKEC_CALL* Decoder)(const int*, int, uint8_t*, const RSDecodeContext*, uint8_t*);

static const char* status_name(Status s)
{
    switch (s) {
    case StatusOk: return "StatusOk";
    case StatusUncorrectable: return "StatusUncorrectable";
    default: return "another status";
    }
}

/* Decodes a copy of `received` and prints which bytes changed. */
static void decode_and_show(const char* name, Decoder decode, const int* erasures, int count,
                            const uint8_t* received, const uint8_t* sent, const RSDecodeContext* dec,
                            uint8_t* work)
{
    uint8_t word[N];
    int j, changed = 0;
    Status s;
    memcpy(word, received, N);
    s = decode(erasures, count, word, dec, work);
    printf("  %-16s %s", name, status_name(s));
    if (s == StatusOk) {
        printf(", corrected bytes:");
        // An erased byte whose sent value was 0 does not change, so the count can be lower than
        // the number of damaged positions.
        for (j = 0; j < N; ++j)
            if (word[j] != received[j]) {
                printf(" %d", j);
                ++changed;
            }
        printf(" (%d), codeword restored: %s\n", changed, memcmp(word, sent, N) == 0 ? "yes" : "no");
    } else {
        printf(", word left as received: %s\n", memcmp(word, received, N) == 0 ? "yes" : "no");
    }
}

static void corrupt(uint8_t* word, int first, int count, int stride)
{
    int i;
    // The | 1 keeps the low bit set through the cast, so the mask is never zero and the XOR
    // changes the byte: i = 15 gives 0x111, cut to 0x11. The index wraps at N: 5 + 7 * 37 = 264
    // becomes 9.
    for (i = 0; i < count; ++i) word[(first + i * stride) % N] ^= (uint8_t)(0x11 * (i + 1) | 1);
}

void demo_decode(void)
{
    static const uint8_t poly[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1}; /* x^8 + x^4 + x^3 + x^2 + 1 */
    int fieldSize, encSize, encWork, decSize, bmWork, eeWork, i, erasures[10];
    GFContext* field;
    RSEncodeContext* enc;
    RSDecodeContext* dec;
    uint8_t *work, message[K], sent[N], received[N];
    Status s;

    printf("\n== Decoding\nRS(255, 223) over GF(256) from 0x11D, first root 1\n");
    demo_check(rvksGFGetSize_8u(8, &fieldSize), "rvksGFGetSize_8u");
    field = (GFContext*)malloc((size_t)fieldSize);
    s = rvksGFInit_8u(8, poly, field);
    // Tested here because demo_check would exit the program; a failure only ends this part.
    if (s != StatusOk) {
        printf("(field construction is not available in this build: status %d)\n", (int)s);
        free(field);
        return;
    }

    demo_check(rvksRSEncodeGetSize_8u(N, K, &encSize), "rvksRSEncodeGetSize_8u");
    enc = (RSEncodeContext*)malloc((size_t)encSize);
    demo_check(rvksRSEncodeInit_8u(N, K, field, 1, enc), "rvksRSEncodeInit_8u");
    demo_check(rvksRSEncodeGetBufferSize_8u(enc, &encWork), "rvksRSEncodeGetBufferSize_8u");

    demo_check(rvksRSDecodeGetSize_8u(N, K, &decSize), "rvksRSDecodeGetSize_8u");
    dec = (RSDecodeContext*)malloc((size_t)decSize);
    // These parameters must match the encoder's, or its output would not be a codeword to this
    // decoder.
    demo_check(rvksRSDecodeInit_8u(N, K, field, 1, dec), "rvksRSDecodeInit_8u");
    demo_check(rvksRSDecodeBMGetBufferSize_8u(dec, &bmWork), "rvksRSDecodeBMGetBufferSize_8u");
    demo_check(rvksRSDecodeEEGetBufferSize_8u(dec, &eeWork), "rvksRSDecodeEEGetBufferSize_8u");
    printf("context %d bytes, work buffers %d (Berlekamp-Massey) and %d (Euclid) bytes\n", decSize, bmWork,
           eeWork);
    /* One buffer serves every call below: the larger of the sizes. */
    if (encWork > bmWork) bmWork = encWork;
    // From here bmWork holds the shared maximum, so its own size has to be printed earlier.
    if (eeWork > bmWork) bmWork = eeWork;
    work = (uint8_t*)malloc((size_t)bmWork);

    for (i = 0; i < K; ++i) message[i] = (uint8_t)(i * 7 + 1);
    demo_check(rvksRSEncode_8u(message, sent, enc, work), "rvksRSEncode_8u");

    printf("16 corrupted bytes:\n");
    memcpy(received, sent, N);
    corrupt(received, 5, 16, 37);
    decode_and_show("Berlekamp-Massey", rvksRSDecodeBM_8u, NULL, 0, received, sent, dec, work);
    decode_and_show("Euclid", rvksRSDecodeEE_8u, NULL, 0, received, sent, dec, work);

    printf("10 erased and 11 corrupted bytes (2 * 11 + 10 = 32 = n - k):\n");
    memcpy(received, sent, N);
    for (i = 0; i < 10; ++i) {
        // Erasures take 200, 205, ..., 245 and the errors below take 3, 20, ..., 173, so none
        // coincide and the count holds.
        erasures[i] = 200 + 5 * i;
        received[erasures[i]] = 0;
    }
    corrupt(received, 3, 11, 17);
    decode_and_show("Berlekamp-Massey", rvksRSDecodeBM_8u, erasures, 10, received, sent, dec, work);
    decode_and_show("Euclid", rvksRSDecodeEE_8u, erasures, 10, received, sent, dec, work);

    printf("20 corrupted bytes, more than the code corrects:\n");
    memcpy(received, sent, N);
    // Twenty distinct positions, 1, 12, ..., 210, with no erasures: 2 * 20 = 40 exceeds n - k =
    // 32.
    corrupt(received, 1, 20, 11);
    decode_and_show("Berlekamp-Massey", rvksRSDecodeBM_8u, NULL, 0, received, sent, dec, work);
    decode_and_show("Euclid", rvksRSDecodeEE_8u, NULL, 0, received, sent, dec, work);

    free(work);
    free(dec);
    free(enc);
    free(field);
}
