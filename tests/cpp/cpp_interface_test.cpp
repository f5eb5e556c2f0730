// SPDX-License-Identifier: MIT
// The C++ interface (include/rvkec.hpp) on the shared library: every error
// path in both forms (the status of try_..., the Error of the throwing form,
// nothing written either way), the owners' moves, and the results against
// the C functions called directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "rvkec.hpp"

namespace {

using rvkec::Decoder;
using rvkec::Encoder;
using rvkec::Error;
using rvkec::Field;
using rvkec::Poly;
using rvkec::Status;

// Fixed at compile time: moving an owner cannot throw, so a standard container can relocate owners
// by moving them when it grows. An owner whose move might throw and which cannot be copied would
// lose the strong guarantee there.
static_assert(std::is_nothrow_move_constructible_v<Field> && std::is_nothrow_move_assignable_v<Field>);
static_assert(std::is_nothrow_move_constructible_v<Poly> && std::is_nothrow_move_assignable_v<Poly>);
static_assert(std::is_nothrow_move_constructible_v<Encoder> && std::is_nothrow_move_assignable_v<Encoder>);
static_assert(std::is_nothrow_move_constructible_v<Decoder> && std::is_nothrow_move_assignable_v<Decoder>);
// Copying has to stay impossible. The move test further down checks that an owner hands over its
// pointer, and that a polynomial keeps pointing at the field's record; an implicit copy would
// leave two owners of one record.
static_assert(!std::is_copy_constructible_v<Field> && !std::is_copy_assignable_v<Field>);
static_assert(!std::is_copy_constructible_v<Poly> && !std::is_copy_assignable_v<Poly>);
static_assert(!std::is_copy_constructible_v<Encoder> && !std::is_copy_assignable_v<Encoder>);
static_assert(!std::is_copy_constructible_v<Decoder> && !std::is_copy_assignable_v<Decoder>);

// A braced list does not convert to a span parameter, so this gives it a vector to view. The
// returned temporary lives until the end of the full expression, which covers the call it is
// passed to; a span of it must not be kept longer.
std::vector<uint8_t> bytes(std::initializer_list<uint8_t> b) { return b; }

// The class that the throwing forms throw for each failing status.
std::type_index errorClass(Status status)
{
    // The result is compared with the dynamic type of the caught exception, so a throw of the
    // plain base class for a status listed here fails the test. A status that gains a class of its
    // own needs a case here too.
    switch (status) {
    case StatusMemoryError: return typeid(rvkec::MemoryError);
    case StatusBadArgument: return typeid(rvkec::BadArgument);
    case StatusUncorrectable: return typeid(rvkec::Uncorrectable);
    case StatusOutOfRange: return typeid(rvkec::OutOfRange);
    case StatusNullPointer: return typeid(rvkec::NullPointer);
    case StatusDivideByZero: return typeid(rvkec::DivideByZero);
    case StatusCapacityError: return typeid(rvkec::CapacityError);
    case StatusContextMismatch: return typeid(rvkec::ContextMismatch);
    case StatusNegativeShift: return typeid(rvkec::NegativeShift);
    // Reached for a status without a class of its own, StatusOk included.
    default: return typeid(Error);
    }
}

// Everything a call could touch: two fields, polynomials (one over GF(16)
// with a coefficient that is no element of it), codecs over GF(256) and
// GF(16), buffers and out-values with recognisable contents.
struct World {
    // Members are initialised in the order they are declared, so the fields have to stay above the
    // polynomials and codecs that are constructed from them.
    Field gf{0x11D};
    // q is 16 here, so the elements are 0 to 15, and a byte such as 0x10 or 0xF0 gives the
    // out-of-range cases their input. Over GF(256) no byte could be out of range.
    Field gf16{0x13}; // x^4 + x + 1
    // Default-constructed and never initialised, as are empty, noEnc and noDec: these are the
    // owners without a record that the null-pointer cases use.
    Field none;
    Poly a{gf, {1, 2, 3}};          // 3x^2 + 2x + 1
    Poly b{gf, {5, 1}};             // x + 5
    Poly r{gf, 8};                  // room for any result below
    // Its maximum degree is 1, so it cannot take a, which has three coefficients, nor the product
    // a * b of degree 3. That makes it the target of the capacity cases.
    Poly one{gf, 1};                // two slots
    // Construction accepts the coefficient; the error is expected later, from the operations that
    // compute with it. If construction began to reject it, building a World would throw and all
    // the failure tests would go down with it.
    Poly bad16{gf16, {0x20, 1}};    // 0x20 is not below 16
    Poly big{gf, 40};               // degree 40, too large for the primitivity test
    Poly empty;
    // n - k is 32, so up to 16 wrong bytes can be repaired, or 32 erasures, or a mix where twice
    // the errors plus the erasures is at most 32.
    Encoder enc{255, 223, gf, 2};
    Encoder enc16{15, 11, gf16, 2};
    Encoder noEnc;
    Decoder dec{255, 223, gf, 2};
    Decoder dec16{15, 11, gf16, 2};
    Decoder noDec;
    std::vector<uint8_t> message = std::vector<uint8_t>(223, 0x42);
    std::vector<uint8_t> message16 = std::vector<uint8_t>(11, 0x0F);
    // 0xEE is not below 16, so the first 15 bytes also serve as a received word with non-elements
    // for the GF(16) decoder.
    std::vector<uint8_t> codeword = std::vector<uint8_t>(255, 0xEE);
    std::vector<uint8_t> word;      // a codeword of enc with 17 wrong bytes
    // The short-buffer cases cut this down to one byte less than the reported work size, so it
    // must hold at least that many bytes for both the encoder and the decoders.
    std::vector<uint8_t> work = std::vector<uint8_t>(1024, 0xCC);
    std::vector<uint8_t> buffer = std::vector<uint8_t>(1200, 0x77); // for overlapping spans
    uint8_t out = 0xA5;
    bool answer = true;
    rvkec::Roots roots;
    // Four bytes suit m = 3, where the 2 is the fault. For m = 4 one byte is missing and the
    // length is the fault. For m = 9 the length is wrong as well, yet the case expects
    // StatusOutOfRange, so the range of m has to be checked before the length.
    std::array<uint8_t, 4> badField{1, 0, 2, 1}; // a coefficient that is not 0 or 1

    World()
    {
        // The number given to the constructor is the maximum degree; the degree itself is raised
        // here, because the primitivity case needs a polynomial whose actual degree is 40.
        big.set_degree(40);
        word.resize(255);
        enc.encode(message, word);
        // The damaged places are 0, 13, 26 and so on up to 16 * 13 = 208, all below 255 and all
        // different. XOR with a nonzero value changes each of them, so there are exactly 17
        // errors, one more than the 16 that can be repaired.
        for (int i = 0; i < 17; ++i) word[static_cast<size_t>(i * 13)] ^= 0x81;
        // Marks both parts of the result, so that a failing root search that clears the count or
        // writes a value shows up in the snapshot.
        roots.values.fill(0x99);
        roots.count = 7;
    }

    // The visible state: every polynomial, buffer and out-value, and what
    // the fields and codecs compute.
    std::vector<uint8_t> snapshot() const
    {
        // Everything goes into one flat vector in a fixed order, so two states can be compared
        // with a single equality. The empty owners are left out: asking them for a degree or a
        // codeword would throw. A new member of World that a call could write to has to be added
        // here, or a stray write to it goes unnoticed.
        std::vector<uint8_t> s;
        for (const Poly* p : {&a, &b, &r, &one, &bad16, &big}) {
            const auto c = p->coefficients();
            // The degree goes in front of the coefficients, so a change of degree is seen even
            // where the coefficients alone would look alike. The largest degree here is 40, which
            // fits in a byte.
            s.push_back(static_cast<uint8_t>(p->degree()));
            s.insert(s.end(), c.begin(), c.end());
        }
        for (const auto* v : {&message, &message16, &codeword, &word, &work, &buffer}) s.insert(s.end(), v->begin(), v->end());
        s.push_back(out);
        s.push_back(answer);
        s.insert(s.end(), roots.values.begin(), roots.values.end());
        s.push_back(static_cast<uint8_t>(roots.count));
        // A field is compared by what it computes. With 0x11D, 0x80 * 2 is 0x100 ^ 0x11D = 0x1D,
        // and in GF(16) 8 * 2 is 0x10 ^ 0x13 = 3. If a failing try_init had replaced either record
        // by one with another polynomial, the product would differ or the call would throw.
        s.push_back(gf.mul(0x80, 2));
        s.push_back(gf16.mul(0x8, 2));
        // The encoder is judged by a codeword of a fixed message, which depends on its n, k, field
        // and first root. Codeword and work buffer are locals, so taking a snapshot does not
        // disturb the buffers it has just recorded.
        std::vector<uint8_t> cw(255), w(static_cast<size_t>(enc.work_size()));
        enc.encode(std::vector<uint8_t>(223, 7), cw, w);
        s.insert(s.end(), cw.begin(), cw.end());
        std::vector<uint8_t> cw16(15), w16(static_cast<size_t>(enc16.work_size()));
        enc16.encode(std::vector<uint8_t>(11, 5), cw16, w16);
        s.insert(s.end(), cw16.begin(), cw16.end());
        std::vector<uint8_t> dw(static_cast<size_t>(dec.work_size_bm()));
        // One wrong byte makes the decoder do a real repair. With a healthy decoder the status is
        // StatusOk and the word appended below equals the codeword appended above.
        cw[100] ^= 1;
        // The try_ form turns a failure into a byte of the snapshot, so a decoder spoilt by the
        // call under test shows as a difference and not as an exception from here.
        const Status st = dec.try_decode_bm(cw, {}, dw);
        s.push_back(static_cast<uint8_t>(st));
        s.insert(s.end(), cw.begin(), cw.end());
        return s;
    }
};

// One way to fail, written twice. Both functions get a fresh World and must end in the same
// status, the first by returning it and the second by throwing it.
struct Case {
    const char* what;
    Status expected;
    std::function<Status(World&)> attempt; // the try_ form
    // For the cases about initialisation the throwing form is a constructor, so it builds a new
    // object, while the try_ form works on an owner in the World that already holds a record and
    // must keep it.
    std::function<void(World&)> raise;     // the throwing form
};

// The span only views the vector, so the vector has to outlive the call. The lists passed in are
// static locals of cases().
std::span<const int> list(const std::vector<int>& v) { return v; }

// The table is a static local, built on the first call, so it exists whenever googletest asks for
// its size or a name, whatever the order of static initialisation. The tests refer to a case by
// its index in it.
const std::vector<Case>& cases()
{
    // Static, so that the lambdas below can use the lists without a capture. For the (255, 223)
    // code, 33 entries are one more than n - k = 32, 255 is the first position past the end, and
    // {3, 9} is a valid list, for cases where something else must be the fault.
    static const std::vector<int> tooMany(33, 1), past{1, 2, 255}, negative{1, -1}, two{3, 9};
    // Several entries contain two faults at once, and their expected status fixes which check
    // comes first. 16 / 0 over GF(16) has a non-element and a zero divisor and must give
    // StatusOutOfRange; n = 300 on an empty field must give StatusNullPointer. Reordering the
    // checks in the interface breaks these entries.
    static const std::vector<Case> table = {
        // ---- fields
        {"Field mask of degree 0", StatusOutOfRange, [](World&) { Field f; return f.try_init(1u); },
         [](World&) { Field f(1u); }},
        {"Field mask of degree 9", StatusOutOfRange, [](World&) { Field f; return f.try_init(0x211u); },
         [](World&) { Field f(0x211u); }},
        {"Field m of 9", StatusOutOfRange,
         [](World& w) { return w.gf16.try_init(9, std::span<const uint8_t>(w.badField)); },
         [](World& w) { Field f(9, std::span<const uint8_t>(w.badField)); }},
        {"Field with m bytes instead of m + 1", StatusBadArgument,
         [](World& w) { return w.gf16.try_init(4, std::span<const uint8_t>(w.badField)); },
         [](World& w) { Field f(4, std::span<const uint8_t>(w.badField)); }},
        {"Field coefficient 2", StatusBadArgument,
         [](World& w) { return w.gf16.try_init(3, std::span<const uint8_t>(w.badField)); },
         [](World& w) { Field f(3, std::span<const uint8_t>(w.badField)); }},
        {"Field reducible x^8 + x^2 + 1", StatusBadArgument, [](World& w) { return w.gf.try_init(0x105u); },
         [](World&) { Field f(0x105u); }},
        {"add on an empty field", StatusNullPointer, [](World& w) { return w.none.try_add(1, 2, w.out); },
         [](World& w) { w.out = w.none.add(1, 2); }},
        {"add of a non-element", StatusOutOfRange, [](World& w) { return w.gf16.try_add(16, 2, w.out); },
         [](World& w) { w.out = w.gf16.add(16, 2); }},
        {"sub of a non-element", StatusOutOfRange, [](World& w) { return w.gf16.try_sub(1, 17, w.out); },
         [](World& w) { w.out = w.gf16.sub(1, 17); }},
        {"mul of a non-element", StatusOutOfRange, [](World& w) { return w.gf16.try_mul(0xF0, 2, w.out); },
         [](World& w) { w.out = w.gf16.mul(0xF0, 2); }},
        {"div by zero", StatusDivideByZero, [](World& w) { return w.gf.try_div(7, 0, w.out); },
         [](World& w) { w.out = w.gf.div(7, 0); }},
        {"div of a non-element by zero", StatusOutOfRange, [](World& w) { return w.gf16.try_div(16, 0, w.out); },
         [](World& w) { w.out = w.gf16.div(16, 0); }},
        {"neg of a non-element", StatusOutOfRange, [](World& w) { return w.gf16.try_neg(16, w.out); },
         [](World& w) { w.out = w.gf16.neg(16); }},
        {"inv of zero", StatusDivideByZero, [](World& w) { return w.gf.try_inv(0, w.out); },
         [](World& w) { w.out = w.gf.inv(0); }},
        {"pow of a non-element", StatusOutOfRange, [](World& w) { return w.gf16.try_pow(16, 3, w.out); },
         [](World& w) { w.out = w.gf16.pow(16, 3); }},
        {"exp_alpha of q", StatusOutOfRange, [](World& w) { return w.gf16.try_exp_alpha(16, w.out); },
         [](World& w) { w.out = w.gf16.exp_alpha(16); }},
        {"log_alpha of zero", StatusBadArgument, [](World& w) { return w.gf.try_log_alpha(0, w.out); },
         [](World& w) { w.out = w.gf.log_alpha(0); }},
        {"alpha of an empty field", StatusNullPointer, [](World& w) { return w.none.try_exp_alpha(1, w.out); },
         [](World& w) { w.out = w.none.alpha(); }},

        // ---- polynomial records
        {"Poly on an empty field", StatusNullPointer, [](World& w) { return w.a.try_init(w.none, 3); },
         [](World& w) { Poly p(w.none, 3); }},
        {"Poly of negative maximum degree", StatusBadArgument, [](World& w) { return w.a.try_init(w.gf, -1); },
         [](World& w) { Poly p(w.gf, -1); }},
        {"Poly of no coefficients", StatusBadArgument,
         [](World& w) { return w.a.try_init(w.gf, std::span<const uint8_t>()); },
         [](World& w) { Poly p(w.gf, std::span<const uint8_t>()); }},
        {"degree of an empty poly", StatusNullPointer,
         [](World& w) {
             int d = 0;
             return w.empty.try_degree(d);
         },
         [](World& w) { w.out = static_cast<uint8_t>(w.empty.degree()); }},
        {"coefficients of an empty poly", StatusNullPointer,
         [](World& w) {
             std::span<const uint8_t> c;
             return w.empty.try_coefficients(c);
         },
         [](World& w) { w.out = w.empty.coefficients()[0]; }},
        {"field of an empty poly", StatusNullPointer,
         [](World& w) {
             const GFContext* f = nullptr;
             return w.empty.try_field(f);
         },
         [](World& w) { w.out = w.empty.field() ? 1 : 0; }},
        {"set_coefficients beyond the slots", StatusBadArgument,
         [](World& w) { return w.one.try_set_coefficients(bytes({1, 2, 3})); },
         [](World& w) { w.one.set_coefficients(bytes({1, 2, 3})); }},
        {"set_coefficients of none", StatusBadArgument,
         [](World& w) { return w.one.try_set_coefficients({}); }, [](World& w) { w.one.set_coefficients({}); }},
        {"set_coefficients on an empty poly", StatusNullPointer,
         [](World& w) { return w.empty.try_set_coefficients({}); }, [](World& w) { w.empty.set_coefficients({}); }},
        {"set_degree beyond the slots", StatusBadArgument, [](World& w) { return w.one.try_set_degree(2); },
         [](World& w) { w.one.set_degree(2); }},
        {"set_degree negative", StatusBadArgument, [](World& w) { return w.one.try_set_degree(-1); },
         [](World& w) { w.one.set_degree(-1); }},
        {"value at a non-element", StatusOutOfRange,
         [](World& w) {
             // Both coefficients are elements of GF(16), so the point 16 is the sole reason for
             // the failure. The next entry swaps the roles: a valid point and a bad coefficient.
             Poly p(w.gf16, {1, 2});
             return p.try_value(16, w.out);
         },
         [](World& w) {
             Poly p(w.gf16, {1, 2});
             w.out = p.value(16);
         }},
        {"value with a non-element coefficient", StatusOutOfRange,
         [](World& w) { return w.bad16.try_value(1, w.out); }, [](World& w) { w.out = w.bad16.value(1); }},
        {"roots with a non-element coefficient", StatusOutOfRange,
         [](World& w) { return w.bad16.try_roots(w.roots); }, [](World& w) { w.roots = w.bad16.roots(); }},
        {"roots of an empty poly", StatusNullPointer, [](World& w) { return w.empty.try_roots(w.roots); },
         [](World& w) { w.roots = w.empty.roots(); }},
        {"irreducible with a non-element coefficient", StatusOutOfRange,
         [](World& w) { return w.bad16.try_irreducible(w.answer); },
         [](World& w) { w.answer = w.bad16.irreducible(); }},
        {"primitive of degree 40", StatusOutOfRange, [](World& w) { return w.big.try_primitive(w.answer); },
         [](World& w) { w.answer = w.big.primitive(); }},

        // ---- polynomial arithmetic
        {"copy into too few slots", StatusCapacityError, [](World& w) { return rvkec::try_copy(w.a, w.one); },
         [](World& w) { rvkec::copy(w.a, w.one); }},
        {"copy from an empty poly", StatusNullPointer, [](World& w) { return rvkec::try_copy(w.empty, w.r); },
         [](World& w) { rvkec::copy(w.empty, w.r); }},
        {"add into too few slots", StatusCapacityError, [](World& w) { return rvkec::try_add(w.a, w.b, w.one); },
         [](World& w) { rvkec::add(w.a, w.b, w.one); }},
        {"sub into an empty poly", StatusNullPointer, [](World& w) { return rvkec::try_sub(w.a, w.b, w.empty); },
         [](World& w) { rvkec::sub(w.a, w.b, w.empty); }},
        {"mul into one of its inputs", StatusBadArgument, [](World& w) { return rvkec::try_mul(w.a, w.b, w.a); },
         [](World& w) { rvkec::mul(w.a, w.b, w.a); }},
        {"mul into its second input", StatusBadArgument, [](World& w) { return rvkec::try_mul(w.a, w.b, w.b); },
         [](World& w) { rvkec::mul(w.a, w.b, w.b); }},
        {"mul into an empty poly before aliasing", StatusNullPointer,
         [](World& w) { return rvkec::try_mul(w.empty, w.b, w.empty); },
         [](World& w) { rvkec::mul(w.empty, w.b, w.empty); }},
        {"mul into too few slots", StatusCapacityError, [](World& w) { return rvkec::try_mul(w.a, w.b, w.one); },
         [](World& w) { rvkec::mul(w.a, w.b, w.one); }},
        {"mul of a non-element coefficient", StatusOutOfRange,
         [](World& w) { return rvkec::try_mul(w.bad16, w.b, w.r); }, [](World& w) { rvkec::mul(w.bad16, w.b, w.r); }},
        {"div with quotient = remainder", StatusBadArgument,
         [](World& w) { return rvkec::try_div(w.a, w.b, w.r, w.r); }, [](World& w) { rvkec::div(w.a, w.b, w.r, w.r); }},
        {"div with the remainder on the divisor", StatusBadArgument,
         [](World& w) { return rvkec::try_div(w.a, w.b, w.r, w.b); }, [](World& w) { rvkec::div(w.a, w.b, w.r, w.b); }},
        {"div with the quotient on the dividend", StatusBadArgument,
         [](World& w) { return rvkec::try_div(w.a, w.b, w.a, w.r); }, [](World& w) { rvkec::div(w.a, w.b, w.a, w.r); }},
        {"div with a quotient of too few slots", StatusCapacityError,
         [](World& w) {
             // One slot. Dividing a, of degree 2, by b, of degree 1, gives a quotient of degree 1
             // that needs two slots, while r has room for the remainder; so the quotient is what
             // does not fit.
             Poly q(w.gf, 0);
             return rvkec::try_div(w.a, w.b, q, w.r);
         },
         [](World& w) {
             Poly q(w.gf, 0);
             rvkec::div(w.a, w.b, q, w.r);
         }},
        {"mod into its dividend", StatusBadArgument, [](World& w) { return rvkec::try_mod(w.a, w.b, w.a); },
         [](World& w) { rvkec::mod(w.a, w.b, w.a); }},
        {"mod of an empty poly", StatusNullPointer, [](World& w) { return rvkec::try_mod(w.a, w.empty, w.r); },
         [](World& w) { rvkec::mod(w.a, w.empty, w.r); }},
        {"derive into an empty poly", StatusNullPointer, [](World& w) { return rvkec::try_derive(w.a, w.empty); },
         [](World& w) { rvkec::derive(w.a, w.empty); }},
        {"shift_left by a negative count", StatusNegativeShift,
         [](World& w) { return rvkec::try_shift_left(w.a, -1, w.r); },
         [](World& w) { rvkec::shift_left(w.a, -1, w.r); }},
        {"shift_left into too few slots", StatusCapacityError,
         [](World& w) { return rvkec::try_shift_left(w.a, 1, w.a); }, [](World& w) { rvkec::shift_left(w.a, 1, w.a); }},
        {"shift_right by a negative count", StatusNegativeShift,
         [](World& w) { return rvkec::try_shift_right(w.a, -2, w.a); },
         [](World& w) { rvkec::shift_right(w.a, -2, w.a); }},
        {"gcd with a non-element coefficient", StatusOutOfRange,
         [](World& w) { return rvkec::try_gcd(w.bad16, w.a, w.r); }, [](World& w) { rvkec::gcd(w.bad16, w.a, w.r); }},

        // ---- encoder
        {"Encoder on an empty field", StatusNullPointer, [](World& w) { return w.enc.try_init(300, 2, w.none, 2); },
         [](World& w) { Encoder e(300, 2, w.none, 2); }},
        {"Encoder of n = 256", StatusOutOfRange, [](World& w) { return w.enc.try_init(256, 223, w.gf, 2); },
         [](World& w) { Encoder e(256, 223, w.gf, 2); }},
        {"Encoder of n = q over GF(16)", StatusOutOfRange, [](World& w) { return w.enc16.try_init(16, 11, w.gf16, 2); },
         [](World& w) { Encoder e(16, 11, w.gf16, 2); }},
        {"Encoder with first root 0", StatusBadArgument, [](World& w) { return w.enc.try_init(255, 223, w.gf, 0); },
         [](World& w) { Encoder e(255, 223, w.gf, 0); }},
        {"Encoder with first root q", StatusBadArgument, [](World& w) { return w.enc16.try_init(15, 11, w.gf16, 16); },
         [](World& w) { Encoder e(15, 11, w.gf16, 16); }},
        {"encode on an empty encoder", StatusNullPointer,
         [](World& w) { return w.noEnc.try_encode(w.message, std::span(w.codeword).first(3)); },
         [](World& w) { w.noEnc.encode(w.message, std::span(w.codeword).first(3)); }},
        {"encode a message of k - 1 bytes", StatusOutOfRange,
         [](World& w) { return w.enc.try_encode(std::span(w.message).first(222), w.codeword); },
         [](World& w) { w.enc.encode(std::span(w.message).first(222), w.codeword); }},
        {"encode into n - 1 bytes", StatusOutOfRange,
         [](World& w) { return w.enc.try_encode(w.message, std::span(w.codeword).first(254)); },
         [](World& w) { w.enc.encode(w.message, std::span(w.codeword).first(254)); }},
        {"encode into n + 1 bytes", StatusOutOfRange,
         [](World& w) { return w.enc.try_encode(w.message, std::span(w.buffer).first(256)); },
         [](World& w) { w.enc.encode(w.message, std::span(w.buffer).first(256)); }},
        {"encode a message inside the codeword but not at its start", StatusBadArgument,
         [](World& w) { return w.enc.try_encode(std::span(w.buffer).subspan(5, 223), std::span(w.buffer).first(255)); },
         [](World& w) { w.enc.encode(std::span(w.buffer).subspan(5, 223), std::span(w.buffer).first(255)); }},
        {"encode a codeword that ends inside the message", StatusBadArgument,
         [](World& w) { return w.enc.try_encode(std::span(w.buffer).subspan(254, 223), std::span(w.buffer).first(255)); },
         [](World& w) { w.enc.encode(std::span(w.buffer).subspan(254, 223), std::span(w.buffer).first(255)); }},
        {"encode a non-element message byte", StatusOutOfRange,
         [](World& w) { return w.enc16.try_encode(std::vector<uint8_t>(11, 0x10), std::span(w.codeword).first(15)); },
         [](World& w) { w.enc16.encode(std::vector<uint8_t>(11, 0x10), std::span(w.codeword).first(15)); }},
        {"encode with a short work buffer", StatusCapacityError,
         [](World& w) {
             // One byte below the reported size, with a message and codeword of the right lengths,
             // pins the exact boundary: the interface may not accept less than work_size()
             // promises.
             return w.enc.try_encode(w.message, w.codeword, std::span(w.work).first(static_cast<size_t>(w.enc.work_size() - 1)));
         },
         [](World& w) {
             w.enc.encode(w.message, w.codeword, std::span(w.work).first(static_cast<size_t>(w.enc.work_size() - 1)));
         }},
        {"encode a non-element byte with a short work buffer", StatusOutOfRange,
         [](World& w) {
             // The length is the right k = 11, but the bytes are not below 16 and the work buffer
             // is empty. Expecting StatusOutOfRange means the message bytes are checked before the
             // size of the work buffer.
             const std::vector<uint8_t> m(11, 0x10);
             return w.enc16.try_encode(m, std::span(w.codeword).first(15), {});
         },
         [](World& w) {
             const std::vector<uint8_t> m(11, 0x10);
             w.enc16.encode(m, std::span(w.codeword).first(15), {});
         }},

        // ---- decoders
        {"Decoder on an empty field", StatusNullPointer, [](World& w) { return w.dec.try_init(255, 223, w.none, 2); },
         [](World& w) { Decoder d(255, 223, w.none, 2); }},
        {"Decoder of k = n", StatusOutOfRange, [](World& w) { return w.dec.try_init(255, 255, w.gf, 2); },
         [](World& w) { Decoder d(255, 255, w.gf, 2); }},
        {"Decoder with first root 0", StatusBadArgument, [](World& w) { return w.dec.try_init(255, 223, w.gf, 0); },
         [](World& w) { Decoder d(255, 223, w.gf, 0); }},
        {"decode_bm on an empty decoder", StatusNullPointer,
         [](World& w) { return w.noDec.try_decode_bm(std::span(w.codeword).first(3)); },
         [](World& w) { w.noDec.decode_bm(std::span(w.codeword).first(3)); }},
        {"decode_ee on an empty decoder", StatusNullPointer,
         [](World& w) { return w.noDec.try_decode_ee(w.codeword, {}, w.work); },
         [](World& w) { w.noDec.decode_ee(w.codeword, {}, w.work); }},
        {"decode_bm of n - 1 bytes", StatusOutOfRange,
         [](World& w) { return w.dec.try_decode_bm(std::span(w.codeword).first(254)); },
         [](World& w) { w.dec.decode_bm(std::span(w.codeword).first(254)); }},
        {"decode_ee of n + 1 bytes", StatusOutOfRange,
         [](World& w) { return w.dec.try_decode_ee(std::span(w.buffer).first(256)); },
         [](World& w) { w.dec.decode_ee(std::span(w.buffer).first(256)); }},
        {"decode_bm with n - k + 1 erasures", StatusBadArgument,
         [](World& w) { return w.dec.try_decode_bm(w.word, list(tooMany)); },
         [](World& w) { w.dec.decode_bm(w.word, list(tooMany)); }},
        {"decode_ee with an erasure at n", StatusBadArgument,
         [](World& w) { return w.dec.try_decode_ee(w.word, list(past)); },
         [](World& w) { w.dec.decode_ee(w.word, list(past)); }},
        {"decode_bm with a negative erasure", StatusBadArgument,
         [](World& w) { return w.dec.try_decode_bm(w.word, list(negative), w.work); },
         [](World& w) { w.dec.decode_bm(w.word, list(negative), w.work); }},
        {"decode_bm with a short work buffer", StatusCapacityError,
         [](World& w) {
             // The two erasures are valid, so the missing byte of the work buffer is the fault.
             // The word is beyond repair too, but StatusCapacityError must come back before any
             // decoding is tried.
             return w.dec.try_decode_bm(w.word, list(two), std::span(w.work).first(static_cast<size_t>(w.dec.work_size_bm() - 1)));
         },
         [](World& w) {
             w.dec.decode_bm(w.word, list(two), std::span(w.work).first(static_cast<size_t>(w.dec.work_size_bm() - 1)));
         }},
        {"decode_ee with a short work buffer", StatusCapacityError,
         [](World& w) {
             // The two decoders report separate work sizes, so the boundary is taken from the size
             // of the decoder under test.
             return w.dec.try_decode_ee(w.word, {}, std::span(w.work).first(static_cast<size_t>(w.dec.work_size_ee() - 1)));
         },
         [](World& w) {
             w.dec.decode_ee(w.word, {}, std::span(w.work).first(static_cast<size_t>(w.dec.work_size_ee() - 1)));
         }},
        {"decode_ee with a bad erasure and a short work buffer", StatusBadArgument,
         [](World& w) { return w.dec.try_decode_ee(w.word, list(past), {}); },
         [](World& w) { w.dec.decode_ee(w.word, list(past), {}); }},
        {"decode_bm of a non-element byte", StatusOutOfRange,
         [](World& w) { return w.dec16.try_decode_bm(std::span(w.codeword).first(15)); },
         [](World& w) { w.dec16.decode_bm(std::span(w.codeword).first(15)); }},
        {"decode_ee of a non-element byte with a short work buffer", StatusOutOfRange,
         [](World& w) { return w.dec16.try_decode_ee(std::span(w.codeword).first(15), list(two), {}); },
         [](World& w) { w.dec16.decode_ee(std::span(w.codeword).first(15), list(two), {}); }},
        {"decode_bm with the work buffer over the codeword", StatusBadArgument,
         [](World& w) { return w.dec.try_decode_bm(std::span(w.buffer).first(255), {}, std::span(w.buffer).subspan(200)); },
         [](World& w) { w.dec.decode_bm(std::span(w.buffer).first(255), {}, std::span(w.buffer).subspan(200)); }},
        {"decode_bm with the work buffer over the erasures", StatusBadArgument,
         [](World& w) {
             // The work span starts at the same address as the list and covers all of its 200
             // integers, so a decoder that used it would overwrite the two erasure positions it
             // still has to read.
             std::vector<int> erasures(200, 0); // the work buffer is carved out of the list
             std::span<uint8_t> work(reinterpret_cast<uint8_t*>(erasures.data()), erasures.size() * sizeof(int));
             return w.dec.try_decode_bm(w.word, std::span<const int>(erasures).first(2), work);
         },
         [](World& w) {
             std::vector<int> erasures(200, 0);
             std::span<uint8_t> work(reinterpret_cast<uint8_t*>(erasures.data()), erasures.size() * sizeof(int));
             w.dec.decode_bm(w.word, std::span<const int>(erasures).first(2), work);
         }},
        {"decode_bm of an uncorrectable word", StatusUncorrectable, [](World& w) { return w.dec.try_decode_bm(w.word); },
         [](World& w) { w.dec.decode_bm(w.word); }},
        // A decode that ran leaves scratch in its work buffer: these get one
        // of their own.
        {"decode_ee of an uncorrectable word", StatusUncorrectable,
         [](World& w) {
             // The word is part of the snapshot, so this also checks that a decode which ran and
             // gave up leaves the received bytes as they were, and not half repaired.
             std::vector<uint8_t> scratch(1024);
             return w.dec.try_decode_ee(w.word, {}, scratch);
         },
         [](World& w) {
             std::vector<uint8_t> scratch(1024);
             w.dec.decode_ee(w.word, {}, scratch);
         }},
        {"decode_bm of a word with erasures beyond the radius", StatusUncorrectable,
         [](World& w) {
             // Positions 3 and 9 are not multiples of 13, so they are not among the damaged ones.
             // That leaves 17 errors and 2 erasures: 2 * 17 + 2 = 36, more than the 32 that n - k
             // allows.
             std::vector<uint8_t> scratch(1024);
             return w.dec.try_decode_bm(w.word, list(two), scratch);
         },
         [](World& w) {
             std::vector<uint8_t> scratch(1024);
             w.dec.decode_bm(w.word, list(two), scratch);
         }},
    };
    // A reference to the one static table, so the Case references taken in the tests stay valid
    // for the whole run.
    return table;
}

// The parameter is an index into cases(), which is cheap to copy and to print, unlike a Case with
// its two functions. Both tests below run for every index.
class Failure : public ::testing::TestWithParam<size_t> {};

TEST_P(Failure, TryFormReturnsTheStatusAndWritesNothing)
{
    const Case& c = cases()[GetParam()];
    // Built anew for each test, so a case that does write something cannot change the starting
    // point of another.
    World w;
    // Taken before the call and compared after it: equality means that no out-value, buffer,
    // polynomial or record in the snapshot was changed on the way to the failure.
    const std::vector<uint8_t> before = w.snapshot();
    EXPECT_EQ(c.attempt(w), c.expected);
    EXPECT_EQ(w.snapshot(), before);
}

TEST_P(Failure, ThrowingFormThrowsTheStatusAndWritesNothing)
{
    const Case& c = cases()[GetParam()];
    World w;
    const std::vector<uint8_t> before = w.snapshot();
    try {
        c.raise(w);
        // Reached when the call returns normally, which would otherwise pass unnoticed, since the
        // checks on the exception are all in the handler.
        ADD_FAILURE() << "no exception";
    } catch (const Error& e) {
        EXPECT_EQ(e.status(), c.expected);
        // Caught by reference to the base class, the exception keeps its dynamic type, and typeid
        // reads that. The comparison is exact: neither the base class nor a sibling will do.
        EXPECT_EQ(std::type_index(typeid(e)), errorClass(c.expected)) << typeid(e).name();
        EXPECT_STREQ(e.name(), rvkec::status_name(c.expected));
        // The text may say more than the name of the status, so the name is searched for anywhere
        // in it.
        EXPECT_NE(std::string(e.what()).find(e.name()), std::string::npos) << e.what();
    }
    // Outside the handler, so the state is compared whether or not the call threw.
    EXPECT_EQ(w.snapshot(), before);
}

// The end of the range is not included, so the indices run from 0 to size - 1, and a new entry in
// the table is tested without a change here.
INSTANTIATE_TEST_SUITE_P(Cpp, Failure, ::testing::Range<size_t>(0, cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                             // Googletest wants unique names made of letters, digits and
                             // underscores. Turning all the rest into underscores would give
                             // "encode into n - 1 bytes" and "encode into n + 1 bytes" the same
                             // name, so these signs become words. A minus counts only with a space
                             // after it; the hyphen in "non-element" becomes an underscore.
                             std::string name;
                             for (const char* p = cases()[row.param].what; *p; ++p) {
                                 if (*p == '+') name += "plus";
                                 else if (*p == '-' && p[1] == ' ') name += "minus";
                                 else if (*p == '=') name += "is";
                                 else name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

TEST(CppErrors, StatusNames)
{
    const std::pair<Status, const char*> names[] = {
        {StatusOk, "StatusOk"},
        {StatusMemoryError, "StatusMemoryError"},
        {StatusBadArgument, "StatusBadArgument"},
        {StatusUncorrectable, "StatusUncorrectable"},
        {StatusOutOfRange, "StatusOutOfRange"},
        {StatusNullPointer, "StatusNullPointer"},
        {StatusDivideByZero, "StatusDivideByZero"},
        {StatusCapacityError, "StatusCapacityError"},
        {StatusContextMismatch, "StatusContextMismatch"},
        {StatusNegativeShift, "StatusNegativeShift"},
    };
    for (const auto& [status, name] : names) {
        EXPECT_STREQ(rvkec::status_name(status), name);
        const Error e(status);
        // rfind with position 0 can match only at the very start, so this checks that the text
        // begins with "rvkec: ", the name and an opening bracket. What follows the bracket is left
        // open.
        EXPECT_EQ(std::string(e.what()).rfind(std::string("rvkec: ") + name + " (", 0), 0u) << e.what();
    }
    // -1 is no status, but a value of the enumeration's range.
    EXPECT_STREQ(rvkec::status_name(static_cast<Status>(-1)), "unknown status");
    // The whole text is compared here: an unknown status has no name, and no bracket follows.
    EXPECT_STREQ(Error(static_cast<Status>(-1)).what(), "rvkec: unknown status");
}

TEST(CppErrors, EachStatusClassIsAnErrorOfItsStatus)
{
    // Runs parallel to the array below: entry i of both belongs to the same status, so a new
    // status has to go into the same place in each.
    const Status failing[] = {StatusMemoryError,   StatusBadArgument,   StatusUncorrectable,
                              StatusOutOfRange,    StatusNullPointer,   StatusDivideByZero,
                              StatusCapacityError, StatusContextMismatch, StatusNegativeShift};
    // Storing the derived objects in an array of Error slices them down to the base part. The
    // checks below therefore also show that the status and the text live in the base and survive
    // being copied as an Error.
    const Error errors[] = {rvkec::MemoryError(),   rvkec::BadArgument(),   rvkec::Uncorrectable(),
                            rvkec::OutOfRange(),    rvkec::NullPointer(),   rvkec::DivideByZero(),
                            rvkec::CapacityError(), rvkec::ContextMismatch(), rvkec::NegativeShift()};
    for (std::size_t i = 0; i < std::size(failing); ++i) {
        EXPECT_EQ(errors[i].status(), failing[i]);
        EXPECT_STREQ(errors[i].what(), Error(failing[i]).what());
    }
}

TEST(CppErrors, AnUncorrectableWordIsCaughtByItsOwnClass)
{
    const Field gf(0x11D);
    Decoder dec(255, 223, gf, 2);
    // The code is linear, so the all-zero word is a codeword, and the ones written next are the
    // errors themselves.
    std::vector<uint8_t> word(255, 0);
    for (int j = 0; j < 17; ++j) word[static_cast<std::size_t>(j)] = 1; // 17 errors: beyond the radius of 16
    const std::vector<uint8_t> received = word;
    bool caught = false;
    try {
        dec.decode_bm(word);
    } catch (const rvkec::Uncorrectable& e) {
        // The flag is set from the status, so it becomes true only if the right class was caught
        // and it also carries the right status. An exception of another type leaves the test
        // altogether.
        caught = e.status() == StatusUncorrectable;
    }
    EXPECT_TRUE(caught);
    // decode_bm works in place, so a failed repair has to leave the received bytes untouched.
    EXPECT_EQ(word, received);
    // A different failure is not an Uncorrectable, but still an Error.
    EXPECT_THROW((void)gf.inv(0), rvkec::DivideByZero);
    // The same failure caught through the base class, as a caller does who handles all errors of
    // the library in one place.
    EXPECT_THROW((void)gf.inv(0), Error);
}

// ---- owners -------------------------------------------------------------

TEST(CppOwners, MovingAnOwnerMovesThePointerNotTheRecord)
{
    Field gf(0x11D);
    // The raw address is kept so that it can be compared after the move. Equality shows that the
    // record stayed where it was, on which everything that refers to it, such as p, depends.
    const GFContext* record = gf.get();
    Poly p(gf, {3, 1}); // x + 3, refers to gf's record
    Field moved(std::move(gf));
    EXPECT_EQ(moved.get(), record);
    EXPECT_EQ(moved.m(), 8);
    EXPECT_FALSE(gf); // NOLINT(bugprone-use-after-move): moved-from owners are empty
    uint8_t r = 0;
    EXPECT_EQ(gf.try_mul(2, 3, r), StatusNullPointer);
    EXPECT_EQ(p.field(), record);
    // 3 + 3 is 0 in a field of characteristic 2, so 3 is the root of x + 3. Had the move released
    // or relocated the record, this would read through a stale pointer.
    EXPECT_EQ(p.value(3), 0); // the polynomial still computes in the field's record

    Encoder enc(255, 223, moved, 2);
    const RSEncodeContext* encRecord = enc.get();
    // Move construction here; the decoder below goes through move assignment into an empty owner,
    // so both operations are exercised.
    Encoder enc2 = std::move(enc);
    EXPECT_EQ(enc2.get(), encRecord);
    EXPECT_FALSE(enc);
    std::vector<uint8_t> m(223, 1), c(255);
    // The moved-from encoder must refuse before it writes; the next call then fills c, which the
    // decoder part goes on to use.
    EXPECT_EQ(enc.try_encode(m, c), StatusNullPointer);
    EXPECT_EQ(enc2.try_encode(m, c), StatusOk);

    Decoder dec(255, 223, moved, 2);
    const RSDecodeContext* decRecord = dec.get();
    Decoder dec2;
    dec2 = std::move(dec);
    EXPECT_EQ(dec2.get(), decRecord);
    EXPECT_EQ(dec.try_decode_bm(c), StatusNullPointer);
    // One wrong byte for the moved decoder to repair. The result is compared with a new encoding
    // of the same message, not just by its status.
    c[7] ^= 0x10;
    EXPECT_EQ(dec2.try_decode_bm(c), StatusOk);
    std::vector<uint8_t> expected(255);
    enc2.encode(m, expected);
    EXPECT_EQ(c, expected);

    Poly q;
    // Unqualified, so the overload is found through the type of the arguments. p ends up empty:
    // max_degree() answers -1 for an empty owner, whereas degree() on one is an error.
    swap(p, q);
    EXPECT_FALSE(p);
    EXPECT_EQ(q.degree(), 1);
    EXPECT_EQ(q.max_degree(), 1);
    EXPECT_EQ(p.max_degree(), -1);
}

TEST(CppOwners, AFailedInitialisationKeepsTheRecordItHeld)
{
    Field gf(0x13);
    const GFContext* record = gf.get();
    // 0x105 is x^8 + x^2 + 1, the square of x^4 + x + 1, so its degree is acceptable and it fails
    // as reducible. The old record has to stay in place until a new one has been built with
    // success.
    EXPECT_EQ(gf.try_init(0x105u), StatusBadArgument);
    EXPECT_EQ(gf.get(), record);
    EXPECT_EQ(gf.m(), 4);
    EXPECT_EQ(gf.try_init(0x11Du), StatusOk); // a successful one replaces it
    EXPECT_EQ(gf.m(), 8);
    // 0x80 * 2 = 0x100, reduced by 0x11D to 0x1D: the new record is really the field of 0x11D, not
    // just one with m = 8.
    EXPECT_EQ(gf.mul(0x80, 2), 0x1D);
}

// ---- results against the C functions ------------------------------------

TEST(CppResults, ElementOperationsAreTheLibrarys)
{
    const Field gf(0x11D);
    const GFContext* f = gf.get();
    for (int a = 0; a < 256; a += 5) {
        // The divisor starts at 1 and runs 1, 8, 15 up to 253, so it is never zero and the
        // division always has a result. The dividend does include 0.
        for (int b = 1; b < 256; b += 7) {
            const auto x = static_cast<uint8_t>(a), y = static_cast<uint8_t>(b);
            uint8_t want = 0;
            ASSERT_EQ(rvksGFMul_8u(x, y, &want, f), StatusOk);
            EXPECT_EQ(gf.mul(x, y), want);
            ASSERT_EQ(rvksGFDiv_8u(x, y, &want, f), StatusOk);
            EXPECT_EQ(gf.div(x, y), want);
            // In characteristic 2 addition and subtraction are both XOR, so no call to the C
            // function is needed for the expected value.
            EXPECT_EQ(gf.add(x, y), x ^ y);
            EXPECT_EQ(gf.sub(x, y), x ^ y);
        }
    }
    EXPECT_EQ(gf.alpha(), 2);
    // alpha is 2, that is x, and x^8 = x^4 + x^3 + x^2 + 1 modulo 0x11D, which is 0x1D. The
    // logarithm below has to lead back to 8.
    EXPECT_EQ(gf.exp_alpha(8), 0x1D);
    EXPECT_EQ(gf.log_alpha(0x1D), 8);
    EXPECT_EQ(gf.inv(gf.inv(0x53)), 0x53);
    EXPECT_EQ(gf.mul(gf.inv(0x53), 0x53), 1);
    // A negative exponent goes through the inverse.
    EXPECT_EQ(gf.pow(2, -1), gf.inv(2));
    EXPECT_EQ(gf.neg(9), 9);
    EXPECT_EQ(gf.q(), 256);
    // The coefficients come lowest power first, so {1, 1, 0, 1} is the same field as the mask 0xB.
    const Field gf8(3, std::array<uint8_t, 4>{1, 1, 0, 1}); // x^3 + x + 1
    EXPECT_EQ(gf8.q(), 8);
    EXPECT_EQ(gf8.mul(4, 2), 3); // x^3 = x + 1
}

TEST(CppResults, PolynomialArithmetic)
{
    const Field gf(0x11D);
    const Poly a(gf, {2, 1});    // x + 2
    const Poly b(gf, {4, 1});    // x + 4
    // Results are written into slots that must already be there. A maximum degree of 4 is enough
    // for every result in this test, the largest being of degree 3.
    Poly ab(gf, 4), q(gf, 4), rem(gf, 4), r(gf, 4);
    // The middle coefficient is 2 ^ 4 = 6 and the constant 2 * 4 = 8, which needs no reduction.
    rvkec::mul(a, b, ab); // x^2 + 6x + 8
    EXPECT_EQ(std::vector<uint8_t>(ab.coefficients().begin(), ab.coefficients().end()), bytes({8, 6, 1}));
    EXPECT_EQ(ab.value(2), 0);
    rvkec::Roots roots = ab.roots();
    EXPECT_EQ(std::vector<uint8_t>(roots.begin(), roots.end()), bytes({2, 4}));
    rvkec::div(ab, b, q, rem);
    EXPECT_EQ(q.degree(), 1);
    EXPECT_EQ(q.coefficients()[0], 2);
    // The zero polynomial is represented by degree 0 and a single coefficient 0; there is no
    // negative degree for it.
    EXPECT_EQ(rem.degree(), 0);
    EXPECT_EQ(rem.coefficients()[0], 0);
    rvkec::gcd(ab, b, r);
    // The divisor is x + 4 up to a constant factor. The degree and the root are checked and not
    // the coefficients, so the test does not fix how the result is scaled.
    EXPECT_EQ(r.degree(), 1);
    EXPECT_EQ(r.value(4), 0);
    rvkec::add(a, b, r); // 6, of degree 0 after normalisation
    EXPECT_EQ(r.degree(), 0);
    EXPECT_EQ(r.coefficients()[0], 6);
    // The derivative of x^2 is 2x, which vanishes in characteristic 2; of x^2 + 6x + 8 just the
    // constant 6 is left.
    rvkec::derive(ab, r);
    EXPECT_EQ(r.degree(), 0);
    EXPECT_EQ(r.coefficients()[0], 6);
    rvkec::shift_left(a, 2, r);
    EXPECT_EQ(std::vector<uint8_t>(r.coefficients().begin(), r.coefficients().end()), bytes({0, 0, 2, 1}));
    // Source and destination are the same, which the shifts allow, unlike mul. Dropping the three
    // lowest coefficients of {0, 0, 2, 1} leaves 1.
    rvkec::shift_right(r, 3, r);
    EXPECT_EQ(r.degree(), 0);
    EXPECT_EQ(r.coefficients()[0], 1);
    rvkec::copy(ab, r);
    rvkec::mod(r, a, rem);
    EXPECT_EQ(rem.coefficients()[0], 0);
    // Arithmetic results are normalised, but given coefficients are not: the leading zero stays
    // and counts towards the degree.
    r.set_coefficients(bytes({1, 1, 0}));
    EXPECT_EQ(r.degree(), 2); // kept as given
    // The slots gained by raising the degree must read as zero, although earlier results in this
    // test used them: slot 3 held a 1 after shift_left.
    r.set_degree(4);
    EXPECT_EQ(std::vector<uint8_t>(r.coefficients().begin(), r.coefficients().end()), bytes({1, 1, 0, 0, 0}));

    const Field gf2(0x3); // GF(2): x + 1
    const Poly f(gf2, {1, 0, 1, 1, 1, 0, 0, 0, 1}); // x^8 + x^4 + x^3 + x^2 + 1
    EXPECT_TRUE(f.irreducible());
    EXPECT_TRUE(f.primitive());
    // The optional argument may not change the answer for this polynomial.
    EXPECT_TRUE(f.primitive(true));
    // Irreducible but not primitive: x has order 51 modulo this polynomial, not 255. It tells
    // apart two tests that agree on the polynomial above.
    const Poly g(gf2, {1, 1, 0, 1, 1, 0, 0, 0, 1}); // x^8 + x^4 + x^3 + x + 1: irreducible, not primitive
    EXPECT_TRUE(g.irreducible());
    EXPECT_FALSE(g.primitive());
    // In characteristic 2 squaring doubles the exponents, so (x^4 + x + 1)^2 is x^8 + x^2 + 1,
    // with no root in GF(2) although it is reducible. A check for roots alone would miss it.
    const Poly h(gf2, {1, 0, 1, 0, 0, 0, 0, 0, 1}); // (x^4 + x + 1)^2
    EXPECT_FALSE(h.irreducible());
}

// Both codecs with the owner's buffer and a caller's buffer against the C
// functions, over GF(256) (the vector decoders) and GF(16).
TEST(CppResults, CodecsAreTheLibrarys)
{
    struct Code {
        unsigned poly;
        int n, k;
        uint8_t root;
    };
    // n - k is 32, 10 and 6, so t below is 16, 5 and 3. The values of n differ, which is enough
    // for the trace to tell the codes apart.
    for (const Code& code : {Code{0x11D, 255, 223, 2}, Code{0x11D, 40, 30, 1}, Code{0x13, 15, 9, 3}}) {
        SCOPED_TRACE(code.n);
        const Field gf(code.poly);
        Encoder enc(code.n, code.k, gf, code.root);
        Decoder dec(code.n, code.k, gf, code.root);
        const auto n = static_cast<size_t>(code.n), k = static_cast<size_t>(code.k);
        std::vector<uint8_t> message(k);
        // Reduced modulo q, so that every byte is an element of the field; over GF(16) larger
        // values would be refused.
        for (size_t i = 0; i < k; ++i) message[i] = static_cast<uint8_t>((i * 29 + 3) % static_cast<size_t>(gf.q()));

        std::vector<uint8_t> cw(n), viaC(n), w(static_cast<size_t>(enc.work_size()));
        enc.encode(message, cw);
        ASSERT_EQ(rvksRSEncode_8u(message.data(), viaC.data(), enc.get(), w.data()), StatusOk);
        EXPECT_EQ(cw, viaC);
        std::vector<uint8_t> inPlace(message);
        // Resized before any span is taken, since growing the vector may move its storage. The
        // message then sits at the start of the codeword, the one overlap the encoder has to
        // accept.
        inPlace.resize(n);
        enc.encode(std::span(inPlace).first(k), inPlace, w);
        EXPECT_EQ(inPlace, cw);

        const int t = (code.n - code.k) / 2;
        std::vector<uint8_t> damaged = cw;
        // t - 1 errors at places 1, 4, 7 and so on, with nonzero patterns 1, 2, 3. They never meet
        // the erasures at 0 and n - 1: the last place is 43, 10 and 4 for the three codes.
        // Together with two erasures this is 2 * (t - 1) + 2 = n - k, exactly the limit.
        for (int i = 0; i < t - 1; ++i) damaged[static_cast<size_t>(i * 3 + 1)] ^= static_cast<uint8_t>(i + 1);
        const std::vector<int> erasures{0, code.n - 1};
        damaged[0] ^= 1;
        // An erased byte may happen to be right already; it uses up capacity all the same, and the
        // decoders must cope with either.
        damaged[n - 1] = 0;
        // Decoding repairs in place, so each of the four runs needs its own copy of the damaged
        // word.
        std::vector<uint8_t> bm = damaged, ee = damaged, bmCaller = damaged, eeCaller = damaged;
        // One buffer large enough for either decoder. It is cut to the exact reported size at each
        // call, so a size reported too small would show.
        std::vector<uint8_t> dw(static_cast<size_t>(std::max(dec.work_size_bm(), dec.work_size_ee())));
        dec.decode_bm(bm, erasures);
        dec.decode_ee(ee, erasures);
        dec.decode_bm(bmCaller, erasures, std::span(dw).first(static_cast<size_t>(dec.work_size_bm())));
        dec.decode_ee(eeCaller, erasures, std::span(dw).first(static_cast<size_t>(dec.work_size_ee())));
        for (const auto* v : {&bm, &ee, &bmCaller, &eeCaller}) EXPECT_EQ(*v, cw);

        // The sizes reported by the owner are checked against the C queries on the same record,
        // since callers allocate their buffers from them.
        int bmSize = 0, eeSize = 0;
        ASSERT_EQ(rvksRSDecodeBMGetBufferSize_8u(dec.get(), &bmSize), StatusOk);
        ASSERT_EQ(rvksRSDecodeEEGetBufferSize_8u(dec.get(), &eeSize), StatusOk);
        EXPECT_EQ(dec.work_size_bm(), bmSize);
        EXPECT_EQ(dec.work_size_ee(), eeSize);
        EXPECT_EQ(enc.n(), code.n);
        EXPECT_EQ(dec.k(), code.k);
    }
}

} // namespace
