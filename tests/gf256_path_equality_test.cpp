// SPDX-License-Identifier: MIT
// The two decoding paths agree: for every field of 256 elements, random
// codes (n - k from 1 to 254), random errors and erasures within and far
// beyond capacity, repeated erasures, both decoders: the exports (which take
// the vector path for these fields) and the scalar decoders on the same
// context return the same status and the same bytes, and neither writes
// outside the codeword or the reported work buffer, at any buffer alignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <tuple>
#include <numeric>
#include <random>
#include <vector>

#include "rs/decoder_record.h"
#include "rs/gf256/kernels/kernels.h"
#include "rs/gf256/tables/tower_field.h"
#include "rs/scalar/bm.h"
#include "rs/scalar/euclid.h"
#include "support/decoder_block.h"
#include "support/test_support.h"
#include "support/gf256_fixture.h"

using rvktest::DecoderBlock;
using rvktest::FieldBlock;
using rvktest::GuardedBytes;
using Bytes = std::vector<uint8_t>;

namespace {

enum class Dec { BM, EE };
const char* nameOf(Dec d) { return d == Dec::BM ? "BM" : "EE"; }

struct Outcome {
    Status status;
    Bytes word;
};

int workSize(Dec dec, const RSDecodeContext* ctx)
{
    int size = -1;
    EXPECT_EQ(dec == Dec::BM ? rvksRSDecodeBMGetBufferSize_8u(ctx, &size) : rvksRSDecodeEEGetBufferSize_8u(ctx, &size),
              StatusOk);
    return size;
}

// One decode through the export (vector = true) or the scalar decoder, with
// the work buffer exactly as large as reported, `shift` bytes past a 16-byte
// boundary, and canaries around it and around the codeword.
Outcome decodeOnce(Dec dec, bool vector, const std::vector<int>* erasures, int count, const Bytes& word,
                   const DecoderBlock& block, size_t shift)
{
    GuardedBytes work(static_cast<size_t>(workSize(dec, block.ctx())), shift, 0xD3);
    GuardedBytes cw(word.size(), (shift * 7 + 1) % 16);
    std::copy(word.begin(), word.end(), cw.data());
    const int* list = erasures ? erasures->data() : nullptr;
    Status s;
    if (vector) {
        s = dec == Dec::BM ? rvksRSDecodeBM_8u(list, count, cw.data(), block.ctx(), work.data())
                           : rvksRSDecodeEE_8u(list, count, cw.data(), block.ctx(), work.data());
    } else {
        const rvkec::Decoder d = block.view();
        const int rho = (list && count) ? count : 0;
        s = dec == Dec::BM ? rvkec::scalarDecodeBM(rho ? list : nullptr, rho, cw.data(), d, work.data())
                           : rvkec::scalarDecodeEE(rho ? list : nullptr, rho, cw.data(), d, work.data());
    }
    EXPECT_TRUE(work.guardsIntact()) << (vector ? "vector" : "scalar") << " " << nameOf(dec) << " wrote past the work buffer";
    EXPECT_TRUE(cw.guardsIntact()) << (vector ? "vector" : "scalar") << " " << nameOf(dec) << " wrote past the codeword";
    return Outcome{s, Bytes(cw.data(), cw.data() + word.size())};
}

uint8_t nonZero(std::mt19937& rng) { return static_cast<uint8_t>(1 + rng() % 255); }

std::vector<int> distinctPositions(int n, int count, std::mt19937& rng)
{
    std::vector<int> all(static_cast<size_t>(n));
    std::iota(all.begin(), all.end(), 0);
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(static_cast<size_t>(count));
    return all;
}

// n - k values every run covers, then random ones.
int parityFor(int index, std::mt19937& rng)
{
    static const int kFixed[] = {1, 16, 17, 254, 2, 32, 15, 31, 33, 100, 3, 4, 253, 18, 48};
    if (index < static_cast<int>(std::size(kFixed))) return kFixed[index];
    return 1 + static_cast<int>(rng() % 254);
}

TEST(Gf256Path, EveryFieldOf256ElementsCarriesTheVectorTables)
{
    for (const rvkec::TowerFieldEntry& e : rvkec::kTowerFieldTable) {
        FieldBlock field = FieldBlock::standard(8, e.poly);
        DecoderBlock block(field.ctx(), 255, 239, 7, e.poly % 16);
        ASSERT_EQ(block.status(), StatusOk);
        const rvkec::Decoder d = block.view();
        ASSERT_TRUE(d.hasVectorTables()) << e.poly;
        EXPECT_EQ(d.toVector, e.toVector);
        EXPECT_EQ(d.fromVector, e.fromVector);
        EXPECT_EQ(d.vectorExp, e.vectorExp);
        EXPECT_EQ(d.vectorLog, e.vectorLog);
        // The built tables: point tables of VE, root tables of the converted roots.
        rvktest::GuardedBytes points(1024, 0, 0), roots(64, 0, 0), conv(16, 0, 0);
        rvkec::gf256PointTables_portable(points.data(), e.vectorExp, 256);
        EXPECT_EQ(std::memcmp(points.data(), d.pointTables, 1024), 0);
        rvkec::gf256ToTower_portable(conv.data(), d.roots, 16, e.toVector);
        rvkec::gf256PointTables_portable(roots.data(), conv.data(), 16);
        EXPECT_EQ(std::memcmp(roots.data(), d.rootTables, 64), 0);
        for (const uint8_t* t : {d.roots, d.pointTables, d.rootTables}) EXPECT_EQ(reinterpret_cast<uintptr_t>(t) % 16, 0u);
    }
}

// The sweep: per field a few codes; per code words clean, within capacity,
// just beyond, far beyond (up to n - k errors and more), with and without
// erasures, sometimes a repeated erasure, both decoders, both paths.
TEST(Gf256Path, SameStatusAndBytesAsTheScalarPath)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    int index = 0, corrected = 0, refused = 0;
    for (const rvkec::TowerFieldEntry& e : rvkec::kTowerFieldTable) {
        FieldBlock field = FieldBlock::standard(8, e.poly);
        for (int c = 0; c < 5; ++c, ++index) {
            const int nk = parityFor(index, rng);
            const int n = nk + 1 + static_cast<int>(rng() % static_cast<unsigned>(255 - nk));
            const int k = n - nk;
            const uint8_t r = nonZero(rng);
            SCOPED_TRACE(::testing::Message() << "poly " << e.poly << " n " << n << " k " << k << " r " << int(r));
            DecoderBlock block(field.ctx(), n, k, r, rng() % 16);
            ASSERT_EQ(block.status(), StatusOk);
            ASSERT_TRUE(block.view().hasVectorTables());
            rvktest::VectorCode code(e.poly, n, k, r);
            // Under ThreadSanitizer a quarter of the words, every kind of
            // damage below still among them.
            const int words = rvktest::kThreadSanitizer ? (nk > 200 ? 5 : 6) : (nk > 200 ? 10 : 24);
            for (int w = 0; w < words; ++w) {
                const Bytes cw = code.randomCodeword(rng);
                // rho erasures, nu further errors: a quarter within capacity,
                // the rest beyond it, some far beyond.
                const int rho = (w % 3 == 0) ? 0 : static_cast<int>(rng() % static_cast<unsigned>(nk + 1));
                const int spare = nk - rho;
                int nu;
                switch (w % 4) {
                case 0: nu = static_cast<int>(rng() % static_cast<unsigned>(spare / 2 + 1)); break;
                case 1: nu = spare / 2 + 1; break;
                case 2: nu = spare / 2 + 1 + static_cast<int>(rng() % static_cast<unsigned>(spare / 2 + 1)); break;
                default: nu = spare + static_cast<int>(rng() % static_cast<unsigned>(n / 2 + 1)); break;
                }
                nu = std::min(nu, n - rho);
                const std::vector<int> pos = distinctPositions(n, rho + nu, rng);
                std::vector<int> erasures(pos.begin(), pos.begin() + rho);
                if (rho >= 2 && w % 5 == 4) erasures[static_cast<size_t>(rho - 1)] = erasures[0]; // repeated
                Bytes word = cw;
                for (size_t i = 0; i < pos.size(); ++i)
                    if (i >= static_cast<size_t>(rho) || rng() % 4 != 0) word[static_cast<size_t>(pos[i])] ^= nonZero(rng);
                for (Dec dec : {Dec::BM, Dec::EE}) {
                    const size_t shift = static_cast<size_t>(w + c) % 16;
                    const std::vector<int>* list = rho ? &erasures : nullptr;
                    const Outcome vec = decodeOnce(dec, true, list, rho, word, block, shift);
                    const Outcome sca = decodeOnce(dec, false, list, rho, word, block, 15 - shift);
                    ASSERT_EQ(vec.status, sca.status) << nameOf(dec) << " rho " << rho << " nu " << nu << " word " << w;
                    ASSERT_EQ(vec.word, sca.word) << nameOf(dec) << " rho " << rho << " nu " << nu << " word " << w;
                    if (vec.status == StatusOk) {
                        ++corrected;
                        EXPECT_TRUE(code.isCodeword(vec.word.data()));
                        if (2 * nu + rho <= nk && w % 5 != 4) {
                            EXPECT_EQ(vec.word, cw);
                        }
                    } else {
                        ++refused;
                        EXPECT_EQ(vec.word, word);
                    }
                }
            }
        }
    }
    EXPECT_GT(corrected, 0);
    EXPECT_GT(refused, 0);
}

// Every (errors, erasures) pair of one code with 2 nu + rho <= n - k, and
// the pairs one error beyond: the paths agree word for word.
TEST(Gf256Path, AgreeOnEveryErrorsAndErasuresPair)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    for (const auto& [poly, n, k] : {std::tuple{0x11Du, 255, 239}, std::tuple{0x1F9u, 97, 80}}) {
        FieldBlock field = FieldBlock::standard(8, poly);
        const uint8_t r = nonZero(rng);
        DecoderBlock block(field.ctx(), n, k, r);
        rvktest::VectorCode code(poly, n, k, r);
        const int nk = n - k;
        for (int rho = 0; rho <= nk; ++rho)
            for (int nu = 0; 2 * nu + rho <= nk + 2; ++nu) {
                const Bytes cw = code.randomCodeword(rng);
                const std::vector<int> pos = distinctPositions(n, rho + nu, rng);
                const std::vector<int> erasures(pos.begin(), pos.begin() + rho);
                Bytes word = cw;
                for (int p : pos) word[static_cast<size_t>(p)] ^= nonZero(rng);
                for (Dec dec : {Dec::BM, Dec::EE}) {
                    const std::vector<int>* list = rho ? &erasures : nullptr;
                    const Outcome vec = decodeOnce(dec, true, list, rho, word, block, static_cast<size_t>(nu) % 16);
                    const Outcome sca = decodeOnce(dec, false, list, rho, word, block, static_cast<size_t>(rho) % 16);
                    ASSERT_EQ(vec.status, sca.status) << nameOf(dec) << " rho " << rho << " nu " << nu;
                    ASSERT_EQ(vec.word, sca.word) << nameOf(dec) << " rho " << rho << " nu " << nu;
                    if (2 * nu + rho <= nk) {
                        EXPECT_EQ(vec.status, StatusOk);
                        EXPECT_EQ(vec.word, cw);
                    }
                }
            }
    }
}

// Every n - k from 1 to 254, one code each over a field of the table in
// turn: a clean word, one within capacity, one just beyond and one far
// beyond; both decoders; codeword and work buffer at every alignment in turn.
TEST(Gf256Path, AgreeForEveryParityCount)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    for (int nk = 1; nk <= 254; ++nk) {
        const rvkec::TowerFieldEntry& e = rvkec::kTowerFieldTable[static_cast<size_t>(nk) % rvkec::kTowerFieldTable.size()];
        FieldBlock field = FieldBlock::standard(8, e.poly);
        const int n = nk + 1 + static_cast<int>(rng() % static_cast<unsigned>(255 - nk));
        const uint8_t r = nonZero(rng);
        SCOPED_TRACE(::testing::Message() << "poly " << e.poly << " n " << n << " k " << n - nk << " r " << int(r));
        DecoderBlock block(field.ctx(), n, n - nk, r, static_cast<size_t>(nk) % 16);
        ASSERT_EQ(block.status(), StatusOk);
        rvktest::VectorCode code(e.poly, n, n - nk, r);
        for (int w = 0; w < 4; ++w) {
            const Bytes cw = code.randomCodeword(rng);
            const int rho = w == 1 ? static_cast<int>(rng() % static_cast<unsigned>(nk + 1)) : 0;
            const int within = (nk - rho) / 2;
            const int nu = std::min(n - rho, w == 0 ? 0 : w == 1 ? within : w == 2 ? within + 1 : nk + 1 + n / 4);
            const std::vector<int> pos = distinctPositions(n, rho + nu, rng);
            const std::vector<int> erasures(pos.begin(), pos.begin() + rho);
            Bytes word = cw;
            for (int p : pos) word[static_cast<size_t>(p)] ^= nonZero(rng);
            for (Dec dec : {Dec::BM, Dec::EE}) {
                const std::vector<int>* list = rho ? &erasures : nullptr;
                const size_t shift = static_cast<size_t>(nk + w) % 16;
                const Outcome vec = decodeOnce(dec, true, list, rho, word, block, shift);
                const Outcome sca = decodeOnce(dec, false, list, rho, word, block, (shift + 5) % 16);
                ASSERT_EQ(vec.status, sca.status) << nameOf(dec) << " rho " << rho << " nu " << nu;
                ASSERT_EQ(vec.word, sca.word) << nameOf(dec) << " rho " << rho << " nu " << nu;
                if (w <= 1) {
                    EXPECT_EQ(vec.status, StatusOk) << nameOf(dec);
                    EXPECT_EQ(vec.word, cw) << nameOf(dec);
                }
            }
        }
    }
}

} // namespace

// As many erasures as parity bytes: the locator is then the erasure locator
// alone. Distinct and repeated lists (the repeat first, last, adjacent), with
// the erased bytes damaged or not and with errors elsewhere on top, for
// codes whose n - k takes the register and the block paths; both decoders
// agree with the scalar path.
TEST(Gf256Path, AgreeWhenEveryParityByteIsErased)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    struct Row {
        int n, k;
        int repeatAt; // -1: distinct; else erasures[repeatAt] repeats [repeatAt - 1] (for 0: [1])
        int extraErrors;
    };
    const Row rows[] = {{255, 254, -1, 0}, {255, 253, 0, 0},  {255, 223, -1, 0}, {255, 223, -1, 1}, {255, 223, 31, 0},
                        {255, 223, 0, 0},  {255, 223, 16, 3}, {200, 153, -1, 0}, {200, 153, 46, 0}, {255, 207, -1, 2},
                        {255, 1, -1, 0},   {255, 1, 200, 0},  {64, 33, -1, 5}};
    for (const Row& row : rows) {
        const uint32_t poly = 0x11D;
        FieldBlock field = FieldBlock::standard(8, poly);
        const uint8_t r = nonZero(rng);
        DecoderBlock block(field.ctx(), row.n, row.k, r);
        rvktest::VectorCode code(poly, row.n, row.k, r);
        const int nk = row.n - row.k;
        for (int w = 0; w < 8; ++w) {
            const Bytes cw = code.randomCodeword(rng);
            const std::vector<int> pos = distinctPositions(row.n, nk + row.extraErrors, rng);
            std::vector<int> erasures(pos.begin(), pos.begin() + nk);
            if (row.repeatAt >= 0) erasures[static_cast<size_t>(row.repeatAt)] = erasures[row.repeatAt == 0 ? 1 : static_cast<size_t>(row.repeatAt - 1)];
            Bytes word = cw;
            for (size_t i = 0; i < pos.size(); ++i)
                if (i >= static_cast<size_t>(nk) || w % 2 == 0 || rng() % 3 != 0) word[static_cast<size_t>(pos[i])] ^= nonZero(rng);
            for (Dec dec : {Dec::BM, Dec::EE}) {
                const Outcome vec = decodeOnce(dec, true, &erasures, nk, word, block, static_cast<size_t>(w));
                const Outcome sca = decodeOnce(dec, false, &erasures, nk, word, block, static_cast<size_t>(15 - w));
                ASSERT_EQ(vec.status, sca.status) << nameOf(dec) << " n " << row.n << " k " << row.k << " word " << w;
                ASSERT_EQ(vec.word, sca.word) << nameOf(dec) << " n " << row.n << " k " << row.k << " word " << w;
                if (row.repeatAt < 0 && row.extraErrors == 0) {
                    EXPECT_EQ(vec.status, StatusOk);
                    EXPECT_EQ(vec.word, cw);
                }
                if (row.repeatAt >= 0) {
                    EXPECT_EQ(vec.status, StatusUncorrectable); // a repeated root of the errata locator
                }
            }
        }
    }
}
