// SPDX-License-Identifier: MIT
// A file output's commit replaces only what it found: a destination saved,
// replaced, removed or made by someone else while the output was written,
// or a link swapped in at its name, is refused with nothing replaced and no
// second name left behind; the copy kept beside a replaced file gets a name
// that fits the name limit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "io/files.h"
#include "support/standin.h"

namespace rvktool {
namespace {

const OutputOptions kPlacements[] = {{.unnamed = true}, {.unnamed = false}};

// What the commit hook does to the destination, just before the rename.
std::function<void()> gMeddle;
void meddle() { gMeddle(); }

const std::vector<uint8_t> kOld = {1, 1, 1, 1};
const std::vector<uint8_t> kNew = {9, 8, 7};

TEST(CommitChecks, ADestinationChangedBeforeTheRenameIsNotReplaced)
{
    struct Case {
        const char* what;
        bool existed; // the destination held kOld when the output was made
        // Changes dir's "file" (and the victim); returns what "file" then holds.
        std::function<void(const ScratchDir&)> change;
        std::vector<std::string> entries; // besides "in"
    };
    const std::vector<Case> cases = {
        {"saved in place, longer", true,
         [](const ScratchDir& d) { writeFile(d.file("file"), {2, 2, 2, 2, 2}); }, {"file"}},
        {"saved in place, the same size", true,
         [](const ScratchDir& d) {
             ::usleep(10000); // a later change time
             writeFile(d.file("file"), {3, 3, 3, 3});
         },
         {"file"}},
        {"saved as a new file renamed over it", true,
         [](const ScratchDir& d) {
             writeFile(d.file("saved"), {4});
             std::filesystem::rename(d.file("saved"), d.file("file"));
         },
         {"file"}},
        {"removed", true, [](const ScratchDir& d) { std::filesystem::remove(d.file("file")); }, {}},
        {"swapped for a link to another file", true,
         [](const ScratchDir& d) {
             std::filesystem::remove(d.file("file"));
             std::filesystem::create_symlink("victim", d.file("file"));
         },
         {"file", "victim"}},
        {"made by another process where there was nothing", false,
         [](const ScratchDir& d) { writeFile(d.file("file"), {5}); }, {"file"}},
        {"a link made where there was nothing", false,
         [](const ScratchDir& d) { std::filesystem::create_symlink("victim", d.file("file")); }, {"file", "victim"}},
    };
    for (const OutputOptions& placement : kPlacements) {
        for (const Case& c : cases) {
            for (const bool backup : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (placement.unnamed ? ", unnamed" : ", named") +
                             (backup ? ", keeping a copy" : ""));
                ScratchDir dir;
                writeFile(dir.file("in"), {0});
                if (c.existed) writeFile(dir.file("file"), kOld);
                const bool victim = std::find(c.entries.begin(), c.entries.end(), "victim") != c.entries.end();
                if (victim) writeFile(dir.file("victim"), {6, 6});
                auto in = openInput(dir.file("in"));
                std::unique_ptr<Input> read = c.existed ? openInput(dir.file("file")) : nullptr;
                OutputOptions options = placement;
                options.beforeReplace = meddle;
                auto out = createOutput(dir.file("file"), *in, options);
                out->expectReplacing(read.get());
                out->write(kNew.data(), kNew.size());
                std::vector<uint8_t> holds;
                gMeddle = [&] {
                    c.change(dir);
                    if (std::filesystem::exists(dir.file("file"))) holds = readFile(dir.file("file"));
                };
                try {
                    if (backup) out->commitKeeping(".damaged");
                    else out->commit();
                    ADD_FAILURE() << "replaced";
                } catch (const ToolError& e) {
                    EXPECT_EQ(e.exitCode(), kExitError);
                    EXPECT_NE(std::string(e.what()).find("not replaced"), std::string::npos) << e.what();
                }
                out.reset();
                std::vector<std::string> want = c.entries;
                want.push_back("in");
                std::sort(want.begin(), want.end());
                EXPECT_EQ(dir.entries(), want) << "a second name was left";
                if (!holds.empty()) {
                    EXPECT_EQ(readFile(dir.file("file")), holds);
                }
                if (victim) {
                    EXPECT_EQ(readFile(dir.file("victim")), (std::vector<uint8_t>{6, 6}));
                }
            }
        }
    }
}

// The file opened to be read must be the one found at the destination when
// the output is made; one saved between is refused at once.
TEST(CommitChecks, TheFileReadMustBeTheFileToReplace)
{
    ScratchDir dir;
    writeFile(dir.file("in"), {0});
    writeFile(dir.file("file"), kOld);
    auto in = openInput(dir.file("in"));
    auto read = openInput(dir.file("file"));
    writeFile(dir.file("saved"), {4});
    std::filesystem::rename(dir.file("saved"), dir.file("file"));
    auto out = createOutput(dir.file("file"), *in);
    EXPECT_THROW(out->expectReplacing(read.get()), ToolError);
    // A file that was missing when looked for, and is there now.
    EXPECT_THROW(out->expectReplacing(nullptr), ToolError);
    // The file as it is now is accepted.
    auto again = openInput(dir.file("file"));
    auto out2 = createOutput(dir.file("file"), *in);
    EXPECT_NO_THROW(out2->expectReplacing(again.get()));
}

// The kept copy is a second name of the replaced file: its name with the
// suffix, numbered when taken, and cut short (at a character boundary) where
// it would pass the 255-byte limit of a name.
TEST(CommitChecks, TheKeptCopysNameFitsAndIsNumbered)
{
    const std::string accented = "\xc3\xa9"; // two bytes of UTF-8
    struct Case {
        const char* what;
        std::string name;
        std::vector<std::string> taken; // already there
        std::string kept;
    };
    const std::vector<Case> cases = {
        {"a short name", "f", {}, "f.damaged"},
        {"a short name, its copy's name taken", "f", {"f.damaged"}, "f.damaged.1"},
        {"251 bytes", std::string(251, 'a'), {}, std::string(247, 'a') + ".damaged"},
        {"251 bytes, the cut name taken", std::string(251, 'a'), {std::string(247, 'a') + ".damaged"},
         std::string(245, 'a') + ".damaged.1"},
        {"255 bytes", std::string(255, 'b'), {}, std::string(247, 'b') + ".damaged"},
        {"a cut in a character", std::string(246, 'c') + accented + "cc", {}, std::string(246, 'c') + ".damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir.file("in"), {0});
        writeFile(dir.file(c.name), kOld);
        for (const auto& t : c.taken) writeFile(dir.file(t), {7});
        auto in = openInput(dir.file("in"));
        auto read = openInput(dir.file(c.name));
        auto out = createOutput(dir.file(c.name), *in);
        out->expectReplacing(read.get());
        out->write(kNew.data(), kNew.size());
        EXPECT_EQ(out->commitKeeping(".damaged"), dir.file(c.kept));
        EXPECT_EQ(readFile(dir.file(c.name)), kNew);
        EXPECT_EQ(readFile(dir.file(c.kept)), kOld);
    }
}

// A terminating signal that arrives while the commit puts the names in
// place waits for it: the process then ends by that signal with FILE
// replaced and the damaged copy kept, and no temporary name left; never with
// FILE as it was and a second name beside it.
TEST(CommitChecks, ASignalDuringTheCommitWaitsForIt)
{
    for (const OutputOptions& placement : kPlacements) {
        SCOPED_TRACE(placement.unnamed ? "unnamed" : "named");
        ScratchDir dir;
        writeFile(dir.file("in"), {0});
        writeFile(dir.file("file"), kOld);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::signal(SIGTERM, SIG_DFL);
            installCleanupHandlers();
            auto in = openInput(dir.file("in"));
            auto read = openInput(dir.file("file"));
            OutputOptions options = placement;
            options.beforeReplace = [] { ::raise(SIGTERM); };
            auto out = createOutput(dir.file("file"), *in, options);
            out->expectReplacing(read.get());
            out->write(kNew.data(), kNew.size());
            out->commitKeeping(".damaged");
            ::_exit(0); // not reached: the signal ends the process here
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"file", "file.damaged", "in"}));
        EXPECT_EQ(readFile(dir.file("file")), kNew);
        EXPECT_EQ(readFile(dir.file("file.damaged")), kOld);
    }
}

} // namespace
} // namespace rvktool
