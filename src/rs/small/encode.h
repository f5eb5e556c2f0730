// SPDX-License-Identifier: MIT
// Parity for fields of at most 16 elements: the shift register held in one
// 16-lane vector. The register's n - k <= 14 coefficients sit in the top
// lanes (coefficient j in lane 16 - (n - k) + j), so the coefficient that
// leaves it is always lane 15; each message byte b gives the feedback
// f = b + lane 15 in every lane, and the register moves up one lane and adds
// f times the generator's lower coefficients, a product of two vectors by
// the field's log and exp rows. The whole chain stays in registers (no
// look-up by a computed address). The parity is unique, so the bytes are
// those of every other parity routine.
#pragma once

#include <cstdint>

#include "rs/common/kernel_set.h"
#include "rs/common/encoder_view.h"

namespace rvkec {

// True for the codes the routine serves (fields of 4, 8 and 16 elements).
inline bool smallFieldEncoder(const Encoder& e)
{
    return e.field.m >= 2 && e.field.m <= 4 && e.field.q == (1u << e.field.m);
}

// parity := the n - k parity bytes of the k message bytes (highest
// coefficient first). Reads every message byte before writing any parity
// byte; writes exactly n - k bytes.
void encodeParitySmall_portable(const Encoder& e, const uint8_t* message, uint8_t* parity);
void encodeParitySmall_sse41(const Encoder& e, const uint8_t* message, uint8_t* parity);

inline void encodeParitySmall(const Encoder& e, const uint8_t* message, uint8_t* parity)
{
    if constexpr (kKernelSet >= KernelSet::Sse41)
        encodeParitySmall_sse41(e, message, parity);
    else
        encodeParitySmall_portable(e, message, parity);
}

} // namespace rvkec
