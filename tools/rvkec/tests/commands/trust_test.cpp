// SPDX-License-Identifier: MIT
// What verify, repair and decode make of recovery data and containers that
// are not what they claim, through the built program: recovery data made for
// another file, headers that claim far more than the files hold, files the
// repair cannot see whole (other hard links), and one exit status for each
// situation whatever the command.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "format2/layout.h"
#include "format2/records.h"
#include "support/run_tool.h"

namespace rvktool {
namespace {

constexpr int kExitOk = 0, kExitDamaged = 1, kExitError = 2, kExitRepairable = 3;
using Bytes = std::vector<uint8_t>;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

ino_t inodeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Random bytes over [at, at + size) of b.
void scramble(Bytes& b, uint64_t at, uint64_t size, uint64_t seed)
{
    const Bytes junk = randomBytes(static_cast<size_t>(size), seed);
    for (uint64_t i = 0; i < size && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(junk[i] ^ 0x5A);
}

// The layout of the recovery data that starts at `base` of `file`.
format2::Layout layoutAt(const Bytes& file, size_t base)
{
    return format2::Layout(format2::readRecord(std::span(file).subspan(base, format2::kRecordSize)).header);
}

// Each header copy of format-2 recovery data starting at `base` damaged
// beyond its code's reach (40 bytes of each; a container's leading copy too).
void breakHeaders(Bytes& b, size_t base, bool container)
{
    const format2::Layout lay = layoutAt(b, base);
    for (int i = 0; i < format2::kCopies; ++i) scramble(b, base + lay.copyOffset(i) + 20, 40, 100 + i);
    if (container) scramble(b, 20, 40, 99);
}

// Recovery data for another file beside FILE: refused by verify and repair,
// FILE left as it is; while FILE's own damage, however much of FILE it
// covers, is still repaired.
TEST(Trust, RecoveryDataForAnotherFileIsNeverTakenAsARepair)
{
    ScratchDir dir;
    const std::string file = dir.file("notes.txt"), rvk = file + ".rvk";
    // 1000 bytes: 16 sectors of 64 bytes in one column, which the 32
    // parity sectors restore all of.
    const Bytes original = randomBytes(1000, 1);
    writeFile(file, original);
    ASSERT_EQ(runTool({"protect", "-q", file}).status, kExitOk);

    Bytes everySector = original; // one wrong byte in every sector
    for (size_t i = 0; i < everySector.size(); i += 64) everySector[i + 7] ^= 0x41;
    struct Row {
        const char* what;
        Bytes content;
        int verify;      // verify's status
        int repair;      // repair's
        bool foreign;    // reported as another file's
        Bytes afterRepair;
    };
    const Bytes other = randomBytes(1000, 2), larger = randomBytes(100000, 3);
    const std::vector<Row> rows = {
        {"another file, the same size", other, kExitDamaged, kExitDamaged, true, other},
        {"another, larger file", larger, kExitDamaged, kExitDamaged, true, larger},
        {"FILE zeroed", Bytes(1000, 0), kExitRepairable, kExitOk, false, original},
        {"FILE filled with one byte", Bytes(1000, 0xA5), kExitRepairable, kExitOk, false, original},
        {"an error in every sector of FILE", everySector, kExitRepairable, kExitOk, false, original},
        {"FILE itself", original, kExitOk, kExitOk, false, original},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        writeFile(file, row.content);
        std::filesystem::remove(file + ".damaged");
        const ToolRun v = runTool({"verify", rvk});
        EXPECT_EQ(v.status, row.verify);
        const std::string line = rvk + " does not belong to " + file + ": 0 of 16 sectors match";
        EXPECT_EQ(has(v.out, line), row.foreign) << v.out;
        const ToolRun j = runTool({"verify", "--json", "-q", rvk});
        EXPECT_TRUE(has(j.out, row.foreign ? "\"foreign\":true" : "\"foreign\":false")) << j.out;
        const ToolRun r = runTool({"repair", rvk});
        EXPECT_EQ(r.status, row.repair);
        EXPECT_EQ(has(r.out, line), row.foreign) << r.out;
        EXPECT_EQ(readFile(file), row.afterRepair);
        EXPECT_EQ(std::filesystem::exists(file + ".damaged"), row.content != original && !row.foreign);
    }
    // --force writes the file the recovery data was made for, the one
    // written kept as the damaged copy, and still says whose it is.
    writeFile(file, other);
    const ToolRun forced = runTool({"repair", "--force", rvk});
    EXPECT_EQ(forced.status, kExitDamaged);
    EXPECT_TRUE(has(forced.out, "does not belong")) << forced.out;
    EXPECT_EQ(readFile(file), original);
    EXPECT_EQ(readFile(file + ".damaged"), other);
}

// A file of one sector or two fails every sector's checksum when bytes are
// inserted into it or deleted from it; the bytes are still its own, shifted,
// and it is repaired, not refused as another file's.
TEST(Trust, ASmallFileWithBytesInsertedOrDeletedIsStillItsOwn)
{
    ScratchDir dir;
    const std::string file = dir.file("tiny"), rvk = file + ".rvk";
    struct Row {
        const char* what;
        size_t size, at;
        int change; // bytes inserted (> 0) or deleted (< 0) at `at`
    };
    const std::vector<Row> rows = {
        {"one sector, 5 bytes inserted", 40, 10, 5},
        {"one sector, 7 bytes deleted", 60, 3, -7},
        {"two sectors, 3 bytes inserted at the start", 100, 0, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Bytes original = randomBytes(row.size, 21);
        writeFile(file, original);
        std::filesystem::remove(file + ".damaged");
        ASSERT_EQ(runTool({"protect", "-q", "--force", file}).status, kExitOk);
        Bytes shifted = original;
        if (row.change > 0) {
            const Bytes extra = randomBytes(static_cast<size_t>(row.change), 22);
            shifted.insert(shifted.begin() + static_cast<ptrdiff_t>(row.at), extra.begin(), extra.end());
        } else {
            shifted.erase(shifted.begin() + static_cast<ptrdiff_t>(row.at),
                          shifted.begin() + static_cast<ptrdiff_t>(row.at) - row.change);
        }
        writeFile(file, shifted);
        const ToolRun v = runTool({"verify", rvk});
        EXPECT_EQ(v.status, kExitRepairable) << v.out;
        EXPECT_FALSE(has(v.out, "does not belong")) << v.out;
        EXPECT_EQ(runTool({"repair", rvk}).status, kExitOk);
        EXPECT_EQ(readFile(file), original);
    }
}

// With both copies of the sector table and the parity destroyed, nothing
// checks a sector; but the header's CRC-64 checks the original whole. An
// intact original is then left as it is (no write, no damaged copy) and its
// recovery data written anew, for recovery data beside a file and for a
// container alike.
TEST(Trust, AnIntactOriginalWhoseTablesAndParityAreLostIsLeftAlone)
{
    ScratchDir dir;
    const std::string file = dir.file("data.bin"), rvk = file + ".rvk", box = dir.file("data.box");
    const Bytes original = randomBytes(300000, 7);
    writeFile(file, original);
    ASSERT_EQ(runTool({"protect", "-q", file}).status, kExitOk);
    ASSERT_EQ(runTool({"encode", "-q", file, box}).status, kExitOk);
    const Bytes recovery = readFile(rvk), container = readFile(box);
    struct Row {
        const char* what;
        bool parityToo;
    };
    for (const Row row : {Row{"both tables", false}, Row{"both tables and the parity", true}}) {
        SCOPED_TRACE(row.what);
        const auto destroy = [&](Bytes b, size_t base) {
            const format2::Layout lay = layoutAt(b, base);
            if (lay.metadataCoded()) {
                for (uint64_t e = 0; e < lay.tableSectors(); ++e)
                    scramble(b, base + lay.tableSectorOffset(e), lay.sector(), 1 + e);
            } else {
                scramble(b, base + lay.tableAOffset(), lay.tableCopyBytes(), 1);
                scramble(b, base + lay.tableBOffset(), lay.tableCopyBytes(), 2);
            }
            if (row.parityToo)
                for (uint64_t p = 0; p < lay.paritySectors(); ++p)
                    scramble(b, base + lay.paritySectorOffset(p), lay.sector(), 1000 + p);
            return b;
        };
        writeFile(rvk, destroy(recovery, 0));
        writeFile(box, destroy(container, layoutAt(container, 0).containerRecoveryOffset()));
        const ino_t before = inodeOf(file);
        for (const std::string& read : {rvk, box}) {
            const ToolRun v = runTool({"verify", read});
            EXPECT_EQ(v.status, kExitRepairable) << v.out;
            EXPECT_TRUE(has(v.out, "intact; its recovery data damaged")) << v.out;
            const ToolRun r = runTool({"repair", read});
            EXPECT_EQ(r.status, kExitOk) << r.out;
        }
        EXPECT_EQ(inodeOf(file), before);
        EXPECT_EQ(readFile(file), original);
        EXPECT_EQ(readFile(rvk), recovery);
        EXPECT_EQ(readFile(box), container);
        EXPECT_FALSE(std::filesystem::exists(file + ".damaged"));
        EXPECT_FALSE(std::filesystem::exists(box + ".damaged"));
    }
}

// One situation, one exit status, whichever command reads it.
TEST(Trust, EachSituationHasOneExitStatusAcrossCommands)
{
    ScratchDir dir;
    const std::string file = dir.file("data.bin"), rvk = file + ".rvk", box = dir.file("data.box");
    const std::string out = dir.file("out.bin");
    const Bytes original = randomBytes(200000, 9);
    writeFile(file, original);
    ASSERT_EQ(runTool({"protect", "-q", file}).status, kExitOk);
    ASSERT_EQ(runTool({"encode", "-q", file, box}).status, kExitOk);
    const Bytes recovery = readFile(rvk), container = readFile(box);
    enum class Situation { Intact, Repairable, BeyondRepair, HeaderLost, NotAContainer };
    struct Row {
        const char* what;
        Situation situation;
        int verify, repair, decode; // decode: of the container alone
    };
    const std::vector<Row> rows = {
        {"intact", Situation::Intact, kExitOk, kExitOk, kExitOk},
        {"damage the code restores", Situation::Repairable, kExitRepairable, kExitOk, kExitOk},
        {"damage beyond the code", Situation::BeyondRepair, kExitDamaged, kExitDamaged, kExitDamaged},
        {"every header copy damaged beyond repair", Situation::HeaderLost, kExitDamaged, kExitDamaged, kExitDamaged},
        {"no container at all", Situation::NotAContainer, kExitError, kExitError, kExitError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Bytes f = original, r = recovery, c = container;
        const format2::Layout boxLayout = layoutAt(container, 0);
        const uint64_t at = boxLayout.originalOffset(), rAt = boxLayout.containerRecoveryOffset();
        switch (row.situation) {
        case Situation::Intact: break;
        case Situation::Repairable:
            scramble(f, 1000, 3000, 1);
            scramble(c, at + 1000, 3000, 1);
            break;
        case Situation::BeyondRepair:
            scramble(f, 0, f.size() / 3, 2);
            scramble(c, at, f.size() / 3, 2);
            break;
        case Situation::HeaderLost:
            breakHeaders(r, 0, false);
            breakHeaders(c, rAt, true);
            break;
        case Situation::NotAContainer:
            r = randomBytes(r.size(), 3);
            c = randomBytes(c.size(), 4);
            break;
        }
        for (const bool inContainer : {false, true}) {
            SCOPED_TRACE(inContainer ? "container" : "recovery data beside the file");
            const std::string& read = inContainer ? box : rvk;
            const auto reset = [&] {
                writeFile(file, f);
                writeFile(rvk, r);
                writeFile(box, c);
                std::filesystem::remove(out);
            };
            reset();
            EXPECT_EQ(runTool({"verify", read}).status, row.verify);
            if (inContainer) {
                EXPECT_EQ(runTool({"decode", read, out}).status, row.decode);
            }
            reset();
            EXPECT_EQ(runTool({"repair", read}).status, row.repair);
        }
    }
}

// What one run of the program cost: its CPU time and peak memory, in a
// child held to a CPU limit (a run past it is killed, and shows so).
struct Cost {
    int status = -1;
    double cpuSeconds = 0;
    long peakKiB = 0;
};

Cost measure(const std::vector<std::string>& args, int cpuLimit)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit cpu{static_cast<rlim_t>(cpuLimit), static_cast<rlim_t>(cpuLimit)};
        ::setrlimit(RLIMIT_CPU, &cpu);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv{const_cast<char*>(RVKEC_TOOL_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(RVKEC_TOOL_BINARY, argv.data());
        ::_exit(127);
    }
    Cost c;
    int raw = 0;
    rusage use{};
    if (pid < 0 || ::wait4(pid, &raw, 0, &use) != pid) return c;
    c.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    c.cpuSeconds = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                   static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    c.peakKiB = use.ru_maxrss;
    return c;
}

// A forged header claims a code and sectors that make millions of sectors
// of a few megabytes: RS(255,1) with 64-byte sectors claims 254 parity
// sectors for each data sector. Beside a real FILE, alone (256 bytes of
// recovery data) or with a table copy of junk, it costs what the files
// hold, not what it claims: a run's memory and time stay within those of an
// honest repair of that much input.
TEST(Trust, AForgedHeaderCostsWhatTheFilesHoldNotWhatItClaims)
{
    ScratchDir dir;
    const std::string file = dir.file("big.bin"), rvk = file + ".rvk";
    constexpr size_t kSize = 2 << 20;
    writeFile(file, randomBytes(kSize, 11));
    struct Row {
        int n, k, sectorLog;
        bool junkTable; // a table copy A's worth of random bytes after the two header copies
    };
    const std::vector<Row> rows = {
        {255, 1, 6, false}, {255, 1, 6, true}, {255, 2, 6, true}, {255, 1, 12, true},
        {3, 1, 6, true},    {10, 1, 9, true},  {255, 128, 6, true},
    };
    // Generous bounds: an honest repair of these 2 MiB takes well under a
    // second and some 10 to 25 MiB; the forged headers took 34 CPU seconds
    // and 95 MiB for each MiB of FILE. The sanitizers multiply both.
    const double cpuBound = kSanitized ? 40 : 6;
    const long memoryBoundKiB = kSanitized ? 1024 * 1024 : 96 * 1024;
    for (const Row& row : rows) {
        SCOPED_TRACE("RS(" + std::to_string(row.n) + "," + std::to_string(row.k) + "), sectors of " +
                     std::to_string(1 << row.sectorLog) + (row.junkTable ? ", a table of junk" : ", the header alone"));
        format2::Header h;
        h.params = Params{row.n, row.k, 0x11D, 2, 0};
        h.sectorLog = row.sectorLog;
        h.form = format2::Form::Detached;
        h.length = kSize;
        h.checksum = 0x0123456789ABCDEFull;
        const format2::Layout lay(h);
        ASSERT_GT(lay.sectors(), kSize >> row.sectorLog);
        {
            // Freed before the runs: a forked child starts with this
            // process's memory, and its peak would count it.
            Bytes forged;
            for (int copy : {0, 1}) {
                const auto record = format2::writeRecord(h, copy);
                forged.insert(forged.end(), record.begin(), record.end());
            }
            if (row.junkTable) {
                const Bytes junk = randomBytes(static_cast<size_t>(lay.tableCopyBytes()), 12);
                forged.insert(forged.end(), junk.begin(), junk.end());
            }
            writeFile(rvk, forged);
        }
        for (const char* command : {"verify", "repair"}) {
            SCOPED_TRACE(command);
            const Cost c = measure({command, "-q", rvk}, static_cast<int>(cpuBound) + 5);
            EXPECT_EQ(c.status, kExitDamaged);
            EXPECT_LT(c.cpuSeconds, cpuBound);
            EXPECT_LT(c.peakKiB, memoryBoundKiB);
        }
        EXPECT_FALSE(std::filesystem::exists(file + ".damaged"));
    }
}

// decode --force writes what the files back, never what a header alone
// claims: a container of a few hundred bytes whose one header copy claims
// an original of 2^59 bytes gives an output of the bytes found, and the
// report says how many it left out.
TEST(Trust, DecodeForceWritesNoMoreThanTheFilesBack)
{
    ScratchDir dir;
    const std::string box = dir.file("claims.rvk"), out = dir.file("out.bin");
    struct Row {
        uint64_t claimed;  // L in the container's leading header copy
        size_t fileBytes;  // the container's size
    };
    for (const Row row : {Row{uint64_t{1} << 59, 384}, Row{10 << 20, 4096}, Row{1 << 20, 200000}}) {
        SCOPED_TRACE(std::to_string(row.claimed) + " bytes claimed in " + std::to_string(row.fileBytes));
        format2::Header h;
        h.form = format2::Form::Container;
        h.length = row.claimed;
        h.checksum = 1;
        Bytes b = randomBytes(row.fileBytes, 5);
        const auto lead = format2::writeRecord(h, format2::kLeadCopy);
        std::copy(lead.begin(), lead.end(), b.begin());
        writeFile(box, b);
        std::filesystem::remove(out);
        const ToolRun r = runTool({"decode", "--force", box, out});
        EXPECT_EQ(r.status, kExitDamaged) << r.err;
        const uint64_t found = row.fileBytes - format2::kLeadBytes;
        ASSERT_TRUE(std::filesystem::exists(out));
        EXPECT_EQ(std::filesystem::file_size(out), found);
        EXPECT_EQ(readFile(out), Bytes(b.begin() + format2::kLeadBytes, b.end()));
        EXPECT_TRUE(has(r.out + r.err, "the original's last " + std::to_string(row.claimed - found) + " bytes")) << r.out << r.err;
        const ToolRun j = runTool({"verify", "--json", "-q", box});
        EXPECT_TRUE(has(j.out, "\"not_written\":" + std::to_string(row.claimed - found))) << j.out;
    }
}

// A repair writes a new file under FILE's name: other hard links of FILE
// keep the damaged bytes, and the report says so (and --json counts them).
TEST(Trust, ARepairWarnsOfOtherHardLinksThatKeepTheDamage)
{
    ScratchDir dir;
    const std::string file = dir.file("data.bin"), rvk = file + ".rvk", box = dir.file("data.box");
    const std::string link = dir.file("other-name"), boxLink = dir.file("box-name");
    const Bytes original = randomBytes(100000, 13);
    writeFile(file, original);
    ASSERT_EQ(runTool({"protect", "-q", file}).status, kExitOk);
    ASSERT_EQ(runTool({"encode", "-q", file, box}).status, kExitOk);
    struct Row {
        const char* what;
        bool container, linked, backup;
    };
    const std::vector<Row> rows = {
        {"FILE with another link", false, true, true},
        {"FILE with another link, --no-backup", false, true, false},
        {"FILE alone", false, false, true},
        {"a container with another link", true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string& target = row.container ? box : file;
        const std::string& other = row.container ? boxLink : link;
        Bytes damaged = row.container ? readFile(box) : original;
        if (row.container) {
            damaged[128 + 500] ^= 1;
        } else {
            damaged[500] ^= 1;
        }
        std::filesystem::remove(other);
        std::filesystem::remove(target + ".damaged");
        writeFile(target, damaged);
        if (row.linked) std::filesystem::create_hard_link(target, other);
        const std::string options = row.backup ? "" : " --no-backup";
        const std::string read = " " + q(row.container ? box : rvk);
        const ToolRun r = runScript("\"$RVKEC\" repair" + options + read);
        EXPECT_EQ(r.status, kExitOk) << r.out << r.err;
        const std::string warning = "had 1 other hard link, which still names the damaged file";
        EXPECT_EQ(has(r.out, warning), row.linked) << r.out;
        if (row.linked) {
            EXPECT_EQ(readFile(other), damaged) << "the other name keeps the damaged bytes";
        }
        // Again, for the document.
        std::filesystem::remove(other);
        writeFile(target, damaged);
        if (row.linked) std::filesystem::create_hard_link(target, other);
        const ToolRun j = runScript("\"$RVKEC\" repair --json -q" + options + read);
        EXPECT_TRUE(has(j.out, row.linked ? "\"other_links\":1" : "\"other_links\":0")) << j.out;
        std::filesystem::remove(other);
        writeFile(file, original);
    }
}

// Three header copies against three others of another header: the header
// that the file confirms wins (its table decodes, its entries give its
// CRC-64), wherever its copies lie.
TEST(Trust, AHeaderTieIsBrokenByWhatTheFileConfirms)
{
    ScratchDir dir;
    const std::string file = dir.file("data.bin"), rvk = file + ".rvk";
    const Bytes original = randomBytes(150000, 17);
    writeFile(file, original);
    ASSERT_EQ(runTool({"protect", "-q", file}).status, kExitOk);
    const Bytes recovery = readFile(rvk);
    const format2::RecordRead genuine = format2::readRecord(std::span(recovery).subspan(0, format2::kRecordSize));
    const format2::Layout lay(genuine.header);
    struct Row {
        const char* what;
        std::vector<int> forged; // the copies replaced by another header's
    };
    for (const Row& row : {Row{"the trailing three forged", {3, 4, 5}}, Row{"the leading three forged", {0, 1, 2}}}) {
        SCOPED_TRACE(row.what);
        format2::Header other = genuine.header;
        other.checksum ^= 0x8000; // another original's checksum, the same layout
        Bytes r = recovery;
        for (int copy : row.forged) {
            const auto record = format2::writeRecord(other, copy);
            std::copy(record.begin(), record.end(), r.begin() + static_cast<ptrdiff_t>(lay.copyOffset(copy)));
        }
        writeFile(rvk, r);
        const ToolRun v = runTool({"verify", rvk});
        EXPECT_EQ(v.status, kExitRepairable) << v.out;
        EXPECT_TRUE(has(v.out, "intact; its recovery data damaged")) << v.out;
        const ToolRun fixed = runTool({"repair", rvk});
        EXPECT_EQ(fixed.status, kExitOk) << fixed.out;
        EXPECT_EQ(readFile(file), original);
        EXPECT_EQ(readFile(rvk), recovery);
        EXPECT_FALSE(std::filesystem::exists(file + ".damaged"));
    }
}

// Header copies forged to claim another code (RS(255,1): 254 parity sectors
// for each data sector) outvote the genuine ones beside an intact file.
// The file is left alone, and the recovery data is not written anew with
// the forged code, which would cost hundreds of times the file.
TEST(Trust, ARewriteNeverTakesAForgedCodeTheFilesCannotBack)
{
    ScratchDir dir;
    const std::string file = dir.file("data.bin"), rvk = file + ".rvk";
    const Bytes original = randomBytes(3000000, 23);
    writeFile(file, original);
    ASSERT_EQ(runTool({"protect", "-q", file}).status, kExitOk);
    Bytes r = readFile(rvk);
    const format2::RecordRead genuine = format2::readRecord(std::span(r).subspan(0, format2::kRecordSize));
    const format2::Layout lay(genuine.header);
    format2::Header forged = genuine.header;
    forged.params.k = 1;
    for (int copy : {0, 1, 4, 5}) {
        const auto record = format2::writeRecord(forged, copy);
        std::copy(record.begin(), record.end(), r.begin() + static_cast<ptrdiff_t>(lay.copyOffset(copy)));
    }
    writeFile(rvk, r);
    const ToolRun fixed = runTool({"repair", rvk});
    EXPECT_EQ(fixed.status, kExitError) << fixed.out << fixed.err;
    EXPECT_TRUE(has(fixed.err, "not written anew")) << fixed.err;
    EXPECT_EQ(readFile(file), original);
    EXPECT_EQ(readFile(rvk), r);
    EXPECT_FALSE(std::filesystem::exists(file + ".damaged"));
}

} // namespace
} // namespace rvktool
