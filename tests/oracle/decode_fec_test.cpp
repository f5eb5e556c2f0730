// SPDX-License-Identifier: MIT
// Both decoders against libfec's Reed-Solomon codec: libfec encodes, the
// word is corrupted within the code's capacity, and both decoders (through
// the exports and straight into the scalar paths) as well as libfec must
// give back libfec's codeword. The slow test encoder must agree with
// libfec's parity too.
#include <gtest/gtest.h>

extern "C" {
#include <fec.h>
}

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "gf/bitserial.h"
#include "rs/scalar/bm.h"
#include "rs/scalar/euclid.h"
#include "support/decoder_block.h"
#include "support/slow_code.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Owns one libfec codec handle from construction to destruction. Copying is deleted because two
// owners would free the same handle twice. A failed init leaves rs null, which the destructor
// tolerates and the test must check before use.
struct FecCodec {
    FecCodec(int m, uint32_t poly, int fcr, int nroots, int pad)
        : rs(init_rs_char(m, static_cast<int>(poly), fcr, 1, nroots, pad))
    {
    }
    ~FecCodec()
    {
        if (rs) free_rs_char(rs);
    }
    FecCodec(const FecCodec&) = delete;
    FecCodec& operator=(const FecCodec&) = delete;
    void* rs;
};

// Runs one of four decoder paths on cw in place and returns its status. The scalar functions take
// the block's view where the exports take its context, but both get the same list, count and work
// buffer.
Status decodeWith(bool bm, bool scalar, const std::vector<int>& erasures, uint8_t* cw, rvktest::DecoderBlock& block)
{
    int size = 0;
    EXPECT_EQ(bm ? rvksRSDecodeBMGetBufferSize_8u(block.ctx(), &size) : rvksRSDecodeEEGetBufferSize_8u(block.ctx(), &size),
              StatusOk);
    // The buffer has exactly the size the context reports, so the guard check after the call
    // catches a decoder that needs more than it announced.
    rvktest::GuardedBytes work(size, 7);
    const int* list = erasures.empty() ? nullptr : erasures.data();
    const int count = static_cast<int>(erasures.size());
    Status s;
    if (!scalar)
        s = bm ? rvksRSDecodeBM_8u(list, count, cw, block.ctx(), work.data())
               : rvksRSDecodeEE_8u(list, count, cw, block.ctx(), work.data());
    else
        s = bm ? rvkec::scalarDecodeBM(list, count, cw, block.view(), work.data())
               : rvkec::scalarDecodeEE(list, count, cw, block.view(), work.data());
    EXPECT_TRUE(work.guardsIntact());
    return s;
}

TEST(DecodeOracleFec, WithinCapacityBothDecodersAndLibfecAgree)
{
    const uint32_t seed = rvktest::testSeed() + 11;
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    int words = 0;
    for (int m = 3; m <= 8; ++m)
        for (uint32_t poly : rvktest::irreduciblePolys(m)) {
            if (!rvkec::isGenerator(2, poly, m)) continue; // libfec needs x to generate the field
            const int nn = (1 << m) - 1;
            rvktest::FieldBlock field = rvktest::FieldBlock::standard(m, poly);
            for (int c = 0; c < 3; ++c) {
                // The range 1 .. min(nn - 1, 48) leaves room for at least one message symbol: for
                // m = 3, nn is 7 and nroots is at most 6.
                const int nroots = 1 + static_cast<int>(rng() % std::min(nn - 1, 48));
                // Shortening stops while k is still at least 1: with nn = 15 and nroots = 4, pad
                // is 0 .. 10 and k runs from 11 down to 1.
                const int pad = c == 0 ? 0 : static_cast<int>(rng() % (nn - nroots));
                const int fcr = static_cast<int>(rng() % nn);
                const int n = nn - pad, k = n - nroots;
                SCOPED_TRACE(testing::Message() << "m " << m << " poly 0x" << std::hex << poly << std::dec << " n " << n
                                                << " k " << k << " fcr " << fcr);
                FecCodec fec(m, poly, fcr, nroots, pad);
                ASSERT_NE(fec.rs, nullptr);
                // libfec takes the first root as an exponent, our decoder as a field element, so
                // fcr is converted through the exp table.
                const uint8_t r = field.view().exp[fcr];
                rvktest::DecoderBlock block(field.ctx(), n, k, r, c);
                ASSERT_EQ(block.status(), StatusOk);
                const rvktest::SlowCode slow(m, poly, 2, n, k, r);

                for (int w = 0; w < 6; ++w) {
                    Bytes cw(n);
                    for (int i = 0; i < k; ++i) cw[i] = static_cast<uint8_t>(rng() % (nn + 1));
                    encode_rs_char(fec.rs, cw.data(), cw.data() + k);
                    ASSERT_EQ(slow.encode(cw.data()), cw);

                    // Keeps 2 * nu + rho <= nroots, the bound for unique decoding. With nroots = 5
                    // and rho = 2, nu is 0 or 1.
                    const int rho = static_cast<int>(rng() % (nroots + 1));
                    const int nu = static_cast<int>(rng() % ((nroots - rho) / 2 + 1));
                    std::vector<int> pos(n);
                    std::iota(pos.begin(), pos.end(), 0);
                    // Cutting errors and erasures from one shuffled list keeps their positions
                    // distinct and disjoint.
                    std::shuffle(pos.begin(), pos.end(), rng);
                    Bytes word = cw;
                    // The XOR value is 1 .. nn, never zero, so each of these symbols really
                    // changes.
                    for (int i = 0; i < nu; ++i) word[pos[i]] ^= static_cast<uint8_t>(1 + rng() % nn);
                    std::vector<int> erasures(pos.begin() + nu, pos.begin() + nu + rho);
                    // An erased symbol may happen to keep its right value; it still counts towards
                    // rho.
                    for (int j : erasures) word[j] = static_cast<uint8_t>(rng() % (nn + 1));

                    for (bool bm : {true, false})
                        for (bool scalar : {false, true}) {
                            Bytes out = word;
                            EXPECT_EQ(decodeWith(bm, scalar, erasures, out.data(), block), StatusOk)
                                << (bm ? "BM" : "EE") << " nu " << nu << " rho " << rho;
                            EXPECT_EQ(out, cw) << (bm ? "BM" : "EE");
                        }

                    Bytes out = word;
                    std::vector<int> fecErasures(erasures);
                    // libfec writes the corrected positions back into this array, so it needs room
                    // beyond the rho entries passed in.
                    fecErasures.resize(nroots + 1);
                    const int corrected = decode_rs_char(fec.rs, out.data(), fecErasures.data(), rho);
                    EXPECT_GE(corrected, 0) << "libfec, nu " << nu << " rho " << rho;
                    EXPECT_EQ(out, cw) << "libfec";
                    ++words;
                }
            }
        }
    // Fails if every polynomial was skipped and nothing was compared.
    EXPECT_GT(words, 0);
}

} // namespace
