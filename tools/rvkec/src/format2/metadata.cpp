// SPDX-License-Identifier: MIT
// Version 3's table sectors, written and read in this one place. A group's
// 2m + 2 sectors are one codeword per byte position (byte c of every sector
// of the group, c < Z - 8): its m metadata sectors the message, its m + 2
// parity sectors the rest. Both ways are one erasure solve over whole
// sectors (codec/erasures.h): the writer erases the parity positions, the
// reader the sectors whose CRC-64 fails or that are not all there.
#include "format2/metadata.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "checksums/crc.h"
#include "codec/code.h"
#include "codec/erasures.h"
#include "codec/regions.h"
#include "common/errors.h"

namespace rvkec::tool::format2 {
namespace {

// The group code's solver over the guard code's field and first root: one
// group's rows in, its erased rows out (both sector-sized, Z apart).
class GroupCoder {
public:
    explicit GroupCoder(const Layout& lay)
        : lay_(lay), z_(lay.sector()), field_(kGuardCode.fieldPoly), tables_(std::make_unique<ProductTables>(field_)),
          solver_(*tables_, static_cast<int>(lay.groupSectors()), static_cast<int>(lay.groupData() + 2),
                  kGuardCode.firstRoot),
          rows_(static_cast<size_t>(lay.groupSectors()) * z_), restored_(rows_.size())
    {
    }

    uint8_t* row(uint64_t j) { return rows_.data() + static_cast<size_t>(j) * z_; }

    // The erased rows (sorted) restored from the others, in place; false
    // when the positions admit no solution.
    bool restore(std::span<const int> erased)
    {
        if (erased.empty()) return true;
        if (!solver_.prepare(erased, {})) return false;
        solver_.solve(rows_.data(), z_, lay_.tableSectorBytes(), restored_.data(), z_);
        for (const int j : erased)
            std::memcpy(row(static_cast<uint64_t>(j)), restored_.data() + static_cast<size_t>(j) * z_,
                        lay_.tableSectorBytes());
        return true;
    }

private:
    const Layout& lay_;
    const size_t z_;
    Field field_;
    std::unique_ptr<ProductTables> tables_;
    ErasureSolver solver_;
    std::vector<uint8_t> rows_, restored_;
};

// The metadata bytes that table sector t carries (t = position * groups +
// group, for positions below m), as [first, first + count) of the metadata.
struct Carried {
    uint64_t first = 0;
    size_t count = 0;
};
Carried carriedBy(const Layout& lay, uint64_t t)
{
    const uint64_t total = lay.metadataBytes(), first = t * lay.tableSectorBytes();
    if (first >= total) return {total, 0};
    return {first, static_cast<size_t>(std::min<uint64_t>(lay.tableSectorBytes(), total - first))};
}

bool sealed(const uint8_t* sector, size_t bytes) { return get64(sector + bytes) == Crc64::of(sector, bytes); }

} // namespace

void writeMetadata(const Layout& lay, std::span<const uint8_t> metadata, Output& out, uint64_t base)
{
    if (!lay.metadataCoded() || metadata.size() != lay.metadataBytes())
        throw ToolError("internal: metadata of " + std::to_string(metadata.size()) + " bytes for a layout of " +
                        std::to_string(lay.metadataBytes()));
    if (lay.tableSectors() == 0) return;
    const uint64_t m = lay.groupData(), groups = lay.tableGroups();
    const size_t bytes = lay.tableSectorBytes(), z = lay.sector();
    GroupCoder coder(lay);
    std::vector<int> parity;
    for (uint64_t j = m; j < lay.groupSectors(); ++j) parity.push_back(static_cast<int>(j));
    for (uint64_t g = 0; g < groups; ++g) {
        for (uint64_t j = 0; j < m; ++j) {
            uint8_t* row = coder.row(j);
            std::memset(row, 0, z);
            const Carried c = carriedBy(lay, j * groups + g);
            if (c.count) std::memcpy(row, metadata.data() + c.first, c.count);
        }
        if (!coder.restore(parity)) throw ToolError("internal: the table sectors' code has no parity here");
        for (uint64_t j = 0; j < lay.groupSectors(); ++j) {
            uint8_t* row = coder.row(j);
            put64(row + bytes, Crc64::of(row, bytes));
            out.writeAt(row, z, base + lay.tableSectorOffset(j * groups + g));
        }
    }
}

std::optional<std::vector<uint8_t>> readMetadata(const Layout& lay, Input& recovery, uint64_t base, uint64_t end,
                                                 MetadataFound* found)
{
    MetadataFound local;
    MetadataFound& f = found ? *found : local;
    f = MetadataFound{};
    if (!lay.metadataCoded()) return std::nullopt;
    const Header& h = lay.header();
    f.sectors = lay.tableSectors();
    const uint64_t m = lay.groupData(), groups = lay.tableGroups();
    const size_t bytes = lay.tableSectorBytes(), z = lay.sector();
    // Every group needs m of its sectors: a file with room for fewer than
    // the metadata's own sectors cannot hold it (a header claiming more
    // than the files are), and nothing is sized by it.
    const uint64_t region = end > base ? end - base : 0;
    if (region / z < groups * m) {
        f.groupsLost = groups;
        return std::nullopt;
    }
    std::vector<uint8_t> metadata(static_cast<size_t>(lay.metadataBytes()));
    bool whole = true;
    if (groups) {
        GroupCoder coder(lay);
        std::vector<int> erased;
        for (uint64_t g = 0; g < groups; ++g) {
            erased.clear();
            for (uint64_t j = 0; j < lay.groupSectors(); ++j) {
                const uint64_t at = base + lay.tableSectorOffset(j * groups + g);
                uint8_t* row = coder.row(j);
                const bool there = at + z <= end && recovery.readAt(row, z, at) == z && sealed(row, bytes);
                if (there) ++f.intact;
                else erased.push_back(static_cast<int>(j));
            }
            if (erased.size() > m + 2 || (!erased.empty() && erased.front() < static_cast<int>(m) && !coder.restore(erased))) {
                ++f.groupsLost;
                whole = false;
                continue;
            }
            for (uint64_t j = 0; j < m; ++j) {
                const Carried c = carriedBy(lay, j * groups + g);
                if (c.count) std::memcpy(metadata.data() + c.first, coder.row(j), c.count);
            }
        }
    }
    if (!whole) return std::nullopt;
    const size_t entries = static_cast<size_t>(lay.tableBytes());
    if (Crc64::of(metadata.data(), entries) != h.tableChecksum ||
        Crc64::of(metadata.data() + entries, metadata.size() - entries) != h.fileTableChecksum)
        return std::nullopt;
    return metadata;
}

} // namespace rvkec::tool::format2
