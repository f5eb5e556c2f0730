// SPDX-License-Identifier: MIT
// The check of format2/belonging.h.
#include "format2/belonging.h"

#include <algorithm>
#include <vector>

namespace rvkec::tool::format2 {

Belonging belongingCandidate(const Layout& lay, const RepairFiles& files, const Survey& s, bool haveTable)
{
    Belonging b;
    if (lay.header().form != Form::Detached || !haveTable || !files.data || files.dataRegion() == 0) return b;
    for (uint64_t d = 0; d < lay.dataSectors(); ++d) {
        const SectorState st = s.state[static_cast<size_t>(d)];
        if (present(st)) b.matching += 1;
        if (st != SectorState::Missing) b.present += 1;
    }
    // Fewer than one in 32 of the sectors FILE holds match. FILE's own
    // sectors fail only where they were damaged, and damage that leaves a
    // file its recovery data still restores touches at most n - k of each
    // column's n sectors; losing all but a 32nd of them takes damage of the
    // whole file, which the sample then tells from another file's bytes:
    // zeroed or blanked sectors, and sectors with scattered errors, are
    // damage; whole sectors of other bytes throughout are another file.
    b.candidate = b.present > 0 && b.matching * 32 < b.present;
    return b;
}

void sampleBelonging(Belonging& b, const Layout& lay, const RepairFiles& files, const Survey& s, const DecodeJob& job)
{
    if (!b.candidate) return;
    const size_t z = lay.sector();
    // FILE longer or shorter than the original by at most a sector: bytes
    // inserted or deleted at one place (in a file of a sector or two, every
    // sector fails then). A byte restored counts as FILE's own when FILE
    // holds it at its place or displaced by that difference.
    const int64_t shift = static_cast<int64_t>(files.dataRegion()) - static_cast<int64_t>(lay.header().length);
    const int64_t delta = shift != 0 && (shift < 0 ? -shift : shift) <= static_cast<int64_t>(z) ? shift : 0;
    std::vector<uint8_t> window(z + static_cast<size_t>(delta < 0 ? -delta : delta));
    for (size_t i = 0; i < job.used && b.sampled < kBelongingSample; ++i) {
        const ColumnResult& c = job.columns[i];
        for (int p = 0; p < lay.k() && b.sampled < kBelongingSample; ++p) {
            const uint8_t how = c.restored[static_cast<size_t>(p)];
            if (how == 0) continue;
            const auto idx = lay.sectorAt(p, c.g);
            if (!idx) continue;
            const uint64_t d = *idx;
            if (s.state[static_cast<size_t>(d)] != SectorState::Bad) continue;
            const size_t len = lay.dataSectorBytes(d);
            const uint64_t at = s.at[static_cast<size_t>(d)];
            // The window: the sector's place, widened by the difference.
            const uint64_t from = delta < 0 ? at - std::min<uint64_t>(at - files.dataStart, static_cast<uint64_t>(-delta)) : at;
            size_t got = 0;
            bytesAt(*files.data, from, len + static_cast<size_t>(delta < 0 ? -delta : delta), window.data(), &got);
            got = std::min<size_t>(got, static_cast<size_t>(files.dataEnd - std::min(files.dataEnd, from)));
            const size_t here = static_cast<size_t>(at - from); // the sector's place in the window
            if (got <= here) continue;
            const size_t found = std::min(len, got - here);
            b.sampled += 1;
            const uint8_t* f = window.data() + here;
            if (std::all_of(f, f + found, [&](uint8_t v) { return v == f[0]; })) {
                b.blank += 1;
                continue;
            }
            if (how != 1) continue; // left damaged: nothing to compare with
            const uint8_t* restored = job.slab.data() + static_cast<size_t>(p) * job.pitch + i * z;
            b.comparedBytes += len;
            for (size_t x = 0; x < len; ++x) {
                const bool atPlace = x < found && f[x] == restored[x];
                const int64_t moved = static_cast<int64_t>(here + x) + delta;
                const bool displaced = delta != 0 && moved >= 0 && static_cast<size_t>(moved) < got &&
                                       window[static_cast<size_t>(moved)] == restored[x];
                b.differingBytes += !(atPlace || displaced);
            }
        }
    }
}

void judgeBelonging(DecodeReport& rep, const Belonging& b)
{
    rep.sectorsMatching = b.matching;
    if (!b.candidate) return;
    // Mostly blank sectors: a file zeroed (or filled) is FILE damaged.
    const bool blanked = b.blank * 2 >= b.sampled;
    // The restoration changed fewer than a quarter of the bytes it
    // compared: FILE with errors in every sector. Another file's sectors
    // differ from FILE's in nearly every byte (random bytes in 255 of 256,
    // two texts in most).
    const bool scattered = b.comparedBytes > 0 && b.differingBytes * 4 < b.comparedBytes;
    rep.foreign = b.sampled > 0 && !blanked && !scattered;
}

} // namespace rvkec::tool::format2
