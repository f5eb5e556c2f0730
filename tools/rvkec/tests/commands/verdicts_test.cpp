// SPDX-License-Identifier: MIT
// The verdicts of verify, decode and repair as a script sees them, through
// the built program: the exit status of each command for intact data, for
// damage the code restores (to the data, or to the recovery data alone),
// for damage beyond it, and for errors; and repair's healing of recovery
// data: an intact file beside damaged recovery data is never written (the
// same inode, no backup) while the recovery data comes back byte for byte
// as protect wrote it, and a container comes back as encode wrote it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "format2/layout.h"
#include "format2/records.h"
#include "support/run_tool.h"

namespace rvktool {
namespace {

// A successful decode or repair exits with 0 even when it had to correct damage. Only verify
// answers 3 here, for damage that could still be put right, while 1 means the damage is beyond the
// recovery data and 2 that the command could not be carried out as asked.
constexpr int kExitOk = 0, kExitDamaged = 1, kExitError = 2, kExitRepairable = 3;
using Bytes = std::vector<uint8_t>;

constexpr size_t kSize = 300000;

// Lets a test see that a file was replaced: a new file renamed over the old one normally has
// another inode even when the bytes are equal. A failed stat gives 0, so two calls on an absent
// path compare equal and the caller also has to check the contents.
ino_t inodeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Random bytes over [at, at + size), clipped to the file.
void overwrite(Bytes& b, size_t at, size_t size, uint64_t seed)
{
    // The seed fixes the junk, so each damage is the same from run to run. Bytes that would fall
    // past the end are dropped and the buffer never grows.
    const Bytes junk = randomBytes(size, seed);
    for (size_t i = 0; i < size && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(junk[i] ^ 0x80);
}

// Each test gets its own scratch directory with one random original and the three forms made from
// it: separate recovery data, a container and a format-1 file. The paths are initialised from dir,
// so dir has to stay declared before them.
struct Verdicts : ::testing::Test {
    ScratchDir dir;
    std::string file = dir.file("data.bin");
    std::string rvk = dir.file("data.bin.rvk");
    std::string box = dir.file("data.box");
    std::string old = dir.file("data.f1");
    std::string out = dir.file("out.bin");
    Bytes original = randomBytes(kSize, 30);
    Bytes recovery, container, format1;

    // Builds the intact files with the program itself and keeps their bytes in memory as the
    // reference. The assertions are fatal, so a failed protect or encode ends the test here
    // instead of producing misleading verdicts later.
    void SetUp() override
    {
        writeFile(file, original);
        ASSERT_EQ(runTool({"protect", "-q", file}).status, kExitOk);
        ASSERT_EQ(runTool({"encode", "-q", file, box}).status, kExitOk);
        ASSERT_EQ(runTool({"encode", "-q", "--format", "1", file, old}).status, kExitOk);
        recovery = readFile(rvk);
        container = readFile(box);
        format1 = readFile(old);
    }
};

// The damage each row makes, to a copy of the intact files.
enum class Damage { None, Data, RecoveryOnly, BeyondRepair };

TEST_F(Verdicts, EachCommandsExitStatusTellsIntactRepairableAndLostApart)
{
    // The original sits at [128, 128 + kSize) in the container and at
    // [kHeaderBytes, ...) in the format-1 file; the recovery data after it.
    const auto damage = [&](Damage d) {
        Bytes f = original, r = recovery, c = container, o = format1;
        switch (d) {
        case Damage::None: break;
        case Damage::Data:
            overwrite(f, 1000, 3000, 1);
            // The same 3000 bytes of the original are hit in both places: offset 1000 in the file
            // is 128 + 1000 = 1128 in the container, and the equal seed gives equal junk.
            overwrite(c, 128 + 1000, 3000, 1);
            overwrite(o, 5000, 40, 2); // a run format 1's interleaving corrects
            break;
        case Damage::RecoveryOnly:
            overwrite(r, r.size() / 2, 4096, 3);
            // Skips the 128 bytes in front and the original, then goes halfway into what remains,
            // so that the original inside the container stays whole.
            overwrite(c, 128 + kSize + (c.size() - 128 - kSize) / 2, 4096, 3);
            overwrite(o, o.size() - 2000, 30, 4);
            break;
        case Damage::BeyondRepair:
            // One third of the original, 100000 bytes from its start, is lost in one piece, which
            // is more than the recovery data can restore.
            overwrite(f, 0, kSize / 3, 5);
            overwrite(c, 128, kSize / 3, 5);
            overwrite(o, 0, o.size() / 3, 6);
            break;
        }
        writeFile(file, f);
        writeFile(rvk, r);
        writeFile(box, c);
        writeFile(old, o);
        // Output and backups of an earlier row are removed so that they cannot influence the next
        // command.
        std::filesystem::remove(out);
        std::filesystem::remove(file + ".damaged");
        std::filesystem::remove(box + ".damaged");
    };
    struct Row {
        Damage damage;
        std::vector<std::string> args;
        int status;
    };
    // The same damage gives different statuses by command: after Data, verify reports 3, whereas
    // decode and repair give 0 because they deliver the restored bytes. The last four rows use
    // intact files, so their error comes from the absent path or the unknown option alone.
    const std::vector<Row> rows = {
        {Damage::None, {"verify", rvk}, kExitOk},
        {Damage::None, {"verify", box}, kExitOk},
        {Damage::None, {"verify", old}, kExitOk},
        {Damage::None, {"decode", box, out}, kExitOk},
        {Damage::None, {"repair", rvk}, kExitOk},
        {Damage::None, {"repair", box}, kExitOk},
        {Damage::Data, {"verify", rvk}, kExitRepairable},
        {Damage::Data, {"verify", box}, kExitRepairable},
        {Damage::Data, {"verify", old}, kExitRepairable},
        {Damage::Data, {"decode", box, out}, kExitOk},
        {Damage::Data, {"decode", old, out}, kExitOk},
        {Damage::Data, {"repair", rvk}, kExitOk},
        {Damage::Data, {"repair", box}, kExitOk},
        {Damage::RecoveryOnly, {"verify", rvk}, kExitRepairable},
        {Damage::RecoveryOnly, {"verify", box}, kExitRepairable},
        {Damage::RecoveryOnly, {"verify", old}, kExitRepairable},
        {Damage::RecoveryOnly, {"decode", box, out}, kExitOk},
        {Damage::RecoveryOnly, {"repair", rvk}, kExitOk},
        {Damage::RecoveryOnly, {"repair", box}, kExitOk},
        {Damage::BeyondRepair, {"verify", rvk}, kExitDamaged},
        {Damage::BeyondRepair, {"verify", box}, kExitDamaged},
        {Damage::BeyondRepair, {"verify", old}, kExitDamaged},
        {Damage::BeyondRepair, {"decode", box, out}, kExitDamaged},
        {Damage::BeyondRepair, {"decode", old, out}, kExitDamaged},
        {Damage::BeyondRepair, {"repair", rvk}, kExitDamaged},
        {Damage::BeyondRepair, {"repair", box}, kExitDamaged},
        {Damage::BeyondRepair, {"repair", "--force", box}, kExitDamaged},
        {Damage::None, {"verify", dir.file("absent.rvk")}, kExitError},
        {Damage::None, {"decode", dir.file("absent"), out}, kExitError},
        {Damage::None, {"repair", dir.file("absent.rvk")}, kExitError},
        {Damage::None, {"verify", "--no-such-option", box}, kExitError},
    };
    for (const Row& row : rows) {
        std::string line;
        for (const auto& a : row.args) line += " " + a;
        // The damage appears in a failure message as its number in the enum, from 0 for None to 3
        // for BeyondRepair.
        SCOPED_TRACE(line + " after damage " + std::to_string(static_cast<int>(row.damage)));
        damage(row.damage);
        // Taken after the damage and before the command, so the comparison below is with the
        // damaged container, not with the intact one.
        const Bytes boxBefore = readFile(box);
        // The command goes through a shell, as a script would call it. The double quotes keep a
        // program path containing spaces in one word.
        std::string script = "\"$RVKEC\"";
        for (const auto& a : row.args) script += ' ' + q(a);
        const ToolRun run = runScript(script);
        EXPECT_EQ(run.status, row.status) << run.out << run.err;
        // verify and decode never touch what they read; a container
        // repair refuses to rebuild around damage, even with --force.
        if (row.args[0] != "repair" || row.damage == Damage::BeyondRepair) {
            EXPECT_EQ(readFile(box), boxBefore);
        }
    }
}

TEST_F(Verdicts, AnIntactFileIsLeftAloneAndItsDamagedRecoveryDataWrittenAnew)
{
    struct Row {
        std::string name;
        std::function<void(Bytes&)> damage;
    };
    const std::vector<Row> rows = {
        {"a sector of parity overwritten", [](Bytes& r) { overwrite(r, r.size() / 2, 4096, 7); }},
        {"the last 10 % cut off", [](Bytes& r) { r.resize(r.size() * 9 / 10); }},
        {"the leading header copies overwritten", [](Bytes& r) { overwrite(r, 0, 256, 8); }},
        {"4 KiB of junk appended", [](Bytes& r) { r.resize(r.size() + 4096, 0x4A); }},
        // Both copies of the sector table gone: the file's sectors cannot be
        // checked one by one, but the file as a whole matches the original's
        // checksum.
        {"both copies of the sector table overwritten",
         [](Bytes& r) {
             // The layout has to be worked out from the header before anything is overwritten. The
             // second overwrite stops two records before the end, so the header copies there stay
             // readable and repair can still tell where the parts lie.
             const format2::Layout lay(format2::readRecord(std::span(r).subspan(0, format2::kRecordSize)).header);
             overwrite(r, lay.tableAOffset(), lay.parityOffset() - lay.tableAOffset(), 9);
             overwrite(r, lay.tableBOffset(), lay.recoveryBytes() - 2 * format2::kRecordSize - lay.tableBOffset(), 19);
         }},
    };
    // Only the recovery data is reset for each row. The file itself is written once, by SetUp, and
    // every row counts on the repairs before it having left it alone.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes r = recovery;
        row.damage(r);
        writeFile(rvk, r);
        // Read before verify as well as repair, so a replacement by either command would show.
        const ino_t inode = inodeOf(file);
        const ToolRun check = runTool({"verify", rvk});
        EXPECT_EQ(check.status, kExitRepairable) << check.out << check.err;
        // The text is matched together with its column spacing, so a change to the layout of the
        // report has to be made here too.
        EXPECT_NE(check.out.find("recovery data        damaged itself; rvkec repair writes it anew"), std::string::npos)
            << check.out;
        const ToolRun fix = runTool({"repair", rvk});
        EXPECT_EQ(fix.status, kExitOk) << fix.out << fix.err;
        EXPECT_NE(fix.out.find(file + " is intact; left as it is"), std::string::npos) << fix.out;
        EXPECT_NE(fix.out.find(rvk + " was damaged itself; written anew"), std::string::npos) << fix.out;
        EXPECT_EQ(inodeOf(file), inode) << "the intact file is not written";
        EXPECT_EQ(readFile(file), original);
        EXPECT_FALSE(std::filesystem::exists(file + ".damaged")) << "no backup of an intact file";
        // Equality with the bytes from SetUp covers the length too: a cut tail has to come back
        // and appended junk has to go.
        EXPECT_EQ(readFile(rvk), recovery) << "the recovery data as protect wrote it";
        EXPECT_EQ(runTool({"verify", "-q", rvk}).status, kExitOk);
    }
}

TEST_F(Verdicts, ADamagedFileAndItsDamagedRecoveryDataAreBothRestored)
{
    Bytes f = original, r = recovery;
    overwrite(f, 5000, 8000, 10);
    overwrite(r, r.size() / 3, 4096, 11);
    writeFile(file, f);
    writeFile(rvk, r);
    const ToolRun fix = runTool({"repair", rvk});
    ASSERT_EQ(fix.status, kExitOk) << fix.out << fix.err;
    EXPECT_EQ(readFile(file), original);
    // The backup holds the file as repair found it, damage included.
    EXPECT_EQ(readFile(file + ".damaged"), f);
    EXPECT_EQ(readFile(rvk), recovery);
    // Beyond repair the recovery data is not touched either.
    overwrite(f, 0, kSize / 2, 12);
    writeFile(file, f);
    // The repair above healed the recovery data on disk, so the damaged copy is put back to see
    // that a failing repair leaves it as it is.
    writeFile(rvk, r);
    EXPECT_EQ(runTool({"repair", "--no-backup", rvk}).status, kExitDamaged);
    EXPECT_EQ(readFile(rvk), r);
    EXPECT_EQ(readFile(file), f);
}

TEST_F(Verdicts, RepairWritesAContainerAnewAsEncodeWroteItDecodeOnlyReports)
{
    const size_t recoveryStart = 128 + kSize;
    struct Row {
        std::string name;
        std::function<void(Bytes&)> damage;
        // Decides whether a backup is expected: damage to parity or header copies alone costs
        // nothing of the original, so no damaged copy is kept.
        bool dataDamaged;
    };
    const std::vector<Row> rows = {
        {"a sector of its parity overwritten",
         [&](Bytes& c) { overwrite(c, recoveryStart + (c.size() - recoveryStart) / 2, 4096, 13); }, false},
        {"its trailing header copies overwritten", [](Bytes& c) { overwrite(c, c.size() - 256, 256, 14); }, false},
        {"its original and its parity damaged",
         [&](Bytes& c) {
             overwrite(c, 128 + 2000, 5000, 15);
             // This lies 9000 bytes into the recovery data, at 300128 + 9000 = 309128, so the
             // original and its parity are both damaged in one container.
             overwrite(c, recoveryStart + 9000, 4096, 16);
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes c = container;
        row.damage(c);
        writeFile(box, c);
        // A backup left by an earlier row would make the check for its absence fail.
        std::filesystem::remove(box + ".damaged");
        // Decode has to run before repair, while the container is still damaged, to show that it
        // restores the output without changing its input.
        const ToolRun dec = runTool({"decode", box, out});
        EXPECT_EQ(dec.status, kExitOk) << dec.out << dec.err;
        EXPECT_EQ(readFile(out), original);
        EXPECT_EQ(readFile(box), c) << "decode only reports";
        std::filesystem::remove(out);
        EXPECT_EQ(runTool({"verify", "-q", box}).status, kExitRepairable);
        const ToolRun fix = runTool({"repair", box});
        EXPECT_EQ(fix.status, kExitOk) << fix.out << fix.err;
        EXPECT_NE(fix.out.find(box + " written anew"), std::string::npos) << fix.out;
        EXPECT_EQ(readFile(box), container) << "the container as encode wrote it";
        EXPECT_EQ(std::filesystem::exists(box + ".damaged"), row.dataDamaged)
            << "the damaged copy is kept when the original itself was damaged";
        if (row.dataDamaged) {
            EXPECT_EQ(readFile(box + ".damaged"), c);
        }
        EXPECT_EQ(runTool({"verify", "-q", box}).status, kExitOk);
    }
    // An intact container is not written.
    const ino_t inode = inodeOf(box);
    const ToolRun again = runTool({"repair", box});
    EXPECT_EQ(again.status, kExitOk);
    EXPECT_NE(again.out.find("is intact; nothing to repair"), std::string::npos) << again.out;
    EXPECT_EQ(inodeOf(box), inode);
    // A container takes no FILE.
    const ToolRun withFile = runTool({"repair", box, file});
    EXPECT_EQ(withFile.status, kExitError);
    EXPECT_NE(withFile.err.find("is a container"), std::string::npos) << withFile.err;
}

} // namespace
} // namespace rvktool
