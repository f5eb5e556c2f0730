// SPDX-License-Identifier: MIT
// The decoding exports' check that every codeword byte is an element of a
// field of fewer than 256 elements, against the plain rule (a byte not below
// q anywhere in the n bytes gives StatusOutOfRange and leaves the word
// alone): every position of words of many lengths, bytes just above the
// field and far above it, over fields of 4 to 128 elements.
#include <gtest/gtest.h>

#include <vector>

#include "support/decoder_block.h"
#include "support/test_support.h"

using rvktest::DecoderBlock;
using rvktest::FieldBlock;
using rvktest::GuardedBytes;

namespace {

TEST(DecodeByteCheck, EveryPositionOfEveryLength)
{
    struct Row {
        int m;
        uint32_t poly;
    };
    const Row fields[] = {{2, 0x7}, {3, 0xB}, {4, 0x13}, {5, 0x25}, {6, 0x43}, {7, 0x89}};
    for (const Row& fr : fields) {
        FieldBlock field = FieldBlock::standard(fr.m, fr.poly);
        const int q = 1 << fr.m;
        for (int n : {2, 3, 5, 7, 8, 9, 15, 16, 17, 24, 31, 33, 63, 64, 100, 127}) {
            if (n >= q) continue;
            const int k = n - 1 - (n - 1) / 3;
            DecoderBlock block(field.ctx(), n, k, 1);
            ASSERT_EQ(block.status(), StatusOk);
            int bm = 0, ee = 0;
            ASSERT_EQ(rvksRSDecodeBMGetBufferSize_8u(block.ctx(), &bm), StatusOk);
            ASSERT_EQ(rvksRSDecodeEEGetBufferSize_8u(block.ctx(), &ee), StatusOk);
            for (int pos = 0; pos < n; ++pos)
                for (int bad : {q, q + 1, 255}) {
                    if (bad > 255) continue;
                    for (bool euclid : {false, true}) {
                        GuardedBytes cw(static_cast<size_t>(n), static_cast<size_t>(pos % 16));
                        for (int j = 0; j < n; ++j) cw.data()[j] = static_cast<uint8_t>(q - 1 - j % 2);
                        cw.data()[pos] = static_cast<uint8_t>(bad);
                        const std::vector<uint8_t> before(cw.data(), cw.data() + n);
                        std::vector<uint8_t> work(static_cast<size_t>(euclid ? ee : bm));
                        const Status s = euclid ? rvksRSDecodeEE_8u(nullptr, 0, cw.data(), block.ctx(), work.data())
                                                : rvksRSDecodeBM_8u(nullptr, 0, cw.data(), block.ctx(), work.data());
                        ASSERT_EQ(s, StatusOutOfRange) << "m " << fr.m << " n " << n << " pos " << pos << " byte " << bad;
                        ASSERT_EQ(std::vector<uint8_t>(cw.data(), cw.data() + n), before);
                        ASSERT_TRUE(cw.guardsIntact());
                    }
                }
            // The largest element everywhere is accepted.
            std::vector<uint8_t> word(static_cast<size_t>(n), static_cast<uint8_t>(q - 1));
            std::vector<uint8_t> work(static_cast<size_t>(bm));
            EXPECT_NE(rvksRSDecodeBM_8u(nullptr, 0, word.data(), block.ctx(), work.data()), StatusOutOfRange) << n;
        }
    }
}

} // namespace
