// SPDX-License-Identifier: MIT
// The small-field decoders (fields of 4, 8 and 16 elements) against the
// general scalar decoders on the same context: same status, same bytes, for
// every field polynomial and generator, every code length, random first
// roots, words within and far beyond capacity, with erasures (repeats
// included), for every kernel set the build carries and through the
// exports. Fields of 4 elements are swept exhaustively. Canaries around the
// codeword show that nothing outside it is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "gf/bitserial.h"
#include "gf/small_fields.h"
#include "rs/scalar/bm.h"
#include "rs/scalar/euclid.h"
#include "rs/small/decode.h"
#include "support/decoder_block.h"
#include "support/kernel_sets.h"
#include "support/slow_code.h"
#include "support/test_support.h"

using rvktest::DecoderBlock;
using rvktest::FieldBlock;
using rvktest::GuardedBytes;
using Bytes = std::vector<uint8_t>;

namespace {

enum class Dec { BM, EE };

// One way to run a decode: the general scalar decoder (the reference), a
// small-field kernel set called directly (every set of the registry that
// this processor runs), or the export.
enum class Way { General, KernelSet, Export };

struct WayRow {
    Way way;
    const char* name;
    rvktest::SmallFieldKernels set; // Way::KernelSet only
};

const std::vector<WayRow>& ways()
{
    static const std::vector<WayRow> all = [] {
        std::vector<WayRow> out;
        for (const rvktest::SmallFieldKernels& k : rvktest::smallFieldKernels())
            out.push_back({Way::KernelSet, k.name, k});
        out.push_back({Way::Export, "export", {}});
        return out;
    }();
    return all;
}
const WayRow kGeneral{Way::General, "general", {}};

struct Outcome {
    Status status;
    Bytes word;
    bool guardsIntact;
    bool operator==(const Outcome&) const = default;
};

Outcome run(const WayRow& way, Dec dec, const std::vector<int>& erasures, bool nullList, const Bytes& word,
            const DecoderBlock& block)
{
    int size = 0;
    EXPECT_EQ(dec == Dec::BM ? rvksRSDecodeBMGetBufferSize_8u(block.ctx(), &size)
                             : rvksRSDecodeEEGetBufferSize_8u(block.ctx(), &size),
              StatusOk);
    GuardedBytes work(static_cast<size_t>(size), 3, 0xC7);
    GuardedBytes cw(word.size(), 9);
    std::copy(word.begin(), word.end(), cw.data());
    // The export gets the list as given (a null list with a count); the
    // decoders behind it get what the entry point makes of it.
    const int count = static_cast<int>(erasures.size());
    const int* list = (nullList || count == 0) ? nullptr : erasures.data();
    const int rho = list ? count : 0;
    const rvkec::Decoder d = block.view();
    const rvkec::SmallField* sf = rvkec::smallFieldOf(d);
    Status s = StatusOk;
    switch (way.way) {
    case Way::General:
        s = dec == Dec::BM ? rvkec::scalarDecodeBM(list, rho, cw.data(), d, work.data())
                           : rvkec::scalarDecodeEE(list, rho, cw.data(), d, work.data());
        break;
    case Way::KernelSet:
        s = dec == Dec::BM ? way.set.decodeBM(list, rho, cw.data(), d, *sf) : way.set.decodeEE(list, rho, cw.data(), d, *sf);
        break;
    case Way::Export:
        s = dec == Dec::BM ? rvksRSDecodeBM_8u(list, count, cw.data(), block.ctx(), work.data())
                           : rvksRSDecodeEE_8u(list, count, cw.data(), block.ctx(), work.data());
        break;
    }
    return Outcome{s, Bytes(cw.data(), cw.data() + word.size()), cw.guardsIntact() && work.guardsIntact()};
}

// Every way agrees with the general decoder on this word; counts outcomes.
struct Tally {
    long ok = 0, refused = 0;
};

::testing::AssertionResult allAgree(const DecoderBlock& block, const Bytes& word, const std::vector<int>& erasures,
                                    Tally* tally)
{
    for (Dec dec : {Dec::BM, Dec::EE}) {
        const Outcome ref = run(kGeneral, dec, erasures, false, word, block);
        if (!ref.guardsIntact) return ::testing::AssertionFailure() << "general decoder wrote outside";
        (ref.status == StatusOk ? tally->ok : tally->refused)++;
        for (const WayRow& w : ways()) {
            const Outcome o = run(w, dec, erasures, false, word, block);
            if (!(o == ref))
                return ::testing::AssertionFailure()
                       << (dec == Dec::BM ? "BM " : "EE ") << w.name << ": status " << o.status << " (general "
                       << ref.status << "), bytes equal " << (o.word == ref.word) << ", guards " << o.guardsIntact
                       << ", erasures " << erasures.size();
        }
    }
    return ::testing::AssertionSuccess();
}

// The generators of the multiplicative group of the field from poly.
std::vector<uint8_t> generators(uint32_t poly, int m)
{
    std::vector<uint8_t> out;
    for (unsigned g = 2; g < (1u << m); ++g)
        if (rvkec::isGenerator(static_cast<uint8_t>(g), poly, m)) out.push_back(static_cast<uint8_t>(g));
    return out;
}

// ---------------------------------------------------------------- tables

TEST(SmallFieldTables, EveryIrreduciblePolynomialOfDegreeTwoToFour)
{
    for (int m = 2; m <= 4; ++m)
        for (uint32_t poly : rvktest::irreduciblePolys(m)) {
            const rvkec::SmallField* sf = rvkec::smallField(poly, m);
            ASSERT_NE(sf, nullptr) << "poly 0x" << std::hex << poly;
            for (unsigned a = 0; a < (1u << m); ++a) {
                for (unsigned b = 0; b < (1u << m); ++b)
                    ASSERT_EQ(sf->mul[16 * a + b], rvktest::slowMul(a, b, poly, m)) << a << " * " << b;
                if (a != 0) {
                    ASSERT_EQ(rvktest::slowMul(a, sf->inv[a], poly, m), 1) << "1 / " << a;
                }
            }
        }
    // No table for other polynomials or degrees.
    EXPECT_EQ(rvkec::smallField(0x15, 4), nullptr); // x^4 + x^2 + 1 = (x^2 + x + 1)^2
    EXPECT_EQ(rvkec::smallField(0x13, 3), nullptr);
    EXPECT_EQ(rvkec::smallField(0x11D, 8), nullptr);
}

TEST(SmallFieldTables, TakenForFieldsOfAtMostSixteenElementsOnly)
{
    struct Row {
        int m;
        uint32_t poly;
        bool small;
    };
    const Row rows[] = {{2, 0x7, true}, {3, 0xB, true}, {4, 0x1F, true}, {5, 0x25, false}, {8, 0x11D, false}};
    for (const Row& r : rows) {
        FieldBlock field = FieldBlock::standard(r.m, r.poly);
        DecoderBlock block(field.ctx(), 3, 1, 1);
        ASSERT_EQ(block.status(), StatusOk);
        EXPECT_EQ(rvkec::smallFieldOf(block.view()) != nullptr, r.small) << "m " << r.m;
    }
}

// ---------------------------------------------------------------- decoding

// Words for one code: (errors, erasures) per row; errors = -1 is a random
// word, erasures = -1 a list of random positions with repeats.
struct WordRow {
    int errors;
    int erasures;
};

TEST(SmallFieldDecoders, SameAsTheGeneralDecodersOverEveryCodeAndGenerator)
{
    const uint32_t seed = rvktest::testSeed() + 31;
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    Tally tally;
    for (int m = 3; m <= 4; ++m)
        for (uint32_t poly : rvktest::irreduciblePolys(m))
            for (uint8_t alpha : generators(poly, m)) {
                FieldBlock field(m, poly, alpha);
                const int q = 1 << m;
                for (int n = 2; n < q; ++n)
                    for (int k = 1; k < n; ++k) {
                        const int nk = n - k;
                        const auto r = static_cast<uint8_t>(1 + rng() % (q - 1));
                        SCOPED_TRACE(testing::Message() << "m " << m << " poly 0x" << std::hex << poly << " alpha "
                                                        << int(alpha) << std::dec << " n " << n << " k " << k
                                                        << " r " << int(r));
                        DecoderBlock block(field.ctx(), n, k, r, rng() % 16);
                        ASSERT_EQ(block.status(), StatusOk);
                        rvktest::SlowCode code(m, poly, alpha, n, k, r);
                        const int t = nk / 2;
                        const WordRow rows[] = {
                            {0, 0},           {t, 0},          {0, nk},          {t > 0 ? t - 1 : 0, nk % 2 + 2 > nk ? nk : nk % 2 + 2},
                            {t + 1, 0},       {nk, 0},         {n, 0},           {1, nk},
                            {t + 1, 1},       {-1, 0},         {-1, 2},          {0, -1},
                            {1, -1},
                        };
                        for (const WordRow& row : rows)
                            for (int rep = 0; rep < 3; ++rep) {
                                Bytes msg(static_cast<size_t>(k));
                                for (auto& b : msg) b = static_cast<uint8_t>(rng() % q);
                                Bytes word = code.encode(msg.data());
                                std::vector<int> pos(static_cast<size_t>(n));
                                std::iota(pos.begin(), pos.end(), 0);
                                std::shuffle(pos.begin(), pos.end(), rng);
                                std::vector<int> er;
                                if (row.errors < 0) {
                                    for (auto& b : word) b = static_cast<uint8_t>(rng() % q);
                                } else {
                                    const int nu = std::min(row.errors, n);
                                    for (int i = 0; i < nu; ++i) word[pos[i]] ^= static_cast<uint8_t>(1 + rng() % (q - 1));
                                }
                                if (row.erasures < 0) {
                                    const int count = 1 + static_cast<int>(rng() % nk);
                                    for (int i = 0; i < count; ++i) er.push_back(static_cast<int>(rng() % n));
                                } else {
                                    const int rho = std::min(row.erasures, nk);
                                    for (int i = 0; i < rho; ++i) {
                                        er.push_back(pos[n - 1 - i]);
                                        word[pos[n - 1 - i]] = static_cast<uint8_t>(rng() % q);
                                    }
                                }
                                ASSERT_TRUE(allAgree(block, word, er, &tally))
                                    << "errors " << row.errors << " erasures " << row.erasures;
                            }
                    }
            }
    RecordProperty("ok", static_cast<int>(tally.ok));
    RecordProperty("refused", static_cast<int>(tally.refused));
    EXPECT_GT(tally.ok, 0);
    EXPECT_GT(tally.refused, 0);
}

// Every word of every code over the field of 4 elements, with every erasure
// list of up to n - k entries (repeats included), for every first root.
TEST(SmallFieldDecoders, EveryWordOverTheFieldOfFourElements)
{
    FieldBlock field(2, 0x7, 2);
    Tally tally;
    for (int n = 2; n <= 3; ++n)
        for (int k = 1; k < n; ++k)
            for (uint8_t r = 1; r < 4; ++r) {
                DecoderBlock block(field.ctx(), n, k, r);
                ASSERT_EQ(block.status(), StatusOk);
                const int nk = n - k;
                std::vector<std::vector<int>> lists = {{}};
                for (int a = 0; a < n; ++a) {
                    lists.push_back({a});
                    if (nk >= 2)
                        for (int b = 0; b < n; ++b) lists.push_back({a, b});
                }
                int words = 1;
                for (int i = 0; i < n; ++i) words *= 4;
                for (int w = 0; w < words; ++w) {
                    Bytes word(static_cast<size_t>(n));
                    for (int i = 0, v = w; i < n; ++i, v /= 4) word[i] = static_cast<uint8_t>(v % 4);
                    for (const auto& er : lists)
                        ASSERT_TRUE(allAgree(block, word, er, &tally))
                            << "n " << n << " k " << k << " r " << int(r) << " word " << w;
                }
            }
    EXPECT_GT(tally.ok, 0);
    EXPECT_GT(tally.refused, 0);
}

} // namespace

namespace {

// A field record whose tables were overwritten after initialisation is
// trusted, not checked; on the small-field path every look-up index is
// masked, so such a record gives some status but never a read outside a
// table (AddressSanitizer watches the static tables) or a write outside the
// codeword.
TEST(SmallFieldDecoders, OverwrittenFieldTablesStayInsideTheTables)
{
    const uint8_t fills[] = {0xF0, 0xFF, 0x10, 0x7F};
    for (uint8_t fill : fills)
        for (bool overwriteExp : {false, true}) {
            FieldBlock field = FieldBlock::standard(4, 0x13);
            DecoderBlock block(field.ctx(), 15, 9, 2);
            ASSERT_EQ(block.status(), StatusOk);
            uint8_t* tables = reinterpret_cast<uint8_t*>(field.ctx()) + 28;
            std::fill(tables + (overwriteExp ? 0 : 16), tables + 32, fill);
            Bytes word(15);
            for (int i = 0; i < 15; ++i) word[i] = static_cast<uint8_t>((7 * i + 3) % 16);
            const std::vector<int> er = {0, 5};
            for (Dec dec : {Dec::BM, Dec::EE})
                for (const WayRow& w : ways())
                    for (bool withErasures : {false, true}) {
                        const Outcome o = run(w, dec, withErasures ? er : std::vector<int>{}, false, word, block);
                        EXPECT_TRUE(o.guardsIntact) << w.name << " fill " << int(fill);
                        EXPECT_TRUE(o.status == StatusOk || o.status == StatusUncorrectable) << w.name;
                    }
        }
}

} // namespace
