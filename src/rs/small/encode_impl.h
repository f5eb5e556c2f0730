// SPDX-License-Identifier: MIT
// The small-field parity register (rs/small/encode.h), written once over a
// set of 16-lane byte operations L.
//
// Invariant after message bytes 0 .. i: lane 16 - (n - k) + j holds
// coefficient j of (m_0 x^i + ... + m_i) x^(n-k) mod g, the lanes below
// are 0. A product f g_j takes exp[(log f + log g_j) mod (q - 1)], masked
// where f or g_j is 0 (the sum of two logs is at most 2q - 4, so one
// conditional subtraction, min(t, t - (q - 1)), reduces it).
#pragma once

#include <cstdint>

#include "rs/common/encoder_view.h"
#include "rs/small/field_rows.h"

namespace rvkec::small_detail {

template <class L>
void smallParity(const Encoder& e, const uint8_t* message, uint8_t* parity)
{
    using V = typename L::V;
    const int nk = e.parity();
    const int k = e.k;
    V logRow, expRow;
    loadFieldRows<L>(e.field, &logRow, &expRow);
    const V reduceBy = L::set1(static_cast<uint8_t>(e.field.q - 1));

    uint8_t gb[16] = {}, mb[16] = {};
    for (int j = 0; j < nk; ++j) gb[16 - nk + j] = e.g[j];
    for (int i = 0; i < k; ++i) mb[i] = message[i];
    const V g = L::load(gb);
    const V logG = L::shuffle(logRow, g);
    const V gZero = L::eq(g, L::zero());
    const V top = L::set1(15);

    V reg = L::zero();
    for (int i = 0; i < k; ++i) {
        const V f = L::bxor(L::shuffle(reg, top), L::set1(mb[i]));
        const V t = L::add(L::shuffle(logRow, f), logG);
        const V product = L::shuffle(expRow, L::minu(t, L::sub(t, reduceBy)));
        reg = L::bxor(L::up1(reg), L::andnot(L::bor(L::eq(f, L::zero()), gZero), product));
    }

    // Parity byte j is coefficient n-k-1-j: lane 15 - j.
    uint8_t out[16];
    L::store(out, reg);
    for (int j = 0; j < nk; ++j) parity[j] = out[15 - j];
}

} // namespace rvkec::small_detail
