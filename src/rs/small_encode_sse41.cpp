// The small-field parity register on the SSE4.1 lane operations.

#include "rs/small_encode.h"
#include "rs/small_encode_impl.h"
#include "rs/small_lanes_sse41.h"

namespace rvkec {

void encodeParitySmall_sse41(const Encoder& e, const uint8_t* message, uint8_t* parity)
{
    small_detail::smallParity<SmallLanesSse41>(e, message, parity);
}

} // namespace rvkec
