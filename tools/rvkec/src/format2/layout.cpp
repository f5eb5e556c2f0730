// SPDX-License-Identifier: MIT
// Format 2's arithmetic: the sector size a writer takes, the slices, the
// places of the header copies and the table copies in R, which sector sits
// where, and what the code survives.
#include "format2/layout.h"

#include <algorithm>

#include "format2/table.h"

namespace rvkec::tool::format2 {

int Layout::defaultSectorLog(uint64_t length, const Params& p)
{
    int best = kMaxSectorLog;
    uint64_t bestBytes = UINT64_MAX;
    for (int log = kMaxSectorLog; log >= kMinSectorLog; --log) {
        Header h;
        h.params = p;
        h.sectorLog = log;
        h.length = length;
        const uint64_t bytes = Layout(h).recoveryBytes();
        if (bytes < bestBytes) {
            best = log;
            bestBytes = bytes;
        }
    }
    return best;
}

Layout::Layout(const Header& h) : h_(h)
{
    const uint64_t z = sector();
    const uint64_t k = static_cast<uint64_t>(h.params.k);
    const uint64_t perSlice = (h.length + k - 1) / k;
    slice_ = (perSlice + z - 1) / z * z;
    dataSectors_ = (h.length + z - 1) / z;
    tableCopy_ = Geometry(tableAsBlocks(metadataBytes())).containerSize() - kLeadingBytes - kTrailingBytes;
}

uint64_t Layout::copyOffset(int i) const
{
    switch (i) {
    case 0: return 0;
    case 1: return kRecordSize;
    case 2: return parityOffset() - kRecordSize;
    case 3: return tableBOffset() - kRecordSize;
    case 4: return recoveryBytes() - 2 * kRecordSize;
    default: return recoveryBytes() - kRecordSize;
    }
}

size_t Layout::dataSectorBytes(uint64_t d) const
{
    const uint64_t start = d * sector();
    return static_cast<size_t>(std::min<uint64_t>(sector(), h_.length - std::min(h_.length, start)));
}

std::optional<uint64_t> Layout::sectorAt(int j, uint64_t g) const
{
    if (j < k()) {
        const uint64_t d = static_cast<uint64_t>(j) * columns() + g;
        if (d >= dataSectors_) return std::nullopt;
        return d;
    }
    return dataSectors_ + static_cast<uint64_t>(j - k()) * columns() + g;
}

uint64_t Layout::burstBound() const
{
    const uint64_t sectorsPerColumnSet = static_cast<uint64_t>(parity()) * columns();
    if (sectorsPerColumnSet < 2) return 0;
    return std::min(h_.length, (sectorsPerColumnSet - 1) * sector());
}

std::string checkParams(const Params& p, int sectorLog)
{
    if (p.n < 3 || p.n > 255) return "the codeword length must be 3 to 255";
    if (p.k < 1 || p.k > p.n - 2) return "the message length must be 1 to n-2";
    if ((p.fieldPoly >> 8) != 1) return "the field polynomial must have degree 8";
    if (p.firstRoot == 0) return "the first root must be a non-zero field element";
    if (sectorLog < kMinSectorLog || sectorLog > kMaxSectorLog) return "the sector size must be 64 to 4096 bytes";
    return {};
}

} // namespace rvkec::tool::format2
