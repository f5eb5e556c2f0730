// SPDX-License-Identifier: MIT
// The small-field parity register on the SSE4.1 lane operations.

#include "rs/small/encode.h"
#include "rs/small/encode_impl.h"
#include "rs/small/lanes_sse41.h"

namespace rvkec {

void encodeParitySmall_sse41(const Encoder& e, const uint8_t* message, uint8_t* parity)
{
    small_detail::smallParity<SmallLanesSse41>(e, message, parity);
}

} // namespace rvkec
