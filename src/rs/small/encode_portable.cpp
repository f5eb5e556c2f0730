// SPDX-License-Identifier: MIT
// The small-field parity register on the portable lane operations.
#include "rs/small/encode.h"
#include "rs/small/encode_impl.h"
#include "rs/small/lanes_portable.h"

namespace rvkec {

void encodeParitySmall_portable(const Encoder& e, const uint8_t* message, uint8_t* parity)
{
    small_detail::smallParity<SmallLanesPortable>(e, message, parity);
}

} // namespace rvkec
