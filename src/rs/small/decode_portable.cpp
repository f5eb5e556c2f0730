// SPDX-License-Identifier: MIT
// The small-field decoders on the portable lane operations: the kernel set
// of builds without SSE4.1, and the twin the tests hold the SSE4.1 set to.
#include "rs/small/decode.h"
#include "rs/small/decode_impl.h"
#include "rs/small/lanes_portable.h"

namespace rvkec {

using PortableDecoder = small_detail::SmallFieldDecoder<SmallLanesPortable>;

Status smallDecodeBM_portable(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, const SmallField& sf)
{
    return PortableDecoder(d, sf).decodeBM(erasures, rho, codeword);
}

Status smallDecodeEE_portable(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, const SmallField& sf)
{
    return PortableDecoder(d, sf).decodeEE(erasures, rho, codeword);
}

} // namespace rvkec
