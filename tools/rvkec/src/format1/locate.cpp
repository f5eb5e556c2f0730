// SPDX-License-Identifier: MIT
// Reading the header copies of a format-1 container: the header taken from
// them when a decode starts (spooling a stream whose leading copies are both
// damaged), the copies counted again when it ends, and the seekable copy of
// a stream that a check reads before anything is written.
#include "format1/locate.h"

#include <algorithm>

#include "common/errors.h"

namespace rvkec::tool {
namespace format1 {
namespace {

// The four copy slots: leading 0 and 1, trailing 0 and 1.
std::array<std::span<const uint8_t>, 4> copySlots(std::span<const uint8_t> leadArea,
                                                  std::span<const uint8_t> trailArea)
{
    return {slot(leadArea, 0), slot(leadArea, kRecordSize), slot(trailArea, 0), slot(trailArea, kRecordSize)};
}

// Neither leading copy resembles a record: what starts so is no container.
bool neitherResembles(const std::array<std::span<const uint8_t>, 2>& leading)
{
    return magicDistance(leading[0]) > 3 && magicDistance(leading[1]) > 3;
}

// The header recovered from the leading copies and the last two record
// slots of a seekable source.
HeaderRecovery recoverFromAll(Input& src, std::span<const uint8_t> leadArea)
{
    std::array<uint8_t, kTrailingBytes> trail{};
    std::span<const uint8_t> trailArea;
    const uint64_t size = src.size();
    if (size >= kLeadingBytes + kTrailingBytes)
        trailArea = {trail.data(), src.readAt(trail.data(), kTrailingBytes, size - kTrailingBytes)};
    return recoverHeader(copySlots(leadArea, trailArea));
}

const Header& headerOrThrow(const HeaderRecovery& rec, const Input& in)
{
    switch (rec.outcome) {
    case HeaderRecovery::Outcome::Found: break;
    case HeaderRecovery::Outcome::NotContainer: throw ToolError(in.name() + ": not an rvkec container");
    case HeaderRecovery::Outcome::Unsupported: throw ToolError(in.name() + ": unsupported container: " + rec.problem);
    case HeaderRecovery::Outcome::Damaged:
        throw ToolError(in.name() + ": the container's header is damaged beyond repair in every copy", kExitDamaged);
    }
    return rec.header;
}

} // namespace

std::span<const uint8_t> slot(std::span<const uint8_t> area, size_t offset)
{
    if (area.size() <= offset) return {};
    return area.subspan(offset, std::min(kRecordSize, area.size() - offset));
}

OpenedContainer openContainer(Input& in)
{
    OpenedContainer c;
    c.leadGot = in.read(c.lead.data(), c.lead.size());
    c.src = &in;
    HeaderRecovery rec;
    if (in.seekable()) {
        rec = recoverFromAll(in, c.leadArea());
    } else {
        const std::array<std::span<const uint8_t>, 2> leading = {slot(c.leadArea(), 0), slot(c.leadArea(), kRecordSize)};
        rec = recoverHeader(leading);
        if (rec.outcome != HeaderRecovery::Outcome::Found || rec.voted) {
            if (neitherResembles(leading))
                throw ToolError(in.name() + ": not an rvkec container at its start (one whose leading header " +
                                "copies are lost can be read from a file, not from a stream)");
            c.spooled = spool(in, c.leadArea(), kStreamSpoolLimit);
            c.src = c.spooled.get();
            rec = recoverFromAll(*c.src, c.leadArea());
        }
    }
    c.header = headerOrThrow(rec, in);
    c.voted = rec.voted;
    if (c.src->seekable()) c.src->seek(kLeadingBytes);
    return c;
}

void readContainerEnd(Input& src, std::span<const uint8_t> leadArea, const Geometry& g, uint64_t bytesRead,
                      bool ended, DecodeReport& rep)
{
    std::array<uint8_t, kTrailingBytes> trail{};
    std::span<const uint8_t> trailArea;
    uint64_t size = 0;
    if (src.seekable()) {
        size = src.size();
        const uint64_t at = rep.displacement != 0 ? size - kTrailingBytes : g.trailingOffset();
        trailArea = {trail.data(), src.readAt(trail.data(), kTrailingBytes, at)};
    } else {
        // What may follow a stream's container is not looked at (it may
        // never end).
        trailArea = {trail.data(), ended ? 0 : src.read(trail.data(), kTrailingBytes)};
        size = bytesRead + trailArea.size();
    }
    if (rep.displacement == 0) {
        const uint64_t expected = g.containerSize();
        rep.missingBytes = expected > size ? expected - size : 0;
        rep.trailingBytes = size > expected ? size - expected : 0;
    }
    const auto copies = copySlots(leadArea, trailArea);
    rep.headerCopiesIntact = countIntact(rep.header, copies);
    rep.headerCopiesOther = countOthers(rep.header, copies);
}

} // namespace format1

std::unique_ptr<Input> spoolContainer(Input& in)
{
    using format1::slot;
    std::array<uint8_t, kLeadingBytes> lead{};
    const size_t got = in.read(lead.data(), lead.size());
    const std::span<const uint8_t> area(lead.data(), got);
    const std::array<std::span<const uint8_t>, 2> leading = {slot(area, 0), slot(area, kRecordSize)};
    const HeaderRecovery rec = recoverHeader(leading);
    if (rec.outcome == HeaderRecovery::Outcome::Found && !rec.voted)
        return spool(in, area, Geometry(rec.header).containerSize(), true);
    if (rec.outcome == HeaderRecovery::Outcome::Unsupported || format1::neitherResembles(leading))
        return spool(in, area, got, true);
    return spool(in, area, kStreamSpoolLimit);
}

} // namespace rvkec::tool
