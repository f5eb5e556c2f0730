// SPDX-License-Identifier: MIT
// The search for a set's files under other names, over small folder trees:
// the set's entries and sector table are made here from the files' bytes laid
// end to end, each from a sector of its own, with zeros between them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "sets/find_moved.h"
#include "support/standin.h"

namespace rvktool {
namespace {

using rvkec::tool::sets::Entry;
using rvkec::tool::sets::EntryType;
using rvkec::tool::sets::findMoved;
using rvkec::tool::sets::MovedCandidate;
using rvkec::tool::sets::MovedSearch;

// A set of files as protect would lay it out: entries and the CRC-64 of each
// Z-byte sector of the set's data (the last one only as long as the data).
struct Set {
    std::vector<Entry> entries;
    std::vector<uint64_t> checksums;
    size_t z = 0;
};

Set makeSet(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files, size_t z)
{
    Set set;
    set.z = z;
    std::vector<uint8_t> data;
    for (const auto& [name, bytes] : files) {
        data.resize((data.size() + z - 1) / z * z, 0);
        Entry e;
        e.path = name;
        e.size = bytes.size();
        e.checksum = Crc64::of(bytes.data(), bytes.size());
        e.offset = data.size();
        data.insert(data.end(), bytes.begin(), bytes.end());
        set.entries.push_back(e);
    }
    for (size_t at = 0; at < data.size(); at += z)
        set.checksums.push_back(Crc64::of(data.data() + at, std::min(z, data.size() - at)));
    return set;
}

std::vector<std::optional<MovedCandidate>> search(const Set& set, MovedSearch how)
{
    return findMoved(set.entries, set.checksums, set.z, how);
}

// A search of `roots`, with the default bounds unless given.
MovedSearch under(std::vector<std::string> roots, std::vector<std::string> exclude = {})
{
    MovedSearch s;
    s.roots = std::move(roots);
    s.exclude = std::move(exclude);
    return s;
}
MovedSearch bounded(std::vector<std::string> roots, uint64_t maxFiles, uint64_t maxBytesRead)
{
    MovedSearch s = under(std::move(roots));
    s.maxFiles = maxFiles;
    s.maxBytesRead = maxBytesRead;
    return s;
}

void makeDirs(const ScratchDir& dir, const std::string& name)
{
    std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
}

void put(const ScratchDir& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    makeDirs(dir, name);
    writeFile(dir.file(name), bytes);
}

std::vector<uint8_t> changed(std::vector<uint8_t> v, size_t at, size_t count)
{
    for (size_t i = at; i < at + count && i < v.size(); ++i) v[i] ^= 0x5A;
    return v;
}

TEST(FindMoved, FindsRenamedMovedDamagedAndCutFiles)
{
    constexpr size_t z = 256;
    const std::vector<uint8_t> original = randomBytes(5 * z + 100, 1); // 6 sectors, the last one partial
    struct Case {
        const char* what;
        std::vector<uint8_t> found; // the bytes under the other name
        const char* name;
        uint64_t sectors; // of the entry's that match
    };
    std::vector<uint8_t> appended = original;
    appended.insert(appended.end(), 3 * z, 7);
    const Case cases[] = {
        {"renamed", original, "other name", 6},
        {"moved into nested folders", original, "a/b/c/d/e", 6},
        {"renamed, first sector damaged", changed(original, 10, 1), "x", 5},
        {"renamed, middle sectors damaged", changed(original, 2 * z, z + 1), "x", 4},
        {"renamed, last sector damaged", changed(original, 5 * z + 99, 1), "x", 5},
        {"cut short inside a sector", std::vector<uint8_t>(original.begin(), original.begin() + 3 * z + 7), "x", 3},
        {"cut short to its first sector", std::vector<uint8_t>(original.begin(), original.begin() + z), "x", 1},
        {"bytes appended", appended, "x", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file wanted between two others, and as the set's last file (whose
        // last sector the table holds without the zeros that would follow).
        for (bool last : {false, true}) {
            SCOPED_TRACE(last);
            std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
                {"before", randomBytes(z + 3, 2)}, {"wanted", original}, {"after", randomBytes(2 * z, 3)}};
            if (last) std::swap(files[1], files[2]);
            const Set set = makeSet(files, z);
            ScratchDir dir;
            put(dir, c.name, c.found);
            put(dir, "unrelated", randomBytes(original.size(), 4));
            const auto result = search(set, under({dir.path().string()}));
            const size_t wanted = last ? 2 : 1;
            ASSERT_EQ(result.size(), 3u);
            ASSERT_TRUE(result[wanted].has_value());
            EXPECT_EQ(result[wanted]->path, dir.file(c.name));
            EXPECT_EQ(result[wanted]->sectorsMatching, c.sectors);
            EXPECT_FALSE(result[0].has_value());
            EXPECT_FALSE(result[last ? 1 : 2].has_value());
        }
    }
}

TEST(FindMoved, TakesTheFileHoldingMostSectors)
{
    constexpr size_t z = 128;
    const std::vector<uint8_t> original = randomBytes(8 * z, 5);
    // The same first sector, the rest random: what a common file header gives.
    std::vector<uint8_t> sameStart = randomBytes(original.size(), 6);
    std::copy_n(original.begin(), z, sameStart.begin());
    std::vector<uint8_t> twoSectors = sameStart;
    std::copy_n(original.begin() + 4 * z, z, twoSectors.begin() + 4 * z);
    const std::vector<uint8_t> cut(original.begin(), original.begin() + 6 * z);
    const std::vector<uint8_t> damaged = changed(original, 3 * z, 1);
    struct Case {
        const char* what;
        std::map<std::string, std::vector<uint8_t>> tree;
        std::string best;
        uint64_t sectors;
    };
    const Case cases[] = {
        {"decoys of the same size", {{"d1", sameStart}, {"d2", twoSectors}, {"sub/real", damaged}}, "sub/real", 7},
        {"a decoy alone", {{"d1", sameStart}}, "d1", 1},
        {"the better decoy", {{"d1", sameStart}, {"d2", twoSectors}}, "d2", 2},
        {"cut short beside damaged", {{"cut", cut}, {"damaged", damaged}}, "damaged", 7},
        {"intact beside appended", {{"long", [&] {
              auto v = original;
              v.push_back(1);
              return v;
          }()}, {"same", original}}, "same", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Set set = makeSet({{"wanted", original}}, z);
        ScratchDir dir;
        for (const auto& [name, bytes] : c.tree) put(dir, name, bytes);
        const auto result = search(set, under({dir.path().string()}));
        ASSERT_TRUE(result[0].has_value());
        EXPECT_EQ(result[0]->path, dir.file(c.best));
        EXPECT_EQ(result[0]->sectorsMatching, c.sectors);
    }
}

TEST(FindMoved, FindsNothingByZeroSectorsAlone)
{
    constexpr size_t z = 64;
    // A file of zeros but for one sector: a file of zeros of its size holds
    // all its other sectors, which say nothing of where they came from.
    std::vector<uint8_t> mostlyZeros(6 * z, 0);
    std::copy_n(randomBytes(z, 7).begin(), z, mostlyZeros.begin() + 2 * z);
    const Set set = makeSet({{"sparse", mostlyZeros}, {"zeros", std::vector<uint8_t>(3 * z + 5, 0)}}, z);
    ScratchDir dir;
    put(dir, "zeros1", std::vector<uint8_t>(6 * z, 0));
    put(dir, "zeros2", std::vector<uint8_t>(3 * z + 5, 0));
    auto result = search(set, under({dir.path().string()}));
    EXPECT_FALSE(result[0].has_value());
    EXPECT_FALSE(result[1].has_value());

    // With its one telling sector in place the file is found, zeros and all.
    put(dir, "moved", mostlyZeros);
    result = search(set, under({dir.path().string()}));
    ASSERT_TRUE(result[0].has_value());
    EXPECT_EQ(result[0]->path, dir.file("moved"));
    EXPECT_EQ(result[0]->sectorsMatching, 6u);
}

TEST(FindMoved, GivesEachFileToOneEntry)
{
    constexpr size_t z = 64;
    // Identical files in the set: each copy found goes to one of them. Far
    // more of them than a candidate is compared with, and the last one's last
    // sector, the set's last, in the table without its zeros.
    const std::vector<uint8_t> same = randomBytes(3 * z + 5, 8);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    constexpr size_t kCopies = 40;
    for (size_t i = 0; i < kCopies; ++i) files.push_back({"copy" + std::to_string(i), same});
    const Set set = makeSet(files, z);
    for (size_t present : {size_t{1}, size_t{3}, kCopies}) {
        SCOPED_TRACE(present);
        ScratchDir dir;
        for (size_t i = 0; i < present; ++i) put(dir, "moved/" + std::to_string(i), same);
        // A hard link is the same file, not another copy.
        ASSERT_EQ(::link(dir.file("moved/0").c_str(), dir.file("link").c_str()), 0);
        const auto result = search(set, under({dir.path().string()}));
        std::set<std::string> given;
        size_t found = 0;
        for (const auto& r : result) {
            if (!r) continue;
            ++found;
            given.insert(std::filesystem::canonical(r->path).string() == std::filesystem::canonical(dir.file("link")).string()
                             ? dir.file("moved/0")
                             : r->path);
            EXPECT_EQ(r->sectorsMatching, 4u);
        }
        EXPECT_EQ(found, present);
        EXPECT_EQ(given.size(), present);
    }
}

TEST(FindMoved, PassesByFifosLinksAndExcludedNames)
{
    constexpr size_t z = 64;
    const std::vector<uint8_t> original = randomBytes(4 * z + 1, 9);
    const Set set = makeSet({{"wanted", original}}, z);
    ScratchDir outside;
    put(outside, "real", original);
    put(outside, "folder/real", original);

    ScratchDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(outside.file("real"), dir.file("link to the file"));
    std::filesystem::create_directory_symlink(outside.file("folder"), dir.file("link to a folder"));
    put(dir, "excluded", original);
    put(dir, "also excluded", original);
    put(dir, "sub/excluded by another name", original);
    std::filesystem::create_symlink(dir.file("sub/excluded by another name"), outside.file("another name"));
    put(dir, "sub/same", original);
    // A FIFO is not waited for; should the search open it, the test ends here.
    ::alarm(60);
    const MovedSearch how = under({dir.path().string()}, {dir.file("excluded"), dir.path().string() + "/./also excluded", outside.file("another name")});
    auto result = search(set, how);
    ASSERT_TRUE(result[0].has_value());
    EXPECT_EQ(result[0]->path, dir.file("sub/same"));

    std::filesystem::remove(dir.file("sub/same"));
    result = search(set, how);
    EXPECT_FALSE(result[0].has_value()) << result[0]->path;

    // Named as a root, a link is taken as given.
    result = search(set, under({dir.file("link to a folder")}));
    ASSERT_TRUE(result[0].has_value());
    EXPECT_EQ(result[0]->path, dir.file("link to a folder") + "/real");
    ::alarm(0);
}

TEST(FindMoved, StaysWithinItsBounds)
{
    constexpr size_t z = 64;
    const std::vector<uint8_t> original = randomBytes(200 * z, 10);
    const Set set = makeSet({{"wanted", original}}, z);
    ScratchDir dir;
    put(dir, "moved", original);
    const std::string root = dir.path().string();
    struct Case {
        const char* what;
        MovedSearch how;
        uint64_t most; // sectors it may find
    };
    const Case cases[] = {
        {"no names", bounded({root}, 0, UINT64_MAX), 0},
        {"the root only", bounded({root}, 1, UINT64_MAX), 0},
        {"less than a sector", bounded({root}, 1000, z - 1), 0},
        {"a few sectors", bounded({root}, 1000, 20 * z), 20},
        {"the file named alone", bounded({dir.file("moved")}, 1, UINT64_MAX), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = search(set, c.how);
        if (c.most == 0) {
            EXPECT_FALSE(result[0].has_value());
        } else {
            ASSERT_TRUE(result[0].has_value());
            EXPECT_GE(result[0]->sectorsMatching, 1u);
            EXPECT_LE(result[0]->sectorsMatching, c.most);
        }
    }

    // Folders nested beyond any sensible depth are not walked to the end.
    std::string deep = "d";
    for (int i = 0; i < 300; ++i) deep += "/d";
    put(dir, deep + "/far", original);
    std::filesystem::remove(dir.file("moved"));
    const auto result = search(set, under({root}));
    EXPECT_FALSE(result[0].has_value());
}

TEST(FindMoved, PassesOverEntriesItCannotPlace)
{
    constexpr size_t z = 64;
    const std::vector<uint8_t> original = randomBytes(3 * z, 11);
    Set set = makeSet({{"a", original}, {"b", original}, {"c", original}, {"d", original}, {"e", {}}, {"f", original}}, z);
    set.entries[0].offset += 1;                             // not on a sector
    set.entries[1].offset = uint64_t{1} << 62;              // beyond the table
    set.entries[2].size = UINT64_MAX;                       // far longer than the table
    set.entries[3].type = EntryType::Folder;                // not a file
    set.entries[4].offset = set.entries[5].offset;          // empty: nothing to find it by
    ScratchDir dir;
    put(dir, "x", original);
    put(dir, "y", original);
    put(dir, "empty", {});
    const auto result = search(set, under({dir.path().string()}));
    ASSERT_EQ(result.size(), set.entries.size());
    EXPECT_FALSE(result[0].has_value());
    EXPECT_FALSE(result[1].has_value());
    // Its sectors run to the table's end: those the table holds are compared.
    ASSERT_TRUE(result[2].has_value());
    EXPECT_FALSE(result[3].has_value());
    EXPECT_FALSE(result[4].has_value());
    ASSERT_TRUE(result[5].has_value());
    EXPECT_NE(result[2]->path, result[5]->path);

    // No table, or a sector size the table cannot have: nothing is searched.
    for (size_t bad : {size_t{0}, size_t{1} << 30}) EXPECT_FALSE(findMoved(set.entries, set.checksums, bad, under({dir.path().string()}))[5]);
    EXPECT_FALSE(findMoved(set.entries, {}, z, under({dir.path().string()}))[5]);
}

} // namespace
} // namespace rvktool
