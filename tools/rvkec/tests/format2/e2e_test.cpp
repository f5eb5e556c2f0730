// SPDX-License-Identifier: MIT
// Format 2 through the built program: the damage table (one row per kind of
// damage, each with its verdict, for the container and for recovery data
// beside the file), what --force lists against the true difference, and the
// commands' handling of files: backups, refusals, streams, threads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "checksums/crc.h"
#include "format2/layout.h"
#include "format2/records.h"
#include "format2/resync.h"
#include "support/run_tool.h"

namespace rvktool {
namespace {

constexpr int kExitOk = 0, kExitDamaged = 1, kExitError = 2, kExitRepairable = 3;
using Bytes = std::vector<uint8_t>;

// ---- damage ----------------------------------------------------------------------

// Flips `rate` of the bytes in [from, to) to other values.
void scatter(Bytes& b, double rate, uint64_t seed, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min(to, b.size());
    std::mt19937_64 rng(seed);
    const size_t count = static_cast<size_t>(static_cast<double>(to - from) * rate);
    for (size_t i = 0; i < count; ++i) b[from + rng() % (to - from)] ^= static_cast<uint8_t>(1 + rng() % 255);
}

// Random bytes over [at, at + size).
void burst(Bytes& b, size_t at, size_t size, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    for (size_t i = at; i < at + size && i < b.size(); ++i) b[i] = static_cast<uint8_t>(rng());
}

// Zeros over `share` of the file's 4 KiB sectors, chosen at random.
void zeroSectors(Bytes& b, double share, uint64_t seed)
{
    const size_t sectors = b.size() / 4096;
    std::vector<size_t> order(sectors);
    for (size_t i = 0; i < sectors; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937_64(seed));
    for (size_t i = 0; i < std::max<size_t>(1, static_cast<size_t>(static_cast<double>(sectors) * share)); ++i)
        std::fill_n(b.begin() + static_cast<long>(order[i] * 4096), 4096, 0);
}

void cut(Bytes& b, double share) { b.resize(b.size() - static_cast<size_t>(static_cast<double>(b.size()) * share)); }

// The layout of the recovery data `r` (its first header copy).
format2::Layout recoveryLayout(const Bytes& r)
{
    return format2::Layout(format2::readRecord(std::span(r).first(format2::kRecordSize)).header);
}

// The layout of the container `f` (its leading header copy).
format2::Layout containerLayout(const Bytes& f) { return recoveryLayout(f); }

// Bytes [from, to) of table sector e (its Z bytes) of the recovery data `r`
// (version 3), overwritten by `damage`.
void damageTableSector(Bytes& r, uint64_t e, size_t from, size_t to,
                       const std::function<void(Bytes&, size_t at, size_t size)>& damage)
{
    const format2::Layout lay = recoveryLayout(r);
    ASSERT_LT(e, lay.tableSectors());
    ASSERT_LE(to, lay.sector());
    damage(r, static_cast<size_t>(lay.tableSectorOffset(e)) + from, to - from);
}

// Bytes [from, to) of guard block `index` (4 080 stored bytes) of table copy
// `copy` (0 for A, 1 for B) in the recovery data `r`, overwritten by
// `damage`. Version 3 has no copies: there the same share of table sector
// `index` of the table's first half (A) or of its second half (B) is.
void damageTableBlock(Bytes& r, int copy, uint64_t index, size_t from, size_t to,
                      const std::function<void(Bytes&, size_t at, size_t size)>& damage)
{
    const format2::Layout lay = recoveryLayout(r);
    const uint64_t block = 16 * 255;
    if (lay.metadataCoded()) {
        const uint64_t e = (copy == 0 ? 0 : lay.tableSectors() / 2) + index;
        damageTableSector(r, e, from * lay.sector() / block, to * lay.sector() / block, damage);
        return;
    }
    ASSERT_GT(lay.tableCopyBytes(), (index + 1) * block) << "the table has a block after this one";
    damage(r, (copy == 0 ? lay.tableAOffset() : lay.tableBOffset()) + index * block + from, to - from);
}

// The last guard block (the parity sectors' entries) of both table copies of
// the recovery data `r` zeroed; in version 3, as many table sectors as a
// group can lose (m + 2 of every group, from the middle of its metadata
// sectors on).
void zeroLastTableBlocks(Bytes& r)
{
    const format2::Layout lay = recoveryLayout(r);
    if (lay.metadataCoded()) {
        const auto zero = [](Bytes& b, size_t at, size_t size) { std::fill_n(b.begin() + static_cast<long>(at), size, 0); };
        const uint64_t from = lay.groupData() / 2 * lay.tableGroups();
        for (uint64_t e = from; e < from + (lay.groupData() + 2) * lay.tableGroups(); ++e)
            damageTableSector(r, e, 0, lay.sector(), zero);
        return;
    }
    const uint64_t last = (lay.tableCopyBytes() - 1) / (16 * 255) * (16 * 255);
    for (const uint64_t at : {lay.tableAOffset(), lay.tableBOffset()})
        std::fill(r.begin() + static_cast<long>(at + last), r.begin() + static_cast<long>(at + lay.tableCopyBytes()), 0);
}

// ---- the damage table ---------------------------------------------------------------

// Foreign: what is found is a container held inside the original, with far
// more bytes around it than damage could explain: refused, nothing written.
enum class Verdict { Repaired, Refused, Foreign };

// A row damages the original's bytes and the recovery data (for a container
// they are put together again after the damage, behind the leading header
// copy); `whole`, when set, damages the container as one file instead (a
// truncation cuts the recovery data first). A row without `damage` is the
// container's alone.
struct Row {
    std::string name;
    std::function<void(Bytes& data, Bytes& recovery)> damage;
    std::function<void(Bytes& file)> whole;
    Verdict expect;
    size_t kept = 0; // refused: the original's first bytes that --force still writes as they are
};

std::vector<Row> damageTable(size_t L)
{
    const size_t mid = L / 2;
    const auto none = [](Bytes&) {};
    std::vector<Row> rows = {
        {"scattered 0.01 %", [](Bytes& d, Bytes& r) { scatter(d, 1e-4, 1); scatter(r, 1e-4, 2); }, {}, Verdict::Repaired},
        {"scattered 0.1 %", [](Bytes& d, Bytes& r) { scatter(d, 1e-3, 3); scatter(r, 1e-3, 4); }, {}, Verdict::Repaired},
        {"scattered 1 %", [](Bytes& d, Bytes& r) { scatter(d, 1e-2, 5); scatter(r, 1e-2, 6); }, {}, Verdict::Repaired},
        {"burst of 64 KiB", [=](Bytes& d, Bytes&) { burst(d, mid, 65536, 7); }, {}, Verdict::Repaired},
        {"burst of 1 %", [=](Bytes& d, Bytes&) { burst(d, mid, L / 100, 8); }, {}, Verdict::Repaired},
        {"burst of 10 %", [=](Bytes& d, Bytes&) { burst(d, mid - L / 20, L / 10, 9); }, {}, Verdict::Repaired},
        {"1 % of the sectors zeroed", [](Bytes& d, Bytes&) { zeroSectors(d, 0.01, 10); }, {}, Verdict::Repaired},
        {"last 1 % cut off", [](Bytes& d, Bytes&) { cut(d, 0.01); }, [](Bytes& f) { cut(f, 0.01); }, Verdict::Repaired},
        {"last 10 % cut off", [](Bytes& d, Bytes&) { cut(d, 0.10); }, [](Bytes& f) { cut(f, 0.10); }, Verdict::Repaired},
        {"a byte inserted in the middle", [=](Bytes& d, Bytes&) { d.insert(d.begin() + static_cast<long>(mid), 0x5A); },
         {}, Verdict::Repaired},
        {"a byte deleted in the middle", [=](Bytes& d, Bytes&) { d.erase(d.begin() + static_cast<long>(mid)); }, {},
         Verdict::Repaired},
        {"a byte inserted at a quarter, one deleted at three quarters",
         [=](Bytes& d, Bytes&) {
             d.erase(d.begin() + static_cast<long>(3 * L / 4));
             d.insert(d.begin() + static_cast<long>(L / 4), 0x77);
         },
         {}, Verdict::Repaired},
        {"three bytes inserted at a quarter, two at three quarters",
         [=](Bytes& d, Bytes&) {
             d.insert(d.begin() + static_cast<long>(3 * L / 4), 2, 0x11);
             d.insert(d.begin() + static_cast<long>(L / 4), 3, 0x22);
         },
         {}, Verdict::Repaired},
        {"first 4 KiB overwritten", [](Bytes& d, Bytes&) { burst(d, 0, 4096, 11); },
         [](Bytes& f) { burst(f, 0, 4096, 11); }, Verdict::Repaired},
        {"recovery data's first 4 KiB overwritten, its last 1 % cut off, 0.1 % scattered in it",
         [](Bytes&, Bytes& r) {
             burst(r, 0, 4096, 12);
             cut(r, 0.01);
             scatter(r, 1e-3, 14);
         },
         {}, Verdict::Repaired},
        {"recovery data lost in part, a burst in the data",
         [=](Bytes& d, Bytes& r) {
             burst(r, r.size() / 3, r.size() / 4, 15);
             burst(d, mid, L / 20, 16);
         },
         {}, Verdict::Repaired},
        {"burst of 5 % and 0.01 % scattered", [=](Bytes& d, Bytes&) { burst(d, mid, L / 20, 17); scatter(d, 1e-4, 18); },
         {}, Verdict::Repaired},
        {"burst of 10 % and 0.01 % scattered",
         [=](Bytes& d, Bytes&) { burst(d, mid - L / 20, L / 10, 19); scatter(d, 1e-4, 20); }, {}, Verdict::Repaired},
        {"5 % zeroed and 0.1 % scattered",
         [=](Bytes& d, Bytes& r) {
             std::fill_n(d.begin() + static_cast<long>(mid), L / 20, 0);
             scatter(d, 1e-3, 21);
             scatter(r, 1e-3, 22);
         },
         {}, Verdict::Repaired},
        // The table copies lost in different places, together whole again; the
        // data then needs it (a burst of random bytes is erasures only where
        // the table says which sectors are wrong). A zeroed guard block is a
        // codeword (of zeros), which must not pass for that block's entries.
        {"a different guard block of each table copy zeroed, a burst of 10 %",
         [=](Bytes& d, Bytes& r) {
             const auto zero = [](Bytes& b, size_t at, size_t size) { std::fill_n(b.begin() + static_cast<long>(at), size, 0); };
             damageTableBlock(r, 0, 0, 0, 4080, zero);
             damageTableBlock(r, 1, 1, 0, 4080, zero);
             burst(d, mid - L / 20, L / 10, 34);
         },
         {}, Verdict::Repaired},
        // Every row of the block damaged in both copies, at other places.
        {"a guard block's first half overwritten in one table copy, its second half in the other, a burst of 10 %",
         [=](Bytes& d, Bytes& r) {
             const auto junk = [](Bytes& b, size_t at, size_t size) { burst(b, at, size, 35); };
             damageTableBlock(r, 0, 0, 0, 2040, junk);
             damageTableBlock(r, 1, 0, 2040, 4080, junk);
             burst(d, mid - L / 20, L / 10, 36);
         },
         {}, Verdict::Repaired},
        // Zeroed in both, overlapping by 13 bytes of each row: fewer than the
        // guard code corrects.
        {"a guard block's first 2 300 bytes zeroed in one table copy, its last 2 000 in the other, a burst of 10 %",
         [=](Bytes& d, Bytes& r) {
             const auto zero = [](Bytes& b, size_t at, size_t size) { std::fill_n(b.begin() + static_cast<long>(at), size, 0); };
             damageTableBlock(r, 0, 1, 0, 2300, zero);
             damageTableBlock(r, 1, 1, 2080, 4080, zero);
             burst(d, mid - L / 20, L / 10, 37);
         },
         {}, Verdict::Repaired},
        {"last 10 % cut off and 0.1 % scattered", [](Bytes& d, Bytes&) { cut(d, 0.10); scatter(d, 1e-3, 23); },
         [](Bytes& f) { cut(f, 0.10); scatter(f, 1e-3, 24); }, Verdict::Repaired},
        {"10 % zeroed, then 0.1 % scattered over everything",
         [=](Bytes& d, Bytes& r) {
             std::fill_n(d.begin() + static_cast<long>(mid - L / 20), L / 10, 0);
             scatter(d, 1e-3, 31);
             scatter(r, 1e-3, 32);
         },
         {}, Verdict::Repaired},
        {"4 KiB of junk appended", [](Bytes&, Bytes& r) { r.resize(r.size() + 4096, 0x4A); },
         [](Bytes& f) { f.resize(f.size() + 4096, 0x4A); }, Verdict::Repaired},
        {"4 KiB of junk prepended", [](Bytes&, Bytes& r) { r.insert(r.begin(), 4096, 0x4B); },
         [](Bytes& f) { f.insert(f.begin(), 4096, 0x4B); }, Verdict::Repaired},
        {"a byte inserted, a burst of 5 %, 0.01 % scattered",
         [=](Bytes& d, Bytes&) {
             d.insert(d.begin() + static_cast<long>(L / 5), 0x33);
             burst(d, mid, L / 20, 25);
             scatter(d, 1e-4, 26);
         },
         {}, Verdict::Repaired},
        // The sectors between the two shifts lie one byte further on; those
        // with an error among them must be read from there too.
        {"a byte inserted and one deleted further on, 5 % zeroed, 0.01 % scattered",
         [=](Bytes& d, Bytes&) {
             std::fill_n(d.begin() + static_cast<long>(L / 10), L / 20, 0);
             scatter(d, 1e-4, 33);
             d.erase(d.begin() + static_cast<long>(3 * L / 4));
             d.insert(d.begin() + static_cast<long>(L / 3), 0x44);
         },
         {}, Verdict::Repaired},
        // Beyond the code: refused, nothing written; with --force what is
        // there is written and the rest listed.
        {"burst of 20 %", [=](Bytes& d, Bytes&) { burst(d, mid - L / 10, L / 5, 27); }, {}, Verdict::Refused},
        // Fewer bytes than the data need: beside the file the table shows
        // which sectors are there; a container cut inside its original has
        // none, and keeps its bytes as found.
        {"last half cut off", [](Bytes& d, Bytes&) { cut(d, 0.5); }, [](Bytes& f) { cut(f, 0.5); }, Verdict::Refused,
         L / 2},
        {"all but 1000 bytes of the original cut off", [](Bytes& d, Bytes&) { d.resize(1000); },
         [](Bytes& f) { f.resize(containerLayout(f).originalOffset() + 1000); }, Verdict::Refused, 1000},
        {"scattered 8 %", [](Bytes& d, Bytes&) { scatter(d, 0.08, 28); }, {}, Verdict::Refused},
        {"burst of 10 % and the parity half lost",
         [=](Bytes& d, Bytes& r) {
             burst(d, mid - L / 20, L / 10, 29);
             burst(r, r.size() / 4, r.size() / 2, 30);
         },
         {}, Verdict::Refused},
        // The original holds a container of its own (see withInnerContainer):
        // with the outer one's header copies gone, that one must not pass
        // for the original.
        {"the leading header copy overwritten and the recovery data cut off, the original holding a container",
         {},
         [=](Bytes& f) {
             const uint64_t base = containerLayout(f).containerRecoveryOffset();
             burst(f, 0, 60, 39);
             f.resize(base);
         },
         Verdict::Foreign},
        {"60 bytes of each header copy overwritten, the original holding a container", {},
         [=](Bytes& f) {
             const uint64_t base = containerLayout(f).containerRecoveryOffset();
             const format2::Layout lay(format2::readRecord(std::span(f).subspan(base, format2::kRecordSize)).header);
             burst(f, 0, 60, 39);
             for (int i = 0; i < format2::kCopies; ++i) burst(f, base + lay.copyOffset(i), 60, 40 + static_cast<uint64_t>(i));
         },
         Verdict::Foreign},
        {"the recovery data cut off, the original holding a container", {},
         [=](Bytes& f) { f.resize(containerLayout(f).containerRecoveryOffset()); },
         Verdict::Repaired},
        // (Here, so that under ThreadSanitizer every verdict is among the
        // rows that run.) A stretch of the original gone: the sectors
        // after it are found displaced, the columns that lost too many
        // stay damaged.
        {"a fifth deleted in the middle",
         [=](Bytes& d, Bytes&) {
             d.erase(d.begin() + static_cast<long>(mid - L / 10), d.begin() + static_cast<long>(mid + L / 10));
         },
         {}, Verdict::Refused, mid - L / 10},
        // Lost in both copies: the entries are the sectors' checksums as
        // found, which the table's CRC-64 confirms (the parity sectors are
        // intact here).
        {"the same guard block zeroed in both table copies, a burst of 10 %",
         [=](Bytes& d, Bytes& r) {
             zeroLastTableBlocks(r);
             burst(d, mid - L / 20, L / 10, 38);
         },
         {}, Verdict::Repaired},
    };
    (void)none;
    return rows;
}

// The ranges "    bytes A-B" of a report, as [A, B + 1).
std::vector<std::pair<uint64_t, uint64_t>> listedRanges(const std::string& report)
{
    std::vector<std::pair<uint64_t, uint64_t>> out;
    const std::string prefix = "    bytes ";
    std::istringstream lines(report);
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind(prefix, 0) != 0) continue;
        const size_t dash = l.find('-', prefix.size());
        if (dash == std::string::npos) continue;
        out.emplace_back(std::stoull(l.substr(prefix.size(), dash - prefix.size())), std::stoull(l.substr(dash + 1)) + 1);
    }
    return out;
}

// Every byte in which `got` differs from `want` (or that it lacks) lies in a
// listed range.
void expectListed(const Bytes& got, const Bytes& want, const std::string& report)
{
    const auto ranges = listedRanges(report);
    ASSERT_EQ(report.find("... and"), std::string::npos) << "--force lists every range";
    size_t unlisted = 0, first = SIZE_MAX;
    for (size_t i = 0, r = 0; i < std::max(got.size(), want.size()); ++i) {
        const bool differs = i >= got.size() || i >= want.size() || got[i] != want[i];
        if (!differs) continue;
        while (r < ranges.size() && ranges[r].second <= i) ++r;
        if (r == ranges.size() || ranges[r].first > i) {
            ++unlisted;
            first = std::min(first, i);
        }
    }
    EXPECT_EQ(unlisted, 0u) << "first unlisted wrong byte at " << first << "\n" << report;
}

// Where the report says the output ends before the original's end (a
// header the files cannot back: nothing is written past the bytes found),
// else the original's length.
size_t writtenLength(size_t length, const std::string& report)
{
    const std::string mark = "nothing in the files backs them";
    const size_t at = report.find(mark);
    if (at == std::string::npos) return length;
    const size_t from = report.rfind("(from byte ", at);
    return from == std::string::npos ? SIZE_MAX : static_cast<size_t>(std::stoull(report.substr(from + 11)));
}

// What --force wrote: the original's length (or the bytes the files back),
// its first `kept` bytes as they are, every other wrong byte listed.
void expectWritten(const Bytes& got, const Bytes& want, size_t kept, const std::string& report)
{
    EXPECT_EQ(got.size(), writtenLength(want.size(), report)) << report;
    EXPECT_TRUE(got.size() >= kept && std::equal(want.begin(), want.begin() + static_cast<long>(kept), got.begin()))
        << "the bytes that are there are not all written as they are\n" << report;
    expectListed(got, want, report);
}

struct Format2 : ::testing::Test {
    ScratchDir dir;
    std::string file = dir.file("data.bin");
    std::string rvk = dir.file("data.bin.rvk");
    std::string box = dir.file("data.box");
    std::string out = dir.file("out.bin");
};

// A few MiB (not a whole number of sectors or slices), default code.
constexpr size_t kTableSize = 3 * 1024 * 1024 + 12345;

// The rows the damage-table tests run: all of them, but under
// ThreadSanitizer, where each run of the tool on a file of this size takes
// over a second, every third one (each verdict still among them). The
// optimised build and the ASan + UBSan build run the whole table.
bool tableRowRuns(size_t index)
{
    return !kThreadSanitizer || index % 3 == 0;
}

// Random bytes with a container of 200 000 random bytes at a quarter.
Bytes withInnerContainer(size_t size, uint64_t seed, const ScratchDir& dir)
{
    Bytes b = randomBytes(size, seed);
    writeFile(dir.file("inner"), randomBytes(200000, seed + 1));
    EXPECT_EQ(runTool({"encode", "-q", dir.file("inner"), dir.file("inner.rvk")}).status, kExitOk);
    const Bytes inner = readFile(dir.file("inner.rvk"));
    std::copy(inner.begin(), inner.end(), b.begin() + static_cast<long>(size / 4));
    return b;
}

TEST_F(Format2, DamageTableContainer)
{
    const Bytes original = withInnerContainer(kTableSize, 99, dir);
    writeFile(file, original);
    ASSERT_EQ(runTool({"encode", "-q", file, box}).status, kExitOk);
    const Bytes container = readFile(box);
    // The leading copy's block, the original, the zeros up to R, and R.
    const uint64_t start = containerLayout(container).originalOffset();
    const uint64_t base = containerLayout(container).containerRecoveryOffset();
    const Bytes lead(container.begin(), container.begin() + static_cast<long>(start));
    const Bytes gap(container.begin() + static_cast<long>(start + kTableSize), container.begin() + static_cast<long>(base));
    const Bytes recovery(container.begin() + static_cast<long>(base), container.end());
    const std::vector<Row> rows = damageTable(kTableSize);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!tableRowRuns(i)) continue;
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        Bytes damaged;
        if (row.whole) {
            damaged = container;
            row.whole(damaged);
        } else {
            Bytes d = original, r = recovery;
            row.damage(d, r);
            damaged = lead;
            damaged.insert(damaged.end(), d.begin(), d.end());
            damaged.insert(damaged.end(), gap.begin(), gap.end());
            damaged.insert(damaged.end(), r.begin(), r.end());
        }
        writeFile(box, damaged);
        std::filesystem::remove(out);
        const ToolRun plain = runTool({"decode", box, out});
        const ToolRun check = runTool({"verify", "-q", box});
        if (row.expect == Verdict::Repaired) {
            EXPECT_EQ(plain.status, kExitOk) << plain.out << plain.err;
            EXPECT_EQ(check.status, kExitRepairable);
            if (plain.status == kExitOk) {
                EXPECT_EQ(readFile(out), original);
            }
            // repair writes the container anew, as encode wrote it.
            const ToolRun fix = runTool({"repair", "--no-backup", box});
            EXPECT_EQ(fix.status, kExitOk) << fix.out << fix.err;
            EXPECT_EQ(readFile(box), container);
        } else if (row.expect == Verdict::Foreign) {
            EXPECT_EQ(plain.status, kExitDamaged) << plain.out << plain.err;
            EXPECT_EQ(check.status, kExitDamaged);
            EXPECT_FALSE(std::filesystem::exists(out)) << "nothing written without --force";
            EXPECT_NE(plain.out.find("inside a larger file of " + std::to_string(damaged.size()) + " bytes"),
                      std::string::npos)
                << plain.out;
            EXPECT_EQ(runTool({"decode", "-q", "--force", box, out}).status, kExitDamaged);
            EXPECT_EQ(runTool({"repair", "-q", "--force", box}).status, kExitDamaged);
            EXPECT_EQ(readFile(box), damaged) << "never a container rebuilt around what is not the original";
        } else {
            EXPECT_EQ(plain.status, kExitDamaged) << plain.out << plain.err;
            EXPECT_EQ(check.status, kExitDamaged);
            EXPECT_FALSE(std::filesystem::exists(out)) << "nothing written without --force";
            const ToolRun forced = runTool({"decode", "--force", box, out});
            EXPECT_EQ(forced.status, kExitDamaged);
            expectWritten(readFile(out), original, row.kept, forced.out);
            EXPECT_EQ(runTool({"repair", "-q", "--force", box}).status, kExitDamaged);
            EXPECT_EQ(readFile(box), damaged) << "never a container rebuilt around damage";
        }
        // Never a wrong output with exit 0.
        if (plain.status == kExitOk) {
            EXPECT_EQ(readFile(out), original);
        }
    }
}

TEST_F(Format2, DamageTableBesideTheFile)
{
    const Bytes original = randomBytes(kTableSize, 98);
    writeFile(file, original);
    ASSERT_EQ(runTool({"protect", "-q", file}).status, kExitOk);
    const Bytes recovery = readFile(rvk);
    const std::vector<Row> rows = damageTable(kTableSize);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        if (!row.damage || !tableRowRuns(i)) continue;
        SCOPED_TRACE(row.name);
        Bytes d = original, r = recovery;
        row.damage(d, r);
        writeFile(file, d);
        writeFile(rvk, r);
        std::filesystem::remove(file + ".damaged");
        const ToolRun check = runTool({"verify", "-q", rvk});
        const ToolRun plain = runTool({"repair", rvk});
        if (row.expect == Verdict::Repaired) {
            EXPECT_EQ(plain.status, kExitOk) << plain.out << plain.err;
            EXPECT_EQ(check.status, kExitRepairable);
            EXPECT_EQ(readFile(file), original);
            if (d != original) {
                EXPECT_EQ(readFile(file + ".damaged"), d) << "the damaged copy is kept";
            } else {
                EXPECT_FALSE(std::filesystem::exists(file + ".damaged")) << "an intact file is left alone";
            }
            EXPECT_EQ(readFile(rvk), recovery) << "the recovery data whole again";
        } else {
            EXPECT_EQ(plain.status, kExitDamaged) << plain.out << plain.err;
            EXPECT_EQ(check.status, kExitDamaged);
            EXPECT_EQ(readFile(file), d) << "nothing written without --force";
            EXPECT_FALSE(std::filesystem::exists(file + ".damaged"));
            const ToolRun forced = runTool({"repair", "--force", "--no-backup", rvk});
            EXPECT_EQ(forced.status, kExitDamaged);
            EXPECT_FALSE(std::filesystem::exists(file + ".damaged"));
            expectWritten(readFile(file), original, row.kept, forced.out);
        }
        if (plain.status == kExitOk) {
            EXPECT_EQ(readFile(file), original);
        }
    }
}

// ---- layout and records ---------------------------------------------------------------

TEST(Format2Layout, ArithmeticOfTheDocumentedExample)
{
    // docs/container-format.md works this one through.
    format2::Header h;
    h.length = 1000000;
    h.sectorLog = 12;
    const format2::Layout lay(h);
    EXPECT_EQ(lay.slice(), 8192u); // ceil(1000000 / 223) = 4485 bytes: two sectors
    EXPECT_EQ(lay.columns(), 2u);
    EXPECT_EQ(lay.dataSectors(), 245u);
    EXPECT_EQ(lay.dataSectorBytes(244), 576u);
    EXPECT_EQ(lay.paritySectors(), 64u);
    EXPECT_EQ(lay.tableBytes(), 309u * 8);
    EXPECT_EQ(lay.tableCopyBytes(), 2992u); // one shortened block of the guard code: 16 rows of 155 + 32
    EXPECT_EQ(lay.copyOffset(2), 3248u);
    EXPECT_EQ(lay.parityOffset(), 3376u);
    EXPECT_EQ(lay.copyOffset(3), 265520u);
    EXPECT_EQ(lay.tableBOffset(), 265648u);
    EXPECT_EQ(lay.copyOffset(5), 268768u);
    EXPECT_EQ(lay.recoveryBytes(), 268896u);
    EXPECT_EQ(lay.sectorAt(0, 1), std::optional<uint64_t>(1));
    EXPECT_EQ(lay.sectorAt(122, 0), std::optional<uint64_t>(244));
    EXPECT_EQ(lay.sectorAt(122, 1), std::nullopt); // past the end of the original: zeros, not stored
    EXPECT_EQ(lay.sectorAt(223, 0), std::optional<uint64_t>(245));
    EXPECT_EQ(lay.sectorAt(254, 1), std::optional<uint64_t>(308));
    // The writer's choice for this length: the least recovery data.
    EXPECT_EQ(format2::Layout::defaultSectorLog(h.length, h.params, format2::kVersion), 10);
}

TEST(Format2Layout, RecordsSurviveTheirCodeAndRefuseWhatTheyDoNotKnow)
{
    format2::Header h;
    h.length = 123456789;
    h.checksum = 0x0123456789ABCDEF;
    h.tableChecksum = 0xFEDCBA9876543210;
    h.form = format2::Form::Detached;
    for (int copy = 0; copy < 4; ++copy) {
        auto rec = format2::writeRecord(h, copy);
        for (int i = 0; i < 16; ++i) rec[static_cast<size_t>(i * 7)] ^= 0xA5; // 16 errors: within the code
        const format2::RecordRead r = format2::readRecord(rec);
        ASSERT_EQ(r.state, RecordState::Valid);
        EXPECT_EQ(r.header, h);
        EXPECT_EQ(r.copy, copy);
        EXPECT_EQ(r.corrected, 16);
    }
    auto rec = format2::writeRecord(h, 0);
    for (int i = 0; i < 40; ++i) rec[static_cast<size_t>(i * 3)] ^= 0x5A;
    EXPECT_NE(format2::readRecord(rec).state, RecordState::Valid);
    const auto whole = format2::writeRecord(h, 0);
    EXPECT_EQ(format2::readRecord(std::span(whole).first(100)).state, RecordState::Damaged);
}

TEST(Resync, TheRollingChecksumIsTheSectorChecksumAtEveryOffset)
{
    const Bytes b = randomBytes(3000, 4);
    for (size_t window : {1u, 64u, 1000u}) {
        format2::RollingCrc64 roller(window);
        uint64_t crc = roller.start(b.data());
        for (size_t p = 0;; ++p) {
            ASSERT_EQ(crc, Crc64::of(b.data() + p, window)) << window << " at " << p;
            if (p + window >= b.size()) break;
            crc = roller.roll(b[p], b[p + window]);
        }
    }
}

TEST(Resync, FindsEachSoughtWindowOnceAndGoesOnAfterIt)
{
    Bytes b = randomBytes(100000, 5);
    std::copy_n(b.begin() + 1000, 512, b.begin() + 70001); // a second copy of window 0
    MemoryInput in(b);
    const std::vector<format2::Sought> sought = {{Crc64::of(b.data() + 1000, 512), 0},
                                        {Crc64::of(b.data() + 99488, 512), 1},
                                        {Crc64::of(b.data() + 1200, 512), 2}}; // overlaps window 0
    std::vector<std::pair<uint64_t, uint64_t>> found;
    format2::WindowFinder(512, sought).scan(in, 0, b.size(), [&](uint64_t index, uint64_t offset) {
        found.emplace_back(index, offset);
        return true;
    });
    const std::vector<std::pair<uint64_t, uint64_t>> expected = {{0, 1000}, {0, 70001}, {1, 99488}};
    EXPECT_EQ(found, expected);
}

// The stored version-2 example: the writers now write version 3, whose
// parity sectors and table entries are the same bytes at other places.
TEST(Format2Stored, TheExampleDecodesReencodesAndHasTheDocumentedLayout)
{
    ScratchDir dir;
    const std::string box = std::string(RVKEC_TOOL_DATA) + "/format2-example.rvk";
    const std::string text = std::string(RVKEC_TOOL_DATA) + "/example.txt";
    const ToolRun r = runTool({"decode", box, dir.file("out")});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(readFile(dir.file("out")), readFile(text));
    const ToolRun e = runTool({"encode", "-q", "--code", "15,9", "--first-root", "1", text, dir.file("re.rvk")});
    ASSERT_EQ(e.status, kExitOk) << e.err;
    const Bytes stored = readFile(box);
    const Bytes again = readFile(dir.file("re.rvk"));
    const format2::Header h2 = format2::readRecord(std::span(stored).first(format2::kRecordSize)).header;
    const format2::Header h3 = format2::readRecord(std::span(again).first(format2::kRecordSize)).header;
    EXPECT_EQ(h2.version, format2::kVersion);
    EXPECT_EQ(h3.version, format2::kWriteVersion);
    EXPECT_EQ(h2.checksum, h3.checksum);
    EXPECT_EQ(h2.tableChecksum, h3.tableChecksum);
    const format2::Layout l2(h2), l3(h3);
    for (uint64_t p = 0; p < l2.paritySectors(); ++p)
        EXPECT_TRUE(std::equal(stored.begin() + static_cast<long>(203 + l2.paritySectorOffset(p)),
                               stored.begin() + static_cast<long>(203 + l2.paritySectorOffset(p) + 64),
                               again.begin() + static_cast<long>(l3.containerRecoveryOffset() + l3.paritySectorOffset(p))))
            << "parity sector " << p;
    // docs/container-format.md: the leading copy, the original at 128, R at
    // 203, |R| = 2304, copies at 0, 128, 832, 1344, 2048, 2176 of R, each
    // saying which it is.
    ASSERT_EQ(stored.size(), 2507u);
    const Bytes original = readFile(text);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), stored.begin() + 128));
    const size_t copies[] = {0, 128, 832, 1344, 2048, 2176};
    for (int i = 0; i <= format2::kLeadCopy; ++i) {
        const size_t at = i == format2::kLeadCopy ? 0 : 203 + copies[i];
        const format2::RecordRead rec = format2::readRecord(std::span(stored).subspan(at, format2::kRecordSize));
        ASSERT_EQ(rec.state, RecordState::Valid) << i;
        EXPECT_EQ(rec.copy, i);
        EXPECT_EQ(rec.corrected, 0);
        EXPECT_EQ(rec.header.length, 75u);
        EXPECT_EQ(rec.header.sectorLog, 6);
        EXPECT_EQ(rec.header.form, format2::Form::Container);
        EXPECT_EQ(rec.header.params.firstRoot, 1);
    }
    // Parity sector p (slice 9 + p) of the one column at R + 384 + 576 + 64 p.
    EXPECT_EQ(format2::Layout(format2::readRecord(std::span(stored).first(format2::kRecordSize)).header).parityOffset(), 960u);
}

// The stored version-3 example (docs/container-format.md): written again
// byte for byte, and laid out as the document says.
TEST(Format2Stored, TheVersion3ExampleDecodesReencodesAndHasTheDocumentedLayout)
{
    ScratchDir dir;
    const std::string box = std::string(RVKEC_TOOL_DATA) + "/format2-v3-example.rvk";
    const std::string text = std::string(RVKEC_TOOL_DATA) + "/example.txt";
    const ToolRun r = runTool({"decode", box, dir.file("out")});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(readFile(dir.file("out")), readFile(text));
    const ToolRun e = runTool({"encode", "-q", "--code", "15,9", "--first-root", "1", text, dir.file("re.rvk")});
    ASSERT_EQ(e.status, kExitOk) << e.err;
    const Bytes stored = readFile(box);
    EXPECT_EQ(readFile(dir.file("re.rvk")), stored);
    // The leading copy's block (128 bytes: Z = 64), the text at 128, zeros
    // to 256, R at 256 with |R| = 1536: copies at R + 0, 128, 512, 896, 1280,
    // 1408, table sectors at R + 256, 384, 640, 768, 1024, 1152, parity
    // sectors at R + 320, 448, 704, 832, 1088, 1216.
    ASSERT_EQ(stored.size(), 1792u);
    const Bytes original = readFile(text);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), stored.begin() + 128));
    EXPECT_TRUE(std::all_of(stored.begin() + 203, stored.begin() + 256, [](uint8_t b) { return b == 0; }));
    const size_t base = 256;
    const size_t copies[] = {0, 128, 512, 896, 1280, 1408};
    for (int i = 0; i <= format2::kLeadCopy; ++i) {
        const size_t at = i == format2::kLeadCopy ? 0 : base + copies[i];
        const format2::RecordRead rec = format2::readRecord(std::span(stored).subspan(at, format2::kRecordSize));
        ASSERT_EQ(rec.state, RecordState::Valid) << i;
        EXPECT_EQ(rec.copy, i);
        EXPECT_EQ(rec.header.version, 3);
        EXPECT_EQ(rec.header.length, 75u);
        EXPECT_EQ(rec.header.sectorLog, 6);
        EXPECT_EQ(rec.header.form, format2::Form::Container);
    }
    const format2::Layout lay(format2::readRecord(std::span(stored).first(format2::kRecordSize)).header);
    const uint64_t table[] = {256, 384, 640, 768, 1024, 1152}, parity[] = {320, 448, 704, 832, 1088, 1216};
    ASSERT_EQ(lay.tableSectors(), 6u); // one group of RS(6, 2): 64 entry bytes in two sectors of 56
    ASSERT_EQ(lay.groupData(), 2u);
    for (uint64_t i = 0; i < 6; ++i) {
        EXPECT_EQ(lay.tableSectorOffset(i), table[i]);
        EXPECT_EQ(lay.paritySectorOffset(i), parity[i]);
        const uint8_t* sector = stored.data() + base + table[i];
        EXPECT_EQ(get64(sector + 56), Crc64::of(sector, 56)) << "table sector " << i;
    }
    // The table sectors carrying the entries: the first 56 bytes, then the
    // second's 8 and zeros.
    const Bytes entries(stored.begin() + static_cast<long>(base + 256), stored.begin() + static_cast<long>(base + 256 + 56));
    Bytes both(entries);
    both.insert(both.end(), stored.begin() + static_cast<long>(base + 384), stored.begin() + static_cast<long>(base + 392));
    EXPECT_EQ(Crc64::of(both.data(), both.size()), lay.header().tableChecksum);
    EXPECT_TRUE(std::all_of(stored.begin() + static_cast<long>(base + 392), stored.begin() + static_cast<long>(base + 440),
                            [](uint8_t b) { return b == 0; }));
}

// ---- the commands ------------------------------------------------------------------

TEST_F(Format2, ContainerIsAHeaderCopyTheOriginalAndItsRecoveryData)
{
    const Bytes original = randomBytes(200000, 5);
    writeFile(file, original);
    ASSERT_EQ(runTool({"encode", "-q", file, box}).status, kExitOk);
    ASSERT_EQ(runTool({"protect", "-q", file}).status, kExitOk);
    const Bytes c = readFile(box), r = readFile(rvk);
    const format2::Layout lay = containerLayout(c);
    // The leading copy's block of whole sectors, the original from there,
    // zeros up to the next sector boundary, then R.
    ASSERT_EQ(lay.originalOffset(), std::max<uint64_t>(lay.sector(), format2::kRecordSize));
    ASSERT_EQ(lay.containerRecoveryOffset(), lay.originalOffset() + lay.dataSectors() * lay.sector());
    ASSERT_EQ(c.size(), lay.containerRecoveryOffset() + r.size());
    EXPECT_EQ(format2::readRecord(std::span(c).first(format2::kRecordSize)).copy, format2::kLeadCopy);
    EXPECT_TRUE(std::all_of(c.begin() + static_cast<long>(format2::kRecordSize),
                            c.begin() + static_cast<long>(lay.originalOffset()), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(original.begin(), original.end(), c.begin() + static_cast<long>(lay.originalOffset())));
    EXPECT_TRUE(std::all_of(c.begin() + static_cast<long>(lay.originalOffset() + original.size()),
                            c.begin() + static_cast<long>(lay.containerRecoveryOffset()), [](uint8_t b) { return b == 0; }));
    // The same recovery data but for the form byte (and the records' checks).
    size_t differ = 0;
    for (size_t i = 0; i < r.size(); ++i) differ += c[lay.containerRecoveryOffset() + i] != r[i];
    EXPECT_LE(differ, format2::kCopies * format2::kRecordSize);
}

// One lost disk block of Z bytes (4 KiB for a file of 20 MB), anywhere on
// a boundary of Z in a container or in recovery data alone, is one damaged
// sector: of the original, of the parity, or of the table, never two.
TEST_F(Format2, ALostDiskBlockIsOneSector)
{
    const Bytes original = randomBytes(20000000, 13);
    writeFile(file, original);
    ASSERT_EQ(runTool({"encode", "-q", file, box}).status, kExitOk);
    ASSERT_EQ(runTool({"protect", "-q", file}).status, kExitOk);
    const Bytes container = readFile(box), recovery = readFile(rvk);
    const format2::Layout lay = containerLayout(container);
    ASSERT_EQ(lay.sector(), 4096u);
    const uint64_t base = lay.containerRecoveryOffset();
    struct Case {
        const char* name;
        bool detached;
        uint64_t at; // in the container, or in the recovery data
        const char* line; // what the report says of it
    };
    const uint64_t lastData = lay.originalOffset() + (lay.dataSectors() - 1) * 4096;
    const Case cases[] = {
        {"the container's first data sector", false, lay.originalOffset(),
         "data sectors         4883: 4882 intact, 1 damaged"},
        {"the container's last data sector, a short one", false, lastData,
         "data sectors         4883: 4882 intact, 1 damaged"},
        {"a parity sector of the container", false, base + lay.paritySectorOffset(100),
         "parity sectors       704: 703 intact, 1 damaged"},
        {"a table sector of the container", false, base + lay.tableSectorOffset(3), "sector table         "},
        {"a parity sector of the recovery data", true, lay.paritySectorOffset(703),
         "parity sectors       704: 703 intact, 1 damaged"},
        {"a table sector of the recovery data", true, lay.tableSectorOffset(0), "sector table         "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.at % 4096, 0u);
        Bytes damaged = c.detached ? recovery : container;
        std::fill_n(damaged.begin() + static_cast<long>(c.at),
                    std::min<size_t>(4096, damaged.size() - static_cast<size_t>(c.at)), uint8_t{0});
        writeFile(c.detached ? rvk : box, damaged);
        const ToolRun v = runTool({"verify", c.detached ? rvk : box});
        EXPECT_EQ(v.status, kExitRepairable) << v.out;
        EXPECT_NE(v.out.find(c.line), std::string::npos) << v.out;
        const format2::Layout mine(format2::readRecord(std::span(damaged).last(format2::kRecordSize)).header);
        const std::string table = std::to_string(mine.tableSectors());
        const bool tableHit = std::string(c.line) == "sector table         ";
        EXPECT_NE(v.out.find("sector table         " + (tableHit ? std::to_string(mine.tableSectors() - 1) : table) +
                             " of " + table + " table sectors intact"),
                  std::string::npos)
            << v.out;
        writeFile(c.detached ? rvk : box, c.detached ? recovery : container);
    }
}

TEST_F(Format2, RedundancyAndSizesRoundTrip)
{
    struct Case {
        std::vector<std::string> options;
        size_t size;
    };
    const std::vector<Case> cases = {
        {{}, 0},
        {{}, 1},
        {{}, 4096 * 223},
        {{"-r", "5%"}, 500001},
        {{"-r", "50%"}, 300000},
        {{"--code", "15,9", "--first-root", "1"}, 5000},
        {{"--code", "64,32", "--field", "0x187", "--sector-size", "64"}, 100000},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const auto& o : c.options) label += o + " ";
        SCOPED_TRACE(label + std::to_string(c.size));
        const Bytes original = randomBytes(c.size, c.size + 1);
        writeFile(file, original);
        std::string opts;
        for (const auto& o : c.options) opts += ' ' + q(o);
        const ToolRun e = runScript("\"$RVKEC\" encode --force" + opts + " " + q(file) + " " + q(box));
        ASSERT_EQ(e.status, kExitOk) << e.err;
        EXPECT_NE(e.out.find("survives"), std::string::npos) << e.out;
        EXPECT_TRUE(e.err.empty()) << "no progress bar without a terminal";
        const ToolRun d = runTool({"decode", "--force", box, out});
        ASSERT_EQ(d.status, kExitOk) << d.out << d.err;
        EXPECT_EQ(readFile(out), original);
        std::filesystem::remove(rvk);
        ASSERT_EQ(runScript("\"$RVKEC\" protect -q" + opts + " " + q(file)).status, kExitOk);
        EXPECT_EQ(runTool({"verify", "-q", rvk}).status, kExitOk);
        EXPECT_EQ(runTool({"repair", "-q", rvk}).status, kExitOk);
        EXPECT_FALSE(std::filesystem::exists(file + ".damaged")) << "an intact file is left alone";
    }
}

TEST_F(Format2, RepairKeepsTheDamagedCopyUnderAFreeName)
{
    const Bytes original = randomBytes(300000, 6);
    writeFile(file, original);
    ASSERT_EQ(runTool({"protect", "-q", file}).status, kExitOk);
    writeFile(file + ".damaged", {1, 2, 3});
    Bytes d = original;
    burst(d, 1000, 5000, 1);
    writeFile(file, d);
    const ToolRun r = runTool({"repair", rvk});
    ASSERT_EQ(r.status, kExitOk) << r.out << r.err;
    EXPECT_EQ(readFile(file), original);
    EXPECT_EQ(readFile(file + ".damaged"), (Bytes{1, 2, 3}));
    EXPECT_EQ(readFile(file + ".damaged.1"), d);
    EXPECT_NE(r.out.find("kept as " + file + ".damaged.1"), std::string::npos) << r.out;
    writeFile(file, d);
    ASSERT_EQ(runTool({"repair", "--no-backup", rvk}).status, kExitOk);
    EXPECT_FALSE(std::filesystem::exists(file + ".damaged.2"));
    EXPECT_EQ(readFile(file), original);
    // A file that is gone is rebuilt when the code can (a small one here:
    // all of its slices are within the parity's reach).
    const Bytes small = randomBytes(2000, 7);
    writeFile(file, small);
    std::filesystem::remove(rvk);
    ASSERT_EQ(runTool({"protect", "-q", file}).status, kExitOk);
    std::filesystem::remove(file);
    const ToolRun gone = runTool({"repair", rvk});
    EXPECT_EQ(gone.status, kExitOk) << gone.out;
    EXPECT_EQ(readFile(file), small);
}

TEST_F(Format2, RefusalsAndErrors)
{
    writeFile(file, randomBytes(10000, 8));
    ASSERT_EQ(runTool({"protect", "-q", file}).status, kExitOk);
    const Bytes first = readFile(rvk);
    const ToolRun again = runTool({"protect", file});
    EXPECT_EQ(again.status, kExitError);
    EXPECT_NE(again.err.find("--force replaces it"), std::string::npos) << again.err;
    EXPECT_EQ(readFile(rvk), first);
    EXPECT_EQ(runTool({"protect", "-q", "--force", file}).status, kExitOk);
    ASSERT_EQ(runTool({"encode", "-q", file, box}).status, kExitOk);
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"decode", rvk, out}, "use rvkec repair"},
        {{"repair", box, file}, "is a container"},
        {{"repair", dir.file("x.bin")}, "does not end in .rvk"},
        {{"verify", box, file}, "takes no FILE"},
        {{"encode", "--format", "2", "--depth", "8", file, out}, "--depth is an option of --format 1"},
        {{"encode", "--code", "255,223", "-r", "14%", file, out}, "not both"},
        {{"encode", "-r", "0.3%", file, out}, "a percentage from"},
        {{"encode", "-r", "x", file, out}, "a percentage such as"},
        {{"protect", "--sector-size", "1000", file}, "a power of two"},
    };
    for (const auto& [args, message] : cases) {
        std::string script = "\"$RVKEC\"";
        for (const auto& a : args) script += ' ' + q(a);
        const ToolRun r = runScript(script);
        EXPECT_EQ(r.status, kExitError) << script;
        EXPECT_NE(r.err.find(message), std::string::npos) << script << "\n" << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(Format2, StreamsAndThreads)
{
    const Bytes original = randomBytes(700000, 9);
    writeFile(file, original);
    ASSERT_EQ(runTool({"encode", "-q", "-j", "1", file, box}).status, kExitOk);
    const Bytes reference = readFile(box);
    const std::string piped = dir.file("piped");
    ASSERT_EQ(runScript("cat " + q(file) + " | \"$RVKEC\" encode -q -j 5 - - | cat > " + q(piped) +
                        "; exit ${PIPESTATUS[1]}")
                  .status,
              kExitOk);
    EXPECT_EQ(readFile(piped), reference);
    Bytes damaged = reference;
    scatter(damaged, 3e-3, 10);
    burst(damaged, 100000, 30000, 11);
    writeFile(box, damaged);
    const ToolRun one = runTool({"decode", "-j", "1", box, out});
    ASSERT_EQ(one.status, kExitOk) << one.out;
    EXPECT_EQ(readFile(out), original);
    const ToolRun many = runScript("cat " + q(box) + " | \"$RVKEC\" decode -j 7 - - > " + q(piped));
    EXPECT_EQ(many.status, kExitOk) << many.err;
    EXPECT_EQ(readFile(piped), original);
    // The report went to stderr, and says the same as on one thread.
    EXPECT_EQ(many.err.substr(many.err.find('\n')), one.out.substr(one.out.find('\n')));
    // A stream is read to the container's end and no further.
    const ToolRun endless = runScript("cat " + q(box) + " /dev/zero | timeout 20 \"$RVKEC\" decode - - > " + q(piped) +
                                      "; exit ${PIPESTATUS[1]}");
    EXPECT_EQ(endless.status, kExitOk) << endless.err;
    EXPECT_EQ(readFile(piped), original);
    // Beyond repair on a pipe: nothing goes out.
    burst(damaged, 0, 300000, 12);
    writeFile(box, damaged);
    const ToolRun refused = runScript("\"$RVKEC\" decode " + q(box) + " - > " + q(piped));
    EXPECT_EQ(refused.status, kExitDamaged);
    EXPECT_TRUE(readFile(piped).empty());
}

// ---- forged and disagreeing headers ---------------------------------------------------

// Each header copy of the recovery data at `base` in `file` (and a
// container's leading copy) re-sealed (valid CRC and code) with `edit`
// applied, where `which` says so.
Bytes reseal(Bytes file, uint64_t base, const std::function<void(format2::Header&)>& edit,
             const std::function<bool(int)>& which = [](int) { return true; })
{
    const format2::Header h = format2::readRecord(std::span(file).subspan(base, format2::kRecordSize)).header;
    const format2::Layout lay(h);
    for (int i = 0; i <= format2::kLeadCopy; ++i) {
        if (!which(i) || (i == format2::kLeadCopy && h.form != format2::Form::Container)) continue;
        format2::Header forged = h;
        edit(forged);
        const auto rec = format2::writeRecord(forged, i);
        const uint64_t at = i == format2::kLeadCopy ? 0 : base + lay.copyOffset(i);
        std::copy(rec.begin(), rec.end(), file.begin() + static_cast<long>(at));
    }
    return file;
}

// Why version 3's table is lost: too few table sectors left in a group, or
// sectors intact that do not hold the entries the header vouches for (a
// header forged, or another file's). Either way the data are read without
// the table, never with a wrong one.
TEST_F(Format2, TheReportSaysWhyTheTableIsLost)
{
    const Bytes original = randomBytes(200000, 21);
    writeFile(file, original);
    ASSERT_EQ(runTool({"protect", "-q", file}).status, kExitOk);
    const Bytes recovery = readFile(rvk);
    const format2::Layout lay = recoveryLayout(recovery);
    ASSERT_EQ(lay.tableSectors(), 6u); // one group of RS(6, 2)
    struct Case {
        const char* name;
        std::function<Bytes()> damaged;
        const char* line;
    };
    const Case cases[] = {
        {"five of the six table sectors zeroed",
         [&] {
             Bytes r = recovery;
             for (uint64_t e = 0; e < 5; ++e)
                 std::fill_n(r.begin() + static_cast<long>(lay.tableSectorOffset(e)), lay.sector(), uint8_t{0});
             return r;
         },
         "sector table         lost (1 of 6 table sectors intact, too few in a group): decoded without it"},
        {"the header's entries checksum another's in every copy",
         [&] { return reseal(recovery, 0, [](format2::Header& h) { h.tableChecksum ^= 1; }); },
         "sector table         lost (6 of 6 table sectors intact, but not the header's entries): decoded without it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(rvk, c.damaged());
        const ToolRun v = runTool({"verify", rvk});
        EXPECT_NE(v.status, kExitOk);
        EXPECT_NE(v.out.find(c.line), std::string::npos) << v.out;
        EXPECT_NE(v.out.find("unchecked (no table)"), std::string::npos) << v.out;
    }
}

// The first `size` bytes of a file, and the bytes it takes on the disk.
std::pair<Bytes, uint64_t> headAndUsage(const std::string& path, size_t size)
{
    Bytes b(size);
    std::ifstream f(path, std::ios::binary);
    f.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(size));
    b.resize(static_cast<size_t>(f.gcount()));
    struct stat st {};
    const uint64_t used = ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : UINT64_MAX;
    return {b, used};
}

// Headers claiming an original far larger than the files hold are refused
// at once: memory never follows the claimed size. With --force the bytes
// there are written and nothing more (the report says how many are left
// out), and the output is listed damaged whole. The program runs under a limit of its address space (not under
// the sanitizers, which reserve more than that for themselves) and a
// generous timeout.
TEST_F(Format2, AHeaderClaimingMoreThanTheFilesHoldIsRefusedWithoutAllocatingForIt)
{
    const Bytes original = randomBytes(100000, 41);
    writeFile(file, original);
    ASSERT_EQ(runTool({"encode", "-q", file, box}).status, kExitOk);
    ASSERT_EQ(runTool({"protect", "-q", file}).status, kExitOk);
    const Bytes container = readFile(box), recovery = readFile(rvk);
    const std::string limit = kSanitized ? "" : "ulimit -v 1000000\n";
    for (const uint64_t length : {uint64_t{10000000000}, uint64_t{1} << 40, uint64_t{1000000000000}, uint64_t{1} << 59}) {
        for (const bool detached : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (detached ? " beside the file" : " in a container"));
            const auto edit = [&](format2::Header& h) { h.length = length; };
            writeFile(detached ? rvk : box, detached ? reseal(recovery, 0, edit) : reseal(container, containerLayout(container).containerRecoveryOffset(), edit));
            std::filesystem::remove(out);
            const std::string command = detached ? "repair " + q(rvk) : "decode " + q(box) + " " + q(out);
            const ToolRun r = runScript(limit + "timeout 120 \"$RVKEC\" " + command);
            EXPECT_EQ(r.status, kExitDamaged) << r.out << r.err;
            EXPECT_NE(r.out.find("beyond any repair"), std::string::npos) << r.out;
            EXPECT_FALSE(std::filesystem::exists(out));
            EXPECT_EQ(readFile(file), original);
            const ToolRun v = runScript(limit + "timeout 120 \"$RVKEC\" verify -q " + q(detached ? rvk : box));
            EXPECT_EQ(v.status, kExitDamaged) << v.err;
            // (2^59 bytes are more than most file systems hold in one file.)
            if (length > uint64_t{1} << 40) continue;
            const std::string forcedCommand =
                detached ? "repair --force --no-backup " + q(rvk) : "decode --force " + q(box) + " " + q(out);
            const ToolRun f = runScript(limit + "timeout 120 \"$RVKEC\" " + forcedCommand);
            EXPECT_EQ(f.status, kExitDamaged) << f.out << f.err;
            EXPECT_NE(f.out.find("    bytes 0-" + std::to_string(length - 1) + "\n"), std::string::npos) << f.out;
            const std::string written = detached ? file : out;
            // Only the bytes that are there: nothing backs the rest, so
            // nothing of it is written (not even a hole), and the report
            // says how much is left out.
            const uint64_t found = detached ? original.size() : container.size() - containerLayout(container).originalOffset();
            EXPECT_EQ(std::filesystem::file_size(written), found);
            EXPECT_NE(f.out.find("the original's last " + std::to_string(length - found) + " bytes (from byte " +
                                 std::to_string(found) + "): nothing in the files backs them"),
                      std::string::npos)
                << f.out;
            const auto [head, used] = headAndUsage(written, original.size());
            EXPECT_EQ(head, original) << "the bytes that are there come first";
            EXPECT_LT(used, uint64_t{64} << 20);
            std::filesystem::remove(out);
            writeFile(file, original);
        }
    }
}

// The header that the most copies at their places hold wins: one forged
// copy (claiming one byte more) outweighs none of the five others, wherever
// it sits; with the slots at the end gone, a search weighs them alike.
TEST_F(Format2, TheHeaderMostCopiesHoldWins)
{
    const Bytes original = randomBytes(100000, 42);
    writeFile(file, original);
    ASSERT_EQ(runTool({"encode", "-q", file, box}).status, kExitOk);
    const Bytes container = readFile(box);
    const auto longer = [](format2::Header& h) { h.length += 1; };
    struct Case {
        const char* what;
        Bytes file;
    };
    std::vector<Case> cases;
    const uint64_t base = containerLayout(container).containerRecoveryOffset();
    for (int forged : {0, 4, 5, format2::kLeadCopy})
        cases.push_back({"copy forged", reseal(container, base, longer, [=](int i) { return i == forged; })});
    Bytes junk = reseal(container, base, longer, [](int i) { return i == 3; });
    junk.resize(junk.size() + 1000, 0x2C); // the slots at the end hold no copy: searched
    cases.push_back({"copy 3 forged, junk appended", junk});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(box, c.file);
        std::filesystem::remove(out);
        const ToolRun r = runTool({"decode", box, out});
        EXPECT_EQ(r.status, kExitOk) << r.out << r.err;
        EXPECT_EQ(readFile(out), original);
    }
}

// ---- reports and links ------------------------------------------------------------------

TEST_F(Format2, ReportsOfAMissingFileAndAnEmptyOriginal)
{
    writeFile(file, randomBytes(300000, 43));
    ASSERT_EQ(runTool({"protect", "-q", file}).status, kExitOk);
    std::filesystem::remove(file);
    const ToolRun v = runTool({"verify", rvk});
    EXPECT_EQ(v.status, kExitDamaged);
    EXPECT_NE(v.out.find("missing (" + file + " does not exist)"), std::string::npos) << v.out;
    EXPECT_EQ(v.out.find("0 bytes ("), std::string::npos) << v.out;
    writeFile(file, {});
    const ToolRun e = runTool({"encode", file, box});
    ASSERT_EQ(e.status, kExitOk) << e.err;
    EXPECT_EQ(e.out.find("up to 0 bytes"), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("the original is empty"), std::string::npos) << e.out;
}

// repair through a symbolic link restores the file it leads to and keeps
// the damaged copy of that file beside it; the link stays.
TEST_F(Format2, RepairThroughASymbolicLinkRestoresItsTarget)
{
    const Bytes original = randomBytes(200000, 44);
    const std::string target = dir.file("target");
    writeFile(target, original);
    std::filesystem::create_symlink("target", file);
    ASSERT_EQ(runTool({"protect", "-q", file}).status, kExitOk);
    Bytes d = original;
    burst(d, 5000, 300, 45);
    writeFile(target, d);
    const ToolRun r = runTool({"repair", rvk});
    ASSERT_EQ(r.status, kExitOk) << r.out << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(readFile(target), original);
    EXPECT_EQ(readFile(target + ".damaged"), d);
    EXPECT_FALSE(std::filesystem::exists(file + ".damaged"));
    EXPECT_NE(r.out.find("kept as " + std::filesystem::canonical(target).string() + ".damaged"), std::string::npos)
        << r.out;
}

} // namespace
} // namespace rvktool
