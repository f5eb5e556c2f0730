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

[[maybe_unused]] bool isLink(const std::string& path)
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
void protectFile(const ScratchDir& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    writeFile(dir.file(name), bytes);
    const ToolRun r = runTool({"protect", "-q", dir.file(name)});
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
    // A pipe given as "-" is still read.
    const ToolRun piped = runScript("cat " + q(kData + "/example.rvk") + " | \"$RVKEC\" verify -");
    EXPECT_EQ(piped.status, kExitOk) << piped.err;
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
        {"/dev/stdout, appended to", "example.rvk", "/dev/stdout", ">>", true},
        {"/dev/stderr, appended to", "example.rvk", "/dev/stderr", "2>>", true},
        {"/proc/self/fd/1, appended to", "example.rvk", "/proc/self/fd/1", ">>", true},
        {"/dev/stdout of format 2, appended to", "example2.rvk", "/dev/stdout", ">>", true},
        {"/dev/stdout, truncated", "example.rvk", "/dev/stdout", ">", false},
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
