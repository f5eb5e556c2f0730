// SPDX-License-Identifier: MIT
// The decoders for fields of at most 16 elements: Berlekamp-Massey and
// Euclid on 16-lane byte vectors, where every polynomial of the code fits
// one vector (n <= 15) and every product by a constant is one byte shuffle
// through a row of the field's static product table. Both give exactly the
// status and the bytes of the general scalar decoders (rs/scalar/bm.h,
// rs/scalar/euclid.h) for every input: they run the same iterations and the same
// checks, only with other arithmetic.
#pragma once

#include <cstdint>

#include "gf/small_fields.h"
#include "rs/common/decoder_view.h"
#include "rs/common/kernel_set.h"
#include "rvkec.h"

namespace rvkec {

// The product table for d's field, or null when the field has more than 16
// elements (or its record names no field of at most 16 elements).
inline const SmallField* smallFieldOf(const Decoder& d)
{
    const Field& f = d.field;
    if (f.m < 2 || f.m > 4 || f.q != (1u << f.m)) return nullptr;
    return smallField(f.poly, f.m);
}

// Decodes one codeword, with the contract of scalarDecodeBM/scalarDecodeEE
// (the entry point's checks done, rho erasures at the listed indices). The
// work buffer is not used: everything lives in the call's frame.
Status smallDecodeBM_portable(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, const SmallField& sf);
Status smallDecodeEE_portable(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, const SmallField& sf);
Status smallDecodeBM_sse41(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, const SmallField& sf);
Status smallDecodeEE_sse41(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, const SmallField& sf);

// The build's best kernel set (the AVX2 build takes the SSE4.1 one: one
// 16-byte vector holds every polynomial).
inline Status smallDecodeBM(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, const SmallField& sf)
{
    if constexpr (kKernelSet >= KernelSet::Sse41)
        return smallDecodeBM_sse41(erasures, rho, codeword, d, sf);
    else
        return smallDecodeBM_portable(erasures, rho, codeword, d, sf);
}

inline Status smallDecodeEE(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, const SmallField& sf)
{
    if constexpr (kKernelSet >= KernelSet::Sse41)
        return smallDecodeEE_sse41(erasures, rho, codeword, d, sf);
    else
        return smallDecodeEE_portable(erasures, rho, codeword, d, sf);
}

} // namespace rvkec
