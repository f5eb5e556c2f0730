// SPDX-License-Identifier: MIT
// What a repair concludes: the data sectors' checksums and damage, the
// columns' results tallied, the original's checksum and damaged ranges.
#include "format2/verdict.h"

#include <algorithm>

#include "checksums/crc.h"
#include "format2/sectors.h"

namespace rvkec::tool::format2 {

bool DecodeReport::repaired() const
{
    if (!intact()) return false;
    return sectors[0][static_cast<int>(SectorState::Moved)] || sectors[0][static_cast<int>(SectorState::Bad)] ||
           sectors[0][static_cast<int>(SectorState::Missing)] || sectors[0][static_cast<int>(SectorState::Unknown)] ||
           dataRegion != where.header.length || dataMissing; // an empty file missing too
}

DataSectors dataSectorsFound(const Layout& lay, const Survey& s, const std::vector<uint64_t>* entries)
{
    const uint64_t nd = lay.dataSectors();
    DataSectors sectors;
    sectors.crc.assign(static_cast<size_t>(nd), 0);
    sectors.damaged.assign(static_cast<size_t>(nd), 0);
    for (uint64_t d = 0; d < nd; ++d)
        if (present(s.state[d])) sectors.crc[d] = (*entries)[d];
    return sectors;
}

void tallyColumn(DecodeReport& rep, DataSectors& sectors, const Layout& lay, const std::vector<uint64_t>* entries,
                 const DecodeJob& job, size_t i)
{
    const ColumnResult& c = job.columns[i];
    rep.codewordsCorrected += c.corrected;
    rep.symbolsCorrected += c.symbols;
    if (c.failed) {
        rep.columnsFailed += 1;
        const int excess = std::max(0, c.damagedSectors - lay.parity());
        if (rep.columnsFailed == 1 || excess > rep.worstExcess ||
            (excess == rep.worstExcess && c.damagedSectors > rep.worstDamaged)) {
            rep.worstExcess = excess;
            rep.worstDamaged = c.damagedSectors;
            rep.worstColumn = c.g;
        }
    }
    for (int p = 0; p < lay.k(); ++p) {
        if (c.restored[static_cast<size_t>(p)] == 0) continue;
        const uint64_t d = *lay.sectorAt(p, c.g);
        const size_t len = lay.dataSectorBytes(d);
        // A sector restored with the table matched its entry.
        sectors.crc[d] = c.restored[static_cast<size_t>(p)] == 1 && entries
                             ? (*entries)[d]
                             : Crc64::of(job.slab.data() + static_cast<size_t>(p) * job.pitch + i * lay.sector(), len);
        if (c.restored[static_cast<size_t>(p)] == 1) rep.sectorsRestored += 1;
        else sectors.damaged[d] = 1;
    }
}

void settleVerdict(DecodeReport& rep, const Layout& lay, const DataSectors& sectors)
{
    const Header& h = lay.header();
    const size_t z = lay.sector();
    rep.checksum = digestOf(lay, sectors.crc);
    for (uint64_t d = 0; d < lay.dataSectors(); ++d)
        if (sectors.damaged[d]) appendRange(rep.damaged, ByteRange{d * z, d * z + lay.dataSectorBytes(d)});
    // A checksum that does not match with every sector restored: the damage
    // is somewhere the sectors do not show (no table), so all of it is suspect.
    if (!rep.checksumMatches() && rep.damaged.empty() && h.length > 0) rep.damaged.push_back(ByteRange{0, h.length});
}

bool recoveryDamaged(const DecodeReport& r)
{
    const auto& parity = r.sectors[1];
    // Where R belongs: at the start of recovery data, after the leading
    // header copy and the original in a container (bytes put before it
    // move it).
    const Layout lay(r.where.header);
    const uint64_t expectedBase = r.where.header.form == Form::Container ? lay.containerRecoveryOffset() : 0;
    const bool tableDamaged =
        lay.metadataCoded() ? r.tableSectorsIntact < r.tableSectors : r.tableCopiesIntact < 2;
    return r.where.copiesIntact < r.where.copies || r.where.scanned || r.tableLost || tableDamaged ||
           parity[static_cast<int>(SectorState::Bad)] || parity[static_cast<int>(SectorState::Missing)] ||
           parity[static_cast<int>(SectorState::Moved)] || parity[static_cast<int>(SectorState::Unknown)] ||
           r.recoveryRegion != lay.recoveryBytes() || r.where.base != expectedBase;
}

bool originalIntact(const DecodeReport& r) { return r.accepted() && !r.repaired(); }

} // namespace rvkec::tool::format2
