// SPDX-License-Identifier: MIT
// Format 2's arithmetic: the sector size a writer takes, the slices, the
// places of the header copies and of the table (two copies in version 2,
// table sectors among the parity sectors from version 3 on) in R, which
// sector sits where, and what the code survives.
#include "format2/layout.h"

#include <algorithm>

#include "format2/table.h"

namespace rvkec::tool::format2 {
namespace {

__extension__ using Wide = unsigned __int128;

// floor(a * b / c), c > 0, without overflow for the products of a layout.
uint64_t mulDiv(uint64_t a, uint64_t b, uint64_t c)
{
    return static_cast<uint64_t>(static_cast<Wide>(a) * b / c);
}

} // namespace

int Layout::defaultSectorLog(uint64_t length, const Params& p, uint16_t version)
{
    int best = kMaxSectorLog;
    uint64_t bestBytes = UINT64_MAX;
    for (int log = kMaxSectorLog; log >= kMinSectorLog; --log) {
        Header h;
        h.params = p;
        h.sectorLog = log;
        h.length = length;
        h.version = version;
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
    if (!metadataCoded()) {
        tableCopy_ = Geometry(tableAsBlocks(metadataBytes())).containerSize() - kLeadingBytes - kTrailingBytes;
        return;
    }
    // The metadata in table sectors of Z - 8 bytes, cut into the fewest
    // groups of at most kMaxGroupData, all of one size (the last sectors
    // zeros); then the parity and table sectors in one order, each table
    // sector after its share of the parity sectors, the header's middle
    // copies at a third and two thirds of them.
    const uint64_t carrying = (metadataBytes() + tableSectorBytes() - 1) / tableSectorBytes();
    groups_ = (carrying + kMaxGroupData - 1) / kMaxGroupData;
    groupData_ = groups_ ? (carrying + groups_ - 1) / groups_ : 0;
    slots_ = paritySectors() + tableSectors();
    split1_ = slots_ / 3;
    split2_ = slots_ - slots_ / 3;
}

uint64_t Layout::headBlock() const { return std::max<uint64_t>(sector(), 2 * kRecordSize); }
uint64_t Layout::middleBlock() const { return std::max<uint64_t>(sector(), kRecordSize); }

uint64_t Layout::slotOffset(uint64_t u) const
{
    return headBlock() + u * sector() + (u >= split1_ ? middleBlock() : 0) + (u >= split2_ ? middleBlock() : 0);
}

// Table sector e follows a_e = floor((2e + 1) P / 2T) parity sectors (the
// middle of its share of them) and the e table sectors before it; parity
// sector p follows the table sectors with a_e <= p, that is those with
// (2e + 1) P < 2T (p + 1).
uint64_t Layout::tableSectorOffset(uint64_t e) const
{
    const uint64_t t = tableSectors();
    return slotOffset(e + mulDiv(2 * e + 1, paritySectors(), 2 * t));
}

uint64_t Layout::paritySectorOffset(uint64_t p) const
{
    if (!metadataCoded()) return parityOffset() + p * sector();
    const uint64_t t = tableSectors();
    const uint64_t odd = static_cast<uint64_t>((static_cast<Wide>(2 * t) * (p + 1) - 1) / paritySectors());
    return slotOffset(p + std::min(t, (odd + 1) / 2));
}

uint64_t Layout::parityOffset() const
{
    if (!metadataCoded()) return tableAOffset() + tableCopy_ + kRecordSize;
    return paritySectors() ? paritySectorOffset(0) : slotOffset(0);
}

uint64_t Layout::recoveryBytes() const
{
    if (!metadataCoded()) return tableBOffset() + tableCopy_ + 2 * kRecordSize;
    return slotOffset(slots_) + 2 * kRecordSize;
}

uint64_t Layout::originalOffset() const
{
    return metadataCoded() ? std::max<uint64_t>(sector(), kLeadBytes) : kLeadBytes;
}

uint64_t Layout::containerRecoveryOffset() const
{
    return originalOffset() + (metadataCoded() ? dataSectors_ * sector() : h_.length);
}

uint64_t Layout::copyOffset(int i) const
{
    if (metadataCoded()) {
        switch (i) {
        case 0: return 0;
        case 1: return kRecordSize;
        case 2: return headBlock() + split1_ * sector();
        case 3: return headBlock() + split2_ * sector() + middleBlock();
        case 4: return recoveryBytes() - 2 * kRecordSize;
        default: return recoveryBytes() - kRecordSize;
        }
    }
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
