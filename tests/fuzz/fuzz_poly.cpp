// SPDX-License-Identifier: MIT
// Fuzzes the polynomial family: a byte stream drives a sequence of exports
// on six blocks over fields of several sizes.
//
// Input: six slot descriptors, then records led by an operation byte. A
// slot is a polynomial record (field, maximum degree 0 .. 47, in a block of
// exactly the reported size), a block that was never initialised, a field
// record (the wrong kind) or a polynomial record whose tag was overwritten
// after initialisation. Each operation picks its record arguments among the
// slots (a seventh choice is the null pointer), so results alias inputs
// whenever the contract allows it, and reads its scalars from the input.
// Coefficients are raw bytes: they may lie outside the field.
//
// Properties: the status is the first failing documented check (pointers,
// tags, ranges, room) or StatusOk; a failing call changes no block and no
// out-value; a successful one changes only its destinations, never a byte in
// front of or behind any block, and its result agrees with slow arithmetic
// that uses no table (sums, products, quotients and remainders, derivative,
// shifts, values, GCDs, roots, and the two tests wherever a brute-force
// answer is cheap). The two tests sometimes run with the k-th working block
// refused, and no working block outlives a call.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fault_injection.h"
#include "rvkec.h"
#include "support/fuzz_input.h"
#include "support/guarded_bytes.h"
#include "support/slow_code.h"

using rvktest::GuardedBytes;
using Input = rvktest::FuzzInput;

namespace {

using Coeffs = std::vector<uint8_t>; // lowest degree first

// ---- fields -----------------------------------------------------------------

struct FieldDef {
    int m;
    uint32_t poly;
};
constexpr FieldDef kFields[] = {{1, 0x3}, {2, 0x7}, {3, 0xB}, {4, 0x13}, {4, 0x1F}, {8, 0x11D}, {8, 0x11B}};
constexpr int kFieldCount = sizeof kFields / sizeof kFields[0];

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
    const GFContext* ctx(int i) { return blocks[static_cast<size_t>(i)].as<GFContext>(); }
    int indexOf(const GFContext* f)
    {
        for (int i = 0; i < kFieldCount; ++i)
            if (ctx(i) == f) return i;
        return -1;
    }
};

Fields& fields()
{
    static Fields f; // built once, read-only afterwards
    return f;
}

// ---- slow arithmetic in one field -------------------------------------------

struct Slow {
    int m;
    uint32_t poly;
    unsigned q() const { return 1u << m; }
    uint8_t mul(uint8_t a, uint8_t b) const { return rvktest::slowMul(a, b, poly, m); }
    uint8_t inv(uint8_t a) const
    {
        for (unsigned x = 1; x < q(); ++x)
            if (mul(a, static_cast<uint8_t>(x)) == 1) return static_cast<uint8_t>(x);
        return 0;
    }
};

Coeffs trim(Coeffs c)
{
    while (c.size() > 1 && c.back() == 0) c.pop_back();
    if (c.empty()) c.push_back(0);
    return c;
}
bool isZero(const Coeffs& c) { return trim(c) == Coeffs{0}; }
int trueDegree(const Coeffs& c) { return static_cast<int>(trim(c).size()) - 1; }

Coeffs add(const Coeffs& a, const Coeffs& b)
{
    Coeffs r(std::max(a.size(), b.size()), 0);
    for (size_t i = 0; i < a.size(); ++i) r[i] ^= a[i];
    for (size_t i = 0; i < b.size(); ++i) r[i] ^= b[i];
    return trim(r);
}

Coeffs mul(const Slow& f, const Coeffs& a, const Coeffs& b)
{
    Coeffs r(a.size() + b.size() - 1, 0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) r[i + j] ^= f.mul(a[i], b[j]);
    return trim(r);
}

// a mod b for b != 0, at b's true degree.
Coeffs mod(const Slow& f, Coeffs a, Coeffs b)
{
    b = trim(b);
    a = trim(a);
    const int db = static_cast<int>(b.size()) - 1;
    const uint8_t lead = f.inv(b.back());
    for (int i = static_cast<int>(a.size()) - 1; i >= db; --i) {
        const uint8_t t = f.mul(a[static_cast<size_t>(i)], lead);
        if (t == 0) continue;
        for (int j = 0; j <= db; ++j) a[static_cast<size_t>(i - db + j)] ^= f.mul(t, b[static_cast<size_t>(j)]);
    }
    if (db == 0) return Coeffs{0};
    a.resize(static_cast<size_t>(db));
    return trim(a);
}

Coeffs gcd(const Slow& f, Coeffs a, Coeffs b)
{
    a = trim(a);
    b = trim(b);
    while (!isZero(b)) {
        Coeffs r = mod(f, a, b);
        a = b;
        b = r;
    }
    return a;
}

uint8_t eval(const Slow& f, const Coeffs& c, uint8_t x)
{
    uint8_t v = 0;
    for (size_t i = c.size(); i-- > 0;) v = f.mul(v, x) ^ c[i];
    return v;
}

// The multiplicative order of x modulo a binary polynomial of degree n
// (bit mask), n <= 16, p irreducible.
uint32_t orderOfX(uint32_t p, int n)
{
    uint32_t v = 2 % p, e = 1;
    auto times = [&](uint32_t a) {
        a <<= 1;
        if (a & (1u << n)) a ^= p;
        return a;
    };
    if (n == 1) v = 1; // x = 1 modulo x + 1
    while (v != 1) {
        v = times(v);
        ++e;
    }
    return e;
}

// ---- slots ------------------------------------------------------------------

enum class Kind { Poly, Uninitialised, FieldRecord, Overwritten };

struct Slot {
    Kind kind;
    int capacity = 0; // slots of the polynomial record
    GuardedBytes block;
    Slot(Kind k, size_t size, uint8_t fill) : kind(k), block(size, 0, fill) {}
    PolyGF* rec() { return block.as<PolyGF>(); }
};

constexpr int kSlots = 6;

struct State {
    std::vector<Slot> slots;

    bool valid(int i) const { return i < kSlots && slots[static_cast<size_t>(i)].kind == Kind::Poly; }
    PolyGF* rec(int i) { return i < kSlots ? slots[static_cast<size_t>(i)].rec() : nullptr; }

    struct View {
        Coeffs c; // 0 .. stored degree
        int degree;
        int field;
    };
    View view(int i)
    {
        uint8_t* c = nullptr;
        int d = -1;
        const GFContext* f = nullptr;
        require(rvksPolyGFGetRef_8u(&c, &d, &f, rec(i)) == StatusOk);
        require(d >= 0 && d < slots[static_cast<size_t>(i)].capacity);
        require(c == slots[static_cast<size_t>(i)].block.data() + 20);
        View v{Coeffs(c, c + d + 1), d, fields().indexOf(f)};
        require(v.field >= 0);
        return v;
    }
    std::vector<std::vector<uint8_t>> snapshot() const
    {
        std::vector<std::vector<uint8_t>> s;
        for (const Slot& slot : slots) s.push_back(slot.block.snapshot());
        return s;
    }
};

Slot makeSlot(Input& in)
{
    const uint8_t d = in.byte();
    const int field = (d >> 3) % kFieldCount;
    const int maxDegree = in.byte() % 48;
    int size = 0;
    require(rvksPolyGFGetSize_8u(maxDegree, &size) == StatusOk && size == maxDegree + 21);
    switch (d & 7) {
    case 5: { // never initialised: anything but a tag
        Slot s(Kind::Uninitialised, static_cast<size_t>(size), in.byte());
        s.block.data()[0] = static_cast<uint8_t>(s.block.data()[0] == 'o' ? 'p' : s.block.data()[0]);
        return s;
    }
    case 6: { // a field record where a polynomial is expected
        Slot s(Kind::FieldRecord, (2u << kFields[field].m) + 28, 0);
        uint8_t c[9] = {};
        for (int i = 0; i <= kFields[field].m; ++i) c[i] = static_cast<uint8_t>((kFields[field].poly >> i) & 1);
        require(rvksGFInit_8u(kFields[field].m, c, s.block.as<GFContext>()) == StatusOk);
        return s;
    }
    default: {
        Slot s(Kind::Poly, static_cast<size_t>(size), in.byte());
        require(rvksPolyGFInit_8u(fields().ctx(field), maxDegree, s.rec()) == StatusOk);
        s.capacity = maxDegree + 1;
        if ((d & 7) == 7) { // its tag overwritten afterwards
            s.kind = Kind::Overwritten;
            s.block.data()[1 + in.byte() % 3] ^= static_cast<uint8_t>(1 + in.byte() % 255);
        }
        return s;
    }
    }
}

// First failing pointer or tag check of the record arguments, in check order.
Status prefix(State& st, std::initializer_list<int> args)
{
    for (int a : args)
        if (a >= kSlots) return StatusNullPointer;
    for (int a : args)
        if (!st.valid(a)) return StatusContextMismatch;
    return StatusOk;
}

bool allBelow(const Coeffs& c, unsigned q)
{
    for (uint8_t b : c)
        if (b >= q) return false;
    return true;
}

// Runs one operation and checks it; an operation whose arguments would
// break an aliasing rule is skipped.
void runOp(State& st, Input& in)
{
    const uint8_t op = in.byte();
    int a = in.byte() % (kSlots + 1), b = in.byte() % (kSlots + 1), c = in.byte() % (kSlots + 1),
        d = in.byte() % (kSlots + 1);
    const auto before = st.snapshot();
    auto distinct = [](std::initializer_list<int> v) {
        for (auto i = v.begin(); i != v.end(); ++i)
            for (auto j = i + 1; j != v.end(); ++j)
                if (*i == *j && *i < kSlots) return false;
        return true;
    };
    // Inputs before the call, for the slow results.
    auto viewOr = [&](int i) { return st.valid(i) ? st.view(i) : State::View{Coeffs{0}, 0, 0}; };
    const State::View va = viewOr(a), vb = viewOr(b);
    const Slow fa{kFields[va.field].m, kFields[va.field].poly};
    std::vector<int> written; // slots that a successful call may change
    Status s = StatusOk, want = StatusOk;
    bool wantKnown = true; // some room checks are not predicted here
    uint8_t outByte = 0x77;
    int outInt = -12345;

    switch (op % 20) {
    case 0: { // SetCoeffs
        const int deg = (op & 0x80) ? in.int32() : in.byte() % 50;
        Coeffs coeffs(deg >= 0 && deg < 64 ? static_cast<size_t>(deg) + 1 : 1);
        for (auto& x : coeffs) x = in.byte();
        s = rvksPolyGFSetCoeffs_8u(coeffs.data(), deg, st.rec(a));
        want = prefix(st, {a});
        if (want == StatusOk && (deg < 0 || deg >= st.slots[static_cast<size_t>(a)].capacity)) want = StatusBadArgument;
        if (s == StatusOk) {
            const State::View r = st.view(a);
            require(r.degree == deg && r.c == coeffs && r.field == va.field);
        }
        written = {a};
        break;
    }
    case 1: { // SetDegree
        const int deg = (op & 0x80) ? in.int32() : in.byte() % 50;
        s = rvksPolyGFSetDegree_8u(deg, st.rec(a));
        want = prefix(st, {a});
        if (want == StatusOk && (deg < 0 || deg >= st.slots[static_cast<size_t>(a)].capacity)) want = StatusBadArgument;
        if (s == StatusOk) {
            const State::View r = st.view(a);
            require(r.degree == deg);
            for (int i = 0; i <= deg; ++i)
                require(r.c[static_cast<size_t>(i)] == (i <= va.degree ? va.c[static_cast<size_t>(i)] : 0));
        }
        written = {a};
        break;
    }
    case 2: { // Copy: destination checked first
        s = rvksPolyGFCopy_8u(st.rec(a), st.rec(b));
        want = prefix(st, {b, a});
        if (want == StatusOk && trueDegree(va.c) >= st.slots[static_cast<size_t>(b)].capacity) want = StatusCapacityError;
        if (s == StatusOk) {
            const State::View r = st.view(b);
            require(r.c == trim(va.c) && r.field == va.field);
        }
        written = {b};
        break;
    }
    case 3:
    case 4: { // Add, Sub
        s = (op % 20 == 3) ? rvksPolyGFAdd_8u(st.rec(a), st.rec(b), st.rec(c))
                           : rvksPolyGFSub_8u(st.rec(a), st.rec(b), st.rec(c));
        want = prefix(st, {c, a, b});
        if (want == StatusOk && std::max(va.degree, vb.degree) >= st.slots[static_cast<size_t>(c)].capacity)
            want = StatusCapacityError;
        if (s == StatusOk) require(st.view(c).c == add(va.c, vb.c));
        written = {c};
        break;
    }
    case 5: { // Mul: the result must differ from both inputs
        if (!distinct({a, c}) || !distinct({b, c})) return;
        s = rvksPolyGFMul_8u(st.rec(a), st.rec(b), st.rec(c));
        want = prefix(st, {c, a, b});
        if (want == StatusOk && (!allBelow(va.c, fa.q()) || !allBelow(vb.c, fa.q()))) want = StatusOutOfRange;
        if (want == StatusOk && va.degree + vb.degree >= st.slots[static_cast<size_t>(c)].capacity)
            want = StatusCapacityError;
        if (s == StatusOk) require(st.view(c).c == mul(fa, va.c, vb.c));
        written = {c};
        break;
    }
    case 6: { // Div: quotient and remainder distinct from each other and the inputs
        if (!distinct({a, c, d}) || !distinct({b, c, d})) return;
        s = rvksPolyGFDiv_8u(st.rec(a), st.rec(b), st.rec(c), st.rec(d));
        want = prefix(st, {a, b, c, d});
        if (want == StatusOk && (!allBelow(va.c, fa.q()) || !allBelow(vb.c, fa.q()))) want = StatusOutOfRange;
        if (want == StatusOk) wantKnown = false; // room: Ok or StatusCapacityError
        if (s == StatusOk) {
            const Coeffs quot = st.view(c).c, rem = st.view(d).c;
            if (isZero(vb.c)) {
                require(isZero(quot) && isZero(rem));
            } else {
                require(add(mul(fa, quot, vb.c), rem) == trim(va.c));
                require(isZero(rem) || trueDegree(rem) < trueDegree(vb.c));
            }
        }
        written = {c, d};
        break;
    }
    case 7: { // Mod: remainder distinct from the inputs
        if (!distinct({a, c}) || !distinct({b, c})) return;
        s = rvksPolyGFMod_8u(st.rec(a), st.rec(b), st.rec(c));
        want = prefix(st, {c, a, b});
        if (want == StatusOk && (!allBelow(va.c, fa.q()) || !allBelow(vb.c, fa.q()))) want = StatusOutOfRange;
        if (want == StatusOk) wantKnown = false;
        if (s == StatusOk) require(trim(st.view(c).c) == (isZero(vb.c) ? Coeffs{0} : mod(fa, va.c, vb.c)));
        written = {c};
        break;
    }
    case 8: { // Derive: the result may be the source
        s = rvksPolyGFDerive_8u(st.rec(a), st.rec(c));
        want = prefix(st, {c, a});
        if (want == StatusOk) wantKnown = false;
        if (s == StatusOk) {
            Coeffs dv(va.c.size(), 0);
            for (size_t i = 1; i < va.c.size(); i += 2) dv[i - 1] = va.c[i];
            require(st.view(c).c == trim(dv));
        }
        written = {c};
        break;
    }
    case 9:
    case 10: { // ShlC, ShrC: the result may be the source
        const int shift = (op & 0x80) ? in.int32() : static_cast<int8_t>(in.byte()) % 60;
        const bool left = op % 20 == 9;
        s = left ? rvksPolyGFShlC_8u(st.rec(a), shift, st.rec(c)) : rvksPolyGFShrC_8u(st.rec(a), shift, st.rec(c));
        want = prefix(st, {c, a});
        if (want == StatusOk && shift < 0) want = StatusNegativeShift;
        if (want == StatusOk) wantKnown = false;
        if (s == StatusOk) {
            Coeffs r;
            if (left) {
                r.assign(static_cast<size_t>(shift), 0);
                r.insert(r.end(), va.c.begin(), va.c.end());
            } else {
                r = shift <= va.degree ? Coeffs(va.c.begin() + shift, va.c.end()) : Coeffs{0};
            }
            require(st.view(c).c == trim(r));
        }
        written = {c};
        break;
    }
    case 11: { // Value
        const uint8_t x = in.byte();
        s = rvksPolyGFValue_8u(st.rec(a), x, (op & 0x80) ? nullptr : &outByte);
        want = (op & 0x80) ? StatusNullPointer : prefix(st, {a});
        if (want == StatusOk && (x >= fa.q() || !allBelow(va.c, fa.q()))) want = StatusOutOfRange;
        if (s == StatusOk) require(outByte == eval(fa, va.c, x));
        break;
    }
    case 12: { // GCD: the result may be either input
        s = rvksPolyGFGCD_8u(st.rec(a), st.rec(b), st.rec(c));
        want = prefix(st, {a, b, c});
        if (want == StatusOk && (!allBelow(va.c, fa.q()) || !allBelow(vb.c, fa.q()))) want = StatusOutOfRange;
        if (want == StatusOk) wantKnown = false;
        if (s == StatusOk) {
            const State::View g = st.view(c);
            const Coeffs expect = gcd(fa, va.c, vb.c);
            require(g.field == va.field && trueDegree(g.c) == trueDegree(expect) && isZero(g.c) == isZero(expect));
            if (!isZero(g.c)) require(isZero(mod(fa, va.c, g.c)) && isZero(mod(fa, vb.c, g.c)));
        }
        written = {c};
        break;
    }
    case 13: { // Roots into exactly min(d, q - 1) bytes
        const size_t room = static_cast<size_t>(std::min<int>(va.degree, static_cast<int>(fa.q()) - 1));
        GuardedBytes roots(room, op & 15);
        const auto rootsBefore = roots.snapshot();
        s = rvksPolyGFRoots_8u(st.rec(a), roots.data(), &outInt);
        want = prefix(st, {a});
        if (want == StatusOk && !allBelow(va.c, fa.q())) want = StatusOutOfRange;
        require(roots.guardsIntact());
        if (s != StatusOk) {
            require(roots.snapshot() == rootsBefore && outInt == -12345);
        } else {
            std::vector<uint8_t> all;
            for (unsigned x = 1; x < fa.q(); ++x)
                if (eval(fa, va.c, static_cast<uint8_t>(x)) == 0) all.push_back(static_cast<uint8_t>(x));
            const size_t expect = std::min(all.size(), room);
            require(outInt == static_cast<int>(expect) && std::equal(all.begin(), all.begin() + static_cast<long>(expect), roots.data()));
        }
        break;
    }
    case 14:
    case 15: { // Irreducible, Primitive, sometimes with a working block refused
        const bool primitive = op % 20 == 15;
        const int known = (op & 0x40) ? 1 : ((op & 0x20) ? in.int32() : 0);
        if (va.degree > 40) return; // keeps a run short
        if (op & 0x80) rvkcore::testing::failRequest(1 + in.byte() % 6);
        s = primitive ? rvksPolyGFPrimitive_8u(st.rec(a), known, &outInt) : rvksPolyGFIrreducible_8u(st.rec(a), &outInt);
        const long live = rvkcore::testing::liveBlocks();
        rvkcore::testing::reset();
        require(live == 0);
        want = prefix(st, {a});
        if (want == StatusOk && !allBelow(va.c, fa.q())) want = StatusOutOfRange;
        if (want == StatusOk && primitive && va.degree > 32) want = StatusOutOfRange;
        if (want == StatusOk) wantKnown = false; // Ok, or StatusMemoryError when a block was refused
        if (s == StatusMemoryError) {
            require((op & 0x80) != 0);
            require(outInt == -12345 || (primitive && outInt == 1));
            outInt = -12345;
            break;
        }
        if (s != StatusOk) break;
        require(outInt == 0 || outInt == 1);
        const int n = va.degree;
        const bool monicish = va.c[static_cast<size_t>(n)] != 0;
        bool binary = va.field == 0;
        uint32_t mask = 0;
        for (int i = 0; i <= n && binary; ++i) {
            binary = va.c[static_cast<size_t>(i)] <= 1;
            if (i < 32) mask |= static_cast<uint32_t>(va.c[static_cast<size_t>(i)]) << i;
        }
        if (!primitive) {
            if (n == 0 || (n == 1 && monicish)) require(outInt == 1);
            if ((n == 2 || n == 3) && monicish) {
                bool root = false;
                for (unsigned x = 0; x < fa.q(); ++x) root |= eval(fa, va.c, static_cast<uint8_t>(x)) == 0;
                require(outInt == (root ? 0 : 1));
            }
            if (binary && monicish && n >= 1 && n <= 16) require(outInt == (rvktest::slowIrreducible(mask, n) ? 1 : 0));
        } else if (binary && monicish && n >= 2 && n <= 16) {
            const bool irreducible = rvktest::slowIrreducible(mask, n);
            if (irreducible)
                require(outInt == (orderOfX(mask, n) == (1u << n) - 1 ? 1 : 0));
            else if (known != 1)
                require(outInt == 0);
        }
        outInt = -12345;
        break;
    }
    case 16: { // GetRef with any of its out-pointers null
        uint8_t* coeffs = nullptr;
        int degree = -1;
        const GFContext* field = nullptr;
        s = rvksPolyGFGetRef_8u((op & 0x20) ? nullptr : &coeffs, (op & 0x40) ? nullptr : &degree,
                                (op & 0x80) ? nullptr : &field, st.rec(a));
        want = prefix(st, {a});
        if (s == StatusOk) {
            if (!(op & 0x20)) require(coeffs == st.slots[static_cast<size_t>(a)].block.data() + 20);
            if (!(op & 0x40)) require(degree == va.degree);
            if (!(op & 0x80)) require(field == fields().ctx(va.field));
        } else {
            require(coeffs == nullptr && degree == -1 && field == nullptr);
        }
        break;
    }
    case 17: { // Init again, possibly over a wrong-kind record, never past the block
        if (a >= kSlots) return;
        Slot& slot = st.slots[static_cast<size_t>(a)];
        const int room = static_cast<int>(slot.block.size()) - 21;
        const int maxDegree = (op & 0x80) ? -1 - (in.byte() & 0x7F) : (room >= 0 ? in.byte() % (room + 1) : -1);
        // A slot as the field: anything but a field record, which gives a
        // field this harness does not know.
        const bool fieldIsSlot = (op & 0x40) != 0;
        if (fieldIsSlot && b < kSlots && st.slots[static_cast<size_t>(b)].kind == Kind::FieldRecord) return;
        const int fi = in.byte() % kFieldCount;
        const GFContext* field = fieldIsSlot ? reinterpret_cast<const GFContext*>(st.rec(b)) : fields().ctx(fi);
        if (room < 0 && maxDegree >= 0) return;
        s = rvksPolyGFInit_8u(field, maxDegree, slot.rec());
        if (field == nullptr)
            want = StatusNullPointer;
        else if (maxDegree < 0)
            want = StatusBadArgument;
        else if (fieldIsSlot && st.slots[static_cast<size_t>(b)].kind != Kind::FieldRecord)
            want = StatusContextMismatch;
        if (s == StatusOk) {
            slot.kind = Kind::Poly;
            slot.capacity = maxDegree + 1;
            const State::View r = st.view(a);
            require(r.degree == 0 && r.c == Coeffs{0});
        }
        written = {a};
        break;
    }
    default: { // the size query
        const int maxDegree = in.int32();
        s = rvksPolyGFGetSize_8u(maxDegree, (op & 0x80) ? nullptr : &outInt);
        want = (op & 0x80) ? StatusNullPointer : (maxDegree < 0 || maxDegree > 0x7FFFFFFF - 21 ? StatusBadArgument : StatusOk);
        if (s == StatusOk) require(outInt == maxDegree + 21);
        outInt = -12345;
        break;
    }
    }

    if (wantKnown || want != StatusOk)
        require(s == want);
    else
        require(s == StatusOk || s == StatusCapacityError || s == StatusMemoryError);
    for (const Slot& slot : st.slots) require(slot.block.guardsIntact());
    const auto after = st.snapshot();
    for (size_t i = 0; i < after.size(); ++i) {
        const bool mayChange = s == StatusOk && std::find(written.begin(), written.end(), static_cast<int>(i)) != written.end();
        if (!mayChange) require(after[i] == before[i]);
    }
    if (s != StatusOk) require(outByte == 0x77 && outInt == -12345);
    if (s == StatusOk)
        for (int i = 0; i < kSlots; ++i)
            if (st.valid(i)) (void)st.view(i); // degree within capacity
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    State st;
    for (int i = 0; i < kSlots; ++i) st.slots.push_back(makeSlot(in));
    rvkcore::testing::reset();
    for (int ops = 0; ops < 32 && !in.empty(); ++ops) runOp(st, in);
    return 0;
}
