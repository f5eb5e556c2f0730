// SPDX-License-Identifier: MIT
// The encoder against libfec's general Reed-Solomon codec: same field
// polynomial, alpha = x, first root alpha^b (libfec's fcr = b, prim = 1),
// shortened codes through libfec's padding. libfec's encode_rs_char takes the
// k message bytes, highest power first, and returns the n - k parity bytes,
// highest power first: exactly our codeword's tail.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

extern "C" {
#include <fec.h>
}

#include "gf/bitserial.h"
#include "support/encoder_support.h"
#include "support/test_support.h"

using rvktest::EncoderBlock;
using rvktest::FieldBlock;

namespace {

using Bytes = std::vector<uint8_t>;

struct FecCodec {
    void operator()(void* rs) const { free_rs_char(rs); }
};
using FecHandle = std::unique_ptr<void, FecCodec>;

// libfec's codeword for RS(n, k) over the field of poly (degree m), first
// root alpha^b: the message followed by libfec's parity.
Bytes fecCodeword(int m, uint32_t poly, int b, int n, int k, const Bytes& message)
{
    const int nn = (1 << m) - 1;
    FecHandle rs(init_rs_char(m, static_cast<int>(poly), b, 1, n - k, nn - n));
    EXPECT_NE(rs, nullptr);
    if (!rs) return {};
    Bytes data(message), parity(static_cast<size_t>(n - k));
    encode_rs_char(rs.get(), data.data(), parity.data());
    data.insert(data.end(), parity.begin(), parity.end());
    return data;
}

// The conventions once by hand: GF(256) from 0x11D with first root 1 and
// GF(16) from 0x13 with first root 2, both RS(15, 11) on the message 1 .. 11.
TEST(EncodeFecOracle, AgreesOnHandExamples)
{
    const Bytes msg = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    Bytes want256 = msg, want16 = msg;
    want256.insert(want256.end(), {210, 220, 190, 176});
    want16.insert(want16.end(), {11, 10, 14, 6});
    EXPECT_EQ(fecCodeword(8, 0x11D, 0, 15, 11, msg), want256);
    EXPECT_EQ(fecCodeword(4, 0x13, 1, 15, 11, msg), want16);

    FieldBlock gf256 = FieldBlock::standard(8, 0x11D);
    EncoderBlock enc256(15, 11, gf256.ctx(), 1);
    ASSERT_EQ(enc256.status(), StatusOk);
    EXPECT_EQ(enc256.encode(msg), want256);
    FieldBlock gf16 = FieldBlock::standard(4, 0x13);
    EncoderBlock enc16(15, 11, gf16.ctx(), 2);
    ASSERT_EQ(enc16.status(), StatusOk);
    EXPECT_EQ(enc16.encode(msg), want16);
}

// Every primitive polynomial of degree 3 .. 8, several first roots, random
// (shortened) lengths and messages: the codewords agree byte for byte.
TEST(EncodeFecOracle, AgreesOnEveryPrimitivePolynomial)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    for (int m = 3; m <= 8; ++m) {
        const int nn = (1 << m) - 1;
        for (uint32_t poly : rvktest::irreduciblePolys(m)) {
            if (!rvkec::isGenerator(2, poly, m)) continue; // libfec needs alpha = x
            FieldBlock gf = FieldBlock::standard(m, poly);
            ASSERT_EQ(gf.view().alpha, 2);
            for (int trial = 0; trial < 6; ++trial) {
                const int b = trial == 0 ? 0 : trial == 1 ? 1 : static_cast<int>(rng() % static_cast<unsigned>(nn));
                int n = 2 + static_cast<int>(rng() % static_cast<unsigned>(nn - 1));
                int k = 1 + static_cast<int>(rng() % static_cast<unsigned>(n - 1));
                if (trial == 2) n = nn; // not shortened
                if (trial == 3) k = n - 1;
                if (trial == 4) k = 1;
                k = std::min(k, n - 1);
                const uint8_t r = rvktest::slowPow(2, b, poly, m);
                SCOPED_TRACE(testing::Message() << "poly " << poly << " b " << b << " n " << n << " k " << k);
                EncoderBlock enc(n, k, gf.ctx(), r);
                ASSERT_EQ(enc.status(), StatusOk);
                for (int t = 0; t < 3; ++t) {
                    Bytes msg = rvktest::randomMessage(rng, k, 1u << m);
                    if (t == 1) msg[0] = 0; // a leading zero byte
                    EXPECT_EQ(enc.encode(msg), fecCodeword(m, poly, b, n, k, msg));
                }
            }
        }
    }
}

} // namespace
