// SPDX-License-Identifier: MIT
// Systematic Reed-Solomon encoding over GF(2^m).
//
// The code RS(n, k) with first root r has the generator
//   g(x) = (x + r)(x + r*alpha)...(x + r*alpha^(n-k-1)),
// monic of degree n - k, built once per context by multiplying in one linear
// factor at a time, in place from the top. A message m(x) (message byte 0 is
// the coefficient of x^(k-1)) becomes c(x) = x^(n-k)*m(x) + p(x) with
// p(x) = x^(n-k)*m(x) mod g(x), so c(x) is a multiple of g(x); codeword byte
// j is the coefficient of x^(n-1-j): the message bytes come first, unchanged,
// then the parity, highest coefficient first.
//
// The parity is unique, so every way of computing it gives the same bytes.
// Two are here: the plain shift register (encodeParityScalar), which after
// message bytes 0 .. i holds (m_0 x^i + ... + m_i) * x^(n-k) mod g(x) and
// feeds the next byte b by shifting up one place and adding (b + the
// coefficient shifted out) times g(x) - x^(n-k), with table products; and the
// blocked split-table kernels of parity/kernels.h, which take several bytes
// per step. Codes whose parity costs only a few products keep the plain
// register, which needs no tables; fields of at most 16 elements take the
// vector register of small/encode.h. Both keep their register in the
// call's frame and read every message byte before they write any parity, so
// the message may be the codeword or the work buffer and the codeword may be
// the work buffer; the work buffer itself is not needed.
#include "rs/encoder.h"

#include <cstring>

#include "gf/element_arith.h"
#include "rs/parity/kernels.h"
#include "rs/small/encode.h"

namespace rvkec {

void buildGenerator(const Field& f, uint8_t r, int degree, uint8_t* g)
{
    g[0] = r;
    g[1] = 1;
    uint8_t rho = r;
    for (int d = 1; d < degree; ++d) {
        // g <- g * (x + rho) with rho = r * alpha^d; old slot j - 1 moves up.
        rho = gfMul(f, rho, f.alpha);
        g[d + 1] = g[d];
        for (int j = d; j > 0; --j) g[j] = g[j - 1] ^ gfMul(f, rho, g[j]);
        g[0] = gfMul(f, rho, g[0]);
    }
}

bool messageInField(const Encoder& e, const uint8_t* message)
{
    if (e.field.q >= 256) return true;
    for (int i = 0; i < e.k; ++i)
        if (message[i] >= e.field.q) return false;
    return true;
}

void encodeParityScalar(const Encoder& e, const uint8_t* message, uint8_t* parity)
{
    const int r = e.parity();
    const uint8_t* g = e.g;
    uint8_t reg[256] = {}; // reg[j]: coefficient of x^j of the partial remainder
    for (int i = 0; i < e.k; ++i) {
        const uint8_t f = message[i] ^ reg[r - 1];
        for (int j = r - 1; j > 0; --j) reg[j] = reg[j - 1] ^ gfMul(e.field, f, g[j]);
        reg[0] = gfMul(e.field, f, g[0]);
    }
    for (int j = 0; j < r; ++j) parity[j] = reg[r - 1 - j];
}

ParityJob parityJob(const Encoder& e, const uint8_t* message, uint8_t* parity)
{
    return {e.g, e.parity(), e.field.m, e.field.poly, message, e.k, parity};
}

void encodeMessage(const Encoder& e, const uint8_t* message, uint8_t* codeword, uint8_t* /*work*/)
{
    // The parity lands behind the message's place in the codeword, which no
    // supported form of aliasing shares with the message.
    uint8_t* parity = codeword + e.k;
    if (smallFieldEncoder(e))
        encodeParitySmall(e, message, parity);
    else if (e.k * e.parity() <= kScalarParityProducts)
        encodeParityScalar(e, message, parity);
    else
        encodeParityFast(parityJob(e, message, parity));
    if (codeword != message) std::memmove(codeword, message, static_cast<size_t>(e.k));
}

} // namespace rvkec

using namespace rvkec;

extern "C" {

RVKEC_API Status RVKEC_CALL rvksRSEncodeGetSize_8u(int n, int k, int* size)
{
    if (!size) return StatusNullPointer;
    if (n < 2 || n >= 256 || k < 1 || k >= n) return StatusOutOfRange;
    *size = encoderRecordSize(n, k);
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksRSEncodeInit_8u(int n, int k, const GFContext* field, uint8_t firstRoot,
                                                RSEncodeContext* encoder)
{
    if (!field || !encoder) return StatusNullPointer;
    Field f;
    if (!readField(field, &f)) return StatusContextMismatch;
    if (n < 2 || static_cast<unsigned>(n) >= f.q || k < 1 || k >= n) return StatusOutOfRange;
    if (firstRoot == 0 || firstRoot >= f.q) return StatusBadArgument;
    uint8_t* g = layoutEncoder(encoder, n, k, field);
    buildGenerator(f, firstRoot, n - k, g);
    storeGeneratorDegree(encoder, n - k);
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksRSEncodeGetBufferSize_8u(const RSEncodeContext* encoder, int* size)
{
    if (!encoder || !size) return StatusNullPointer;
    Encoder e;
    if (!readEncoder(encoder, &e)) return StatusContextMismatch;
    *size = 2 * e.n - e.k;
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksRSEncode_8u(const uint8_t* message, uint8_t* codeword, const RSEncodeContext* encoder,
                                            uint8_t* work)
{
    if (!message || !codeword || !work || !encoder) return StatusNullPointer;
    Encoder e;
    if (!readEncoder(encoder, &e)) return StatusContextMismatch;
    // A byte outside a small field would index its tables past their q entries.
    if (!messageInField(e, message)) return StatusOutOfRange;
    encodeMessage(e, message, codeword, work);
    return StatusOk;
}

} // extern "C"
