// SPDX-License-Identifier: MIT
// Records on 32-bit builds (32-bit Windows, 32-bit Linux): every field sits
// at its documented offset, the pointers included, so a block reads exactly
// as its table describes it:
//   GFContext  0 tag  4 m  8 q  12 field polynomial  16 alpha
//              20 exp pointer (-> +28)  24 log pointer (-> +28+q)
//   PolyGF     0 tag  4 capacity  8 degree  12 field pointer
//              16 coefficient pointer (-> +20)
// and the readers take the pointers from their slots (a record may point
// its coefficients elsewhere, as the library's own temporaries do). On
// 64-bit builds the pointer slots are derived from the block's address and
// these tests are skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/tags.h"
#include "gf/field.h"
#include "poly/poly_record.h"
#include "support/test_support.h"

using rvktest::FieldBlock;

namespace {

// A 32-bit word of a block at a byte offset, read as raw bytes.
uint32_t word(const void* block, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(block) + offset, sizeof v);
    return v;
}

void putWord(void* block, size_t offset, uint32_t v)
{
    std::memcpy(static_cast<unsigned char*>(block) + offset, &v, sizeof v);
}

// The address of p as the 32-bit value that a pointer slot holds.
uint32_t addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

const unsigned char* bytesOf(const void* p) { return static_cast<const unsigned char*>(p); }

class Record32 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!rvkec::kPointersFit) GTEST_SKIP() << "64-bit build: pointer slots are derived from the block's address";
    }
};

struct FieldCase {
    int m;
    uint32_t poly;
    uint8_t alpha;
};
const FieldCase kFields[] = {{1, 0x3, 2}, {2, 0x7, 2}, {4, 0x1F, 3}, {7, 0x89, 2}, {8, 0x11D, 2}, {8, 0x11B, 3}};

// Expected header of a field record laid out at block.
void expectFieldHeader(const void* block, int m, uint32_t poly, uint8_t alpha)
{
    const uint32_t q = 1u << m;
    EXPECT_EQ(std::memcmp(block, "nAMC", 4), 0);
    EXPECT_EQ(word(block, 4), static_cast<uint32_t>(m));
    EXPECT_EQ(word(block, 8), q);
    EXPECT_EQ(word(block, 12), poly);
    EXPECT_EQ(bytesOf(block)[16], alpha);
    EXPECT_EQ(word(block, 20), addr(bytesOf(block) + 28)) << "exp pointer";
    EXPECT_EQ(word(block, 24), addr(bytesOf(block) + 28 + q)) << "log pointer";
    // The tables the pointers name: exp[0] = 1, exp[q-1] = 1, log[0] = 255.
    EXPECT_EQ(bytesOf(block)[28], 1);
    EXPECT_EQ(bytesOf(block)[28 + q - 1], 1);
    EXPECT_EQ(bytesOf(block)[28 + q], 255);
}

TEST_F(Record32, FieldHeaderHoldsEveryFieldAtItsOffset)
{
    for (const FieldCase& fc : kFields) {
        SCOPED_TRACE(fc.poly);
        FieldBlock fb(fc.m, fc.poly, fc.alpha);
        expectFieldHeader(fb.ctx(), fc.m, fc.poly, fc.alpha);
    }
    // The library's static binary field is laid out the same way.
    expectFieldHeader(rvkec::binaryField(), 1, 0x3, 2);
}

TEST_F(Record32, FieldConstructionLaysTheHeaderOut)
{
    int size = 0;
    ASSERT_EQ(rvksGFGetSize_8u(8, &size), StatusOk);
    std::vector<uint8_t> block(static_cast<size_t>(size) + 1, 0xEE);
    const uint8_t bits[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1}; // 0x11D
    const Status s = rvksGFInit_8u(8, bits, reinterpret_cast<GFContext*>(block.data()));
    ASSERT_EQ(s, StatusOk);
    expectFieldHeader(block.data(), 8, 0x11D, 2);
    EXPECT_EQ(block[static_cast<size_t>(size)], 0xEE) << "written past the reported size";
}

TEST_F(Record32, FieldReaderFollowsTheTablePointers)
{
    // A header whose pointers name the tables of another record: the view
    // takes them from the slots, not from the block's address.
    FieldBlock tables(8, 0x11D, 2);
    std::vector<uint8_t> header(28);
    std::memcpy(header.data(), tables.ctx(), 28);
    const rvkec::Field f = rvkec::fieldView(reinterpret_cast<const GFContext*>(header.data()));
    EXPECT_EQ(f.exp, bytesOf(tables.ctx()) + 28);
    EXPECT_EQ(f.log, bytesOf(tables.ctx()) + 28 + 256);
    EXPECT_EQ(f.m, 8);
    EXPECT_EQ(f.q, 256u);
    EXPECT_EQ(f.poly, 0x11Du);
    EXPECT_EQ(f.alpha, 2);
}

// Expected header of a polynomial record at block.
void expectPolyHeader(const void* block, int capacity, int degree, const GFContext* field)
{
    EXPECT_EQ(std::memcmp(block, "oAMC", 4), 0);
    EXPECT_EQ(word(block, 4), static_cast<uint32_t>(capacity));
    EXPECT_EQ(word(block, 8), static_cast<uint32_t>(degree));
    EXPECT_EQ(word(block, 12), addr(field)) << "field pointer";
    EXPECT_EQ(word(block, 16), addr(bytesOf(block) + 20)) << "coefficient pointer";
}

TEST_F(Record32, PolyHeaderHoldsEveryFieldAtItsOffset)
{
    FieldBlock f16(4, 0x13, 2);
    FieldBlock f256(8, 0x11D, 2);
    for (int maxDegree : {0, 1, 5, 254}) {
        SCOPED_TRACE(maxDegree);
        std::vector<uint8_t> block(static_cast<size_t>(rvkec::polyRecordSize(maxDegree)), 0x77);
        auto* rec = reinterpret_cast<PolyGF*>(block.data());
        rvkec::layoutPoly(rec, f16.ctx(), maxDegree);
        expectPolyHeader(block.data(), maxDegree + 1, 0, f16.ctx());
        EXPECT_EQ(block[20], 0) << "c[0] of the zero polynomial";
        // The writer of degree and field keeps every other field in place.
        rvkec::storePolyState(rec, maxDegree, f256.ctx());
        expectPolyHeader(block.data(), maxDegree + 1, maxDegree, f256.ctx());
    }
}

TEST_F(Record32, PolyInitialiserLaysTheHeaderOut)
{
    FieldBlock f256(8, 0x11D, 2);
    int size = 0;
    const Status sizeStatus = rvksPolyGFGetSize_8u(9, &size);
    ASSERT_EQ(sizeStatus, StatusOk);
    ASSERT_EQ(size, 30);
    std::vector<uint8_t> block(static_cast<size_t>(size) + 1, 0xEE);
    ASSERT_EQ(rvksPolyGFInit_8u(f256.ctx(), 9, reinterpret_cast<PolyGF*>(block.data())), StatusOk);
    expectPolyHeader(block.data(), 10, 0, f256.ctx());
    EXPECT_EQ(block[20], 0);
    EXPECT_EQ(block[21], 0xEE) << "slots above c[0] are left as they were";
    EXPECT_EQ(block[30], 0xEE) << "written past the reported size";
}

TEST_F(Record32, PolyReaderFollowsTheCoefficientPointer)
{
    // A header whose coefficient pointer names storage outside the block,
    // as field construction's temporary polynomial does.
    FieldBlock f2(1, 0x3, 2);
    uint8_t outside[4] = {1, 1, 0, 1};
    std::vector<uint8_t> header(20);
    std::memcpy(header.data(), "oAMC", 4);
    putWord(header.data(), 4, 4);
    putWord(header.data(), 8, 3);
    putWord(header.data(), 12, addr(f2.ctx()));
    putWord(header.data(), 16, addr(outside));
    rvkec::Poly p{};
    ASSERT_TRUE(rvkec::readPoly(reinterpret_cast<const PolyGF*>(header.data()), &p));
    EXPECT_EQ(p.capacity, 4);
    EXPECT_EQ(p.degree, 3);
    EXPECT_EQ(p.field, f2.ctx());
    EXPECT_EQ(p.c, outside);
}

} // namespace
