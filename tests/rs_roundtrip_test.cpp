// SPDX-License-Identifier: MIT
// The encoder's codewords are what the decoders correct: encode through
// the exports, damage within capacity, decode with both decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "support/test_support.h"

using rvktest::FieldBlock;
using Bytes = std::vector<uint8_t>;

namespace {

// Sends random messages through the exported encoder, damages the codewords within the code's
// capacity and expects both exported decoders to restore them. For each row the test builds the
// field, asks for the context sizes, initialises an encoder and a decoder context with the same n,
// k, field and r, and then runs 40 trials. A trial encodes, overwrites some places and hands a
// fresh copy of the damaged word to each decoder in turn.
struct Code {
    int m;
    uint32_t poly;
    int n, k;
    uint8_t r;
};

TEST(RSRoundTrip, EncoderOutputIsCorrectedByBothDecoders)
{
    // Parity runs from 1 byte in RS(7,6), which leaves room for one erasure and no error, to 254
    // bytes in RS(255,1).
    const Code codes[] = {{4, 0x13, 15, 11, 1}, {4, 0x1F, 15, 9, 3},   {5, 0x25, 31, 20, 2},
                          {8, 0x11D, 255, 223, 2}, {8, 0x11B, 40, 24, 7}, {8, 0x11D, 32, 24, 1},
                          {8, 0x171, 255, 1, 9},  {3, 0xB, 7, 6, 1}};
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    for (const Code& c : codes) {
        SCOPED_TRACE(::testing::Message() << "RS(" << c.n << "," << c.k << ") over 0x" << std::hex << c.poly);
        FieldBlock f = FieldBlock::standard(c.m, c.poly);
        int encSize = 0, decSize = 0, encWork = 0, bmWork = 0, eeWork = 0;
        ASSERT_EQ(rvksRSEncodeGetSize_8u(c.n, c.k, &encSize), StatusOk);
        ASSERT_EQ(rvksRSDecodeGetSize_8u(c.n, c.k, &decSize), StatusOk);
        Bytes encBlock(static_cast<size_t>(encSize)), decBlock(static_cast<size_t>(decSize));
        auto* enc = reinterpret_cast<RSEncodeContext*>(encBlock.data());
        auto* dec = reinterpret_cast<RSDecodeContext*>(decBlock.data());
        ASSERT_EQ(rvksRSEncodeInit_8u(c.n, c.k, f.ctx(), c.r, enc), StatusOk);
        ASSERT_EQ(rvksRSDecodeInit_8u(c.n, c.k, f.ctx(), c.r, dec), StatusOk);
        // The work sizes are asked of initialised contexts, so these calls have to follow both
        // Init calls.
        ASSERT_EQ(rvksRSEncodeGetBufferSize_8u(enc, &encWork), StatusOk);
        ASSERT_EQ(rvksRSDecodeBMGetBufferSize_8u(dec, &bmWork), StatusOk);
        ASSERT_EQ(rvksRSDecodeEEGetBufferSize_8u(dec, &eeWork), StatusOk);
        // The calls run one after another, so one buffer of the largest size serves all three.
        Bytes work(static_cast<size_t>(std::max({encWork, bmWork, eeWork})));
        const int parity = c.n - c.k;
        const unsigned q = 1u << c.m;
        for (int trial = 0; trial < 40; ++trial) {
            Bytes msg(static_cast<size_t>(c.k)), word(static_cast<size_t>(c.n));
            for (auto& b : msg) b = static_cast<uint8_t>(rng() % q);
            ASSERT_EQ(rvksRSEncode_8u(msg.data(), word.data(), enc, work.data()), StatusOk);
            ASSERT_TRUE(std::equal(msg.begin(), msg.end(), word.begin()));
            // rho erasures and nu errors with 2 nu + rho <= n - k, at distinct places.
            const int rho = static_cast<int>(rng() % static_cast<unsigned>(parity + 1));
            // The + 1 makes the bound inclusive and keeps the modulus above zero when rho equals
            // parity. With parity 4 and rho 1, nu is 0 or 1.
            const int nu = static_cast<int>(rng() % static_cast<unsigned>((parity - rho) / 2 + 1));
            std::vector<int> places(static_cast<size_t>(c.n));
            std::iota(places.begin(), places.end(), 0);
            // The shuffled list has no repeats: its first rho places become erasures and the next
            // nu become errors.
            std::shuffle(places.begin(), places.end(), rng);
            Bytes damaged = word;
            for (int i = 0; i < rho + nu; ++i) {
                const auto p = static_cast<size_t>(places[static_cast<size_t>(i)]);
                // errors change the byte; erasures may or may not
                damaged[p] = static_cast<uint8_t>(i >= rho ? damaged[p] ^ (1 + rng() % (q - 1)) : rng() % q);
            }
            const std::vector<int> erasures(places.begin(), places.begin() + rho);
            for (auto decode : {rvksRSDecodeBM_8u, rvksRSDecodeEE_8u}) {
                // Decoding corrects in place, so each decoder needs its own copy.
                Bytes got = damaged;
                ASSERT_EQ(decode(erasures.data(), rho, got.data(), dec, work.data()), StatusOk)
                    << "nu=" << nu << " rho=" << rho;
                ASSERT_EQ(got, word);
            }
        }
    }
}

} // namespace
