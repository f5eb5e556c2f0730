// SPDX-License-Identifier: MIT
// The built program's promises about its output and its inputs: where the
// output goes for each kind of destination (and what it never replaces),
// what a signal mid-write leaves behind, how much of a stream it reads, and
// the reports of the two stored examples whose damage is easy to misreport.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "support/run_tool.h"

namespace rvktool {
namespace {

// Neither value equals 124 (from timeout) or 127 (a failed exec in the signal test), so such a run
// cannot pass for an expected result.
constexpr int kExitOk = 0, kExitError = 2;

const std::string kData = RVKEC_TOOL_DATA;

struct Stat {
    bool exists = false;
    struct stat st {};
};
// Uses lstat, not stat, so a symbolic link is described itself and a test can tell a kept link
// from a file put in its place. When the call fails only exists means anything.
Stat lstatOf(const std::string& path)
{
    Stat s;
    s.exists = ::lstat(path.c_str(), &s.st) == 0;
    return s;
}

mode_t currentUmask()
{
    // The mask can be read only by setting it, so it is 0 between the two calls. It belongs to the
    // whole process: a file made by another thread in that moment would get no mask, so call this
    // while no other thread creates files.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A device node like /dev/null, made here: only root may, and only where the
// file system lets devices be opened.
bool makeNullDevice(const std::string& path, std::string& why)
{
    if (::geteuid() != 0) {
        why = "making a device node needs root";
        return false;
    }
    // Major 1, minor 3 is the null device on Linux.
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        why = std::string("mknod: ") + std::strerror(errno);
        return false;
    }
    // On a file system mounted without device support mknod can succeed and only the open fails,
    // so the node is tried before a test relies on it.
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) {
        // The message is built before the unlink, which may overwrite errno. The node is then
        // removed, so a failed attempt leaves the directory as it was.
        why = std::string("the file system here opens no devices: ") + std::strerror(errno);
        ::unlink(path.c_str());
        return false;
    }
    ::close(fd);
    return true;
}

// ---- output destinations ------------------------------------------------------

TEST(OutputDestinations, EachKindIsWrittenAndNoneIsReplacedWrongly)
{
    const std::string box = kData + "/format1-example.rvk";
    const auto text = readFile(kData + "/example.txt");
    // A new file: the input's permission bits less the umask.
    const mode_t fresh = (lstatOf(box).st.st_mode & 0777) & ~currentUmask();
    struct Case {
        const char* what;
        // Makes the destination "out" (and whatever it needs) in dir; false
        // with a reason to skip the case.
        std::function<bool(const ScratchDir&, std::string&)> setup;
        // The exit status expected of the tool.
        int status;
        // Checks what is there afterwards.
        std::function<void(const ScratchDir&)> check;
        // The complete listing of dir afterwards, compared for equality: a temporary file left
        // behind fails the case as surely as a missing output does.
        std::vector<std::string> entries;
        // Last, so that cases can leave it out. Only the final case sets it, to a name of 255
        // bytes, the usual Linux limit: a temporary name made by adding anything to it could not
        // be created.
        std::string dest = "out";
    };
    const std::vector<Case> cases = {
        {"a new file", [](const ScratchDir&, std::string&) { return true; }, kExitOk,
         [&](const ScratchDir& d) {
             const Stat s = lstatOf(d.file("out"));
             ASSERT_TRUE(s.exists && S_ISREG(s.st.st_mode));
             EXPECT_EQ(s.st.st_mode & 07777, fresh);
             EXPECT_EQ(readFile(d.file("out")), text);
         },
         {"out"}},
        {"an existing file of mode 0600",
         [](const ScratchDir& d, std::string&) {
             // Three bytes that differ from the decoded text, so the content check shows that the
             // old content is gone.
             writeFile(d.file("out"), {1, 2, 3});
             return ::chmod(d.file("out").c_str(), 0600) == 0;
         },
         kExitOk,
         [&](const ScratchDir& d) {
             const Stat s = lstatOf(d.file("out"));
             EXPECT_EQ(s.st.st_mode & 07777, 0600u);
             EXPECT_EQ(readFile(d.file("out")), text);
         },
         {"out"}},
        {"a symbolic link to a file",
         [](const ScratchDir& d, std::string&) {
             writeFile(d.file("target"), {1});
             // The link's text is relative and is resolved from the link's own folder, so it
             // points at the target inside dir wherever the test runs from.
             return ::chmod(d.file("target").c_str(), 0640) == 0 && ::symlink("target", d.file("out").c_str()) == 0;
         },
         kExitOk,
         [&](const ScratchDir& d) {
             EXPECT_TRUE(S_ISLNK(lstatOf(d.file("out")).st.st_mode)) << "the link was replaced";
             EXPECT_EQ(lstatOf(d.file("target")).st.st_mode & 07777, 0640u);
             EXPECT_EQ(readFile(d.file("target")), text);
         },
         {"out", "target"}},
        {"a dangling symbolic link",
         [](const ScratchDir& d, std::string&) { return ::symlink("nowhere", d.file("out").c_str()) == 0; },
         kExitError, [](const ScratchDir& d) { EXPECT_TRUE(S_ISLNK(lstatOf(d.file("out")).st.st_mode)); },
         {"out"}},
        {"a device node",
         [](const ScratchDir& d, std::string& why) { return makeNullDevice(d.file("out"), why); }, kExitOk,
         [](const ScratchDir& d) {
             const Stat s = lstatOf(d.file("out"));
             EXPECT_TRUE(S_ISCHR(s.st.st_mode)) << "the device was replaced";
             // The type alone would not tell this node from another character device, so its
             // device number is compared too.
             EXPECT_EQ(s.st.st_rdev, makedev(1, 3));
         },
         {"out"}},
        {"a symbolic link to a device node",
         [](const ScratchDir& d, std::string& why) {
             return makeNullDevice(d.file("null"), why) && ::symlink("null", d.file("out").c_str()) == 0;
         },
         kExitOk,
         [](const ScratchDir& d) {
             EXPECT_TRUE(S_ISLNK(lstatOf(d.file("out")).st.st_mode));
             EXPECT_TRUE(S_ISCHR(lstatOf(d.file("null")).st.st_mode));
         },
         {"null", "out"}},
        {"a name at the length limit", [](const ScratchDir&, std::string&) { return true; }, kExitOk,
         [&](const ScratchDir& d) { EXPECT_EQ(readFile(d.file(std::string(255, 'n'))), text); },
         {std::string(255, 'n')}, std::string(255, 'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::string why;
        // Skips this case only; GTEST_SKIP would leave the whole test. Without root the two device
        // cases are passed over and the others still run.
        if (!c.setup(dir, why)) {
            std::printf("[  SKIPPED ] %s: %s\n", c.what, why.c_str());
            continue;
        }
        const ToolRun r = runTool({"decode", "--force", box, dir.file(c.dest)});
        EXPECT_EQ(r.status, c.status) << r.err;
        // An ASSERT that fails inside check returns from that lambda only, so the listing below is
        // still compared.
        c.check(dir);
        EXPECT_EQ(dir.entries(), c.entries);
    }
}

// A FIFO gets the bytes in place, for decode (checked first) and encode.
TEST(OutputDestinations, AFifoIsWrittenNotReplaced)
{
    const auto text = readFile(kData + "/example.txt");
    const auto box = readFile(kData + "/format1-example.rvk");
    for (const bool decode : {true, false}) {
        SCOPED_TRACE(decode ? "decode" : "encode");
        ScratchDir dir;
        const std::string fifo = dir.file("out");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::vector<uint8_t> got;
        // Opening a FIFO for reading waits for a writer and the other way round, so the reader has
        // to run beside the tool. It alone touches got until the join.
        std::thread reader([&] { got = readFile(fifo); });
        const ToolRun r = decode ? runTool({"decode", kData + "/format1-example.rvk", fifo})
                                 : runTool({"encode", "--code", "15,9", "--depth", "4", "--first-root", "1",
                                            kData + "/example.txt", fifo});
        // Should the program not have opened the FIFO, this ends the reader.
        const int release = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK the open fails at once when nobody is reading, which is the usual case
        // here as the reader has finished. If the reader is still waiting, the open lets it
        // through and the close gives it the end of file, so the join cannot hang.
        if (release >= 0) ::close(release);
        reader.join();
        EXPECT_EQ(r.status, kExitOk) << r.err;
        // For encode this is a byte-for-byte match with the stored container, so the options given
        // above must stay those that reproduce it.
        EXPECT_EQ(got, decode ? text : box);
        EXPECT_TRUE(S_ISFIFO(lstatOf(fifo).st.st_mode));
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"out"});
    }
}

// Root may keep the replaced file's owner and group too.
TEST(OutputDestinations, TheReplacedFilesOwnerIsKept)
{
    if (::geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
    ScratchDir dir;
    const std::string out = dir.file("out");
    writeFile(out, {1});
    // The numbers need no accounts behind them, and they differ from each other so that a swapped
    // user and group would show.
    ASSERT_EQ(::chown(out.c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
    const ToolRun r = runTool({"decode", "--force", kData + "/format1-example.rvk", out});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    const Stat s = lstatOf(out);
    EXPECT_EQ(s.st.st_uid, 4321u);
    EXPECT_EQ(s.st.st_gid, 4322u);
    EXPECT_EQ(s.st.st_mode & 07777, 0640u);
}

// A new output is made with its input's permission bits, less the umask
// (as cp makes a copy); standard input gives the umask's default. A repaired
// file keeps its mode, and so does the damaged copy kept beside it.
TEST(OutputModes, NewOutputsAreNoMoreOpenThanTheirInputAndRepairKeepsTheFilesMode)
{
    const std::vector<uint8_t> original = randomBytes(60000, 3);
    for (const mode_t mode : {0600u, 0640u, 0755u, 0400u, 0666u}) {
        // The trace prints the mode in decimal: 0600 appears as 384.
        SCOPED_TRACE(std::to_string(mode));
        ScratchDir dir;
        const std::string in = dir.file("in");
        writeFile(in, original);
        ASSERT_EQ(::chmod(in.c_str(), mode), 0);
        // The script sets its own umask, so the results do not depend on that of whoever runs the
        // tests. Each "|| exit" ends the script with the failed command's status; without it only
        // the last command would count.
        const std::string script = "umask 022\n"
                                   "\"$RVKEC\" encode -q " + q(in) + " " + q(dir.file("c2")) + " || exit\n" +
                                   "\"$RVKEC\" encode -q --format 1 " + q(in) + " " + q(dir.file("c1")) + " || exit\n" +
                                   "\"$RVKEC\" decode -q " + q(dir.file("c2")) + " " + q(dir.file("d2")) + " || exit\n" +
                                   "\"$RVKEC\" decode -q " + q(dir.file("c1")) + " " + q(dir.file("d1")) + " || exit\n" +
                                   "\"$RVKEC\" protect -q " + q(in) + " || exit\n" +
                                   "\"$RVKEC\" encode -q - " + q(dir.file("s2")) + " < " + q(in);
        const ToolRun r = runScript(script);
        ASSERT_EQ(r.status, kExitOk) << r.err;
        // Of the modes listed only 0666 loses bits here, becoming 0644; 0755, for example, has no
        // write bit for group or others to lose.
        const mode_t made = mode & ~static_cast<mode_t>(022);
        for (const char* name : {"c2", "c1", "d2", "d1", "in.rvk"}) {
            EXPECT_EQ(lstatOf(dir.file(name)).st.st_mode & 07777, made) << name;
        }
        // The shell opens the input for this run, and the expected mode is 0666 less 022 whatever
        // the input's mode is.
        EXPECT_EQ(lstatOf(dir.file("s2")).st.st_mode & 07777, 0644u) << "from standard input";
        // repair replaces the file, keeping its mode.
        ASSERT_EQ(::chmod(in.c_str(), 0600), 0);
        std::vector<uint8_t> damaged = original;
        // XOR with a nonzero value changes each of the 100 bytes, whatever it held.
        for (size_t i = 5000; i < 5100; ++i) damaged[i] ^= 0x5A;
        writeFile(in, damaged);
        // The mode was widened to 0600 because a file of mode 0400 cannot be written by an
        // ordinary user. It is put back before repair runs, since that is the mode repair has to
        // keep.
        ASSERT_EQ(::chmod(in.c_str(), mode), 0);
        // A tighter umask than before, so a mode that merely passed through it would show: 0755
        // would come out as 0700.
        const ToolRun repair = runScript("umask 077\n\"$RVKEC\" repair -q " + q(dir.file("in.rvk")));
        ASSERT_EQ(repair.status, kExitOk) << repair.err;
        EXPECT_EQ(readFile(in), original);
        EXPECT_EQ(lstatOf(in).st.st_mode & 07777, mode);
        EXPECT_EQ(lstatOf(in + ".damaged").st.st_mode & 07777, mode);
    }
}

// ---- signals -------------------------------------------------------------------

// Whether process pid has a file open in dir (its output, named or not).
bool hasFileIn(pid_t pid, const std::string& dir)
{
    // On Linux each entry here is a symbolic link to what the descriptor has open. A file made
    // without a name still shows a path inside its folder.
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    // With an error code, a process that is gone or cannot be looked into gives an empty
    // iteration, and so false, instead of an exception.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(fds, ec)) {
        std::error_code ignored;
        // A descriptor closed since it was listed gives an empty path, which matches nothing.
        const auto target = std::filesystem::read_symlink(e.path(), ignored).string();
        // A test for a prefix. The added slash keeps /tmp/a from matching a file in /tmp/ab.
        if (target.rfind(dir + "/", 0) == 0) return true;
    }
    return false;
}

// Each case starts an encoder on a pipe held open, waits until its output file is open, sends the
// signal and only then ends the input. A signal at its default must end the process and leave an
// empty folder; one ignored at the start must change nothing.
TEST(Signals, NothingIsLeftBehindAndIgnoredSignalsStayIgnored)
{
    struct Case {
        int sig;
        bool ignoredAtStart;
    };
    // SIGKILL cannot be caught, so no handler can tidy up after it: the folder is empty then only
    // if the unfinished output has no name there. It cannot be ignored either, hence no such case.
    const std::vector<Case> cases = {
        {SIGINT, false},  {SIGTERM, false}, {SIGHUP, false},  {SIGPIPE, false}, {SIGXFSZ, false},
        {SIGALRM, false}, {SIGUSR1, false}, {SIGKILL, false}, {SIGHUP, true},   {SIGINT, true},
        {SIGPIPE, true},  {SIGTERM, true},
    };
    // More than the 65536 bytes a Linux pipe usually holds, so the write below returns only after
    // the child has read at least 34464 of them.
    const std::vector<uint8_t> chunk(100000, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.ignoredAtStart ? ", ignored at start" : ""));
        ScratchDir dir;
        const std::string out = dir.file("out.rvk");
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child must close its copy of the pipe's write end, or it would never see its own
        // input end. If exec fails it leaves by _exit, which runs none of the test program's exit
        // handlers.
        if (pid == 0) {
            ::dup2(pipeFds[0], STDIN_FILENO);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            // An ignored signal stays ignored across exec, so one ignored by whatever started the
            // tests would reach the tool and spoil the cases that expect it to die.
            for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGALRM, SIGUSR1}) ::signal(s, SIG_DFL);
            if (c.ignoredAtStart) ::signal(c.sig, SIG_IGN);
            ::execl(RVKEC_TOOL_BINARY, "rvkec", "encode", "-j", "1", "-", out.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[0]);
        // The encoder has its output open and waits for more input.
        ASSERT_EQ(::write(pipeFds[1], chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Reaching the deadline is not a failure in itself; the signal is sent anyway and the
        // checks below judge the result.
        while (!hasFileIn(pid, dir.path().string()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // An open file does not yet mean that the child is back waiting for input; the pause gives
        // it time to get there.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(::kill(pid, c.sig), 0);
        // Time for the signal to take effect while input is still pending, so that the process has
        // to outlive it and not just finish first.
        if (c.ignoredAtStart) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::close(pipeFds[1]); // the input ends
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (c.ignoredAtStart) {
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), kExitOk);
            EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.rvk"});
            // Shows that the output is a whole container and not merely a file of the right name.
            const ToolRun check = runTool({"verify", out});
            EXPECT_EQ(check.status, kExitOk) << check.out;
        } else {
            // The process must die of the signal itself. An ordinary exit with a status such as
            // 130 would fail here, as its parent could not tell what ended it.
            ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), c.sig);
            EXPECT_EQ(dir.entries(), std::vector<std::string>{});
        }
    }
}

// ---- streams: read no further than needed ---------------------------------------

TEST(Streams, ZerosAndEndlessStreamsEndQuickly)
{
    ScratchDir dir;
    // `timeout` ends a run that would not end by itself (status 124); the
    // tool must have stopped reading long before.
    const std::string box = q(kData + "/format1-example.rvk");
    struct Case {
        std::string what, script;
        int status;
        // Looked for in both output streams joined, as a run that decodes to standard output has
        // its data there.
        std::string says;
    };
    // PIPESTATUS[1] is the status of the pipeline's second command, the tool run under timeout.
    // The status of cat, which is cut off when its reader stops, is not wanted.
    const std::vector<Case> cases = {
        {"zeros as a file argument", "timeout 20 \"$RVKEC\" verify /dev/zero", kExitError, "not an rvkec container"},
        {"zeros on stdin", "timeout 20 \"$RVKEC\" verify - </dev/zero", kExitError, "not an rvkec container"},
        {"zeros decoded to stdout", "timeout 20 \"$RVKEC\" decode - - </dev/zero", kExitError,
         "not an rvkec container"},
        {"endless data after a container", "cat " + box + " /dev/zero | timeout 20 \"$RVKEC\" verify -; exit ${PIPESTATUS[1]}",
         kExitOk, "result               intact"},
        {"endless data after a container, decoded to stdout",
         "cat " + box + " /dev/zero | timeout 20 \"$RVKEC\" decode - - >" + q(dir.file("out")) +
             "; exit ${PIPESTATUS[1]}",
         kExitOk, "result               intact"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Points temporary files at dir, where the listing at the end would show one left behind.
        const ToolRun r = runScript("export TMPDIR=" + q(dir.path().string()) + "\n" + c.script);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
    }
    // Written by the last case. Equality also shows that none of the zeros after the container
    // reached the output.
    EXPECT_EQ(readFile(dir.file("out")), readFile(kData + "/example.txt"));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out"}); // no spool file left either
}

// ---- reports that must not contradict themselves -----------------------------------

TEST(Reports, StoredExamplesOfPaddingAndDisagreeingCopies)
{
    struct Case {
        const char* file;
        // Looked for as substrings with their indent and line end, so each must be a complete end
        // of a line and extra words after it fail.
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        // The last block's fourth row holds padding only; it is damaged
        // beyond what the code corrects.
        {"padding-row-failed.rvk",
         {"  uncorrectable        1 (a row of padding only: no data affected)\n",
          "  result               intact; padding that could not be decoded was not part of the data\n"}},
        // The first copy is intact but holds another checksum; the other
        // three agree.
        {"header-disagreement.rvk",
         {"  header               3 of 4 copies intact; 1 intact copy holds a different header, not used (the "
          "copies disagree)\n",
          "  checksum             matches\n",
          "  result               intact; the header copies disagree, and the header that most of them hold was "
          "used\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScratchDir dir;
        const ToolRun r = runTool({"decode", kData + "/" + c.file, dir.file("out")});
        // Damage that leaves the data whole is still a success, so both examples must exit with 0.
        EXPECT_EQ(r.status, kExitOk) << r.err;
        for (const auto& line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
        EXPECT_EQ(readFile(dir.file("out")), readFile(kData + "/example.txt"));
    }
}

} // namespace
} // namespace rvktool
