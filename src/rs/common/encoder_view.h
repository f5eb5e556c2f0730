// SPDX-License-Identifier: MIT
// The view an encoder computes on: the code, its field and its generator,
// read from an RSEncodeContext by readEncoder (rs/encoder_record.h).
#pragma once

#include <cstdint>

#include "gf/field.h"
#include "rvkec.h"

namespace rvkec {

// Plain view of an encoder: the code and its generator.
struct Encoder {
    int n;                     // codeword length, 2 .. q - 1
    int k;                     // message length, 1 .. n - 1
    const GFContext* fieldRec; // the caller's field record
    Field field;               // its view
    const uint8_t* g;          // n - k + 1 generator coefficients, g[n - k] = 1

    int parity() const { return n - k; }
};

} // namespace rvkec
