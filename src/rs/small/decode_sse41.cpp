// SPDX-License-Identifier: MIT
// The small-field decoders on the SSE4.1 lane operations.

#include "rs/small/decode.h"
#include "rs/small/decode_impl.h"
#include "rs/small/lanes_sse41.h"

namespace rvkec {

using Sse41Decoder = small_detail::SmallFieldDecoder<SmallLanesSse41>;

// The decoder is a temporary that lives for this one call. Its algorithm is the same template the
// portable entry instantiates, so an edit there changes both kernel sets; just the lane operations
// differ.
Status smallDecodeBM_sse41(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, const SmallField& sf)
{
    return Sse41Decoder(d, sf).decodeBM(erasures, rho, codeword);
}

Status smallDecodeEE_sse41(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, const SmallField& sf)
{
    return Sse41Decoder(d, sf).decodeEE(erasures, rho, codeword);
}

} // namespace rvkec
