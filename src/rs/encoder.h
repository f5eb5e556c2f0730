// SPDX-License-Identifier: MIT
// Reed-Solomon encoding on plain views: the generator polynomial and
// systematic encoding (the exports check their arguments and call these).
#pragma once

#include <cstdint>

#include "gf/field.h"
#include "rs/encoder_record.h"
#include "rs/parity/kernels.h"

namespace rvkec {

// g(x) = (x + r)(x + r*alpha)...(x + r*alpha^(degree-1)) into g[0 .. degree],
// constant term first; degree >= 1, r a non-zero element of f.
void buildGenerator(const Field& f, uint8_t r, int degree, uint8_t* g);

// True when every one of the k message bytes is an element of the field.
bool messageInField(const Encoder& e, const uint8_t* message);

// The n - k parity bytes of the message, highest coefficient first, by the
// plain shift register with table products.
void encodeParityScalar(const Encoder& e, const uint8_t* message, uint8_t* parity);

// The kernels' description of the same computation.
ParityJob parityJob(const Encoder& e, const uint8_t* message, uint8_t* parity);

// Codes with at most this many products k * (n - k) take the plain register,
// which is faster than building the kernels' tables for them.
inline constexpr int kScalarParityProducts = 16;

// codeword = the k message bytes, then the n - k parity bytes of
// x^(n-k) * m(x) mod g(x), highest coefficient first. work holds 2n - k
// bytes and is not used; message may be codeword or work, codeword may be
// work.
void encodeMessage(const Encoder& e, const uint8_t* message, uint8_t* codeword, uint8_t* work);

} // namespace rvkec
