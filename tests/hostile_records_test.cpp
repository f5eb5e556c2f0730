// SPDX-License-Identifier: MIT
// Hostile records: blocks that were never initialised, records of another
// kind, and records whose bytes were overwritten after initialisation, at
// every record argument of every export.
//
// The first two must be refused by their tag (StatusContextMismatch) with
// nothing written and nothing read past the tag: the never-initialised
// blocks are exactly four bytes long, so under AddressSanitizer a read of
// any further field shows. Overwritten records keep their tag and cannot be
// told from good ones; for the overwrites here (table and coefficient
// contents, the field a polynomial refers to) every call must still stay
// inside the caller's blocks and report one of the documented statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "frame/tags.h"
#include "poly/poly_record.h"
#include "rs/decoder_record.h"
#include "rs/encoder_record.h"
#include "support/api_world.h"
#include "support/test_support.h"

using rvktest::GuardedBytes;
using rvktest::World;
using Bytes = std::vector<uint8_t>;

namespace {

enum class Kind { Field, Poly, Encoder, Decoder };
constexpr uint32_t kTags[] = {rvkec::kTagField, rvkec::kTagPoly, rvkec::kTagEncoder, rvkec::kTagDecoder};

// One record argument of one export: the call with `rec` in that place and
// valid arguments everywhere else.
struct Slot {
    const char* name;
    Kind kind;
    bool writes; // the export writes this record on success
    std::function<Status(World&, void*)> call;
};

#define SLOT(name, kind, writes, expr) \
    Slot{name, Kind::kind, writes, []([[maybe_unused]] World& w, void* h) -> Status { return (expr); }}
#define F(h) static_cast<const GFContext*>(h)
#define P(h) static_cast<PolyGF*>(h)

std::vector<Slot> slots()
{
    return {
        SLOT("GFAdd", Field, false, rvksGFAdd_8u(1, 2, w.outByte(), F(h))),
        SLOT("GFSub", Field, false, rvksGFSub_8u(1, 2, w.outByte(), F(h))),
        SLOT("GFMul", Field, false, rvksGFMul_8u(3, 7, w.outByte(), F(h))),
        SLOT("GFDiv", Field, false, rvksGFDiv_8u(3, 7, w.outByte(), F(h))),
        SLOT("GFNeg", Field, false, rvksGFNeg_8u(3, w.outByte(), F(h))),
        SLOT("GFInv", Field, false, rvksGFInv_8u(3, w.outByte(), F(h))),
        SLOT("GFPow", Field, false, rvksGFPow_8u(3, -77, w.outByte(), F(h))),
        SLOT("GFExpAlpha", Field, false, rvksGFExpAlpha_8u(9, w.outByte(), F(h))),
        SLOT("GFLogAlpha", Field, false, rvksGFLogAlpha_8u(9, w.outByte(), F(h))),
        SLOT("PolyInit field", Field, false, rvksPolyGFInit_8u(F(h), 4, w.freshPoly())),
        SLOT("RSEncodeInit field", Field, false, rvksRSEncodeInit_8u(15, 11, F(h), 2, w.freshEnc())),
        SLOT("RSDecodeInit field", Field, false, rvksRSDecodeInit_8u(15, 11, F(h), 2, w.freshDec())),
        SLOT("PolyGetRef", Poly, false, rvksPolyGFGetRef_8u(w.outCoeffs(), w.outInt(), w.outField(), P(h))),
        SLOT("PolySetCoeffs", Poly, true, rvksPolyGFSetCoeffs_8u(w.msg(), 3, P(h))),
        SLOT("PolySetDegree", Poly, true, rvksPolyGFSetDegree_8u(3, P(h))),
        SLOT("PolyCopy source", Poly, false, rvksPolyGFCopy_8u(P(h), w.pr())),
        SLOT("PolyCopy destination", Poly, true, rvksPolyGFCopy_8u(w.pb(), P(h))),
        SLOT("PolyAdd a", Poly, false, rvksPolyGFAdd_8u(P(h), w.pb(), w.pr())),
        SLOT("PolyAdd b", Poly, false, rvksPolyGFAdd_8u(w.pa(), P(h), w.pr())),
        SLOT("PolyAdd result", Poly, true, rvksPolyGFAdd_8u(w.pa(), w.pb(), P(h))),
        SLOT("PolySub result", Poly, true, rvksPolyGFSub_8u(w.pa(), w.pb(), P(h))),
        SLOT("PolyMul a", Poly, false, rvksPolyGFMul_8u(P(h), w.pb(), w.pr())),
        SLOT("PolyMul b", Poly, false, rvksPolyGFMul_8u(w.pb(), P(h), w.pr())),
        SLOT("PolyMul result", Poly, true, rvksPolyGFMul_8u(w.pa(), w.pb(), P(h))),
        SLOT("PolyDiv dividend", Poly, false, rvksPolyGFDiv_8u(P(h), w.pb(), w.pr(), w.pSmall())),
        SLOT("PolyDiv divisor", Poly, false, rvksPolyGFDiv_8u(w.pa(), P(h), w.pr(), w.pSmall())),
        SLOT("PolyDiv quotient", Poly, true, rvksPolyGFDiv_8u(w.pa(), w.pb(), P(h), w.pSmall())),
        SLOT("PolyDiv remainder", Poly, true, rvksPolyGFDiv_8u(w.pa(), w.pb(), w.pr(), P(h))),
        SLOT("PolyMod dividend", Poly, false, rvksPolyGFMod_8u(P(h), w.pb(), w.pr())),
        SLOT("PolyMod divisor", Poly, false, rvksPolyGFMod_8u(w.pa(), P(h), w.pr())),
        SLOT("PolyMod remainder", Poly, true, rvksPolyGFMod_8u(w.pa(), w.pb(), P(h))),
        SLOT("PolyDerive source", Poly, false, rvksPolyGFDerive_8u(P(h), w.pr())),
        SLOT("PolyDerive result", Poly, true, rvksPolyGFDerive_8u(w.pa(), P(h))),
        SLOT("PolyShlC source", Poly, false, rvksPolyGFShlC_8u(P(h), 2, w.pr())),
        SLOT("PolyShlC result", Poly, true, rvksPolyGFShlC_8u(w.pb(), 2, P(h))),
        SLOT("PolyShrC source", Poly, false, rvksPolyGFShrC_8u(P(h), 1, w.pr())),
        SLOT("PolyShrC result", Poly, true, rvksPolyGFShrC_8u(w.pa(), 1, P(h))),
        SLOT("PolyValue", Poly, false, rvksPolyGFValue_8u(P(h), 3, w.outByte())),
        SLOT("PolyGCD a", Poly, false, rvksPolyGFGCD_8u(P(h), w.pb(), w.pr())),
        SLOT("PolyGCD b", Poly, false, rvksPolyGFGCD_8u(w.pa(), P(h), w.pr())),
        SLOT("PolyGCD result", Poly, true, rvksPolyGFGCD_8u(w.pa(), w.pb(), P(h))),
        SLOT("PolyRoots", Poly, false, rvksPolyGFRoots_8u(P(h), w.roots(), w.outInt())),
        SLOT("PolyIrreducible", Poly, false, rvksPolyGFIrreducible_8u(P(h), w.outInt())),
        SLOT("PolyPrimitive", Poly, false, rvksPolyGFPrimitive_8u(P(h), 0, w.outInt())),
        SLOT("RSEncodeGetBufferSize", Encoder, false,
             rvksRSEncodeGetBufferSize_8u(static_cast<const RSEncodeContext*>(h), w.outInt())),
        SLOT("RSEncode", Encoder, false, rvksRSEncode_8u(w.msg(), w.cw(), static_cast<const RSEncodeContext*>(h), w.work())),
        SLOT("RSDecodeBMGetBufferSize", Decoder, false,
             rvksRSDecodeBMGetBufferSize_8u(static_cast<const RSDecodeContext*>(h), w.outInt())),
        SLOT("RSDecodeEEGetBufferSize", Decoder, false,
             rvksRSDecodeEEGetBufferSize_8u(static_cast<const RSDecodeContext*>(h), w.outInt())),
        SLOT("RSDecodeBM", Decoder, false,
             rvksRSDecodeBM_8u(w.erasOk(), 2, w.cw(), static_cast<const RSDecodeContext*>(h), w.work())),
        SLOT("RSDecodeEE", Decoder, false,
             rvksRSDecodeEE_8u(w.erasOk(), 2, w.cw(), static_cast<const RSDecodeContext*>(h), w.work())),
    };
}

std::string describe(const Slot& s) { return std::string(s.name); }

TEST(HostileRecords, NeverInitialisedBlocksAreRefusedByTheTagAlone)
{
    for (const Slot& slot : slots()) {
        SCOPED_TRACE(describe(slot));
        // Patterns a fresh allocation may hold, and the other kinds' tags.
        std::vector<uint32_t> patterns = {0x00000000u, 0xFFFFFFFFu, 0xA5A5A5A5u, 0x434D416Du, 0x434D4172u};
        for (uint32_t t : kTags)
            if (t != kTags[static_cast<int>(slot.kind)]) patterns.push_back(t);
        for (uint32_t pattern : patterns) {
            World w;
            const auto before = w.snapshot();
            // Exactly four bytes on the heap: a read of any field behind the
            // tag is outside the block.
            auto block = std::make_unique<uint32_t>(pattern);
            EXPECT_EQ(slot.call(w, block.get()), StatusContextMismatch) << std::hex << pattern;
            EXPECT_EQ(*block, pattern);
            EXPECT_TRUE(w.snapshot() == before);
        }
    }
}

TEST(HostileRecords, RecordsOfAnotherKindAreRefused)
{
    for (const Slot& slot : slots())
        for (Kind other : {Kind::Field, Kind::Poly, Kind::Encoder, Kind::Decoder}) {
            if (other == slot.kind) continue;
            SCOPED_TRACE(describe(slot) + " given kind " + std::to_string(static_cast<int>(other)));
            World w;
            // A separate, valid record of the other kind.
            rvktest::FieldBlock f = rvktest::FieldBlock::standard(4, 0x13);
            GuardedBytes rec(2048, 0);
            switch (other) {
            case Kind::Field: ASSERT_EQ(rvksGFInit_8u(4, std::array<uint8_t, 5>{1, 1, 0, 0, 1}.data(), rec.as<GFContext>()), StatusOk); break;
            case Kind::Poly: ASSERT_EQ(rvksPolyGFInit_8u(f.ctx(), 30, rec.as<PolyGF>()), StatusOk); break;
            case Kind::Encoder: ASSERT_EQ(rvksRSEncodeInit_8u(15, 11, f.ctx(), 2, rec.as<RSEncodeContext>()), StatusOk); break;
            case Kind::Decoder: ASSERT_EQ(rvksRSDecodeInit_8u(15, 11, f.ctx(), 2, rec.as<RSDecodeContext>()), StatusOk); break;
            }
            const auto before = w.snapshot();
            const Bytes recBefore = rec.snapshot();
            EXPECT_EQ(slot.call(w, rec.data()), StatusContextMismatch);
            EXPECT_TRUE(w.snapshot() == before);
            EXPECT_TRUE(rec.snapshot() == recBefore);
        }
}

// ---- overwritten after initialisation --------------------------------------

bool documentedStatus(Status s)
{
    switch (s) {
    case StatusOk:
    case StatusMemoryError:
    case StatusBadArgument:
    case StatusUncorrectable:
    case StatusOutOfRange:
    case StatusDivideByZero:
    case StatusCapacityError:
    case StatusNegativeShift: return true;
    default: return false;
    }
}

// A valid record of the slot's kind in a block of exactly its size, then
// overwritten (tag kept) by `overwrite`.
struct Victim {
    std::unique_ptr<GuardedBytes> block;
    std::unique_ptr<rvktest::FieldBlock> field; // the field it refers to
};

Victim makeVictim(Kind kind, World& w)
{
    Victim v;
    switch (kind) {
    case Kind::Field: {
        v.block = std::make_unique<GuardedBytes>(540, 0);
        const uint8_t c[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1};
        EXPECT_EQ(rvksGFInit_8u(8, c, v.block->as<GFContext>()), StatusOk);
        break;
    }
    case Kind::Poly:
        v.block = std::make_unique<GuardedBytes>(29, 0);
        EXPECT_EQ(rvksPolyGFInit_8u(w.gf256(), 8, v.block->as<PolyGF>()), StatusOk);
        EXPECT_EQ(rvksPolyGFSetCoeffs_8u(w.msg(), 5, v.block->as<PolyGF>()), StatusOk);
        break;
    case Kind::Encoder:
        v.block = std::make_unique<GuardedBytes>(45, 0);
        EXPECT_EQ(rvksRSEncodeInit_8u(15, 11, w.gf256(), 2, v.block->as<RSEncodeContext>()), StatusOk);
        break;
    case Kind::Decoder:
        v.block = std::make_unique<GuardedBytes>(1174, 0);
        EXPECT_EQ(rvksRSDecodeInit_8u(15, 11, w.gf256(), 2, v.block->as<RSDecodeContext>()), StatusOk);
        break;
    }
    return v;
}

// Overwrites the contents that no reader can check: the tables of a field
// of 256 elements, a polynomial's coefficient slots (and the field it
// refers to, swapped for a smaller one), an encoder's generator
// coefficients, a decoder's tables (a decoder over a field of 256 elements
// takes the vector path).
void overwriteContents(Kind kind, GuardedBytes& b, World& w, std::mt19937& rng)
{
    uint8_t* p = b.data();
    auto scramble = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) p[i] = static_cast<uint8_t>(rng());
    };
    switch (kind) {
    case Kind::Field: scramble(28, 540); break;
    case Kind::Poly:
        scramble(20, 29);
        if (rng() % 2) rvkec::storeAt<const GFContext*>(p, rvkec::kPolyOffField, rng() % 2 ? w.gf16() : w.gf2());
        break;
    case Kind::Encoder: scramble(40, 45); break; // the generator's slots behind its own header
    case Kind::Decoder: { // the root table and, behind it, the vector path's point and root tables
        const rvkec::DecoderTables t = rvkec::decoderTables(b.as<RSDecodeContext>(), 15, 11);
        scramble(static_cast<size_t>(t.roots - p), b.size());
        break;
    }
    }
}

TEST(HostileRecords, OverwrittenContentsStayInsideTheCallersBlocks)
{
    const uint32_t seed = rvktest::testSeed() + 71;
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    for (const Slot& slot : slots())
        for (int trial = 0; trial < 8; ++trial) {
            SCOPED_TRACE(describe(slot) + " trial " + std::to_string(trial));
            World w;
            Victim v = makeVictim(slot.kind, w);
            overwriteContents(slot.kind, *v.block, w, rng);
            const auto before = w.snapshot();
            const Bytes victimBefore = v.block->snapshot();
            const Status s = slot.call(w, v.block->data());
            EXPECT_TRUE(documentedStatus(s)) << s;
            EXPECT_TRUE(v.block->guardsIntact());
            if (!slot.writes) {
                EXPECT_TRUE(v.block->snapshot() == victimBefore);
            }
            // Outside the victim only documented outputs may change, and no
            // canary anywhere.
            const auto after = w.snapshot();
            for (size_t i = 0; i < after.size(); ++i) {
                const std::string name = w.blockName(i);
                const bool output = name == "out byte" || name == "out int" || name == "out pointers" ||
                                    name == "poly r" || name == "poly small" || name == "codeword" ||
                                    name == "work buffer" || name == "roots" || name == "uninitialised block";
                if (!output) {
                    EXPECT_TRUE(after[i] == before[i]) << name;
                }
            }
            EXPECT_TRUE(w.guardsIntact());
        }
}

} // namespace

// ---- what a tagged record can still do -------------------------------------
//
// Header fields that bound how far a call reads or writes are checked by the
// record readers (m in 1 .. 8 and q = 2^m for a field; 0 <= degree < capacity
// for a polynomial; 2 <= n < q, 1 <= k < n and a generator that matches n - k
// for the codecs): each case below overwrites one of them in a record that
// lies in a block of exactly its size, and the call is refused as a record of
// the wrong kind, with nothing written. The one limit left: overwritten
// logarithms in the tables of a field of fewer than 256 elements can still
// lead a table product outside the record; SmallFieldLogTableOverwritten...
// below shows how far.

namespace {

struct Gf16 {
    GuardedBytes block{60, 0};
    Gf16()
    {
        const uint8_t c[5] = {1, 1, 0, 0, 1};
        EXPECT_EQ(rvksGFInit_8u(4, c, block.as<GFContext>()), StatusOk);
    }
};

TEST(HostileRecordsLimits, FieldOrderOverwrittenIsRefused)
{
    Gf16 f;
    auto exact = std::make_unique<uint8_t[]>(60);
    std::copy(f.block.data(), f.block.data() + 60, exact.get());
    rvkec::storeAt<uint32_t>(exact.get(), rvkec::kFieldOffQ, 256); // q no longer 2^m
    uint8_t r = 0x3C;
    EXPECT_EQ(rvksGFMul_8u(200, 3, &r, reinterpret_cast<GFContext*>(exact.get())), StatusContextMismatch);
    EXPECT_EQ(r, 0x3C);
    rvkec::storeAt<uint32_t>(exact.get(), rvkec::kFieldOffQ, 16);
    rvkec::storeAt<int32_t>(exact.get(), rvkec::kFieldOffM, 9); // m outside 1 .. 8
    EXPECT_EQ(rvksGFMul_8u(2, 3, &r, reinterpret_cast<GFContext*>(exact.get())), StatusContextMismatch);
    EXPECT_EQ(r, 0x3C);
}

// The limit itself: a table product adds two logarithms of at most 255 each
// and reduces once by q - 1, so overwritten logarithms lead it at most
// 2 * 255 - (q - 1) bytes past the start of the exp table, and no further.
// The record lies at the start of a block that reaches exactly that far
// (its guards poisoned under AddressSanitizer), and the product is the byte
// found there.
TEST(HostileRecordsLimits, SmallFieldLogTableOverwrittenReadsAtMostTwoLogsPastTheExpTable)
{
    constexpr size_t kExp = 28, kFurthest = 2 * 255 - 15;
    GuardedBytes block(kExp + kFurthest + 1, 0);
    for (size_t i = 0; i < block.size(); ++i) block.data()[i] = static_cast<uint8_t>(i * 7 + 1);
    const uint8_t c[5] = {1, 1, 0, 0, 1};
    ASSERT_EQ(rvksGFInit_8u(4, c, block.as<GFContext>()), StatusOk); // tables at +28 and +44, in place
    std::fill(block.data() + kExp + 16, block.data() + 60, 0xFF);      // every logarithm 255
    uint8_t r = 0;
    EXPECT_EQ(rvksGFMul_8u(3, 5, &r, block.as<GFContext>()), StatusOk);
    EXPECT_EQ(r, block.data()[kExp + kFurthest]);
    EXPECT_TRUE(block.guardsIntact());
}

TEST(HostileRecordsLimits, PolynomialDegreeOverwrittenIsRefused)
{
    Gf16 f;
    auto exact = std::make_unique<uint8_t[]>(25);
    ASSERT_EQ(rvksPolyGFInit_8u(f.block.as<GFContext>(), 4, reinterpret_cast<PolyGF*>(exact.get())), StatusOk);
    for (int degree : {1000, 5, -1}) { // capacity is 5
        rvkec::storeAt<int32_t>(exact.get(), rvkec::kPolyOffDegree, degree);
        uint8_t v = 0x3C;
        EXPECT_EQ(rvksPolyGFValue_8u(reinterpret_cast<PolyGF*>(exact.get()), 3, &v), StatusContextMismatch);
        EXPECT_EQ(v, 0x3C);
    }
}

TEST(HostileRecordsLimits, DecoderLengthsOverwrittenAreRefused)
{
    Gf16 f;
    auto exact = std::make_unique<uint8_t[]>(1174);
    auto* dec = reinterpret_cast<RSDecodeContext*>(exact.get());
    ASSERT_EQ(rvksRSDecodeInit_8u(15, 11, f.block.as<GFContext>(), 2, dec), StatusOk);
    auto cw = std::make_unique<uint8_t[]>(15);
    std::fill(cw.get(), cw.get() + 15, 0x3C);
    std::vector<uint8_t> work(4096);
    // n beyond the field (the codeword below has 15 bytes), n and k swapped, k = 0
    for (auto [n, k] : {std::pair{200, 11}, std::pair{11, 15}, std::pair{15, 0}}) {
        rvkec::storeAt<int32_t>(exact.get(), rvkec::kDecOffN, n);
        rvkec::storeAt<int32_t>(exact.get(), rvkec::kDecOffK, k);
        EXPECT_EQ(rvksRSDecodeBM_8u(nullptr, 0, cw.get(), dec, work.data()), StatusContextMismatch);
        EXPECT_EQ(rvksRSDecodeEE_8u(nullptr, 0, cw.get(), dec, work.data()), StatusContextMismatch);
        EXPECT_TRUE(std::all_of(cw.get(), cw.get() + 15, [](uint8_t b) { return b == 0x3C; }));
    }
}

TEST(HostileRecordsLimits, EncoderLengthsOverwrittenAreRefused)
{
    Gf16 f;
    auto exact = std::make_unique<uint8_t[]>(45);
    auto* enc = reinterpret_cast<RSEncodeContext*>(exact.get());
    ASSERT_EQ(rvksRSEncodeInit_8u(15, 11, f.block.as<GFContext>(), 2, enc), StatusOk);
    rvkec::storeAt<int32_t>(exact.get(), rvkec::kEncoderOffK, 1); // the generator still has degree 4
    std::vector<uint8_t> msg(11, 1), cw(15, 0x3C), work(4096);
    EXPECT_EQ(rvksRSEncode_8u(msg.data(), cw.data(), enc, work.data()), StatusContextMismatch);
    rvkec::storeAt<int32_t>(exact.get(), rvkec::kEncoderOffK, 11);
    rvkec::storeAt<int32_t>(exact.get(), rvkec::kEncoderOffN, 200); // beyond the field
    EXPECT_EQ(rvksRSEncode_8u(msg.data(), cw.data(), enc, work.data()), StatusContextMismatch);
    EXPECT_EQ(cw, std::vector<uint8_t>(15, 0x3C));
}

} // namespace
