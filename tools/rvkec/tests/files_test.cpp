// Outputs appear only on commit, never replace their input; spooled streams
// read back exactly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.h"
#include "files.h"
#include "support/standin.h"

namespace rvktool {
namespace {

TEST(Files, OutputAppearsOnlyWhenCommitted)
{
    ScratchDir dir;
    writeFile(dir.file("in"), {1, 2, 3});
    auto in = openInput(dir.file("in"));
    {
        auto out = createOutput(dir.file("out"), *in);
        const uint8_t data[] = {9, 8, 7, 6};
        out->write(data, 4);
        // Puts data[3] = 6 at offset 0 over the 9, which makes 6, 8, 7, 6.
        out->writeAt(data + 3, 1, 0);
        EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
        out->commit();
    }
    EXPECT_EQ(readFile(dir.file("out")), (std::vector<uint8_t>{6, 8, 7, 6}));
    // A list of exactly two names also shows that no temporary file stays.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in", "out"}));
}

TEST(Files, DroppedOutputLeavesNothingAndKeepsAnOldFile)
{
    ScratchDir dir;
    writeFile(dir.file("in"), {1});
    writeFile(dir.file("old"), {5, 5});
    auto in = openInput(dir.file("in"));
    // Each output goes out of scope at the end of its pass without a commit, and its destruction
    // must leave the directory as it was.
    for (const char* name : {"new", "old"}) {
        auto out = createOutput(dir.file(name), *in);
        const uint8_t data[] = {1, 2};
        out->write(data, 2);
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in", "old"}));
    EXPECT_EQ(readFile(dir.file("old")), (std::vector<uint8_t>{5, 5}));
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
    // The mask can be read only by setting it, so it is set to 0 and put back at once. A mask of
    // 022 makes the expected mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(Files, TheInputIsNeverTheOutput)
{
    ScratchDir dir;
    writeFile(dir.file("in"), {1, 2});
    // The hard link and the symbolic link are two more names for the same inode; comparing paths
    // would not catch them.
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
    // The refusal has to come before anything truncates the file.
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
        // Opening a directory for reading succeeds on Linux, so this error needs a check of its
        // own.
        openInput(dir.path().string());
        ADD_FAILURE();
    } catch (const ToolError& e) {
        EXPECT_NE(std::string(e.what()).find("Is a directory"), std::string::npos);
    }
    writeFile(dir.file("in"), {1});
    auto in = openInput(dir.file("in"));
    // The missing directory shows when the output is created, before any data are written.
    EXPECT_THROW(createOutput(dir.file("no/such/dir/out"), *in), ToolError);
}

TEST(Files, SpoolKeepsTheHeadAndTheRest)
{
    const auto data = randomBytes(3 << 20, 5);
    // The first 1000 bytes play the part already read from the stream; spool gets them as the head
    // and must join the rest on after them.
    StreamInput stream(std::vector<uint8_t>(data.begin() + 1000, data.end()));
    auto copy = spool(stream, std::span(data).first(1000));
    ASSERT_TRUE(copy->seekable());
    EXPECT_EQ(copy->size(), data.size());
    EXPECT_EQ(copy->name(), "stream");
    // Ten bytes of extra room prove that the read stops at the end of the data.
    std::vector<uint8_t> back(data.size() + 10);
    EXPECT_EQ(copy->read(back.data(), back.size()), data.size());
    back.resize(data.size());
    EXPECT_EQ(back, data);
    // readAt has to work after the sequential read has reached the end; offset 12345 lies beyond
    // the head, in the part taken from the stream.
    uint8_t one = 0;
    EXPECT_EQ(copy->readAt(&one, 1, 12345), 1u);
    EXPECT_EQ(one, data[12345]);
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

TEST(Files, MemoryStreams)
{
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
    MemoryInput in(data);
    std::vector<uint8_t> buf(3);
    EXPECT_EQ(in.read(buf.data(), 3), 3u);
    // Only two of the five bytes are left, so buf now begins with 4, 5.
    EXPECT_EQ(in.read(buf.data(), 3), 2u);
    EXPECT_EQ(buf[1], 5);
    EXPECT_EQ(in.readAt(buf.data(), 3, 9), 0u);
    MemoryOutput out;
    out.write(data.data(), 5);
    // Starts on the last of five bytes: one is overwritten and the output grows by one.
    out.writeAt(data.data(), 2, 4);
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{1, 2, 3, 4, 1, 2}));
}

} // namespace
} // namespace rvktool
