// SPDX-License-Identifier: MIT
// Whole containers through the engine with the stand-in code (detects damage,
// corrects none): layout, round trips, streams, thread independence, and the
// report on damage, truncation, trailing data and damaged headers.
#include <gtest/gtest.h>

#include "blocks/container.h"
#include "common/errors.h"
#include "format1/engine.h"
#include "support/standin.h"

namespace rvktool {
namespace {

// Keeps the header that the encoder returned next to the bytes it wrote, so a test can compare
// stored records and block offsets with what the encoder says it produced.
struct Coded {
    Header header;
    std::vector<uint8_t> bytes;
};

Coded encodeWith(const Params& p, const std::vector<uint8_t>& data, int threads = 1, size_t jobBytes = 1 << 20)
{
    StandinCode code(p);
    MemoryInput in(data);
    MemoryOutput out;
    EngineOptions o;
    o.threads = threads;
    o.jobBytes = jobBytes;
    Coded c;
    c.header = encodeContainer(in, out, code, o);
    c.bytes = std::move(out.bytes);
    return c;
}

struct Decoded {
    DecodeReport report;
    std::vector<uint8_t> bytes;
};

// Takes the Input by reference so that the caller can still question it after decoding, as the
// stream tests do with `consumed()`.
Decoded decodeWith(Input& in, int threads = 1, size_t jobBytes = 1 << 20)
{
    MemoryOutput out;
    EngineOptions o;
    o.threads = threads;
    o.jobBytes = jobBytes;
    Decoded d;
    // No Params are passed: the decoder gets a factory, since the code to build is known only from
    // the container's header.
    d.report = decodeContainer(in, &out, standinFactory(), o);
    d.bytes = std::move(out.bytes);
    return d;
}

Decoded decodeBytes(const std::vector<uint8_t>& container, int threads = 1, size_t jobBytes = 1 << 20)
{
    MemoryInput in(container);
    return decodeWith(in, threads, jobBytes);
}

const Params kSmall{20, 12, 0x11D, 2, 3}; // blocks of 36 payload, 60 stored bytes
const Params kDefault{};

// A file of the given size, all zeros, that is never read in full.
class HugeInput final : public Input {
public:
    explicit HugeInput(uint64_t size) : size_(size) {}
    const std::string& name() const override { return name_; }
    // The position does not matter because every byte is zero, so a plain read is a readAt at
    // offset 0.
    size_t read(uint8_t* buffer, size_t size) override { return readAt(buffer, size, 0); }
    bool seekable() const override { return true; }
    uint64_t size() const override { return size_; }
    void seek(uint64_t) override {}
    // Fills every request completely and never signals an end. Only `size()` bounds this input, so
    // a caller that reads until a short count would not stop.
    size_t readAt(uint8_t* buffer, size_t size, uint64_t) override
    {
        std::fill_n(buffer, size, 0);
        return size;
    }

private:
    uint64_t size_;
    std::string name_ = "huge";
};

TEST(Engine, AnInputTooLongForTheFormatIsRefusedBeforeAnyOutput)
{
    StandinCode code(kSmall);
    // One byte past the limit is the smallest length that must be refused. Only the claimed size
    // is large; no memory is set aside for it.
    HugeInput in(maxLength(kSmall) + 1);
    MemoryOutput out;
    try {
        encodeContainer(in, out, code, {});
        // Reached only when no exception came. It records the failure and lets the checks below
        // still run.
        ADD_FAILURE() << "accepted";
    } catch (const ToolError& e) {
        EXPECT_EQ(e.exitCode(), kExitError);
        EXPECT_NE(std::string(e.what()).find("longer than"), std::string::npos) << e.what();
    }
    // The refusal must come before the leading header copies are written, or a useless output
    // would be left behind.
    EXPECT_TRUE(out.bytes.empty());
    // The longest length goes into a record that reads back.
    Header h{kSmall, maxLength(kSmall), 0};
    EXPECT_EQ(readRecord(writeRecord(h)).state, RecordState::Valid);
    h.length += 1;
    // `writeRecord` does not refuse the length itself; the reader does, and calls the record
    // Unsupported, not Damaged, because its bytes are consistent.
    EXPECT_EQ(readRecord(writeRecord(h)).state, RecordState::Unsupported);
}

TEST(Engine, LayoutIsHeadersBlocksHeaders)
{
    const auto data = randomBytes(100, 1);
    const Coded c = encodeWith(kSmall, data);
    EXPECT_EQ(c.header.length, 100u);
    EXPECT_EQ(c.header.checksum, Crc64::of(data.data(), data.size()));
    EXPECT_EQ(c.header.params, kSmall);
    const Geometry g(c.header);
    // An ASSERT, because the offsets below are counted back from the end: with too short an output
    // the subtractions would wrap and the comparison would read out of bounds.
    ASSERT_EQ(c.bytes.size(), g.containerSize());
    const auto record = writeRecord(c.header);
    for (size_t offset : {size_t{0}, size_t{64}, c.bytes.size() - 128, c.bytes.size() - 64})
        EXPECT_TRUE(std::equal(record.begin(), record.end(), c.bytes.begin() + static_cast<long>(offset))) << offset;
    // 100 = 2 full blocks of 36 and a last block of 28 bytes in rows of 10.
    EXPECT_EQ(g.blockCount(), 3u);
    // The last 28 bytes are spread over 3 rows: 28 / 3 rounded up is 10 bytes a row, so 30 places
    // hold 28 bytes.
    EXPECT_EQ(g.lastRowMessage(), 10);
}

TEST(Engine, RoundTripsManySizesAndCodes)
{
    struct Case {
        Params p;
        size_t size;
    };
    // The payload of one full block in the default code: 64 rows of 223 message bytes, 14272 in
    // all.
    const size_t P = 64 * 223;
    // Sizes sit on both sides of a block boundary (P and 36), besides empty and single-byte
    // inputs. The last two codes are extremes: one row a block with 2 check bytes, and one message
    // byte a row with 4096 rows, where 9000 bytes make two full blocks and one of 808.
    const std::vector<Case> cases = {
        {kDefault, 0},      {kDefault, 1},          {kDefault, P - 1}, {kDefault, P},
        {kDefault, P + 1},  {kDefault, 3 * P + 77}, {kSmall, 0},       {kSmall, 1},
        {kSmall, 35},       {kSmall, 36},           {kSmall, 37},      {kSmall, 1000},
        {{255, 253, 0x11D, 1, 1}, 5000}, {{3, 1, 0x11B, 3, 4096}, 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.p.n) + "," + std::to_string(c.p.k) + " D" + std::to_string(c.p.depth) +
                     " size " + std::to_string(c.size));
        // The size doubles as the seed, so each case has its own data and a failure can be
        // repeated.
        const auto data = randomBytes(c.size, c.size);
        const Coded e = encodeWith(c.p, data);
        const Decoded d = decodeBytes(e.bytes);
        EXPECT_EQ(d.bytes, data);
        EXPECT_TRUE(d.report.intact());
        EXPECT_EQ(d.report.header, e.header);
        // A short last block still counts all its rows: one byte under kSmall is one block and so
        // 3 codewords.
        EXPECT_EQ(d.report.codewords, Geometry(e.header).blockCount() * c.p.depth);
        EXPECT_EQ(d.report.headerCopiesIntact, 4);
        EXPECT_EQ(d.report.missingBytes + d.report.trailingBytes, 0u);
    }
}

TEST(Engine, OutputDoesNotDependOnThreadsOrJobSize)
{
    const auto data = randomBytes(5000, 2);
    const Coded one = encodeWith(kSmall, data);
    for (int threads : {2, 3, 8}) {
        // Jobs smaller than one 36-byte block, jobs that are no multiple of a block, and one job
        // larger than the whole input.
        for (size_t jobBytes : {size_t{1}, size_t{200}, size_t{1} << 20}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, jobs of " + std::to_string(jobBytes));
            EXPECT_EQ(encodeWith(kSmall, data, threads, jobBytes).bytes, one.bytes);
            auto damaged = one.bytes;
            // Blocks start at 128 and take 60 bytes. Offset 500 is byte 12 of block 6 (row 0,
            // position 4, a message byte); offset 3000 is byte 52 of block 47 (row 1, position 17,
            // a check byte). Each spoils one codeword, hence the 2 expected below, although the
            // second leaves the payload unchanged.
            damaged[500] ^= 1;
            damaged[3000] ^= 1;
            const Decoded a = decodeBytes(damaged);
            const Decoded b = decodeBytes(damaged, threads, jobBytes);
            EXPECT_EQ(b.bytes, a.bytes);
            EXPECT_EQ(b.report.damaged, a.report.damaged);
            EXPECT_EQ(b.report.checksum, a.report.checksum);
            EXPECT_EQ(b.report.failedCodewords, 2u);
        }
    }
}

TEST(Engine, StreamsInAndOut)
{
    const auto data = randomBytes(3000, 3);
    const Coded reference = encodeWith(kSmall, data);
    for (bool streamIn : {false, true}) {
        for (bool streamOut : {false, true}) {
            SCOPED_TRACE(std::to_string(streamIn) + std::to_string(streamOut));
            StandinCode code(kSmall);
            MemoryInput memIn(data);
            StreamInput pipeIn(data);
            // The cast gives both branches the common type Input&; two sibling classes have no
            // common type for the conditional operator.
            Input& in = streamIn ? static_cast<Input&>(pipeIn) : memIn;
            MemoryOutput memOut;
            StreamOutput pipeOut;
            Output& out = streamOut ? static_cast<Output&>(pipeOut) : memOut;
            EngineOptions o;
            o.threads = 3;
            o.jobBytes = 100;
            encodeContainer(in, out, code, o);
            // The leading header holds the length and checksum of the whole input, which a pipe
            // reveals only at its end. The bytes must still equal those made from memory.
            EXPECT_EQ(streamOut ? pipeOut.bytes : memOut.bytes, reference.bytes);
        }
    }
    StreamInput pipe(reference.bytes);
    const Decoded d = decodeWith(pipe, 2, 100);
    EXPECT_EQ(d.bytes, data);
    EXPECT_TRUE(d.report.intact());
    EXPECT_EQ(d.report.headerCopiesIntact, 4);
}

TEST(Engine, DamageIsReportedWithTheRangesItCovers)
{
    const auto data = randomBytes(200, 4);
    const Coded e = encodeWith(kSmall, data);
    const Geometry g(e.header);
    auto damaged = e.bytes;
    // Block 1, stored byte 4*3 + 1: row 1, position 4 (payload 36 + 12 + 4).
    damaged[g.block(1).storedOffset + 4 * 3 + 1] ^= 0x10;
    // Block 2, rows 0 and 1: adjacent ranges merge.
    damaged[g.block(2).storedOffset + 0] ^= 1;
    // Stored bytes 0 and 1 of a block are position 0 of rows 0 and 1, because the rows are
    // interleaved byte by byte. Two neighbouring bytes therefore spoil two codewords.
    damaged[g.block(2).storedOffset + 1] ^= 1;
    const Decoded d = decodeBytes(damaged);
    EXPECT_FALSE(d.report.intact());
    EXPECT_FALSE(d.report.checksumMatches());
    EXPECT_EQ(d.report.failedCodewords, 3u);
    EXPECT_EQ(d.report.damaged, (std::vector<ByteRange>{{48, 60}, {72, 96}}));
    auto expected = data;
    expected[36 + 12 + 4] ^= 0x10;
    // Uncorrected rows are written as found, so the flipped bits reappear at the payload places:
    // 72 for row 0, and 72 + 12 = 84 for row 1.
    expected[72] ^= 1;
    expected[84] ^= 1;
    EXPECT_EQ(d.bytes, expected);
}

TEST(Engine, TruncationMissingBytesAndTrailingData)
{
    const auto data = randomBytes(200, 5);
    const Coded e = encodeWith(kSmall, data);
    const size_t size = e.bytes.size();

    // Only the last header copy gone: the data are intact.
    {
        const std::vector<uint8_t> cut(e.bytes.begin(), e.bytes.end() - 64);
        const Decoded d = decodeBytes(cut);
        EXPECT_TRUE(d.report.intact());
        EXPECT_EQ(d.report.missingBytes, 64u);
        EXPECT_EQ(d.report.headerCopiesIntact, 3);
        StreamInput pipe(cut);
        EXPECT_EQ(decodeWith(pipe).report.missingBytes, 64u);
    }
    // Into the last block: its rows lose their last bytes, as erasures.
    {
        // Both trailing header copies and 7 stored bytes before them. Those 7 are check bytes, two
        // or three from each row, yet they make the rows fail.
        const size_t lost = 128 + 7;
        const std::vector<uint8_t> cut(e.bytes.begin(), e.bytes.end() - static_cast<long>(lost));
        for (bool stream : {false, true}) {
            MemoryInput mem(cut);
            StreamInput pipe(cut);
            const Decoded d = decodeWith(stream ? static_cast<Input&>(pipe) : mem);
            EXPECT_EQ(d.report.missingBytes, lost);
            EXPECT_FALSE(d.report.intact()); // the stand-in rebuilds no erasures
            ASSERT_FALSE(d.report.damaged.empty());
            // The last block starts at 180 and its 3 rows of 7 would reach 201; the range must
            // stop at the original's length.
            EXPECT_EQ(d.report.damaged.back().last, 200u);
            EXPECT_EQ(d.bytes.size(), 200u);
        }
    }
    // Whole blocks missing: reported as one range, not decoded or written.
    {
        const Geometry g(e.header);
        // Leaves 5 of the 60 stored bytes of block 2, so that block is still decoded, while blocks
        // 3 to 5 are absent altogether.
        const std::vector<uint8_t> cut(e.bytes.begin(), e.bytes.begin() + static_cast<long>(g.block(2).storedOffset + 5));
        for (bool stream : {false, true}) {
            MemoryInput mem(cut);
            StreamInput pipe(cut);
            const Decoded d = decodeWith(stream ? static_cast<Input&>(pipe) : mem, 1, 1);
            EXPECT_FALSE(d.report.complete());
            EXPECT_EQ(d.report.absentFrom, g.block(3).payloadOffset);
            EXPECT_EQ(d.bytes.size(), g.block(3).payloadOffset);
            EXPECT_EQ(d.report.codewords, 3u * 3);
            // Absent blocks count as failed although they are never decoded: 3 rows of block 2 and
            // 9 of blocks 3 to 5 make 12, more than the 9 codewords decoded.
            EXPECT_EQ(d.report.failedCodewords, (g.blockCount() - 2) * 3);
            EXPECT_EQ(d.report.damaged, (std::vector<ByteRange>{{g.block(2).payloadOffset, 200}}));
            EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.begin() + 72, data.begin()));
        }
    }
    // Bytes after the container are counted and ignored in a file; a
    // stream is not read past the container's end.
    {
        auto longer = e.bytes;
        const auto garbage = randomBytes(1000, 6);
        longer.insert(longer.end(), garbage.begin(), garbage.end());
        for (bool stream : {false, true}) {
            MemoryInput mem(longer);
            StreamInput pipe(longer);
            const Decoded d = decodeWith(stream ? static_cast<Input&>(pipe) : mem);
            EXPECT_TRUE(d.report.intact());
            EXPECT_EQ(d.report.trailingBytes, stream ? 0u : 1000u);
            EXPECT_EQ(d.report.headerCopiesIntact, 4);
            if (stream) {
                // Reading even one byte too many would take it from whatever follows the container
                // in the pipe.
                EXPECT_EQ(pipe.consumed(), size);
            }
            EXPECT_EQ(d.bytes, data);
        }
    }
    EXPECT_EQ(size, Geometry(e.header).containerSize());
}

TEST(Engine, AHugeLengthInATinyFileIsReportedAtOnce)
{
    // The two leading copies of a header that promises 2^50 bytes, and
    // nothing else: one missing range, without walking the blocks or
    // writing them.
    Header h;
    h.params = kDefault;
    h.length = uint64_t{1} << 50;
    const auto record = writeRecord(h);
    std::vector<uint8_t> file(2 * kRecordSize);
    for (size_t i = 0; i < 2; ++i) std::copy(record.begin(), record.end(), file.begin() + static_cast<long>(i * kRecordSize));
    const Decoded d = decodeBytes(file);
    EXPECT_EQ(d.report.absentFrom, 0u);
    EXPECT_EQ(d.report.damaged, (std::vector<ByteRange>{{0, h.length}}));
    // The count must come from arithmetic on the header, 64 rows for each promised block, since
    // visiting 2^50 bytes' worth of blocks would take far too long.
    EXPECT_EQ(d.report.failedCodewords, Geometry(h).blockCount() * 64);
    EXPECT_TRUE(d.bytes.empty());
    // What is missing is counted in stored bytes, check bytes included, so it exceeds the payload
    // length.
    EXPECT_GT(d.report.missingBytes, h.length);
    // All four copies, the trailing ones where a deletion of everything
    // between would leave them: no survey and no walk of the blocks, only
    // the first block (whose first bytes the trailing copies take).
    file.insert(file.end(), file.begin(), file.end());
    const Decoded all = decodeBytes(file);
    EXPECT_EQ(all.report.headerCopiesIntact, 4);
    // Negative because the trailing copies lie far before the place that the header's length gives
    // them.
    EXPECT_LT(all.report.displacement, 0);
    EXPECT_FALSE(all.report.resynced);
    EXPECT_EQ(all.report.absentFrom, Geometry(h).block(1).payloadOffset);
    EXPECT_EQ(all.report.damaged, (std::vector<ByteRange>{{0, h.length}}));
    EXPECT_EQ(all.bytes.size(), Geometry(h).block(1).payloadOffset);
    // The largest length a record may state keeps the container size in range.
    h.length = (uint64_t{1} << 62) / 255 * 223 + 1;
    // The limit above divides before it multiplies, as 2^62 times 223 would overflow 64 bits.
    EXPECT_EQ(readRecord(writeRecord(h)).state, RecordState::Unsupported);
    h.length -= 1;
    EXPECT_EQ(readRecord(writeRecord(h)).state, RecordState::Valid);
}

TEST(Engine, HeaderFromTheTrailingCopiesOrAVote)
{
    const auto data = randomBytes(500, 7);
    const Coded e = encodeWith(kSmall, data);
    // Both leading copies destroyed (a burst over the start): a file has
    // its trailing copies. A stream whose start resembles no record is
    // refused at once (it might never end); one whose leading copies are
    // merely damaged is spooled to reach them.
    auto wiped = e.bytes;
    std::fill(wiped.begin(), wiped.begin() + 128, 0);
    auto scratched = e.bytes;
    // Flips one bit in every ninth byte: 8 bytes of the first copy and 7 of the second. Neither is
    // intact, but most of each record is still recognisable.
    for (size_t i = 0; i < 128; i += 9) scratched[i] ^= 0x40;
    for (const auto* bytes : {&wiped, &scratched}) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(stream);
            MemoryInput mem(*bytes);
            StreamInput pipe(*bytes);
            // The loop runs over pointers so that the address tells which of the two variants this
            // is.
            if (stream && bytes == &wiped) {
                EXPECT_THROW(decodeWith(pipe), ToolError);
                // Exactly the two leading copies were read before giving up, so an endless pipe is
                // refused as quickly.
                EXPECT_EQ(pipe.consumed(), 128u);
                continue;
            }
            const Decoded d = decodeWith(stream ? static_cast<Input&>(pipe) : mem);
            EXPECT_EQ(d.report.header, e.header);
            EXPECT_EQ(d.report.headerCopiesIntact, 2);
            EXPECT_FALSE(d.report.headerVoted);
            EXPECT_EQ(d.bytes, data);
        }
    }
    // Every copy damaged, each in another byte: the vote restores it.
    auto scarred = e.bytes;
    const size_t size = scarred.size();
    // The damaged places within the 64-byte record are 5, 20, 30 and 61, the last inside its
    // checksum. At each of them the three other copies agree, so the majority is right everywhere.
    scarred[5] ^= 1;
    scarred[64 + 20] ^= 2;
    scarred[size - 128 + 30] ^= 4;
    scarred[size - 64 + 61] ^= 8;
    const Decoded v = decodeBytes(scarred);
    EXPECT_TRUE(v.report.headerVoted);
    EXPECT_EQ(v.report.headerCopiesIntact, 0);
    EXPECT_EQ(v.bytes, data);
    EXPECT_TRUE(v.report.intact());
}

// Returns the exit code of the ToolError that decoding throws, with its text in `message`. Without
// an error the result is -1 and `message` keeps its earlier content.
int errorStatus(const std::vector<uint8_t>& container, std::string* message)
{
    try {
        decodeBytes(container);
    } catch (const ToolError& e) {
        *message = e.what();
        return e.exitCode();
    }
    return -1;
}

TEST(Engine, WhatIsNotAContainerOrBeyondRepair)
{
    std::string message;
    EXPECT_EQ(errorStatus(randomBytes(5000, 8), &message), kExitError);
    EXPECT_EQ(message, "memory: not an rvkec container");
    EXPECT_EQ(errorStatus({}, &message), kExitError);
    EXPECT_EQ(errorStatus({'h', 'i', '\n'}, &message), kExitError);

    const Coded e = encodeWith(kSmall, randomBytes(300, 9));
    auto ruined = e.bytes;
    // The same bit is flipped in all four copies, so they agree on a wrong byte and a vote cannot
    // help; the record's checksum still exposes it. The status is kExitDamaged, unlike random
    // bytes, because the file is still recognised as a container.
    for (size_t base : {size_t{0}, size_t{64}, ruined.size() - 128, ruined.size() - 64}) ruined[base + 24] ^= 1;
    EXPECT_EQ(errorStatus(ruined, &message), kExitDamaged);
    EXPECT_NE(message.find("damaged beyond repair"), std::string::npos);

    // A well-formed record of a later version.
    auto newer = e.bytes;
    for (size_t base : {size_t{0}, size_t{64}, newer.size() - 128, newer.size() - 64}) {
        newer[base + 8] = 2;
        // The checksum covers the first 60 bytes and is stored after them, lowest byte first. It
        // must be renewed, or the altered version byte would be taken for damage and the version
        // would never be reported.
        const uint32_t crc = Crc32c::of(&newer[base], 60);
        for (int i = 0; i < 4; ++i) newer[base + 60 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    }
    EXPECT_EQ(errorStatus(newer, &message), kExitError);
    EXPECT_NE(message.find("format version 2"), std::string::npos);
}

} // namespace
} // namespace rvktool
