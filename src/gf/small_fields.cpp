// SPDX-License-Identifier: MIT
// The static product tables of the fields of 4, 8 and 16 elements, one per
// irreducible polynomial of degree 2, 3 and 4, generated at compile time by
// bit-serial multiplication and checked there.
#include "gf/small_fields.h"

#include "gf/bitserial.h"

namespace rvkec {

namespace {

constexpr SmallField buildSmallField(uint32_t poly, int m)
{
    SmallField f{poly, m, {}, {}};
    const unsigned q = 1u << m;
    for (unsigned a = 0; a < q; ++a)
        for (unsigned b = 0; b < q; ++b) f.mul[16 * a + b] = bitSerialMul(a, b, poly, m);
    for (unsigned a = 1; a < q; ++a)
        for (unsigned b = 1; b < q; ++b)
            if (f.mul[16 * a + b] == 1) f.inv[a] = static_cast<uint8_t>(b);
    return f;
}

// Every irreducible binary polynomial of degree 2, 3 and 4.
constexpr SmallField kSmallFields[] = {
    buildSmallField(0x7, 2),  buildSmallField(0xB, 3),  buildSmallField(0xD, 3),
    buildSmallField(0x13, 4), buildSmallField(0x19, 4), buildSmallField(0x1F, 4),
};

// The tables form fields: commutative products, an inverse for every non-zero
// element, and x^m reduced by the polynomial.
constexpr bool consistent(const SmallField& f)
{
    const unsigned q = 1u << f.m;
    for (unsigned a = 0; a < q; ++a) {
        if (a != 0 && f.mul[16 * a + f.inv[a]] != 1) return false;
        for (unsigned b = 0; b < q; ++b)
            if (f.mul[16 * a + b] != f.mul[16 * b + a] || f.mul[16 * a + b] >= q) return false;
    }
    const unsigned top = 1u << (f.m - 1); // x^(m-1)
    return f.mul[16 * top + 2] == (f.poly & (q - 1));
}

constexpr bool allConsistent()
{
    for (const SmallField& f : kSmallFields)
        if (!consistent(f)) return false;
    return true;
}
static_assert(allConsistent());
static_assert(kSmallFields[3].mul[16 * 8 + 2] == 3 && kSmallFields[3].inv[2] == 9); // x^4 = x + 1 over 0x13

} // namespace

const SmallField* smallField(uint32_t poly, int m)
{
    for (const SmallField& f : kSmallFields)
        if (f.poly == poly && f.m == m) return &f;
    return nullptr;
}

} // namespace rvkec
