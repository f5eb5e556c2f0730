// SPDX-License-Identifier: MIT
// The progress bar through the built program, with standard error on a
// pseudo-terminal: a slow input (a pipe that stalls for a second and a half)
// gets the bar, erased at the end; the same work done quickly never shows
// it; and standard error that is not a terminal never gets it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "support/run_tool.h"

namespace rvktool {
namespace {

struct TerminalRun {
    int status = -1;
    std::string err; // what the program wrote to the terminal
};

// Runs `script` under bash with standard error on a new pseudo-terminal
// (standard input and output on /dev/null).
TerminalRun withStderrOnATerminal(const std::string& script)
{
    TerminalRun r;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        return r;
    }
    const std::string slave = ::ptsname(master);
    const std::string program = "RVKEC=" + q(RVKEC_TOOL_BINARY) + "\n" + script;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        const int tty = ::open(slave.c_str(), O_RDWR);
        const int null = ::open("/dev/null", O_RDWR);
        if (tty < 0 || null < 0) ::_exit(126);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(tty, 2);
        ::execl("/bin/bash", "bash", "-c", program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Until every holder of the terminal's other end has closed it (EIO).
    char buf[4096];
    for (;;) {
        const ssize_t got = ::read(master, buf, sizeof buf);
        if (got > 0) r.err.append(buf, static_cast<size_t>(got));
        else if (got < 0 && errno == EINTR) continue;
        else break;
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    ::close(master);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

TEST(ProgressBar, ShownOnASlowInputOnlyAfterASecondAndErased)
{
    ScratchDir dir;
    const std::string in = dir.file("in.bin"), out = dir.file("out.rvk");
    writeFile(in, randomBytes(4 * 1000 * 1000, 41));
    // The first bytes at once, then a stall, then the rest: the bar appears
    // with the bytes that come after the first second.
    const TerminalRun slow = withStderrOnATerminal("{ head -c 300000 " + q(in) + "; sleep 1.5; tail -c +300001 " + q(in) +
                                                   "; } | \"$RVKEC\" encode -q --format 1 - " + q(out));
    EXPECT_EQ(slow.status, 0) << slow.err;
    EXPECT_NE(slow.err.find("\rrvkec: encoding stdin "), std::string::npos) << "no bar: " << slow.err;
    ASSERT_FALSE(slow.err.empty());
    EXPECT_EQ(slow.err.back(), '\r') << "the bar is erased at the end";
    EXPECT_EQ(slow.err.substr(slow.err.rfind('\r', slow.err.size() - 2) + 1).find_first_not_of(" \r"), std::string::npos)
        << "the last line written is blank";
    // The first bytes alone, without the stall, are done well within the
    // second (but under ThreadSanitizer, where nothing is quick).
    std::filesystem::remove(out);
    const TerminalRun quick =
        withStderrOnATerminal("head -c 300000 " + q(in) + " | \"$RVKEC\" encode -q --format 1 - " + q(out));
    EXPECT_EQ(quick.status, 0) << quick.err;
    if (!kThreadSanitizer) {
        EXPECT_EQ(quick.err, "") << "a bar for quick work";
    }
    // Not a terminal: never a bar, however slow.
    std::filesystem::remove(out);
    const ToolRun file = runScript("{ head -c 300000 " + q(in) + "; sleep 1.5; tail -c +300001 " + q(in) +
                                   "; } | \"$RVKEC\" encode -q --format 1 - " + q(out));
    EXPECT_EQ(file.status, 0);
    EXPECT_EQ(file.err, "");
}

} // namespace
} // namespace rvktool
