// SPDX-License-Identifier: MIT
// The one place that reads and writes PolyGF record headers.
#include "poly/poly_record.h"

namespace rvkec {

bool readPoly(const PolyGF* rec, Poly* out)
{
    if (!hasTag(rec, kTagPoly)) return false;
    out->capacity = loadAt<int32_t>(rec, kPolyOffCapacity);
    out->degree = loadAt<int32_t>(rec, kPolyOffDegree);
    out->field = loadAt<const GFContext*>(rec, kPolyOffField);
    // A degree outside the slots can only come from bytes overwritten after
    // initialisation; such a record is refused like one of another kind.
    if (out->capacity < 1 || out->degree < 0 || out->degree >= out->capacity) return false;
    if constexpr (kPointersFit)
        out->c = loadAt<uint8_t*>(rec, kPolyOffCoeffs);
    else
        out->c = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(rec)) + kPolyHeaderSize;
    return true;
}

void storePolyState(PolyGF* rec, int degree, const GFContext* field)
{
    storeAt<int32_t>(rec, kPolyOffDegree, degree);
    storeAt<const GFContext*>(rec, kPolyOffField, field);
}

void layoutPoly(PolyGF* rec, const GFContext* field, int maxDegree)
{
    uint8_t* slots = reinterpret_cast<uint8_t*>(rec) + kPolyHeaderSize;
    storeAt<uint32_t>(rec, 0, kTagPoly);
    storeAt<int32_t>(rec, kPolyOffCapacity, maxDegree + 1);
    storeAt<int32_t>(rec, kPolyOffDegree, 0);
    storeAt<const GFContext*>(rec, kPolyOffField, field);
    if constexpr (kPointersFit) storeAt<uint8_t*>(rec, kPolyOffCoeffs, slots);
    slots[0] = 0;
}

} // namespace rvkec
