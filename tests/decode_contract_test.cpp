// SPDX-License-Identifier: MIT
// The decoding contract, for both solvers on every path (the exports, which
// take the vector path over fields of 256 elements and the small-field path
// over fields of at most 16; the scalar decoders; the portable small-field
// kernels): a decode returns StatusOk exactly when a codeword lies within
// the decoding radius of the received word (2 e + rho <= n - k, e the
// positions outside the erasure list where they differ), and then leaves
// that codeword; otherwise StatusUncorrectable, word untouched.
//
//  - Exhaustive: every word of small codes against the ideal answer, found
//    by marking the radius ball around every codeword (slow arithmetic, no
//    library code).
//  - Random words beyond capacity over every field size (GF(256) most),
//    even and odd n - k, with erasures: all ways agree byte for byte, every
//    success lies within the radius, a refusal leaves the word, nothing is
//    written outside the word and the work buffer at any alignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/decode_ways.h"
#include "support/decoder_block.h"
#include "support/kernel_sets.h"
#include "support/slow_code.h"
#include "support/test_support.h"

using rvktest::DecoderBlock;
using rvktest::Solver;
using rvktest::Way;
using rvktest::nameOf;
using rvktest::FieldBlock;
using rvktest::SlowCode;
using Bytes = std::vector<uint8_t>;

namespace {

using rvktest::kSanitized;

// A field, the slow code over it and its decoder context, with one work
// buffer large enough for either solver.
struct Code {
    Code(int m_, uint32_t poly, int n_, int k_, uint8_t r_)
        : field(FieldBlock::standard(m_, poly)), slow(m_, poly, field.view().alpha, n_, k_, r_),
          block(field.ctx(), n_, k_, r_), n(n_), k(k_), m(m_)
    {
        EXPECT_EQ(block.status(), StatusOk);
        int bm = 0, ee = 0;
        EXPECT_EQ(rvksRSDecodeBMGetBufferSize_8u(block.ctx(), &bm), StatusOk);
        EXPECT_EQ(rvksRSDecodeEEGetBufferSize_8u(block.ctx(), &ee), StatusOk);
        work.assign(static_cast<size_t>(std::max(bm, ee)), 0);
        view = block.view();
    }
    Code(const Code&) = delete;
    Code& operator=(const Code&) = delete;

    // The ways a decode of this code can run.
    std::vector<Way> ways() const
    {
        std::vector<Way> w{Way::Export, Way::Scalar};
        // The export takes the build's own small-field set; the portable
        // twin runs directly when that is another one.
        if (m <= 4 && rvkec::kKernelSet != rvkec::KernelSet::Portable) w.push_back(Way::SmallPortable);
        return w;
    }

    Status decode(Way way, Solver s, const std::vector<int>& erasures, uint8_t* word)
    {
        return decode(way, s, erasures, word, work.data());
    }

    Status decode(Way way, Solver s, const std::vector<int>& erasures, uint8_t* word, uint8_t* buffer)
    {
        const int rho = static_cast<int>(erasures.size());
        return rvktest::decodeBy(way, s, rho ? erasures.data() : nullptr, rho, word, block.ctx(), view, buffer);
    }

    FieldBlock field;
    SlowCode slow;
    DecoderBlock block;
    int n, k, m;
    Bytes work;
    rvkec::Decoder view{};
};

// ---------------------------------------------------------------- exhaustive

// The ideal answer for every word of length n, found without the library:
// ideal[index of w] is the number of the codeword within the radius of w,
// or -1. A word's index reads its bytes as digits base q, byte 0 first.
class Balls {
public:
    Balls(const SlowCode& code, const std::vector<int>& erasures)
        : n_(code.n()), q_(static_cast<int>(code.q())), erased_(static_cast<size_t>(code.n()), false)
    {
        for (int j : erasures) erased_[static_cast<size_t>(j)] = true;
        const int rho = static_cast<int>(erasures.size());
        radius_ = (code.parity() - rho) / 2;
        size_t words = 1;
        for (int j = 0; j < n_; ++j) words *= static_cast<size_t>(q_);
        ideal_.assign(words, -1);
        // Every message, as digits base q.
        Bytes msg(static_cast<size_t>(code.k()), 0);
        for (int id = 0;; ++id) {
            const Bytes c = code.encode(msg.data());
            codewords_.push_back(c);
            mark(c, id, 0, radius_, 0);
            int j = code.k() - 1;
            while (j >= 0 && ++msg[static_cast<size_t>(j)] == q_) msg[static_cast<size_t>(j--)] = 0;
            if (j < 0) break;
        }
    }

    size_t words() const { return ideal_.size(); }
    int ideal(size_t index) const { return ideal_[index]; }
    const Bytes& codeword(int id) const { return codewords_[static_cast<size_t>(id)]; }
    bool overlap() const { return overlap_; }
    void word(size_t index, uint8_t* w) const
    {
        for (int j = n_ - 1; j >= 0; --j) {
            w[j] = static_cast<uint8_t>(index % static_cast<size_t>(q_));
            index /= static_cast<size_t>(q_);
        }
    }

private:
    // Every word that agrees with c outside the erasures except at no more
    // than `budget` further positions from position j on.
    void mark(const Bytes& c, int id, int j, int budget, size_t index)
    {
        if (j == n_) {
            if (ideal_[index] != -1 && ideal_[index] != id) overlap_ = true;
            ideal_[index] = id;
            return;
        }
        const size_t base = index * static_cast<size_t>(q_);
        const int cj = c[static_cast<size_t>(j)];
        mark(c, id, j + 1, budget, base + static_cast<size_t>(cj));
        const bool free = erased_[static_cast<size_t>(j)];
        if (!free && budget == 0) return;
        for (int v = 0; v < q_; ++v)
            if (v != cj) mark(c, id, j + 1, free ? budget : budget - 1, base + static_cast<size_t>(v));
    }

    int n_, q_, radius_ = 0;
    std::vector<bool> erased_;
    std::vector<int> ideal_;
    std::vector<Bytes> codewords_;
    bool overlap_ = false;
};

struct ExhaustiveCase {
    int m;
    uint32_t poly;
    int n, k;
    uint8_t r;
    std::vector<int> erasures;
    bool portable;  // also the portable small-field kernels (the export takes the SSE4.1 ones)
    bool sanitized; // also in the ASan + UBSan build, where a decode is several times slower
};

void PrintTo(const ExhaustiveCase& c, std::ostream* os)
{
    *os << "GF(" << (1 << c.m) << ") RS(" << c.n << "," << c.k << ") r " << int(c.r) << ", " << c.erasures.size()
        << " erasures";
}

std::string caseName(const testing::TestParamInfo<ExhaustiveCase>& p)
{
    const ExhaustiveCase& c = p.param;
    std::ostringstream name;
    name << "GF" << (1 << c.m) << "_RS" << c.n << "_" << c.k << "_r" << int(c.r) << "_erasures";
    for (int j : c.erasures) name << "_" << j;
    return name.str();
}

// One test per code, so that the codes run side by side.
class EveryWord : public testing::TestWithParam<ExhaustiveCase> {};

TEST_P(EveryWord, GetsTheIdealAnswer)
{
    const ExhaustiveCase& ec = GetParam();
    if (kSanitized && !ec.sanitized) GTEST_SKIP() << "left to the optimised build";
    // One thread decodes, so ThreadSanitizer has nothing to look at; the
    // optimised build runs every case, the ASan + UBSan build the marked ones.
    if (rvktest::kThreadSanitizer) GTEST_SKIP() << "left to the optimised and the ASan + UBSan builds";
    Code code(ec.m, ec.poly, ec.n, ec.k, ec.r);
    const Balls balls(code.slow, ec.erasures);
    ASSERT_FALSE(balls.overlap()) << "two radius balls overlap: the oracle is wrong";
    std::vector<Way> ways = code.ways();
    if (!ec.portable) ways.erase(std::remove(ways.begin(), ways.end(), Way::SmallPortable), ways.end());
    uint8_t received[16], got[16];
    long long mismatches = 0, corrected = 0;
    for (size_t index = 0; index < balls.words(); ++index) {
        balls.word(index, received);
        const int id = balls.ideal(index);
        const uint8_t* want = id >= 0 ? balls.codeword(id).data() : received;
        const Status wantStatus = id >= 0 ? StatusOk : StatusUncorrectable;
        for (Way way : ways)
            for (Solver s : {Solver::BM, Solver::EE}) {
                std::memcpy(got, received, static_cast<size_t>(ec.n));
                const Status st = code.decode(way, s, ec.erasures, got);
                if (st == wantStatus && std::memcmp(got, want, static_cast<size_t>(ec.n)) == 0) continue;
                if (++mismatches <= 5) {
                    testing::Message word;
                    for (int j = 0; j < ec.n; ++j) word << ' ' << int(received[j]);
                    ADD_FAILURE() << nameOf(s) << " (" << nameOf(way) << ") on word" << word << ": status " << st
                                  << ", want " << wantStatus;
                }
            }
        corrected += id >= 0;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(corrected, 0);
    EXPECT_LT(static_cast<size_t>(corrected), balls.words());
}

INSTANTIATE_TEST_SUITE_P(
    DecodeContract, EveryWord,
    testing::Values(ExhaustiveCase{3, 0xB, 7, 3, 1, {}, false, true},        // t = 2
                    ExhaustiveCase{3, 0xB, 7, 3, 1, {3}, false, false},      // an erasure, odd n - k - rho
                    ExhaustiveCase{3, 0xB, 7, 4, 1, {}, false, false},       // odd n - k
                    ExhaustiveCase{3, 0xB, 6, 2, 2, {}, true, true},         // shortened
                    ExhaustiveCase{3, 0xB, 6, 2, 2, {1}, true, true},        // shortened, an erasure
                    ExhaustiveCase{3, 0xB, 6, 2, 5, {0, 4}, true, true},     // shortened, two erasures
                    ExhaustiveCase{4, 0x13, 5, 1, 2, {}, false, false},      // GF(16), shortened, t = 2
                    ExhaustiveCase{4, 0x19, 5, 2, 7, {3}, false, true},      // GF(16), odd n - k, an erasure
                    ExhaustiveCase{4, 0x1F, 5, 2, 1, {}, false, false}),     // GF(16), non-primitive polynomial
    caseName);

// ---------------------------------------------------------------- GF(256)

// Distinct random positions in 0 .. n-1.
std::vector<int> randomPositions(std::mt19937& rng, int n, int count)
{
    std::vector<int> all(static_cast<size_t>(n));
    std::iota(all.begin(), all.end(), 0);
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(static_cast<size_t>(count));
    return all;
}

// The positions outside the erasure list where two words differ.
int changedOutside(const Bytes& a, const Bytes& b, const std::vector<int>& erasures)
{
    int e = 0;
    for (size_t j = 0; j < a.size(); ++j)
        e += a[j] != b[j] && std::find(erasures.begin(), erasures.end(), static_cast<int>(j)) == erasures.end();
    return e;
}

// All ways and both solvers on one word: the same status and bytes; a
// success is a codeword within the radius, a refusal leaves the word;
// nothing is written outside the word and the work buffer (which starts
// `shift` bytes past a 16-byte boundary).
::testing::AssertionResult oneAnswer(Code& code, const Bytes& word, const std::vector<int>& erasures, bool* ok,
                                     size_t shift = 0)
{
    const int rho = static_cast<int>(erasures.size());
    Bytes first;
    Status firstStatus = StatusOk;
    bool any = false;
    for (Way way : code.ways())
        for (Solver s : {Solver::BM, Solver::EE}) {
            rvktest::GuardedBytes work(code.work.size(), shift, 0xC7);
            rvktest::GuardedBytes cw(word.size(), (shift * 7) % 16);
            std::copy(word.begin(), word.end(), cw.data());
            const Status st = code.decode(way, s, erasures, cw.data(), work.data());
            const Bytes got(cw.data(), cw.data() + word.size());
            if (!work.guardsIntact() || !cw.guardsIntact())
                return ::testing::AssertionFailure() << nameOf(s) << " (" << nameOf(way) << ") wrote past its buffers";
            if (!any) {
                first = got;
                firstStatus = st;
                any = true;
            } else if (st != firstStatus || got != first) {
                return ::testing::AssertionFailure() << nameOf(s) << " (" << nameOf(way) << ") gives status " << st
                                                     << " against " << firstStatus << ", bytes equal " << (got == first);
            }
            if (st == StatusOk) {
                if (!code.slow.isCodeword(got.data()))
                    return ::testing::AssertionFailure() << nameOf(s) << " (" << nameOf(way) << ") left a non-codeword";
                const int e = changedOutside(got, word, erasures);
                if (2 * e + rho > code.n - code.k)
                    return ::testing::AssertionFailure() << nameOf(s) << " (" << nameOf(way) << ") corrected " << e
                                                         << " errors beside " << rho << " erasures";
            } else if (st != StatusUncorrectable || got != word) {
                return ::testing::AssertionFailure() << nameOf(s) << " (" << nameOf(way) << ") status " << st
                                                     << ", word changed " << (got != word);
            }
        }
    *ok = firstStatus == StatusOk;
    return ::testing::AssertionSuccess();
}

// Words beyond capacity on codes over every field size, full and shortened,
// n - k from 1 to 254, even and odd: every way and both solvers give one
// answer, and every success lies within the radius. Short parity gives many
// locators that split but lead beyond the radius, so those codes get more
// words.
TEST(DecodeContract, BeyondCapacityEveryWayGivesOneAnswer)
{
    struct CodeCase {
        int m;
        uint32_t poly;
        int n, k, words;
    };
    const CodeCase codes[] = {
        {3, 0xB, 7, 3, 1500},      {4, 0x13, 15, 9, 1500},    {4, 0x13, 10, 4, 1500},   {4, 0x19, 15, 7, 1500},
        {4, 0x1F, 15, 9, 1500},    {5, 0x25, 31, 23, 800},    {5, 0x3D, 20, 12, 800},   {6, 0x43, 40, 30, 500},
        {7, 0x89, 127, 117, 300},  {8, 0x11D, 255, 247, 300}, {8, 0x11B, 60, 48, 400},  {8, 0x11D, 255, 223, 1000},
        {8, 0x12D, 255, 252, 2000}, {8, 0x12D, 255, 253, 1500}, {8, 0x11D, 255, 251, 1500}, {8, 0x14D, 100, 97, 1000},
        {8, 0x1F5, 255, 239, 100}, {8, 0x1CF, 255, 238, 100}, {8, 0x11B, 60, 44, 200},  {8, 0x163, 30, 27, 400},
        {8, 0x11D, 255, 1, 6},     {8, 0x18D, 17, 1, 60},     {8, 0x1A9, 200, 183, 100}, {8, 0x11B, 60, 45, 1000},
        {8, 0x1F5, 40, 31, 1000},
    };
    const uint32_t seed = rvktest::testSeed() + 19;
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    for (const CodeCase& cc : codes) {
        const unsigned q = 1u << cc.m;
        const auto r = static_cast<uint8_t>(1 + rng() % (q - 1));
        SCOPED_TRACE(testing::Message() << "GF(" << q << ") poly 0x" << std::hex << cc.poly << std::dec << " RS(" << cc.n
                                        << "," << cc.k << ") r " << int(r));
        Code code(cc.m, cc.poly, cc.n, cc.k, r);
        const int nk = cc.n - cc.k;
        int ok = 0, refused = 0;
        const int words = kSanitized ? (cc.words + 3) / 4 : cc.words;
        for (int w = 0; w < words; ++w) {
            Bytes msg(static_cast<size_t>(cc.k));
            for (auto& b : msg) b = static_cast<uint8_t>(rng() % q);
            Bytes word = code.slow.encode(msg.data());
            // rho erasures (some of them right) and nu errors just or far
            // beyond the radius (2 nu + rho > n - k), or a random word.
            const int rho = static_cast<int>(rng() % static_cast<unsigned>(nk + 1));
            const int t = (nk - rho) / 2;
            const int nu = std::min(cc.n - rho, t + 1 + static_cast<int>(rng() % static_cast<unsigned>(w % 3 ? 3 : nk + 1)));
            const std::vector<int> pos = randomPositions(rng, cc.n, rho + nu);
            const std::vector<int> erasures(pos.begin(), pos.begin() + rho);
            if (w % 10 == 9) {
                for (auto& b : word) b = static_cast<uint8_t>(rng() % q);
            } else {
                for (int i = 0; i < rho + nu; ++i)
                    if (i >= rho || rng() % 2)
                        word[static_cast<size_t>(pos[static_cast<size_t>(i)])] ^= static_cast<uint8_t>(1 + rng() % (q - 1));
            }
            bool success = false;
            ASSERT_TRUE(oneAnswer(code, word, erasures, &success, static_cast<size_t>(w) % 16))
                << "word " << w << " rho " << rho << " nu " << nu;
            (success ? ok : refused) += 1;
        }
        EXPECT_GT(refused, 0);
    }
}

// The smallest beyond-radius word that the solvers used to "correct" to a
// non-zero codeword: the zero codeword, bytes 0 .. 30 listed as erasures
// (left at 0), byte 43 set to 2. No codeword lies within the radius (one
// changed byte beside 31 erasures of 32 parity bytes).
TEST(DecodeContract, OneByteBesideThirtyOneErasuresIsRefused)
{
    Code code(8, 0x11D, 255, 223, 2);
    Bytes word(255, 0);
    word[43] = 2;
    std::vector<int> erasures(31);
    std::iota(erasures.begin(), erasures.end(), 0);
    for (Way way : code.ways())
        for (Solver s : {Solver::BM, Solver::EE}) {
            Bytes got = word;
            EXPECT_EQ(code.decode(way, s, erasures, got.data()), StatusUncorrectable) << nameOf(s) << " " << nameOf(way);
            EXPECT_EQ(got, word);
        }
    // Within the radius the same shape is corrected: 30 erasures leave room
    // for one error.
    erasures.pop_back();
    bool ok = false;
    ASSERT_TRUE(oneAnswer(code, word, erasures, &ok));
    EXPECT_TRUE(ok);
}

} // namespace
