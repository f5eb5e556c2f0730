// SPDX-License-Identifier: MIT
// The polynomial record PolyGF and its view.
//
// Record layout (20-byte header, then the coefficient slots):
//   0 tag   4 capacity   8 degree   12 field pointer   16 coefficient pointer
// Where pointers are 64 bits wide the field pointer takes bytes 12..19 and
// the coefficient pointer does not fit: an initialised record's slots always
// lie right behind the header, so they are found from the record's address.
// Inside the library every polynomial is a Poly view with a real
// coefficient pointer, so the library's temporaries can point anywhere.
#pragma once

#include <cstdint>

#include "frame/tags.h"
#include "rvkec.h"

namespace rvkec {

inline constexpr int kPolyHeaderSize = 20;
inline constexpr int kPolyOffCapacity = 4;
inline constexpr int kPolyOffDegree = 8;
inline constexpr int kPolyOffField = 12;
inline constexpr int kPolyOffCoeffs = 16;

struct Poly {
    int capacity;           // number of coefficient slots
    int degree;             // stored degree, 0 .. capacity - 1 for records
    const GFContext* field; // field of the coefficients
    uint8_t* c;             // c[i] is the coefficient of x^i
};

// View of a record whose tag has been checked; false when the tag is wrong.
bool readPoly(const PolyGF* rec, Poly* out);

// Writes a view's degree and field back into its record (the coefficients
// are already in place: the view points at the record's slots).
void storePolyState(PolyGF* rec, int degree, const GFContext* field);

// Lays out the zero polynomial with maxDegree + 1 slots over field.
void layoutPoly(PolyGF* rec, const GFContext* field, int maxDegree);

// Size of a record with maxDegree + 1 slots (maxDegree + 21); the caller has
// checked that it fits an int.
constexpr int polyRecordSize(int maxDegree) { return maxDegree + kPolyHeaderSize + 1; }

} // namespace rvkec
