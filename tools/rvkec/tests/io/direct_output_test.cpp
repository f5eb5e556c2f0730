// SPDX-License-Identifier: MIT
// File outputs that write past the page cache: whatever the pattern of
// writes and rewrites, the alignment of the caller's memory, and whether the
// file system takes, refuses or shortens direct writes, the file holds
// exactly the bytes of an in-memory model; errors name the file and leave
// nothing behind. The engine hands such an output memory aligned like the
// file, so that it needs no copy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/errors.h"
#include "format1/engine.h"
#include "io/files.h"
#include "support/standin.h"

namespace rvktool {
namespace {

constexpr size_t kPage = 4096;
constexpr size_t kMiB = size_t{1} << 20;

// What the stand-in for the direct write does, by call number.
struct DirectPlan {
    int refuseAt = -1; // this call fails with EINVAL, as a file system that refuses
    int failAt = -1;   // this call fails with ENOSPC
    bool shorten = false; // large writes stop short, off the page boundary
    int calls = 0;
};
DirectPlan gPlan;

ssize_t plannedWrite(int fd, const void* data, size_t size, off_t offset)
{
    const int call = gPlan.calls++;
    if (call == gPlan.refuseAt) {
        errno = EINVAL;
        return -1;
    }
    if (call == gPlan.failAt) {
        errno = ENOSPC;
        return -1;
    }
    if (gPlan.shorten && size > 2 * kPage) size = size / 2 + 100;
    return ::pwrite(fd, data, size, offset);
}

struct Op {
    enum Kind { Write, WriteAt, Skip } kind;
    size_t a;    // Write, Skip: size; WriteAt: offset
    size_t b;    // Write: 0 = memory aligned like the file, else this far off; WriteAt: size
};

struct Script {
    const char* name;
    std::vector<Op> ops;
};

const std::vector<Script> kScripts = {
    {"nothing", {}},
    {"one byte", {{Op::Write, 1, 0}}},
    {"one page", {{Op::Write, kPage, 0}}},
    {"a page and a byte, misaligned", {{Op::Write, kPage + 1, 3}}},
    {"megabytes from misaligned memory", {{Op::Write, 3 * kMiB + 123, 1}}},
    {"header, aligned bulk, tail", {{Op::Write, 128, 0}, {Op::Write, 5 * kMiB, 0}, {Op::Write, 17, 0}}},
    {"header rewritten after the bulk",
     {{Op::Write, 128, 0}, {Op::Write, 2 * kMiB + 4000, 0}, {Op::Write, 128, 0}, {Op::WriteAt, 0, 128},
      {Op::WriteAt, 64, 64}}},
    {"rewrite inside the unwritten tail", {{Op::Write, 10000, 0}, {Op::WriteAt, 9000, 500}}},
    {"rewrite across written and staged bytes", {{Op::Write, kMiB + 5000, 1}, {Op::WriteAt, kMiB - 100, 300}}},
    {"phases mixed",
     {{Op::Write, 100, 0}, {Op::Write, 70000, 1}, {Op::Write, 3 * kMiB, 0}, {Op::Write, 4095, 0}, {Op::Write, 1, 0},
      {Op::Write, 2 * kMiB, 5}, {Op::WriteAt, 0, kPage + 10}, {Op::Write, 9, 0}}},
    // Skipped bytes are zeros until written: holes of whole pages where the
    // output can, zeros written elsewhere.
    {"holes of whole pages, filled in parts later",
     {{Op::Write, 2 * kPage, 0}, {Op::Skip, kMiB + 3 * kPage, 0}, {Op::Write, kMiB, 0}, {Op::Skip, kPage, 0},
      {Op::Write, 100, 0}, {Op::WriteAt, 2 * kPage, 2 * kPage}, {Op::WriteAt, kMiB + 5 * kPage + 10, 20},
      {Op::WriteAt, 2 * kMiB + 5 * kPage + 10, 20}}},
    {"a hole at the end", {{Op::Write, kPage, 0}, {Op::Skip, 2 * kMiB, 0}}},
    {"a few pages skipped at the end", {{Op::Write, kPage, 0}, {Op::Skip, 5 * kPage, 0}}},
    {"a hole of megabytes at the start, then the rest", {{Op::Skip, 2 * kMiB, 0}, {Op::Write, kMiB + 5, 0},
                                                         {Op::WriteAt, kMiB, 3 * kPage}}},
    {"skips off the page boundary", {{Op::Write, 100, 0}, {Op::Skip, kPage, 0}, {Op::Skip, 10, 0}, {Op::Write, 5, 0},
                                     {Op::WriteAt, 150, 10}}},
    {"a hole of megabytes from off the page boundary to off another",
     {{Op::Write, 100, 0}, {Op::Skip, 2 * kMiB + 7, 0}, {Op::Write, 5, 0}, {Op::WriteAt, kMiB + 3, 10}}},
    {"a hole of megabytes from off the page boundary to the end", {{Op::Write, kPage + 1, 0}, {Op::Skip, 3 * kMiB + 5, 0}}},
};

struct Mode {
    const char* name;
    bool direct;
    DirectPlan plan;
};

const std::vector<Mode> kModes = {
    {"direct", true, {}},
    {"plain", false, {}},
    {"refused at once", true, {0, -1, false, 0}},
    {"refused on the second write", true, {1, -1, false, 0}},
    {"refused later", true, {3, -1, false, 0}},
    {"short writes", true, {-1, -1, true, 0}},
};

// Random source bytes from a page boundary on. Operation i takes them from
// i % 4 pages in, plus (file position + off) modulo the page: aligned like
// the file for off = 0, and different bytes for consecutive operations.
struct Source {
    explicit Source(size_t size) : bytes(randomBytes(size + 6 * kPage, size))
    {
        const size_t at = reinterpret_cast<uintptr_t>(bytes.data()) % kPage;
        base = bytes.data() + (kPage - at) % kPage;
    }
    const uint8_t* at(size_t position, size_t off, size_t index) const
    {
        return base + index % 4 * kPage + (position + off) % kPage;
    }
    std::vector<uint8_t> bytes;
    const uint8_t* base;
};

void play(const Script& s, Output& out, std::vector<uint8_t>& model, const Source& src)
{
    size_t position = 0;
    for (size_t i = 0; i < s.ops.size(); ++i) {
        const Op& op = s.ops[i];
        if (op.kind == Op::Write) {
            const uint8_t* p = src.at(position, op.b, i);
            out.write(p, op.a);
            model.insert(model.end(), p, p + op.a);
            position += op.a;
        } else if (op.kind == Op::Skip) {
            out.skip(op.a);
            model.resize(model.size() + op.a, 0);
            position += op.a;
        } else {
            const uint8_t* p = src.base + 7 * i;
            out.writeAt(p, op.b, op.a);
            std::memcpy(model.data() + op.a, p, op.b);
        }
    }
}

TEST(DirectOutput, FilesHoldExactlyWhatWasWritten)
{
    const Source src(8 * kMiB);
    for (const Mode& m : kModes) {
        for (const Script& s : kScripts) {
            SCOPED_TRACE(std::string(m.name) + ": " + s.name);
            ScratchDir dir;
            writeFile(dir.file("in"), {1});
            auto in = openInput(dir.file("in"));
            gPlan = m.plan;
            OutputOptions options;
            options.direct = m.direct;
            options.directWrite = plannedWrite;
            std::vector<uint8_t> model;
            {
                auto out = createOutput(dir.file("out"), *in, options);
                play(s, *out, model, src);
                out->commit();
            }
            EXPECT_EQ(readFile(dir.file("out")), model);
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in", "out"}));
            if (!m.direct) {
                EXPECT_EQ(gPlan.calls, 0);
            }
        }
    }
}

// A long skip that starts and ends off a page boundary leaves a hole of its
// whole pages: no zeros written for them, in either mode.
TEST(DirectOutput, ALongSkipOffThePageBoundaryIsAHole)
{
    const Source src(kPage);
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "plain");
        ScratchDir dir;
        writeFile(dir.file("in"), {1});
        auto in = openInput(dir.file("in"));
        OutputOptions options;
        options.direct = direct;
        const uint64_t hole = (uint64_t{256} << 20) + 5;
        {
            auto out = createOutput(dir.file("out"), *in, options);
            out->write(src.base, 100);
            out->skip(hole);
            out->write(src.base, 3);
            out->commit();
        }
        struct stat st {};
        ASSERT_EQ(::stat(dir.file("out").c_str(), &st), 0);
        EXPECT_EQ(static_cast<uint64_t>(st.st_size), 100 + hole + 3);
        EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, uint64_t{16} << 20);
    }
}

TEST(DirectOutput, ARefusalTurnsTheOutputPlainForGood)
{
    ScratchDir dir;
    writeFile(dir.file("in"), {1});
    auto in = openInput(dir.file("in"));
    gPlan = {0, -1, false, 0};
    OutputOptions options;
    options.directWrite = plannedWrite;
    auto out = createOutput(dir.file("out"), *in, options);
    if (!out->waitsForDevice()) GTEST_SKIP() << "the file system here takes no direct writes";
    EXPECT_EQ(out->writeAlignment(), kPage);
    const Source src(4 * kMiB);
    out->write(src.base, 3 * kMiB);
    EXPECT_FALSE(out->waitsForDevice());
    EXPECT_EQ(out->writeAlignment(), 1u);
    out->write(src.base, 3 * kMiB);
    EXPECT_EQ(gPlan.calls, 1) << "direct writes tried again after a refusal";
    out->commit();
    std::vector<uint8_t> model(src.base, src.base + 3 * kMiB);
    model.insert(model.end(), src.base, src.base + 3 * kMiB);
    EXPECT_EQ(readFile(dir.file("out")), model);
}

TEST(DirectOutput, OtherErrorsNameTheFileAndLeaveNothing)
{
    ScratchDir dir;
    writeFile(dir.file("in"), {1});
    auto in = openInput(dir.file("in"));
    const Source src(4 * kMiB);
    for (int failAt : {0, 2}) {
        SCOPED_TRACE(failAt);
        gPlan = {-1, failAt, false, 0};
        OutputOptions options;
        options.directWrite = plannedWrite;
        {
            auto out = createOutput(dir.file("out"), *in, options);
            if (!out->waitsForDevice()) GTEST_SKIP() << "the file system here takes no direct writes";
            try {
                out->write(src.base, 4 * kMiB);
                out->commit();
                ADD_FAILURE() << "no error";
            } catch (const ToolError& e) {
                EXPECT_EQ(std::string(e.what()), dir.file("out") + ": " + std::strerror(ENOSPC));
            }
        }
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in"}));
    }
}

// An output that asks for memory aligned like the file and counts the
// writes that do not come so.
class AligningOutput final : public Output {
public:
    const std::string& name() const override { return name_; }
    void write(const uint8_t* data, size_t size) override
    {
        if (size >= kPage && reinterpret_cast<uintptr_t>(data) % kPage != bytes.size() % kPage) ++misaligned;
        if (size >= kPage) ++large;
        bytes.insert(bytes.end(), data, data + size);
    }
    bool seekable() const override { return true; }
    void writeAt(const uint8_t* data, size_t size, uint64_t offset) override
    {
        std::memcpy(bytes.data() + offset, data, size);
    }
    void commit() override {}
    bool discardable() const override { return true; }
    size_t writeAlignment() const override { return kPage; }
    bool waitsForDevice() const override { return true; }

    std::vector<uint8_t> bytes;
    int misaligned = 0;
    int large = 0;

private:
    std::string name_ = "aligning";
};

TEST(DirectOutput, TheEngineHandsOverMemoryAlignedLikeTheFile)
{
    const Params p{}; // blocks of 64 x 255 stored bytes, not a multiple of the page
    const auto data = randomBytes(3 * kMiB + 999, 11);
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        EngineOptions o;
        o.threads = threads;
        o.jobBytes = 200000;
        StandinCode code(p);
        MemoryInput in(data);
        AligningOutput container;
        encodeContainer(in, container, code, o);
        EXPECT_GT(container.large, 10);
        EXPECT_EQ(container.misaligned, 0);

        MemoryInput stored(container.bytes);
        AligningOutput back;
        const DecodeReport r = decodeContainer(stored, &back, standinFactory(), o);
        EXPECT_TRUE(r.intact());
        EXPECT_EQ(back.bytes, data);
        EXPECT_GT(back.large, 10);
        EXPECT_EQ(back.misaligned, 0);
    }
}

} // namespace
} // namespace rvktool
