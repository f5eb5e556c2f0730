// SPDX-License-Identifier: MIT
// The polynomial record: size, layout, access, setters and copy, with their
// check orders and the "a failing call writes nothing" rule.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

#include "gf/field.h"
#include "support/poly_support.h"

using rvktest::Coeffs;
using rvktest::FieldBlock;
using rvktest::PolyBlock;

namespace {

// The size is 20 header bytes plus one byte per coefficient slot, and degree n needs n + 1 slots:
// degree 0 gives 20 + 1 = 21 and degree 5 gives 20 + 6 = 26. The largest degree accepted is
// therefore INT_MAX - 21, whose size is exactly INT_MAX.
TEST(PolySize, ReportsHeaderAndSlots)
{
    struct Case {
        int maxDegree;
        Status status;
        int size;
    };
    const Case cases[] = {
        {0, StatusOk, 21},
        {5, StatusOk, 26},
        {INT_MAX - 21, StatusOk, INT_MAX},
        {-1, StatusBadArgument, 0},
        {INT_MIN, StatusBadArgument, 0},
        {INT_MAX - 20, StatusBadArgument, 0}, // the size would not fit an int
        {INT_MAX, StatusBadArgument, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxDegree);
        // 77 is no expected size, so finding it afterwards shows that a refused call left the
        // output alone.
        int size = 77;
        EXPECT_EQ(rvksPolyGFGetSize_8u(c.maxDegree, &size), c.status);
        EXPECT_EQ(size, c.status == StatusOk ? c.size : 77);
    }
    // Both arguments are wrong here; the null pointer is reported ahead of the negative degree.
    EXPECT_EQ(rvksPolyGFGetSize_8u(-1, nullptr), StatusNullPointer);
}

TEST(PolyInit, LaysOutTheZeroPolynomialAtDocumentedOffsets)
{
    FieldBlock gf(8, 0x11D, 2);
    // The 0xEE fill lets the loop over slots 1 to 5 tell bytes that init left alone from bytes it
    // cleared.
    PolyBlock p(gf.ctx(), 5, uint8_t{0xEE});
    const uint8_t* raw = p.bytes();
    EXPECT_EQ(std::memcmp(raw, "oAMC", 4), 0);
    int32_t capacity, degree;
    // Fields are read with memcpy because the record is packed: the field pointer sits at offset
    // 12, which is not a multiple of 8, so a direct 64-bit load could be misaligned.
    std::memcpy(&capacity, raw + 4, 4);
    std::memcpy(&degree, raw + 8, 4);
    // Capacity counts slots, not the highest degree: a maximum degree of 5 gives 6.
    EXPECT_EQ(capacity, 6);
    EXPECT_EQ(degree, 0);
    const GFContext* field;
    std::memcpy(&field, raw + 12, sizeof field);
    EXPECT_EQ(field, gf.ctx());
    // With 4-byte pointers the field pointer ends at offset 16 and a pointer to the slots fills
    // the last four header bytes. An 8-byte field pointer takes up offsets 12 to 19 by itself, so
    // there is nothing further to check.
    if (sizeof(void*) == 4) {
        uint8_t* slots;
        std::memcpy(&slots, raw + 16, sizeof slots);
        EXPECT_EQ(slots, raw + 20);
    }
    EXPECT_EQ(raw[20], 0);                       // c[0] = 0
    for (int i = 21; i < 26; ++i) EXPECT_EQ(raw[i], 0xEE); // other slots untouched
    EXPECT_TRUE(p.guardIntact());

    uint8_t* c = nullptr;
    int d = -1;
    const GFContext* f = nullptr;
    ASSERT_EQ(rvksPolyGFGetRef_8u(&c, &d, &f, p.rec()), StatusOk);
    EXPECT_EQ(c, raw + 20);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(f, gf.ctx());
    // The handed-out pointer is the record's own storage.
    c[0] = 7;
    EXPECT_EQ(p.coeffs(), Coeffs{7});
}

TEST(PolyInit, ChecksInOrderAndWritesNothingOnFailure)
{
    FieldBlock gf(4, 0x13, 2);
    PolyBlock other(gf.ctx(), 3);
    // A real polynomial record stands in for the field, so the tag can be read from valid memory
    // and simply does not match.
    const auto* notAField = reinterpret_cast<const GFContext*>(other.rec());
    struct Case {
        const char* what;
        const GFContext* field;
        int maxDegree;
        bool nullPoly;
        Status want;
    };
    // Rows with two faults pin the order: null pointers first, then the degree range, then the
    // field's tag.
    const Case cases[] = {
        {"null field", nullptr, 3, false, StatusNullPointer},
        {"null poly", gf.ctx(), 3, true, StatusNullPointer},
        {"null field before bad degree", nullptr, -1, false, StatusNullPointer},
        {"negative degree before the tag", notAField, -1, false, StatusBadArgument},
        {"degree too large before the tag", notAField, INT_MAX - 20, false, StatusBadArgument},
        {"wrong tag", notAField, 3, false, StatusContextMismatch},
        {"negative degree", gf.ctx(), -1, false, StatusBadArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole block is compared, so a header field written before a later check failed would
        // show up.
        std::vector<uint8_t> block(64, 0x33);
        auto* rec = reinterpret_cast<PolyGF*>(block.data());
        EXPECT_EQ(rvksPolyGFInit_8u(c.field, c.maxDegree, c.nullPoly ? nullptr : rec), c.want);
        EXPECT_EQ(block, std::vector<uint8_t>(64, 0x33));
    }
}

TEST(PolyGetRef, NullOutPointersArePassedOver)
{
    FieldBlock gf(4, 0x13, 2);
    PolyBlock p(gf.ctx(), 4, Coeffs{1, 2, 3});
    EXPECT_EQ(rvksPolyGFGetRef_8u(nullptr, nullptr, nullptr, p.rec()), StatusOk);
    int d = -1;
    EXPECT_EQ(rvksPolyGFGetRef_8u(nullptr, &d, nullptr, p.rec()), StatusOk);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(rvksPolyGFGetRef_8u(nullptr, &d, nullptr, nullptr), StatusNullPointer);
    // d still holds 2 from the call above; a fresh value shows that the tag is checked before any
    // output is written.
    d = 99;
    EXPECT_EQ(rvksPolyGFGetRef_8u(nullptr, &d, nullptr, reinterpret_cast<const PolyGF*>(gf.ctx())),
              StatusContextMismatch);
    EXPECT_EQ(d, 99);
}

TEST(PolySetters, KeepTheDegreeAsGivenAndStoreAnyByte)
{
    FieldBlock gf(4, 0x13, 2);
    PolyBlock p(gf.ctx(), 5);
    // Coefficients run from the constant term up, so this is 1 + 2x given at degree 3. The setter
    // reads degree + 1 = 4 bytes and keeps the two leading zeros; only the copy normalises.
    const uint8_t c1[] = {1, 2, 0, 0};
    ASSERT_EQ(rvksPolyGFSetCoeffs_8u(c1, 3, p.rec()), StatusOk);
    EXPECT_EQ(p.degree(), 3);
    EXPECT_EQ(p.coeffs(), (Coeffs{1, 2, 0, 0}));
    // Setters read no table: bytes outside GF(16) are stored as they are.
    const uint8_t wide[] = {200, 17, 255};
    ASSERT_EQ(rvksPolyGFSetCoeffs_8u(wide, 2, p.rec()), StatusOk);
    EXPECT_EQ(p.coeffs(), (Coeffs{200, 17, 255}));

    // Raising the degree zeroes the slots gained; lowering keeps the bytes.
    const uint8_t c2[] = {9, 8, 7, 6, 5, 4};
    ASSERT_EQ(rvksPolyGFSetCoeffs_8u(c2, 5, p.rec()), StatusOk);
    ASSERT_EQ(rvksPolyGFSetDegree_8u(2, p.rec()), StatusOk);
    EXPECT_EQ(p.coeffs(), (Coeffs{9, 8, 7}));
    // Slots 3 to 5 start at offset 20 + 3 and still hold 6, 5, 4 although the degree is now 2.
    // Raising the degree must clear them, or these old bytes would come back as coefficients.
    EXPECT_EQ(std::memcmp(p.bytes() + 20 + 3, "\x06\x05\x04", 3), 0);
    ASSERT_EQ(rvksPolyGFSetDegree_8u(5, p.rec()), StatusOk);
    EXPECT_EQ(p.coeffs(), (Coeffs{9, 8, 7, 0, 0, 0}));
    ASSERT_EQ(rvksPolyGFSetDegree_8u(5, p.rec()), StatusOk);
    EXPECT_EQ(p.degree(), 5);
    EXPECT_TRUE(p.guardIntact());
}

TEST(PolySetters, RefuseBadArgumentsAndWriteNothing)
{
    FieldBlock gf(4, 0x13, 2);
    PolyBlock p(gf.ctx(), 5, Coeffs{1, 2, 3});
    auto* notAPoly = reinterpret_cast<PolyGF*>(const_cast<GFContext*>(gf.ctx()));
    // Eight bytes cover even the refused degree 6, which would need seven.
    const uint8_t c[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    struct Case {
        const char* what;
        // The call is wrapped so that it runs inside the loop, after the snapshot has been taken.
        std::function<Status()> call;
        Status want;
    };
    // The record has 6 slots, so 5 is the highest degree it can hold and 6 is the first one
    // refused.
    const Case cases[] = {
        {"SetCoeffs null coeffs", [&] { return rvksPolyGFSetCoeffs_8u(nullptr, 1, p.rec()); }, StatusNullPointer},
        {"SetCoeffs null poly", [&] { return rvksPolyGFSetCoeffs_8u(c, 1, nullptr); }, StatusNullPointer},
        {"SetCoeffs tag", [&] { return rvksPolyGFSetCoeffs_8u(c, 1, notAPoly); }, StatusContextMismatch},
        {"SetCoeffs degree = capacity", [&] { return rvksPolyGFSetCoeffs_8u(c, 6, p.rec()); }, StatusBadArgument},
        {"SetCoeffs negative", [&] { return rvksPolyGFSetCoeffs_8u(c, -1, p.rec()); }, StatusBadArgument},
        {"SetDegree null", [&] { return rvksPolyGFSetDegree_8u(1, nullptr); }, StatusNullPointer},
        {"SetDegree tag", [&] { return rvksPolyGFSetDegree_8u(1, notAPoly); }, StatusContextMismatch},
        {"SetDegree = capacity", [&] { return rvksPolyGFSetDegree_8u(6, p.rec()); }, StatusBadArgument},
        {"SetDegree negative", [&] { return rvksPolyGFSetDegree_8u(-1, p.rec()); }, StatusBadArgument},
    };
    // One snapshot serves all the cases, since none of them may change the record.
    const auto before = p.snapshot();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.call(), k.want);
        EXPECT_EQ(p.snapshot(), before);
    }
}

TEST(PolyCopy, NormalisesAndTakesTheSourceField)
{
    FieldBlock gf16(4, 0x13, 2), gf256(8, 0x11D, 2);
    struct Case {
        Coeffs src;
        Coeffs want;
    };
    // Only leading zeros are dropped: {0, 0, 0, 9} keeps its low zeros, and an all-zero source
    // shrinks to the single coefficient 0 at degree 0.
    const Case cases[] = {
        {{1, 2, 0, 0}, {1, 2}},
        {{0, 0, 0, 0, 0}, {0}},
        {{5}, {5}},
        {{0, 0, 0, 9}, {0, 0, 0, 9}},
    };
    for (const Case& c : cases) {
        PolyBlock src(gf16.ctx(), 6, c.src);
        // The destination starts at degree 6 with another field, so a degree or field left over
        // from before the copy would be noticed.
        PolyBlock dst(gf256.ctx(), 6, Coeffs{3, 3, 3, 3, 3, 3, 3});
        ASSERT_EQ(rvksPolyGFCopy_8u(src.rec(), dst.rec()), StatusOk);
        EXPECT_EQ(dst.coeffs(), c.want);
        EXPECT_EQ(dst.field(), gf16.ctx());
        EXPECT_EQ(src.coeffs(), c.src); // the source keeps its stored degree
        // A copy onto itself normalises in place.
        ASSERT_EQ(rvksPolyGFCopy_8u(src.rec(), src.rec()), StatusOk);
        // For the first case the stored degree falls from 3 to 1, and {1, 2, 0, 0} now reads as
        // {1, 2}.
        EXPECT_EQ(src.coeffs(), c.want);
    }
}

// A destination needs d + 1 slots for the normalised degree d: exactly
// enough is accepted, one short is refused before anything is written.
TEST(PolyCopy, RefusesADestinationTooSmall)
{
    FieldBlock gf(8, 0x11D, 2);
    // The stored degree is 6 but the normalised one is 3, so four slots are enough. The first
    // destination has exactly four and the second has three.
    PolyBlock src(gf.ctx(), 9, Coeffs{1, 2, 3, 4, 0, 0, 0});
    PolyBlock fits(gf.ctx(), 3), tooSmall(gf.ctx(), 2);
    EXPECT_EQ(rvksPolyGFCopy_8u(src.rec(), fits.rec()), StatusOk);
    EXPECT_EQ(fits.coeffs(), (Coeffs{1, 2, 3, 4}));
    const auto before = tooSmall.snapshot();
    EXPECT_EQ(rvksPolyGFCopy_8u(src.rec(), tooSmall.rec()), StatusCapacityError);
    EXPECT_EQ(tooSmall.snapshot(), before);
}

// The source is the first argument and the destination the second. A fault on either side gives
// the same status: null pointer for a null, context mismatch for a wrong tag.
TEST(PolyCopy, TakesTheDestinationFirst)
{
    FieldBlock gf(8, 0x11D, 2);
    PolyBlock p(gf.ctx(), 3);
    auto* notAPoly = reinterpret_cast<PolyGF*>(const_cast<GFContext*>(gf.ctx()));
    EXPECT_EQ(rvksPolyGFCopy_8u(p.rec(), nullptr), StatusNullPointer);
    EXPECT_EQ(rvksPolyGFCopy_8u(nullptr, p.rec()), StatusNullPointer);
    EXPECT_EQ(rvksPolyGFCopy_8u(notAPoly, p.rec()), StatusContextMismatch);
    EXPECT_EQ(rvksPolyGFCopy_8u(p.rec(), notAPoly), StatusContextMismatch);
    // A null destination outranks a wrong source tag.
    EXPECT_EQ(rvksPolyGFCopy_8u(notAPoly, nullptr), StatusNullPointer);
}

} // namespace
