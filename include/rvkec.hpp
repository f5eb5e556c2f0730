// SPDX-License-Identifier: MIT
/*
 * rvkec.hpp - the C++20 interface to rvkec: owners for the four records,
 * element and polynomial operations, and the Reed-Solomon encoder and
 * decoders on spans. Header-only, built on the public functions of rvkec.h
 * alone; link librvkecp8 as for C (CMake: rvkec::rvkecpp).
 *
 * Owners
 *  - rvkec::Field, Poly, Encoder and Decoder each own one record: a block of
 *    the size that the library's size query reports, allocated when the owner
 *    is initialised and freed with it. Records point into themselves, so an
 *    owner is movable (noexcept: the pointer to the block moves, the block
 *    stays where it is) and never copied. A default-constructed or moved-from
 *    owner is empty; every operation on it fails with StatusNullPointer.
 *  - A Poly, Encoder or Decoder refers to the field's record, which must
 *    outlive it. Moving the Field keeps that record in place; destroying it,
 *    assigning to it or initialising it again frees it.
 *  - Encoder and Decoder own a work buffer as well, allocated once with the
 *    record. No operation allocates; only initialisation does (and the two
 *    polynomial tests take working memory inside the library).
 *
 * Errors
 *  - Every operation comes in two forms. try_...() is noexcept and returns
 *    the library's Status (StatusOk = 0); it writes its outputs only on
 *    StatusOk. The other form returns the result and throws the subclass
 *    of rvkec::Error that belongs to the failing status (rvkec::Uncorrectable,
 *    rvkec::OutOfRange, ...; catch rvkec::Error for them all), which carries
 *    the Status and its name. Where exceptions are off
 *    (-fno-exceptions, or RVKEC_NO_EXCEPTIONS defined) only the try_ forms
 *    and the non-throwing constructors exist.
 *  - A failing call writes nothing: no output, no destination record, no
 *    codeword, and an owner whose initialisation fails keeps what it held.
 *    An owner that cannot get its blocks fails with StatusMemoryError.
 *  - Checks come in the library's order, and the first failing one decides
 *    the status: required records (StatusNullPointer), record tags
 *    (StatusContextMismatch), ranges of scalars and lengths (StatusOutOfRange,
 *    StatusBadArgument, StatusNegativeShift), room in the destination
 *    (StatusCapacityError), then the operation's own conditions. This
 *    interface adds the checks that a C caller is trusted with, in the same
 *    order: a message or codeword span that is not exactly k or n bytes
 *    (StatusOutOfRange), a caller's work buffer shorter than the reported
 *    size (StatusCapacityError, after the element and erasure checks), a
 *    destination that is also an input where the library forbids it, or
 *    buffers that overlap where they may not (StatusBadArgument, right after
 *    the null checks).
 *
 * Decoding
 *  - StatusOk exactly when a codeword lies within the decoding radius of the
 *    word: 2*e + rho <= n - k, for e wrong bytes outside the rho listed
 *    erasures. The word is then corrected in place to that codeword, the only
 *    one so close. Otherwise StatusUncorrectable, and the word is left as
 *    received (a work buffer holds scratch after any decode that ran).
 *    A word sent with more damage than that may lie within the radius of
 *    another codeword and be corrected to it; no decoder can tell.
 *  - The one exception, kept on purpose: with a position listed twice among
 *    the erasures, a word that needs any correction gives
 *    StatusUncorrectable, even one wrong byte at that very position (the
 *    repeated erasure is a double root of the erasure locator); a word that
 *    is a codeword still gives StatusOk. List each erased position once.
 *  - Byte j of a codeword is the coefficient of x^(n-1-j); the k message
 *    bytes come first, then the n-k parity bytes. The generator's roots are
 *    r, r*alpha, ..., r*alpha^(n-k-1) for the first root r.
 *
 * Language and neighbours
 *  - C++20 (std::span); older C++ and C include rvkec.h. <X11/Xlib.h>
 *    defines the macro Status (int): include this header before it. After
 *    it, `Status` is Xlib's int, which holds every status of the library.
 *
 * Threads
 *  - Const operations only read their owner: any number of threads may share
 *    a Field, a Poly they only read, and an Encoder or Decoder through the
 *    forms that take a caller's work buffer (each thread its own buffer). The
 *    forms that use the owner's work buffer are non-const: one thread at a
 *    time per owner.
 */
#ifndef RVKEC_HPP
#define RVKEC_HPP

/* The interface is C++20 (std::span); MSVC reports the language in _MSVC_LANG. */
#if !defined(__cplusplus) || (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "rvkec.hpp needs C++20 (-std=c++20); C programs and older C++ include rvkec.h, the C API"
#else

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <new>
#include <span>
#include <utility>

#include "rvkec.h"

#if !defined(RVKEC_NO_EXCEPTIONS) && (defined(__cpp_exceptions) || defined(__EXCEPTIONS) || defined(_CPPUNWIND))
#define RVKEC_EXCEPTIONS 1
#else
#define RVKEC_EXCEPTIONS 0
#endif

namespace rvkec {

using Status = ::Status;

/* The name of a status ("StatusUncorrectable"), or "unknown status". */
[[nodiscard]] constexpr const char* status_name(Status status) noexcept
{
    switch (status) {
    case StatusOk: return "StatusOk";
    case StatusMemoryError: return "StatusMemoryError";
    case StatusBadArgument: return "StatusBadArgument";
    case StatusUncorrectable: return "StatusUncorrectable";
    case StatusOutOfRange: return "StatusOutOfRange";
    case StatusNullPointer: return "StatusNullPointer";
    case StatusDivideByZero: return "StatusDivideByZero";
    case StatusCapacityError: return "StatusCapacityError";
    case StatusContextMismatch: return "StatusContextMismatch";
    case StatusNegativeShift: return "StatusNegativeShift";
    }
    return "unknown status";
}

namespace detail {

[[nodiscard]] constexpr const char* describe(Status status) noexcept
{
    switch (status) {
    case StatusOk: return "rvkec: StatusOk (success)";
    case StatusMemoryError: return "rvkec: StatusMemoryError (no memory for a block)";
    case StatusBadArgument: return "rvkec: StatusBadArgument (an argument value the operation rejects)";
    case StatusUncorrectable: return "rvkec: StatusUncorrectable (too many errors in a codeword)";
    case StatusOutOfRange: return "rvkec: StatusOutOfRange (degree, length or element outside its range)";
    case StatusNullPointer: return "rvkec: StatusNullPointer (a required record is missing)";
    case StatusDivideByZero: return "rvkec: StatusDivideByZero (division by zero, inverse of zero)";
    case StatusCapacityError: return "rvkec: StatusCapacityError (no room in the destination)";
    case StatusContextMismatch: return "rvkec: StatusContextMismatch (a record of the wrong kind)";
    case StatusNegativeShift: return "rvkec: StatusNegativeShift (negative shift count)";
    }
    return "rvkec: unknown status";
}

} // namespace detail

/* The exception of the throwing forms: the failing Status and its name. The
 * throwing forms throw the subclass of that status (below), so a caller may
 * catch rvkec::Uncorrectable alone, or every failure as rvkec::Error. */
class Error : public std::exception {
public:
    explicit Error(Status status) noexcept : status_(status) {}
    [[nodiscard]] Status status() const noexcept { return status_; }
    [[nodiscard]] const char* name() const noexcept { return status_name(status_); }
    /* "rvkec: StatusUncorrectable (too many errors in a codeword)". */
    [[nodiscard]] const char* what() const noexcept override { return detail::describe(status_); }

private:
    Status status_;
};

/* One class per failing status, each an Error with that status. */
#define RVKEC_STATUS_ERROR(Class, status)                                                                   \
    class Class : public Error {                                                                            \
    public:                                                                                                 \
        Class() noexcept : Error(status) {}                                                                 \
    };
RVKEC_STATUS_ERROR(MemoryError, StatusMemoryError)
RVKEC_STATUS_ERROR(BadArgument, StatusBadArgument)
RVKEC_STATUS_ERROR(Uncorrectable, StatusUncorrectable)
RVKEC_STATUS_ERROR(OutOfRange, StatusOutOfRange)
RVKEC_STATUS_ERROR(NullPointer, StatusNullPointer)
RVKEC_STATUS_ERROR(DivideByZero, StatusDivideByZero)
RVKEC_STATUS_ERROR(CapacityError, StatusCapacityError)
RVKEC_STATUS_ERROR(ContextMismatch, StatusContextMismatch)
RVKEC_STATUS_ERROR(NegativeShift, StatusNegativeShift)
#undef RVKEC_STATUS_ERROR

/* The library's static version record. */
[[nodiscard]] inline const LibraryVersion& version() noexcept { return *rvkecGetLibVersion(); }

namespace detail {

#if RVKEC_EXCEPTIONS
/* Throws the Error subclass of a failing status (Error itself for a value
 * that is no status of the library). */
[[noreturn]] inline void raise(Status status)
{
    switch (status) {
    case StatusMemoryError: throw MemoryError();
    case StatusBadArgument: throw BadArgument();
    case StatusUncorrectable: throw Uncorrectable();
    case StatusOutOfRange: throw OutOfRange();
    case StatusNullPointer: throw NullPointer();
    case StatusDivideByZero: throw DivideByZero();
    case StatusCapacityError: throw CapacityError();
    case StatusContextMismatch: throw ContextMismatch();
    case StatusNegativeShift: throw NegativeShift();
    case StatusOk: break;
    }
    throw Error(status);
}
inline void check(Status status)
{
    if (status != StatusOk) raise(status);
}
#endif

/* A block of bytes on the heap, owned alone: moving it moves the pointer. */
class Block {
public:
    Block() noexcept = default;
    Block(Block&& other) noexcept : bytes_(std::exchange(other.bytes_, nullptr)) {}
    Block& operator=(Block&& other) noexcept
    {
        if (this != &other) {
            delete[] bytes_;
            bytes_ = std::exchange(other.bytes_, nullptr);
        }
        return *this;
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { delete[] bytes_; }

    /* size zeroed bytes (at least one), or an empty block when there is no memory. */
    [[nodiscard]] static Block allocate(int size) noexcept
    {
        Block b;
        b.bytes_ = new (std::nothrow) unsigned char[size > 0 ? static_cast<std::size_t>(size) : 1]();
        return b;
    }
    [[nodiscard]] unsigned char* get() const noexcept { return bytes_; }
    explicit operator bool() const noexcept { return bytes_ != nullptr; }

private:
    unsigned char* bytes_ = nullptr;
};

template <class T>
[[nodiscard]] T* as(const Block& b) noexcept
{
    return reinterpret_cast<T*>(b.get());
}

[[nodiscard]] inline bool overlap(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes) noexcept
{
    if (aBytes == 0 || bBytes == 0) return false;
    const auto pa = reinterpret_cast<std::uintptr_t>(a);
    const auto pb = reinterpret_cast<std::uintptr_t>(b);
    return pa < pb + bBytes && pb < pa + aBytes;
}

} // namespace detail

/* ---- Fields GF(2^m) ------------------------------------------------------ */

/* An owned GFContext. Element operations take bytes below q = 2^m
 * (StatusOutOfRange otherwise). */
class Field {
public:
    Field() noexcept = default;
#if RVKEC_EXCEPTIONS
    /* GF(2^m) from a polynomial as a bit mask (bit i: coefficient of x^i), as
     * Field(0x11D) for x^8 + x^4 + x^3 + x^2 + 1. */
    explicit Field(unsigned polynomial) { detail::check(try_init(polynomial)); }
    /* GF(2^m) from m + 1 coefficient bytes, 0 or 1, lowest degree first. */
    Field(int m, std::span<const uint8_t> coefficients) { detail::check(try_init(m, coefficients)); }
#endif

    /* A mask of degree outside 1..8: StatusOutOfRange; a reducible polynomial:
     * StatusBadArgument. alpha is x when the polynomial is primitive, else
     * the smallest generator. */
    [[nodiscard]] Status try_init(unsigned polynomial) noexcept
    {
        int m = 0;
        while (m < 9 && (polynomial >> (m + 1)) != 0) ++m;
        if (m < 1 || m > 8) return StatusOutOfRange;
        std::array<uint8_t, 9> c{};
        for (int i = 0; i <= m; ++i) c[static_cast<std::size_t>(i)] = (polynomial >> i) & 1u;
        return try_init(m, std::span<const uint8_t>(c.data(), static_cast<std::size_t>(m) + 1));
    }
    /* m outside 1..8: StatusOutOfRange; not m + 1 bytes, a byte other than 0
     * or 1, a leading byte of 0 or a reducible polynomial: StatusBadArgument. */
    [[nodiscard]] Status try_init(int m, std::span<const uint8_t> coefficients) noexcept
    {
        int size = 0;
        if (const Status s = rvksGFGetSize_8u(m, &size); s != StatusOk) return s;
        if (coefficients.size() != static_cast<std::size_t>(m) + 1) return StatusBadArgument;
        detail::Block b = detail::Block::allocate(size);
        if (!b) return StatusMemoryError;
        if (const Status s = rvksGFInit_8u(m, coefficients.data(), detail::as<GFContext>(b)); s != StatusOk) return s;
        block_ = std::move(b);
        m_ = m;
        return StatusOk;
    }

    Field(Field&& other) noexcept : block_(std::move(other.block_)), m_(std::exchange(other.m_, 0)) {}
    Field& operator=(Field&& other) noexcept
    {
        block_ = std::move(other.block_);
        m_ = std::exchange(other.m_, 0);
        return *this;
    }
    friend void swap(Field& a, Field& b) noexcept
    {
        std::swap(a.block_, b.block_);
        std::swap(a.m_, b.m_);
    }

    [[nodiscard]] const GFContext* get() const noexcept { return detail::as<const GFContext>(block_); }
    explicit operator bool() const noexcept { return static_cast<bool>(block_); }
    /* m and q = 2^m; 0 and 1 for an empty owner. */
    [[nodiscard]] int m() const noexcept { return m_; }
    [[nodiscard]] int q() const noexcept { return 1 << m_; }

    [[nodiscard]] Status try_add(uint8_t a, uint8_t b, uint8_t& r) const noexcept { return rvksGFAdd_8u(a, b, &r, get()); }
    [[nodiscard]] Status try_sub(uint8_t a, uint8_t b, uint8_t& r) const noexcept { return rvksGFSub_8u(a, b, &r, get()); }
    [[nodiscard]] Status try_mul(uint8_t a, uint8_t b, uint8_t& r) const noexcept { return rvksGFMul_8u(a, b, &r, get()); }
    /* b = 0: StatusDivideByZero (after the range checks). */
    [[nodiscard]] Status try_div(uint8_t a, uint8_t b, uint8_t& r) const noexcept { return rvksGFDiv_8u(a, b, &r, get()); }
    [[nodiscard]] Status try_neg(uint8_t a, uint8_t& r) const noexcept { return rvksGFNeg_8u(a, &r, get()); }
    /* a = 0: StatusDivideByZero. */
    [[nodiscard]] Status try_inv(uint8_t a, uint8_t& r) const noexcept { return rvksGFInv_8u(a, &r, get()); }
    /* a^e for any e (negative: powers of the inverse); 0^e = 0. */
    [[nodiscard]] Status try_pow(uint8_t a, int e, uint8_t& r) const noexcept { return rvksGFPow_8u(a, e, &r, get()); }
    /* alpha^e, e below q. */
    [[nodiscard]] Status try_exp_alpha(uint8_t e, uint8_t& r) const noexcept { return rvksGFExpAlpha_8u(e, &r, get()); }
    /* log_alpha(a); a = 0: StatusBadArgument. */
    [[nodiscard]] Status try_log_alpha(uint8_t a, uint8_t& r) const noexcept { return rvksGFLogAlpha_8u(a, &r, get()); }

#if RVKEC_EXCEPTIONS
    [[nodiscard]] uint8_t add(uint8_t a, uint8_t b) const { return element(rvksGFAdd_8u, a, b); }
    [[nodiscard]] uint8_t sub(uint8_t a, uint8_t b) const { return element(rvksGFSub_8u, a, b); }
    [[nodiscard]] uint8_t mul(uint8_t a, uint8_t b) const { return element(rvksGFMul_8u, a, b); }
    [[nodiscard]] uint8_t div(uint8_t a, uint8_t b) const { return element(rvksGFDiv_8u, a, b); }
    [[nodiscard]] uint8_t neg(uint8_t a) const { return element(rvksGFNeg_8u, a); }
    [[nodiscard]] uint8_t inv(uint8_t a) const { return element(rvksGFInv_8u, a); }
    [[nodiscard]] uint8_t pow(uint8_t a, int e) const { return element(rvksGFPow_8u, a, e); }
    [[nodiscard]] uint8_t exp_alpha(uint8_t e) const { return element(rvksGFExpAlpha_8u, e); }
    [[nodiscard]] uint8_t log_alpha(uint8_t a) const { return element(rvksGFLogAlpha_8u, a); }
    /* The field's primitive element. */
    [[nodiscard]] uint8_t alpha() const { return exp_alpha(1); }
#endif

private:
#if RVKEC_EXCEPTIONS
    // An element function of rvkec.h: its operands, then the result and the field.
    template <class Fn, class... Operands>
    [[nodiscard]] uint8_t element(Fn fn, Operands... operands) const
    {
        uint8_t r = 0;
        detail::check(fn(operands..., &r, get()));
        return r;
    }
#endif
    detail::Block block_;
    int m_ = 0;
};

/* ---- Polynomials --------------------------------------------------------- */

/* The non-zero roots of a polynomial, increasing; no allocation. */
struct Roots {
    std::array<uint8_t, 255> values{};
    int count = 0;
    [[nodiscard]] std::span<const uint8_t> span() const noexcept
    {
        return {values.data(), static_cast<std::size_t>(count)};
    }
    [[nodiscard]] const uint8_t* begin() const noexcept { return values.data(); }
    [[nodiscard]] const uint8_t* end() const noexcept { return values.data() + count; }
    [[nodiscard]] std::size_t size() const noexcept { return static_cast<std::size_t>(count); }
};

/* An owned PolyGF: a polynomial over a field with max_degree() + 1
 * coefficient slots, stored lowest degree first. Results of arithmetic are
 * normalised (the zero polynomial has degree 0); the setters keep the degree
 * as given. */
class Poly {
public:
    Poly() noexcept = default;
#if RVKEC_EXCEPTIONS
    /* The zero polynomial with max_degree + 1 slots. */
    Poly(const Field& field, int max_degree) { detail::check(try_init(field, max_degree)); }
    /* The polynomial of these coefficients (lowest first), with as many slots. */
    Poly(const Field& field, std::span<const uint8_t> coefficients) { detail::check(try_init(field, coefficients)); }
    Poly(const Field& field, std::initializer_list<uint8_t> coefficients)
        : Poly(field, std::span<const uint8_t>(coefficients.begin(), coefficients.size()))
    {
    }
#endif

    /* A negative or too large max_degree: StatusBadArgument. */
    [[nodiscard]] Status try_init(const Field& field, int max_degree) noexcept
    {
        if (!field.get()) return StatusNullPointer;
        int size = 0;
        if (const Status s = rvksPolyGFGetSize_8u(max_degree, &size); s != StatusOk) return s;
        detail::Block b = detail::Block::allocate(size);
        if (!b) return StatusMemoryError;
        if (const Status s = rvksPolyGFInit_8u(field.get(), max_degree, detail::as<PolyGF>(b)); s != StatusOk)
            return s;
        block_ = std::move(b);
        max_degree_ = max_degree;
        return StatusOk;
    }
    /* No coefficients: StatusBadArgument. Coefficients need not be elements
     * of the field; the operations that use its tables check them. */
    [[nodiscard]] Status try_init(const Field& field, std::span<const uint8_t> coefficients) noexcept
    {
        if (!field.get()) return StatusNullPointer;
        if (coefficients.empty() || coefficients.size() - 1 > static_cast<std::size_t>(INT_MAX))
            return StatusBadArgument;
        Poly p;
        if (const Status s = p.try_init(field, static_cast<int>(coefficients.size() - 1)); s != StatusOk) return s;
        if (const Status s = p.try_set_coefficients(coefficients); s != StatusOk) return s;
        *this = std::move(p);
        return StatusOk;
    }

    Poly(Poly&& other) noexcept
        : block_(std::move(other.block_)), max_degree_(std::exchange(other.max_degree_, -1))
    {
    }
    Poly& operator=(Poly&& other) noexcept
    {
        block_ = std::move(other.block_);
        max_degree_ = std::exchange(other.max_degree_, -1);
        return *this;
    }
    friend void swap(Poly& a, Poly& b) noexcept
    {
        std::swap(a.block_, b.block_);
        std::swap(a.max_degree_, b.max_degree_);
    }

    [[nodiscard]] const PolyGF* get() const noexcept { return detail::as<const PolyGF>(block_); }
    [[nodiscard]] PolyGF* get() noexcept { return detail::as<PolyGF>(block_); }
    explicit operator bool() const noexcept { return static_cast<bool>(block_); }
    /* The highest degree the slots hold; -1 for an empty owner. */
    [[nodiscard]] int max_degree() const noexcept { return max_degree_; }

    [[nodiscard]] Status try_degree(int& degree) const noexcept
    {
        return rvksPolyGFGetRef_8u(nullptr, &degree, nullptr, get());
    }
    /* The coefficients up to the degree, lowest first: a view of the record's
     * slots, valid until the polynomial changes. */
    [[nodiscard]] Status try_coefficients(std::span<const uint8_t>& coefficients) const noexcept
    {
        uint8_t* c = nullptr;
        int d = 0;
        if (const Status s = rvksPolyGFGetRef_8u(&c, &d, nullptr, get()); s != StatusOk) return s;
        coefficients = std::span<const uint8_t>(c, static_cast<std::size_t>(d) + 1);
        return StatusOk;
    }
    /* The field the polynomial is over (the record, not an owner). */
    [[nodiscard]] Status try_field(const GFContext*& field) const noexcept
    {
        return rvksPolyGFGetRef_8u(nullptr, nullptr, &field, get());
    }
    /* Degree size() - 1, kept as given; more than the slots: StatusBadArgument. */
    [[nodiscard]] Status try_set_coefficients(std::span<const uint8_t> coefficients) noexcept
    {
        if (!get()) return StatusNullPointer;
        if (coefficients.empty() || coefficients.size() - 1 > static_cast<std::size_t>(INT_MAX))
            return StatusBadArgument;
        return rvksPolyGFSetCoeffs_8u(coefficients.data(), static_cast<int>(coefficients.size() - 1), get());
    }
    /* Slots gained by raising the degree are zeroed; a degree outside
     * 0..max_degree(): StatusBadArgument. */
    [[nodiscard]] Status try_set_degree(int degree) noexcept { return rvksPolyGFSetDegree_8u(degree, get()); }
    /* The value at x; x or a coefficient not below q: StatusOutOfRange. */
    [[nodiscard]] Status try_value(uint8_t x, uint8_t& value) const noexcept
    {
        return rvksPolyGFValue_8u(get(), x, &value);
    }
    [[nodiscard]] Status try_roots(Roots& roots) const noexcept
    {
        Roots found;
        if (const Status s = rvksPolyGFRoots_8u(get(), found.values.data(), &found.count); s != StatusOk) return s;
        roots = found;
        return StatusOk;
    }
    /* Ben-Or's test on the recorded degree, in the polynomial's own field. */
    [[nodiscard]] Status try_irreducible(bool& answer) const noexcept
    {
        int a = 0;
        if (const Status s = rvksPolyGFIrreducible_8u(get(), &a); s != StatusOk) return s;
        answer = a != 0;
        return StatusOk;
    }
    /* Irreducible (known_irreducible skips that test) and x of order 2^d - 1
     * modulo the polynomial, d its recorded degree. Unlike the C function,
     * answer is left alone on every failure. */
    [[nodiscard]] Status try_primitive(bool& answer, bool known_irreducible = false) const noexcept
    {
        int a = 0;
        if (const Status s = rvksPolyGFPrimitive_8u(get(), known_irreducible ? 1 : 0, &a); s != StatusOk) return s;
        answer = a != 0;
        return StatusOk;
    }

#if RVKEC_EXCEPTIONS
    [[nodiscard]] int degree() const
    {
        int d = 0;
        detail::check(try_degree(d));
        return d;
    }
    [[nodiscard]] std::span<const uint8_t> coefficients() const
    {
        std::span<const uint8_t> c;
        detail::check(try_coefficients(c));
        return c;
    }
    [[nodiscard]] const GFContext* field() const
    {
        const GFContext* f = nullptr;
        detail::check(try_field(f));
        return f;
    }
    void set_coefficients(std::span<const uint8_t> coefficients) { detail::check(try_set_coefficients(coefficients)); }
    void set_degree(int degree) { detail::check(try_set_degree(degree)); }
    [[nodiscard]] uint8_t value(uint8_t x) const
    {
        uint8_t v = 0;
        detail::check(try_value(x, v));
        return v;
    }
    [[nodiscard]] Roots roots() const
    {
        Roots r;
        detail::check(try_roots(r));
        return r;
    }
    [[nodiscard]] bool irreducible() const
    {
        bool a = false;
        detail::check(try_irreducible(a));
        return a;
    }
    [[nodiscard]] bool primitive(bool known_irreducible = false) const
    {
        bool a = false;
        detail::check(try_primitive(a, known_irreducible));
        return a;
    }
#endif

private:
    detail::Block block_;
    int max_degree_ = -1;
};

namespace detail {

[[nodiscard]] inline bool same(const Poly& a, const Poly& b) noexcept { return a.get() == b.get(); }

} // namespace detail

/* Polynomial arithmetic. The tables used are those of the first input's
 * field; a coefficient (up to an input's stored degree) not below its q:
 * StatusOutOfRange. A destination too small for the result:
 * StatusCapacityError. */

/* dst = src, normalised; dst takes src's field. */
[[nodiscard]] inline Status try_copy(const Poly& src, Poly& dst) noexcept { return rvksPolyGFCopy_8u(src.get(), dst.get()); }
/* r = a + b (= a - b); r may be a or b. */
[[nodiscard]] inline Status try_add(const Poly& a, const Poly& b, Poly& r) noexcept
{
    return rvksPolyGFAdd_8u(a.get(), b.get(), r.get());
}
[[nodiscard]] inline Status try_sub(const Poly& a, const Poly& b, Poly& r) noexcept
{
    return rvksPolyGFSub_8u(a.get(), b.get(), r.get());
}
/* r = a * b; r the same polynomial as a or b: StatusBadArgument. */
[[nodiscard]] inline Status try_mul(const Poly& a, const Poly& b, Poly& r) noexcept
{
    if (!a.get() || !b.get() || !r.get()) return StatusNullPointer;
    if (detail::same(r, a) || detail::same(r, b)) return StatusBadArgument;
    return rvksPolyGFMul_8u(a.get(), b.get(), r.get());
}
/* a = quot * b + rem; quot and rem differ from each other and from a and b
 * (StatusBadArgument). The zero divisor gives zero quotient and remainder. */
[[nodiscard]] inline Status try_div(const Poly& a, const Poly& b, Poly& quot, Poly& rem) noexcept
{
    if (!a.get() || !b.get() || !quot.get() || !rem.get()) return StatusNullPointer;
    if (detail::same(quot, rem) || detail::same(quot, a) || detail::same(quot, b) || detail::same(rem, a) ||
        detail::same(rem, b))
        return StatusBadArgument;
    return rvksPolyGFDiv_8u(a.get(), b.get(), quot.get(), rem.get());
}
/* rem = a mod b; rem differs from a and b (StatusBadArgument). */
[[nodiscard]] inline Status try_mod(const Poly& a, const Poly& b, Poly& rem) noexcept
{
    if (!a.get() || !b.get() || !rem.get()) return StatusNullPointer;
    if (detail::same(rem, a) || detail::same(rem, b)) return StatusBadArgument;
    return rvksPolyGFMod_8u(a.get(), b.get(), rem.get());
}
/* r = the formal derivative of src; r may be src. */
[[nodiscard]] inline Status try_derive(const Poly& src, Poly& r) noexcept { return rvksPolyGFDerive_8u(src.get(), r.get()); }
/* r = src * x^shift; a negative shift: StatusNegativeShift; r may be src. */
[[nodiscard]] inline Status try_shift_left(const Poly& src, int shift, Poly& r) noexcept
{
    return rvksPolyGFShlC_8u(src.get(), shift, r.get());
}
/* r = src / x^shift, the remainder dropped; r may be src. */
[[nodiscard]] inline Status try_shift_right(const Poly& src, int shift, Poly& r) noexcept
{
    return rvksPolyGFShrC_8u(src.get(), shift, r.get());
}
/* r = gcd(a, b), not made monic, in a's field (r takes it); r may be a or b. */
[[nodiscard]] inline Status try_gcd(const Poly& a, const Poly& b, Poly& r) noexcept
{
    return rvksPolyGFGCD_8u(a.get(), b.get(), r.get());
}

#if RVKEC_EXCEPTIONS
inline void copy(const Poly& src, Poly& dst) { detail::check(try_copy(src, dst)); }
inline void add(const Poly& a, const Poly& b, Poly& r) { detail::check(try_add(a, b, r)); }
inline void sub(const Poly& a, const Poly& b, Poly& r) { detail::check(try_sub(a, b, r)); }
inline void mul(const Poly& a, const Poly& b, Poly& r) { detail::check(try_mul(a, b, r)); }
inline void div(const Poly& a, const Poly& b, Poly& quot, Poly& rem) { detail::check(try_div(a, b, quot, rem)); }
inline void mod(const Poly& a, const Poly& b, Poly& rem) { detail::check(try_mod(a, b, rem)); }
inline void derive(const Poly& src, Poly& r) { detail::check(try_derive(src, r)); }
inline void shift_left(const Poly& src, int shift, Poly& r) { detail::check(try_shift_left(src, shift, r)); }
inline void shift_right(const Poly& src, int shift, Poly& r) { detail::check(try_shift_right(src, shift, r)); }
inline void gcd(const Poly& a, const Poly& b, Poly& r) { detail::check(try_gcd(a, b, r)); }
#endif

/* ---- Reed-Solomon encoder ------------------------------------------------ */

/* An owned RSEncodeContext for RS(n, k) over a field, with its work buffer. */
class Encoder {
public:
    Encoder() noexcept = default;
#if RVKEC_EXCEPTIONS
    Encoder(int n, int k, const Field& field, uint8_t first_root) { detail::check(try_init(n, k, field, first_root)); }
#endif

    /* n outside 2..q-1 or k outside 1..n-1: StatusOutOfRange; a first root
     * of 0 or not below q: StatusBadArgument. */
    [[nodiscard]] Status try_init(int n, int k, const Field& field, uint8_t first_root) noexcept
    {
        if (!field.get()) return StatusNullPointer;
        int size = 0;
        if (const Status s = rvksRSEncodeGetSize_8u(n, k, &size); s != StatusOk) return s;
        detail::Block record = detail::Block::allocate(size);
        if (!record) return StatusMemoryError;
        RSEncodeContext* e = detail::as<RSEncodeContext>(record);
        if (const Status s = rvksRSEncodeInit_8u(n, k, field.get(), first_root, e); s != StatusOk) return s;
        int workSize = 0;
        if (const Status s = rvksRSEncodeGetBufferSize_8u(e, &workSize); s != StatusOk) return s;
        detail::Block work = detail::Block::allocate(workSize);
        if (!work) return StatusMemoryError;
        record_ = std::move(record);
        work_ = std::move(work);
        sizes_ = {n, k, field.q(), workSize};
        return StatusOk;
    }

    Encoder(Encoder&& other) noexcept
        : record_(std::move(other.record_)), work_(std::move(other.work_)), sizes_(std::exchange(other.sizes_, {}))
    {
    }
    Encoder& operator=(Encoder&& other) noexcept
    {
        record_ = std::move(other.record_);
        work_ = std::move(other.work_);
        sizes_ = std::exchange(other.sizes_, {});
        return *this;
    }
    friend void swap(Encoder& a, Encoder& b) noexcept
    {
        Encoder t = std::move(a);
        a = std::move(b);
        b = std::move(t);
    }

    [[nodiscard]] const RSEncodeContext* get() const noexcept { return detail::as<const RSEncodeContext>(record_); }
    explicit operator bool() const noexcept { return static_cast<bool>(record_); }
    /* 0 for an empty owner. */
    [[nodiscard]] int n() const noexcept { return sizes_.n; }
    [[nodiscard]] int k() const noexcept { return sizes_.k; }
    /* Bytes of work buffer that the caller's-buffer form needs. */
    [[nodiscard]] int work_size() const noexcept { return sizes_.work; }

    /* codeword (n bytes) = message (k bytes) followed by n - k parity bytes,
     * with the owner's work buffer. The message may be the codeword's first
     * k bytes (in place); any other overlap: StatusBadArgument. A message
     * byte not below q: StatusOutOfRange. */
    [[nodiscard]] Status try_encode(std::span<const uint8_t> message, std::span<uint8_t> codeword) noexcept
    {
        return encodeWith(message, codeword, work_.get(), static_cast<std::size_t>(sizes_.work));
    }
    /* The same with the caller's work buffer (at least work_size() bytes). */
    [[nodiscard]] Status try_encode(std::span<const uint8_t> message, std::span<uint8_t> codeword,
                                    std::span<uint8_t> work) const noexcept
    {
        return encodeWith(message, codeword, work.data(), work.size());
    }
#if RVKEC_EXCEPTIONS
    void encode(std::span<const uint8_t> message, std::span<uint8_t> codeword)
    {
        detail::check(try_encode(message, codeword));
    }
    void encode(std::span<const uint8_t> message, std::span<uint8_t> codeword, std::span<uint8_t> work) const
    {
        detail::check(try_encode(message, codeword, work));
    }
#endif

private:
    [[nodiscard]] Status encodeWith(std::span<const uint8_t> message, std::span<uint8_t> codeword, uint8_t* work,
                                    std::size_t workBytes) const noexcept
    {
        if (!get()) return StatusNullPointer;
        if (message.data() != codeword.data() &&
            detail::overlap(message.data(), message.size(), codeword.data(), codeword.size()))
            return StatusBadArgument;
        if (message.size() != static_cast<std::size_t>(sizes_.k) ||
            codeword.size() != static_cast<std::size_t>(sizes_.n))
            return StatusOutOfRange;
        if (workBytes < static_cast<std::size_t>(sizes_.work)) {
            for (const uint8_t b : message)
                if (b >= sizes_.q) return StatusOutOfRange;
            return StatusCapacityError;
        }
        uint8_t none = 0; // a buffer of no bytes still needs an address
        return rvksRSEncode_8u(message.data(), codeword.data(), get(), work ? work : &none);
    }

    detail::Block record_;
    detail::Block work_;
    // n, k, q and the work buffer's size; all 0 in an empty owner.
    struct Sizes {
        int n = 0, k = 0, q = 0, work = 0;
    } sizes_;
};

/* ---- Reed-Solomon decoders ----------------------------------------------- */

/* An owned RSDecodeContext for RS(n, k) over a field, with one work buffer
 * that serves both decoders. Erasures are positions into the codeword (0 is
 * its first byte), at most n - k of them, each in 0..n-1 (StatusBadArgument
 * otherwise); an empty list means none. */
class Decoder {
public:
    Decoder() noexcept = default;
#if RVKEC_EXCEPTIONS
    Decoder(int n, int k, const Field& field, uint8_t first_root) { detail::check(try_init(n, k, field, first_root)); }
#endif

    /* As for the Encoder: the same n, k, field and first root decode what it
     * encodes. */
    [[nodiscard]] Status try_init(int n, int k, const Field& field, uint8_t first_root) noexcept
    {
        if (!field.get()) return StatusNullPointer;
        int size = 0;
        if (const Status s = rvksRSDecodeGetSize_8u(n, k, &size); s != StatusOk) return s;
        detail::Block record = detail::Block::allocate(size);
        if (!record) return StatusMemoryError;
        RSDecodeContext* d = detail::as<RSDecodeContext>(record);
        if (const Status s = rvksRSDecodeInit_8u(n, k, field.get(), first_root, d); s != StatusOk) return s;
        int bm = 0, ee = 0;
        if (const Status s = rvksRSDecodeBMGetBufferSize_8u(d, &bm); s != StatusOk) return s;
        if (const Status s = rvksRSDecodeEEGetBufferSize_8u(d, &ee); s != StatusOk) return s;
        detail::Block work = detail::Block::allocate(bm > ee ? bm : ee);
        if (!work) return StatusMemoryError;
        record_ = std::move(record);
        work_ = std::move(work);
        sizes_ = {n, k, field.q(), bm, ee};
        return StatusOk;
    }

    Decoder(Decoder&& other) noexcept
        : record_(std::move(other.record_)), work_(std::move(other.work_)), sizes_(std::exchange(other.sizes_, {}))
    {
    }
    Decoder& operator=(Decoder&& other) noexcept
    {
        record_ = std::move(other.record_);
        work_ = std::move(other.work_);
        sizes_ = std::exchange(other.sizes_, {});
        return *this;
    }
    friend void swap(Decoder& a, Decoder& b) noexcept
    {
        Decoder t = std::move(a);
        a = std::move(b);
        b = std::move(t);
    }

    [[nodiscard]] const RSDecodeContext* get() const noexcept { return detail::as<const RSDecodeContext>(record_); }
    explicit operator bool() const noexcept { return static_cast<bool>(record_); }
    [[nodiscard]] int n() const noexcept { return sizes_.n; }
    [[nodiscard]] int k() const noexcept { return sizes_.k; }
    /* Bytes of work buffer that the caller's-buffer forms need. */
    [[nodiscard]] int work_size_bm() const noexcept { return sizes_.bm; }
    [[nodiscard]] int work_size_ee() const noexcept { return sizes_.ee; }

    /* Berlekamp-Massey decoding of an n-byte word in place, with the owner's
     * work buffer: StatusOk (corrected) or StatusUncorrectable (unchanged),
     * see "Decoding" above. */
    [[nodiscard]] Status try_decode_bm(std::span<uint8_t> codeword, std::span<const int> erasures = {}) noexcept
    {
        return decodeWith(rvksRSDecodeBM_8u, codeword, erasures, work_.get(), static_cast<std::size_t>(sizes_.bm),
                          sizes_.bm);
    }
    /* The same with the caller's work buffer (work_size_bm() bytes or more,
     * not overlapping the codeword or the erasure list). */
    [[nodiscard]] Status try_decode_bm(std::span<uint8_t> codeword, std::span<const int> erasures,
                                       std::span<uint8_t> work) const noexcept
    {
        return decodeWith(rvksRSDecodeBM_8u, codeword, erasures, work.data(), work.size(), sizes_.bm);
    }
    /* The Euclidean decoder: the same status and bytes. */
    [[nodiscard]] Status try_decode_ee(std::span<uint8_t> codeword, std::span<const int> erasures = {}) noexcept
    {
        return decodeWith(rvksRSDecodeEE_8u, codeword, erasures, work_.get(), static_cast<std::size_t>(sizes_.ee),
                          sizes_.ee);
    }
    [[nodiscard]] Status try_decode_ee(std::span<uint8_t> codeword, std::span<const int> erasures,
                                       std::span<uint8_t> work) const noexcept
    {
        return decodeWith(rvksRSDecodeEE_8u, codeword, erasures, work.data(), work.size(), sizes_.ee);
    }
#if RVKEC_EXCEPTIONS
    /* These throw rvkec::Uncorrectable for a word they cannot correct. */
    void decode_bm(std::span<uint8_t> codeword, std::span<const int> erasures = {})
    {
        detail::check(try_decode_bm(codeword, erasures));
    }
    void decode_bm(std::span<uint8_t> codeword, std::span<const int> erasures, std::span<uint8_t> work) const
    {
        detail::check(try_decode_bm(codeword, erasures, work));
    }
    void decode_ee(std::span<uint8_t> codeword, std::span<const int> erasures = {})
    {
        detail::check(try_decode_ee(codeword, erasures));
    }
    void decode_ee(std::span<uint8_t> codeword, std::span<const int> erasures, std::span<uint8_t> work) const
    {
        detail::check(try_decode_ee(codeword, erasures, work));
    }
#endif

private:
    using DecodeFn = Status(RVKEC_CALL*)(const int*, int, uint8_t*, const RSDecodeContext*, uint8_t*);

    // The erasure list as the library checks it (the check that comes before
    // the codeword bytes' and the work buffer's).
    [[nodiscard]] bool erasuresFit(std::span<const int> erasures) const noexcept
    {
        if (erasures.empty()) return true;
        if (erasures.size() > static_cast<std::size_t>(sizes_.n - sizes_.k)) return false;
        for (const int p : erasures)
            if (p < 0 || p >= sizes_.n) return false;
        return true;
    }

    [[nodiscard]] Status decodeWith(DecodeFn decode, std::span<uint8_t> codeword, std::span<const int> erasures,
                                    uint8_t* work, std::size_t workBytes, int needed) const noexcept
    {
        if (!get()) return StatusNullPointer;
        if (detail::overlap(work, workBytes, codeword.data(), codeword.size()) ||
            detail::overlap(work, workBytes, erasures.data(), erasures.size_bytes()))
            return StatusBadArgument;
        if (codeword.size() != static_cast<std::size_t>(sizes_.n)) return StatusOutOfRange;
        if (workBytes < static_cast<std::size_t>(needed)) {
            if (!erasuresFit(erasures)) return StatusBadArgument;
            for (const uint8_t b : codeword)
                if (b >= sizes_.q) return StatusOutOfRange;
            return StatusCapacityError;
        }
        if (erasures.size() > static_cast<std::size_t>(INT_MAX)) return StatusBadArgument;
        uint8_t none = 0; // a buffer of no bytes still needs an address
        return decode(erasures.empty() ? nullptr : erasures.data(), static_cast<int>(erasures.size()),
                      codeword.data(), get(), work ? work : &none);
    }

    detail::Block record_;
    detail::Block work_;
    // n, k, q and the two decoders' work buffer sizes; all 0 in an empty owner.
    struct Sizes {
        int n = 0, k = 0, q = 0, bm = 0, ee = 0;
    } sizes_;
};

} // namespace rvkec

#endif /* C++20 */

#endif /* RVKEC_HPP */
