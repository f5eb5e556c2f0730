// SPDX-License-Identifier: MIT
// Interleaving, the spread of bursts over the rows, and block encoding and
// decoding with the stand-in code: payload placement, shortened last blocks,
// erasures for missing bytes, failed rows and the ranges they cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "blocks/blocks.h"
#include "support/standin.h"

namespace rvktool {
namespace {

TEST(Interleave, StoredOrderIsColumnByColumn)
{
    for (uint32_t rows : {1u, 2u, 5u, 16u, 17u, 64u}) {
        for (int len : {1, 3, 16, 33, 255}) {
            std::vector<uint8_t> matrix(rows * static_cast<size_t>(len));
            for (size_t i = 0; i < matrix.size(); ++i) matrix[i] = static_cast<uint8_t>(i * 7 + 3);
            std::vector<uint8_t> stored(matrix.size()), back(matrix.size());
            interleave(matrix.data(), rows, len, stored.data());
            for (uint32_t c = 0; c < rows; ++c)
                for (int j = 0; j < len; ++j)
                    ASSERT_EQ(stored[static_cast<size_t>(j) * rows + c], matrix[c * static_cast<size_t>(len) + static_cast<size_t>(j)])
                        << rows << "x" << len;
            deinterleave(stored.data(), rows, len, back.data());
            EXPECT_EQ(back, matrix);
        }
    }
}

TEST(Interleave, EveryKernelGivesTheSameBytes)
{
    // Shapes on both sides of the tile sizes (16, and 32 columns for a pair
    // of tiles), so that whole tiles, overlapping edge tiles and the byte
    // loop for small matrices all run; the reference is the index formula.
    int kernels = 0;
    for (TransposeKernel kernel : {TransposeKernel::Scalar, TransposeKernel::Sse2, TransposeKernel::Avx2}) {
        if (!transposeKernelAvailable(kernel)) continue;
        ++kernels;
        for (uint32_t rows : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 64u, 100u}) {
            for (int len : {1, 15, 16, 17, 31, 32, 33, 63, 64, 255}) {
                SCOPED_TRACE(std::to_string(static_cast<int>(kernel)) + ": " + std::to_string(rows) + "x" +
                             std::to_string(len));
                const size_t L = static_cast<size_t>(len);
                const auto matrix = randomBytes(rows * L, rows * 1000 + L);
                std::vector<uint8_t> want(matrix.size());
                for (uint32_t c = 0; c < rows; ++c)
                    for (size_t j = 0; j < L; ++j) want[j * rows + c] = matrix[c * L + j];
                // Canary bytes after the output: nothing is written past it.
                std::vector<uint8_t> stored(matrix.size() + 64, 0xA5), back(matrix.size() + 64, 0x5A);
                interleaveWith(kernel, matrix.data(), rows, len, stored.data());
                ASSERT_TRUE(std::equal(want.begin(), want.end(), stored.begin()));
                ASSERT_TRUE(std::all_of(stored.begin() + static_cast<long>(want.size()), stored.end(),
                                        [](uint8_t v) { return v == 0xA5; }));
                deinterleaveWith(kernel, stored.data(), rows, len, back.data());
                ASSERT_TRUE(std::equal(matrix.begin(), matrix.end(), back.begin()));
                ASSERT_TRUE(std::all_of(back.begin() + static_cast<long>(matrix.size()), back.end(),
                                        [](uint8_t v) { return v == 0x5A; }));
            }
        }
    }
    EXPECT_GE(kernels, 1);
}

TEST(Interleave, ABurstTouchesEachRowAtMostItsShare)
{
    // Any run of D*t stored bytes, wherever it starts, puts at most t damaged
    // bytes into each row; one byte more puts t+1 into some row.
    const uint32_t rows = 8;
    const int len = 40, t = 3;
    for (size_t start = 0; start + rows * t < rows * static_cast<size_t>(len); ++start) {
        std::map<uint32_t, int> perRow;
        for (size_t s = start; s < start + rows * t; ++s) ++perRow[static_cast<uint32_t>(s % rows)];
        for (const auto& [row, count] : perRow) ASSERT_LE(count, t);
        ++perRow[static_cast<uint32_t>((start + rows * t) % rows)];
        EXPECT_EQ(std::max_element(perRow.begin(), perRow.end(),
                                   [](auto& a, auto& b) { return a.second < b.second; })->second,
                  t + 1);
    }
}

struct BlockFixture : ::testing::Test {
    Params p{20, 12, 0x11D, 2, 4}; // 8 parity bytes
    StandinCode code{p};
    std::unique_ptr<RowCodec> codec = code.worker();
    BlockScratch scratch;

    std::vector<uint8_t> encode(const Block& b, const std::vector<uint8_t>& payload)
    {
        std::vector<uint8_t> stored(b.storedBytes());
        encodeBlock(b, payload.data(), stored.data(), *codec, scratch);
        return stored;
    }
};

TEST_F(BlockFixture, PayloadLiesInConsecutiveRows)
{
    const Block b = blockAt(p, 0, 48);
    const auto payload = randomBytes(48, 1);
    const auto stored = encode(b, payload);
    ASSERT_EQ(stored.size(), 80u);
    // Row c carries payload bytes [12c, 12c + 12); stored byte 4j + c is byte j of row c.
    for (uint32_t c = 0; c < 4; ++c)
        for (int j = 0; j < 12; ++j) EXPECT_EQ(stored[static_cast<size_t>(j) * 4 + c], payload[c * 12 + static_cast<size_t>(j)]);
}

TEST_F(BlockFixture, RoundTripsFullAndShortenedBlocks)
{
    for (size_t bytes : {1, 2, 4, 5, 11, 13, 47, 48}) {
        SCOPED_TRACE(bytes);
        const Block b = blockAt(p, 3, bytes);
        EXPECT_EQ(b.rowMessage, bytes == 48 ? 12 : static_cast<int>((bytes + 3) / 4));
        const auto payload = randomBytes(bytes, bytes);
        const auto stored = encode(b, payload);
        std::vector<uint8_t> out(bytes, 0xEE);
        const BlockDecode d = decodeBlock(b, stored.data(), stored.size(), out.data(), *codec, scratch);
        EXPECT_EQ(out, payload);
        EXPECT_EQ(d.codewords, 4u);
        EXPECT_EQ(d.corrected, 0u);
        EXPECT_TRUE(d.failedRows.empty());
    }
}

TEST_F(BlockFixture, DamagedRowsFailAndKeepTheirBytes)
{
    const Block b = blockAt(p, 2, 48);
    const auto payload = randomBytes(48, 2);
    auto stored = encode(b, payload);
    stored[4 * 5 + 1] ^= 0x55; // row 1, byte 5
    stored[4 * 15 + 3] ^= 0x01; // row 3, a parity byte
    std::vector<uint8_t> out(48);
    const BlockDecode d = decodeBlock(b, stored.data(), stored.size(), out.data(), *codec, scratch);
    EXPECT_EQ(d.failedRows, (std::vector<uint32_t>{1, 3}));
    auto expected = payload;
    expected[12 + 5] ^= 0x55; // as received
    EXPECT_EQ(out, expected);
    EXPECT_EQ(rowRange(b, 1), (ByteRange{2 * 48 + 12, 2 * 48 + 24}));
}

TEST_F(BlockFixture, MissingBytesBecomeErasuresOfTheirRows)
{
    const Block b = blockAt(p, 0, 48);
    const auto stored = encode(b, randomBytes(48, 3));
    // 70 of 80 bytes present: stored bytes 70 and 71 are position 17 of rows
    // 2 and 3, bytes 72..79 positions 18 and 19 of every row.
    code.erasureLog.clear();
    std::vector<uint8_t> out(48);
    decodeBlock(b, stored.data(), 70, out.data(), *codec, scratch);
    ASSERT_EQ(code.erasureLog.size(), 4u);
    EXPECT_EQ(code.erasureLog[0], (std::vector<int>{18, 19}));
    EXPECT_EQ(code.erasureLog[1], (std::vector<int>{18, 19}));
    EXPECT_EQ(code.erasureLog[2], (std::vector<int>{17, 18, 19}));
    EXPECT_EQ(code.erasureLog[3], (std::vector<int>{17, 18, 19}));

    // Rows 0 and 1 miss 8 bytes (as many as there is parity) and are
    // decoded; rows 2 and 3 miss 9 and fail without a decoding call.
    code.erasureLog.clear();
    const BlockDecode d = decodeBlock(b, stored.data(), 4 * 11 + 2, out.data(), *codec, scratch);
    EXPECT_EQ(d.failedRows.size(), 4u); // the stand-in rebuilds no erasures
    ASSERT_EQ(code.erasureLog.size(), 2u);
    EXPECT_EQ(code.erasureLog[0], (std::vector<int>{12, 13, 14, 15, 16, 17, 18, 19}));
    const BlockDecode none = decodeBlock(b, stored.data(), 0, out.data(), *codec, scratch);
    EXPECT_EQ(none.failedRows.size(), 4u);
}

// A codec that "corrects" every row into a codeword with a non-zero byte
// where the last block has padding: such a result must not be accepted.
class PaddingBreaker final : public RowCodec {
public:
    void encode(const uint8_t*, uint8_t*, int) override {}
    bool decode(uint8_t* row, int rowLength, const int*, int) override
    {
        row[rowLength - 8 - 1] ^= 1; // the last message byte
        return true;
    }
    int parity() const override { return 8; }
};

TEST_F(BlockFixture, NonZeroPaddingAfterDecodingIsAFailure)
{
    const Block b = blockAt(p, 0, 9); // rows of 3 message bytes: 12 slots, 9 used
    const auto payload = randomBytes(9, 4);
    const auto stored = encode(b, payload);
    PaddingBreaker breaker;
    std::vector<uint8_t> out(9);
    const BlockDecode d = decodeBlock(b, stored.data(), stored.size(), out.data(), breaker, scratch);
    // Rows 0..2 carry data in every slot and are "corrected"; row 3 is all
    // padding and its change is refused, its bytes kept as received.
    EXPECT_EQ(d.failedRows, (std::vector<uint32_t>{3}));
    EXPECT_EQ(d.corrected, 3u);
    EXPECT_EQ(d.symbols, 3u);
    EXPECT_EQ(rowRange(b, 3), (ByteRange{9, 9}));
}

TEST(Ranges, AppendMergesAdjacentAndOverlapping)
{
    std::vector<ByteRange> r;
    appendRange(r, {0, 10});
    appendRange(r, {10, 20});
    appendRange(r, {25, 25}); // empty: ignored
    appendRange(r, {30, 40});
    appendRange(r, {35, 45});
    EXPECT_EQ(r, (std::vector<ByteRange>{{0, 20}, {30, 45}}));
}

} // namespace
} // namespace rvktool
