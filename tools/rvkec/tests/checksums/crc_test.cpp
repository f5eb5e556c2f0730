// SPDX-License-Identifier: MIT
// CRC-32C and CRC-64/XZ: published check values, the eight-byte path against
// a bit-at-a-time reference, incremental feeding, and combination.
#include <gtest/gtest.h>

#include <string>

#include "checksums/crc.h"
#include "support/standin.h"

namespace rvktool {
namespace {

template <class Word>
Word bitwise(const std::vector<uint8_t>& data, Word poly)
{
    Word c = ~Word{0};
    for (uint8_t b : data) {
        c ^= b;
        for (int i = 0; i < 8; ++i) c = (c & 1) ? (c >> 1) ^ poly : c >> 1;
    }
    return ~c;
}

TEST(Crc, CheckValues)
{
    const std::string check = "123456789";
    const auto* p = reinterpret_cast<const uint8_t*>(check.data());
    EXPECT_EQ(Crc32c::of(p, check.size()), 0xE3069283u);
    EXPECT_EQ(Crc64::of(p, check.size()), 0x995DC9BBDF1939FAull);
    EXPECT_EQ(Crc32c::of(nullptr, 0), 0u);
    EXPECT_EQ(Crc64::of(nullptr, 0), 0u);
}

TEST(Crc, EveryLengthMatchesTheBitwiseReference)
{
    // Beyond 32 bytes CRC-64 may fold 16 and 64 bytes at a time with
    // carry-less products: every length up to a few folds, from odd offsets.
    const auto data = randomBytes(400, 7);
    for (size_t len = 0; len + 3 <= data.size(); ++len) {
        SCOPED_TRACE(len);
        const std::vector<uint8_t> part(data.begin() + 3, data.begin() + 3 + static_cast<long>(len));
        EXPECT_EQ(Crc32c::of(part.data(), len), bitwise<uint32_t>(part, 0x82F63B78u));
        EXPECT_EQ(Crc64::of(part.data(), len), bitwise<uint64_t>(part, 0xC96C5795D7870F42ull));
    }
    const auto big = randomBytes(1 << 20, 8);
    EXPECT_EQ(Crc64::of(big.data() + 1, big.size() - 1),
              bitwise<uint64_t>(std::vector<uint8_t>(big.begin() + 1, big.end()), 0xC96C5795D7870F42ull));
}

TEST(Crc, EveryCrc64KernelMatchesTheBitwiseReference)
{
    // The folding kernels take 16, 64 and 128 bytes at a time: every length
    // up to several rounds of the widest, from offsets of every alignment,
    // and a megabyte.
    const auto data = randomBytes(700, 12);
    int kernels = 0;
    for (Crc64Kernel kernel : {Crc64Kernel::Table, Crc64Kernel::Clmul, Crc64Kernel::Clmul256}) {
        if (!crc64KernelAvailable(kernel)) continue;
        ++kernels;
        for (size_t len = 0; len + 40 <= data.size(); ++len) {
            const size_t at = len % 37;
            const std::vector<uint8_t> part(data.begin() + static_cast<long>(at),
                                            data.begin() + static_cast<long>(at + len));
            ASSERT_EQ(crc64With(kernel, part.data(), len), bitwise<uint64_t>(part, 0xC96C5795D7870F42ull))
                << static_cast<int>(kernel) << ": " << len << " bytes";
        }
        const auto big = randomBytes((1 << 20) + 77, 13);
        EXPECT_EQ(crc64With(kernel, big.data(), big.size()), bitwise<uint64_t>(big, 0xC96C5795D7870F42ull))
            << static_cast<int>(kernel);
    }
    EXPECT_GE(kernels, 1);
}

TEST(Crc, FeedingInPiecesEqualsOneShot)
{
    const auto data = randomBytes(200, 8);
    const uint64_t whole = Crc64::of(data.data(), data.size());
    for (size_t split : {0, 1, 7, 8, 9, 63, 64, 65, 199, 200}) {
        Crc64 c;
        c.update(data.data(), split);
        c.update(data.data() + split, data.size() - split);
        EXPECT_EQ(c.value(), whole) << split;
    }
}

TEST(Crc, CombineEqualsTheCrcOfTheConcatenation)
{
    const auto data = randomBytes(5000, 9);
    const size_t cuts[][2] = {{0, 0}, {0, 10}, {10, 0}, {1, 1}, {17, 8}, {8, 17}, {1000, 4000}, {4999, 1}, {2500, 2500}};
    for (const auto& cut : cuts) {
        const size_t a = cut[0], b = cut[1];
        SCOPED_TRACE(std::to_string(a) + "+" + std::to_string(b));
        EXPECT_EQ(Crc64::combine(Crc64::of(data.data(), a), Crc64::of(data.data() + a, b), b),
                  Crc64::of(data.data(), a + b));
        EXPECT_EQ(Crc32c::combine(Crc32c::of(data.data(), a), Crc32c::of(data.data() + a, b), b),
                  Crc32c::of(data.data(), a + b));
    }
}

TEST(Crc, CombineHandlesLargeLengths)
{
    // A run of zeros of 2^33 + 5 bytes, combined piecewise in two ways.
    const std::vector<uint8_t> zeros(1 << 16, 0);
    const uint64_t z = Crc64::of(zeros.data(), zeros.size());
    uint64_t doubling = z, length = zeros.size();
    for (int i = 0; i < 17; ++i) {
        doubling = Crc64::combine(doubling, doubling, length);
        length *= 2;
    }
    const uint64_t five = Crc64::of(zeros.data(), 5);
    const uint64_t left = Crc64::combine(doubling, five, 5);
    const uint64_t right = Crc64::combine(five, doubling, length);
    // Zeros commute: both orders give the CRC of the same byte string.
    EXPECT_EQ(left, right);
    EXPECT_NE(left, doubling);
}

} // namespace
} // namespace rvktool
