// SPDX-License-Identifier: MIT
// The decoder context, the scalar Berlekamp-Massey and Euclidean decoders
// and the two decoding exports, against a slow independent code (bit-serial
// arithmetic, long-division encoder, brute-force syndromes).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "gf/element_arith.h"
#include "gf/bitserial.h"
#include "rs/decoder_record.h"
#include "rs/decoder_sizes.h"
#include "rs/scalar/bm.h"
#include "rs/scalar/euclid.h"
#include "rs/scalar/steps.h"
#include "support/decoder_block.h"
#include "support/locked_bytes.h"
#include "support/slow_code.h"
#include "support/test_support.h"

using rvktest::DecoderBlock;
using rvktest::FieldBlock;
using rvktest::LockedBytes;
using rvktest::GuardedBytes;
using rvktest::SlowCode;
using rvkec::Poly;
using Bytes = std::vector<uint8_t>;

namespace {

// BM and EE select between the two decoding exports and between their scalar counterparts. Every
// helper that takes a Dec switches on it with BM tested first, so a third value would silently run
// as Euclid.
enum class Dec { BM, EE };
// Export goes through the public function with its argument checks. Scalar hands an already parsed
// view straight to the decoder, so a fault can be placed on one side or the other.
enum class Path { Export, Scalar };

const char* nameOf(Dec dec) { return dec == Dec::BM ? "Berlekamp-Massey" : "Euclid"; }

// The two decoders need different amounts of work space (639 and 671 bytes for a 255,223 code), so
// the size is asked of the export that belongs to the decoder about to run.
int workSize(Dec dec, const RSDecodeContext* ctx)
{
    int size = -1;
    const Status s = dec == Dec::BM ? rvksRSDecodeBMGetBufferSize_8u(ctx, &size) : rvksRSDecodeEEGetBufferSize_8u(ctx, &size);
    EXPECT_EQ(s, StatusOk);
    return size;
}

// What a decode left behind. The word is a copy, because the buffers that were decoded in are
// local to decodeOnce, and guardsIntact is true only if the guards of both the work buffer and the
// codeword survived.
struct Outcome {
    Status status;
    Bytes word;
    bool guardsIntact;
};

// One decode of `word` with a work buffer sized exactly as reported, either
// through the export or straight into the scalar decoder.
Outcome decodeOnce(Dec dec, Path path, const int* erasures, int count, const Bytes& word, DecoderBlock& block,
                   size_t workShift = 0)
{
    GuardedBytes work(workSize(dec, block.ctx()), workShift);
    // The codeword buffer keeps one fixed shift of 5 while callers vary only the shift of the work
    // buffer.
    GuardedBytes cw(word.size(), 5);
    std::copy(word.begin(), word.end(), cw.data());
    Status s;
    if (path == Path::Export) {
        s = dec == Dec::BM ? rvksRSDecodeBM_8u(erasures, count, cw.data(), block.ctx(), work.data())
                           : rvksRSDecodeEE_8u(erasures, count, cw.data(), block.ctx(), work.data());
    } else {
        const rvkec::Decoder d = block.view();
        // The scalar decoders get a normalised list: a null list or a zero count both become
        // (nullptr, 0). A null list with count 5 therefore means no erasures, which is also what
        // DecodeEntry expects of the exports.
        const int rho = (erasures && count) ? count : 0;
        s = dec == Dec::BM ? rvkec::scalarDecodeBM(rho ? erasures : nullptr, rho, cw.data(), d, work.data())
                           : rvkec::scalarDecodeEE(rho ? erasures : nullptr, rho, cw.data(), d, work.data());
    }
    return Outcome{s, Bytes(cw.data(), cw.data() + word.size()), work.guardsIntact() && cw.guardsIntact()};
}

// Passes an empty list as an explicit null, since data() of an empty vector may or may not be
// null.
Outcome decodeOnce(Dec dec, Path path, const std::vector<int>& erasures, const Bytes& word, DecoderBlock& block,
                   size_t workShift = 0)
{
    return decodeOnce(dec, path, erasures.empty() ? nullptr : erasures.data(), static_cast<int>(erasures.size()), word,
                      block, workShift);
}

const Dec kDecoders[] = {Dec::BM, Dec::EE};
const Path kPaths[] = {Path::Export, Path::Scalar};

// A field, the slow oracle of one code over it, and its decoder context.
struct Code {
    // The generator alpha is taken from the field record and given to the slow oracle, so both
    // sides build the same roots r * alpha^i. The shift moves only the decoder's block.
    Code(int m, uint32_t poly, int n_, int k_, uint8_t r_, size_t shift = 0)
        : field(FieldBlock::standard(m, poly)), slow(m, poly, field.view().alpha, n_, k_, r_),
          block(field.ctx(), n_, k_, r_, shift), n(n_), k(k_), r(r_)
    {
        EXPECT_EQ(block.status(), StatusOk);
    }
    // The decoder's record stores the address of this object's field record, so a copy would refer
    // to the field of the object it was copied from.
    Code(const Code&) = delete;
    Code& operator=(const Code&) = delete;

    // A remainder by q keeps each message symbol inside the field. The parity comes from the slow
    // encoder, so the result does not depend on the code under test.
    Bytes randomCodeword(std::mt19937& rng) const
    {
        Bytes msg(k);
        for (auto& b : msg) b = static_cast<uint8_t>(rng() % slow.q());
        return slow.encode(msg.data());
    }

    // Members are initialised in the order of declaration, and both slow and block read field in
    // their initialisers. Field has to stay first.
    FieldBlock field;
    SlowCode slow;
    DecoderBlock block;
    int n, k;
    uint8_t r;
};

// Distinct random positions in 0 .. n-1; `ends` puts bytes 0 and n-1 first.
std::vector<int> randomPositions(std::mt19937& rng, int n, int count, bool ends = false)
{
    // Shuffles all n positions and keeps the first count, which makes them distinct. The count
    // must not exceed n, because resize would then append zeros and repeat position 0.
    std::vector<int> all(n);
    std::iota(all.begin(), all.end(), 0);
    std::shuffle(all.begin(), all.end(), rng);
    if (ends && n >= 2) {
        std::iter_swap(all.begin(), std::find(all.begin(), all.end(), 0));
        // Byte 0 already stands in front here, and n >= 2 makes n-1 a different value, so the
        // second swap cannot move it away. With a count of 1 only byte 0 survives the resize.
        std::iter_swap(all.begin() + 1, std::find(all.begin(), all.end(), n - 1));
    }
    all.resize(count);
    return all;
}

// Adds nu errors (non-zero changes) and rho erasures (any value, listed in
// random order) at distinct positions.
Bytes corrupt(std::mt19937& rng, const Bytes& cw, unsigned q, int nu, int rho, std::vector<int>* erasures,
              bool ends = false)
{
    Bytes w = cw;
    const std::vector<int> pos = randomPositions(rng, static_cast<int>(cw.size()), nu + rho, ends);
    // The XOR value lies in 1 .. q-1, so the symbol is certain to change and still stays below q.
    for (int i = 0; i < nu; ++i) w[pos[i]] ^= static_cast<uint8_t>(1 + rng() % (q - 1));
    // Errors take the first nu positions and erasures the rest, so with `ends` set and nu >= 2
    // both end bytes are errors. Assigning replaces the old contents, which lets callers reuse one
    // vector.
    erasures->assign(pos.begin() + nu, pos.end());
    // An erased byte may by chance keep its correct value, and the decoders have to accept that
    // too.
    for (int p : *erasures) w[p] = static_cast<uint8_t>(rng() % q);
    std::shuffle(erasures->begin(), erasures->end(), rng);
    return w;
}

::testing::AssertionResult restoredByAll(Code& code, const Bytes& cw, const Bytes& word,
                                         const std::vector<int>& erasures, size_t shift)
{
    // Stops at the first combination that fails and reports the code's parameters with it. Status,
    // word and guards are all required, so an OK status with a wrong word counts as a failure.
    for (Dec dec : kDecoders)
        for (Path path : kPaths) {
            const Outcome o = decodeOnce(dec, path, erasures, word, code.block, shift);
            if (o.status != StatusOk || o.word != cw || !o.guardsIntact)
                return ::testing::AssertionFailure()
                       << nameOf(dec) << (path == Path::Export ? " (export)" : " (scalar)") << " status " << o.status
                       << " restored " << (o.word == cw) << " guards " << o.guardsIntact << " n " << code.n << " k "
                       << code.k << " r " << int(code.r) << " erasures " << erasures.size();
        }
    return ::testing::AssertionSuccess();
}

// True if the element 2, the polynomial x, generates the multiplicative group: so for 0x11D, not
// for 0x11B. For m = 1 the element 2 is not in the field, hence the first test. The result is used
// only in a trace message.
bool primitive(uint32_t poly, int m) { return m > 1 && rvkec::isGenerator(2, poly, m); }

// ---------------------------------------------------------------- sizes

TEST(DecoderSizes, ContextSize)
{
    struct Case {
        int n, k;
        Status status;
        int size;
    };
    // Accepted sizes follow 5 * n16 + 1094, where n16 is n-k rounded up to a multiple of 16. For
    // 255,239 that is 5 * 16 + 1094 = 1174, and one more parity symbol (255,238) moves n16 to 32
    // and the size to 1254.
    const Case cases[] = {
        {255, 223, StatusOk, 1254}, {2, 1, StatusOk, 1174},          {255, 239, StatusOk, 1174},
        {255, 238, StatusOk, 1254}, {255, 1, StatusOk, 5 * 256 + 1094}, {256, 200, StatusOutOfRange, 0},
        {10, 10, StatusOutOfRange, 0}, {10, 0, StatusOutOfRange, 0},  {1, 0, StatusOutOfRange, 0},
        {10, 11, StatusOutOfRange, 0}, {-5, 1, StatusOutOfRange, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << "," << c.k);
        // 77 is a marker: a call that fails must leave the output as it was.
        int size = 77;
        EXPECT_EQ(rvksRSDecodeGetSize_8u(c.n, c.k, &size), c.status);
        EXPECT_EQ(size, c.status == StatusOk ? c.size : 77);
    }
    for (int n = 2; n < 256; ++n)
        for (int k = 1; k < n; k += 7) {
            int size = 0;
            ASSERT_EQ(rvksRSDecodeGetSize_8u(n, k, &size), StatusOk);
            // The factor 5 is one root table of n16 bytes and the root tables of 4 * n16 behind
            // it. The constant holds 1024 bytes of point tables, and the remaining 70 cover the
            // header and the alignment gap.
            ASSERT_EQ(size, 5 * ((n - k + 15) / 16 * 16) + 1094);
        }
    EXPECT_EQ(rvksRSDecodeGetSize_8u(255, 223, nullptr), StatusNullPointer);
    // Both n and k are out of range here as well, so this fixes that the null check comes before
    // the range check.
    EXPECT_EQ(rvksRSDecodeGetSize_8u(300, 0, nullptr), StatusNullPointer);
}

TEST(DecoderSizes, WorkBuffers)
{
    FieldBlock f256 = FieldBlock::standard(8, 0x11D);
    struct Case {
        int n, k, bm, ee;
    };
    // The 1s of the last row are a marker, not sizes. That row has no literal expectation and only
    // compares the exports with workSizeBM and workSizeEE.
    const Case cases[] = {{255, 223, 639, 671}, {255, 239, 479, 495}, {2, 1, 191, 191}, {255, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << "," << c.k);
        DecoderBlock block(f256.ctx(), c.n, c.k, 1);
        ASSERT_EQ(block.status(), StatusOk);
        const int bm = rvkec::workSizeBM(c.n, c.k), ee = rvkec::workSizeEE(c.n, c.k);
        if (c.bm != 1) {
            EXPECT_EQ(bm, c.bm);
            EXPECT_EQ(ee, c.ee);
        }
        EXPECT_EQ(workSize(Dec::BM, block.ctx()), bm);
        EXPECT_EQ(workSize(Dec::EE, block.ctx()), ee);
    }
    DecoderBlock block(f256.ctx(), 255, 223, 1);
    int size = 77;
    EXPECT_EQ(rvksRSDecodeBMGetBufferSize_8u(nullptr, &size), StatusNullPointer);
    EXPECT_EQ(rvksRSDecodeEEGetBufferSize_8u(nullptr, &size), StatusNullPointer);
    EXPECT_EQ(rvksRSDecodeBMGetBufferSize_8u(block.ctx(), nullptr), StatusNullPointer);
    EXPECT_EQ(rvksRSDecodeEEGetBufferSize_8u(block.ctx(), nullptr), StatusNullPointer);
    // A valid field record passed as a decoder. The pointer is good and the memory readable, so
    // only the tag at the front can tell the two apart.
    const auto* notDecoder = reinterpret_cast<const RSDecodeContext*>(f256.ctx());
    EXPECT_EQ(rvksRSDecodeBMGetBufferSize_8u(notDecoder, &size), StatusContextMismatch);
    EXPECT_EQ(rvksRSDecodeEEGetBufferSize_8u(notDecoder, &size), StatusContextMismatch);
    EXPECT_EQ(size, 77);
}

// ---------------------------------------------------------------- context

TEST(DecoderInit, ChecksInOrderAndWritesNothingOnFailure)
{
    FieldBlock f16 = FieldBlock::standard(4, 0x13);
    // A polynomial record's tag in front of a field-sized block.
    Bytes polyBlock(64, 0);
    // Stored little-endian this reads "oAMC", the tag of a polynomial record, where a field record
    // has "nAMC".
    const uint32_t polyTag = 0x434D416F;
    std::memcpy(polyBlock.data(), &polyTag, 4);
    const auto* notField = reinterpret_cast<const GFContext*>(polyBlock.data());

    struct Case {
        const char* what;
        int n, k;
        const GFContext* field;
        int r;
        bool nullDecoder;
        Status status;
    };
    // Rows with two faults at once pin the order of the checks: null pointers, then the field's
    // tag, then the range of n and k, then the root r. For example n = 16 with r = 0 must report
    // the range. Over GF(16) n may be at most 15.
    const Case cases[] = {
        {"n = 15 fits GF(16)", 15, 11, f16.ctx(), 2, false, StatusOk},
        {"null field", 15, 11, nullptr, 2, false, StatusNullPointer},
        {"null decoder", 15, 11, f16.ctx(), 2, true, StatusNullPointer},
        {"null field before bad n", 99, 0, nullptr, 0, false, StatusNullPointer},
        {"polynomial as field", 15, 11, notField, 2, false, StatusContextMismatch},
        {"tag before range", 99, 0, notField, 0, false, StatusContextMismatch},
        {"n = q", 16, 11, f16.ctx(), 2, false, StatusOutOfRange},
        {"n = 1", 1, 0, f16.ctx(), 2, false, StatusOutOfRange},
        {"k = 0", 15, 0, f16.ctx(), 2, false, StatusOutOfRange},
        {"k = n", 15, 15, f16.ctx(), 2, false, StatusOutOfRange},
        {"range before root", 16, 11, f16.ctx(), 0, false, StatusOutOfRange},
        {"r = 0", 15, 11, f16.ctx(), 0, false, StatusBadArgument},
        {"r = q", 15, 11, f16.ctx(), 16, false, StatusBadArgument},
        {"r = 255", 15, 11, f16.ctx(), 255, false, StatusBadArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The block is sized for the 15,11 code whatever n and k the row has. That suffices
        // because the one row that succeeds uses exactly this code and the others must write
        // nothing.
        GuardedBytes block(rvkec::decoderRecordSize(15, 11), 0);
        const Bytes before = block.snapshot();
        auto* ctx = c.nullDecoder ? nullptr : reinterpret_cast<RSDecodeContext*>(block.data());
        EXPECT_EQ(rvksRSDecodeInit_8u(c.n, c.k, c.field, static_cast<uint8_t>(c.r), ctx), c.status);
        if (c.status != StatusOk) {
            EXPECT_EQ(block.snapshot(), before);
        }
        EXPECT_TRUE(block.guardsIntact());
    }
}

TEST(DecoderInit, RootTableAndHeader)
{
    FieldBlock f256 = FieldBlock::standard(8, 0x11D);
    FieldBlock f16 = FieldBlock::standard(4, 0x13);
    struct Case {
        const FieldBlock* field;
        int n, k, r;
        Bytes roots;
    };
    // The listed roots are worked by hand. In GF(16) the run 2, 4, 8 continues with 16, which
    // reduces by 0x13 to 3. The last row has no list and relies on the slow oracle; its 17 parity
    // symbols need a 32-byte table.
    const Case cases[] = {
        {&f256, 255, 251, 1, {1, 2, 4, 8}},
        {&f256, 255, 251, 2, {2, 4, 8, 16}},
        {&f16, 15, 11, 2, {2, 4, 8, 3}},
        {&f256, 20, 3, 0x1D, {}},
    };
    for (const Case& c : cases)
        for (size_t shift = 0; shift < 16; ++shift) {
            // Sixteen shifts put the block at every residue modulo 16, so the gap in front of the
            // root table takes each possible length.
            SCOPED_TRACE(testing::Message() << "n " << c.n << " r " << c.r << " shift " << shift);
            DecoderBlock block(c.field->ctx(), c.n, c.k, static_cast<uint8_t>(c.r), shift);
            ASSERT_EQ(block.status(), StatusOk);
            EXPECT_TRUE(block.bytes().guardsIntact());
            const auto* raw = block.bytes().data();
            const rvkec::Decoder d = block.view();
            const int nk = c.n - c.k, n16 = (nk + 15) / 16 * 16;

            uint32_t tag;
            int32_t n, k;
            std::memcpy(&tag, raw, 4);
            std::memcpy(&n, raw + 4, 4);
            std::memcpy(&k, raw + 8, 4);
            EXPECT_EQ(std::memcmp(raw, "qAMC", 4), 0);
            EXPECT_EQ(tag, 0x434D4171u);
            EXPECT_EQ(n, c.n);
            EXPECT_EQ(k, c.k);
            const GFContext* field;
            // Read with memcpy because most shifts leave this address misaligned for a pointer. On
            // a 64-bit build the pointer fills bytes 12 to 19 and so covers offset 16, which is
            // why the stored root pointer is looked at only where pointers fit in 32 bits.
            std::memcpy(&field, raw + 12, sizeof field);
            EXPECT_EQ(field, c.field->ctx());

            // The root table: first 16-byte boundary at or after the header.
            const auto rootsAt = reinterpret_cast<uintptr_t>(d.roots);
            EXPECT_EQ(rootsAt % 16, 0u);
            EXPECT_GE(rootsAt, reinterpret_cast<uintptr_t>(raw) + 44);
            // Rounding up to 16 adds at most 15 bytes to the 44 of the header. A block at residue
            // 4 has its roots at +44 exactly, one at residue 5 has them at +59.
            EXPECT_LT(rootsAt, reinterpret_cast<uintptr_t>(raw) + 60);
            if constexpr (rvkec::kPointersFit) {
                const uint8_t* stored;
                std::memcpy(&stored, raw + 16, sizeof stored);
                EXPECT_EQ(stored, d.roots);
            }
            const SlowCode slow(c.field->view().m, c.field->view().poly, c.field->view().alpha, c.n, c.k,
                                static_cast<uint8_t>(c.r));
            for (int i = 0; i < n16; ++i) {
                // Entries past n-k must be zero, up to the rounded length n16.
                const uint8_t want = i < nk ? slow.mul(static_cast<uint8_t>(c.r), slow.pow(c.field->view().alpha, i)) : 0;
                ASSERT_EQ(d.roots[i], want) << i;
            }
            for (size_t i = 0; i < c.roots.size(); ++i) EXPECT_EQ(d.roots[i], c.roots[i]);
            EXPECT_EQ(d.n, c.n);
            EXPECT_EQ(d.k, c.k);
            EXPECT_EQ(d.fieldRec, c.field->ctx());
            EXPECT_EQ(d.field.exp, c.field->view().exp);
        }
}

TEST(DecoderInit, TablesFitTheReportedSizeAtEveryAlignment)
{
    Bytes storage(4096 + 32);
    // Rounds up to a 16-byte boundary so that adding shift gives an exactly known residue. The
    // storage is ample: the largest record is 5 * 256 + 1094 = 2374 bytes.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~static_cast<uintptr_t>(15);
    for (int nk = 1; nk <= 254; ++nk)
        for (uintptr_t shift = 0; shift < 16; ++shift) {
            const int n = 255, k = n - nk, n16 = (nk + 15) / 16 * 16;
            auto* block = reinterpret_cast<uint8_t*>(aligned + shift);
            // The block was never initialised, so the layout has to follow from its address, n and
            // k alone.
            const rvkec::DecoderTables t = rvkec::decoderTables(reinterpret_cast<RSDecodeContext*>(block), n, k);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(t.roots) % 16, 0u);
            ASSERT_GE(t.roots, block + 44);
            ASSERT_EQ(t.pointTables, t.roots + n16);
            ASSERT_EQ(t.rootTables, t.pointTables + 1024);
            // The tightest case is shift 5, where the roots start at +59 and the tables end at 59
            // + 5 * n16 + 1024 = 5 * n16 + 1083. That is 11 bytes below the 5 * n16 + 1094 of the
            // size test.
            ASSERT_LE(t.rootTables + 4 * n16, block + rvkec::decoderRecordSize(n, k));
        }
}

TEST(DecoderInit, FieldsBelow256ElementsHaveNoVectorTables)
{
    // Starts at m = 2 because GF(2) allows only n = 1, and no code has 1 <= k < n there.
    for (int m = 2; m <= 7; ++m)
        for (uint32_t poly : rvktest::irreduciblePolys(m)) {
            SCOPED_TRACE(poly);
            FieldBlock f = FieldBlock::standard(m, poly);
            const int n = (1 << m) - 1;
            DecoderBlock block(f.ctx(), n, n / 2, 1);
            ASSERT_EQ(block.status(), StatusOk);
            const rvkec::Decoder d = block.view();
            EXPECT_FALSE(d.hasVectorTables());
            EXPECT_EQ(d.toVector, nullptr);
            EXPECT_EQ(d.fromVector, nullptr);
            EXPECT_EQ(d.rootTables, nullptr);
            EXPECT_EQ(d.pointTables, nullptr);
            EXPECT_EQ(d.vectorExp, nullptr);
            EXPECT_EQ(d.vectorLog, nullptr);
            if constexpr (rvkec::kPointersFit) {
                const auto* raw = block.bytes().data();
                // Offsets 20 to 43 have room for six 4-byte pointers, as many as the view's
                // members checked above. They must be stored as zero, not merely reported as null.
                for (int off = 20; off < 44; ++off) EXPECT_EQ(raw[off], 0) << off;
            }
        }
}

// ---------------------------------------------------------------- worked examples

// A zero codeword of `code` with byte `at` set to v, loaded into a view.
struct Received {
    // R takes the first 256 bytes of work and S starts at 256. This keeps them apart because n is
    // at most 255. The word must be loaded into R before the syndromes are computed from it.
    Received(const rvkec::Decoder& d, int at, uint8_t v) : bytes(d.n, 0), work(1024, 0)
    {
        bytes[at] = v;
        R = rvkec::workPoly(d, work.data(), d.n);
        S = rvkec::workPoly(d, work.data() + 256, d.parity() + 1);
        rvkec::loadReceived(bytes.data(), R, d.n);
        rvkec::computeSyndromes(R, d.roots, d.parity(), S, d.field);
    }
    Bytes bytes, work;
    // Both views point into work above, so they are valid only as long as this object is.
    Poly R{}, S{};
};

// Shows a polynomial up to its degree, so comparing the result checks the degree as well as the
// coefficients.
Bytes coeffs(const Poly& p) { return Bytes(p.c, p.c + p.degree + 1); }

TEST(DecoderSteps, WorkedExampleOverGF16)
{
    Code code(4, 0x13, 15, 11, 2);
    const rvkec::Decoder d = code.block.view();
    const rvkec::Field& f = d.field;
    Received rx(d, 0, 7);
    // Byte 0 is the coefficient of x^14, so syndrome i is 7 * root_i^14. For the first root, 2,
    // that is 7 * 9 = 10. Slot 0 holds a constant 1 and the four syndromes follow it.
    EXPECT_EQ(coeffs(rx.S), (Bytes{1, 10, 5, 11, 12}));

    // Berlekamp-Massey, pass by pass.
    Bytes lam(16, 0), om(16, 0);
    Poly lambda = rvkec::workPoly(d, lam.data(), 5), omega = rvkec::workPoly(d, om.data(), 5);
    // Berlekamp-Massey starts from the locator 1, which has to be in place before bmBegin.
    lambda.c[0] = 1;
    rvkec::BMState s;
    rvkec::bmBegin(s, lambda, omega, 0);
    // The first discrepancy is the syndrome 10, so lambda becomes 1 + 10x and L rises to 1. The
    // old locator divided by 10 and moved up by x is kept as b: 1/10 = 12 gives 12x.
    EXPECT_EQ(rvkec::bmPass(s, rx.S, 1, f), 10);
    EXPECT_EQ(coeffs(lambda), (Bytes{1, 10}));
    EXPECT_EQ(Bytes(s.b, s.b + s.bDegree + 1), (Bytes{0, 12}));
    EXPECT_EQ(s.L, 1);
    // Discrepancy 5 + 10 * 10 = 5 + 8 = 13. Adding 13 * 12x = 3x turns 10x into 9x. L stays 1, so
    // this pass adjusts the locator without lengthening it.
    EXPECT_EQ(rvkec::bmPass(s, rx.S, 2, f), 13);
    EXPECT_EQ(coeffs(lambda), (Bytes{1, 9}));
    EXPECT_EQ(s.L, 1);
    // S3 + 9 * S2 = 11 + 11 = 0, and the fourth pass likewise gives 12 + 12 = 0. A zero
    // discrepancy must leave lambda alone.
    EXPECT_EQ(rvkec::bmPass(s, rx.S, 3, f), 0);
    EXPECT_EQ(rvkec::bmPass(s, rx.S, 4, f), 0);
    EXPECT_EQ(coeffs(lambda), (Bytes{1, 9}));
    // Omega is S * lambda cut off above x^4. The x term is 10 + 9 = 3, and the x^2 term 5 + 9 * 10
    // cancels.
    rvkec::bmEvaluator(rx.S, lambda, omega, 4, f);
    EXPECT_EQ(coeffs(omega), (Bytes{1, 3}));

    // Root search, derivative and value.
    uint8_t positions[8];
    // 9 is alpha^14, so the one factor 1 + 9x names position 14, which is codeword byte 15 - 1 -
    // 14 = 0.
    EXPECT_EQ(rvkec::locateErrata(lambda, positions, 0, 0, d), 1);
    EXPECT_EQ(positions[0], 14);
    // Works in place and destroys the locator, so the root search has to come first. From here on
    // lambda holds the derivative that correctErrata expects.
    rvkec::polyDerive(lambda);
    EXPECT_EQ(coeffs(lambda), (Bytes{9}));
    uint8_t residual[4];
    rvkec::saveResidual(rx.S, 4, residual);
    // At x = 2, the inverse of 9, omega is 1 + 3 * 2 = 7, the very value planted in byte 0. The
    // residual starts as the four syndromes and ends as zeros, which shows that the correction
    // accounts for all of them.
    ASSERT_TRUE(rvkec::correctErrata(rx.R, lambda, omega, positions, 1, d, residual));
    EXPECT_EQ(rx.R.c[14], 0);
    EXPECT_EQ(Bytes(residual, residual + 4), Bytes(4, 0));

    // Euclid: one division of x^5 by S, quotient 7 + 10x, remainder 7 + 9x.
    Bytes a(16, 0), sg(16, 0), om2(16, 0);
    Poly A = rvkec::workPoly(d, a.data(), 6), sigma = rvkec::workPoly(d, sg.data(), 5),
         omega2 = rvkec::workPoly(d, om2.data(), 5);
    // The dividend is x^(n-k+1), here x^5, one power above the highest syndrome.
    A.c[5] = 1;
    A.degree = 5;
    // T is a second view of the same coefficients, not a copy of them, so S should be treated as
    // used up after the division. The Berlekamp-Massey checks that read it stand above for that
    // reason.
    Poly T = rx.S;
    rvkec::scalarEuclid(A, T, sigma, omega2, 2, f);
    // These are 7 times the Berlekamp-Massey results: 7 * (1, 9) = (7, 10) and 7 * (1, 3) = (7,
    // 9). A common factor changes neither the roots of sigma nor the quotient of the two
    // polynomials.
    EXPECT_EQ(coeffs(sigma), (Bytes{7, 10}));
    EXPECT_EQ(coeffs(omega2), (Bytes{7, 9}));

    // And both decoders, end to end.
    for (Dec dec : kDecoders)
        for (Path path : kPaths) {
            const Outcome o = decodeOnce(dec, path, {}, rx.bytes, code.block);
            EXPECT_EQ(o.status, StatusOk);
            EXPECT_EQ(o.word, Bytes(15, 0));
        }
}

TEST(DecoderSteps, WorkedExampleOverGF256)
{
    Code code(8, 0x11D, 255, 251, 1);
    const rvkec::Decoder d = code.block.view();
    Received rx(d, 10, 0x55);
    // With r = 1 the first root is 1, so the first syndrome is the error value 0x55 itself,
    // wherever the error stands.
    EXPECT_EQ(coeffs(rx.S), (Bytes{1, 0x55, 0x42, 0x85, 0xED}));
    for (Dec dec : kDecoders)
        for (Path path : kPaths) {
            SCOPED_TRACE(nameOf(dec));
            const Outcome o = decodeOnce(dec, path, {}, rx.bytes, code.block);
            EXPECT_EQ(o.status, StatusOk);
            EXPECT_EQ(o.word, Bytes(255, 0));
        }
}

TEST(DecoderSteps, ErasureFactorsRootsAndDerivative)
{
    Code code(4, 0x13, 15, 11, 2);
    const rvkec::Decoder d = code.block.view();
    const rvkec::Field& f = d.field;
    Bytes slots(16, 0);
    Poly p = rvkec::workPoly(d, slots.data(), 16);

    // Gamma for codeword bytes 3 and 9: (1 + a^11 x)(1 + a^5 x).
    p.c[0] = 1;
    const int erasures[] = {3, 9};
    // Codeword byte j has position n-1-j, so bytes 3 and 9 give 11 and 5. The product has the
    // constant 1, the middle term x1 + x2 and the top term x1 * x2.
    rvkec::multiplyErasureFactors(p, erasures, 2, d);
    const uint8_t x1 = f.exp[11], x2 = f.exp[5];
    EXPECT_EQ(coeffs(p), (Bytes{1, static_cast<uint8_t>(x1 ^ x2), rvkec::gfMul(f, x1, x2)}));
    uint8_t positions[8];
    EXPECT_EQ(rvkec::searchRoots(p, positions, f), 2);
    EXPECT_EQ(positions[0], 11); // descending positions: ascending codeword index
    EXPECT_EQ(positions[1], 5);

    // Derivative: odd terms move down, a constant becomes zero.
    Bytes c4 = {5, 6, 7, 8, 9};
    Poly q4 = rvkec::workPoly(d, c4.data(), 5);
    q4.degree = 4;
    // In characteristic 2 even powers vanish: 7x^2 and 9x^4 drop out, 6x gives 6 and 8x^3 gives
    // 8x^2. The degree must fall from 4 to 2, not just to 3.
    rvkec::polyDerive(q4);
    EXPECT_EQ(coeffs(q4), (Bytes{6, 0, 8}));
    Bytes c0 = {9};
    Poly q0 = rvkec::workPoly(d, c0.data(), 1);
    rvkec::polyDerive(q0);
    // A zero polynomial is kept as degree 0 with c[0] = 0, so there is still one coefficient to
    // read.
    EXPECT_EQ(q0.degree, 0);
    EXPECT_EQ(q0.c[0], 0);
    // A locator of degree 0 has no positions.
    Bytes one = {1};
    Poly unit = rvkec::workPoly(d, one.data(), 1);
    EXPECT_EQ(rvkec::searchRoots(unit, positions, f), 0);
}

TEST(DecodeEndToEnd, EncoderExampleOverGF16)
{
    Code code(4, 0x13, 15, 11, 2);
    Bytes msg = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const Bytes cw = code.slow.encode(msg.data());
    // The message stands unchanged in bytes 0 to 10 and the four parity symbols follow. The damage
    // below is chosen relative to these values.
    ASSERT_EQ(cw, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 10, 14, 6}));

    // Two errors use up the whole capacity of four parity symbols, 2 * 2 = 4, one in the message
    // and one in the parity.
    Bytes twoErrors = cw;
    twoErrors[2] = 6;
    twoErrors[12] = 3;
    EXPECT_TRUE(restoredByAll(code, cw, twoErrors, {}, 0));

    // Two erasures and one unlisted error: 2 * 1 + 2 = 4, again exactly at the limit.
    Bytes erasedAndError = cw;
    erasedAndError[4] = 0;
    erasedAndError[7] = 0;
    erasedAndError[13] = 10;
    EXPECT_TRUE(restoredByAll(code, cw, erasedAndError, {4, 7}, 0));

    // Three errors need 6 parity symbols where there are 4. This word must be refused by both
    // decoders.
    Bytes threeErrors = cw;
    threeErrors[0] = 0;
    threeErrors[5] = 5;
    threeErrors[14] = 1;
    for (Dec dec : kDecoders) {
        SCOPED_TRACE(nameOf(dec));
        // The codeword lies on a read-only page, so even a write that is undone later would show.
        // Comparing the bytes afterwards could not detect that.
        LockedBytes locked(threeErrors.data(), threeErrors.size());
        GuardedBytes work(workSize(dec, code.block.ctx()), 0);
        const Status s = dec == Dec::BM ? rvksRSDecodeBM_8u(nullptr, 0, locked.data(), code.block.ctx(), work.data())
                                        : rvksRSDecodeEE_8u(nullptr, 0, locked.data(), code.block.ctx(), work.data());
        EXPECT_EQ(s, StatusUncorrectable);
        EXPECT_EQ(Bytes(locked.data(), locked.data() + 15), threeErrors);
    }

    // Two erased bytes of a zero codeword, restored by both decoders.
    Bytes erased(15, 0);
    erased[3] = 5;
    erased[9] = 6;
    EXPECT_TRUE(restoredByAll(code, Bytes(15, 0), erased, {3, 9}, 0));
    // The same two erasures listed in the other order, since callers need not sort the list.
    EXPECT_TRUE(restoredByAll(code, Bytes(15, 0), erased, {9, 3}, 0));
}

// ---------------------------------------------------------------- entry points

TEST(DecodeEntry, ChecksInOrderAndWritesNothingOnFailure)
{
    Code code(4, 0x13, 15, 11, 2);
    std::mt19937 rng(rvktest::testSeed());
    const Bytes cw = code.randomCodeword(rng);
    Bytes word = cw;
    // One correctable error, so that a row expecting StatusOk has real work to do and must give
    // back cw.
    word[6] ^= 1;
    // An encoder's tag in front of a decoder-sized block.
    Bytes encoderBlock(rvkec::decoderRecordSize(15, 11), 0);
    // Little-endian "pAMC". It differs from the decoder's "qAMC" in the first byte only.
    const uint32_t encoderTag = 0x434D4170;
    std::memcpy(encoderBlock.data(), &encoderTag, 4);
    const auto* encoder = reinterpret_cast<const RSDecodeContext*>(encoderBlock.data());
    const auto* fieldAsDecoder = reinterpret_cast<const RSDecodeContext*>(code.field.ctx());

    // Only two entries, though one row passes it with count 5. The count has to be refused before
    // the list is read that far.
    const int good[] = {1, 2};
    const int third15[] = {1, 2, 15, 3};
    const int minusOne[] = {4, -1};
    const int intMin[] = {INT_MIN};
    // Nothing but invalid entries: with count 0 the list must not be judged at all.
    const int garbage[] = {-7, 1000, 15};
    struct Case {
        const char* what;
        const int* erasures;
        int count;
        bool nullCodeword, nullWork;
        const RSDecodeContext* decoder; // null: the real one
        bool nullDecoder;
        int badByteAt; // -1: none
        uint8_t badByte;
        Status status;
    };
    // Order of the checks: null pointers, tag, erasure count and entries, then the symbol values.
    // The "encoder as decoder" row carries a bad entry and a bad byte too, and must still report
    // the tag. A null list switches the count check off, so count 7 passes and byte 128 is what
    // gets reported.
    const Case cases[] = {
        {"null codeword before a wrong tag", good, 2, true, false, encoder, false, -1, 0, StatusNullPointer},
        {"null decoder", good, 2, false, false, nullptr, true, -1, 0, StatusNullPointer},
        {"null work buffer", good, 2, false, true, nullptr, false, -1, 0, StatusNullPointer},
        {"encoder as decoder", third15, 4, false, false, encoder, false, 0, 16, StatusContextMismatch},
        {"field as decoder", good, 2, false, false, fieldAsDecoder, false, -1, 0, StatusContextMismatch},
        {"count n-k+1", good, 5, false, false, nullptr, false, -1, 0, StatusBadArgument},
        {"negative count with a list", good, -1, false, false, nullptr, false, -1, 0, StatusBadArgument},
        {"third entry n", third15, 4, false, false, nullptr, false, -1, 0, StatusBadArgument},
        {"negative entry", minusOne, 2, false, false, nullptr, false, -1, 0, StatusBadArgument},
        {"INT_MIN entry", intMin, 1, false, false, nullptr, false, -1, 0, StatusBadArgument},
        {"erasures before bytes", minusOne, 2, false, false, nullptr, false, 3, 16, StatusBadArgument},
        {"byte q", nullptr, 0, false, false, nullptr, false, 3, 16, StatusOutOfRange},
        {"byte 255 in the last place", good, 2, false, false, nullptr, false, 14, 255, StatusOutOfRange},
        {"byte 128 in the first place", nullptr, 7, false, false, nullptr, false, 0, 128, StatusOutOfRange},
        {"null list with a count", nullptr, 5, false, false, nullptr, false, -1, 0, StatusOk},
        {"count 0 with a list", garbage, 0, false, false, nullptr, false, -1, 0, StatusOk},
    };
    for (Dec dec : kDecoders)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << nameOf(dec) << ": " << c.what);
            Bytes input = word;
            if (c.badByteAt >= 0) input[c.badByteAt] = c.badByte;
            GuardedBytes cwBuf(15, 0);
            std::copy(input.begin(), input.end(), cwBuf.data());
            GuardedBytes work(workSize(dec, code.block.ctx()), 0);
            // Taken just before the call, so that a refused call can be shown to have changed
            // neither the codeword nor the work buffer.
            const Bytes cwBefore = cwBuf.snapshot(), workBefore = work.snapshot();
            const RSDecodeContext* ctx = c.nullDecoder ? nullptr : c.decoder ? c.decoder : code.block.ctx();
            uint8_t* cwp = c.nullCodeword ? nullptr : cwBuf.data();
            uint8_t* wp = c.nullWork ? nullptr : work.data();
            const Status s = dec == Dec::BM ? rvksRSDecodeBM_8u(c.erasures, c.count, cwp, ctx, wp)
                                            : rvksRSDecodeEE_8u(c.erasures, c.count, cwp, ctx, wp);
            EXPECT_EQ(s, c.status);
            if (c.status != StatusOk) {
                EXPECT_EQ(cwBuf.snapshot(), cwBefore);
                EXPECT_EQ(work.snapshot(), workBefore);
            } else {
                EXPECT_EQ(Bytes(cwBuf.data(), cwBuf.data() + 15), cw);
            }
        }
}

// ---------------------------------------------------------------- within capacity

TEST(DecodeWithinCapacity, EveryFieldAndPolynomial)
{
    // An offset of its own gives this test another random stream than its neighbours, and the
    // trace carries the seed needed to repeat a failure.
    const uint32_t seed = rvktest::testSeed() + 3;
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    for (int m = 2; m <= 8; ++m)
        for (uint32_t poly : rvktest::irreduciblePolys(m)) {
            SCOPED_TRACE(testing::Message() << "m " << m << " poly 0x" << std::hex << poly
                                            << (primitive(poly, m) ? " primitive" : ""));
            const int q = 1 << m;
            const int codes = m <= 4 ? 6 : 3;
            for (int c = 0; c < codes; ++c) {
                // Gives n in 2 .. q-1, and then k in 1 .. n-1 and r in 1 .. q-1, so the code is
                // always one that Init accepts.
                const int n = 2 + static_cast<int>(rng() % (q - 2));
                const int k = 1 + static_cast<int>(rng() % (n - 1));
                const auto r = static_cast<uint8_t>(1 + rng() % (q - 1));
                Code code(m, poly, n, k, r, rng() % 16);
                const int nk = n - k;
                const size_t shift = rng() % 16;
                std::vector<int> er;
                // nu = t errors, bytes 0 and n-1 among them.
                Bytes cw = code.randomCodeword(rng);
                if (nk >= 2) {
                    // The order in which the arguments are evaluated does not matter: er is passed
                    // by reference, and restoredByAll reads it only after corrupt has filled it.
                    ASSERT_TRUE(restoredByAll(code, cw, corrupt(rng, cw, q, nk / 2, 0, &er, true), er, shift));
                }
                // One error in the last byte (the constant term), the first byte erased.
                if (nk >= 3) {
                    // One error and one erasure need 2 + 1 = 3 parity symbols. With n-k >= 3, n is
                    // at least 4, so the first and last byte are distinct.
                    cw = code.randomCodeword(rng);
                    Bytes word = cw;
                    word[n - 1] ^= static_cast<uint8_t>(1 + rng() % (q - 1));
                    word[0] = static_cast<uint8_t>(rng() % q);
                    ASSERT_TRUE(restoredByAll(code, cw, word, {0}, shift));
                }
                // n - k erasures alone.
                cw = code.randomCodeword(rng);
                // Erasures cost one parity symbol each, so n-k of them is the limit and leaves no
                // room for an unlisted error.
                ASSERT_TRUE(restoredByAll(code, cw, corrupt(rng, cw, q, 0, nk, &er), er, shift));
                // Random mixes with 2 nu + rho <= n - k.
                for (int w = 0; w < 4; ++w) {
                    // The choice of nu depends on rho: with n-k = 5 and rho = 2 it is 0 or 1. Only
                    // the first mix forces the end bytes.
                    const int rho = static_cast<int>(rng() % (nk + 1));
                    const int nu = static_cast<int>(rng() % ((nk - rho) / 2 + 1));
                    cw = code.randomCodeword(rng);
                    ASSERT_TRUE(restoredByAll(code, cw, corrupt(rng, cw, q, nu, rho, &er, w == 0), er, shift));
                }
            }
        }
}

// ---------------------------------------------------------------- mended faults

// Runs both decoders on a word that they must refuse, with the codeword on a
// read-only page.
void expectRefusedUntouched(Code& code, const Bytes& word, const std::vector<int>& erasures,
                            std::initializer_list<Dec> decoders = {Dec::BM, Dec::EE})
{
    // An uncorrectable word must be refused before the first write to the codeword, and the work
    // buffer must stay within its reported size. Callers can restrict the decoders when the word
    // was chosen for just one of them.
    for (Dec dec : decoders)
        for (Path path : kPaths) {
            SCOPED_TRACE(testing::Message() << nameOf(dec) << (path == Path::Export ? " export" : " scalar"));
            LockedBytes locked(word.data(), word.size());
            GuardedBytes work(workSize(dec, code.block.ctx()), 0);
            const int* list = erasures.empty() ? nullptr : erasures.data();
            const int count = static_cast<int>(erasures.size());
            Status s;
            if (path == Path::Export) {
                s = dec == Dec::BM ? rvksRSDecodeBM_8u(list, count, locked.data(), code.block.ctx(), work.data())
                                   : rvksRSDecodeEE_8u(list, count, locked.data(), code.block.ctx(), work.data());
            } else {
                const rvkec::Decoder d = code.block.view();
                s = dec == Dec::BM ? rvkec::scalarDecodeBM(list, count, locked.data(), d, work.data())
                                   : rvkec::scalarDecodeEE(list, count, locked.data(), d, work.data());
            }
            EXPECT_EQ(s, StatusUncorrectable);
            EXPECT_TRUE(work.guardsIntact());
        }
}

// The Euclidean decoder's error locator with a root at a listed erasure: its
// errata locator has a double root there. Such words are found by running
// the decoder's own steps up to the root search.
TEST(DecodeMended, EuclidRootAtAnErasure)
{
    const uint32_t seed = rvktest::testSeed() + 5;
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    // Counted over all three codes together, so the later ones are searched only while fewer than
    // 40 words have been found.
    int found = 0;
    for (const auto& [m, poly, n, k] : {std::tuple{3, 0xBu, 7, 2}, std::tuple{4, 0x13u, 15, 7}, std::tuple{4, 0x19u, 12, 4}}) {
        Code code(m, poly, n, k, static_cast<uint8_t>(1 + rng() % ((1 << m) - 1)));
        const rvkec::Decoder d = code.block.view();
        const int nk = n - k;
        for (int trial = 0; trial < 4000 && found < 40; ++trial) {
            const int rho = 1 + static_cast<int>(rng() % (nk - 1));
            std::vector<int> er;
            // Damages the zero codeword, which is enough because the syndromes of a linear code
            // depend only on the error pattern. The error count runs from 1 to n - rho and mostly
            // exceeds the capacity, where such locators can arise.
            const Bytes word = corrupt(rng, Bytes(n, 0), 1u << m, 1 + rng() % (n - rho), rho, &er);
            Bytes work(rvkec::workSizeEE(n, k), 0);
            Bytes sg(256, 0), om(256, 0);
            // S gets rho + nk + 1 slots, since each erasure factor multiplied into it can raise
            // its degree by one. R, S and A lie one after another in work, while sigma and omega
            // have buffers of their own.
            Poly R = rvkec::workPoly(d, work.data(), n), S = rvkec::workPoly(d, work.data() + n, rho + nk + 1);
            Poly A = rvkec::workPoly(d, work.data() + n + rho + nk + 1, nk + 2);
            Poly sigma = rvkec::workPoly(d, sg.data(), nk + 1), omega = rvkec::workPoly(d, om.data(), nk + 1);
            rvkec::loadReceived(word.data(), R, n);
            rvkec::computeSyndromes(R, d.roots, nk, S, d.field);
            if (rvkec::isClean(S)) continue;
            rvkec::multiplyErasureFactors(S, er.data(), rho, d);
            // Terms above x^nk carry no information and are cut off. The cut or the product can
            // leave zeros on top, so the degree is then brought down to a true leading coefficient
            // for the division.
            S.degree = std::min(S.degree, nk);
            S.degree = rvkec::normalisedDegree(S);
            std::fill(A.c, A.c + nk + 1, 0);
            A.c[nk + 1] = 1;
            A.degree = nk + 1;
            // The stopping degree grows with the erasures: (rho + nk) / 2. With rho = 0 and nk = 4
            // it is the 2 of the worked example.
            rvkec::scalarEuclid(A, S, sigma, omega, (rho + nk) / 2, d.field);
            uint8_t positions[256];
            // A negative result means the locator is already refused at the root search. Only
            // words that get past this point are of interest.
            if (rvkec::locateErrata(sigma, positions, 0, rho, d) < 0) continue;
            bool atErasure = false;
            for (int i = 0; i < sigma.degree; ++i)
                for (int j : er) atErasure |= positions[i] == n - 1 - j;
            if (!atErasure) continue;
            ++found;
            // Only Euclid is run, because the word was selected by Euclid's own steps and says
            // nothing definite about the other decoder.
            expectRefusedUntouched(code, word, er, {Dec::EE});
        }
    }
    // Without at least one such word the loop would check nothing and the test would pass for no
    // reason.
    EXPECT_GT(found, 0);
}

} // namespace
