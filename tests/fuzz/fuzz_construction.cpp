// SPDX-License-Identifier: MIT
// Fuzzes field construction and the irreducibility and primitivity tests on
// arbitrary coefficient bytes and degrees.
//
// Input: a mode byte (bit 0: m is a raw int, else a small signed byte;
// bit 1: the coefficient bytes are raw, else 0 or 1; bit 2: refuse one of
// the tests' working blocks; bit 3: null polynomial pointer; bit 4: null
// context pointer), m, nine coefficient bytes, the refused block's number;
// then records for the two tests: field, degree, coefficients, the
// known-irreducible argument and a refused block.
//
// rvksGFInit_8u must give exactly the documented status (null pointers,
// then m, then the last byte, then the others from the top, then
// irreducibility, found here by trial division; StatusMemoryError when a
// working block is refused) and read no byte past the m + 1 it was given.
// On failure the block is as it was; on success it holds m, q, the
// polynomial, the α that a brute-force order search picks (x when the
// polynomial is primitive, else the smallest generator) and its powers and
// logarithms, and nothing behind its reported size is written.
// The tests must answer 0 or 1 and agree with brute force where it is cheap:
// over GF(2) up to degree 16 (trial division, the order of x), over any field
// for degrees 2 and 3 (a root), over fields of at most 16 elements for
// degree 4 (a root or a quadratic factor). No working block outlives a call.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fault_injection.h"
#include "rvkec.h"
#include "support/fuzz_input.h"
#include "support/guarded_bytes.h"
#include "support/slow_code.h"

using rvktest::GuardedBytes;
using rvktest::slowMul;
using Input = rvktest::FuzzInput;
using Bytes = std::vector<uint8_t>;

namespace {

// Multiplicative order of g modulo poly (degree m, irreducible), g != 0.
unsigned orderOf(uint8_t g, uint32_t poly, int m)
{
    unsigned e = 1;
    for (uint8_t v = g; v != 1; v = slowMul(v, g, poly, m)) ++e;
    return e;
}

// The primitive element construction picks.
uint8_t expectedAlpha(uint32_t poly, int m)
{
    const unsigned q = 1u << m;
    if (m == 1) return 2;
    if (orderOf(2, poly, m) == q - 1) return 2;
    for (unsigned g = 2; g < q; ++g)
        if (orderOf(static_cast<uint8_t>(g), poly, m) == q - 1) return static_cast<uint8_t>(g);
    return 0;
}

void checkConstruction(Input& in)
{
    const uint8_t mode = in.byte();
    const int m = (mode & 1) ? in.int32() : static_cast<int8_t>(in.byte()) % 12;
    Bytes given(9);
    for (auto& b : given) b = (mode & 2) ? in.byte() : static_cast<uint8_t>(in.byte() & 1);
    const int refuse = 1 + in.byte() % 8;

    // Exactly m + 1 bytes where m is valid, one otherwise.
    const bool mValid = m >= 1 && m <= 8;
    Bytes coeffs(given.begin(), given.begin() + (mValid ? m + 1 : 1));
    const int q = mValid ? 1 << m : 256;
    GuardedBytes block(static_cast<size_t>(2 * q + 28), mode >> 5, 0xE7);
    const Bytes before = block.snapshot();

    Status want = StatusOk;
    bool wellFormed = false; // reaches the tests, which may run out of memory
    uint32_t mask = 0;
    if ((mode & 8) || (mode & 16)) {
        want = StatusNullPointer;
    } else if (!mValid) {
        want = StatusOutOfRange;
    } else {
        for (int i = 0; i <= m; ++i) mask |= static_cast<uint32_t>(coeffs[static_cast<size_t>(i)] & 1) << i;
        bool malformed = coeffs[static_cast<size_t>(m)] != 1;
        for (int i = 0; i < m; ++i) malformed |= coeffs[static_cast<size_t>(i)] >= 2;
        wellFormed = !malformed;
        if (malformed || !rvktest::slowIrreducible(mask, m)) want = StatusBadArgument;
    }

    if (mode & 4) rvkcore::testing::failRequest(refuse);
    const Status s = rvksGFInit_8u(m, (mode & 8) ? nullptr : coeffs.data(), (mode & 16) ? nullptr : block.as<GFContext>());
    const long live = rvkcore::testing::liveBlocks();
    rvkcore::testing::reset();
    require(live == 0);
    require(block.guardsIntact());
    if (s == StatusMemoryError) {
        require((mode & 4) && wellFormed);
    } else {
        require(s == want);
    }
    if (s != StatusOk) {
        require(block.snapshot() == before);
        return;
    }

    const uint8_t* b = block.data();
    auto word = [&](int off) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[off + i]) << (8 * i);
        return v;
    };
    const uint8_t alpha = expectedAlpha(mask, m);
    require(word(0) == 0x434D416Eu && word(4) == static_cast<uint32_t>(m) && word(8) == static_cast<uint32_t>(q) &&
            word(12) == mask && b[16] == alpha);
    const uint8_t* exp = b + 28;
    const uint8_t* log = exp + q;
    uint8_t v = 1;
    for (int i = 0; i + 1 < q; ++i) {
        require(exp[i] == v && log[v] == i);
        v = slowMul(v, alpha, mask, m);
    }
    require(exp[q - 1] == 1 && log[0] == 255);
}

// ---- the two tests ----------------------------------------------------------

struct FieldDef {
    int m;
    uint32_t poly;
};
constexpr FieldDef kFields[] = {{1, 0x3}, {2, 0x7}, {3, 0xB}, {4, 0x13}, {4, 0x1F}, {5, 0x25}, {8, 0x11D}, {8, 0x11B}};

struct Fields {
    std::vector<GuardedBytes> blocks;
    Fields()
    {
        for (const FieldDef& d : kFields) {
            blocks.emplace_back((2u << d.m) + 28, 0);
            uint8_t c[9] = {};
            for (int i = 0; i <= d.m; ++i) c[i] = static_cast<uint8_t>((d.poly >> i) & 1);
            require(rvksGFInit_8u(d.m, c, blocks.back().as<GFContext>()) == StatusOk);
        }
    }
};

const GFContext* field(int i)
{
    static Fields f; // built once, only read afterwards
    return f.blocks[static_cast<size_t>(i)].as<GFContext>();
}

uint8_t eval(const FieldDef& f, const Bytes& c, uint8_t x)
{
    uint8_t v = 0;
    for (size_t i = c.size(); i-- > 0;) v = slowMul(v, x, f.poly, f.m) ^ c[i];
    return v;
}

bool hasRoot(const FieldDef& f, const Bytes& c)
{
    for (unsigned x = 0; x < (1u << f.m); ++x)
        if (eval(f, c, static_cast<uint8_t>(x)) == 0) return true;
    return false;
}

// True when the quartic c (c[4] != 0) has a monic quadratic factor x^2 + sx + t.
bool hasQuadraticFactor(const FieldDef& f, const Bytes& c)
{
    const unsigned q = 1u << f.m;
    for (unsigned s = 0; s < q; ++s)
        for (unsigned t = 0; t < q; ++t) {
            Bytes r = c;
            for (int i = 4; i >= 2; --i) {
                const uint8_t lead = r[static_cast<size_t>(i)];
                r[static_cast<size_t>(i)] = 0;
                r[static_cast<size_t>(i - 1)] ^= slowMul(lead, static_cast<uint8_t>(s), f.poly, f.m);
                r[static_cast<size_t>(i - 2)] ^= slowMul(lead, static_cast<uint8_t>(t), f.poly, f.m);
            }
            if (r[0] == 0 && r[1] == 0) return true;
        }
    return false;
}

uint32_t orderOfX(uint32_t p, int n)
{
    uint32_t v = 2, e = 1;
    while (v != 1) {
        v <<= 1;
        if (v & (1u << n)) v ^= p;
        ++e;
    }
    return e;
}

void checkTests(Input& in)
{
    const uint8_t mode = in.byte();
    const int fi = mode % (sizeof kFields / sizeof kFields[0]);
    const FieldDef& fd = kFields[fi];
    const unsigned q = 1u << fd.m;
    const int degree = in.byte() % 41;
    Bytes c(static_cast<size_t>(degree) + 1);
    for (auto& x : c) x = (mode & 0x08) ? in.byte() : static_cast<uint8_t>(in.byte() & (q - 1));
    if (mode & 0x10) c.back() = 1;
    const int known = (mode & 0x20) ? 1 : ((mode & 0x40) ? in.int32() : 0);
    const int refuse = (mode & 0x80) ? 1 + in.byte() % 8 : 0;
    const bool primitive = in.byte() & 1;

    int size = 0;
    require(rvksPolyGFGetSize_8u(degree, &size) == StatusOk);
    GuardedBytes rec(static_cast<size_t>(size), mode & 7);
    require(rvksPolyGFInit_8u(field(fi), degree, rec.as<PolyGF>()) == StatusOk);
    require(rvksPolyGFSetCoeffs_8u(c.data(), degree, rec.as<PolyGF>()) == StatusOk);
    const Bytes before = rec.snapshot();

    int answer = -7;
    if (refuse) rvkcore::testing::failRequest(refuse);
    const Status s = primitive ? rvksPolyGFPrimitive_8u(rec.as<PolyGF>(), known, &answer)
                               : rvksPolyGFIrreducible_8u(rec.as<PolyGF>(), &answer);
    const long live = rvkcore::testing::liveBlocks();
    rvkcore::testing::reset();
    require(live == 0 && rec.snapshot() == before);

    bool inField = true;
    for (uint8_t x : c) inField &= x < q;
    if (!inField || (primitive && degree > 32)) {
        require(s == StatusOutOfRange && answer == -7);
        return;
    }
    if (s == StatusMemoryError) {
        require(refuse != 0 && (answer == -7 || (primitive && answer == 1)));
        return;
    }
    require(s == StatusOk && (answer == 0 || answer == 1));

    const bool lead = c.back() != 0;
    if (!lead || degree < 1) return;
    bool irreducible = false, decided = false;
    uint32_t mask = 0;
    bool binary = fd.m == 1;
    for (size_t i = 0; i < c.size() && i < 32 && binary; ++i) mask |= static_cast<uint32_t>(c[i]) << i;
    if (binary && degree <= 16) {
        irreducible = rvktest::slowIrreducible(mask, degree);
        decided = true;
    } else if (degree <= 3) {
        irreducible = degree == 1 || !hasRoot(fd, c);
        decided = true;
    } else if (degree == 4 && q <= 16) {
        irreducible = !hasRoot(fd, c) && !hasQuadraticFactor(fd, c);
        decided = true;
    }
    if (!decided) return;
    if (!primitive) {
        require(answer == (irreducible ? 1 : 0));
    } else if (binary) {
        if (irreducible)
            require(answer == (degree >= 2 && orderOfX(mask, degree) == (1u << degree) - 1 ? 1 : 0));
        else if (known != 1)
            require(answer == 0);
    } else if (!irreducible && known != 1) {
        require(answer == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    rvkcore::testing::reset();
    checkConstruction(in);
    for (int i = 0; i < 8 && !in.empty(); ++i) checkTests(in);
    return 0;
}
