// SPDX-License-Identifier: MIT
// The encoder's parity kernels against libfec's encode_rs_char: every parity
// length 1 .. 254 over two primitive polynomials of degree 8, random first
// roots alpha^b (libfec's fcr = b, prim = 1), several message lengths
// through libfec's shortening, every step size a kernel accepts.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

extern "C" {
#include <fec.h>
}

#include "rs/encoder.h"
#include "support/encoder_support.h"
#include "support/parity_support.h"
#include "support/test_support.h"

using rvktest::FieldBlock;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds each code twice from the same r, b and polynomial, as a generator for the kernels and as
// a libfec codec, and has both encode the same random message. libfec's parity is computed once
// per message and is the expected value for each kernel at each step size. FreeFec lets unique_ptr
// release the codec even when an ASSERT leaves the test early.
struct FreeFec {
    void operator()(void* rs) const { free_rs_char(rs); }
};

TEST(ParityKernelsFecOracle, EveryParityLengthAgreesWithLibfec)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    const auto kernels = rvktest::parityKernels();
    for (uint32_t poly : {0x11Du, 0x187u}) {
        const FieldBlock gf = FieldBlock::standard(8, poly);
        ASSERT_EQ(gf.view().alpha, 2);
        for (int r = 1; r <= 254; ++r) {
            const int b = static_cast<int>(rng() % 255);
            Bytes g(static_cast<size_t>(r) + 1);
            // The generator takes its first root as a field element, libfec as the exponent b;
            // they match because alpha is 2, as asserted above.
            rvkec::buildGenerator(gf.view(), rvktest::slowPow(2, b, poly, 8), r, g.data());
            const int kMax = 255 - r;
            for (int k : {kMax, 1 + static_cast<int>(rng() % static_cast<unsigned>(kMax)), std::min(kMax, 9)}) {
                SCOPED_TRACE(testing::Message() << "poly " << poly << " r " << r << " b " << b << " k " << k);
                // The last argument is libfec's pad, which shortens the code to 255 - pad = k + r
                // symbols. For r = 32 and k = 9, kMax is 223 and pad 214, leaving 41.
                std::unique_ptr<void, FreeFec> rs(init_rs_char(8, static_cast<int>(poly), b, 1, r, kMax - k));
                ASSERT_NE(rs, nullptr);
                Bytes msg = rvktest::randomMessage(rng, k, 256);
                Bytes want(static_cast<size_t>(r));
                encode_rs_char(rs.get(), msg.data(), want.data());
                for (const rvktest::ParityKernelCase& kc : kernels)
                    for (int step : rvktest::stepsFor(r, kc.width)) {
                        Bytes got(static_cast<size_t>(r));
                        kc.run({g.data(), r, 8, poly, msg.data(), k, got.data()}, step);
                        ASSERT_EQ(got, want) << kc.name << " step " << step;
                    }
            }
        }
    }
}

} // namespace
