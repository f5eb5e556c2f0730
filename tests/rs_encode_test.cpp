// SPDX-License-Identifier: MIT
// Reed-Solomon encoder: context sizes, check order, record layout, the
// generator polynomial, and encoding against brute-force evaluation over
// every irreducible field polynomial of degree 2 .. 8.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "gf/bitserial.h"
#include "support/encoder_support.h"
#include "support/test_support.h"

using rvktest::EncoderBlock;
using rvktest::FieldBlock;
using rvktest::GuardedBytes;
using rvktest::slowMul;

namespace {

using Bytes = std::vector<uint8_t>;

// Slots of the generator record: behind the 20-byte context header and the
// generator's own 20-byte header, constant term first.
Bytes generatorSlots(RSEncodeContext* ctx, int count)
{
    // The slots fill bytes 40 .. 40 + n - k of the context, n - k + 1 of them. A count of up to n
    // - k + 1 therefore stays inside the n - k + 41 bytes the context takes. The result is a copy
    // and outlives the block.
    const auto* raw = reinterpret_cast<const uint8_t*>(ctx) + 40;
    return Bytes(raw, raw + count);
}

// Reads a 32-bit word in the host's byte order. The copy through memcpy works at any offset and
// needs no int32_t object at that address.
int32_t wordAt(const void* block, size_t offset)
{
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(block) + offset, sizeof v);
    return v;
}

// A block that opens with the given tag and is otherwise zero.
struct TaggedBlock {
    // Only the first four bytes carry a value, in host byte order, so a call that gets past the
    // tag check would find zeros in the rest of the record.
    explicit TaggedBlock(uint32_t tag) : bytes(600, 0) { std::memcpy(bytes.data(), &tag, 4); }
    // The pointer leads into the vector's storage, so it is valid only as long as this TaggedBlock
    // lives.
    template <class T> T* as() { return reinterpret_cast<T*>(bytes.data()); }
    Bytes bytes;
};

// ---- sizes ------------------------------------------------------------------

TEST(RSEncodeSize, ReportsHeaderAndGenerator)
{
    // The expected size is 40 header bytes plus n - k + 1 coefficients, that is n - k + 41: 255 -
    // 223 + 41 = 73 for the first case and 2 - 1 + 41 = 42 for the shortest code.
    struct Case { int n, k; Status status; int size; };
    const Case cases[] = {
        {255, 223, StatusOk, 73}, {2, 1, StatusOk, 42}, {255, 1, StatusOk, 295}, {255, 254, StatusOk, 42},
        {256, 1, StatusOutOfRange, 0}, {1, 1, StatusOutOfRange, 0}, {10, 0, StatusOutOfRange, 0},
        {10, 10, StatusOutOfRange, 0}, {10, 11, StatusOutOfRange, 0}, {-5, -6, StatusOutOfRange, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " k " << c.k);
        // The sentinel is no possible size, so finding -99 after a refused pair shows that the
        // output was not written.
        int size = -99;
        EXPECT_EQ(rvksRSEncodeGetSize_8u(c.n, c.k, &size), c.status);
        EXPECT_EQ(size, c.status == StatusOk ? c.size : -99);
    }
    EXPECT_EQ(rvksRSEncodeGetSize_8u(255, 223, nullptr), StatusNullPointer);
    // Here n is above 255 and k is above n as well, yet the null pointer is reported: the pointer
    // check comes before the range checks.
    EXPECT_EQ(rvksRSEncodeGetSize_8u(300, 400, nullptr), StatusNullPointer);
}

TEST(RSEncodeBufferSize, IsTwoNMinusK)
{
    FieldBlock gf = FieldBlock::standard(8, 0x11D);
    EncoderBlock enc(255, 223, gf.ctx(), 1);
    ASSERT_EQ(enc.status(), StatusOk);
    int size = -1;
    EXPECT_EQ(rvksRSEncodeGetBufferSize_8u(enc.ctx(), &size), StatusOk);
    // 2 * 255 - 223 = 287, and for the smallest code below 2 * 2 - 1 = 3.
    EXPECT_EQ(size, 287);
    EncoderBlock small(2, 1, gf.ctx(), 1);
    EXPECT_EQ(rvksRSEncodeGetBufferSize_8u(small.ctx(), &size), StatusOk);
    EXPECT_EQ(size, 3);

    // Set back to -1 because the successful call above left 3. The last line of the test then
    // covers the failing calls that were given a valid output pointer.
    size = -1;
    EXPECT_EQ(rvksRSEncodeGetBufferSize_8u(nullptr, &size), StatusNullPointer);
    EXPECT_EQ(rvksRSEncodeGetBufferSize_8u(enc.ctx(), nullptr), StatusNullPointer);
    // A field context is a properly initialised block of another type, so only its tag tells it
    // apart from an encoder.
    EXPECT_EQ(rvksRSEncodeGetBufferSize_8u(reinterpret_cast<const RSEncodeContext*>(gf.ctx()), &size),
              StatusContextMismatch);
    TaggedBlock decoder(0x434D4171);
    EXPECT_EQ(rvksRSEncodeGetBufferSize_8u(decoder.as<RSEncodeContext>(), &size), StatusContextMismatch);
    EXPECT_EQ(size, -1);
}

// ---- initialisation -----------------------------------------------------------

TEST(RSEncodeInit, ChecksInOrderAndWritesNothingOnFailure)
{
    // A field of 16 elements, so the longest code has n = 15 and the roots run from 1 to 15.
    FieldBlock gf16 = FieldBlock::standard(4, 0x13);
    TaggedBlock poly(0x434D416F); // a PolyGF where a field is expected
    enum FieldArg { Good, Null, WrongTag };
    struct Case { const char* what; FieldArg field; bool nullEncoder; int n, k; int r; Status status; };
    // The cases with several faults fix the order of the checks: null pointers, then the field's
    // tag, then the ranges of n and k, then the root r. With n = 16 and r = 0, for example, the
    // status must be StatusOutOfRange and not StatusBadArgument.
    const Case cases[] = {
        {"null field", Null, false, 15, 11, 2, StatusNullPointer},
        {"null encoder", Good, true, 15, 11, 2, StatusNullPointer},
        {"null beats everything", Null, true, 99, 99, 0, StatusNullPointer},
        {"polynomial as field", WrongTag, false, 15, 11, 2, StatusContextMismatch},
        {"tag beats ranges", WrongTag, false, 99, 0, 0, StatusContextMismatch},
        {"n = q", Good, false, 16, 11, 2, StatusOutOfRange},
        {"n = 1", Good, false, 1, 0, 2, StatusOutOfRange},
        {"k = 0", Good, false, 15, 0, 2, StatusOutOfRange},
        {"k = n", Good, false, 15, 15, 2, StatusOutOfRange},
        {"ranges beat root", Good, false, 16, 11, 0, StatusOutOfRange},
        {"r = 0", Good, false, 15, 11, 0, StatusBadArgument},
        {"r = q", Good, false, 15, 11, 16, StatusBadArgument},
        {"r = 255", Good, false, 15, 11, 255, StatusBadArgument},
        {"n = q - 1", Good, false, 15, 11, 2, StatusOk},
        {"r = q - 1", Good, false, 15, 14, 15, StatusOk},
        {"n = 2", Good, false, 2, 1, 1, StatusOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 64 bytes hold the largest context that a passing case builds: n = 15 and k = 11 take 15
        // - 11 + 41 = 45. The fill 0x5C makes a stray write visible.
        GuardedBytes block(64, 0, 0x5C);
        const Bytes before(block.data(), block.data() + 64);
        // The wrong-tag argument is a block whose tag is that of a polynomial record, the same
        // type that the encoder embeds for its generator.
        const GFContext* field = c.field == Good ? gf16.ctx()
                                 : c.field == Null ? nullptr
                                                   : poly.as<GFContext>();
        RSEncodeContext* ctx = c.nullEncoder ? nullptr : reinterpret_cast<RSEncodeContext*>(block.data());
        EXPECT_EQ(rvksRSEncodeInit_8u(c.n, c.k, field, static_cast<uint8_t>(c.r), ctx), c.status);
        EXPECT_TRUE(block.guardsIntact());
        // Contents are compared only for refused calls, since a successful one has to change the
        // block.
        if (c.status != StatusOk) {
            EXPECT_EQ(Bytes(block.data(), block.data() + 64), before);
        }
    }
}

TEST(RSEncodeInit, LaysOutTheDocumentedRecord)
{
    FieldBlock gf = FieldBlock::standard(8, 0x11D);
    const int n = 40, k = 30;
    // 40 - 30 + 41 = 51 bytes, with the guards directly behind them. The fill 0xEE keeps leftover
    // zeros from passing for written fields.
    GuardedBytes block(n - k + 41, 0, 0xEE);
    auto* ctx = reinterpret_cast<RSEncodeContext*>(block.data());
    ASSERT_EQ(rvksRSEncodeInit_8u(n, k, gf.ctx(), 1, ctx), StatusOk);
    EXPECT_TRUE(block.guardsIntact()); // exactly the reported size is used
    const uint8_t* raw = block.data();
    EXPECT_EQ(std::memcmp(raw, "pAMC", 4), 0);
    EXPECT_EQ(wordAt(raw, 4), n);
    EXPECT_EQ(wordAt(raw, 8), k);
    // The pointer sits at offset 12, which is not a multiple of 8, so it is copied out with memcpy
    // and not read in place.
    const GFContext* field;
    std::memcpy(&field, raw + 12, sizeof field);
    EXPECT_EQ(field, gf.ctx());
    // With 4-byte pointers, bytes 16 .. 19 hold a pointer to the generator record. An 8-byte field
    // pointer already takes bytes 12 .. 19, the rest of the 20-byte header, so there is no such
    // pointer to check.
    if (sizeof(void*) == 4) {
        const uint8_t* gen;
        std::memcpy(&gen, raw + 16, sizeof gen);
        EXPECT_EQ(gen, raw + 20);
    }
    // The generator record: a PolyGF of maximum degree n - k, degree n - k.
    EXPECT_EQ(std::memcmp(raw + 20, "oAMC", 4), 0);
    // The first word counts coefficients (11 here) and the second is the degree (10), so the two
    // differ by one.
    EXPECT_EQ(wordAt(raw, 24), n - k + 1);
    EXPECT_EQ(wordAt(raw, 28), n - k);
    std::memcpy(&field, raw + 32, sizeof field);
    EXPECT_EQ(field, gf.ctx());
    // As in the outer header, a separate slot pointer exists only with 4-byte pointers. An 8-byte
    // field pointer fills bytes 32 .. 39, right up to the coefficients.
    if (sizeof(void*) == 4) {
        const uint8_t* slots;
        std::memcpy(&slots, raw + 36, sizeof slots);
        EXPECT_EQ(slots, raw + 40);
    }
    // The generator is monic. Its leading coefficient is at raw[50], the last byte of the 51-byte
    // block.
    EXPECT_EQ(raw[40 + n - k], 1);
}

TEST(RSEncodeInit, ReinitialisingRebuildsTheWholeContext)
{
    FieldBlock gf = FieldBlock::standard(8, 0x11D);
    // Sized for the larger of the two codes, 73 bytes. The second initialisation needs only 45 of
    // them.
    GuardedBytes block(255 - 223 + 41);
    auto* ctx = reinterpret_cast<RSEncodeContext*>(block.data());
    ASSERT_EQ(rvksRSEncodeInit_8u(255, 223, gf.ctx(), 7, ctx), StatusOk);
    ASSERT_EQ(rvksRSEncodeInit_8u(15, 11, gf.ctx(), 1, ctx), StatusOk);
    // These are the slots a first initialisation with RS(15, 11) and root 1 gives. Anything
    // carried over from the degree-32 generator would show here.
    EXPECT_EQ(generatorSlots(ctx, 5), (Bytes{64, 120, 54, 15, 1}));
    int size = 0;
    EXPECT_EQ(rvksRSEncodeGetBufferSize_8u(ctx, &size), StatusOk);
    // 2 * 15 - 11 = 19, so n and k were replaced too; the first code would give 287.
    EXPECT_EQ(size, 19);
}

// ---- the generator --------------------------------------------------------------

TEST(RSGenerator, WorkedExamples)
{
    // The slots are the product of (x + root) over the n - k roots, constant term first. For
    // GF(16) with n - k = 2 and r = 2 the roots are 2 and 4: (x + 2)(x + 4) = x^2 + 6x + 8, which
    // gives {8, 6, 1}. With one parity byte the product is x + r, so the slots are {r, 1}.
    struct Case { int m; uint32_t poly; int n, k; uint8_t r; Bytes slots; };
    const Case cases[] = {
        {8, 0x11D, 15, 11, 1, {64, 120, 54, 15, 1}},
        {8, 0x11D, 15, 11, 2, {116, 231, 216, 30, 1}},
        {4, 0x13, 15, 13, 2, {8, 6, 1}},
        {4, 0x13, 15, 11, 2, {7, 8, 12, 13, 1}},
        {8, 0x11D, 255, 254, 0x53, {0x53, 1}},
        {4, 0x13, 15, 14, 9, {9, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "poly " << c.poly << " n-k " << c.n - c.k << " r " << int(c.r));
        FieldBlock gf = FieldBlock::standard(c.m, c.poly);
        EncoderBlock enc(c.n, c.k, gf.ctx(), c.r);
        ASSERT_EQ(enc.status(), StatusOk);
        EXPECT_EQ(generatorSlots(enc.ctx(), c.n - c.k + 1), c.slots);
    }
}

// The generator's roots are exactly r, r*alpha, ..., r*alpha^(n-k-1), found by
// evaluating it at every field element without the field's tables.
TEST(RSGenerator, RootsAreTheConsecutivePowersAndNothingElse)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    for (int m = 2; m <= 8; ++m) {
        for (uint32_t poly : rvktest::irreduciblePolys(m)) {
            FieldBlock gf = FieldBlock::standard(m, poly);
            const unsigned q = 1u << m;
            // Alpha is read from the field because 2 does not generate the multiplicative group
            // for every irreducible polynomial. Under 0x11B, for example, 2 has order 51 and not
            // 255.
            const uint8_t alpha = gf.view().alpha;
            for (int trial = 0; trial < 3; ++trial) {
                // n falls in 2 .. q - 1, k in 1 .. n - 1 and r in 1 .. q - 1, which are the ranges
                // the initialisation accepts. The smallest field has q = 4, so the modulus q - 2
                // is at least 2.
                const int n = 2 + static_cast<int>(rng() % (q - 2));
                const int k = 1 + static_cast<int>(rng() % static_cast<unsigned>(n - 1));
                const uint8_t r = static_cast<uint8_t>(1 + rng() % (q - 1));
                SCOPED_TRACE(testing::Message() << "poly " << poly << " n " << n << " k " << k << " r " << int(r));
                EncoderBlock enc(n, k, gf.ctx(), r);
                ASSERT_EQ(enc.status(), StatusOk);
                const int deg = n - k;
                const Bytes g = generatorSlots(enc.ctx(), deg + 1);
                ASSERT_EQ(g[static_cast<size_t>(deg)], 1);
                std::vector<bool> isRoot(q, false);
                // Marks r * alpha^i for i = 0 .. n - k - 1. Since n - k is at most q - 2, the
                // powers of a generator alpha do not repeat and the marked elements are distinct.
                for (int i = 0; i < deg; ++i) isRoot[slowMul(r, rvktest::slowPow(alpha, i, poly, m), poly, m)] = true;
                for (unsigned x = 0; x < q; ++x) {
                    uint8_t v = 0;
                    // Horner's rule from the leading coefficient down, with addition in the field
                    // being XOR.
                    for (int i = deg; i >= 0; --i) v = slowMul(v, x, poly, m) ^ g[static_cast<size_t>(i)];
                    // Comparing in both directions catches a missing root as well as an extra one.
                    // At x = 0 the value is the constant term, a product of nonzero roots, so it
                    // must not vanish.
                    EXPECT_EQ(v == 0, isRoot[x]) << "x = " << x;
                }
            }
        }
    }
}

// ---- encoding ----------------------------------------------------------------------

TEST(RSEncode, WorkedExamples)
{
    // Parity follows the message, highest power first. For {0, 0, 3} with four parity bytes the
    // remainder is 3 times the generator's lower coefficients 15, 54, 120, 64, which gives 17, 90,
    // 136, 192. With a single root of 1 the parity is the message's XOR: 0x12 ^ 0x34 ^ 0x56 ^ 0x78
    // = 0x08.
    struct Case { const char* what; int m; uint32_t poly; uint8_t r; int n, k; Bytes message, codeword; };
    const Case cases[] = {
        {"leading zero bytes", 8, 0x11D, 1, 7, 3, {0, 0, 3}, {0, 0, 3, 17, 90, 136, 192}},
        {"one parity byte is the XOR", 8, 0x11D, 1, 5, 4, {0x12, 0x34, 0x56, 0x78}, {0x12, 0x34, 0x56, 0x78, 0x08}},
        {"RS(15,11) over GF(256)", 8, 0x11D, 1, 15, 11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 210, 220, 190, 176}},
        {"RS(15,11) over GF(16)", 4, 0x13, 2, 15, 11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 10, 14, 6}},
        {"zero message", 8, 0x11D, 1, 15, 11, Bytes(11, 0), Bytes(15, 0)},
        {"zero message, small field", 3, 0xB, 3, 7, 2, Bytes(2, 0), Bytes(7, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FieldBlock gf = FieldBlock::standard(c.m, c.poly);
        EncoderBlock enc(c.n, c.k, gf.ctx(), c.r);
        ASSERT_EQ(enc.status(), StatusOk);
        EXPECT_EQ(enc.encode(c.message), c.codeword);
    }
}

// Every codeword is systematic and vanishes at the generator's roots, over
// every irreducible polynomial (primitive or not), for random codes.
TEST(RSEncode, CodewordsVanishAtTheRootsOverEveryField)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    for (int m = 2; m <= 8; ++m) {
        for (uint32_t poly : rvktest::irreduciblePolys(m)) {
            FieldBlock gf = FieldBlock::standard(m, poly);
            const unsigned q = 1u << m;
            const uint8_t alpha = gf.view().alpha;
            for (int trial = 0; trial < 4; ++trial) {
                int n = 2 + static_cast<int>(rng() % (q - 2));
                // The first trial takes the longest code the field allows, and the second takes a
                // single parity byte.
                if (trial == 0) n = static_cast<int>(q - 1);
                int k = 1 + static_cast<int>(rng() % static_cast<unsigned>(n - 1));
                if (trial == 1) k = n - 1;
                const uint8_t r = static_cast<uint8_t>(1 + rng() % (q - 1));
                SCOPED_TRACE(testing::Message() << "poly " << poly << " n " << n << " k " << k << " r " << int(r));
                EncoderBlock enc(n, k, gf.ctx(), r);
                ASSERT_EQ(enc.status(), StatusOk);
                Bytes msg = rvktest::randomMessage(rng, k, q);
                // For k = 1 the range is empty and the message stays random.
                if (trial == 2) std::fill(msg.begin(), msg.begin() + k / 2, 0); // leading zeros survive
                const Bytes cw = enc.encode(msg);
                // An unchanged message prefix and zeros at the n - k distinct roots together leave
                // one possible parity: two such codewords would differ by a polynomial of degree
                // below n - k with n - k roots, which is zero.
                EXPECT_TRUE(std::equal(msg.begin(), msg.end(), cw.begin()));
                for (int i = 0; i < n - k; ++i) {
                    const uint8_t root = slowMul(r, rvktest::slowPow(alpha, i, poly, m), poly, m);
                    EXPECT_EQ(rvktest::slowEvalCodeword(cw.data(), n, root, poly, m), 0) << "root " << i;
                }
            }
        }
    }
}

// The message may be the codeword array or the work buffer, the codeword may
// be the work buffer, and all three may coincide: the bytes are the same as
// with separate arrays, and no byte beyond the arrays is touched.
TEST(RSEncode, AliasingFormsGiveTheSameCodeword)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    struct Code { int m; uint32_t poly; int n, k; uint8_t r; };
    const Code codes[] = {{8, 0x11D, 255, 223, 1}, {8, 0x11B, 32, 24, 3}, {4, 0x13, 15, 11, 2}, {8, 0x11D, 9, 8, 2},
                          {3, 0xB, 7, 1, 1}, {8, 0x187, 200, 60, 0x9A}};
    enum Form { MessageIsCodeword, MessageIsWork, CodewordIsWork, AllThree };
    for (const Code& c : codes) {
        FieldBlock gf = FieldBlock::standard(c.m, c.poly);
        EncoderBlock enc(c.n, c.k, gf.ctx(), c.r);
        ASSERT_EQ(enc.status(), StatusOk);
        // w is the size the export reports for the work buffer, 2n - k; for RS(255, 223) it is
        // 287.
        const size_t n = static_cast<size_t>(c.n), k = static_cast<size_t>(c.k), w = 2 * n - k;
        for (int t = 0; t < 3; ++t) {
            const Bytes msg = rvktest::randomMessage(rng, c.k, 1u << c.m);
            // The reference comes from the helper's own encode call; the four forms below must
            // reproduce it byte for byte.
            const Bytes want = enc.encode(msg);
            for (Form form : {MessageIsCodeword, MessageIsWork, CodewordIsWork, AllThree}) {
                SCOPED_TRACE(testing::Message() << "n " << c.n << " k " << c.k << " form " << form);
                // New buffers for each form, so a result left by the previous form cannot pass for
                // this one. Some forms leave cw or in unused.
                GuardedBytes work(w, 0, 0x3C), cw(n, 0, 0x3C), in(k);
                Bytes got;
                Status s;
                switch (form) {
                case MessageIsCodeword:
                    std::copy(msg.begin(), msg.end(), cw.data());
                    // The code is systematic, so the first k bytes of the array must come out as
                    // they went in, with the parity behind them.
                    s = rvksRSEncode_8u(cw.data(), cw.data(), enc.ctx(), work.data());
                    got.assign(cw.data(), cw.data() + n);
                    break;
                case MessageIsWork:
                    std::copy(msg.begin(), msg.end(), work.data());
                    // The message is not compared afterwards: it lies in scratch space, which the
                    // call may overwrite.
                    s = rvksRSEncode_8u(work.data(), cw.data(), enc.ctx(), work.data());
                    got.assign(cw.data(), cw.data() + n);
                    break;
                case CodewordIsWork:
                    std::copy(msg.begin(), msg.end(), in.data());
                    s = rvksRSEncode_8u(in.data(), work.data(), enc.ctx(), work.data());
                    got.assign(work.data(), work.data() + n);
                    // In this form alone the message has an array of its own, so it must survive
                    // the call.
                    EXPECT_TRUE(std::equal(msg.begin(), msg.end(), in.data()));
                    break;
                case AllThree:
                    std::copy(msg.begin(), msg.end(), work.data());
                    s = rvksRSEncode_8u(work.data(), work.data(), enc.ctx(), work.data());
                    // Only the first n bytes of the work buffer are the result; the n - k bytes
                    // behind them are scratch and are not compared.
                    got.assign(work.data(), work.data() + n);
                    break;
                }
                EXPECT_EQ(s, StatusOk);
                EXPECT_EQ(got, want);
                EXPECT_TRUE(work.guardsIntact() && cw.guardsIntact() && in.guardsIntact());
            }
        }
    }
}

// Failing calls return the first failing check and write neither the
// codeword nor the work buffer. A message byte outside a small field is
// refused after the tag check.
TEST(RSEncode, ChecksInOrderAndWritesNothingOnFailure)
{
    // With 16 elements, 16 is the smallest byte value outside the field.
    FieldBlock gf16 = FieldBlock::standard(4, 0x13);
    EncoderBlock enc(15, 11, gf16.ctx(), 2);
    ASSERT_EQ(enc.status(), StatusOk);
    TaggedBlock decoder(0x434D4171);
    enum Ctx { Good, NullCtx, DecoderCtx, FieldCtx };
    struct Case {
        const char* what;
        bool nullMessage, nullCodeword, nullWork;
        Ctx ctx;
        int badIndex; // -1: every message byte in the field
        uint8_t badValue;
        Status status;
    };
    // Cases with two or three faults fix the order: null pointers, then the tag, then the message
    // bytes. "null beats tag" has a null work buffer, a foreign tag and a byte equal to 16 all at
    // once.
    const Case cases[] = {
        {"null message", true, false, false, Good, -1, 0, StatusNullPointer},
        {"null codeword", false, true, false, Good, -1, 0, StatusNullPointer},
        {"null work buffer", false, false, true, Good, -1, 0, StatusNullPointer},
        {"null encoder", false, false, false, NullCtx, -1, 0, StatusNullPointer},
        {"null beats tag", false, false, true, DecoderCtx, 3, 16, StatusNullPointer},
        {"decoder as encoder", false, false, false, DecoderCtx, -1, 0, StatusContextMismatch},
        {"field as encoder", false, false, false, FieldCtx, -1, 0, StatusContextMismatch},
        {"tag beats message bytes", false, false, false, DecoderCtx, 0, 0xFF, StatusContextMismatch},
        {"first byte = q", false, false, false, Good, 0, 16, StatusOutOfRange},
        {"middle byte = 0x80", false, false, false, Good, 5, 0x80, StatusOutOfRange},
        {"last byte = 0xFF", false, false, false, Good, 10, 0xFF, StatusOutOfRange},
        {"every byte below q", false, false, false, Good, -1, 0, StatusOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuardedBytes msg(11), cw(15, 0, 0x77), work(19, 0, 0x77);
        // Fills in 5 .. 15, eleven values that all lie in the field and include its largest
        // element. Only the byte replaced on the next line can be refused.
        std::iota(msg.data(), msg.data() + 11, uint8_t{5});
        if (c.badIndex >= 0) msg.data()[c.badIndex] = c.badValue;
        const RSEncodeContext* ctx = c.ctx == Good         ? enc.ctx()
                                     : c.ctx == NullCtx    ? nullptr
                                     : c.ctx == DecoderCtx ? decoder.as<RSEncodeContext>()
                                                           : reinterpret_cast<const RSEncodeContext*>(gf16.ctx());
        const Status s = rvksRSEncode_8u(c.nullMessage ? nullptr : msg.data(), c.nullCodeword ? nullptr : cw.data(),
                                         ctx, c.nullWork ? nullptr : work.data());
        EXPECT_EQ(s, c.status);
        EXPECT_TRUE(msg.guardsIntact() && cw.guardsIntact() && work.guardsIntact());
        // With the bad byte at index 10, the last one, an encoder that wrote output while still
        // checking the message would disturb the 0x77 fill.
        if (s != StatusOk) {
            EXPECT_EQ(std::count(cw.data(), cw.data() + 15, 0x77), 15);
            EXPECT_EQ(std::count(work.data(), work.data() + 19, 0x77), 19);
        }
    }
}

// Over fields of 256 elements every byte is an element: 0xFF encodes.
TEST(RSEncode, EveryByteIsAnElementOfGF256)
{
    FieldBlock gf = FieldBlock::standard(8, 0x11D);
    EncoderBlock enc(255, 223, gf.ctx(), 1);
    ASSERT_EQ(enc.status(), StatusOk);
    const Bytes cw = enc.encode(Bytes(223, 0xFF));
    // The 32 roots are 2^0 .. 2^31, because r = 1 and n - k = 32.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(rvktest::slowEvalCodeword(cw.data(), 255, rvktest::slowPow(2, i, 0x11D, 8), 0x11D, 8), 0);
}

// Encoding only reads the context, and one context serves several threads
// at once, each with its own buffers.
TEST(RSEncode, ContextIsOnlyReadAndSharedAcrossThreads)
{
    FieldBlock gf = FieldBlock::standard(8, 0x11D);
    EncoderBlock enc(255, 223, gf.ctx(), 1);
    ASSERT_EQ(enc.status(), StatusOk);
    const auto* raw = reinterpret_cast<const uint8_t*>(enc.ctx());
    // 73 bytes is the whole context for this code, 255 - 223 + 41, so the generator's coefficients
    // are compared as well as the headers.
    const Bytes before(raw, raw + 73);
    std::mt19937 rng(rvktest::testSeed());
    std::vector<Bytes> messages, want;
    // The expected codewords are made before any thread starts; the threads only read them.
    for (int i = 0; i < 16; ++i) {
        messages.push_back(rvktest::randomMessage(rng, 223, 256));
        want.push_back(enc.encode(messages.back()));
    }
    // One counter per thread: no two threads write the same element, so no atomic or lock is
    // needed.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. The
        // rest is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            // The codeword and the work buffer belong to the thread, since the call writes both.
            // The work buffer has 2 * 255 - 223 = 287 bytes.
            Bytes cw(255), work(287);
            for (int round = 0; round < 50; ++round)
                for (size_t i = 0; i < messages.size(); ++i) {
                    if (rvksRSEncode_8u(messages[i].data(), cw.data(), enc.ctx(), work.data()) != StatusOk ||
                        cw != want[i])
                        ++mismatches[static_cast<size_t>(t)];
                }
        });
    }
    // Joining must come before the checks: it makes the threads' counts visible here and ends
    // their use of the context.
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
    EXPECT_EQ(Bytes(raw, raw + 73), before);
    EXPECT_TRUE(enc.guardsIntact());
}

} // namespace
