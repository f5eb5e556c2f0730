// SPDX-License-Identifier: MIT
// The file table record: what protect writes is read back as it was, and a
// table from anyone else is bounded before it is sized and loses every entry
// that could name a place outside the base folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blocks/container.h"
#include "sets/file_table.h"

namespace rvktool {
namespace {

using namespace rvkec::tool::sets;
using rvkec::tool::put16;
using rvkec::tool::put32;

// The type is left at Entry's default and the offset for placeEntries to fill in. The path is
// taken by value so that names holding a NUL byte can be passed as std::string.
Entry file(std::string path, uint64_t size, uint64_t crc = 0x1122334455667788)
{
    Entry e;
    e.path = std::move(path);
    e.size = size;
    e.mode = 0640;
    e.mtimeNs = -1'500'000'001; // before the epoch: the sign survives
    e.checksum = crc;
    return e;
}

// Mode 01755 carries a bit above 0777, and the time has all nine decimal places of its
// nanoseconds, so a table that cut either short would fail the round trip.
Entry folder(std::string path)
{
    Entry e;
    e.type = EntryType::Folder;
    e.path = std::move(path);
    e.mode = 01755;
    e.mtimeNs = 1'700'000'000'123'456'789;
    return e;
}

TEST(FileTable, WhatIsWrittenIsReadBackWithItsOffsets)
{
    constexpr size_t z = 512;
    // The entries stand in the table's own order already, as the reader drops what is out of
    // order. "a0" follows everything under "a/" because '/' (0x2F) is below '0' (0x30), and the
    // name starting with byte 0xC3 follows "a/x" only when bytes compare as unsigned.
    std::vector<Entry> entries = {folder("a"),   file("a/b c", 1), file("a/empty", 0), folder("a/x"),
                                  file("a/\xc3\xa9t\xc3\xa9", 512), file("a0", 513), folder("z")};
    // Fills in each entry's offset in place and returns the length of the data, which the reader
    // needs as its second argument.
    const uint64_t length = placeEntries(entries, z);
    EXPECT_EQ(length, 512u + 512u + 1024u); // each file from a sector of its own
    // Folders and empty files take no room but still get the running offset: the 1-byte file ends
    // at 512 when rounded up, so the three entries after it all say 512. The 513-byte file at 1024
    // takes two sectors, which puts "z" at 2048.
    const std::vector<uint64_t> offsets = {0, 0, 512, 512, 512, 1024, 2048};
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].offset, offsets[i]) << entries[i].path;
    const FileTableRead r = readFileTable(writeFileTable(entries), length, z);
    EXPECT_EQ(r.problem, "");
    EXPECT_TRUE(r.dropped.empty());
    // Compares whole entries, so the offsets worked out above must come back too.
    EXPECT_EQ(r.entries, entries);
}

TEST(FileTable, TheOrderPutsAFoldersEntriesRightAfterIt)
{
    // '/' has to sort before any other byte. By plain byte order "a!" would come before "a/b",
    // since '!' is 0x21 and '/' is 0x2F, and would part the folder "a" from what is in it.
    const struct {
        const char* a;
        const char* b;
    } before[] = {{"a", "a/b"}, {"a/b", "a!"}, {"a/z", "a0"}, {"a", "b"}, {"a/b/c", "a/b!"}};
    for (const auto& c : before) {
        EXPECT_TRUE(entryBefore(c.a, c.b)) << c.a << " < " << c.b;
        // Checked both ways round, so that a comparison that is true for everything does not pass.
        EXPECT_FALSE(entryBefore(c.b, c.a)) << c.b << " > " << c.a;
    }
}

TEST(FileTable, HostileNamesAreDroppedAndTheOthersKeepTheirPlaces)
{
    constexpr size_t z = 64;
    const struct Case {
        const char* what;
        std::vector<Entry> entries; // the hostile one second
        // Part of the reason given, looked for as a substring, so the words around it may change
        // without breaking the row.
        const char* why;
    } cases[] = {
        {"a parent component", {file("a", 10), file("../x", 10), file("c", 10)}, "\"..\" component"},
        {"a parent component inside", {file("a", 10), file("b/../../x", 10), file("c", 10)}, "\"..\" component"},
        {"a dot component", {file("a", 10), file("b/./x", 10), file("c", 10)}, "\".\" component"},
        {"an absolute name", {file("a", 10), file("/etc/x", 10), file("c", 10)}, "an absolute name"},
        {"an empty name", {file("a", 10), file("", 10), file("c", 10)}, "an empty name"},
        {"an empty component", {file("a", 10), file("b//x", 10), file("c", 10)}, "an empty component"},
        {"a trailing slash", {file("a", 10), file("b/", 10), file("c", 10)}, "an empty component"},
        {"a NUL byte", {file("a", 10), file(std::string("b\0x", 3), 10), file("c", 10)}, "NUL"},
        {"a long component", {file("a", 10), file(std::string(256, 'n'), 10), file("c", 10)}, "longer than 255"},
        {"the same name twice", {file("a", 10), file("a", 10), file("c", 10)}, "given twice"},
        {"a folder with a file's name", {file("a", 10), folder("a"), file("c", 10)}, "given twice"},
        {"names out of order", {file("b", 10), file("a", 10), file("c", 10)}, "out of order"},
        {"a name under a file", {file("a", 10), file("a/x", 10), file("c", 10)}, "under a file's name"},
        {"deeper under a file", {file("a", 10), file("a/x/y", 10), file("c", 10)}, "under a file's name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, because the rows are const and placeEntries writes the offsets.
        std::vector<Entry> entries = c.entries;
        // The hostile entry is placed like the others. Three files of 10 bytes get offsets 0, 64
        // and 128 and a length of 192; where the second entry is a folder it takes no room, so the
        // third is at 64.
        const uint64_t length = placeEntries(entries, z);
        const FileTableRead r = readFileTable(writeFileTable(entries), length, z);
        // A bad name costs only its own entry: the table as a whole still has to add up to the
        // length, with the dropped entry's size counted.
        EXPECT_EQ(r.problem, "");
        // ASSERT rather than EXPECT, as the next lines index into the list.
        ASSERT_EQ(r.dropped.size(), 1u);
        EXPECT_EQ(r.dropped[0].path, entries[1].path);
        EXPECT_NE(r.dropped[0].why.find(c.why), std::string::npos) << r.dropped[0].why;
        ASSERT_EQ(r.entries.size(), 2u);
        EXPECT_EQ(r.entries[0], entries[0]);
        EXPECT_EQ(r.entries[1], entries[2]); // its offset past the dropped file's bytes
    }
}

TEST(FileTable, ABadFieldDropsItsEntry)
{
    constexpr size_t z = 64;
    const struct Case {
        const char* what;
        // Byte 0 is the kind, byte 1 the flags. Byte 5 holds the upper bits of the mode: 0x10
        // there is 0x1000, or 010000 in octal, the first bit beyond 07777.
        size_t at;     // in the second entry
        uint8_t value;
        const char* why;
    } cases[] = {
        {"an unknown kind", 0, 7, "unknown kind"},
        {"unknown flags", 1, 1, "unknown flags"},
        {"permission bits beyond 07777", 5, 0x10, "permission bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Entry> entries = {file("a", 10), file("b", 10), file("c", 10)};
        const uint64_t length = placeEntries(entries, z);
        std::vector<uint8_t> bytes = writeFileTable(entries);
        // Skips the table's head and the first entry, which is its fixed part and the one byte of
        // its name "a", to land on the start of the second entry. A longer first name would need a
        // larger step here.
        bytes[kTableHeadBytes + kEntryFixedBytes + 1 + c.at] = c.value;
        const FileTableRead r = readFileTable(bytes, length, z);
        EXPECT_EQ(r.problem, "");
        ASSERT_EQ(r.dropped.size(), 1u);
        EXPECT_NE(r.dropped[0].why.find(c.why), std::string::npos) << r.dropped[0].why;
        ASSERT_EQ(r.entries.size(), 2u);
        // Sectors 0 and 1 belong to "a" and the dropped "b", so "c" stays at 2 * 64 even when the
        // kind of "b" is unknown.
        EXPECT_EQ(r.entries[1].offset, 128u);
    }
}

TEST(FileTable, ATableThatDoesNotAddUpIsRefusedWhole)
{
    constexpr size_t z = 64;
    std::vector<Entry> entries = {file("a", 10), folder("b"), file("c", 100)};
    // "a" takes one sector, the folder none and the 100 bytes of "c" two, so the length is 3 * 64
    // = 192. The last two rows below give 256 and 128 for the same table.
    const uint64_t length = placeEntries(entries, z);
    const std::vector<uint8_t> good = writeFileTable(entries);
    // Each change is made to a fresh copy of the good table, so a row has one thing wrong and no
    // row affects another.
    const auto with = [&](auto change) {
        std::vector<uint8_t> b = good;
        change(b);
        return b;
    };
    const struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // The length the set is said to have, passed separately from the table so that the two can
        // disagree while the bytes stay good.
        uint64_t length;
        const char* problem;
    } cases[] = {
        {"a huge count", with([](auto& b) { put32(b.data(), 0xFFFFFFFF); }), length, "counts more entries"},
        {"one entry more than there is", with([](auto& b) { put32(b.data(), 4); }), length, "counts more entries"},
        {"one entry fewer", with([](auto& b) { put32(b.data(), 2); }), length, "bytes after its last entry"},
        {"unknown fields", with([](auto& b) { b[4] = 1; }), length, "unknown fields"},
        {"a name longer than the table",
         with([](auto& b) { put16(b.data() + kTableHeadBytes + 2, 0xFFFF); }), length, "cut short"},
        {"bytes after the last entry", with([](auto& b) { b.push_back(0); }), length, "bytes after"},
        {"too short for its count", std::vector<uint8_t>(4, 0), length, "too short"},
        {"sizes short of the length", good, length + z, "do not add up"},
        {"sizes beyond the length", good, length - z, "exceed the set's length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FileTableRead r = readFileTable(c.bytes, c.length, z);
        // An empty problem means the table was accepted, and fails here since no row looks for an
        // empty string.
        EXPECT_NE(r.problem.find(c.problem), std::string::npos) << r.problem;
    }
}

} // namespace
} // namespace rvktool
