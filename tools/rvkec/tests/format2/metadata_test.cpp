// SPDX-License-Identifier: MIT
// Version 3's metadata in its table sectors: read back whole from any m of
// each group's 2m + 2 sectors, whatever the others hold (zeros, other
// bytes, a cut-off end), with a file table's bytes after the entries; never
// a wrong table (sectors swapped, a header that does not match); nothing
// sized by a header the file cannot back. And the places: every sector of R
// on a multiple of Z, none overlapping another or a header copy, each
// group's sectors spread over R so that a run of it takes its share only.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "checksums/crc.h"
#include "format2/layout.h"
#include "format2/metadata.h"
#include "io/files.h"

namespace rvktool {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace rvkec::tool::format2;
using rvkec::tool::Crc64;
using rvkec::tool::MemoryInput;
using rvkec::tool::MemoryOutput;

Header metadataHeader(uint64_t length, int sectorLog, uint64_t fileTable)
{
    Header h;
    h.params = kGuardCode;
    h.version = kWriteVersion;
    h.form = Form::Detached;
    h.sectorLog = sectorLog;
    h.length = length;
    h.kind = fileTable ? Kind::Set : Kind::File;
    h.fileTableBytes = fileTable;
    return h;
}

// Random metadata for the header (its checksums filled in), and R holding
// it (every other byte 0x5C: not what a table sector holds).
struct Written {
    Header header;
    Bytes metadata;
    Bytes r;
};
Written writeFor(Header h, uint64_t seed)
{
    Written w;
    Layout lay(h);
    std::mt19937_64 rng(seed);
    w.metadata.resize(static_cast<size_t>(lay.metadataBytes()));
    for (uint8_t& b : w.metadata) b = static_cast<uint8_t>(rng());
    const size_t entries = static_cast<size_t>(lay.tableBytes());
    h.tableChecksum = Crc64::of(w.metadata.data(), entries);
    h.fileTableChecksum = Crc64::of(w.metadata.data() + entries, w.metadata.size() - entries);
    w.header = h;
    MemoryOutput out;
    writeMetadata(Layout(h), w.metadata, out, 0);
    w.r = out.bytes;
    w.r.resize(static_cast<size_t>(Layout(h).recoveryBytes()), 0x5C);
    return w;
}

void zeroSector(Bytes& r, const Layout& lay, uint64_t e)
{
    std::fill_n(r.begin() + static_cast<long>(lay.tableSectorOffset(e)), lay.sector(), uint8_t{0});
}

// Sector e of group g at position j.
uint64_t sectorOf(const Layout& lay, uint64_t g, uint64_t j) { return j * lay.tableGroups() + g; }

struct MetadataCase {
    const char* name;
    Header header;
    std::function<void(Bytes& r, const Layout& lay, Header& h)> damage;
    bool read;
};

TEST(Format2Metadata, ReadBackFromAnyMOfEachGroupsSectorsAndNeverWrong)
{
    // 1 MiB at 4 KiB: one group; 8 MiB at 64 bytes: many groups, and a
    // file table after the entries.
    const Header one = metadataHeader(1 << 20, 12, 0);
    const Header many = metadataHeader(8 << 20, 6, 1000);
    const Header tiny = metadataHeader(75, 6, 3);
    const auto lose = [](uint64_t count, uint64_t from) {
        return [=](Bytes& r, const Layout& lay, Header&) {
            for (uint64_t g = 0; g < lay.tableGroups(); ++g)
                for (uint64_t j = from; j < from + count; ++j) zeroSector(r, lay, sectorOf(lay, g, j));
        };
    };
    const std::vector<MetadataCase> cases = {
        {"intact, one group", one, [](Bytes&, const Layout&, Header&) {}, true},
        {"intact, many groups and a file table", many, [](Bytes&, const Layout&, Header&) {}, true},
        {"intact, one metadata sector and three of parity", tiny, [](Bytes&, const Layout&, Header&) {}, true},
        {"m + 2 of one group's sectors zeroed, all its metadata among them", one,
         [](Bytes& r, const Layout& lay, Header&) {
             for (uint64_t j = 0; j < lay.groupData() + 2; ++j) zeroSector(r, lay, j);
         },
         true},
        {"m + 3 of one group's sectors zeroed", one,
         [](Bytes& r, const Layout& lay, Header&) {
             for (uint64_t j = 0; j < lay.groupData() + 3; ++j) zeroSector(r, lay, j);
         },
         false},
        {"m + 2 of every group's sectors zeroed, from its middle on", many,
         [&](Bytes& r, const Layout& lay, Header& h) { lose(lay.groupData() + 2, lay.groupData() / 2)(r, lay, h); }, true},
        {"m + 3 of every group's sectors zeroed", many,
         [&](Bytes& r, const Layout& lay, Header& h) { lose(lay.groupData() + 3, 0)(r, lay, h); }, false},
        {"three of four sectors zeroed, the metadata sector among them", tiny,
         [](Bytes& r, const Layout& lay, Header&) {
             for (uint64_t e = 0; e < 3; ++e) zeroSector(r, lay, e);
         },
         true},
        {"one byte changed in every metadata sector", one,
         [](Bytes& r, const Layout& lay, Header&) {
             for (uint64_t j = 0; j < lay.groupData(); ++j) r[static_cast<size_t>(lay.tableSectorOffset(j)) + 17] ^= 1;
         },
         true},
        {"a sector's CRC-64 changed, its bytes right", one,
         [](Bytes& r, const Layout& lay, Header&) { r[static_cast<size_t>(lay.tableSectorOffset(1)) + lay.sector() - 1] ^= 0x80; },
         true},
        {"R cut off after three fifths", many,
         [](Bytes& r, const Layout&, Header&) { r.resize(r.size() * 3 / 5); }, true},
        {"R cut off after two fifths", many,
         [](Bytes& r, const Layout&, Header&) { r.resize(r.size() * 2 / 5); }, false},
        // Whole sectors with their own CRC-64 in the wrong place: nothing is
        // erased, and only the header's checksums stop them.
        {"two metadata sectors swapped", one,
         [](Bytes& r, const Layout& lay, Header&) {
             std::swap_ranges(r.begin() + static_cast<long>(lay.tableSectorOffset(0)),
                              r.begin() + static_cast<long>(lay.tableSectorOffset(0) + lay.sector()),
                              r.begin() + static_cast<long>(lay.tableSectorOffset(1)));
         },
         false},
        {"the header's file-table checksum another's", many,
         [](Bytes&, const Layout&, Header& h) { h.fileTableChecksum ^= 1; }, false},
        {"the header's entries checksum another's", tiny,
         [](Bytes&, const Layout&, Header& h) { h.tableChecksum ^= 1; }, false},
    };
    for (const MetadataCase& c : cases) {
        SCOPED_TRACE(c.name);
        Written w = writeFor(c.header, 7);
        Header h = w.header;
        c.damage(w.r, Layout(h), h);
        const Layout lay(h);
        MemoryInput in(w.r);
        MetadataFound found;
        const auto got = readMetadata(lay, in, 0, w.r.size(), &found);
        EXPECT_EQ(found.sectors, lay.tableSectors());
        ASSERT_EQ(got.has_value(), c.read);
        if (got) {
            EXPECT_EQ(*got, w.metadata);
        }
    }
}

// R at an offset of a larger file (a container), and more bytes after it.
TEST(Format2Metadata, ReadWhereRBeginsInTheFile)
{
    const Written w = writeFor(metadataHeader(300000, 9, 0), 3);
    Bytes file(777, 0x11);
    file.insert(file.end(), w.r.begin(), w.r.end());
    file.resize(file.size() + 4096, 0x22);
    MemoryInput in(file);
    const auto got = readMetadata(Layout(w.header), in, 777, file.size());
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, w.metadata);
}

// A header claiming an original far larger than the file: its metadata
// would take more bytes than the file has, so nothing is allocated for it.
TEST(Format2Metadata, AHeaderTheFileCannotBackAllocatesNothing)
{
    for (const uint64_t length : {uint64_t{1} << 40, uint64_t{1} << 59}) {
        SCOPED_TRACE(length);
        Header h = metadataHeader(length, 6, kMaxFileTableBytes);
        const Bytes small(100000, 0);
        MemoryInput in(small);
        MetadataFound found;
        EXPECT_FALSE(readMetadata(Layout(h), in, 0, small.size(), &found));
        EXPECT_EQ(found.intact, 0u);
        EXPECT_EQ(found.groupsLost, Layout(h).tableGroups()) << "every group counted lost: none could be there";
    }
}

// Where everything lies, for a range of layouts: every parity and table
// sector on a multiple of Z within R, no two overlapping, none over a header
// copy; and any tenth of R holds at most its share of a group's sectors
// (plus one).
TEST(Format2Metadata, SectorsOnBoundariesApartAndSpreadOverR)
{
    struct Shape {
        uint64_t length;
        int sectorLog;
        int n, k;
        uint64_t fileTable;
    };
    const Shape shapes[] = {
        {75, 6, 15, 9, 0},          {1000000, 10, 255, 223, 0}, {1000000, 12, 255, 223, 0},
        {5 << 20, 6, 255, 223, 0},  {3 << 20, 11, 20, 10, 5000}, {12345, 8, 255, 251, 0},
        {1, 12, 255, 223, 0},       {0, 12, 255, 223, 64},
    };
    for (const Shape& s : shapes) {
        Header h = metadataHeader(s.length, s.sectorLog, s.fileTable);
        h.params.n = s.n;
        h.params.k = s.k;
        const Layout lay(h);
        SCOPED_TRACE(std::to_string(s.length) + " bytes, Z = " + std::to_string(lay.sector()));
        const uint64_t z = lay.sector(), size = lay.recoveryBytes();
        std::vector<std::pair<uint64_t, uint64_t>> spans; // [start, end), and which: 0 header, 1 parity, 2 + group
        std::vector<std::pair<uint64_t, uint64_t>> owner;
        for (int i = 0; i < kCopies; ++i) {
            spans.emplace_back(lay.copyOffset(i), lay.copyOffset(i) + kRecordSize);
            owner.emplace_back(lay.copyOffset(i), 0);
        }
        for (uint64_t p = 0; p < lay.paritySectors(); ++p) {
            EXPECT_EQ(lay.paritySectorOffset(p) % z, 0u);
            spans.emplace_back(lay.paritySectorOffset(p), lay.paritySectorOffset(p) + z);
            owner.emplace_back(lay.paritySectorOffset(p), 1);
        }
        for (uint64_t e = 0; e < lay.tableSectors(); ++e) {
            EXPECT_EQ(lay.tableSectorOffset(e) % z, 0u);
            spans.emplace_back(lay.tableSectorOffset(e), lay.tableSectorOffset(e) + z);
            owner.emplace_back(lay.tableSectorOffset(e), 2 + e % lay.tableGroups());
        }
        std::sort(spans.begin(), spans.end());
        for (size_t i = 0; i + 1 < spans.size(); ++i) EXPECT_LE(spans[i].second, spans[i + 1].first) << "at " << spans[i].first;
        EXPECT_LE(spans.back().second, size);
        EXPECT_EQ(lay.copyOffset(5) + kRecordSize, size);
        if (lay.tableSectors() == 0) continue;
        // A window of a tenth of R.
        const uint64_t window = size / 10, each = lay.groupSectors();
        for (uint64_t from = 0; from + window <= size; from += std::max<uint64_t>(z, window / 7)) {
            std::vector<uint64_t> inWindow(static_cast<size_t>(lay.tableGroups()), 0);
            for (const auto& [at, who] : owner)
                if (who >= 2 && at + z > from && at < from + window) ++inWindow[static_cast<size_t>(who - 2)];
            for (const uint64_t c : inWindow)
                EXPECT_LE(c, (each * window + size - 1) / size + 2) << "window from " << from;
        }
    }
}

} // namespace
} // namespace rvktool
