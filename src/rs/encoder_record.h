// SPDX-License-Identifier: MIT
// The encoder record RSEncodeContext: its layout, its reader and its writers
// (the view it is read into: rs/common/encoder_view.h).
//
// Record layout (20-byte header, then the generator's PolyGF record):
//   0 tag   4 n   8 k   12 field pointer   16 generator pointer
//   20 generator record: a PolyGF of maximum degree n - k over the field
//      (its own 20-byte header, then n - k + 1 coefficient slots)
// Where pointers are 64 bits wide the field pointer takes bytes 12..19 and
// the generator pointer does not fit: the generator record always lies right
// behind the header, so it is found from the record's own address.
// The generator is monic of degree n - k; slot i holds the coefficient of x^i.
#pragma once

#include <cstdint>

#include "frame/tags.h"
#include "gf/field.h"
#include "rs/common/encoder_view.h"
#include "rvkec.h"

namespace rvkec {

inline constexpr int kEncoderHeaderSize = 20;
inline constexpr int kEncoderOffN = 4;
inline constexpr int kEncoderOffK = 8;
inline constexpr int kEncoderOffField = 12;
inline constexpr int kEncoderOffGenerator = 16;

// View of a record whose tag (and its generator record's tag) has been
// checked; false when either tag is wrong.
bool readEncoder(const RSEncodeContext* rec, Encoder* out);

// Lays out the header and the generator record as the zero polynomial of
// maximum degree n - k over field; returns the generator's coefficient slots
// for the caller to fill. The caller has checked everything.
uint8_t* layoutEncoder(RSEncodeContext* rec, int n, int k, const GFContext* field);

// Records the degree of the generator built in the slots that layoutEncoder
// handed out.
void storeGeneratorDegree(RSEncodeContext* rec, int degree);

// Size of a record for RS(n, k): the header and a PolyGF of maximum degree
// n - k, that is n - k + 41.
constexpr int encoderRecordSize(int n, int k) { return kEncoderHeaderSize + (n - k) + 21; }

} // namespace rvkec
