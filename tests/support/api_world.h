// SPDX-License-Identifier: MIT
// A world of valid records and buffers for whole-API tests: three fields,
// polynomials, an encoder and a decoder context, messages, codewords, work
// buffers, erasure lists and out-values, each in a block of its own with
// canary bytes around it, so that one snapshot shows any byte that a call
// wrote anywhere.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "rvkec.h"
#include "support/guarded_bytes.h"

namespace rvktest {

using Bytes = std::vector<uint8_t>;

// Builds and owns a set of records and buffers that API tests can pass to calls, both valid ones
// and deliberately bad ones. The member initialisers allocate each block through add(), which also
// lists it for snapshot(), blockName() and guardsIntact(). The constructor body then fills the
// blocks through the exports, in order of dependence: fields, then polynomials and contexts, then
// codewords. Accessors return typed pointers into the blocks, so whatever a call writes stays
// visible to later calls on the same World.
class World {
public:
    World()
    {
        buildField(gf2_, 1, 0x3);
        buildField(gf16_, 4, 0x13);
        buildField(gf256_, 8, 0x11D);
        // Coefficients go lowest degree first, so these five bytes are a polynomial of degree 4 in
        // a record with room for degree 8.
        buildPoly(pa_, gf256(), 8, {1, 2, 3, 4, 5});
        buildPoly(pb_, gf256(), 8, {7, 0, 1});
        buildPoly(pr_, gf256(), 8, {9});
        buildPoly(p1_, gf256(), 0, {6});
        buildPoly(pHigh_, gf16(), 4, {1, 0x20, 3});
        buildPoly(pSmall_, gf16(), 4, {1, 2, 3});
        Bytes x40(41, 0);
        x40[0] = x40[40] = 1;
        buildPoly(p40_, gf2(), 40, x40);
        buildPoly(pIrr_, gf2(), 8, {1, 0, 1, 1, 1, 0, 0, 0, 1});
        // Both contexts take the same n, k, field and r, so the decoder works on the very code
        // that enc() produces.
        EXPECT_EQ(rvksRSEncodeInit_8u(15, 11, gf16(), 2, enc()), StatusOk);
        EXPECT_EQ(rvksRSDecodeInit_8u(15, 11, gf16(), 2, dec()), StatusOk);
        for (int i = 0; i < 11; ++i) msg_.data()[i] = static_cast<uint8_t>(i + 1);
        std::copy(msg_.data(), msg_.data() + 11, msgBad_.data());
        msgBad_.data()[4] = 0x10; // not an element of GF(16)
        EXPECT_EQ(rvksRSEncode_8u(msg(), cw(), enc(), work()), StatusOk);
        cw()[3] ^= 5; // one correctable error
        // The copy is taken after the error went in, so cwBad differs from cw only at byte 7.
        std::copy(cw(), cw() + 15, cwBad_.data());
        cwBad_.data()[7] = 0x20;
        findUncorrectable();
        // The encode above used this buffer as scratch. Refilling it gives the work bytes a known
        // value before a test starts.
        std::fill(work(), work() + work_.size(), 0x6B);
        const uint8_t field[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1};
        std::copy(field, field + 9, fieldPoly_.data());
        std::copy(field, field + 9, coefficient2_.data());
        coefficient2_.data()[3] = 2;
        std::copy(field, field + 9, reducible_.data());
        // Without x^4 four terms remain, and at x = 1 they sum to 0 over GF(2), so x + 1 divides
        // the polynomial.
        reducible_.data()[4] = 0;
        setInts(erasOk_, {1, 2});
        // Positions in a word of 15 bytes run from 0 to 14, so 15 is the first one outside.
        setInts(erasAtN_, {1, 2, 15});
        setInts(erasNegative_, {1, -1});
        // Five distinct positions are one more than the n - k = 4 parity bytes.
        setInts(erasFive_, {0, 1, 2, 3, 4});
    }
    // The block members are references into this object's own blocks, so a memberwise copy would
    // still point at the original.
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const GFContext* gf2() { return gf2_.as<GFContext>(); }
    const GFContext* gf16() { return gf16_.as<GFContext>(); }
    const GFContext* gf256() { return gf256_.as<GFContext>(); }
    GFContext* freshField() { return fresh_.as<GFContext>(); } // an uninitialised block
    // The four fresh accessors share one block: a record initialised through one of them
    // overwrites what another left there.
    PolyGF* freshPoly() { return fresh_.as<PolyGF>(); }
    RSEncodeContext* freshEnc() { return fresh_.as<RSEncodeContext>(); }
    RSDecodeContext* freshDec() { return fresh_.as<RSDecodeContext>(); }
    PolyGF* pa() { return pa_.as<PolyGF>(); }   // GF(256), room for degree 8, degree 4
    PolyGF* pb() { return pb_.as<PolyGF>(); }   // GF(256), room for degree 8, degree 2
    PolyGF* pr() { return pr_.as<PolyGF>(); }   // GF(256), room for degree 8, a destination
    PolyGF* p1() { return p1_.as<PolyGF>(); }   // GF(256), room for degree 0 only
    PolyGF* pHigh() { return pHigh_.as<PolyGF>(); } // GF(16), a coefficient 0x20
    PolyGF* pSmall() { return pSmall_.as<PolyGF>(); } // GF(16), 1 + 2x + 3x^2
    PolyGF* p40() { return p40_.as<PolyGF>(); } // GF(2), x^40 + 1
    PolyGF* pIrr() { return pIrr_.as<PolyGF>(); } // GF(2), x^8 + x^4 + x^3 + x^2 + 1
    RSEncodeContext* enc() { return enc_.as<RSEncodeContext>(); } // RS(15, 11) over GF(16), r = 2
    RSDecodeContext* dec() { return dec_.as<RSDecodeContext>(); }
    // Records of the wrong kind, for each expected kind.
    const GFContext* polyAsField() { return pa_.as<GFContext>(); }
    const PolyGF* fieldAsPoly() { return gf256_.as<PolyGF>(); }
    const RSEncodeContext* decAsEnc() { return dec_.as<RSEncodeContext>(); }
    const RSDecodeContext* encAsDec() { return enc_.as<RSDecodeContext>(); }

    uint8_t* msg() { return msg_.data(); }
    uint8_t* msgBad() { return msgBad_.data(); }
    uint8_t* cw() { return cw_.data(); }
    uint8_t* cwBad() { return cwBad_.data(); }
    uint8_t* cwUncorrectable() { return cwUnc_.data(); }
    uint8_t* work() { return work_.data(); }
    uint8_t* roots() { return roots_.data(); }
    const uint8_t* fieldPoly() { return fieldPoly_.data(); }
    const uint8_t* coefficient2() { return coefficient2_.data(); } // 0x11D with a byte 2
    const uint8_t* reducible() { return reducible_.data(); }       // x^8 + x^3 + x^2 + 1
    const int* erasOk() { return erasOk_.as<int>(); }
    const int* erasAtN() { return erasAtN_.as<int>(); }
    const int* erasNegative() { return erasNegative_.as<int>(); }
    const int* erasFive() { return erasFive_.as<int>(); }

    uint8_t* outByte() { return outByte_.data(); }
    int* outInt() { return outInt_.as<int>(); }
    uint8_t** outCoeffs() { return outPtrs_.as<uint8_t*>(); }
    // Takes the second pointer slot, next to the one outCoeffs() uses, so one call can receive
    // both values without overlap.
    const GFContext** outField() { return outPtrs_.as<const GFContext*>() + 1; }

    // Copies come in the order the blocks were added, so index i in two snapshots is the same
    // block and blockName(i) names it.
    std::vector<Bytes> snapshot() const
    {
        std::vector<Bytes> s;
        for (const GuardedBytes* b : all_) s.push_back(b->snapshot());
        return s;
    }
    const char* blockName(size_t i) const { return names_[i]; }
    bool guardsIntact() const
    {
        for (const GuardedBytes* b : all_)
            if (!b->guardsIntact()) return false;
        return true;
    }

private:
    // The returned reference stays valid as more blocks are added: growth of blocks_ moves the
    // owning pointers, not the GuardedBytes they own.
    GuardedBytes& add(const char* name, size_t size, uint8_t fill = GuardedBytes::kCanary)
    {
        blocks_.push_back(std::make_unique<GuardedBytes>(size, 0, fill));
        all_.push_back(blocks_.back().get());
        names_.push_back(name);
        return *blocks_.back();
    }
    // Spreads the bits of poly into one byte per coefficient, lowest first: 0x13 with m = 4
    // becomes 1, 1, 0, 0, 1. The array has room for m up to 8.
    void buildField(GuardedBytes& b, int m, uint32_t poly)
    {
        uint8_t c[9] = {};
        for (int i = 0; i <= m; ++i) c[i] = static_cast<uint8_t>((poly >> i) & 1);
        EXPECT_EQ(rvksGFInit_8u(m, c, b.as<GFContext>()), StatusOk);
    }
    // maxDegree sets the room, while the degree passed on is c.size() - 1, so c must not be empty.
    // {7, 0, 1} gives degree 2.
    void buildPoly(GuardedBytes& b, const GFContext* f, int maxDegree, const Bytes& c)
    {
        EXPECT_EQ(rvksPolyGFInit_8u(f, maxDegree, b.as<PolyGF>()), StatusOk);
        EXPECT_EQ(rvksPolyGFSetCoeffs_8u(c.data(), static_cast<int>(c.size()) - 1, b.as<PolyGF>()), StatusOk);
    }
    // The block must hold every value: {1, 2, 15} takes all 12 bytes of erasAtN_ with a four-byte
    // int.
    static void setInts(GuardedBytes& b, std::initializer_list<int> v)
    {
        int* p = b.as<int>();
        for (int x : v) *p++ = x;
    }
    // A word that both decoders refuse: four errors on a zero codeword,
    // moved along until neither decoder finds a codeword within reach.
    void findUncorrectable()
    {
        // The last error sits at shift + 4, so the largest shift, 10, reaches index 14, the end of
        // the word.
        for (int shift = 0; shift < 11; ++shift) {
            Bytes w(15, 0);
            w[static_cast<size_t>(shift)] = 1;
            w[static_cast<size_t>(shift + 1)] = 2;
            w[static_cast<size_t>(shift + 2)] = 3;
            w[static_cast<size_t>(shift + 4)] = 4;
            // Each decoder may change its word, so both get copies and w stays as built for
            // storing in cwUnc_.
            Bytes a = w, b = w;
            Bytes scratch(1024);
            // Four errors exceed the two that 4 parity bytes can correct, but a decoder may still
            // land on another codeword and report success. Such a shift is passed over, as both
            // must refuse.
            if (rvksRSDecodeBM_8u(nullptr, 0, a.data(), dec(), scratch.data()) == StatusUncorrectable &&
                rvksRSDecodeEE_8u(nullptr, 0, b.data(), dec(), scratch.data()) == StatusUncorrectable) {
                std::copy(w.begin(), w.end(), cwUnc_.data());
                return;
            }
        }
        ADD_FAILURE() << "no uncorrectable word found";
    }

    // These three vectors must stay declared before the block references: members are initialised
    // in declaration order, and add() pushes into all three.
    std::vector<std::unique_ptr<GuardedBytes>> blocks_;
    std::vector<const GuardedBytes*> all_;
    std::vector<const char*> names_;
    GuardedBytes& gf2_ = add("GF(2)", 32);
    // The field sizes follow 28 + 2q bytes: 32 for q = 2, 60 for q = 16 and 540 for q = 256.
    GuardedBytes& gf16_ = add("GF(16)", 60);
    GuardedBytes& gf256_ = add("GF(256)", 540);
    GuardedBytes& fresh_ = add("uninitialised block", 2048, 0x3C);
    // Polynomial blocks take 21 bytes plus the maximum degree: 29 for degree 8, 21 for degree 0,
    // 25 for degree 4 and 61 for degree 40. A changed maxDegree in the constructor needs a
    // matching size here.
    GuardedBytes& pa_ = add("poly a", 29);
    GuardedBytes& pb_ = add("poly b", 29);
    GuardedBytes& pr_ = add("poly r", 29);
    GuardedBytes& p1_ = add("poly 1", 21);
    GuardedBytes& pHigh_ = add("poly high", 25);
    GuardedBytes& pSmall_ = add("poly small", 25);
    GuardedBytes& p40_ = add("poly x^40+1", 61);
    GuardedBytes& pIrr_ = add("poly 0x11D", 29);
    GuardedBytes& enc_ = add("encoder", 45);
    GuardedBytes& dec_ = add("decoder", 1174);
    GuardedBytes& msg_ = add("message", 11);
    GuardedBytes& msgBad_ = add("message outside GF(16)", 11);
    GuardedBytes& cw_ = add("codeword", 15);
    GuardedBytes& cwBad_ = add("codeword outside GF(16)", 15);
    GuardedBytes& cwUnc_ = add("uncorrectable codeword", 15);
    GuardedBytes& work_ = add("work buffer", 1024);
    GuardedBytes& roots_ = add("roots", 256);
    GuardedBytes& fieldPoly_ = add("field polynomial bytes", 9);
    GuardedBytes& coefficient2_ = add("field polynomial with a 2", 9);
    GuardedBytes& reducible_ = add("reducible field polynomial", 9);
    GuardedBytes& erasOk_ = add("erasures 1, 2", 8);
    GuardedBytes& erasAtN_ = add("erasures 1, 2, n", 12);
    GuardedBytes& erasNegative_ = add("erasures 1, -1", 8);
    GuardedBytes& erasFive_ = add("five erasures", 20);
    GuardedBytes& outByte_ = add("out byte", 1);
    GuardedBytes& outInt_ = add("out int", 4);
    // Room for two pointers of 8 bytes, one for outCoeffs() and one for outField().
    GuardedBytes& outPtrs_ = add("out pointers", 16);
};

} // namespace rvktest
