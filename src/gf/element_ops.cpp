// SPDX-License-Identifier: MIT
// The nine element exports and the field record's size query. Each element
// export checks: result pointer, context pointer, the context's tag, each
// operand against q (first operand first), then its own condition; the
// result byte is written only on success.
#include "gf/element_arith.h"

namespace rvkec {

uint8_t gfPow(const Field& f, uint8_t a, int32_t e)
{
    if (a == 0) return 0;
    const int32_t n = static_cast<int32_t>(f.q - 1);
    if (e < 0) {
        // e + n * ((n - e - 1) div n): the quotient in 64 bits so that the most
        // negative exponent does not overflow; product and sum wrap in 32 bits.
        const int64_t quot = (static_cast<int64_t>(n) - e - 1) / n;
        const uint32_t prod = static_cast<uint32_t>(n) * static_cast<uint32_t>(quot);
        e = static_cast<int32_t>(static_cast<uint32_t>(e) + prod);
    }
    e = gfFold(e, f.m);
    if (e == 0) return 1;
    return f.exp[gfFold(static_cast<int32_t>(f.log[a]) * e, f.m)];
}

namespace {

// Checks shared by every element export: pointers, tag, operands below q.
template <int Operands>
Status checkElements(const uint8_t* r, const GFContext* ctx, Field* f, const uint8_t (&ops)[Operands])
{
    if (!r || !ctx) return StatusNullPointer;
    if (!readField(ctx, f)) return StatusContextMismatch;
    for (uint8_t v : ops)
        if (v >= f->q) return StatusOutOfRange;
    return StatusOk;
}

Status addElements(uint8_t a, uint8_t b, uint8_t* r, const GFContext* ctx)
{
    Field f;
    if (Status s = checkElements(r, ctx, &f, {a, b}); s != StatusOk) return s;
    *r = a ^ b;
    return StatusOk;
}

} // namespace
} // namespace rvkec

using namespace rvkec;

extern "C" {

RVKEC_API Status RVKEC_CALL rvksGFAdd_8u(uint8_t a, uint8_t b, uint8_t* r, const GFContext* ctx)
{
    return addElements(a, b, r, ctx);
}

RVKEC_API Status RVKEC_CALL rvksGFSub_8u(uint8_t a, uint8_t b, uint8_t* r, const GFContext* ctx)
{
    return addElements(a, b, r, ctx);
}

RVKEC_API Status RVKEC_CALL rvksGFNeg_8u(uint8_t a, uint8_t* r, const GFContext* ctx)
{
    Field f;
    if (Status s = checkElements(r, ctx, &f, {a}); s != StatusOk) return s;
    *r = a;
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksGFMul_8u(uint8_t a, uint8_t b, uint8_t* r, const GFContext* ctx)
{
    Field f;
    if (Status s = checkElements(r, ctx, &f, {a, b}); s != StatusOk) return s;
    *r = gfMul(f, a, b);
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksGFDiv_8u(uint8_t a, uint8_t b, uint8_t* r, const GFContext* ctx)
{
    Field f;
    if (Status s = checkElements(r, ctx, &f, {a, b}); s != StatusOk) return s;
    if (b == 0) return StatusDivideByZero;
    *r = gfDiv(f, a, b);
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksGFInv_8u(uint8_t a, uint8_t* r, const GFContext* ctx)
{
    Field f;
    if (Status s = checkElements(r, ctx, &f, {a}); s != StatusOk) return s;
    if (a == 0) return StatusDivideByZero;
    *r = gfInv(f, a);
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksGFPow_8u(uint8_t a, int e, uint8_t* r, const GFContext* ctx)
{
    Field f;
    if (Status s = checkElements(r, ctx, &f, {a}); s != StatusOk) return s;
    *r = gfPow(f, a, e);
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksGFExpAlpha_8u(uint8_t e, uint8_t* r, const GFContext* ctx)
{
    Field f;
    if (Status s = checkElements(r, ctx, &f, {e}); s != StatusOk) return s;
    *r = f.exp[e];
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksGFLogAlpha_8u(uint8_t a, uint8_t* r, const GFContext* ctx)
{
    Field f;
    if (Status s = checkElements(r, ctx, &f, {a}); s != StatusOk) return s;
    if (a == 0) return StatusBadArgument;
    *r = f.log[a];
    return StatusOk;
}

RVKEC_API Status RVKEC_CALL rvksGFGetSize_8u(int m, int* size)
{
    if (!size) return StatusNullPointer;
    if (m < 1 || m > 8) return StatusOutOfRange;
    *size = (2 << m) + kFieldHeaderSize;
    return StatusOk;
}

} // extern "C"
