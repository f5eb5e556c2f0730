// SPDX-License-Identifier: MIT
// The one place that reads and writes RSEncodeContext records. The
// generator record inside is read and written through the PolyGF routines.
#include "rs/encoder_record.h"

#include "poly/poly_record.h"

namespace rvkec {

static_assert(encoderRecordSize(255, 223) == 73);
static_assert(encoderRecordSize(2, 1) == 42);
static_assert(kEncoderHeaderSize + polyRecordSize(4) == encoderRecordSize(10, 6));

namespace {

PolyGF* generatorRecord(RSEncodeContext* rec)
{
    if constexpr (kPointersFit)
        return loadAt<PolyGF*>(rec, kEncoderOffGenerator);
    else
        return reinterpret_cast<PolyGF*>(reinterpret_cast<uint8_t*>(rec) + kEncoderHeaderSize);
}

const PolyGF* generatorRecord(const RSEncodeContext* rec)
{
    return generatorRecord(const_cast<RSEncodeContext*>(rec));
}

} // namespace

bool readEncoder(const RSEncodeContext* rec, Encoder* out)
{
    if (!hasTag(rec, kTagEncoder)) return false;
    Poly g;
    if (!readPoly(generatorRecord(rec), &g)) return false;
    out->n = loadAt<int32_t>(rec, kEncoderOffN);
    out->k = loadAt<int32_t>(rec, kEncoderOffK);
    out->fieldRec = loadAt<const GFContext*>(rec, kEncoderOffField);
    out->field = fieldView(out->fieldRec);
    out->g = g.c;
    // Lengths that no initialisation writes (bytes overwritten since) would
    // size the codeword and the generator wrongly: refuse the record.
    const int n = out->n, k = out->k;
    if (n < 2 || n >= static_cast<int>(out->field.q) || k < 1 || k >= n || g.degree != n - k) return false;
    return true;
}

uint8_t* layoutEncoder(RSEncodeContext* rec, int n, int k, const GFContext* field)
{
    auto* gen = reinterpret_cast<PolyGF*>(reinterpret_cast<uint8_t*>(rec) + kEncoderHeaderSize);
    storeAt<uint32_t>(rec, 0, kTagEncoder);
    storeAt<int32_t>(rec, kEncoderOffN, n);
    storeAt<int32_t>(rec, kEncoderOffK, k);
    storeAt<const GFContext*>(rec, kEncoderOffField, field);
    if constexpr (kPointersFit) storeAt<PolyGF*>(rec, kEncoderOffGenerator, gen);
    layoutPoly(gen, field, n - k);
    Poly g;
    readPoly(gen, &g);
    return g.c;
}

void storeGeneratorDegree(RSEncodeContext* rec, int degree)
{
    storePolyState(generatorRecord(rec), degree, loadAt<const GFContext*>(rec, kEncoderOffField));
}

} // namespace rvkec
