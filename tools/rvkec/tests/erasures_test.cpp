// The erasure solver against the library's encoder: columns of codewords
// encoded by the library, some positions erased (overwritten with junk), and
// every erased byte restored exactly, by each kernel; positions known to be
// zero (a column's missing slices) left out; sets it cannot take refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "code.h"
#include "erasures.h"
#include "support/run_tool.h"

namespace rvktool {
namespace {

using namespace rvkec::tool;
using Bytes = std::vector<uint8_t>;

// One code under test: n positions in a codeword, k of them data, which leaves n - k as the
// largest number of erasures to solve for. The name also becomes the test's suffix, so no two
// entries may share one.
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

// Builds one codeword at a time in row and then spreads it, so byte c of every position belongs to
// codeword c. The positions in zero must be data positions, below k, since the parity positions
// get their values from the encoder.
Column encodeColumn(Code& code, size_t z, const std::vector<int>& zero, std::mt19937& rng)
{
    const int n = code.params().n, k = code.params().k;
    // With z = 64 the pitch is 112 and position 3 starts at byte 336; code that took z for the
    // pitch would read the 0xEE filler.
    Column col{z, z + 48, {}};
    col.bytes.assign(static_cast<size_t>(n) * col.pitch, 0xEE);
    auto codec = code.worker();
    Bytes row(static_cast<size_t>(n));
    for (size_t c = 0; c < z; ++c) {
        for (int p = 0; p < k; ++p) row[static_cast<size_t>(p)] = static_cast<uint8_t>(rng());
        // The zeros go in before encoding, so that the parity agrees with them.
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
    // A seed fixed by the code makes a failure repeatable: RS(255,223) gives 255 * 131 + 223 =
    // 33628 on every run.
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
    // Shuffling all n positions and keeping the first r gives r distinct ones; drawing them at
    // random could give duplicates, which prepare refuses.
    std::vector<int> scattered(static_cast<size_t>(n));
    std::iota(scattered.begin(), scattered.end(), 0);
    std::shuffle(scattered.begin(), scattered.end(), rng);
    scattered.resize(static_cast<size_t>(r));
    std::sort(scattered.begin(), scattered.end());
    std::vector<int> half(scattered.begin(), scattered.begin() + (r + 1) / 2);
    // No set has more than r erasures. In the last one erased and zero stay apart: for RS(40,24)
    // they are 2 to 9 and 19 to 23. With RS(255,127), r exceeds k by one, so run(0, r) takes in
    // parity position 127 as well.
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
    // 64 fills whole vectors of 16, 32 and 64 bytes; 100 leaves a rest with each of them, 4 bytes
    // past 96 or 36 past 64.
    for (size_t z : widths) {
        for (const SetCase& sc : sets) {
            SCOPED_TRACE(std::string(sc.what) + ", z = " + std::to_string(z));
            Column col = encodeColumn(code, z, sc.zero, rng);
            const Column pristine = col;
            for (int p : sc.erased)
                for (size_t c = 0; c < z; ++c) col.at(p)[c] = static_cast<uint8_t>(rng());
            ErasureSolver solver(tables, n, r, cc.firstRoot);
            // One prepare serves each kernel in turn, so a solve must leave the prepared state
            // usable.
            ASSERT_TRUE(solver.prepare(sc.erased, sc.zero));
            for (RegionKernel kernel :
                 {RegionKernel::Scalar, RegionKernel::Ssse3, RegionKernel::Avx2, RegionKernel::Avx512Gfni}) {
                if (!regionKernelAvailable(kernel)) continue;
                SCOPED_TRACE(regionKernelName(kernel));
                // Different from the input's pitch of z + 48, so that mixing up the two shows.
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
    // In order: nothing to solve, r + 1 positions where r is the limit, a duplicate, the first
    // position past the end, and a negative one.
    const std::vector<std::vector<int>> refused = {{}, tooMany, {3, 3}, {n}, {-1}};
    for (const auto& set : refused) EXPECT_FALSE(solver.prepare(set, {}));
    // A position cannot be both unknown and known to be zero.
    const std::vector<int> one = {1}, zeroAlsoErased = {1};
    EXPECT_FALSE(solver.prepare(one, zeroAlsoErased));
    // The same solver still takes a good set after the refusals.
    EXPECT_TRUE(solver.prepare(one, {}));
}

INSTANTIATE_TEST_SUITE_P(Codes, ErasureSolverTest, ::testing::ValuesIn(kCodes),
                         [](const ::testing::TestParamInfo<CodeCase>& param) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names: RS(40,24) 0x11D r=29 becomes RS_40_24__0x11D_r_29.
                             std::string s = param.param.name;
                             for (char& ch : s)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s;
                         });

} // namespace
} // namespace rvktool
