// SPDX-License-Identifier: MIT
// The decoder context as the decoding paths see it: a plain view of an
// RSDecodeContext record (the record's reader and writer live beside the
// decoder context's initialisation; every path computes on this view).
#pragma once

#include <cstdint>

#include "gf/field.h"

namespace rvkec {

struct Decoder {
    int n;                      // codeword length, 2 .. q - 1
    int k;                      // message length, 1 .. n - 1
    const GFContext* fieldRec;  // the caller's field record
    Field field;                // its view
    const uint8_t* roots;       // N16 bytes: r * alpha^i for i < n - k, then zeros (16-byte aligned)
    // Vector tables: all six null, or all six set (fields of 256 elements).
    const uint8_t* toVector;    // 128 static bytes
    const uint8_t* fromVector;  // 128 static bytes
    const uint8_t* rootTables;  // 4 * N16 bytes inside the record
    const uint8_t* pointTables; // 1024 bytes inside the record
    const uint8_t* vectorExp;   // 256 static bytes
    const uint8_t* vectorLog;   // 256 static bytes

    int parity() const { return n - k; }
    bool hasVectorTables() const { return toVector != nullptr; }
};

} // namespace rvkec
