// SPDX-License-Identifier: MIT
// The small-field parity register (fields of 4, 8 and 16 elements) against
// long division with slow products: every kernel set the build carries and
// the export, for every field polynomial and generator, every (n, k),
// random first roots, random messages and the extreme ones. Canaries around
// the parity show that exactly n - k bytes are written.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "gf/bitserial.h"
#include "rs/encoder.h"
#include "rs/encoder_record.h"
#include "rs/small/encode.h"
#include "support/encoder_support.h"
#include "support/kernel_sets.h"
#include "support/slow_code.h"
#include "support/test_support.h"

using rvktest::FieldBlock;
using rvktest::GuardedBytes;
using Bytes = std::vector<uint8_t>;

namespace {

// Compares the parity from each small-field kernel, and the whole codeword from the export, with a
// slow reference encoder. The test walks through the fields of 4, 8 and 16 elements, their
// irreducible polynomials and generators, and each n and k with 1 <= k < n < q. For each code an
// encoder block is initialised, its record is read into an Encoder view, and that view goes
// straight to the kernels, while the export works from the block itself.
struct KernelRow {
    const char* name;
    void (*fn)(const rvkec::Encoder&, const uint8_t*, uint8_t*);
};
std::vector<KernelRow> kernelRows()
{
    std::vector<KernelRow> out;
    for (const rvktest::SmallFieldKernels& k : rvktest::smallFieldKernels()) out.push_back({k.name, k.encode});
    return out;
}

// The search starts at 2 because 0 and 1 cannot generate a group of more than one element. For m =
// 2 the candidates are 2 and 3.
std::vector<uint8_t> generators(uint32_t poly, int m)
{
    std::vector<uint8_t> out;
    for (unsigned g = 2; g < (1u << m); ++g)
        if (rvkec::isGenerator(static_cast<uint8_t>(g), poly, m)) out.push_back(static_cast<uint8_t>(g));
    return out;
}

TEST(SmallFieldEncoder, ParityAsByLongDivisionOverEveryCodeAndGenerator)
{
    const std::vector<KernelRow> kernels = kernelRows();
    const uint32_t seed = rvktest::testSeed() + 41;
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    for (int m = 2; m <= 4; ++m)
        for (uint32_t poly : rvktest::irreduciblePolys(m))
            for (uint8_t alpha : generators(poly, m)) {
                FieldBlock field(m, poly, alpha);
                const int q = 1 << m;
                // n stops at q - 1, the number of nonzero field elements. For q = 16 this gives 1
                // + 2 + ... + 14 = 105 pairs (n, k).
                for (int n = 2; n < q; ++n)
                    for (int k = 1; k < n; ++k) {
                        // The remainder is at most q - 2, so r lies in 1..q - 1 and is never 0.
                        const auto r = static_cast<uint8_t>(1 + rng() % (q - 1));
                        SCOPED_TRACE(testing::Message() << "m " << m << " poly 0x" << std::hex << poly << " alpha "
                                                        << int(alpha) << std::dec << " n " << n << " k " << k
                                                        << " r " << int(r));
                        rvktest::EncoderBlock block(n, k, field.ctx(), r);
                        ASSERT_EQ(block.status(), StatusOk);
                        rvkec::Encoder e{};
                        ASSERT_TRUE(rvkec::readEncoder(block.ctx(), &e));
                        // The kernels are called directly below, so the test first makes sure that
                        // this encoder qualifies for the small-field path.
                        ASSERT_TRUE(rvkec::smallFieldEncoder(e));
                        const rvktest::SlowCode slow(m, poly, alpha, n, k, r);
                        for (int w = 0; w < 8; ++w) {
                            // All zero, all q - 1, all 1, one leading byte, then random.
                            Bytes msg(static_cast<size_t>(k), 0);
                            if (w == 1 || w == 2) std::fill(msg.begin(), msg.end(), static_cast<uint8_t>(w == 1 ? q - 1 : 1));
                            if (w == 3) msg[0] = static_cast<uint8_t>(1 + rng() % (q - 1));
                            if (w >= 4)
                                for (auto& b : msg) b = static_cast<uint8_t>(rng() % q);
                            const Bytes expected = slow.encode(msg.data());
                            for (const KernelRow& kr : kernels) {
                                // A new buffer for each kernel keeps one kernel's correct parity
                                // from hiding bytes that the next one failed to write.
                                GuardedBytes parity(static_cast<size_t>(n - k));
                                kr.fn(e, msg.data(), parity.data());
                                ASSERT_TRUE(parity.guardsIntact()) << kr.name;
                                // The reference returns message and parity together, so its parity
                                // starts at index k: bytes 11 to 14 for n = 15, k = 11.
                                ASSERT_TRUE(std::equal(expected.begin() + k, expected.end(), parity.data())) << kr.name;
                            }
                            ASSERT_EQ(block.encode(msg), expected) << "export";
                        }
                    }
            }
}

} // namespace
