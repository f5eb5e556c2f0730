// SPDX-License-Identifier: MIT
// Where a format-1 decode reads the blocks from: the blocks a file holds, a
// shift found by the trailing header copies at the file's end, a block's
// bytes read as the shift places them, and the ties of a shift's split
// settled by the checksum.
#include "format1/placement.h"

#include <algorithm>
#include <array>
#include <span>

#include "checksums/crc.h"
#include "format1/locate.h"
#include "format1/survey.h"

namespace rvkec::tool::format1 {
namespace {

// Blocks start at 128 + i * D * n (all but the last are full): those that
// start before the file's end.
uint64_t blocksPresent(const Geometry& g, uint64_t fileSize)
{
    const uint64_t fullStored = g.fullBlockStored();
    return fileSize <= kLeadingBytes ? 0
                                     : std::min(g.blockCount(), (fileSize - kLeadingBytes + fullStored - 1) / fullStored);
}

// Bytes inserted (> 0) or deleted (< 0): the trailing copies are not intact
// at their place but at the end of a file of another size. 0 otherwise.
int64_t findDisplacement(Input& src, const Header& h, const Geometry& g, uint64_t fileSize)
{
    auto intactAt = [&](uint64_t offset) {
        std::array<uint8_t, kTrailingBytes> t{};
        const std::span<const uint8_t> area(t.data(), offset < fileSize ? src.readAt(t.data(), t.size(), offset) : 0);
        const std::array<std::span<const uint8_t>, 2> slots = {slot(area, 0), slot(area, kRecordSize)};
        return countIntact(h, slots);
    };
    const uint64_t expected = g.containerSize();
    if (intactAt(g.trailingOffset()) == 0 && fileSize != expected && fileSize >= kLeadingBytes + kTrailingBytes &&
        intactAt(fileSize - kTrailingBytes) > 0)
        return static_cast<int64_t>(fileSize) - static_cast<int64_t>(expected);
    return 0;
}

// Bytes inserted, or fewer deleted than a full block holds: what a survey
// can place.
bool surveyable(int64_t displacement, const Geometry& g)
{
    return displacement != 0 && g.blockCount() > 0 &&
           (displacement > 0 || static_cast<uint64_t>(-displacement) < g.fullBlockStored());
}

} // namespace

Placed readPlaced(Input& src, const Block& b, const Shift& s, uint8_t* buf)
{
    const uint64_t o = b.storedOffset, end = o + b.storedBytes();
    Placed r;
    const uint64_t splitAt = std::clamp(s.split, o, end);
    const size_t before = static_cast<size_t>(splitAt - o);
    r.available = before == 0 ? 0 : src.readAt(buf, before, o);
    if (r.available < before || splitAt == end) return r;
    const uint64_t resume = std::min(end, std::max(o, s.split + s.lost)); // s.split < end here
    r.erasedFrom = before;
    r.erasedTo = static_cast<size_t>(resume - o);
    std::fill(buf + r.erasedFrom, buf + r.erasedTo, uint8_t{0});
    r.available = r.erasedTo;
    const int64_t from = static_cast<int64_t>(resume) + s.delta;
    if (resume < end && from >= 0)
        r.available += src.readAt(buf + r.erasedTo, static_cast<size_t>(end - resume), static_cast<uint64_t>(from));
    return r;
}

BlockSource placeBlocks(Input& src, const Geometry& g, Workers& workers, uint64_t perJob, DecodeReport& rep)
{
    BlockSource where;
    where.known = src.seekable();
    where.present = g.blockCount();
    if (!where.known) return where;
    const uint64_t fileSize = src.size();
    where.present = blocksPresent(g, fileSize);
    rep.displacement = findDisplacement(src, rep.header, g, fileSize);
    if (surveyable(rep.displacement, g)) {
        where.placement = surveyShift(src, g, rep.header.params, rep.displacement, workers, perJob);
        where.shifted = true;
        where.present = g.blockCount(); // all of them, as the shift places them
        rep.resynced = true;
        rep.displacedAt = where.placement.shift.split;
    }
    return where;
}

void settleTies(Input& src, Output* out, const Geometry& g, Worker& w, BlockSource& where, DecodeReport& rep)
{
    Placement& placement = where.placement;
    if (!where.shifted || placement.ties.empty() || rep.checksumMatches() || (out && !out->seekable())) return;
    const Header& h = rep.header;
    const uint64_t from = g.block(placement.zoneFirst).payloadOffset;
    const uint64_t to = placement.zoneEnd < g.blockCount() ? g.block(placement.zoneEnd).payloadOffset : h.length;
    auto zone = [&](const Shift& s, std::vector<uint8_t>& bytes) {
        bytes.assign(static_cast<size_t>(to - from), 0);
        for (uint64_t y = placement.zoneFirst; y < placement.zoneEnd; ++y) {
            const Block b = g.block(y);
            w.placed.resize(b.storedBytes());
            const Placed at = readPlaced(src, b, s, w.placed.data());
            decodeBlock(b, w.placed.data(), at.available, bytes.data() + (b.payloadOffset - from), *w.codec, w.scratch,
                        at.erasedFrom, at.erasedTo);
        }
        return Crc64::of(bytes.data(), bytes.size());
    };
    std::vector<uint8_t> chosen, other;
    const uint64_t chosenCrc = zone(placement.shift, chosen);
    for (const uint64_t split : placement.ties) {
        Shift s = placement.shift;
        s.split = split;
        const uint64_t otherCrc = zone(s, other);
        if ((rep.checksum ^ Crc64::combine(chosenCrc ^ otherCrc, 0, h.length - to)) != h.checksum) continue;
        rep.checksum = h.checksum;
        placement.shift = s;
        rep.displacedAt = split;
        if (out) out->writeAt(other.data(), other.size(), from);
        std::erase_if(rep.failed, [&](const ByteRange& r) { return r.first >= from && r.last <= to; });
        break;
    }
}

} // namespace rvkec::tool::format1
