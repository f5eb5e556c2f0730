// SPDX-License-Identifier: MIT
// The vector decoders and their steps, on decoder views built by hand:
// the worked example over GF(256) from 0x11D in the tower representation,
// and corrections within capacity for all 30 fields, with whole-block
// writes that stay inside the codeword and the reported work-buffer size at
// every buffer alignment. (The properties beyond capacity and on odd input
// are in decode_contract_test.cpp and decode_properties_test.cpp, for every
// path at once.)
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "rs/gf256/decode.h"
#include "rs/gf256/kernels/kernels.h"
#include "rs/gf256/steps.h"
#include "support/test_support.h"
#include "support/gf256_fixture.h"

using rvktest::GuardedBytes;
using rvktest::VectorCode;

namespace {

// Selects both the buffer-size query and the entry point in decode(); the two decoders report
// their sizes separately, so size and call must use the same value.
enum class Which { BM, EE };
const char* nameOf(Which w) { return w == Which::BM ? "BM" : "EE"; }

// One decode with the work buffer exactly as large as reported, `offset`
// bytes past a 16-byte boundary, and canaries around it and the codeword.
Status decode(Which w, const VectorCode& code, const int* erasures, int count, std::vector<uint8_t>& word,
              size_t offset = 0, size_t wordOffset = 3)
{
    const int size = w == Which::BM ? rvktest::bufferSizeBM(code.n(), code.k()) : rvktest::bufferSizeEE(code.n(), code.k());
    // The 0xEE fill means a decoder that relied on a zeroed work buffer would give wrong results
    // here.
    GuardedBytes work(static_cast<size_t>(size), offset, 0xEE);
    // With the default offset of 3 the codeword starts off a 16-byte boundary, so the decoders
    // can't assume an aligned codeword.
    GuardedBytes cw(word.size(), wordOffset, 0);
    std::memcpy(cw.data(), word.data(), word.size());
    const Status st = w == Which::BM ? rvkec::gf256DecodeBM(erasures, count, cw.data(), code.dec(), work.data())
                                     : rvkec::gf256DecodeEE(erasures, count, cw.data(), code.dec(), work.data());
    // EXPECT rather than ASSERT, so the copy back and the return of the status still happen after
    // a broken guard.
    EXPECT_TRUE(work.guardsIntact()) << nameOf(w) << " wrote past the work buffer";
    EXPECT_TRUE(cw.guardsIntact()) << nameOf(w) << " wrote past the codeword";
    std::memcpy(word.data(), cw.data(), word.size());
    return st;
}

// count distinct indices below n, in random order.
std::vector<int> distinctPositions(int n, int count, std::mt19937& rng)
{
    // Shuffling 0..n-1 and keeping the front makes duplicates impossible. It needs count <= n: a
    // larger count would make resize append zeros, repeating index 0.
    std::vector<int> all(static_cast<size_t>(n));
    std::iota(all.begin(), all.end(), 0);
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(static_cast<size_t>(count));
    return all;
}

// The remainder is 0..254, so the sum is 1..255 and the cast can't wrap to 0. XOR with the result
// therefore always changes a byte.
uint8_t nonZero(std::mt19937& rng) { return static_cast<uint8_t>(1 + rng() % 255); }

// ---- the worked example: RS(255, 251) over 0x11D, r = 1 ----

class WorkedExample : public ::testing::Test {
protected:
    VectorCode code{0x11D, 255, 251, 1};
    // Must stay declared before the polynomials: members are initialised in declaration order, and
    // theirs take work.data().
    GuardedBytes work{2048, 0, 0};
    std::vector<uint8_t> word = std::vector<uint8_t>(255, 0);
    // R takes bytes 0..255 of work, then S, omega and lambda take 16 bytes each from 256, 272 and
    // 288. The offsets are multiples of 16, which keeps the alignment of the buffer start.
    rvkec::Poly R{256, 0, nullptr, work.data()};
    rvkec::Poly S{16, 0, nullptr, work.data() + 256};
    rvkec::Poly omega{16, 0, nullptr, work.data() + 272};
    rvkec::Poly lambda{16, 0, nullptr, work.data() + 288};

    void SetUp() override
    {
        // Byte i of the word is the coefficient of x^(n-1-i), so byte 10 becomes x^244 and R =
        // 0x55 x^244. The zero word is a codeword, so this is a single error.
        word[10] = 0x55;
        rvkec::gf256LoadReceived(R, word.data(), code.dec());
        rvkec::gf256Syndromes(S, R, code.dec(), 4);
    }
    // Takes degree + 1 coefficients, lowest first, so comparing with a list checks the degree as
    // well as the values.
    static std::vector<uint8_t> coeffs(const rvkec::Poly& p) { return {p.c, p.c + p.degree + 1}; }
};

TEST_F(WorkedExample, SyndromesInTheTowerRepresentation)
{
    EXPECT_EQ(R.degree, 254);
    EXPECT_EQ(R.c[244], 0x3E); // 0x55 in the tower representation
    // The constant term is 1 and the syndromes start at x^1, so four of them give degree 4.
    EXPECT_EQ(coeffs(S), (std::vector<uint8_t>{0x01, 0x3E, 0x69, 0x58, 0xFD}));
    // The same syndromes in the ordinary representation. The first root is 1, so the first value
    // is 0x55 itself; each later one is the previous times alpha^244 = 0xFA, for example 0x55 *
    // 0xFA = 0x42.
    const uint8_t want[] = {0x55, 0x42, 0x85, 0xED};
    for (int j = 0; j < 4; ++j) EXPECT_EQ(code.fromTower(S.c[1 + j]), want[j]);
    EXPECT_EQ(code.syndromes(word.data()), (std::vector<uint8_t>{0x55, 0x42, 0x85, 0xED}));
}

TEST_F(WorkedExample, BerlekampMasseyLocatorAndEvaluator)
{
    // Berlekamp-Massey extends the locator it is given, so without erasures it has to start from
    // the constant 1, here with degree still 0.
    std::memset(lambda.c, 0, 16);
    lambda.c[0] = 1;
    rvkec::gf256BerlekampMassey(lambda, omega, S, code.dec());
    // One error at x^244 gives the locator 1 + X x with X = alpha^244, which is 0xAA in the tower
    // representation.
    EXPECT_EQ(coeffs(lambda), (std::vector<uint8_t>{0x01, 0xAA}));
    EXPECT_EQ(code.dec().vectorExp[244], 0xAA);
    // The evaluator is S times lambda with the high terms cut off. Its x term is 0x3E ^ 0xAA =
    // 0x94; the higher ones cancel because each syndrome is X times the one before.
    EXPECT_EQ(coeffs(omega), (std::vector<uint8_t>{0x01, 0x94}));
    uint8_t positions[16];
    ASSERT_EQ(rvkec::gf256FindRoots(positions, lambda, code.dec()), 1);
    // Roots are reported as exponents, not byte indices: 244 stands for byte 254 - 244 = 10.
    EXPECT_EQ(positions[0], 244);
}

TEST_F(WorkedExample, EuclidLocatorAndEvaluator)
{
    rvkec::Poly sigma{16, 0, nullptr, work.data() + 304};
    rvkec::gf256Euclid(sigma, omega, S, 0, code.dec());
    // Euclid leaves the pair unnormalised: both polynomials are the Berlekamp-Massey results times
    // 0x9F. A common factor moves no root and cancels when an error value is formed as a quotient
    // of the two.
    EXPECT_EQ(coeffs(sigma), (std::vector<uint8_t>{0x9F, 0xC7}));
    EXPECT_EQ(coeffs(omega), (std::vector<uint8_t>{0x9F, 0x16}));
}

TEST_F(WorkedExample, BothDecodersRestoreTheZeroWord)
{
    for (Which w : {Which::BM, Which::EE}) {
        std::vector<uint8_t> got = word;
        EXPECT_EQ(decode(w, code, nullptr, 0, got), StatusOk) << nameOf(w);
        EXPECT_EQ(got, std::vector<uint8_t>(255, 0)) << nameOf(w);
    }
}

// ---- single steps ----

TEST(Gf256Steps, RootOneIsFoundAtTheLastPoint)
{
    VectorCode code(0x11D, 255, 223, 1);
    // 1 + x vanishes at 1 because addition is XOR. That root belongs to exponent 0, the last byte
    // of the word.
    alignas(16) uint8_t c[32] = {1, 1};
    rvkec::Poly lambda{32, 1, nullptr, c};
    uint8_t positions[4];
    ASSERT_EQ(rvkec::gf256FindRoots(positions, lambda, code.dec()), 1);
    EXPECT_EQ(positions[0], 0);
}

// Constant locators: a non-zero one has no root; the zero one vanishes at
// every point, which the search reports as more roots than its degree.
TEST(Gf256Steps, ConstantLocatorsHaveNoRootOrEveryPoint)
{
    VectorCode code(0x11D, 255, 223, 1);
    const struct {
        uint8_t c0;
        int found;
    } rows[] = {{1, 0}, {0x53, 0}, {0xFF, 0}, {0, 2}};
    for (const auto& row : rows) {
        // The remaining bytes are zero-initialised, so the row's value is the only coefficient
        // that can be non-zero.
        alignas(16) uint8_t c[32] = {row.c0};
        rvkec::Poly lambda{32, 0, nullptr, c};
        uint8_t positions[4];
        EXPECT_EQ(rvkec::gf256FindRoots(positions, lambda, code.dec()), row.found) << int(row.c0);
    }
}

TEST(Gf256Steps, ErasureLocatorsOfTheEndBytes)
{
    VectorCode code(0x11D, 200, 180, 5);
    alignas(16) uint8_t c[32] = {1};
    rvkec::Poly p{32, 0, nullptr, c};
    // The exponent is n - 1 - j, not 254 - j: with n = 200, byte 199 has exponent 0 and byte 0 has
    // exponent 199.
    const int last = 199, first = 0;
    rvkec::gf256ErasureLocator(p, &last, 1, code.dec());
    EXPECT_EQ(p.degree, 1);
    EXPECT_EQ(c[1], 1); // VE[0]
    // The locator multiplies its factors into the polynomial already in p. Without this reset to 1
    // and degree 0, the second call would extend the first result.
    std::memset(c, 0, sizeof c);
    c[0] = 1;
    p.degree = 0;
    rvkec::gf256ErasureLocator(p, &first, 1, code.dec());
    EXPECT_EQ(c[1], code.dec().vectorExp[199]);
}

// The erasure factors are the product of linear factors, reduced modulo
// x^(n-k+1) once the degree reaches n - k.
TEST(Gf256Steps, ErasureFactorsMatchTheProduct)
{
    std::mt19937 rng(rvktest::testSeed());
    for (int nk : {1, 4, 15, 16, 17, 31, 32, 100}) {
        VectorCode code(0x169, 255, 255 - nk, 9);
        const int m16 = rvktest::parityM16(nk);
        // start is 0..nk and count 1..nk, so the full product may pass degree nk and need cutting.
        // With nk = 16, start = 10 and count = 9 it would have degree 19.
        const int start = static_cast<int>(rng() % static_cast<unsigned>(nk + 1));
        const int count = 1 + static_cast<int>(rng() % static_cast<unsigned>(nk));
        GuardedBytes area(static_cast<size_t>(m16), 0, 0xCC);
        std::vector<uint8_t> want(static_cast<size_t>(nk + 1), 0);
        // Both sides start from the same random polynomial. The area above start keeps its 0xCC
        // fill, so the step must not take bytes beyond the degree for zeros.
        for (int i = 0; i <= start; ++i) area.data()[i] = want[static_cast<size_t>(i)] = nonZero(rng);
        const std::vector<int> pos = distinctPositions(255, count, rng);
        for (int j : pos) {
            const uint8_t x = code.dec().vectorExp[254 - j];
            // Multiplies by 1 + x X in place. Going from the top down keeps want[i - 1] at its old
            // value until it has been used; terms above x^nk simply drop out.
            for (int i = nk; i > 0; --i) want[static_cast<size_t>(i)] ^= rvkec::towerMul(x, want[static_cast<size_t>(i - 1)]);
        }
        rvkec::Poly p{m16, start, nullptr, area.data()};
        rvkec::gf256ErasureLocator(p, pos.data(), count, code.dec());
        // Cutting the product can leave zeros at the top, so the expected degree is that of the
        // highest non-zero term rather than min(start + count, nk).
        int deg = nk;
        while (deg > 0 && want[static_cast<size_t>(deg)] == 0) --deg;
        EXPECT_EQ(p.degree, deg) << nk;
        for (int i = 0; i <= nk; ++i) EXPECT_EQ(area.data()[i], want[static_cast<size_t>(i)]) << nk << " " << i;
        EXPECT_TRUE(area.guardsIntact());
    }
}

TEST(Gf256Steps, SyndromesInFullAndPartialGroups)
{
    std::mt19937 rng(rvktest::testSeed());
    // The sizes lie on and around multiples of 16, up to 254, where k is 1.
    for (int nk : {1, 15, 16, 17, 32, 33, 254}) {
        VectorCode code(0x187, 255, 255 - nk, 0x41);
        std::vector<uint8_t> word(255);
        for (auto& b : word) b = static_cast<uint8_t>(rng());
        GuardedBytes r(256, 0, 0), s(static_cast<size_t>(rvktest::parityM16(nk)), 0, 0xCC);
        rvkec::Poly R{256, 0, nullptr, r.data()}, S{rvktest::parityM16(nk), 0, nullptr, s.data()};
        rvkec::gf256LoadReceived(R, word.data(), code.dec());
        rvkec::gf256Syndromes(S, R, code.dec(), nk);
        const std::vector<uint8_t> want = code.syndromes(word.data());
        EXPECT_EQ(s.data()[0], 1);
        for (int j = 0; j < nk; ++j) EXPECT_EQ(code.fromTower(s.data()[1 + j]), want[static_cast<size_t>(j)]) << nk;
        for (int j = nk + 1; j < rvktest::parityM16(nk); ++j) EXPECT_EQ(s.data()[j], 0xCC) << "wrote past n - k";
        EXPECT_TRUE(s.guardsIntact());
    }
    // A clean word: S = 1.
    VectorCode code(0x187, 255, 223, 0x41);
    const std::vector<uint8_t> cw = code.randomCodeword(rng);
    GuardedBytes r(256, 0, 0), s(48, 0, 0);
    rvkec::Poly R{256, 0, nullptr, r.data()}, S{48, 0, nullptr, s.data()};
    rvkec::gf256LoadReceived(R, cw.data(), code.dec());
    rvkec::gf256Syndromes(S, R, code.dec(), 32);
    // A codeword has only zero syndromes, so the degree falls to 0 although 32 of them were
    // computed.
    EXPECT_EQ(S.degree, 0);
    EXPECT_EQ(s.data()[0], 1);
}

TEST(Gf256Steps, DerivativeKeepsOddTerms)
{
    alignas(16) uint8_t c[16] = {7, 1, 2, 3, 4, 5};
    rvkec::Poly p{16, 5, nullptr, c};
    // Source and destination are the same object, so this also checks working in place. Even
    // powers vanish in characteristic 2 and c[i] for odd i moves to i - 1, giving 1 + 3x^2 + 5x^4.
    EXPECT_EQ(rvkec::gf256PolyDerive(p, p), 1);
    EXPECT_EQ(p.degree, 4);
    EXPECT_EQ(std::vector<uint8_t>(c, c + 6), (std::vector<uint8_t>{1, 0, 3, 0, 5, 0}));
    alignas(16) uint8_t d[16] = {7, 0, 2};
    rvkec::Poly q{16, 2, nullptr, d};
    rvkec::gf256PolyDerive(q, q);
    // 7 + 2x^2 has no odd term, so its derivative is zero and the degree must drop from 2 to 0,
    // not just by one.
    EXPECT_EQ(q.degree, 0);
    EXPECT_EQ(d[0], 0);
    rvkec::gf256PolyDerive(q, q); // degree 0: the zero polynomial
    EXPECT_EQ(q.degree, 0);
    EXPECT_EQ(d[0], 0);
}

// ---- whole decodes ----

struct CodeCase {
    int n;
    int k;
};

// Codes for the sweeps: full and shortened, n - k from 1 to 254.
std::vector<CodeCase> sweepCodes(std::mt19937& rng)
{
    std::vector<CodeCase> out{{255, 239}, {255, 238}, {255, 1}, {40, 24}, {255, 254}, {20, 3}};
    for (int i = 0; i < 4; ++i) {
        // n is 2..255 and k is 1..n-1, so there is at least one data byte and one parity byte; n =
        // 2 forces k = 1.
        const int n = 2 + static_cast<int>(rng() % 254);
        const int k = 1 + static_cast<int>(rng() % static_cast<unsigned>(n - 1));
        out.push_back({n, k});
    }
    return out;
}

TEST(Gf256Decoders, CorrectWithinCapacityOnEveryField)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    int index = 0;
    for (const rvkec::TowerFieldEntry& e : rvkec::kTowerFieldTable) {
        const std::vector<CodeCase> codes = sweepCodes(rng);
        // One slot per field: the index walks through the ten codes in turn, so 30 fields use each
        // slot three times. The last four slots are drawn afresh for each field.
        const CodeCase cc = codes[static_cast<size_t>(index++) % codes.size()];
        const uint8_t r = nonZero(rng);
        SCOPED_TRACE(::testing::Message() << "poly " << e.poly << " n " << cc.n << " k " << cc.k << " r " << int(r));
        VectorCode code(e.poly, cc.n, cc.k, r);
        const int nk = cc.n - cc.k;
        for (int trial = 0; trial < 12; ++trial) {
            const std::vector<uint8_t> cw = code.randomCodeword(rng);
            const int rho = trial == 0 ? nk : static_cast<int>(rng() % static_cast<unsigned>(nk + 1));
            // Keeps rho + 2 nu <= nk, the limit for sure correction. With nk = 17 and rho = 4, nu
            // is at most 6, using 16 of 17. Every third trial takes a random number of errors off,
            // never going below zero.
            const int nu = (nk - rho) / 2 - static_cast<int>(trial % 3 == 2 ? rng() % static_cast<unsigned>((nk - rho) / 2 + 1) : 0);
            const std::vector<int> pos = distinctPositions(cc.n, rho + nu, rng);
            // The first rho positions are told to the decoder; the remaining nu are errors it has
            // to locate itself.
            const std::vector<int> erasures(pos.begin(), pos.begin() + rho);
            std::vector<uint8_t> word = cw;
            for (size_t i = 0; i < pos.size(); ++i)
                if (i >= static_cast<size_t>(rho) || rng() % 4 != 0) // some erased bytes are right
                    word[static_cast<size_t>(pos[i])] ^= nonZero(rng);
            // Only without erasures, since the word is rebuilt and pos no longer describes it. The
            // end bytes have exponents n - 1 and 0; with nu = 1 only the first is changed, to stay
            // within capacity.
            if (trial == 1 && nu > 0 && rho == 0) {
                word = cw; // errors in the first and the last byte
                word[0] ^= 0x81;
                if (nu > 1) word[static_cast<size_t>(cc.n - 1)] ^= 0x18;
            }
            for (Which w : {Which::BM, Which::EE}) {
                // decode() writes its result back into its argument, so each decoder needs its own
                // copy of the damaged word.
                std::vector<uint8_t> got = word;
                ASSERT_EQ(decode(w, code, rho ? erasures.data() : nullptr, rho, got, static_cast<size_t>(trial) % 16),
                          StatusOk)
                    << nameOf(w) << " rho " << rho << " nu " << nu;
                ASSERT_EQ(got, cw) << nameOf(w) << " rho " << rho << " nu " << nu;
            }
        }
    }
}

} // namespace
