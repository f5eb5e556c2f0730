// SPDX-License-Identifier: MIT
// The built program against names it must not trust: FIFOs planted where a
// file is expected, links planted at a destination, files replaced while
// they are read or committed, outputs that are the process's own streams,
// names with control bytes, and names too long for a backup suffix.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_tool.h"

namespace rvktool {
namespace {

constexpr int kExitOk = 0, kExitError = 2;

const std::string kData = RVKEC_TOOL_DATA;

bool isLink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The program with these arguments, as a line of bash.
std::string command(const std::vector<std::string>& args)
{
    std::string line = "\"$RVKEC\"";
    for (const auto& a : args) {
        line += ' ';
        line += q(a);
    }
    return line;
}

// A file and its recovery data (FILE.rvk) in dir.
void protectFile(const ScratchDir& dir, const std::string& name, const std::vector<uint8_t>& bytes,
                 const std::string& redundancy = "14%")
{
    writeFile(dir.file(name), bytes);
    const ToolRun r = runTool({"protect", "-q", "-r", redundancy, dir.file(name)});
    ASSERT_EQ(r.status, kExitOk) << r.err;
}

// ---- FIFOs where a file is expected --------------------------------------------

TEST(HostileNames, AFifoWhereAFileIsExpectedIsRefusedWithoutWaiting)
{
    struct Case {
        const char* what;
        const char* fifo; // the name made a FIFO
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"verify of a FIFO recovery file", "x.rvk", {"verify", "x.rvk"}},
        {"verify of a FIFO at the protected file", "x", {"verify", "x.rvk"}},
        {"repair of a FIFO recovery file", "x.rvk", {"repair", "x.rvk"}},
        {"repair of a FIFO at the protected file", "x", {"repair", "x.rvk"}},
        {"protect of a FIFO", "x", {"protect", "--force", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        protectFile(dir, "x", randomBytes(20000, 4));
        ASSERT_EQ(::unlink(dir.file(c.fifo).c_str()), 0);
        ASSERT_EQ(::mkfifo(dir.file(c.fifo).c_str(), 0600), 0);
        const ToolRun r = runScript("cd " + q(dir.path().string()) + " && timeout 20 " + command(c.args));
        EXPECT_EQ(r.status, kExitError) << r.out << r.err; // 124 if it waited
        EXPECT_NE(r.err.find("is a FIFO"), std::string::npos) << r.err;
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"x", "x.rvk"}));
    }
    // A pipe the caller hands over is still read: as "-", as /dev/stdin, as
    // a shell's <(...).
    const std::string box = q(kData + "/format1-example.rvk");
    for (const std::string& script : {"cat " + box + " | \"$RVKEC\" verify -", "cat " + box + " | \"$RVKEC\" verify /dev/stdin",
                                      "\"$RVKEC\" verify <(cat " + box + ")"}) {
        SCOPED_TRACE(script);
        const ToolRun piped = runScript(script);
        EXPECT_EQ(piped.status, kExitOk) << piped.err;
    }
}

// ---- links planted at a destination ---------------------------------------------

// Another user's link at FILE or OUT in a shared folder leads to a file of
// the tool's user: the write is refused (exit 2) and the file it leads to
// is left as it was, with nothing beside it, unless --follow-symlinks. A
// link of the folder's owner counts as another user's too, when that owner
// is not the user running the tool.
TEST(HostileNames, AnotherUsersLinkAtTheDestinationIsNotFollowed)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make (lchown)";
    constexpr uid_t kOther = 4321;
    const std::vector<uint8_t> attackers = randomBytes(30000, 5);
    const std::vector<uint8_t> precious = randomBytes(1000, 6);
    struct Case {
        const char* what;
        std::vector<std::string> args; // "x" is the link
        bool follow;
        bool folderOfTheOther;
        int followed = 0; // the status when the link is followed
    };
    const std::vector<Case> cases = {
        {"repair", {"repair", "x.rvk"}, false, false},
        {"repair in the other user's own folder", {"repair", "x.rvk"}, false, true},
        {"decode", {"decode", kData + "/format1-example.rvk", "x"}, false, false},
        {"encode", {"encode", kData + "/example.txt", "x"}, false, false},
        {"protect's recovery file", {"protect", "--force", "-o", "x", "data"}, false, false},
        // The other user's recovery data is not the victim's: followed, the
        // link leads repair to a file that it refuses to rebuild as another
        // (exit 1, nothing written) unless --force, which writes it (still 1).
        {"repair --follow-symlinks", {"repair", "--follow-symlinks", "x.rvk"}, true, false, -1},
        {"repair --follow-symlinks --force", {"repair", "--follow-symlinks", "--force", "x.rvk"}, true, false, 1},
        // The link followed leads to an existing file: replaced with --force.
        {"decode --follow-symlinks", {"decode", "--follow-symlinks", "--force", kData + "/format1-example.rvk", "x"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir home;
        ScratchDir shared;
        const std::string victim = home.file("victim");
        // The other user's content and its recovery data, then x led to
        // the victim.
        writeFile(shared.file("data"), randomBytes(2000, 7));
        protectFile(shared, "x", attackers, "100%"); // enough to rebuild x from nothing
        ASSERT_EQ(::unlink(shared.file("x").c_str()), 0);
        writeFile(victim, precious);
        ASSERT_EQ(::symlink(victim.c_str(), shared.file("x").c_str()), 0);
        ASSERT_EQ(::lchown(shared.file("x").c_str(), kOther, kOther), 0);
        if (c.folderOfTheOther) {
            ASSERT_EQ(::chown(shared.path().c_str(), kOther, kOther), 0);
        }
        ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
        const ToolRun r = runScript("cd " + q(shared.path().string()) + " && " + command(c.args));
        EXPECT_TRUE(isLink(shared.file("x")));
        if (c.follow && c.followed < 0) {
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_NE(r.out.find("x.rvk does not belong to x"), std::string::npos) << r.out;
            EXPECT_EQ(readFile(victim), precious);
            continue;
        }
        if (c.follow) {
            EXPECT_EQ(r.status, c.followed) << r.out << r.err;
            EXPECT_NE(readFile(victim), precious);
            continue;
        }
        EXPECT_EQ(r.status, kExitError) << r.out << r.err;
        EXPECT_NE(r.err.find("symbolic link owned by another user (uid 4321)"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(victim), precious);
        EXPECT_EQ(home.entries(), std::vector<std::string>{"victim"});
        EXPECT_EQ(shared.entries(), (std::vector<std::string>{"data", "x", "x.rvk"}));
    }
}

// The user's own link at FILE still leads repair to the file behind it (the
// format-2 end-to-end tests show the copy kept beside that file), and root's
// links are followed for every user.
TEST(HostileNames, TheUsersOwnLinkIsFollowed)
{
    const std::vector<uint8_t> original = randomBytes(30000, 8);
    ScratchDir dir;
    writeFile(dir.file("target"), original);
    ASSERT_EQ(::symlink("target", dir.file("x").c_str()), 0);
    ASSERT_EQ(runTool({"protect", "-q", dir.file("x")}).status, kExitOk);
    std::vector<uint8_t> damaged = original;
    for (size_t i = 100; i < 400; ++i) damaged[i] ^= 0x33;
    writeFile(dir.file("target"), damaged);
    const ToolRun r = runTool({"repair", dir.file("x.rvk")});
    EXPECT_EQ(r.status, kExitOk) << r.out << r.err;
    EXPECT_TRUE(isLink(dir.file("x")));
    EXPECT_EQ(readFile(dir.file("target")), original);
    EXPECT_EQ(readFile(dir.file("target.damaged")), damaged);
}

// ---- names too long for a suffix ----------------------------------------------------

// The longest name protect can give recovery data to (251 bytes, and 4 for
// ".rvk") is repaired too: the damaged copy's name is cut to fit, and
// numbered on the next repair.
TEST(HostileNames, ALongNameIsRepairedWithACopyNameThatFits)
{
    const std::string name(251, 'n');
    const std::vector<uint8_t> original = randomBytes(30000, 9);
    ScratchDir dir;
    protectFile(dir, name, original);
    std::vector<std::string> kept;
    for (const std::string& copy : {std::string(247, 'n') + ".damaged", std::string(245, 'n') + ".damaged.1"}) {
        std::vector<uint8_t> damaged = original;
        for (size_t i = 5000; i < 5400; ++i) damaged[i] ^= 0x5A;
        writeFile(dir.file(name), damaged);
        const ToolRun r = runTool({"repair", dir.file(name + ".rvk")});
        ASSERT_EQ(r.status, kExitOk) << r.out << r.err;
        EXPECT_EQ(readFile(dir.file(name)), original);
        EXPECT_EQ(readFile(dir.file(copy)), damaged);
        EXPECT_NE(r.out.find("kept as " + dir.file(copy) + "\n"), std::string::npos) << r.out;
    }
}

// ---- files changed while they are read ---------------------------------------------

// A file written to while protect reads it gets no recovery data, and one
// written to while repair restores it is not replaced (the bytes written
// would be lost): exit 2, nothing written, no damaged copy.
TEST(HostileNames, AFileWrittenToWhileItIsReadIsNeitherProtectedNorReplaced)
{
    struct Case {
        const char* what;
        std::string command, says;
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases = {
        {"protect", "\"$RVKEC\" protect -j 1 f", "f: changed while it was read; no recovery data written", {"f"}},
        // (Seen as the file is opened to be replaced, or at the commit.)
        {"repair", "\"$RVKEC\" repair -j 1 f.rvk", "; not replaced", {"f", "f.rvk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::vector<uint8_t> original = randomBytes(size_t{16} << 20, 11);
        if (c.entries.size() == 2) {
            protectFile(dir, "f", original);
            std::vector<uint8_t> damaged = original;
            for (size_t i = 5000; i < 9000; ++i) damaged[i] ^= 0x5A;
            writeFile(dir.file("f"), damaged);
        } else {
            writeFile(dir.file("f"), original);
        }
        const ToolRun r = runScript("cd " + q(dir.path().string()) + "\n"
                                    "( while :; do printf x >>f; done ) & writer=$!\n" +
                                    c.command + "; status=$?\n"
                                    "kill $writer; wait $writer 2>/dev/null\n"
                                    "exit $status");
        EXPECT_EQ(r.status, kExitError) << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(dir.entries(), c.entries);
        const auto now = readFile(dir.file("f"));
        ASSERT_GT(now.size(), original.size()) << "the writer wrote nothing";
        EXPECT_EQ(std::vector<uint8_t>(now.begin() + static_cast<std::ptrdiff_t>(original.size()), now.end()),
                  std::vector<uint8_t>(now.size() - original.size(), 'x'))
            << "the bytes written were lost";
    }
}

// ---- names that would act on the terminal ------------------------------------------

// A name with an escape sequence and a newline (which would forge a report
// line) is printed quoted by every command, in reports and in errors.
TEST(HostileNames, ANameWithControlBytesIsPrintedQuoted)
{
    const std::string name = "x\x1b]0;owned\x07\n  result               intact";
    // The name with `suffix` as it must be printed.
    const auto shown = [](const std::string& suffix) {
        return "$'x\\e]0;owned\\a\\n  result               intact" + suffix + "'";
    };
    ScratchDir dir;
    writeFile(dir.file(name), randomBytes(20000, 10));
    const ToolRun r = runScript("cd " + q(dir.path().string()) + "\n"
                                "\"$RVKEC\" protect " + q(name) + " || exit\n"
                                "\"$RVKEC\" verify " + q(name + ".rvk") + " || exit\n"
                                "printf 'damage' | dd of=" + q(name) + " bs=1 seek=100 conv=notrunc 2>/dev/null\n"
                                "\"$RVKEC\" repair " + q(name + ".rvk") + " || exit\n"
                                "\"$RVKEC\" encode " + q(name) + " " + q(name + ".c") + " || exit\n"
                                "\"$RVKEC\" decode --force " + q(name + ".c") + " " + q(name) + "\n"
                                "\"$RVKEC\" verify " + q(name + ".missing") + "\n"
                                "mkfifo " + q(name + ".f") + " && \"$RVKEC\" verify " + q(name + ".f") + "\n"
                                "exit 0");
    ASSERT_EQ(r.status, kExitOk) << r.out << r.err;
    const std::string all = r.out + r.err;
    EXPECT_EQ(all.find('\x1b'), std::string::npos) << all;
    EXPECT_EQ(all.find('\x07'), std::string::npos) << all;
    // The only "result" lines are the reports' own: verify's, repair's and
    // decode's.
    size_t lines = 0;
    for (size_t at = all.find("\n  result "); at != std::string::npos; at = all.find("\n  result ", at + 1)) ++lines;
    EXPECT_EQ(lines, 3u) << all;
    for (const std::string& says : std::vector<std::string>{
             shown(".rvk") + ": format 2", "protects             " + shown(""),
             shown("") + " restored", shown(".c") + ": format 2", "kept as " + shown(".damaged"), shown(".missing") + ": No such file",
             shown(".f") + ": is a FIFO"}) {
        EXPECT_NE(all.find(says), std::string::npos) << says << "\n" << all;
    }
}

// ---- outputs that are the process's own streams ---------------------------------

// Naming standard output or error as the destination writes through the
// descriptor the shell opened: `>>` appends, `>` writes from the start.
TEST(OwnStreams, AStreamNamedAsTheOutputIsWrittenThroughItsDescriptor)
{
    const auto text = readFile(kData + "/example.txt");
    const std::string before = "an earlier line\n";
    struct Case {
        const char* what;
        std::string container, dest, redirection;
        bool appends;
    };
    const std::vector<Case> cases = {
        {"/dev/stdout, appended to", "format1-example.rvk", "/dev/stdout", ">>", true},
        {"/dev/stderr, appended to", "format1-example.rvk", "/dev/stderr", "2>>", true},
        {"/proc/self/fd/1, appended to", "format1-example.rvk", "/proc/self/fd/1", ">>", true},
        {"/dev/stdout of format 2, appended to", "format2-example.rvk", "/dev/stdout", ">>", true},
        {"/dev/stdout, truncated", "format1-example.rvk", "/dev/stdout", ">", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string log = dir.file("log.txt");
        writeFile(log, std::vector<uint8_t>(before.begin(), before.end()));
        const ToolRun r = runScript(command({"decode", "-q", kData + "/" + c.container, c.dest}) + " " +
                                    c.redirection + q(log));
        EXPECT_EQ(r.status, kExitOk) << r.err;
        std::vector<uint8_t> want = c.appends ? std::vector<uint8_t>(before.begin(), before.end()) : std::vector<uint8_t>{};
        want.insert(want.end(), text.begin(), text.end());
        EXPECT_EQ(readFile(log), want);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"log.txt"});
    }
}

} // namespace
} // namespace rvktool
