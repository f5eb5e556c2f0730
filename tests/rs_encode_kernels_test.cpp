// SPDX-License-Identifier: MIT
// The encoder's parity kernels (portable, and SSE4.1 / AVX2 where the build
// has them) against the plain shift register and against long division with
// bit-serial products: every parity length, every step size a kernel
// accepts, every field polynomial, every alignment of input and output, and
// through the export every aliasing form with canaries around the buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "rs/encoder.h"
#include "support/encoder_support.h"
#include "support/parity_support.h"
#include "support/test_support.h"

using rvktest::FieldBlock;
using rvktest::GuardedBytes;
using rvktest::ParityKernelCase;

namespace {

using Bytes = std::vector<uint8_t>;

// A code RS(r + k, k) over a field, as the kernels see it.
struct Code {
    const FieldBlock* gf;
    int r;
    Bytes g; // r + 1 coefficients, constant term first

    Code(const FieldBlock& field, int parity, uint8_t root) : gf(&field), r(parity), g(static_cast<size_t>(parity) + 1)
    {
        rvkec::buildGenerator(field.view(), root, parity, g.data());
    }
    rvkec::Encoder encoder(int k) const
    {
        return {r + k, k, gf->ctx(), gf->view(), g.data()};
    }
    Bytes scalarParity(const Bytes& msg) const
    {
        Bytes p(static_cast<size_t>(r));
        rvkec::encodeParityScalar(encoder(static_cast<int>(msg.size())), msg.data(), p.data());
        return p;
    }
    rvkec::ParityJob job(const uint8_t* msg, int k, uint8_t* parity) const
    {
        const rvkec::Field f = gf->view();
        return {g.data(), r, f.m, f.poly, msg, k, parity};
    }
};

// Runs one kernel on guarded copies; checks that the message is kept and
// nothing outside the r parity bytes is written.
Bytes runKernel(const ParityKernelCase& kc, const Code& code, const Bytes& msg, int step)
{
    const int k = static_cast<int>(msg.size());
    GuardedBytes in(msg.size()), out(static_cast<size_t>(code.r), 0, 0x5A);
    std::copy(msg.begin(), msg.end(), in.data());
    kc.run(code.job(in.data(), k, out.data()), step);
    EXPECT_TRUE(in.guardsIntact() && out.guardsIntact());
    EXPECT_TRUE(std::equal(msg.begin(), msg.end(), in.data()));
    return Bytes(out.data(), out.data() + code.r);
}

// Message lengths for r parity bytes: the shortest ones, both sides of every
// step size, a random one and the longest (n = 255).
std::vector<int> lengthsFor(int r, std::mt19937& rng)
{
    const int kMax = 255 - r;
    // A set: sorted, each length once. (Erasing the tail that std::unique
    // leaves in a vector draws a false -Warray-bounds from GCC 12 at -O1 in
    // the ThreadSanitizer build.)
    std::set<int> ks = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 33, 64, 65, 128, 129,
                        1 + static_cast<int>(rng() % static_cast<unsigned>(kMax)), kMax};
    ks.erase(ks.upper_bound(kMax), ks.end());
    return {ks.begin(), ks.end()};
}

TEST(ParityKernels, EveryKernelAndStepMatchesTheScalarRegisterForEveryParityLength)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    const FieldBlock gf = FieldBlock::standard(8, 0x11D);
    const auto kernels = rvktest::parityKernels();
    for (int r = 1; r <= 254; ++r) {
        const Code code(gf, r, static_cast<uint8_t>(1 + rng() % 255));
        for (int k : lengthsFor(r, rng)) {
            SCOPED_TRACE(testing::Message() << "r " << r << " k " << k);
            Bytes msg = rvktest::randomMessage(rng, k, 256);
            if (k > 2 && r % 3 == 0) msg[0] = msg[1] = 0; // leading zeros
            const Bytes want = code.scalarParity(msg);
            if (k == 255 - r) {
                ASSERT_EQ(want, rvktest::slowParity(msg, code.g, 0x11D, 8));
            }
            for (const ParityKernelCase& kc : kernels)
                for (int step : rvktest::stepsFor(r, kc.width))
                    ASSERT_EQ(runKernel(kc, code, msg, step), want) << kc.name << " step " << step;
        }
    }
}

// Doubling depends on the field's degree and polynomial: every irreducible
// polynomial of degree 2 .. 8 (primitive or not), random codes, messages of
// extreme elements too.
TEST(ParityKernels, EveryFieldPolynomialMatchesLongDivision)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    const auto kernels = rvktest::parityKernels();
    for (int m = 2; m <= 8; ++m) {
        const unsigned q = 1u << m;
        for (uint32_t poly : rvktest::irreduciblePolys(m)) {
            const FieldBlock gf = FieldBlock::standard(m, poly);
            for (int trial = 0; trial < 4; ++trial) {
                const int n = trial == 0 ? static_cast<int>(q - 1) : 2 + static_cast<int>(rng() % (q - 2));
                const int k = trial == 1 ? n - 1 : 1 + static_cast<int>(rng() % static_cast<unsigned>(n - 1));
                const Code code(gf, n - k, static_cast<uint8_t>(1 + rng() % (q - 1)));
                SCOPED_TRACE(testing::Message() << "poly " << poly << " n " << n << " k " << k);
                Bytes msg = rvktest::randomMessage(rng, k, q);
                if (trial == 2) std::fill(msg.begin(), msg.end(), static_cast<uint8_t>(q - 1));
                const Bytes want = rvktest::slowParity(msg, code.g, poly, m);
                ASSERT_EQ(code.scalarParity(msg), want);
                for (const ParityKernelCase& kc : kernels)
                    for (int step : rvktest::stepsFor(code.r, kc.width))
                        ASSERT_EQ(runKernel(kc, code, msg, step), want) << kc.name << " step " << step;
            }
        }
    }
}

// Message and parity at every offset 0 .. 15 from a 16-byte boundary; the
// bytes around the parity stay as they were.
TEST(ParityKernels, EveryAlignmentOfMessageAndParity)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    const FieldBlock gf = FieldBlock::standard(8, 0x11D);
    for (int r : {1, 8, 15, 16, 17, 31, 32, 33, 64, 100, 129, 254}) {
        const Code code(gf, r, 2);
        const int k = std::min(255 - r, 1 + static_cast<int>(rng() % 223));
        const Bytes msg = rvktest::randomMessage(rng, k, 256);
        const Bytes want = code.scalarParity(msg);
        for (const ParityKernelCase& kc : rvktest::parityKernels()) {
            alignas(64) uint8_t in[16 + 256];
            alignas(64) uint8_t out[16 + 256 + 16];
            for (int a = 0; a < 16; ++a) {
                std::memcpy(in + a, msg.data(), msg.size());
                for (int b = 0; b < 16; ++b) {
                    SCOPED_TRACE(testing::Message() << kc.name << " r " << r << " message +" << a << " parity +" << b);
                    std::memset(out, 0xC3, sizeof out);
                    kc.run(code.job(in + a, k, out + b), 0);
                    ASSERT_EQ(Bytes(out + b, out + b + r), want);
                    ASSERT_TRUE(std::all_of(out, out + b, [](uint8_t v) { return v == 0xC3; }));
                    ASSERT_TRUE(std::all_of(out + b + r, out + sizeof out, [](uint8_t v) { return v == 0xC3; }));
                }
            }
        }
    }
}

// Through the export (the build's widest kernel, or the plain register for
// the smallest codes): every parity length, every aliasing form, codeword
// and work buffer at shifting offsets from a 16-byte boundary, and canaries
// on every byte outside the codeword and outside exactly the reported
// work-buffer size.
class EncodeArena {
public:
    static constexpr uint8_t kCanary = 0x96;
    EncodeArena(int n, int k, int cwOffset, int workOffset)
        : bytes_(64 + 16 + 256 + 64 + 16 + 512 + 64, kCanary), n_(n), w_(2 * n - k)
    {
        const size_t base = (64 - reinterpret_cast<uintptr_t>(bytes_.data()) % 64) % 64;
        cw_ = bytes_.data() + base + 64 + static_cast<size_t>(cwOffset);
        work_ = bytes_.data() + base + 64 + 256 + 64 + static_cast<size_t>(workOffset);
    }
    uint8_t* codeword() { return cw_; }
    uint8_t* work() { return work_; }
    // Every byte outside [codeword, +n) and [work, +2n-k) is the canary.
    bool untouchedOutside() const
    {
        for (size_t i = 0; i < bytes_.size(); ++i) {
            const uint8_t* p = bytes_.data() + i;
            const bool inCw = p >= cw_ && p < cw_ + n_;
            const bool inWork = p >= work_ && p < work_ + w_;
            if (!inCw && !inWork && *p != kCanary) return false;
        }
        return true;
    }

private:
    std::vector<uint8_t> bytes_;
    int n_, w_;
    uint8_t* cw_;
    uint8_t* work_;
};

enum class Form { Separate, MessageIsCodeword, MessageIsWork, CodewordIsWork, AllThree };

// Encodes msg in the given form; returns the codeword bytes.
Bytes encodeIn(Form form, const RSEncodeContext* ctx, const Bytes& msg, int n, EncodeArena& arena)
{
    GuardedBytes in(msg.size());
    std::copy(msg.begin(), msg.end(), in.data());
    const uint8_t* message = in.data();
    uint8_t* cw = arena.codeword();
    switch (form) {
    case Form::Separate: break;
    case Form::MessageIsCodeword:
        std::copy(msg.begin(), msg.end(), cw);
        message = cw;
        break;
    case Form::MessageIsWork:
        std::copy(msg.begin(), msg.end(), arena.work());
        message = arena.work();
        break;
    case Form::CodewordIsWork: cw = arena.work(); break;
    case Form::AllThree:
        std::copy(msg.begin(), msg.end(), arena.work());
        message = cw = arena.work();
        break;
    }
    EXPECT_EQ(rvksRSEncode_8u(message, cw, ctx, arena.work()), StatusOk);
    EXPECT_TRUE(in.guardsIntact());
    if (message == in.data()) {
        EXPECT_TRUE(std::equal(msg.begin(), msg.end(), in.data()));
    }
    return Bytes(cw, cw + n);
}

TEST(RSEncodeExport, EveryParityLengthEveryAliasingFormAndOffset)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    const FieldBlock gf = FieldBlock::standard(8, 0x11D);
    const Form forms[] = {Form::Separate, Form::MessageIsCodeword, Form::MessageIsWork, Form::CodewordIsWork,
                          Form::AllThree};
    for (int r = 1; r <= 254; ++r) {
        const uint8_t root = static_cast<uint8_t>(1 + rng() % 255);
        const int k = r % 2 ? 255 - r : 1 + static_cast<int>(rng() % static_cast<unsigned>(255 - r));
        const int n = r + k;
        rvktest::EncoderBlock enc(n, k, gf.ctx(), root);
        ASSERT_EQ(enc.status(), StatusOk);
        const Code code(gf, r, root);
        const Bytes msg = rvktest::randomMessage(rng, k, 256);
        Bytes want = msg;
        const Bytes parity = rvktest::slowParity(msg, code.g, 0x11D, 8);
        want.insert(want.end(), parity.begin(), parity.end());
        for (Form form : forms) {
            const int cwOffset = (r + static_cast<int>(form)) % 16;
            const int workOffset = (r * 7 + 3 * static_cast<int>(form)) % 16;
            SCOPED_TRACE(testing::Message() << "r " << r << " k " << k << " form " << static_cast<int>(form)
                                            << " codeword +" << cwOffset << " work +" << workOffset);
            EncodeArena arena(n, k, cwOffset, workOffset);
            ASSERT_EQ(encodeIn(form, enc.ctx(), msg, n, arena), want);
            ASSERT_TRUE(arena.untouchedOutside());
        }
    }
}

// All 256 pairs of codeword and work-buffer offsets for a few codes, among
// them the smallest (plain register) and the largest ones.
TEST(RSEncodeExport, EveryPairOfOffsets)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    const FieldBlock gf = FieldBlock::standard(8, 0x11D);
    struct Case { int n, k; };
    for (const Case c : {Case{255, 223}, Case{255, 1}, Case{255, 254}, Case{15, 11}, Case{100, 37}}) {
        rvktest::EncoderBlock enc(c.n, c.k, gf.ctx(), 2);
        ASSERT_EQ(enc.status(), StatusOk);
        const Bytes msg = rvktest::randomMessage(rng, c.k, 256);
        EncodeArena reference(c.n, c.k, 0, 0);
        const Bytes want = encodeIn(Form::Separate, enc.ctx(), msg, c.n, reference);
        for (int a = 0; a < 16; ++a)
            for (int b = 0; b < 16; ++b)
                for (Form form : {Form::Separate, Form::MessageIsWork, Form::AllThree}) {
                    SCOPED_TRACE(testing::Message() << "n " << c.n << " k " << c.k << " codeword +" << a << " work +"
                                                    << b << " form " << static_cast<int>(form));
                    EncodeArena arena(c.n, c.k, a, b);
                    ASSERT_EQ(encodeIn(form, enc.ctx(), msg, c.n, arena), want);
                    ASSERT_TRUE(arena.untouchedOutside());
                }
    }
}

} // namespace
