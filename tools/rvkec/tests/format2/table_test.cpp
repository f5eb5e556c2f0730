// SPDX-License-Identifier: MIT
// Format 2's sector table read from its two copies: damage to one copy is
// made good by the other, block by block and row by row (a row being one
// guard codeword), including rows damaged in both copies at different
// places; a stretch that decodes to a codeword of its own (zeros, another
// table's block) never passes for the entries; a row lost in both copies is
// taken from the sectors' checksums as found when they check out; what
// nothing vouches for is refused, never a wrong table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "checksums/crc.h"
#include "format2/layout.h"
#include "format2/table.h"

namespace rvktool {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace rvkec::tool::format2;

constexpr size_t kBlock = 16 * 255; // a full guard block of a copy

// RS(255,223) with 4 KiB sectors over 4 MiB: 1 184 entries, two full guard
// blocks and a shortened third.
Header tableHeader(std::vector<uint64_t>& entries, uint64_t seed)
{
    Header h;
    h.params = kGuardCode;
    h.sectorLog = 12;
    h.length = 4 << 20;
    const Layout lay(h);
    std::mt19937_64 rng(seed);
    entries.resize(static_cast<size_t>(lay.sectors()));
    for (uint64_t& e : entries) e = rng();
    const Bytes bytes = tableEntryBytes(entries);
    h.tableChecksum = rvkec::tool::Crc64::of(bytes.data(), bytes.size());
    return h;
}

void zero(Bytes& copy, size_t from, size_t to) { std::fill(copy.begin() + static_cast<long>(from), copy.begin() + static_cast<long>(to), 0); }

void junk(Bytes& copy, size_t from, size_t to, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    for (size_t i = from; i < to; ++i) copy[i] = static_cast<uint8_t>(rng());
}

struct TableCase {
    const char* name;
    // Damages copies A and B; `other` is a copy of another table of the same size.
    std::function<void(Bytes& a, Bytes& b, const Bytes& other)> damage;
    bool read; // the entries come back (else nothing)
    // With the sectors' checksums as found: none, all right, or all but one
    // (a damaged sector: entry 600, in the second block's rows).
    enum { None, Right, OneWrong } sectors = None;
};

TEST(Format2Table, CopiesAreCombinedByBlockAndRowAndNeverGiveAWrongTable)
{
    std::vector<uint64_t> entries, otherEntries;
    const Header h = tableHeader(entries, 1);
    const Layout lay(h);
    const Bytes copy = encodeTableCopy(tableEntryBytes(entries));
    tableHeader(otherEntries, 2);
    const Bytes other = encodeTableCopy(tableEntryBytes(otherEntries));
    ASSERT_EQ(copy.size(), lay.tableCopyBytes());
    ASSERT_GT(copy.size(), 2 * kBlock);
    const size_t last = copy.size() - 2 * kBlock; // the shortened block's bytes
    const size_t lastAt = 2 * kBlock;

    const TableCase cases[] = {
        {"intact", [](Bytes&, Bytes&, const Bytes&) {}, true},
        {"copy A empty", [](Bytes& a, Bytes&, const Bytes&) { a.clear(); }, true},
        // Each zeroed block decodes to the zero word, a codeword.
        {"a different block of each copy zeroed",
         [](Bytes& a, Bytes& b, const Bytes&) {
             zero(a, 0, kBlock);
             zero(b, kBlock, 2 * kBlock);
         },
         true},
        {"copy A cut inside its second block, copy B's first block zeroed",
         [](Bytes& a, Bytes& b, const Bytes&) {
             a.resize(kBlock + kBlock / 2);
             zero(b, 0, kBlock);
         },
         true},
        {"one block overwritten in both copies, its first half in A, its second in B",
         [](Bytes& a, Bytes& b, const Bytes&) {
             junk(a, kBlock, kBlock + kBlock / 2, 3);
             junk(b, kBlock + kBlock / 2, 2 * kBlock, 4);
         },
         true},
        {"the shortened block overwritten in both copies, its first third in A, its last third in B",
         [=](Bytes& a, Bytes& b, const Bytes&) {
             junk(a, lastAt, lastAt + last / 3, 5);
             junk(b, lastAt + 2 * last / 3, lastAt + last, 6);
         },
         true},
        {"one block zeroed in both copies, overlapping by less than the code corrects",
         [](Bytes& a, Bytes& b, const Bytes&) {
             zero(a, 0, 2300);
             zero(b, 2080, kBlock);
         },
         true},
        {"one block overwritten in both copies, overlapping by 16 bytes of each row",
         [](Bytes& a, Bytes& b, const Bytes&) {
             junk(a, kBlock, kBlock + 3904, 7);
             junk(b, kBlock + 3648, 2 * kBlock, 8);
         },
         true},
        // Valid codewords of other entries in A: the table's checksum picks
        // B's rows.
        {"a block of copy A replaced by another table's",
         [](Bytes& a, Bytes&, const Bytes& o) { std::copy_n(o.begin() + kBlock, kBlock, a.begin() + kBlock); }, true},
        {"a block of copy A replaced by another table's, the same of copy B zeroed",
         [](Bytes& a, Bytes& b, const Bytes& o) {
             std::copy_n(o.begin() + kBlock, kBlock, a.begin() + kBlock);
             zero(b, kBlock, 2 * kBlock);
         },
         false},
        {"the same block zeroed in both copies",
         [](Bytes& a, Bytes& b, const Bytes&) {
             zero(a, kBlock, 2 * kBlock);
             zero(b, kBlock, 2 * kBlock);
         },
         false},
        {"both copies empty", [](Bytes& a, Bytes& b, const Bytes&) { a.clear(), b.clear(); }, false},
        // A row lost in both copies from the sectors as found: checked by its
        // parity where a copy holds it, else by the table's CRC-64 alone.
        {"the same block zeroed in both copies, the sectors there",
         [](Bytes& a, Bytes& b, const Bytes&) {
             zero(a, kBlock, 2 * kBlock);
             zero(b, kBlock, 2 * kBlock);
         },
         true, TableCase::Right},
        {"the same block zeroed in both copies, a sector damaged",
         [](Bytes& a, Bytes& b, const Bytes&) {
             zero(a, kBlock, 2 * kBlock);
             zero(b, kBlock, 2 * kBlock);
         },
         false, TableCase::OneWrong},
        {"the entry bytes of a block zeroed in both copies, its parity left, a sector damaged",
         [](Bytes& a, Bytes& b, const Bytes&) {
             zero(a, kBlock, kBlock + 16 * 223);
             zero(b, kBlock, kBlock + 16 * 223);
         },
         true, TableCase::OneWrong},
        {"copy B empty, copy A's second block zeroed, a sector damaged",
         [](Bytes& a, Bytes& b, const Bytes&) {
             b.clear();
             zero(a, kBlock, 2 * kBlock);
         },
         false, TableCase::OneWrong},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes a = copy, b = copy;
        c.damage(a, b, other);
        int intact = -1;
        const SectorChecksum found = [&](uint64_t i) -> std::optional<uint64_t> {
            return entries.at(static_cast<size_t>(i)) ^ (c.sectors == TableCase::OneWrong && i == 600 ? ~uint64_t{0} : 0);
        };
        const auto got = decodeTableCopies(lay, a, b, &intact, c.sectors == TableCase::None ? SectorChecksum{} : found);
        EXPECT_EQ(got.has_value(), c.read);
        if (got) {
            EXPECT_TRUE(*got == entries) << "a wrong table";
            EXPECT_EQ(intact, int{a == copy} + int{b == copy}) << "intact copies: those that hold what was written";
        }
    }
}

} // namespace
} // namespace rvktool
