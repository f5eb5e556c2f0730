// SPDX-License-Identifier: MIT
// Header records (exact bytes, damage, unsupported contents), recovery from
// damaged copies, and the block geometry.
#include <gtest/gtest.h>

#include <array>

#include "blocks/container.h"
#include "support/standin.h"

namespace rvktool {
namespace {

// Every byte of the length's low five and of the checksum differs from its neighbours, so a
// swapped or shifted byte shows up in the record tests.
Header sampleHeader()
{
    Header h;
    h.params = Params{255, 223, 0x11D, 2, 64};
    h.length = 0x0102030405;
    h.checksum = 0x1122334455667788ull;
    return h;
}

using Copies = std::array<std::span<const uint8_t>, 4>;

TEST(Record, BytesAreAsDocumented)
{
    // The initializer lists 40 bytes. The array has 60, so bytes 40 to 59 are zero here and the
    // comparison also pins them to zero.
    const auto r = writeRecord(sampleHeader());
    const std::array<uint8_t, 60> expected = {
        0x89, 'R', 'V', 'K', 'E', 'C', '\r', '\n', // magic
        1, 0,                                      // format version
        64, 0,                                     // record size
        255, 223,                                  // n, k
        0x1D, 0x01,                                // field polynomial
        2,                                         // first root
        0, 0, 0,                                   // reserved
        64, 0, 0, 0,                               // depth
        0x05, 0x04, 0x03, 0x02, 0x01, 0, 0, 0,     // length
        0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, // checksum
    };
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), r.begin()));
    // The CRC covers the first 60 bytes only, since bytes 60 to 63 hold the CRC itself, low byte
    // first.
    const uint32_t crc = Crc32c::of(r.data(), 60);
    // The top byte is cast before its shift: as a promoted int, a value of 0x80 or more shifted by
    // 24 would reach the sign bit.
    EXPECT_EQ(r[60] | r[61] << 8 | r[62] << 16 | static_cast<uint32_t>(r[63]) << 24, crc);
}

TEST(Record, RoundTrips)
{
    const RecordRead back = readRecord(writeRecord(sampleHeader()));
    ASSERT_EQ(back.state, RecordState::Valid);
    EXPECT_EQ(back.header, sampleHeader());
}

TEST(Record, AnyChangedByteIsDamage)
{
    const auto good = writeRecord(sampleHeader());
    // The loop also hits the version and size bytes, and there too the answer must be Damaged, not
    // Unsupported: contents count only once the CRC matches. Bytes 60 to 63 are the stored CRC, so
    // damage there is damage as well.
    for (size_t i = 0; i < kRecordSize; ++i) {
        auto bad = good;
        bad[i] ^= 0x40;
        EXPECT_EQ(readRecord(bad).state, RecordState::Damaged) << i;
    }
    // One byte short of a full record.
    EXPECT_EQ(readRecord(std::span(good).first(63)).state, RecordState::Damaged);
}

// A record with a correct CRC over contents this reader does not take.
std::array<uint8_t, kRecordSize> forged(size_t offset, uint8_t value)
{
    // The CRC is recomputed after the change, so the reader gets past it to the field checks. The
    // offset must be below 60, or the loop that stores the CRC overwrites the value.
    auto r = writeRecord(sampleHeader());
    r[offset] = value;
    const uint32_t crc = Crc32c::of(r.data(), 60);
    for (int i = 0; i < 4; ++i) r[60 + i] = static_cast<uint8_t>(crc >> (8 * i));
    return r;
}

TEST(Record, UnsupportedContentsAreNamed)
{
    // Offsets follow the layout pinned in BytesAreAsDocumented. Clearing byte 15 turns the
    // polynomial 0x011D into 0x001D, of degree 4. Setting byte 21 to 0x10 makes the depth 64 +
    // 4096 = 4160. Byte 31 is the top byte of the length, so 0x40 there adds 2^62.
    struct Case {
        size_t offset;
        uint8_t value;
        const char* words;
    } cases[] = {
        {8, 2, "format version 2"},  {10, 32, "header record of 32"}, {12, 2, "codeword length"},
        {13, 254, "message length"}, {15, 0x00, "degree 8"},          {16, 0, "first root"},
        {21, 0x10, "depth"},         {31, 0x40, "original length"},
    };
    for (const Case& c : cases) {
        const RecordRead r = readRecord(forged(c.offset, c.value));
        EXPECT_EQ(r.state, RecordState::Unsupported) << c.words;
        EXPECT_NE(r.problem.find(c.words), std::string::npos) << r.problem;
    }
    // A record whose CRC matches but whose magic differs is not a record.
    EXPECT_EQ(readRecord(forged(1, 'r')).state, RecordState::Damaged);
}

TEST(Params, Limits)
{
    // An empty string means the parameters are accepted, otherwise it holds the problem. The pair
    // 255,253 passes and 255,254 does not: a code needs at least two check bytes.
    EXPECT_EQ(checkParams(Params{}), "");
    EXPECT_EQ(checkParams(Params{3, 1, 0x11D, 1, 1}), "");
    EXPECT_EQ(checkParams(Params{255, 253, 0x11D, 1, kMaxDepth}), "");
    EXPECT_NE(checkParams(Params{255, 254, 0x11D, 1, 1}), "");
    EXPECT_NE(checkParams(Params{255, 223, 0x11D, 1, kMaxDepth + 1}), "");
    EXPECT_NE(checkParams(Params{255, 223, 0x11D, 1, 0}), "");
    EXPECT_NE(checkParams(Params{255, 223, 0x13, 1, 1}), "");
    EXPECT_NE(checkParams(Params{255, 223, 0x11D, 0, 1}), "");
    // A codeword with 255 - 223 = 32 check bytes corrects 16 errors, and 64 interleaved codewords
    // spread a burst, which gives 1024 bytes.
    EXPECT_EQ(Params{}.burstBound(), 64u * 16u);
}

TEST(Recovery, AnIntactCopyIsEnough)
{
    const auto good = writeRecord(sampleHeader());
    auto bad = good;
    // The three damaged copies are identical, so a plain majority would settle on the wrong length
    // byte. The one copy with a matching CRC must win before any vote, whichever place it has.
    bad[30] ^= 1;
    for (int intact = 0; intact < 4; ++intact) {
        Copies copies;
        for (int i = 0; i < 4; ++i) copies[static_cast<size_t>(i)] = i == intact ? std::span<const uint8_t>(good) : std::span<const uint8_t>(bad);
        const HeaderRecovery r = recoverHeader(copies);
        ASSERT_EQ(r.outcome, HeaderRecovery::Outcome::Found) << intact;
        EXPECT_EQ(r.header, sampleHeader());
        EXPECT_EQ(r.intactCopies, 1);
        EXPECT_FALSE(r.voted);
    }
    const Copies all = {good, good, good, good};
    EXPECT_EQ(recoverHeader(all).intactCopies, 4);
}

TEST(Recovery, DamagedCopiesVote)
{
    // Each copy damaged in a different place: the majority restores it.
    const auto good = writeRecord(sampleHeader());
    std::array<std::array<uint8_t, kRecordSize>, 4> c = {good, good, good, good};
    // The damage falls in the magic, the length, the zero bytes and the stored CRC. At each of
    // these offsets three of the four copies still agree.
    c[0][3] ^= 0xFF;
    c[1][25] ^= 0x01;
    c[2][40] ^= 0x80;
    c[3][62] ^= 0x10;
    const Copies copies = {c[0], c[1], c[2], c[3]};
    const HeaderRecovery r = recoverHeader(copies);
    ASSERT_EQ(r.outcome, HeaderRecovery::Outcome::Found);
    EXPECT_TRUE(r.voted);
    EXPECT_EQ(r.header, sampleHeader());
}

TEST(Recovery, TiesAreResolvedByTheCrc)
{
    // Only two copies left, damaged in different places: every byte is a
    // tie between two values, and the CRC picks the combination.
    const auto good = writeRecord(sampleHeader());
    // The copies differ at bytes 12, 24 and 33, so there are 2^3 = 8 combinations to try. The two
    // empty spans stand for absent copies and do not count in copiesSeen.
    auto a = good, b = good;
    a[12] ^= 0x0F;
    a[33] ^= 0x01;
    b[24] ^= 0x20;
    const Copies copies = {a, b, {}, {}};
    const HeaderRecovery r = recoverHeader(copies);
    ASSERT_EQ(r.outcome, HeaderRecovery::Outcome::Found);
    EXPECT_TRUE(r.voted);
    EXPECT_EQ(r.header, sampleHeader());
    EXPECT_EQ(r.copiesSeen, 2);
}

TEST(Recovery, BeyondRepairOrNotAContainer)
{
    const auto good = writeRecord(sampleHeader());
    // The same byte damaged in every copy: no vote can restore it.
    auto bad = good;
    bad[20] ^= 0x01;
    const Copies same = {bad, bad, bad, bad};
    EXPECT_EQ(recoverHeader(same).outcome, HeaderRecovery::Outcome::Damaged);

    // Four copies in full agreement are still no container when what they agree on is noise.
    const auto noise = randomBytes(kRecordSize, 3);
    const Copies random = {noise, noise, noise, noise};
    EXPECT_EQ(recoverHeader(random).outcome, HeaderRecovery::Outcome::NotContainer);
    const Copies none = {};
    EXPECT_EQ(recoverHeader(none).outcome, HeaderRecovery::Outcome::NotContainer);
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    const Copies tiny = {text, {}, {}, {}};
    EXPECT_EQ(recoverHeader(tiny).outcome, HeaderRecovery::Outcome::NotContainer);

    // Another version, intact: reported as unsupported, not as damage.
    const auto v2 = forged(8, 2);
    // The damaged second copy must not hide what the intact first one says.
    const Copies newer = {v2, bad, {}, {}};
    const HeaderRecovery r = recoverHeader(newer);
    EXPECT_EQ(r.outcome, HeaderRecovery::Outcome::Unsupported);
    EXPECT_NE(r.problem.find("version 2"), std::string::npos);
}

TEST(Geometry, BlocksAndSizes)
{
    Params p{255, 223, 0x11D, 2, 4};
    // Payload bytes in a full block: 4 rows of 223 message bytes, 892 in all.
    const uint64_t P = 4 * 223;
    // The size is 256 bytes of leading and trailing parts plus, for each block, 4 rows of message
    // and 32 check bytes. For 3 * P + 9 the last 9 bytes need rows of 3, so the size is 256 + 3 *
    // 1020 + 4 * 35 = 3456. An empty payload has no blocks, yet lastRowMessage still reports a
    // full 223.
    struct Case {
        uint64_t length;
        uint64_t blocks;
        int lastMessage;
        uint64_t size;
    } cases[] = {
        {0, 0, 223, 256},
        {1, 1, 1, 256 + 4 * 33},
        {4, 1, 1, 256 + 4 * 33},
        {5, 1, 2, 256 + 4 * 34},
        {P - 1, 1, 223, 256 + 4 * 255},
        {P, 1, 223, 256 + 4 * 255},
        {P + 1, 2, 1, 256 + 4 * 255 + 4 * 33},
        {3 * P + 9, 4, 3, 256 + 3 * 4 * 255 + 4 * 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Header h;
        h.params = p;
        h.length = c.length;
        const Geometry g(h);
        EXPECT_EQ(g.blockCount(), c.blocks);
        EXPECT_EQ(g.lastRowMessage(), c.lastMessage);
        EXPECT_EQ(g.containerSize(), c.size);
        // The running sums require blocks to follow each other without gap or overlap, in the
        // payload and in the container alike.
        uint64_t payload = 0, stored = kLeadingBytes;
        for (uint64_t i = 0; i < g.blockCount(); ++i) {
            const Block b = g.block(i);
            EXPECT_EQ(b.storedOffset, stored);
            EXPECT_EQ(b.payloadOffset, payload);
            EXPECT_EQ(b.rowLength, b.rowMessage + 32);
            EXPECT_LE(b.payloadBytes, b.payloadCapacity());
            // With 5 bytes in 4 rows of 2 the capacity is 8 and the padding 3, and 5 + 4 exceeds
            // 8. A longer row than needed would fail here.
            EXPECT_GT(b.payloadBytes + b.rows, b.payloadCapacity()); // padding below one byte per row
            payload += b.payloadBytes;
            stored += b.storedBytes();
        }
        EXPECT_EQ(payload, c.length);
        EXPECT_EQ(stored + kTrailingBytes, c.size);
        EXPECT_EQ(g.trailingOffset(), stored);
    }
}

} // namespace
} // namespace rvktool
