// SPDX-License-Identifier: MIT
// Decoder properties, written once: every row of the table builds words for
// a code, and each word runs through every way a decode can go (the export,
// which takes the vector path over GF(256), the small-field path over
// fields of at most 16 elements and the scalar path otherwise; the scalar
// decoders called directly; the small-field kernel sets called directly)
// with both solvers, over codes of every path, full and shortened. A word
// that must not be written sits on a read-only page (a write faults); the
// others have canaries around the word and the work buffer, which starts at
// a different distance from a 16-byte boundary for each word.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/decode_ways.h"
#include "support/decoder_block.h"
#include "support/kernel_sets.h"
#include "support/locked_bytes.h"
#include "support/slow_code.h"
#include "support/test_support.h"

using rvktest::DecoderBlock;
using rvktest::Solver;
using rvktest::Way;
using rvktest::nameOf;
using rvktest::FieldBlock;
using rvktest::LockedBytes;
using rvktest::GuardedBytes;
using rvktest::SlowCode;
using Bytes = std::vector<uint8_t>;

namespace {

// The codes: the vector path (GF(256)), the small-field path (GF(16)) and
// the scalar path (GF(32), GF(64)), full and shortened, even and odd n - k.
struct CodeRow {
    int m;
    uint32_t poly;
    int n, k;
    uint8_t r;
};
const CodeRow kCodes[] = {
    {8, 0x11D, 255, 239, 1}, {8, 0x11B, 60, 44, 3}, {8, 0x11D, 255, 253, 0x53}, {8, 0x1CF, 200, 184, 0x0B},
    {4, 0x13, 15, 11, 2},    {4, 0x13, 10, 6, 2},   {4, 0x19, 12, 5, 7},         {5, 0x25, 31, 19, 7},
    {6, 0x43, 33, 20, 9},
};

struct Code {
    explicit Code(const CodeRow& row)
        : field(FieldBlock::standard(row.m, row.poly)), slow(row.m, row.poly, field.view().alpha, row.n, row.k, row.r),
          block(field.ctx(), row.n, row.k, row.r), n(row.n), k(row.k), m(row.m), r(row.r)
    {
        EXPECT_EQ(block.status(), StatusOk);
    }
    Code(const Code&) = delete;
    Code& operator=(const Code&) = delete;

    int parity() const { return n - k; }
    unsigned q() const { return 1u << m; }
    bool shortened() const { return n < static_cast<int>(q()) - 1; }

    std::vector<Way> ways() const
    {
        std::vector<Way> w{Way::Export, Way::Scalar};
        if (m <= 4) {
            for (Way small : {Way::SmallPortable, Way::SmallSse41})
                if (rvktest::smallSetOf(small)) w.push_back(small);
        }
        return w;
    }

    Bytes randomCodeword(std::mt19937& rng) const
    {
        Bytes msg(static_cast<size_t>(k));
        for (auto& b : msg) b = static_cast<uint8_t>(rng() % q());
        return slow.encode(msg.data());
    }

    FieldBlock field;
    SlowCode slow;
    DecoderBlock block;
    int n, k, m;
    uint8_t r;
};

// A word, its erasure list as the caller passes it, and what every decode
// of it must give.
struct Sample {
    Bytes word;
    std::vector<int> erasures;
    const int* list = nullptr; // when set, passed instead of erasures.data() (with `count`)
    int count = 0;
    bool rawList = false; // list and count as given: only through the export
    Status want = StatusOk;
    Bytes fixed;          // the codeword left on StatusOk
    bool locked = false;  // on a read-only page: the decode must not write it
};

// One decode of a sample; false with a message on any departure.
::testing::AssertionResult decodeSample(Code& code, Way way, Solver s, const Sample& x, size_t shift)
{
    int size = 0;
    EXPECT_EQ(s == Solver::BM ? rvksRSDecodeBMGetBufferSize_8u(code.block.ctx(), &size)
                              : rvksRSDecodeEEGetBufferSize_8u(code.block.ctx(), &size),
              StatusOk);
    GuardedBytes work(static_cast<size_t>(size), shift, 0xC7);
    GuardedBytes guarded(x.word.size(), (shift * 5) % 16);
    std::copy(x.word.begin(), x.word.end(), guarded.data());
    LockedBytes locked(x.word.data(), x.word.size());
    uint8_t* cw = x.locked ? locked.data() : guarded.data();

    const int* list = x.rawList ? x.list : (x.erasures.empty() ? nullptr : x.erasures.data());
    const int count = x.rawList ? x.count : static_cast<int>(x.erasures.size());
    const Status st = rvktest::decodeBy(way, s, list, count, cw, code.block.ctx(), code.block.view(), work.data());
    const Bytes got(cw, cw + x.word.size());
    const Bytes& want = x.want == StatusOk ? x.fixed : x.word;
    if (st != x.want || got != want || !work.guardsIntact() || !guarded.guardsIntact())
        return ::testing::AssertionFailure() << nameOf(s) << " (" << nameOf(way) << "): status " << st << ", want "
                                             << x.want << "; bytes as wanted " << (got == want) << "; guards intact "
                                             << (work.guardsIntact() && guarded.guardsIntact());
    return ::testing::AssertionSuccess();
}

// Distinct random positions in 0 .. n-1.
std::vector<int> randomPositions(std::mt19937& rng, int n, int count)
{
    std::vector<int> all(static_cast<size_t>(n));
    std::iota(all.begin(), all.end(), 0);
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(static_cast<size_t>(count));
    return all;
}

uint8_t nonZero(std::mt19937& rng, unsigned q) { return static_cast<uint8_t>(1 + rng() % (q - 1)); }

// ---------------------------------------------------------------- the rows

// A clean word is StatusOk and is not written, with and without erasures.
std::vector<Sample> cleanWord(Code& c, std::mt19937& rng)
{
    const Bytes cw = c.randomCodeword(rng);
    std::vector<Sample> out;
    std::vector<int> ends = {0, c.n - 1, c.n / 2};
    ends.resize(static_cast<size_t>(std::min(3, c.parity())));
    for (const std::vector<int>& er : {std::vector<int>{}, ends}) out.push_back(Sample{cw, er, nullptr, 0, false, StatusOk, cw, true});
    return out;
}

// A null list (whatever the count says) and a list with a count of 0 mean
// no erasures: the word decodes as without a list, within capacity and
// beyond it.
std::vector<Sample> noErasureList(Code& c, std::mt19937& rng)
{
    static const int garbage[] = {-1, 500, 3, 3, 3};
    std::vector<Sample> out;
    const int t = c.parity() / 2;
    for (int errors : {1, t, t + 1, t + 3}) {
        const Bytes cw = c.randomCodeword(rng);
        Bytes word = cw;
        for (int p : randomPositions(rng, c.n, std::min(errors, c.n))) word[static_cast<size_t>(p)] ^= nonZero(rng, c.q());
        // What a decode without a list gives (within capacity: the codeword).
        Bytes plain = word;
        int size = 0;
        EXPECT_EQ(rvksRSDecodeBMGetBufferSize_8u(c.block.ctx(), &size), StatusOk);
        Bytes work(static_cast<size_t>(size));
        const Status ps = rvksRSDecodeBM_8u(nullptr, 0, plain.data(), c.block.ctx(), work.data());
        if (errors <= t) {
            EXPECT_EQ(plain, cw);
        }
        for (int count : {3, 5, -4, INT_MIN}) out.push_back(Sample{word, {}, nullptr, count, true, ps, plain, ps != StatusOk});
        out.push_back(Sample{word, {}, garbage, 0, true, ps, plain, ps != StatusOk});
    }
    return out;
}

// An erasure listed twice gives the errata locator a double root:
// uncorrectable, whether the repeated byte is right or wrong, with or
// without other errors.
std::vector<Sample> repeatedErasure(Code& c, std::mt19937& rng)
{
    std::vector<Sample> out;
    const auto refused = [&](Bytes w, std::vector<int> er) { out.push_back(Sample{std::move(w), std::move(er), nullptr, 0, false, StatusUncorrectable, {}, true}); };
    Bytes word(static_cast<size_t>(c.n), 0);
    word[3] = 5;
    refused(word, {3, 3});
    word[9] = 6;
    if (c.parity() >= 3) refused(word, {3, 9, 3});
    Bytes other(static_cast<size_t>(c.n), 0);
    other[5] = 9; // an error the decoder finds besides the double root
    refused(other, {3, 3});
    for (int trial = 0; trial < 6; ++trial) {
        const Bytes cw = c.randomCodeword(rng);
        Bytes w = cw;
        const std::vector<int> pos = randomPositions(rng, c.n, 3);
        if (trial % 2) w[static_cast<size_t>(pos[0])] ^= nonZero(rng, c.q());
        w[static_cast<size_t>(pos[2])] ^= nonZero(rng, c.q());
        if (c.parity() >= 3)
            refused(w, {pos[0], pos[1], pos[0]});
        else
            refused(w, {pos[0], pos[0]});
    }
    return out;
}

// A shortened code's word that lies next to a codeword of the full-length
// code whose extra symbol is in front of the shortened word: the locator's
// root names a position p >= n. No codeword of the shortened code lies
// within the radius (the two full-length codewords differ in at least
// n - k + 1 places, one of them in front), so the word is refused.
std::vector<Sample> rootInFront(Code& c, std::mt19937& rng)
{
    std::vector<Sample> out;
    if (!c.shortened()) return out;
    const int full = static_cast<int>(c.q()) - 1, nk = c.parity(), t = nk / 2;
    for (int trial = 0; trial < 8; ++trial) {
        // e x^p mod g (p >= n), highest coefficient first, with at most
        // n - k - t - 1 further errors.
        const int p = c.n + static_cast<int>(rng() % static_cast<unsigned>(full - c.n));
        Bytes lead(static_cast<size_t>(p + 1), 0);
        lead[0] = nonZero(rng, c.q());
        Bytes word(static_cast<size_t>(c.n), 0);
        if (trial % 2) word = c.randomCodeword(rng);
        const Bytes rem = c.slow.remainder(lead);
        for (int j = 0; j < nk; ++j) word[static_cast<size_t>(c.n - nk + j)] ^= rem[static_cast<size_t>(j)];
        const int extra = trial % (nk - t);
        for (int q : randomPositions(rng, c.n, extra)) word[static_cast<size_t>(q)] ^= nonZero(rng, c.q());
        out.push_back(Sample{word, {}, nullptr, 0, false, StatusUncorrectable, {}, true});
    }
    return out;
}

// A word whose only non-zero syndrome is S_1 (Lagrange interpolation over
// the generator's roots), and for n - k = 2 two errors whose second
// syndrome cancels: the locators collapse or name no position inside the
// radius, yet the word is no codeword. No codeword lies within the radius
// (one error would make every syndrome non-zero).
std::vector<Sample> noRootsOnANonCodeword(Code& c, std::mt19937& rng)
{
    std::vector<Sample> out;
    const SlowCode& s = c.slow;
    const int nk = c.parity();
    const uint8_t alpha = c.field.view().alpha;
    std::vector<uint8_t> beta(static_cast<size_t>(nk));
    for (int i = 0; i < nk; ++i) beta[static_cast<size_t>(i)] = s.mul(c.r, s.pow(alpha, i));
    Bytes poly1 = {1}; // lowest first
    uint8_t denom = 1;
    for (int i = 1; i < nk; ++i) {
        Bytes next(poly1.size() + 1, 0);
        for (size_t j = 0; j < poly1.size(); ++j) {
            next[j + 1] ^= poly1[j];
            next[j] ^= s.mul(poly1[j], beta[static_cast<size_t>(i)]);
        }
        poly1 = next;
        denom = s.mul(denom, beta[0] ^ beta[static_cast<size_t>(i)]);
    }
    uint8_t inv = 1;
    while (s.mul(inv, denom) != 1) ++inv;
    Bytes word(static_cast<size_t>(c.n), 0);
    for (size_t j = 0; j < poly1.size(); ++j) word[static_cast<size_t>(c.n) - 1 - j] = s.mul(poly1[j], inv);
    Bytes want(static_cast<size_t>(nk), 0);
    want[0] = 1;
    EXPECT_EQ(s.syndromes(word.data()), want);
    out.push_back(Sample{word, {}, nullptr, 0, false, StatusUncorrectable, {}, true});

    if (nk == 2) {
        const rvkec::Field f = c.field.view();
        const int N = static_cast<int>(c.q()) - 1, b = f.log[c.r];
        for (int trial = 0; trial < 10; ++trial) {
            const std::vector<int> pos = randomPositions(rng, c.n, 2);
            // e2 X2^(b+1) = e1 X1^(b+1) makes S_2 = 0 while S_1 != 0.
            const int p1 = c.n - 1 - pos[0], p2 = c.n - 1 - pos[1];
            const uint8_t e1 = nonZero(rng, c.q());
            const uint8_t e2 = f.exp[(f.log[e1] + (b + 1) * (p1 - p2 + N)) % N];
            Bytes w = c.randomCodeword(rng);
            w[static_cast<size_t>(pos[0])] ^= e1;
            w[static_cast<size_t>(pos[1])] ^= e2;
            EXPECT_EQ(s.syndromes(w.data())[1], 0);
            out.push_back(Sample{w, {}, nullptr, 0, false, StatusUncorrectable, {}, true});
        }
    }
    return out;
}

struct PropertyRow {
    const char* name;
    std::function<std::vector<Sample>(Code&, std::mt19937&)> build;
};

const PropertyRow kProperties[] = {
    {"clean word", cleanWord},
    {"no erasure list", noErasureList},
    {"repeated erasure", repeatedErasure},
    {"root in front of a shortened word", rootInFront},
    {"no roots on a non-codeword", noRootsOnANonCodeword},
};

TEST(DecoderProperties, EveryRowOnEveryPathAndSolver)
{
    const uint32_t seed = rvktest::testSeed() + 7;
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    for (const CodeRow& row : kCodes) {
        Code code(row);
        SCOPED_TRACE(testing::Message() << "GF(" << code.q() << ") poly 0x" << std::hex << row.poly << std::dec << " RS("
                                        << row.n << "," << row.k << ") r " << int(row.r));
        for (const PropertyRow& prop : kProperties) {
            SCOPED_TRACE(prop.name);
            const std::vector<Sample> samples = prop.build(code, rng);
            size_t index = 0;
            for (const Sample& x : samples) {
                SCOPED_TRACE(testing::Message() << "word " << index);
                for (Way way : code.ways()) {
                    if (x.rawList && way != Way::Export) continue;
                    for (Solver s : {Solver::BM, Solver::EE}) EXPECT_TRUE(decodeSample(code, way, s, x, index % 16));
                }
                ++index;
            }
        }
    }
}

} // namespace
