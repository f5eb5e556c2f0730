// SPDX-License-Identifier: MIT
// The erasure solver against the library's encoder: columns of codewords
// encoded by the library, some positions erased (overwritten with junk), and
// every erased byte restored exactly, by each kernel; positions known to be
// zero (a column's missing slices) left out; sets it cannot take refused.
// The syndrome screen against the library's decoder: whatever it settles
// alone, the decoder settles the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "codec/code.h"
#include "codec/erasures.h"
#include "codec/syndromes.h"
#include "support/run_tool.h"

namespace rvktool {
namespace {

using namespace rvkec::tool;
using Bytes = std::vector<uint8_t>;

struct CodeCase {
    const char* name;
    int n, k;
    uint16_t poly;
    uint8_t firstRoot;
};

// The tool's default code, a weak and a strong one, a short one, first roots
// other than 2, and a field polynomial that is irreducible but not primitive.
const CodeCase kCodes[] = {
    {"RS(255,223) 0x11D r=2", 255, 223, 0x11D, 2},
    {"RS(255,239) 0x11D r=1", 255, 239, 0x11D, 1},
    {"RS(255,127) 0x12B r=2", 255, 127, 0x12B, 2},
    {"RS(40,24) 0x11D r=29", 40, 24, 0x11D, 29},
    {"RS(255,223) 0x11B r=3", 255, 223, 0x11B, 3},
};

class ErasureSolverTest : public ::testing::TestWithParam<CodeCase> {};

Params paramsOf(const CodeCase& cc)
{
    Params p;
    p.n = cc.n;
    p.k = cc.k;
    p.fieldPoly = cc.poly;
    p.firstRoot = cc.firstRoot;
    return p;
}

// Z codewords as sectors: position p's bytes at column + p * pitch.
struct Column {
    size_t z, pitch;
    Bytes bytes;
    uint8_t* at(int p) { return bytes.data() + static_cast<size_t>(p) * pitch; }
};

Column encodeColumn(Code& code, size_t z, const std::vector<int>& zero, std::mt19937& rng)
{
    const int n = code.params().n, k = code.params().k;
    Column col{z, z + 48, {}};
    col.bytes.assign(static_cast<size_t>(n) * col.pitch, 0xEE);
    auto codec = code.worker();
    Bytes row(static_cast<size_t>(n));
    for (size_t c = 0; c < z; ++c) {
        for (int p = 0; p < k; ++p) row[static_cast<size_t>(p)] = static_cast<uint8_t>(rng());
        for (int p : zero) row[static_cast<size_t>(p)] = 0;
        codec->encode(row.data(), row.data(), n);
        for (int p = 0; p < n; ++p) col.at(p)[c] = row[static_cast<size_t>(p)];
    }
    return col;
}

TEST_P(ErasureSolverTest, RestoresEveryErasedByte)
{
    const CodeCase& cc = GetParam();
    Code code(paramsOf(cc));
    const ProductTables tables(code.field());
    const int n = cc.n, k = cc.k, r = n - k;
    std::mt19937 rng(static_cast<unsigned>(n * 131 + k));

    struct SetCase {
        const char* what;
        std::vector<int> erased;
        std::vector<int> zero;
    };
    auto run = [&](int from, int count) {
        std::vector<int> v(static_cast<size_t>(count));
        std::iota(v.begin(), v.end(), from);
        return v;
    };
    std::vector<int> scattered(static_cast<size_t>(n));
    std::iota(scattered.begin(), scattered.end(), 0);
    std::shuffle(scattered.begin(), scattered.end(), rng);
    scattered.resize(static_cast<size_t>(r));
    std::sort(scattered.begin(), scattered.end());
    std::vector<int> half(scattered.begin(), scattered.begin() + (r + 1) / 2);
    const std::vector<SetCase> sets = {
        {"one data position", {k / 2}, {}},
        {"the first position", {0}, {}},
        {"a run of data positions", run(k / 3, std::min(11, r)), {}},
        {"n - k data positions", run(0, r), {}},
        {"n - k parity positions", run(k, r), {}},
        {"across data and parity", run(k - r / 2, r), {}},
        {"scattered, n - k", scattered, {}},
        {"scattered, half of n - k", half, {}},
        {"a run, the last data positions known zero", run(2, r / 2), run(k - 5, 5)},
    };
    // Under ThreadSanitizer (one thread solves here) the columns of 4096
    // bytes are left out: they took nearly all of its two minutes.
    const std::vector<size_t> widths =
        kThreadSanitizer ? std::vector<size_t>{64, 100} : std::vector<size_t>{64, 100, 4096};
    for (size_t z : widths) {
        for (const SetCase& sc : sets) {
            SCOPED_TRACE(std::string(sc.what) + ", z = " + std::to_string(z));
            Column col = encodeColumn(code, z, sc.zero, rng);
            const Column pristine = col;
            for (int p : sc.erased)
                for (size_t c = 0; c < z; ++c) col.at(p)[c] = static_cast<uint8_t>(rng());
            ErasureSolver solver(tables, n, r, cc.firstRoot);
            ASSERT_TRUE(solver.prepare(sc.erased, sc.zero));
            for (RegionKernel kernel :
                 {RegionKernel::Scalar, RegionKernel::Ssse3, RegionKernel::Avx2, RegionKernel::Avx512Gfni}) {
                if (!regionKernelAvailable(kernel)) continue;
                SCOPED_TRACE(regionKernelName(kernel));
                const size_t outPitch = z + 16;
                Bytes out(static_cast<size_t>(n) * outPitch, 0xA5);
                solver.solveWith(kernel, col.bytes.data(), col.pitch, z, out.data(), outPitch);
                for (int p : sc.erased) {
                    const uint8_t* want = pristine.bytes.data() + static_cast<size_t>(p) * pristine.pitch;
                    const uint8_t* got = out.data() + static_cast<size_t>(p) * outPitch;
                    ASSERT_TRUE(std::equal(want, want + z, got)) << "position " << p;
                    // Only the z bytes of the erased rows are written.
                    EXPECT_EQ(got[z], 0xA5);
                }
                for (int p = 0; p < n; ++p) {
                    if (std::find(sc.erased.begin(), sc.erased.end(), p) != sc.erased.end()) continue;
                    ASSERT_EQ(out[static_cast<size_t>(p) * outPitch], 0xA5) << "position " << p << " written";
                }
            }
        }
    }
}

TEST_P(ErasureSolverTest, RefusesSetsItCannotSolve)
{
    const CodeCase& cc = GetParam();
    Code code(paramsOf(cc));
    const ProductTables tables(code.field());
    const int n = cc.n, r = n - cc.k;
    ErasureSolver solver(tables, n, r, cc.firstRoot);
    std::vector<int> tooMany(static_cast<size_t>(r + 1));
    std::iota(tooMany.begin(), tooMany.end(), 0);
    const std::vector<std::vector<int>> refused = {{}, tooMany, {3, 3}, {n}, {-1}};
    for (const auto& set : refused) EXPECT_FALSE(solver.prepare(set, {}));
    const std::vector<int> one = {1}, zeroAlsoErased = {1};
    EXPECT_FALSE(solver.prepare(one, zeroAlsoErased));
    EXPECT_TRUE(solver.prepare(one, {}));
}

// Codewords with no error, one, two, up to the radius and past it (codeword c
// takes class c % 5), decoded without erasures by the library: a word the
// screen calls a codeword the decoder leaves as it is, and a word it corrects
// the decoder corrects the same way; it settles every word with no error,
// one (with two check bytes or more) and two (with four or more). 300
// codewords: the kernels' last step is a short one.
void screenAgainstDecoder(const CodeCase& cc)
{
    Code code(paramsOf(cc), DecoderKind::Euclidean);
    const ProductTables tables(code.field());
    const int n = cc.n, k = cc.k, r = n - k;
    std::mt19937 rng(static_cast<unsigned>(n * 7 + k));
    const size_t z = 300;
    Column col = encodeColumn(code, z, {}, rng);
    const int classes[5] = {0, 1, 2, std::max(1, r / 2), r / 2 + 1};
    for (size_t c = 0; c < z; ++c) {
        const int errors = classes[c % 5] + (c % 5 == 4 ? static_cast<int>(rng() % 8) : 0);
        std::vector<int> at(static_cast<size_t>(n));
        std::iota(at.begin(), at.end(), 0);
        std::shuffle(at.begin(), at.end(), rng);
        for (int e = 0; e < std::min(errors, n); ++e) col.at(at[static_cast<size_t>(e)])[c] ^= static_cast<uint8_t>(1 + rng() % 255);
    }
    const SyndromeScreen screen(tables, n, r, cc.firstRoot);
    const size_t outPitch = z + 20;
    Bytes s(static_cast<size_t>(r) * outPitch);
    screen.compute(col.bytes.data(), col.pitch, z, s.data(), outPitch);
    auto codec = code.worker();
    int settled[3] = {};
    for (size_t c = 0; c < z; ++c) {
        SCOPED_TRACE("codeword " + std::to_string(c));
        Bytes mine(static_cast<size_t>(r)), word(static_cast<size_t>(n));
        for (int i = 0; i < r; ++i) mine[static_cast<size_t>(i)] = s[static_cast<size_t>(i) * outPitch + c];
        for (int p = 0; p < n; ++p) word[static_cast<size_t>(p)] = col.at(p)[c];
        SyndromeScreen::Errors errors;
        const auto verdict = screen.judge(mine.data(), &errors);
        Bytes decoded = word;
        const bool ok = codec->decode(decoded.data(), n, nullptr, 0);
        if (verdict == SyndromeScreen::Verdict::Codeword) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(decoded, word);
        } else if (verdict == SyndromeScreen::Verdict::Corrected) {
            ASSERT_TRUE(errors.count == 1 || errors.count == 2);
            EXPECT_TRUE(ok);
            Bytes fixed = word;
            for (int e = 0; e < errors.count; ++e) {
                ASSERT_TRUE(errors.position[e] >= 0 && errors.position[e] < n);
                EXPECT_NE(errors.value[e], 0);
                fixed[static_cast<size_t>(errors.position[e])] ^= errors.value[e];
            }
            EXPECT_EQ(decoded, fixed);
        }
        const int planted = c % 5 < 3 ? static_cast<int>(c % 5) : -1;
        if (planted == 0) {
            EXPECT_EQ(verdict, SyndromeScreen::Verdict::Codeword);
        } else if (planted > 0) {
            const bool alone = 2 * planted <= r;
            EXPECT_EQ(verdict, alone ? SyndromeScreen::Verdict::Corrected : SyndromeScreen::Verdict::Decode);
            if (alone) {
                EXPECT_EQ(errors.count, planted);
            }
        }
        settled[static_cast<int>(verdict)] += 1;
    }
    EXPECT_GT(settled[static_cast<int>(SyndromeScreen::Verdict::Decode)], 0);
}

TEST_P(ErasureSolverTest, SyndromeScreenSettlesWordsAsTheDecoderDoes) { screenAgainstDecoder(GetParam()); }

// The same with a set of erased positions shared by every codeword (junk
// there), decoded with those erasures: a word the screen finds no error in
// outside them decodes to the erasure solver's bytes, a word it corrects the
// decoder corrects the same way outside them; it settles every word with no
// error, one (2 <= n - k - |E|) and two (4 <= n - k - |E|) outside them.
TEST_P(ErasureSolverTest, ErasureScreenSettlesWordsAsTheDecoderDoes)
{
    const CodeCase& cc = GetParam();
    Code code(paramsOf(cc), DecoderKind::Euclidean);
    const ProductTables tables(code.field());
    const int n = cc.n, k = cc.k, r = n - k;
    const SyndromeScreen base(tables, n, r, cc.firstRoot);
    auto codec = code.worker();
    std::mt19937 rng(static_cast<unsigned>(n * 5 + k));
    const size_t z = 200;
    for (int rho : {1, 2, r / 2, r - 4, r - 2}) {
        if (rho < 1) continue;
        SCOPED_TRACE("erasures: " + std::to_string(rho));
        std::vector<int> erased(static_cast<size_t>(n));
        std::iota(erased.begin(), erased.end(), 0);
        std::shuffle(erased.begin(), erased.end(), rng);
        erased.resize(static_cast<size_t>(rho));
        std::sort(erased.begin(), erased.end());
        Column col = encodeColumn(code, z, {}, rng);
        for (int e : erased)
            for (size_t c = 0; c < z; ++c) col.at(e)[c] = static_cast<uint8_t>(rng());
        const int m = r - rho;
        for (size_t c = 0; c < z; ++c) {
            const int errors = std::vector<int>{0, 1, 2, std::max(1, m / 2), m / 2 + 1}[c % 5];
            std::vector<int> at;
            for (int p = 0; p < n; ++p)
                if (!std::binary_search(erased.begin(), erased.end(), p)) at.push_back(p);
            std::shuffle(at.begin(), at.end(), rng);
            for (int e = 0; e < std::min<int>(errors, static_cast<int>(at.size())); ++e)
                col.at(at[static_cast<size_t>(e)])[c] ^= static_cast<uint8_t>(1 + rng() % 255);
        }
        ErasureScreen screen(base);
        ASSERT_TRUE(screen.prepare(erased));
        ASSERT_EQ(screen.checks(), m);
        ErasureSolver solver(tables, n, r, cc.firstRoot);
        ASSERT_TRUE(solver.prepare(erased, {}));
        const size_t outPitch = z + 8;
        Bytes t(static_cast<size_t>(m) * outPitch), solved(static_cast<size_t>(n) * outPitch);
        screen.compute(col.bytes.data(), col.pitch, z, t.data(), outPitch);
        solver.solve(col.bytes.data(), col.pitch, z, solved.data(), outPitch);
        for (size_t c = 0; c < z; ++c) {
            SCOPED_TRACE("codeword " + std::to_string(c));
            Bytes mine(static_cast<size_t>(m)), word(static_cast<size_t>(n));
            for (int i = 0; i < m; ++i) mine[static_cast<size_t>(i)] = t[static_cast<size_t>(i) * outPitch + c];
            for (int p = 0; p < n; ++p) word[static_cast<size_t>(p)] = col.at(p)[c];
            SyndromeScreen::Errors found;
            const auto verdict = screen.judge(mine.data(), &found);
            Bytes decoded = word;
            const bool ok = codec->decode(decoded.data(), n, erased.data(), rho);
            if (verdict == SyndromeScreen::Verdict::Codeword) {
                ASSERT_TRUE(ok);
                Bytes expect = word;
                for (int e : erased) expect[static_cast<size_t>(e)] = solved[static_cast<size_t>(e) * outPitch + c];
                EXPECT_EQ(decoded, expect);
            } else if (verdict == SyndromeScreen::Verdict::Corrected) {
                ASSERT_TRUE(ok);
                Bytes outside = word;
                for (int e = 0; e < found.count; ++e) {
                    ASSERT_FALSE(std::binary_search(erased.begin(), erased.end(), found.position[e]));
                    outside[static_cast<size_t>(found.position[e])] ^= found.value[e];
                }
                for (int e : erased) outside[static_cast<size_t>(e)] = decoded[static_cast<size_t>(e)];
                EXPECT_EQ(decoded, outside);
            }
            // Outside E the code's distance is m + 1: past the radius, a
            // word may still lie within it of another codeword.
            const int planted = c % 5 < 3 ? static_cast<int>(c % 5) : -1;
            if (planted == 0) {
                EXPECT_EQ(verdict, SyndromeScreen::Verdict::Codeword);
            } else if (planted > 0 && 2 * planted <= m) {
                EXPECT_EQ(verdict, SyndromeScreen::Verdict::Corrected);
                EXPECT_EQ(found.count, planted);
            } else if (planted > 0 && planted + m / 2 <= m) {
                EXPECT_EQ(verdict, SyndromeScreen::Verdict::Decode);
            }
        }
    }
    // Sets it cannot take: none, n - k - 1 or more, unsorted, out of range.
    ErasureScreen screen(base);
    std::vector<int> tooMany(static_cast<size_t>(r - 1));
    std::iota(tooMany.begin(), tooMany.end(), 0);
    for (const auto& set : std::vector<std::vector<int>>{{}, tooMany, {3, 2}, {n}}) EXPECT_FALSE(screen.prepare(set));
}

TEST(SyndromeScreen, FewCheckBytesSettleFewerWordsAndAnErrorPastAShortCodeIsDecoded)
{
    // With one check byte the decoder corrects nothing, with three one error.
    screenAgainstDecoder({"RS(40,39) 0x11D r=2", 40, 39, 0x11D, 2});
    screenAgainstDecoder({"RS(40,37) 0x11D r=2", 40, 37, 0x11D, 2});
    // The syndromes of one error at power p = 40 of RS(40,24): just past the
    // code's 40 positions, so not one error of a codeword.
    Params p;
    p.n = 40;
    p.k = 24;
    Code code(p);
    const ProductTables tables(code.field());
    const SyndromeScreen screen(tables, 40, 16, p.firstRoot);
    Bytes s(16);
    uint8_t b = p.firstRoot;
    for (auto& x : s) {
        uint8_t v = 7;
        for (int e = 0; e < 40; ++e) v = tables.mul(v, b);
        x = v;
        b = tables.mul(b, tables.alpha());
    }
    SyndromeScreen::Errors errors;
    EXPECT_EQ(screen.judge(s.data(), &errors), SyndromeScreen::Verdict::Decode);
}

INSTANTIATE_TEST_SUITE_P(Codes, ErasureSolverTest, ::testing::ValuesIn(kCodes),
                         [](const ::testing::TestParamInfo<CodeCase>& param) {
                             std::string s = param.param.name;
                             for (char& ch : s)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s;
                         });

} // namespace
} // namespace rvktool
