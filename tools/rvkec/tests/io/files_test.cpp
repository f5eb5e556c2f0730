// SPDX-License-Identifier: MIT
// Outputs appear only on commit, never replace their input; spooled streams
// read back exactly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/errors.h"
#include "io/files.h"
#include "support/standin.h"

namespace rvktool {
namespace {

// Both ways of placing a file: unnamed until commit, and (where the file
// system takes no unnamed files) under a temporary name.
const OutputOptions kPlacements[] = {{.unnamed = true}, {.unnamed = false}};

TEST(Files, OutputAppearsOnlyWhenCommitted)
{
    for (const OutputOptions& options : kPlacements) {
        SCOPED_TRACE(options.unnamed);
        ScratchDir dir;
        writeFile(dir.file("in"), {1, 2, 3});
        auto in = openInput(dir.file("in"));
        // A name at the length limit leaves no room for a longer temporary one.
        const std::string longest(255, 'x');
        for (const std::string& name : {std::string("out"), longest}) {
            auto out = createOutput(dir.file(name), *in, options);
            const uint8_t data[] = {9, 8, 7, 6};
            out->write(data, 4);
            out->writeAt(data + 3, 1, 0);
            EXPECT_FALSE(std::filesystem::exists(dir.file(name)));
            EXPECT_EQ(dir.entries().size(), options.unnamed ? 1u : 2u); // the input (and the temporary file)
            out->commit();
            EXPECT_EQ(readFile(dir.file(name)), (std::vector<uint8_t>{6, 8, 7, 6}));
            std::filesystem::remove(dir.file(name));
        }
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in"}));
    }
}

TEST(Files, DroppedOutputLeavesNothingAndKeepsAnOldFile)
{
    for (const OutputOptions& options : kPlacements) {
        SCOPED_TRACE(options.unnamed);
        ScratchDir dir;
        writeFile(dir.file("in"), {1});
        writeFile(dir.file("old"), {5, 5});
        auto in = openInput(dir.file("in"));
        for (const char* name : {"new", "old"}) {
            auto out = createOutput(dir.file(name), *in, options);
            const uint8_t data[] = {1, 2};
            out->write(data, 2);
        }
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in", "old"}));
        EXPECT_EQ(readFile(dir.file("old")), (std::vector<uint8_t>{5, 5}));
    }
}

// What a sync stand-in saw: for each call, whether it synced a directory
// and whether the output's name existed by then.
std::vector<std::pair<bool, bool>> gSyncs;
std::string gSyncName;
int recordSync(int fd)
{
    struct stat st {};
    ::fstat(fd, &st);
    gSyncs.emplace_back(S_ISDIR(st.st_mode), std::filesystem::exists(gSyncName));
    return ::fsync(fd);
}

TEST(Files, CommitSyncsTheDataThenTheNamesDirectory)
{
    for (OutputOptions options : kPlacements) {
        SCOPED_TRACE(options.unnamed);
        ScratchDir dir;
        writeFile(dir.file("in"), {1});
        auto in = openInput(dir.file("in"));
        for (const char* name : {"new", "in2"}) {
            if (std::string(name) == "in2") writeFile(dir.file(name), {3}); // replaced
            options.sync = recordSync;
            gSyncs.clear();
            gSyncName = dir.file(name);
            auto out = createOutput(gSyncName, *in, options);
            const uint8_t data[] = {1, 2};
            out->write(data, 2);
            out->commit();
            const std::vector<std::pair<bool, bool>> order = {{false, std::string(name) == "in2"}, {true, true}};
            EXPECT_EQ(gSyncs, order) << name;
        }
    }
}

TEST(Files, ReplacedFilesKeepTheirModeNeverWider)
{
    for (const OutputOptions& options : kPlacements) {
        SCOPED_TRACE(options.unnamed);
        ScratchDir dir;
        writeFile(dir.file("in"), {1});
        auto in = openInput(dir.file("in"));
        for (const mode_t mode : {0600u, 0640u, 0444u, 0755u, 04755u}) {
            writeFile(dir.file("out"), {2});
            ASSERT_EQ(::chmod(dir.file("out").c_str(), mode), 0);
            auto out = createOutput(dir.file("out"), *in, options);
            out->commit();
            struct stat st {};
            ASSERT_EQ(::stat(dir.file("out").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode & 0777) << std::oct << mode; // set-user-ID is not carried over
        }
    }
}

TEST(Files, NewFilesFollowTheUmask)
{
    ScratchDir dir;
    writeFile(dir.file("in"), {1});
    auto in = openInput(dir.file("in"));
    auto out = createOutput(dir.file("out"), *in);
    out->commit();
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("out").c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(Files, TheInputIsNeverTheOutput)
{
    ScratchDir dir;
    writeFile(dir.file("in"), {1, 2});
    ASSERT_EQ(::link(dir.file("in").c_str(), dir.file("hard").c_str()), 0);
    ASSERT_EQ(::symlink("in", dir.file("soft").c_str()), 0);
    auto in = openInput(dir.file("in"));
    for (const char* name : {"in", "hard", "soft"}) {
        try {
            createOutput(dir.file(name), *in);
            ADD_FAILURE() << name << " accepted";
        } catch (const ToolError& e) {
            EXPECT_NE(std::string(e.what()).find("is the input file"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(readFile(dir.file("in")), (std::vector<uint8_t>{1, 2}));
}

TEST(Files, ErrorsNameTheFile)
{
    ScratchDir dir;
    try {
        openInput(dir.file("missing"));
        ADD_FAILURE();
    } catch (const ToolError& e) {
        EXPECT_EQ(std::string(e.what()), dir.file("missing") + ": No such file or directory");
    }
    try {
        openInput(dir.path().string());
        ADD_FAILURE();
    } catch (const ToolError& e) {
        EXPECT_NE(std::string(e.what()).find("Is a directory"), std::string::npos);
    }
    writeFile(dir.file("in"), {1});
    auto in = openInput(dir.file("in"));
    EXPECT_THROW(createOutput(dir.file("no/such/dir/out"), *in), ToolError);
}

TEST(Files, SpoolKeepsTheHeadAndTheRest)
{
    const auto data = randomBytes(3 << 20, 5);
    StreamInput stream(std::vector<uint8_t>(data.begin() + 1000, data.end()));
    auto copy = spool(stream, std::span(data).first(1000));
    ASSERT_TRUE(copy->seekable());
    EXPECT_EQ(copy->size(), data.size());
    EXPECT_EQ(copy->name(), "stream");
    std::vector<uint8_t> back(data.size() + 10);
    EXPECT_EQ(copy->read(back.data(), back.size()), data.size());
    back.resize(data.size());
    EXPECT_EQ(back, data);
    uint8_t one = 0;
    EXPECT_EQ(copy->readAt(&one, 1, 12345), 1u);
    EXPECT_EQ(one, data[12345]);
}

TEST(Files, SpoolStopsAtItsLimit)
{
    const auto data = randomBytes(5000, 8);
    const std::vector<uint8_t> head(100, 1);
    for (const uint64_t limit : {uint64_t{5100}, uint64_t{5099}, uint64_t{50}}) {
        SCOPED_TRACE(limit);
        StreamInput refused(data);
        if (limit >= data.size() + head.size()) {
            EXPECT_EQ(spool(refused, head, limit)->size(), 5100u);
        } else {
            EXPECT_THROW(spool(refused, head, limit), ToolError);
            EXPECT_LE(refused.consumed(), limit + 1);
        }
        StreamInput cut(data);
        auto copy = spool(cut, head, limit, true);
        EXPECT_EQ(copy->size(), std::min<uint64_t>(limit, 5100));
        EXPECT_EQ(cut.consumed(), copy->size() - std::min<uint64_t>(copy->size(), 100));
    }
}

// An endless stream of zeros that counts what was taken from it.
class ZeroStream final : public Input {
public:
    const std::string& name() const override { return name_; }
    size_t read(uint8_t* buffer, size_t size) override
    {
        std::fill_n(buffer, size, uint8_t{0});
        taken += size;
        return size;
    }
    bool seekable() const override { return false; }
    uint64_t size() const override { return 0; }
    void seek(uint64_t) override {}
    size_t readAt(uint8_t*, size_t, uint64_t) override { return 0; }
    uint64_t taken = 0;

private:
    std::string name_ = "zeros";
};

// A length a stream claims for itself (a forged header saying 2^60 bytes)
// is copied no further than the cap, with the error of a stream too long to
// spool; the user's own stream without a limit (encode) is not capped.
TEST(Files, SpoolOfAClaimedLengthStopsAtTheCap)
{
    constexpr uint64_t kCap = 3 << 20;
    const std::vector<uint8_t> head(128, 1);
    for (const bool stopAtLimit : {true, false}) {
        SCOPED_TRACE(stopAtLimit);
        ZeroStream zeros;
        try {
            spool(zeros, head, uint64_t{1} << 60, stopAtLimit, kCap);
            ADD_FAILURE() << "spooled past the cap";
        } catch (const ToolError& e) {
            EXPECT_EQ(e.exitCode(), kExitError);
            EXPECT_EQ(std::string(e.what()), "zeros: " + spoolLimitText(kCap));
        }
        EXPECT_LE(zeros.taken, kCap + (1 << 20));
    }
    // Up to the cap a claimed length is copied as before.
    StreamInput small(std::vector<uint8_t>(1000, 2));
    EXPECT_EQ(spool(small, head, uint64_t{1} << 60, true, kCap)->size(), 1128u);
    // No limit: no cap (a stream longer than it is copied whole).
    StreamInput big(std::vector<uint8_t>(kCap + 5000, 3));
    EXPECT_EQ(spool(big, head, UINT64_MAX, false, kCap)->size(), kCap + 5128);
}

TEST(Files, AnInputShrinkingUnderTheProgramIsAnErrorOfStatusTwo)
{
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGBUS, SIG_DFL);
        installCleanupHandlers();
        ::raise(SIGBUS);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

TEST(Files, RegularInputsSeekFromWhereTheyStart)
{
    ScratchDir dir;
    const auto data = randomBytes(100, 6);
    writeFile(dir.file("in"), data);
    auto in = openInput(dir.file("in"));
    ASSERT_TRUE(in->seekable());
    EXPECT_EQ(in->size(), 100u);
    std::vector<uint8_t> buf(10);
    in->seek(90);
    EXPECT_EQ(in->read(buf.data(), 10), 10u);
    EXPECT_EQ(buf[0], data[90]);
    EXPECT_EQ(in->read(buf.data(), 10), 0u);
}

// The scratch file behind an output that takes bytes only in order: what
// was written and skipped goes on from the start, a skip at the end too.
TEST(Files, ScratchOutputsHandOnWhatWasWrittenAndSkipped)
{
    ScratchDir dir;
    writeFile(dir.file("in"), {1});
    const auto in = openInput(dir.file("in"));
    const std::vector<uint8_t> data = {1, 2, 3};
    ScratchOutput scratch;
    scratch.write(data.data(), 3);
    scratch.skip(2);
    scratch.write(data.data(), 1);
    scratch.writeAt(data.data() + 1, 2, 1);
    scratch.skip(4);
    {
        auto out = createOutput(dir.file("out"), *in);
        scratch.copyTo(*out);
        out->commit();
    }
    EXPECT_EQ(readFile(dir.file("out")), (std::vector<uint8_t>{1, 2, 3, 0, 0, 1, 0, 0, 0, 0}));
}

TEST(Files, MemoryStreams)
{
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
    MemoryInput in(data);
    std::vector<uint8_t> buf(3);
    EXPECT_EQ(in.read(buf.data(), 3), 3u);
    EXPECT_EQ(in.read(buf.data(), 3), 2u);
    EXPECT_EQ(buf[1], 5);
    EXPECT_EQ(in.readAt(buf.data(), 3, 9), 0u);
    MemoryOutput out;
    out.write(data.data(), 5);
    out.writeAt(data.data(), 2, 4);
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{1, 2, 3, 4, 1, 2}));
    // Skipped bytes are zeros; at the end they are counted, not stored (a
    // header claiming terabytes must not make memory follow its claim).
    out.skip(3);
    out.write(data.data(), 1);
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 0, 0, 0, 1}));
    out.skip(uint64_t{1} << 40);
    EXPECT_EQ(out.bytes.size(), 10u);
    EXPECT_EQ(out.size(), 10 + (uint64_t{1} << 40));
    // Empty ranges, as an empty vector's data() gives them (a null pointer):
    // nothing is copied (the sanitizer build fails on a copy from or to null).
    EXPECT_EQ(in.readAt(nullptr, 0, 1), 0u);
    MemoryOutput empty;
    empty.writeAt(nullptr, 0, 0);
    empty.write(nullptr, 0);
    EXPECT_TRUE(empty.bytes.empty());
}

} // namespace
} // namespace rvktool
