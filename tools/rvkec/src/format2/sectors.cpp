// SPDX-License-Identifier: MIT
// The original's checksum from its sectors' checksums, and that of a run of
// zeros, by combining CRC-64 values.
#include "format2/sectors.h"

#include "checksums/crc.h"

namespace rvkec::tool::format2 {

uint64_t digestOf(const Layout& lay, const std::vector<uint64_t>& crcs)
{
    const uint64_t shiftZ = Crc64::shift(lay.sector());
    uint64_t crc = 0;
    for (uint64_t d = 0; d < lay.dataSectors(); ++d) {
        const size_t len = lay.dataSectorBytes(d);
        crc = len == lay.sector() ? Crc64::combineShifted(crc, crcs[d], shiftZ) : Crc64::combine(crc, crcs[d], len);
    }
    return crc;
}

// From the CRCs of runs of 1, 2, 4, ... zero bytes.
uint64_t zerosCrc(uint64_t length)
{
    static constexpr uint8_t kZero = 0;
    uint64_t crc = 0, run = Crc64::of(&kZero, 1);
    for (uint64_t runLength = 1; length != 0; length >>= 1) {
        if (length & 1) crc = Crc64::combine(crc, run, runLength);
        if (length > 1) {
            run = Crc64::combine(run, run, runLength);
            runLength *= 2;
        }
    }
    return crc;
}

} // namespace rvkec::tool::format2
