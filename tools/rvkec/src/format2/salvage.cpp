// SPDX-License-Identifier: MIT
// Copying out what cannot be restored: the original's region as found when
// the header is unbacked and the table lost, and the present part of a data
// sector cut off.
#include "format2/salvage.h"

#include <algorithm>
#include <vector>

#include "checksums/crc.h"
#include "common/errors.h"
#include "io/progress.h"

namespace rvkec::tool::format2 {

void salvage(DecodeReport& rep, const RepairFiles& files, const Layout& lay, Output* out, const Options& options)
{
    const Header& h = lay.header();
    const size_t z = lay.sector();
    Input* const data = files.data;
    rep.surveyed = false;
    Progress copying(options.progress, options.label + " (copying)", rep.dataRegion);
    IoBuffer buf;
    // The original's bytes there: the data region, but never past L (a
    // file longer than the original, beside recovery data whose table is
    // not in the file).
    const uint64_t there = std::min(rep.dataRegion, h.length);
    buf.reserve(static_cast<size_t>(std::min<uint64_t>(kJobBytes, std::max<uint64_t>(there, 1))));
    Crc64 crc;
    for (uint64_t at = 0; at < there;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.capacity(), there - at));
        const size_t got = data->readAt(buf.data(), want, files.dataStart + at);
        if (got != want) throw ToolError(data->name() + ": the input changed while it was read");
        crc.update(buf.data(), got);
        if (out) out->write(buf.data(), got);
        at += got;
        copying.advance(got);
    }
    copying.finish();
    // Zeros for the rest only where the files back the header's length: a
    // header that claims more than the files hold (a container of 384 bytes
    // may claim 2^59) gets no output longer than what is there, and the
    // report says what is missing.
    const uint64_t rest = h.length - there;
    if (rep.unbacked) rep.notWritten = rest;
    else if (out) out->skip(rest);
    rep.checksum = Crc64::combine(crc.value(), zerosCrc(rest), rest);
    // Every sector counted: those whose bytes are all there unchecked, the
    // others missing. (The data region ends before the last data sector.)
    const auto unknown = static_cast<int>(SectorState::Unknown), missing = static_cast<int>(SectorState::Missing);
    rep.sectors[0][unknown] = there / z;
    rep.sectors[0][missing] = lay.dataSectors() - rep.sectors[0][unknown];
    // The parity sectors lie in order in R: those whole in the file are a
    // prefix of them.
    uint64_t whole = 0, beyond = lay.paritySectors();
    while (whole < beyond) {
        const uint64_t mid = whole + (beyond - whole) / 2;
        if (rep.where.base + lay.paritySectorOffset(mid) + z <= files.recoveryEnd) whole = mid + 1;
        else beyond = mid;
    }
    rep.sectors[1][unknown] = whole;
    rep.sectors[1][missing] = lay.paritySectors() - rep.sectors[1][unknown];
    rep.columnsFailed = lay.columns();
    rep.damaged.push_back(ByteRange{0, h.length});
}

void keepCutSectors(const Layout& lay, const RepairFiles& files, const Survey& s, Output* out, DataSectors& sectors)
{
    Input* const data = files.data;
    if (!data) return;
    const size_t z = lay.sector();
    int64_t delta = 0;
    std::vector<uint8_t> buf;
    for (uint64_t d = 0; d < lay.dataSectors(); ++d) {
        const int64_t home = static_cast<int64_t>(files.dataStart + d * z);
        if (present(s.state[d])) {
            delta = static_cast<int64_t>(s.at[d]) - home;
            continue;
        }
        if (s.state[d] != SectorState::Missing || !sectors.damaged[d]) continue;
        const int64_t at = home + delta;
        if (at < static_cast<int64_t>(files.dataStart) || at >= static_cast<int64_t>(files.dataEnd)) continue;
        const size_t len = lay.dataSectorBytes(d);
        const size_t there = static_cast<size_t>(std::min<uint64_t>(len, files.dataEnd - static_cast<uint64_t>(at)));
        buf.resize(there);
        size_t got = 0;
        bytesAt(*data, static_cast<uint64_t>(at), there, buf.data(), &got);
        if (got != there) throw ToolError(data->name() + ": the input changed while it was read");
        if (out) out->writeAt(buf.data(), there, d * z);
        sectors.crc[d] = Crc64::combine(Crc64::of(buf.data(), there), zerosCrc(len - there), len - there);
    }
}

} // namespace rvkec::tool::format2
