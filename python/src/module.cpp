// SPDX-License-Identifier: MIT
// The extension `rvkec._rvkec` of the package rvkec: fields, polynomials and
// Reed-Solomon codes over GF(2^m), m = 1..8, on the library's public C API
// (rvkec.h).
//
// Every value is checked here before the C call where the C call could not be
// given it (integers that do not fit its argument types, lengths, array
// layouts); everything else is the C library's to refuse, and a failing
// status becomes the exception of its class, with the status name in the
// message and then the cause in the caller's terms (which erasure, which
// range, which byte). The objects are immutable values once built (compared,
// hashed and pickled by what they were built from); the single calls run with
// the interpreter lock held, the batch calls (batch.cpp) without it.
#include "records.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace rvkpy {
namespace {

// ---- statuses and exceptions --------------------------------------------

struct StatusInfo {
    // The value the C calls return; raiseStatus and statusName look rows up by it, so the order of
    // the rows matters only for the order in which the enum members and classes are made.
    int code;
    const char* name;       // the C name
    const char* member;     // the rvkec.Status member
    const char* exception;  // the rvkec exception class
    // Being a second base of the class, it lets plain Python handlers work: `except ValueError`
    // also catches BadArgument, OutOfRange and NegativeShift. Null gives a class with rvkec.Error
    // as its one base.
    PyObject* builtin;      // a builtin base beside rvkec.Error, or null
    const char* doc;
};

// Gives the one table from which the status names, the enum members and the exception classes are
// all made, so a new status needs just one new row here. StatusOk has no row: it is no failure and
// gets no class.
const StatusInfo* statusTable(std::size_t* count)
{
    // Local to the function on purpose: the PyExc_ values are pointers the interpreter fills in
    // when it starts, so the table has to be built on the first call and not when the library is
    // loaded. The member and exception columns differ in the first row alone, which is the row
    // that later yields an alias.
    static const StatusInfo table[] = {
        {StatusMemoryError, "StatusMemoryError", "MemoryError", "OutOfMemory", PyExc_MemoryError,
         "The library's core allocator gave no working memory."},
        {StatusBadArgument, "StatusBadArgument", "BadArgument", "BadArgument", PyExc_ValueError,
         "An argument value the operation rejects (a reducible field polynomial, the logarithm "
         "of zero, a first root of zero or outside the field, an erasure list that does not fit)."},
        {StatusUncorrectable, "StatusUncorrectable", "Uncorrectable", "Uncorrectable", nullptr,
         "The word holds more errors than the code corrects."},
        {StatusOutOfRange, "StatusOutOfRange", "OutOfRange", "OutOfRange", PyExc_ValueError,
         "A degree, length or element outside its range."},
        {StatusNullPointer, "StatusNullPointer", "NullPointer", "NullPointer", nullptr,
         "A required pointer was null (the module never passes one)."},
        {StatusDivideByZero, "StatusDivideByZero", "DivideByZero", "DivideByZero", PyExc_ZeroDivisionError,
         "Division by zero or the inverse of zero."},
        {StatusCapacityError, "StatusCapacityError", "CapacityError", "CapacityError", nullptr,
         "A destination polynomial too small (the module sizes its own)."},
        {StatusContextMismatch, "StatusContextMismatch", "ContextMismatch", "ContextMismatch", nullptr,
         "A record without the tag of its kind (the module builds its own)."},
        {StatusNegativeShift, "StatusNegativeShift", "NegativeShift", "NegativeShift", PyExc_ValueError,
         "A negative shift count."},
    };
    *count = sizeof table / sizeof table[0];
    return table;
}

// The module's classes, made once at import and kept for the life of the
// process (never released, so nothing runs at interpreter shutdown).
struct ModuleTypes {
    // Null until the module's init function has made the class; raiseStatus must not run before
    // that. It owns one reference.
    PyObject* error = nullptr;
    // One pair per row of statusTable, each holding its own reference to the class. A short linear
    // search is enough, as it is read only when something has failed.
    std::vector<std::pair<int, PyObject*>> byStatus;
};
ModuleTypes& types()
{
    // Held through a pointer so that no destructor is registered for it: releasing Python objects
    // after the interpreter has shut down would touch freed state.
    static ModuleTypes* t = new ModuleTypes;
    return *t;
}

// Turns a code into its C name. A code without a row still gets a readable text: 42 gives
// "Status(42)". StatusOk is tested first because the table does not hold it.
std::string statusName(int status)
{
    if (status == StatusOk) return "StatusOk";
    std::size_t count;
    const StatusInfo* table = statusTable(&count);
    for (std::size_t i = 0; i < count; ++i)
        if (table[i].code == status) return table[i].name;
    return "Status(" + std::to_string(status) + ")";
}

[[noreturn]] void raiseStatus(int status, const std::string& detail)
{
    // Starts from the base class, so a code that has no class of its own still raises something
    // that `except rvkec.Error` catches.
    PyObject* cls = types().error;
    for (auto& [code, type] : types().byStatus)
        if (code == status) cls = type;
    const std::string message = statusName(status) + " (" + std::to_string(status) + "): " + detail;
    // Needs the interpreter lock, like everything that raises here. Python makes its own str from
    // the text, so the local message may go out of scope afterwards.
    PyErr_SetString(cls, message.c_str());
    // The C++ exception takes over the pending Python error; it unwinds the C++ frames, running
    // the destructors that release buffers, and pybind11 hands the error back to Python at the
    // boundary of the call.
    throw py::error_already_set();
}

// A failing status of an operation described in the caller's terms ("the
// product of two polynomials over GF(256)"), for the statuses that have no
// message of their own.
void check(Status status, const std::string& operation)
{
    // `operation` is a noun phrase that has to read well before " failed". The caller builds it
    // even when the status is fine, since C++ evaluates arguments first, so keep it cheap.
    if (status != StatusOk) raiseStatus(status, operation + " failed");
}

std::string fieldName(unsigned q) { return "GF(" + std::to_string(q) + ")"; }

// ---- argument conversion ---------------------------------------------------

std::string typeName(py::handle h) { return Py_TYPE(h.ptr())->tp_name; }

// An integer argument (anything with __index__, not a float) as the int that
// its __index__ gives, or TypeError. Arithmetic on an argument is done on this
// int: the argument itself need not support any.
py::object indexArg(py::handle h, const char* what)
{
    // Floats are refused by type before the __index__ test, because a subclass of float could
    // define __index__. A bool passes, being an int to Python: True counts as 1.
    if (PyFloat_Check(h.ptr()) || !PyIndex_Check(h.ptr()))
        throw py::type_error(std::string(what) + " must be an integer, not " + typeName(h));
    // PyNumber_Index returns a new reference, which is why it is stolen and not borrowed. It is
    // null when the argument's own __index__ raised, and that exception is then passed on
    // unchanged.
    py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(h.ptr()));
    if (!index) throw py::error_already_set();
    return index;
}

// The value of an int from indexArg; sets *overflow when it does not fit a
// long long.
long long intValue(py::handle index, bool* overflow)
{
    // Three outcomes share the return value -1: the number -1 itself, a value too large either way
    // (over becomes 1 or -1, with no exception set) and a real error. Only the pending exception
    // tells the last one from the others.
    int over = 0;
    const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &over);
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    *overflow = over != 0;
    // After an overflow this is -1 and says nothing about the argument, not even its sign, so
    // callers must test *overflow before they use the value.
    return v;
}

// An integer argument (see indexArg) as a long long.
long long integerArg(py::handle h, const char* what, bool* overflow) { return intValue(indexArg(h, what), overflow); }

// A field element: an integer in range(q), else OutOfRange.
uint8_t elementArg(const FieldRec& f, py::handle h, const char* what)
{
    // Every element that reaches a C call from a Python integer goes through this check, so the
    // narrowing to a byte at the end cannot change a value. Over GF(16), 15 passes while 16 and -1
    // raise OutOfRange.
    bool overflow;
    const long long v = integerArg(h, what, &overflow);
    if (overflow || v < 0 || v >= static_cast<long long>(f.q)) {
        // When the value did not fit a long long, v holds no usable number, so the text comes from
        // the Python object itself.
        const std::string shown = overflow ? std::string(py::str(h)) : std::to_string(v);
        raiseStatus(StatusOutOfRange, std::string(what) + " " + shown + " is not an element of " + fieldName(f.q) +
                                          " (0 .. " + std::to_string(f.q - 1) + ")");
    }
    // Lossless, since q is at most 256 and v is below q.
    return static_cast<uint8_t>(v);
}

// A bytes-like object (a C-contiguous buffer of one-byte items), held for the
// life of the view.
class ByteView {
public:
    // Takes the view or throws. Any shape is accepted as long as it is contiguous: a 2 by 3 array
    // of bytes counts as 6 bytes, because size() is the total length of the buffer.
    ByteView(py::handle h, const char* what)
    {
        // Asked first so that an int or a list gets a message naming its type, and not the one
        // about contiguity.
        if (!PyObject_CheckBuffer(h.ptr()))
            throw py::type_error(std::string(what) + " must be a bytes-like object, not " + typeName(h));
        // PyBUF_FORMAT makes the exporter fill in the item format that is tested below;
        // PyBUF_C_CONTIGUOUS makes it refuse strided views, which data() and size() could not
        // describe as one run of bytes.
        if (PyObject_GetBuffer(h.ptr(), &view_, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) {
            // The exporter's own error is dropped in favour of a TypeError that names the
            // argument.
            PyErr_Clear();
            throw py::type_error(std::string(what) + " must be a C-contiguous bytes-like object");
        }
        // By the buffer protocol a missing format means unsigned bytes.
        const std::string format = view_.format ? view_.format : "B";
        // The item size alone is not enough: a NumPy bool array has one-byte items too, but its
        // format is '?', and it is refused here.
        if (view_.itemsize != 1 || (format != "B" && format != "b" && format != "c")) {
            // An exception thrown from a constructor means the destructor will not run, so the
            // view has to be released by hand before the throw.
            PyBuffer_Release(&view_);
            throw py::type_error(std::string(what) + " must hold bytes (item format 'B'), not items of format '" +
                                 format + "'");
        }
    }
    // Needs the interpreter lock, so a ByteView must not outlive a section that holds it.
    ~ByteView() { PyBuffer_Release(&view_); }
    // A copy would release the same view a second time.
    ByteView(const ByteView&) = delete;
    ByteView& operator=(const ByteView&) = delete;
    // Valid only while this object lives; the view keeps the exporter from moving or freeing the
    // memory, for example by resizing a bytearray.
    const uint8_t* data() const { return static_cast<const uint8_t*>(view_.buf); }
    std::size_t size() const { return static_cast<std::size_t>(view_.len); }

private:
    Py_buffer view_{};
};

// ---- fields ------------------------------------------------------------------

std::string hex(unsigned v)
{
    // "0x", at most eight hex digits of a 32-bit value and the final zero make 11 characters, so
    // the text is not cut short.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}


// Builds a field in the order the C library needs: find the degree, ask for the size, allocate,
// initialise, then read alpha from the finished context. A throw at any step frees the partly
// built record through its shared pointer, so no half-made field gets out.
std::shared_ptr<FieldRec> makeField(py::handle polyArg)
{
    bool overflow;
    const long long poly = integerArg(polyArg, "the field polynomial", &overflow);
    // The lower bound excludes the constants 0 and 1, and the upper one is nine set bits, the
    // largest mask of degree 8. Both bounds are needed by the search for the degree that follows.
    if (overflow || poly < 2 || poly > 0x1FF)
        raiseStatus(StatusOutOfRange, "the field polynomial " + std::string(py::str(polyArg)) +
                                          " is not of degree 1 .. 8 (a bit mask 0x2 .. 0x1FF, bit i for x^i)");
    // The degree is the highest set bit, searched from 8 downwards. For 0x11D bit 8 is set, so m
    // stays 8; for 0x13 (binary 10011) the loop stops at 4. It is sure to end at 1 or above,
    // because the mask is at least 2.
    int m = 8;
    while (!(poly >> m & 1)) --m;
    // Nine entries hold the largest case, degree 8. Only entries 0 to m are filled, lowest degree
    // first: 0x13 becomes 1, 1, 0, 0, 1.
    uint8_t coeffs[9];
    for (int i = 0; i <= m; ++i) coeffs[i] = static_cast<uint8_t>(poly >> i & 1);
    // Shared ownership lets each polynomial and code built over this field keep it alive after
    // Python has dropped its own reference.
    auto f = std::make_shared<FieldRec>();
    int size = 0;
    check(rvksGFGetSize_8u(m, &size), "sizing GF(2^" + std::to_string(m) + ")");
    f->block = allocateBlock(static_cast<std::size_t>(size));
    const Status s = rvksGFInit_8u(m, coeffs, reinterpret_cast<GFContext*>(f->block.get()));
    // The degree and the coefficients are known to be well formed by now, so this status is put
    // down to the polynomial being reducible, and the message says so.
    if (s == StatusBadArgument)
        raiseStatus(s, "the field polynomial " + hex(static_cast<unsigned>(poly)) +
                           " is reducible over GF(2): it makes no field");
    check(s, "building the field of the polynomial " + hex(static_cast<unsigned>(poly)));
    f->m = m;
    // The number of elements, used as the exclusive upper bound of every element check; q - 1 is
    // the order of the non-zero elements.
    f->q = 1u << m;
    f->polynomial = static_cast<unsigned>(poly);
    // alpha to the power 1 is alpha itself, so the library tells which generator it chose. The
    // call reads the context and therefore has to come after the init call.
    check(rvksGFExpAlpha_8u(1, &f->alpha, f->ctx()), "finding the field's generator");
    return f;
}

using Binary = Status(RVKEC_CALL*)(uint8_t, uint8_t, uint8_t*, const GFContext*);
using Unary = Status(RVKEC_CALL*)(uint8_t, uint8_t*, const GFContext*);

// `name` says what the operation computes ("a / b"); a division by zero and
// the logarithm of zero get messages of their own.
int binaryOp(const FieldRec& f, py::handle a, py::handle b, Binary op, const char* name)
{
    // Shared by add, sub, mul and div. Both operands are range-checked while the arguments of the
    // call are evaluated, so `op` does not run when either of them is outside the field.
    uint8_t r = 0;
    const Status s = op(elementArg(f, a, "a"), elementArg(f, b, "b"), &r, f.ctx());
    if (s == StatusDivideByZero) raiseStatus(s, "division by zero in " + fieldName(f.q));
    check(s, std::string(name) + " in " + fieldName(f.q));
    return r;
}

// The one-operand counterpart, used for neg, inv and log.
int unaryOp(const FieldRec& f, py::handle a, Unary op, const char* name)
{
    uint8_t r = 0;
    const Status s = op(elementArg(f, a, "a"), &r, f.ctx());
    if (s == StatusDivideByZero)
        raiseStatus(s, "division by zero in " + fieldName(f.q) + ": 0 has no inverse");
    // BadArgument means "logarithm of zero" for this one function, so the function pointer is
    // compared as well; from another operation the same status falls through to the general
    // message.
    if (s == StatusBadArgument && op == rvksGFLogAlpha_8u)
        raiseStatus(s, "the logarithm of 0 does not exist in " + fieldName(f.q));
    check(s, std::string(name) + " in " + fieldName(f.q));
    return r;
}

// a^e for any integer e: exponents beyond an int are reduced modulo q - 1,
// which keeps the power of every non-zero element (and 0^e is 0).
int powerOp(const FieldRec& f, py::handle a, py::handle e)
{
    // Checked before the exponent, so a bad base is reported first when both are wrong.
    const uint8_t base = elementArg(f, a, "a");
    py::object exponent = indexArg(e, "the exponent");
    bool overflow;
    long long v = intValue(exponent, &overflow);
    // Exponents that fit an int go to the C call as they are, negative ones included; just the
    // larger ones pay for the Python arithmetic.
    if (overflow || v > INT_MAX || v < INT_MIN) {
        // Python's remainder takes the sign of the divisor, so the result lies in 0 .. q - 2 for
        // negative exponents too. In GF(256), 2^64 modulo 255 is 1, since 256 leaves 1, and so
        // a^(2^64) is a.
        exponent = py::reinterpret_steal<py::object>(PyNumber_Remainder(exponent.ptr(), py::int_(f.q - 1).ptr()));
        if (!exponent) throw py::error_already_set();
        v = exponent.cast<long long>();
    }
    uint8_t r = 0;
    // The cast is exact: v was either within int from the start or has been reduced below 255.
    check(rvksGFPow_8u(base, static_cast<int>(v), &r, f.ctx()), "a power in " + fieldName(f.q));
    return r;
}

// alpha^e for any integer e (reduced modulo q - 1, the order of alpha).
int expOp(const FieldRec& f, py::handle e)
{
    // Unlike powerOp this reduces every exponent, because the C call takes a byte. In GF(256) the
    // exponent -1 becomes 254, and alpha^254 is the inverse of alpha. The work is done on Python
    // ints, so there is no size limit to check.
    const py::object exponent = indexArg(e, "the exponent");
    py::object reduced =
        py::reinterpret_steal<py::object>(PyNumber_Remainder(exponent.ptr(), py::int_(f.q - 1).ptr()));
    if (!reduced) throw py::error_already_set();
    uint8_t r = 0;
    // The remainder is at most 254 (q - 2 for the largest field), so it fits the byte.
    check(rvksGFExpAlpha_8u(static_cast<uint8_t>(reduced.cast<long long>()), &r, f.ctx()),
          "a power of alpha in " + fieldName(f.q));
    return r;
}

// ---- polynomials ---------------------------------------------------------------

class PolyRec {
public:
    // The zero polynomial with room for maxDegree.
    PolyRec(std::shared_ptr<const FieldRec> field, long long maxDegree) : field_(std::move(field))
    {
        // The degree arrives as a long long so that a product or a shift can add two degrees
        // without wrapping and have the sum refused here.
        if (maxDegree > INT_MAX)
            raiseStatus(StatusBadArgument, "a polynomial of degree " + std::to_string(maxDegree) + " is too large");
        int size = 0;
        check(rvksPolyGFGetSize_8u(static_cast<int>(maxDegree), &size),
              "a polynomial of degree " + std::to_string(maxDegree));
        // The library reports the size, this class owns the memory, and the init call then lays
        // the record out inside it. rec() is meaningless before that last step.
        block_ = allocateBlock(static_cast<std::size_t>(size));
        check(rvksPolyGFInit_8u(field_->ctx(), static_cast<int>(maxDegree), rec()), "making a polynomial");
    }
    // Coefficients lowest degree first, each below q; stored normalised.
    static PolyRec fromCoefficients(std::shared_ptr<const FieldRec> field, const std::vector<uint8_t>& c)
    {
        // Leading zero coefficients are dropped so that equal polynomials have equal degrees,
        // which __eq__ and __hash__ depend on. 1, 0, 3, 0, 0 keeps three entries and gets degree
        // 2; 0, 0 keeps one and is the zero polynomial.
        std::size_t used = c.size();
        while (used > 1 && c[used - 1] == 0) --used;
        // The degree is an int in the C calls, so the count is bounded before it is narrowed.
        if (used > static_cast<std::size_t>(INT_MAX))
            raiseStatus(StatusBadArgument, "too many coefficients");
        const int degree = used == 0 ? 0 : static_cast<int>(used - 1);
        PolyRec p(std::move(field), degree);
        // An empty list skips the call and leaves the zero polynomial that the constructor made;
        // the data pointer of an empty vector may be null.
        if (used != 0) check(rvksPolyGFSetCoeffs_8u(c.data(), degree, p.rec()), "storing the coefficients");
        return p;
    }
    // The writable form is for filling a result that has not been handed out yet. Once Python can
    // see the object it must not be changed, because its hash and its copies (which return the
    // same object) assume a fixed value.
    PolyGF* rec() { return reinterpret_cast<PolyGF*>(block_.get()); }
    const PolyGF* rec() const { return reinterpret_cast<const PolyGF*>(block_.get()); }
    const std::shared_ptr<const FieldRec>& field() const { return field_; }
    // Asks the library each time instead of keeping a copy, since the arithmetic calls write the
    // degree of a result into the record itself. The null arguments are the parts not wanted here.
    int degree() const
    {
        int d = 0;
        check(rvksPolyGFGetRef_8u(nullptr, &d, nullptr, rec()), "reading a polynomial");
        return d;
    }
    // Points at memory that is not the caller's: read degree() + 1 entries and only while this
    // PolyRec lives.
    const uint8_t* coeffs() const
    {
        uint8_t* c = nullptr;
        check(rvksPolyGFGetRef_8u(&c, nullptr, nullptr, rec()), "reading a polynomial");
        return c;
    }
    // The degree alone does not decide it, because every constant has degree 0.
    bool isZero() const { return degree() == 0 && coeffs()[0] == 0; }
    py::bytes bytes() const
    {
        // Degree d means d + 1 coefficients, so the zero polynomial gives a single zero byte and
        // not an empty string.
        return py::bytes(reinterpret_cast<const char*>(coeffs()), static_cast<std::size_t>(degree()) + 1);
    }

private:
    // Declared before block_, so it is destroyed after it: the field context outlives the record
    // that was initialised with it.
    std::shared_ptr<const FieldRec> field_;
    Block block_;
};

std::vector<uint8_t> coefficientList(const FieldRec& f, py::handle h)
{
    // Bytes-like objects are taken as a whole, and other iterables item by item. The buffer test
    // comes first, so an object that offers a buffer of wider items, such as an int64 array, is
    // refused by ByteView and not iterated.
    std::vector<uint8_t> c;
    if (PyObject_CheckBuffer(h.ptr())) {
        ByteView v(h, "the coefficients");
        // Copied, so the result does not depend on the view, which ends with this block.
        c.assign(v.data(), v.data() + v.size());
        // Raw bytes have not passed elementArg, so the range is checked here, and the message can
        // name the power of x. Over GF(256) no byte can fail.
        for (std::size_t i = 0; i < c.size(); ++i)
            if (c[i] >= f.q)
                raiseStatus(StatusOutOfRange, "coefficient " + std::to_string(c[i]) + " of x^" + std::to_string(i) +
                                                  " is not an element of GF(" + std::to_string(f.q) + ")");
        return c;
    }
    // A str is iterable, but its characters are no integers; refusing it here gives a message
    // about the argument as a whole.
    if (PyUnicode_Check(h.ptr()) || !py::isinstance<py::iterable>(h))
        throw py::type_error("the coefficients must be a bytes-like object or an iterable of integers, not " +
                             typeName(h));
    for (py::handle item : py::reinterpret_borrow<py::iterable>(h)) c.push_back(elementArg(f, item, "a coefficient"));
    return c;
}

// Compares by value and not by address, so operands built from two separate Field(0x11D) objects
// mix freely.
bool sameField(const FieldRec& a, const FieldRec& b) { return a.polynomial == b.polynomial; }

// Builds a new record over the same field object. It also serves as negation, because every
// element of a field of characteristic 2 is its own negative.
PolyRec copyPoly(const PolyRec& p)
{
    return PolyRec::fromCoefficients(p.field(), std::vector<uint8_t>(p.coeffs(), p.coeffs() + p.degree() + 1));
}

// The other operand of a polynomial operator: a polynomial over the same field,
// or an integer taken as a constant of the field. `get` is null when the
// operand's type does not take part (the operator returns NotImplemented).
struct Operand {
    // Set only when the operand was an integer; it owns the polynomial made for it.
    std::unique_ptr<PolyRec> constant;
    // Points either into the Python object of the other operand, which the caller has to keep
    // alive, or at `constant`. Moving the Operand is fine, since the polynomial behind the
    // unique_ptr stays at its address.
    const PolyRec* get = nullptr;
};

// Sorts the other operand into three cases: a polynomial is used where it is, an integer becomes a
// temporary constant, and anything else leaves `get` null. A field mismatch raises at once, as no
// other operand type could make sense of it.
Operand operand(const PolyRec& self, py::handle other)
{
    Operand o;
    if (py::isinstance<PolyRec>(other)) {
        o.get = &other.cast<const PolyRec&>();
        if (!sameField(*self.field(), *o.get->field()))
            throw py::value_error("the polynomials are over different fields (" + hex(self.field()->polynomial) +
                                  " and " + hex(o.get->field()->polynomial) + ")");
    } else if (!PyFloat_Check(other.ptr()) && PyIndex_Check(other.ptr())) {
        // The integer must be an element of the field and is not reduced: over GF(16), p + 16
        // raises OutOfRange.
        const uint8_t c = elementArg(*self.field(), other, "a constant");
        o.constant = std::make_unique<PolyRec>(PolyRec::fromCoefficients(self.field(), {c}));
        o.get = o.constant.get();
    }
    return o;
}

// The room is that of the longer operand. The result may be shorter, since equal leading terms
// cancel: (x^2 + 1) + x^2 is 1. Both operands must already be known to share a field, which
// operand() sees to.
PolyRec addPolys(const PolyRec& a, const PolyRec& b)
{
    PolyRec r(a.field(), std::max(a.degree(), b.degree()));
    check(rvksPolyGFAdd_8u(a.rec(), b.rec(), r.rec()), "the sum of two polynomials");
    return r;
}

PolyRec subPolys(const PolyRec& a, const PolyRec& b)
{
    PolyRec r(a.field(), std::max(a.degree(), b.degree()));
    check(rvksPolyGFSub_8u(a.rec(), b.rec(), r.rec()), "the difference of two polynomials");
    return r;
}

PolyRec mulPolys(const PolyRec& a, const PolyRec& b)
{
    // Degrees add under multiplication: 3 and 4 need room for 7. The sum is formed in 64 bits, so
    // two very large degrees reach the constructor's limit check without wrapping.
    PolyRec r(a.field(), static_cast<long long>(a.degree()) + b.degree());
    check(rvksPolyGFMul_8u(a.rec(), b.rec(), r.rec()), "the product of two polynomials");
    return r;
}

// Gives quotient and remainder from one call. When a has the lower degree the quotient is zero and
// the remainder is a itself.
std::pair<PolyRec, PolyRec> divPolys(const PolyRec& a, const PolyRec& b)
{
    if (b.isZero()) raiseStatus(StatusDivideByZero, "polynomial division by zero");
    // Room for the worst case, a constant divisor, where the quotient keeps the degree of a.
    PolyRec quot(a.field(), a.degree());
    PolyRec rem(a.field(), std::max(a.degree(), b.degree()));
    check(rvksPolyGFDiv_8u(a.rec(), b.rec(), quot.rec(), rem.rec()), "the division of two polynomials");
    // Named locals inside a braced list are not moved implicitly, hence the explicit moves.
    return {std::move(quot), std::move(rem)};
}

PolyRec modPolys(const PolyRec& a, const PolyRec& b)
{
    if (b.isZero()) raiseStatus(StatusDivideByZero, "polynomial division by zero");
    PolyRec rem(a.field(), std::max(a.degree(), b.degree()));
    check(rvksPolyGFMod_8u(a.rec(), b.rec(), rem.rec()), "the remainder of two polynomials");
    return rem;
}

// Computes the remainder as well and drops it; use divmodPolys when both are wanted.
PolyRec quotient(const PolyRec& a, const PolyRec& b) { return divPolys(a, b).first; }

py::tuple divmodPolys(const PolyRec& a, const PolyRec& b)
{
    // Turns the C++ pair into a Python tuple, moving each polynomial into its own Python object.
    auto qr = divPolys(a, b);
    return py::make_tuple(std::move(qr.first), std::move(qr.second));
}

// A binary operator: fn(self, other), or fn(other, self) for the reflected form.
template <class Fn>
auto polyOperator(Fn fn, bool reflected)
{
    // The lambda takes `other` by value as a py::object, which keeps it alive for the whole call;
    // the pointer inside the Operand relies on that.
    return [fn, reflected](const PolyRec& self, py::object other) -> py::object {
        const Operand o = operand(self, other);
        // Tells Python to try the other operand's method and to raise its usual TypeError if that
        // declines too. The singleton is borrowed, so a reference is added for the return.
        if (!o.get) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        // The order matters for all operators that do not commute: 1 // p arrives as
        // p.__rfloordiv__(1) and has to compute fn(1, p).
        auto result = reflected ? fn(*o.get, self) : fn(self, *o.get);
        // divmodPolys already returns a Python tuple; the other functions return a PolyRec that
        // still has to be wrapped.
        if constexpr (std::is_base_of_v<py::object, decltype(result)>)
            return result;
        else
            return py::cast(std::move(result));
    };
}

// Bound directly as a method and as a module function, so it does not pass through operand(): it
// has to compare the fields itself, and it does not take integers as constants.
PolyRec gcdPolys(const PolyRec& a, const PolyRec& b)
{
    if (!sameField(*a.field(), *b.field()))
        throw py::value_error("the polynomials are over different fields");
    // The larger degree is needed when one operand is zero, because the GCD is then the other one.
    PolyRec r(a.field(), std::max(a.degree(), b.degree()));
    const Status s = rvksPolyGFGCD_8u(a.rec(), b.rec(), r.rec());
    if (s == StatusOutOfRange)
        raiseStatus(s, "the GCD takes polynomials of degree 255 at most, not " +
                           std::to_string(std::max(a.degree(), b.degree())));
    check(s, "the GCD of two polynomials");
    return r;
}

// A shift count: negative ones are the C call's to refuse (NegativeShift),
// except those beyond an int, refused here with the same status.
long long shiftArg(py::handle h)
{
    // The converted int is kept, and not just its value, since its sign is needed if it turns out
    // too large.
    const py::object index = indexArg(h, "the shift");
    bool overflow;
    const long long s = intValue(index, &overflow);
    // intValue reports an overflow without its direction, so the direction is found by comparing
    // the Python int with 0. The comparison itself can fail and then returns -1.
    if (overflow) {
        const int negative = PyObject_RichCompareBool(index.ptr(), py::int_(0).ptr(), Py_LT);
        if (negative < 0) throw py::error_already_set();
        if (negative) raiseStatus(StatusNegativeShift, "a negative shift count (" + std::string(py::str(h)) + ")");
        // Stands for "more than any degree". It is above INT_MAX, the bound both shift functions
        // test: a left shift is then refused as too large, and a right shift gives zero.
        return LLONG_MAX;
    }
    // Such a value would change when cast to int and could even turn positive, so it cannot be
    // left to the C call. INT_MIN .. -1 survive the cast and go on.
    if (s < INT_MIN) raiseStatus(StatusNegativeShift, "a negative shift count (" + std::to_string(s) + ")");
    return s;
}

PolyRec shiftLeft(const PolyRec& p, py::handle h)
{
    const long long s = shiftArg(h);
    // Zero stays zero however far it is shifted. Without this line a huge count would ask for a
    // polynomial of that degree and be refused.
    if (s >= 0 && p.isZero()) return copyPoly(p);
    // A negative count leaves the destination's room unused: the call refuses it.
    PolyRec r(p.field(), s < 0 ? 0 : (s > INT_MAX ? s : p.degree() + s));
    // The cast is exact by now: a count above INT_MAX has made the constructor of r throw, and one
    // below INT_MIN was refused in shiftArg. With p = x + 1 and a count of 3, r has room for
    // degree 1 + 3 = 4.
    const Status st = rvksPolyGFShlC_8u(p.rec(), static_cast<int>(s), r.rec());
    if (st == StatusNegativeShift) raiseStatus(st, "a negative shift count (" + std::to_string(s) + ")");
    check(st, "a left shift of a polynomial");
    return r;
}

PolyRec shiftRight(const PolyRec& p, py::handle h)
{
    const long long s0 = shiftArg(h);
    // No polynomial here has a degree above INT_MAX, so every term is shifted out and the result
    // is the zero polynomial.
    if (s0 > INT_MAX) return PolyRec(p.field(), 0);
    const int s = static_cast<int>(s0);
    // A right shift cannot raise the degree, so the room of p suffices for every count the call
    // accepts.
    PolyRec r(p.field(), p.degree());
    const Status st = rvksPolyGFShrC_8u(p.rec(), s, r.rec());
    if (st == StatusNegativeShift) raiseStatus(st, "a negative shift count (" + std::to_string(s) + ")");
    check(st, "a right shift of a polynomial");
    return r;
}

std::string polyRepr(const PolyRec& p)
{
    // Written so that it reads as the constructor call that gives the same value, for example
    // Poly(Field(0x11D), [1, 0, 3]) for 3x^2 + 1.
    std::string s = "Poly(Field(" + hex(p.field()->polynomial) + "), [";
    const uint8_t* c = p.coeffs();
    for (int i = 0; i <= p.degree(); ++i) s += (i ? ", " : "") + std::to_string(c[i]);
    return s + "])";
}

// ---- codes -------------------------------------------------------------------------

std::string codeName(int n, int k) { return "RS(" + std::to_string(n) + ", " + std::to_string(k) + ")"; }
std::string codeName(const CodeRec& c) { return codeName(c.n, c.k); }

// Makes sure only that the number fits an int; whether n and k form a code is for the library to
// judge, and checkCode then words the answer.
int lengthArg(py::handle h, const char* what)
{
    bool overflow;
    const long long v = integerArg(h, what, &overflow);
    if (overflow || v < INT_MIN || v > INT_MAX)
        raiseStatus(StatusOutOfRange, std::string(what) + " " + std::string(py::str(h)) + " is out of range");
    return static_cast<int>(v);
}

// A failing status of the code's construction, said in the code's terms.
void checkCode(Status s, int n, int k, const FieldRec& f, int root)
{
    // Works back from a status to the argument that caused it. The sizing calls are given n and k
    // but not the field, so a length that is too long for the field may first show in the init
    // call; for that reason the status of every one of these calls comes through here.
    if (s == StatusOk) return;
    const std::string code = codeName(n, k);
    const int q = static_cast<int>(f.q);
    // One status covers both lengths, so n is tested first and k is blamed only when n is in
    // range. Over GF(256), RS(300, 200) is told about n, as 300 exceeds 255, and RS(255, 255)
    // about k, which may be 254 at most.
    if (s == StatusOutOfRange && (n < 2 || n > q - 1))
        raiseStatus(s, code + ": n must be 2 .. " + std::to_string(q - 1) + " over " + fieldName(f.q));
    if (s == StatusOutOfRange)
        raiseStatus(s, code + ": k must be 1 .. " + std::to_string(n - 1) +
                           " (at least one message byte and one check byte)");
    // The lengths have their own status, which leaves the first root as the cause of this one.
    if (s == StatusBadArgument)
        raiseStatus(s, code + ": first_root " + std::to_string(root) + " is not a non-zero element of " +
                           fieldName(f.q) + " (1 .. " + std::to_string(q - 1) + ")");
    check(s, "building " + code);
}

// Builds the encoder and the decoder record of one code, then the buffer for the single calls. The
// order is fixed: the lengths and the root are converted first, each record is sized, allocated
// and initialised, and the work sizes are read from the finished records.
std::shared_ptr<CodeRec> makeCode(py::handle nArg, py::handle kArg, std::shared_ptr<FieldRec> field, py::handle rootArg)
{
    auto c = std::make_shared<CodeRec>();
    // The code shares the field object, so the context that the records were initialised with
    // lives as long as they do.
    c->field = field;
    c->n = lengthArg(nArg, "n");
    c->k = lengthArg(kArg, "k");
    if (rootArg.is_none()) {
        c->firstRoot = field->alpha;
    } else {
        bool overflow;
        const long long r = integerArg(rootArg, "first_root", &overflow);
        // Rejects only what does not fit a byte. Zero and values from q to 255 pass on and are
        // refused by the init call, which ends in the same message through checkCode: over GF(16),
        // 300 stops here and 20 stops there.
        if (overflow || r < 0 || r > 255)
            raiseStatus(StatusBadArgument, codeName(c->n, c->k) + ": first_root " + std::string(py::str(rootArg)) +
                                               " is not a non-zero element of " + fieldName(field->q) + " (1 .. " +
                                               std::to_string(field->q - 1) + ")");
        c->firstRoot = static_cast<uint8_t>(r);
    }
    int es = 0, ds = 0;
    checkCode(rvksRSEncodeGetSize_8u(c->n, c->k, &es), c->n, c->k, *field, c->firstRoot);
    c->encoder = allocateBlock(static_cast<std::size_t>(es));
    checkCode(rvksRSEncodeInit_8u(c->n, c->k, field->ctx(), c->firstRoot,
                                  reinterpret_cast<RSEncodeContext*>(c->encoder.get())),
              c->n, c->k, *field, c->firstRoot);
    checkCode(rvksRSDecodeGetSize_8u(c->n, c->k, &ds), c->n, c->k, *field, c->firstRoot);
    c->decoder = allocateBlock(static_cast<std::size_t>(ds));
    checkCode(rvksRSDecodeInit_8u(c->n, c->k, field->ctx(), c->firstRoot,
                                  reinterpret_cast<RSDecodeContext*>(c->decoder.get())),
              c->n, c->k, *field, c->firstRoot);
    const std::string code = codeName(*c);
    // These queries take an initialised record, so they cannot move up to the sizing calls.
    check(rvksRSEncodeGetBufferSize_8u(c->enc(), &c->encodeWork), "sizing the encoder of " + code);
    check(rvksRSDecodeBMGetBufferSize_8u(c->dec(), &c->bmWork), "sizing the decoder of " + code);
    check(rvksRSDecodeEEGetBufferSize_8u(c->dec(), &c->eeWork), "sizing the decoder of " + code);
    // One buffer large enough for the encoder and both decoders. All single calls on this object
    // write to it and take turns through the interpreter lock; the batch calls run without the
    // lock and therefore allocate a buffer for each worker.
    c->work = allocateBlock(static_cast<std::size_t>(std::max({c->encodeWork, c->bmWork, c->eeWork})));
    return c;
}

// Compares exactly the values that __hash__ combines, so equal codes have equal hashes; a change
// to one has to be made in the other.
bool sameCode(const CodeRec& a, const CodeRec& b)
{
    return a.n == b.n && a.k == b.k && a.firstRoot == b.firstRoot && sameField(*a.field, *b.field);
}

// Only these two spellings are accepted, and the case matters.
Algorithm algorithmArg(const std::string& name)
{
    if (name == "bm") return Algorithm::BerlekampMassey;
    if (name == "ee") return Algorithm::Euclid;
    throw py::value_error("algorithm must be 'bm' (Berlekamp-Massey) or 'ee' (Euclidean), not '" + name + "'");
}

// A message or word of the wrong length: OutOfRange, as the C++ interface gives.
void requireLength(const ByteView& v, int expected, const char* what)
{
    // The coder calls receive a pointer without a length, so a shorter buffer would be read past
    // its end; this test has to come before them.
    if (v.size() != static_cast<std::size_t>(expected))
        raiseStatus(StatusOutOfRange, std::string(what) + " must be " + std::to_string(expected) +
                                          " bytes long, not " + std::to_string(v.size()));
}

// "byte 5 is 20, not an element of GF(16) (0 .. 15)" for the first byte of
// `bytes` outside the field (the cause of an OutOfRange from the coder).
std::string foreignByte(const uint8_t* bytes, std::size_t size, unsigned q)
{
    // Runs only after the coder has refused the data, so the normal path does not pay for a second
    // scan.
    for (std::size_t j = 0; j < size; ++j)
        if (bytes[j] >= q)
            return "byte " + std::to_string(j) + " is " + std::to_string(bytes[j]) + ", not an element of " +
                   fieldName(q) + " (0 .. " + std::to_string(q - 1) + ")";
    // Reached when no byte is at or above q, which is the case for every input over GF(256); the
    // caller still gets a sentence to show.
    return "a byte is not an element of " + fieldName(q);
}

// Takes the code by non-const reference because it writes to the shared work buffer, so it has to
// run with the interpreter lock held.
py::bytes encodeOne(CodeRec& c, py::handle message)
{
    ByteView m(message, "the message");
    // Must precede the C call, which reads k bytes from the pointer whatever the size of the
    // buffer.
    requireLength(m, c.k, "the message");
    // Sized to the whole codeword up front, as the C call writes n bytes through the raw pointer.
    std::string out(static_cast<std::size_t>(c.n), '\0');
    const Status s = rvksRSEncode_8u(m.data(), reinterpret_cast<uint8_t*>(out.data()), c.enc(), c.work.get());
    if (s == StatusOutOfRange) raiseStatus(s, "message " + foreignByte(m.data(), m.size(), c.field->q));
    check(s, "encoding with " + codeName(c));
    return py::bytes(out);
}

// An erasure list as the decoder checks it, said in the caller's terms: too
// many for the code, or a position outside the codeword. `where` prefixes the
// message ("row 3: ").
void checkErasures(const CodeRec& c, const int* list, std::size_t count, const std::string& where = "")
{
    // Returns quietly when it finds nothing to object to, so a caller needs a general error after
    // it. For RS(255, 223) there are 32 check bytes: 32 erasures pass and 33 raise. Repeated
    // positions are not looked for here.
    const std::size_t checks = static_cast<std::size_t>(c.n - c.k);
    if (count > checks)
        raiseStatus(StatusBadArgument, where + std::to_string(count) + " erasures exceed the " +
                                           std::to_string(checks) + " check bytes of " + codeName(c));
    for (std::size_t i = 0; i < count; ++i)
        if (list[i] < 0 || list[i] >= c.n)
            raiseStatus(StatusBadArgument, where + "erasure position " + std::to_string(list[i]) +
                                               " is outside the codeword (0 .. " + std::to_string(c.n - 1) + ")");
}

// A position of an erasure list given in Python, as an int (a value beyond an
// int is outside every codeword).
int positionArg(const CodeRec& c, py::handle item, const std::string& where)
{
    bool overflow;
    const long long p = integerArg(item, "an erasure position", &overflow);
    // Only values that cannot be held in an int are refused here. A smaller position outside the
    // codeword, such as 300 for n = 255, goes on to the decoder, and checkErasures words the
    // refusal.
    if (overflow || p < INT_MIN || p > INT_MAX)
        raiseStatus(StatusBadArgument, where + "erasure position " + std::string(py::str(item)) +
                                           " is outside the codeword (0 .. " + std::to_string(c.n - 1) + ")");
    return static_cast<int>(p);
}

bool isPositionList(py::handle h)
{
    // Text and byte strings are iterable but excluded: the items of a bytes object are ints, so
    // b"\x03" would otherwise pass for the position 3.
    return !PyUnicode_Check(h.ptr()) && !PyBytes_Check(h.ptr()) && !PyByteArray_Check(h.ptr()) &&
           py::isinstance<py::iterable>(h);
}

// The positions of an iterable. A batch (lenient) takes a position beyond an
// int as -1, outside every codeword, so that its row fails with the status
// the decoder gives any position outside the codeword.
std::vector<int> positionList(const CodeRec& c, py::handle h, const std::string& where = "", bool lenient = false)
{
    // Gives an empty list for None. With `lenient` unset the first position beyond an int raises;
    // an item that is not an integer raises in both modes, since that is a mistake in the call and
    // not in one row's data.
    std::vector<int> list;
    if (h.is_none()) return list;
    if (!isPositionList(h))
        throw py::type_error(where + "erasures must be an iterable of positions, not " + typeName(h));
    for (py::handle item : py::reinterpret_borrow<py::iterable>(h)) {
        if (lenient) {
            bool overflow;
            const long long p = integerArg(item, "an erasure position", &overflow);
            list.push_back(overflow || p < INT_MIN || p > INT_MAX ? -1 : static_cast<int>(p));
        } else {
            list.push_back(positionArg(c, item, where));
        }
    }
    return list;
}

// The message of an uncorrectable word: the decoding radius it is not within,
// and a repeated erasure where there is one (which the decoder never corrects
// around).
std::string uncorrectable(const CodeRec& c, const int* list, std::size_t count)
{
    // States the bound with the numbers of this call. For RS(255, 223) with 4 erasures it reads
    // 2*errors + 4 <= 32, which leaves room for 14 errors.
    std::string text = "uncorrectable: no codeword of " + codeName(c) + " lies within the decoding radius " +
                       "(2*errors + " + std::to_string(count) + " erasures <= " + std::to_string(c.n - c.k) + ")";
    // Sorting a copy brings equal positions together while the caller's list keeps its order: 7,
    // 2, 7 becomes 2, 7, 7, and 7 is reported. With a count of zero the range is empty, even if
    // the pointer is null.
    std::vector<int> sorted(list, list + count);
    std::sort(sorted.begin(), sorted.end());
    const auto twice = std::adjacent_find(sorted.begin(), sorted.end());
    if (twice != sorted.end())
        text += "; erasure position " + std::to_string(*twice) +
                " is listed twice, which leaves every damaged word uncorrectable (list each position once)";
    return text;
}

// Decodes a copy of the word in place; raises for a failing status.
void decodeInto(CodeRec& c, Algorithm algorithm, std::string& word, const std::vector<int>& erasures)
{
    uint8_t* bytes = reinterpret_cast<uint8_t*>(word.data());
    // No erasures are passed as a null pointer with a count of zero, the same form decodeRows
    // uses.
    const int* list = erasures.empty() ? nullptr : erasures.data();
    // Such a count is above the check bytes of every code, so checkErasures throws, and the cast
    // below cannot change the value.
    if (erasures.size() > static_cast<std::size_t>(INT_MAX)) checkErasures(c, list, erasures.size());
    const int count = static_cast<int>(erasures.size());
    const Status s = algorithm == Algorithm::Euclid ? rvksRSDecodeEE_8u(list, count, bytes, c.dec(), c.work.get())
                                                    : rvksRSDecodeBM_8u(list, count, bytes, c.dec(), c.work.get());
    if (s == StatusOk) return;
    // Finds the exact cause after the fact. If the list turns out to be in order, control goes on
    // to the general check at the end, so the failure is reported in any case.
    if (s == StatusBadArgument) checkErasures(c, list, erasures.size());
    if (s == StatusOutOfRange) raiseStatus(s, "word " + foreignByte(bytes, word.size(), c.field->q));
    // The duplicate search and the longer message are prepared only on this path.
    if (s == StatusUncorrectable) raiseStatus(s, uncorrectable(c, list, erasures.size()));
    check(s, "decoding with " + codeName(c));
}

py::object decodeOne(CodeRec& c, py::handle wordArg, py::handle erasuresArg, const std::string& algorithmName,
                     bool positions)
{
    // Arguments are checked before any decoding: first the name of the algorithm, then the type
    // and length of the word, then the erasures.
    const Algorithm algorithm = algorithmArg(algorithmName);
    ByteView w(wordArg, "the word");
    requireLength(w, c.n, "the word");
    const std::vector<int> erasures = positionList(c, erasuresArg);
    // The decoder corrects in place, while the caller's buffer may be an immutable bytes object.
    // The copy takes the changes, and the view keeps the received bytes for the comparison below.
    std::string word(reinterpret_cast<const char*>(w.data()), w.size());
    decodeInto(c, algorithm, word, erasures);
    if (!positions) return py::bytes(word);
    // Collected in increasing order by comparing the two versions. An erased position whose byte
    // was already right is not listed, because nothing changed there.
    py::list changed;
    for (std::size_t j = 0; j < word.size(); ++j)
        if (static_cast<uint8_t>(word[j]) != w.data()[j]) changed.append(j);
    return py::make_tuple(py::bytes(word), changed);
}

// ---- batch calls ------------------------------------------------------------------

// The processors this process may run on (its CPU affinity), at least 1.
long long processorsAvailable()
{
    // Prefers the affinity set, as the machine's total would start too many threads in a
    // restricted process: one tied to 2 of 16 processors gets 2.
    py::module_ os = py::module_::import("os");
    long long cpus = 0;
    if (py::hasattr(os, "sched_getaffinity")) cpus = static_cast<long long>(py::len(os.attr("sched_getaffinity")(0)));
    if (cpus <= 0) {
        // The fallback where the affinity call does not exist; cpu_count may return None when the
        // number is unknown, which counts as 1.
        py::object count = os.attr("cpu_count")();
        cpus = count.is_none() ? 1 : count.cast<long long>();
    }
    return std::max<long long>(cpus, 1);
}

// Threads to run: as many as asked (default: one per processor available),
// but never more than the processors available or the rows.
unsigned threadsArg(py::handle h, std::size_t rows)
{
    // With 8 processors, threads=4 and 3 rows the result is 3. It is an upper bound: runRows also
    // limits the workers to the number of its 64-row chunks, so 100 rows make 2 chunks and use 2
    // workers at most.
    const long long cpus = processorsAvailable();
    long long wanted = cpus;
    if (!h.is_none()) {
        const py::object index = indexArg(h, "threads");
        bool overflow;
        const long long t = intValue(index, &overflow);
        // A positive number too large for a long long is a valid request that simply meets the
        // cap; a negative one gets the same error as any value below 1.
        if (overflow) {
            const int negative = PyObject_RichCompareBool(index.ptr(), py::int_(0).ptr(), Py_LT);
            if (negative < 0) throw py::error_already_set();
            if (negative) throw py::value_error("threads must be at least 1, not " + std::string(py::str(h)));
            wanted = cpus;
        } else if (t < 1) {
            throw py::value_error("threads must be at least 1, not " + std::string(py::str(h)));
        } else {
            wanted = std::min(t, cpus);
        }
    }
    // An empty batch still counts as one row, so the result does not drop to zero.
    wanted = std::min<long long>(wanted, static_cast<long long>(std::max<std::size_t>(rows, 1)));
    // The upper limit keeps the number within an unsigned before it is narrowed, whatever the
    // processor count says.
    return static_cast<unsigned>(std::clamp<long long>(wanted, 1, 65536));
}

std::string shapeText(const py::array& a)
{
    // Writes the shape as Python prints a tuple: (3, 4) for two dimensions, (5,) with its comma
    // for one, () for none.
    std::string shape = "(";
    for (py::ssize_t i = 0; i < a.ndim(); ++i) shape += (i ? ", " : "") + std::to_string(a.shape(i));
    return shape + (a.ndim() == 1 ? ",)" : ")");
}

// A C-contiguous NumPy array of `dims` dimensions with one-byte items
// (uint8; bool too when allowBool) whose last dimension is `width`.
py::array requireArray(py::handle h, const char* what, int width, bool allowBool, int dims = 2)
{
    // Refuses instead of converting: a silent copy would cost memory on large batches, and for an
    // in-place decode the results would land in the copy.
    if (!py::isinstance<py::array>(h))
        throw py::type_error(std::string(what) + " must be a numpy.ndarray of dtype uint8, not " + typeName(h));
    py::array a = py::reinterpret_borrow<py::array>(h);
    // The kind letter separates the one-byte types: 'u' is uint8, 'b' is bool, and int8 has kind
    // 'i' and is refused.
    const char kind = a.dtype().kind();
    if (a.itemsize() != 1 || !(kind == 'u' || (allowBool && kind == 'b'))) {
        const std::string dtype = py::str(a.dtype());
        throw py::type_error(std::string(what) + " must have dtype uint8" + (allowBool ? " or bool" : "") +
                             ", not " + dtype);
    }
    // The number of dimensions is compared first, because asking for shape(dims - 1) of an array
    // with fewer dimensions would itself raise.
    if (a.ndim() != dims || a.shape(dims - 1) != width)
        throw py::value_error(std::string(what) + " must have shape " +
                              (dims == 2 ? "(count, " + std::to_string(width) + ")" : "(" + std::to_string(width) + ",)") +
                              ", not " + shapeText(a));
    // The batch code finds row r at r * width from the start, which holds only for gapless rows in
    // order; a slice such as words[::2] does not qualify.
    if (!(a.flags() & py::array::c_style))
        throw py::value_error(std::string(what) +
                              " must be C-contiguous (numpy.ascontiguousarray gives a contiguous copy)");
    return a;
}

// The memory of an array, held (and so not resized or freed) while the
// interpreter lock is released; writable when asked.
class ArrayMemory {
public:
    // Both the constructor and the destructor call into Python, so an ArrayMemory has to be
    // created and destroyed with the interpreter lock held, outside the scope that releases it.
    ArrayMemory(const py::array& a, bool writable, const char* what = "")
    {
        // No item format is requested: the callers have already checked the dtype, and only the
        // address and the length are used.
        if (PyObject_GetBuffer(a.ptr(), &view_, PyBUF_C_CONTIGUOUS | (writable ? PyBUF_WRITABLE : 0)) != 0) {
            // A failed read-only request passes on Python's own error; a failed writable one is
            // replaced by a message that names the argument.
            if (!writable) throw py::error_already_set();
            PyErr_Clear();
            throw py::value_error(std::string(what) + " must be a writable array");
        }
    }
    ~ArrayMemory() { PyBuffer_Release(&view_); }
    ArrayMemory(const ArrayMemory&) = delete;
    ArrayMemory& operator=(const ArrayMemory&) = delete;
    // Returns a writable pointer for read-only views too, so writing is allowed only when the view
    // was taken with `writable` set.
    uint8_t* data() const { return static_cast<uint8_t*>(view_.buf); }
    std::size_t size() const { return static_cast<std::size_t>(view_.len); }
    bool overlaps(const ArrayMemory& o) const
    {
        // Compared as integers, since C++ leaves the order of pointers into different arrays
        // unspecified.
        const auto a = reinterpret_cast<std::uintptr_t>(data()), b = reinterpret_cast<std::uintptr_t>(o.data());
        // Half-open ranges overlap when each starts before the other ends: addresses 0 to 9 and 10
        // to 19 merely touch, so they count as separate. An empty array overlaps nothing.
        return size() && o.size() && a < b + o.size() && b < a + size();
    }

private:
    Py_buffer view_{};
};

// A caller's output array for a batch (out=, status_out=, counts_out=): a
// C-contiguous, writable array of exactly this shape and item type, or a new
// one when none is given.
py::array outputArray(py::handle given, const char* what, std::vector<py::ssize_t> shape, const py::dtype& dtype)
{
    // The new array is not cleared. A run that completes writes its rows, and an interrupted one
    // raises, so the array is then not returned.
    if (given.is_none()) return py::array(dtype, shape);
    if (!py::isinstance<py::array>(given))
        throw py::type_error(std::string(what) + " must be a numpy.ndarray, not " + typeName(given));
    py::array a = py::reinterpret_borrow<py::array>(given);
    // Tests for the very same dtype object. NumPy keeps one object for each native built-in type,
    // so an int32 array in the other byte order does not match; the workers store native integers.
    if (!a.dtype().is(dtype)) {
        const std::string want = py::str(static_cast<const py::handle&>(dtype));
        const std::string have = py::str(static_cast<const py::handle&>(a.dtype()));
        throw py::type_error(std::string(what) + " must have dtype " + want + ", not " + have);
    }
    // `same` also guards the loop, so no dimension is asked for that the array does not have.
    bool same = a.ndim() == static_cast<py::ssize_t>(shape.size());
    for (std::size_t i = 0; same && i < shape.size(); ++i) same = a.shape(static_cast<py::ssize_t>(i)) == shape[i];
    if (!same) {
        std::string want = "(";
        for (std::size_t i = 0; i < shape.size(); ++i) want += (i ? ", " : "") + std::to_string(shape[i]);
        want += shape.size() == 1 ? ",)" : ")";
        throw py::value_error(std::string(what) + " must have shape " + want + ", not " + shapeText(a));
    }
    if (!(a.flags() & py::array::c_style)) throw py::value_error(std::string(what) + " must be C-contiguous");
    // Checked here for a clear message before any work starts; ArrayMemory asks again when it
    // takes the memory.
    if (!a.writeable()) throw py::value_error(std::string(what) + " must be writable");
    return a;
}

// Ctrl-C during a batch: the coordinating thread takes the interpreter lock
// now and then and runs the signal handlers; an exception from them (the
// KeyboardInterrupt) stops the batch and is raised when it has stopped.
class PythonInterrupt final : public Interrupt {
public:
    // Called by runRows in the thread that started the batch, which has released the interpreter
    // lock, so the lock is taken for the duration of this one check.
    bool operator()() override
    {
        py::gil_scoped_acquire locked;
        // Python runs its signal handlers in the main thread only; in a batch started from another
        // thread this call finds nothing to do and the batch goes on.
        if (PyErr_CheckSignals() == 0) return false;
        // The exception stays pending in this thread while the workers finish their chunks;
        // raiseIfStopped picks it up.
        raised_ = true;
        return true;
    }
    // Raises the pending exception of a stopped batch (the lock held).
    void raiseIfStopped(bool completed) const
    {
        // Must be called after the lock has been taken back and before any other Python call,
        // which could disturb the pending exception.
        if (!completed || raised_) throw py::error_already_set();
    }

private:
    bool raised_ = false;
};

py::array encodeMany(const CodeRec& c, py::handle messagesArg, py::handle threadsObj, py::handle outArg)
{
    // All Python objects are examined here, with the lock held; the part that runs without it
    // works on plain pointers and numbers.
    py::array messages = requireArray(messagesArg, "messages", c.k, false);
    const auto count = static_cast<std::size_t>(messages.shape(0));
    const unsigned threads = threadsArg(threadsObj, count);
    py::array out = outputArray(outArg, "out", {static_cast<py::ssize_t>(count), c.n}, py::dtype::of<uint8_t>());
    // One slot per row, each written by the worker that has the row, so the slots need no lock. An
    // exception cannot be raised from the workers, so the failures are collected here and raised
    // afterwards.
    std::vector<int32_t> status(count);
    {
        ArrayMemory in(messages, false);
        ArrayMemory dst(out, true, "out");
        // Encoding cannot be done in place: a codeword is longer than its message, so writing row
        // 0 would already overwrite the start of message 1.
        if (in.overlaps(dst)) throw py::value_error("out must not share memory with messages");
        PythonInterrupt interrupted;
        bool completed;
        {
            // The inner braces end the unlocked part before anything below raises, touches Python
            // or releases the two views.
            py::gil_scoped_release unlocked;
            completed = encodeRows(c, in.data(), dst.data(), count, threads, status.data(), interrupted);
        }
        // Comes before the statuses are read, because after an interrupt some rows have not been
        // encoded and their statuses mean nothing.
        interrupted.raiseIfStopped(completed);
        // Looks in row order, so the lowest failing row is reported whichever thread met it first.
        // By then the other rows have been processed too, so a caller's `out` has been written to.
        for (std::size_t row = 0; row < count; ++row)
            if (status[row] == StatusOutOfRange)
                raiseStatus(status[row], "message " + std::to_string(row) + ", " +
                                             foreignByte(in.data() + row * static_cast<std::size_t>(c.k),
                                                         static_cast<std::size_t>(c.k), c.field->q));
            else if (status[row] != StatusOk)
                check(static_cast<Status>(status[row]), "encoding message " + std::to_string(row));
    }
    return out;
}

// The erasures of a decode batch from Python: a bool/uint8 mask of shape (n,)
// or (count, n); or positions, one list for every word (a sequence of ints, or
// a 1-D array of another integer type) or one per word (a sequence of count
// sequences, or a 2-D integer array of count rows).
struct BatchErasures {
    // Holds bare pointers into the members below, so the struct must not be copied, nor its
    // vectors changed, once these are set.
    Erasures given;  // what the C batch reads
    py::object mask;  // the mask array, held
    // One list for all rows, or the lists of all rows joined end to end.
    std::vector<int> list;
    // Empty for a common list; otherwise count + 1 entries, where row r owns list[offsets[r]] up
    // to but not including list[offsets[r + 1]]. For [[3], [], [0, 7]] the list is 3, 0, 7 and the
    // offsets are 0, 1, 1, 3.
    std::vector<std::size_t> offsets;
};

void batchErasures(const CodeRec& c, py::handle arg, std::size_t count, BatchErasures& e)
{
    if (arg.is_none()) return;
    if (py::isinstance<py::array>(arg)) {
        py::array a = py::reinterpret_borrow<py::array>(arg);
        const char kind = a.dtype().kind();
        // The dtype decides the meaning: a uint8 or bool array is always read as a mask, so
        // positions held in a uint8 array must be converted to another integer type or to a list
        // first.
        if (kind == 'b' || (kind == 'u' && a.itemsize() == 1)) {
            const bool oneRow = a.ndim() == 1;
            py::array m = requireArray(arg, "erasures", c.n, true, oneRow ? 1 : 2);
            if (!oneRow && static_cast<std::size_t>(m.shape(0)) != count)
                throw py::value_error("erasures must have one row per word (" + std::to_string(count) + "), not " +
                                      std::to_string(m.shape(0)));
            // Only the array is stored here. decodeMany fills in given.mask later from the view it
            // holds during the run, so the pointer does not outlive the guarantee behind it.
            e.mask = m;
            e.given.perRow = !oneRow;
            return;
        }
        if (kind != 'i' && kind != 'u')
            throw py::type_error("erasures must be a bool or uint8 mask or integer positions, not an array of dtype " +
                                 std::string(py::str(a.dtype())));
        if (a.ndim() == 2 && static_cast<std::size_t>(a.shape(0)) != count)
            throw py::value_error("erasures must have one row of positions per word (" + std::to_string(count) +
                                  "), not " + std::to_string(a.shape(0)));
        if (a.ndim() != 1 && a.ndim() != 2)
            throw py::value_error("erasure positions must be an array of 1 or 2 dimensions, not " + shapeText(a));
        // Arrays of positions take the same path as Python lists, whatever their integer width or
        // byte order.
        const py::object lists = a.attr("tolist")();  // (nested) lists of ints, checked as such
        // Recurses once at most, since the result of tolist is not an array.
        batchErasures(c, lists, count, e);
        return;
    }
    if (!isPositionList(arg))
        throw py::type_error("erasures must be a mask array, a sequence of positions or one sequence per word, not " +
                             typeName(arg));
    // The argument may be a generator, which can be walked only once, while the items are needed
    // twice: to tell the two forms apart and then to convert them.
    py::list items = py::list(py::reinterpret_borrow<py::iterable>(arg));
    // An empty sequence counts as a common list without positions, and so fits any number of rows.
    // Per-row form needs every item to be a list itself; a mixture falls to the common form, where
    // the first nested list raises a TypeError.
    bool perRow = py::len(items) > 0;
    for (py::handle item : items) perRow = perRow && isPositionList(item);
    if (!perRow) {
        // Lenient, so a position beyond an int becomes -1 and shows up as a failing status in the
        // rows; no exception ends the batch for it.
        e.list = positionList(c, items, "", true);
        e.given.list = e.list.data();
        e.given.listed = e.list.size();
        return;
    }
    if (static_cast<std::size_t>(py::len(items)) != count)
        throw py::value_error("erasures must hold one sequence of positions per word (" + std::to_string(count) +
                              "), not " + std::to_string(py::len(items)));
    // The leading zero lets row r use entries r and r + 1 without a special case for the first
    // row.
    e.offsets.push_back(0);
    std::size_t row = 0;
    for (py::handle item : items) {
        const std::string where = "erasures of row " + std::to_string(row++) + ": ";
        std::vector<int> one = positionList(c, item, where, true);
        e.list.insert(e.list.end(), one.begin(), one.end());
        e.offsets.push_back(e.list.size());
    }
    // Taken only after the loop, because growing the vectors can move their storage and leave
    // earlier pointers dangling.
    e.given.list = e.list.data();
    e.given.offsets = e.offsets.data();
}

// Lists of more entries than an int counts cannot reach the decoder; no code
// has that many check bytes.
void requireCountable(const BatchErasures& e)
{
    // Covers both forms: `listed` for a common list, and the differences of neighbouring offsets
    // for lists per row. decodeRows narrows these lengths to int, where a larger one would change
    // its value.
    std::size_t longest = e.given.listed;
    for (std::size_t r = 1; r < e.offsets.size(); ++r) longest = std::max(longest, e.offsets[r] - e.offsets[r - 1]);
    if (longest > static_cast<std::size_t>(INT_MAX))
        raiseStatus(StatusBadArgument, std::to_string(longest) + " erasures are more than any code has check bytes");
}

py::tuple decodeMany(const CodeRec& c, py::handle wordsArg, py::handle erasuresArg, py::handle threadsObj,
                     const std::string& algorithmName, bool counts, py::handle outArg, py::handle statusArg)
{
    // Everything that can be wrong with the call itself raises before the first row is touched.
    // After that a row that cannot be decoded is reported through its status, and the remaining
    // rows go on.
    const Algorithm algorithm = algorithmArg(algorithmName);
    py::array words = requireArray(wordsArg, "words", c.n, false);
    const auto count = static_cast<std::size_t>(words.shape(0));
    BatchErasures erasures;
    batchErasures(c, erasuresArg, count, erasures);
    requireCountable(erasures);
    const unsigned threads = threadsArg(threadsObj, count);
    const auto rows = static_cast<py::ssize_t>(count);
    py::array out = outputArray(outArg, "out", {rows, c.n}, py::dtype::of<uint8_t>());
    py::array status = outputArray(statusArg, "status_out", {rows}, py::dtype::of<int32_t>());
    // Without counts this is an empty placeholder that is not returned.
    py::array changed = counts ? py::array(py::dtype::of<int32_t>(), std::vector<py::ssize_t>{rows}) : py::array();
    {
        ArrayMemory in(words, false);
        ArrayMemory dst(out, true, "out");
        ArrayMemory st(status, true, "status_out");
        // Declared in this block so that the mask's memory stays held until the workers are done,
        // and is released with the interpreter lock held again.
        std::unique_ptr<ArrayMemory> erased =
            erasures.mask ? std::make_unique<ArrayMemory>(py::reinterpret_borrow<py::array>(erasures.mask), false)
                          : nullptr;
        // Decoding in place is safe row by row when out is words itself;
        // any other sharing of memory would read rows already written.
        const bool inPlace = in.data() == dst.data() && in.size() == dst.size();
        // Words and output shifted against each other, such as rows 0 .. 8 decoded into rows 1 ..
        // 9 of the same array, would overwrite rows that are still to be read.
        if (in.overlaps(dst) && !inPlace) throw py::value_error("out must be words itself or share no memory with it");
        // A mask inside the output would be changed by the corrected bytes, and later rows would
        // then see other erasures.
        if (erased && erased->overlaps(dst)) throw py::value_error("out must not share memory with erasures");
        if (st.overlaps(in) || st.overlaps(dst) || (erased && st.overlaps(*erased)))
            throw py::value_error("status_out must not share memory with words, erasures or out");
        // The array is a new one made above, so it needs no overlap test.
        std::unique_ptr<ArrayMemory> cnt = counts ? std::make_unique<ArrayMemory>(changed, true) : nullptr;
        // Set last, when the view exists; until now the mask was known only as a Python object.
        if (erased) erasures.given.mask = erased->data();
        PythonInterrupt interrupted;
        bool completed;
        {
            py::gil_scoped_release unlocked;
            // The statuses and counts go straight into the NumPy memory as int32, which
            // outputArray has ensured for status_out. A null counts pointer tells decodeRows to
            // skip the comparison.
            completed = decodeRows(c, algorithm, in.data(), dst.data(), erasures.given, count, threads,
                                   reinterpret_cast<int32_t*>(st.data()),
                                   cnt ? reinterpret_cast<int32_t*>(cnt->data()) : nullptr, interrupted);
        }
        // Outside the unlocked braces, so the lock is held again when the exception is raised.
        interrupted.raiseIfStopped(completed);
    }
    if (counts) return py::make_tuple(out, status, changed);
    return py::make_tuple(out, status);
}

}  // namespace
}  // namespace rvkpy

using namespace rvkpy;

// A docstring that carries the function's signature the way inspect.signature
// reads it from a builtin ("name(params)\n--\n\n"), then the text: pybind11's
// own signatures are turned off, since they name C++ types that inspect cannot
// parse. The types are in the stubs (rvkec/__init__.pyi).
std::string sig(const char* name, const char* params, const std::string& text = "")
{
    // sig("inv", "(self, /, a)", "text") gives "inv(self, /, a)", a line with two dashes, an empty
    // line and the text. The callers pass c_str() of the temporary, which suffices because
    // pybind11 copies the docstring while it defines the function.
    return std::string(name) + params + "\n--\n\n" + text;
}

// Runs at import. The status enum is made before the exception classes, because each of them
// refers to its member, and the classes Field, Poly and RS follow. A throw in here makes the
// import fail.
PYBIND11_MODULE(_rvkec, mod)
{
    // The setting lasts as long as this object and is put back when it is destroyed, so it has to
    // stay in scope until the last definition below.
    py::options options;
    options.disable_function_signatures();

    mod.doc() =
        "Arithmetic in GF(2^m) (m = 1..8), polynomials over those fields and Reed-Solomon coding,\n"
        "on the rvkec C library.\n\n"
        "Field elements are ints below q = 2^m; polynomial coefficients are listed lowest degree first;\n"
        "byte j of an n-byte codeword is the coefficient of x^(n-1-j), the k message bytes first.\n"
        "A failing library status raises the rvkec.Error subclass of that status.";
    mod.attr("__version__") = RVKEC_PYTHON_VERSION;
    {
        const LibraryVersion* v = rvkecGetLibVersion();
        py::dict d;
        d["major"] = v->major;
        d["minor"] = v->minor;
        d["major_build"] = v->majorBuild;
        d["build"] = v->build;
        // The length is bounded by the size of the field, so a text that fills it without a
        // closing zero is not read past its end.
        d["target_cpu"] = std::string(v->targetCpu, strnlen(v->targetCpu, sizeof v->targetCpu));
        d["name"] = v->name;
        d["version"] = v->version;
        d["build_date"] = v->buildDate;
        mod.attr("library_version") = d;
    }

    // rvkec.Status, and rvkec.Error with one subclass per failing status. The
    // rule for names: a status's member and its exception class share one
    // name, the C name without "Status" (StatusMemoryError: OutOfMemory, as
    // MemoryError is Python's own; Status.MemoryError stays as an alias).
    std::size_t statuses;
    const StatusInfo* table = statusTable(&statuses);
    py::list members;
    members.append(py::make_tuple("Ok", 0));
    // The names of the exception classes go in first: an enum takes the first name given for a
    // value as the member and each later one as an alias. Swapping this loop with the next would
    // make MemoryError the main name.
    for (std::size_t i = 0; i < statuses; ++i) members.append(py::make_tuple(table[i].exception, table[i].code));
    for (std::size_t i = 0; i < statuses; ++i)
        if (std::strcmp(table[i].member, table[i].exception) != 0)
            members.append(py::make_tuple(table[i].member, table[i].code));  // the older name, an alias
    // The module argument makes pickle look the members up as rvkec.Status and not in the module
    // where the call happened to be made.
    py::object status = py::module_::import("enum").attr("IntEnum")("Status", members, py::arg("module") = "rvkec");
    status.attr("__qualname__") = "Status";
    status.attr("__doc__") =
        "The library's status codes: each member is named as its exception class, the C name\n"
        "without its 'Status' prefix (StatusMemoryError is OutOfMemory; MemoryError is an alias).";
    mod.attr("Status") = status;

    // Calling type with a name, bases and a namespace does at run time what a class statement
    // does.
    py::object type = py::module_::import("builtins").attr("type");
    py::dict errorNs;
    errorNs["__module__"] = "rvkec";
    errorNs["__doc__"] =
        "Base class of the library's failing statuses; `status` is the rvkec.Status, `status_name` the C name.\n"
        "The message starts with the C name and code: 'StatusUncorrectable (-6): uncorrectable: ...'.";
    // Placeholders, so that code catching the base class can read both attributes on any instance;
    // each subclass replaces them.
    errorNs["status"] = py::none();
    errorNs["status_name"] = py::none();
    py::object error = type("Error", py::make_tuple(py::handle(PyExc_Exception)), errorNs);
    // The added reference belongs to types() and is not given back, so the class survives even if
    // the module attribute is deleted.
    types().error = error.inc_ref().ptr();
    mod.attr("Error") = error;
    for (std::size_t i = 0; i < statuses; ++i) {
        const StatusInfo& s = table[i];
        py::dict ns;
        ns["__module__"] = "rvkec";
        ns["__doc__"] = std::string(s.doc) + " (" + s.name + ")";
        // Stores the enum member and not the bare number. It is looked up by the name of the
        // exception class, which works because both use the same column of the table.
        ns["status"] = status.attr(s.exception);
        ns["status_name"] = s.name;
        // rvkec.Error comes first, so its attributes take precedence over those of the builtin
        // base.
        py::tuple bases = s.builtin ? py::make_tuple(error, py::handle(s.builtin)) : py::make_tuple(error);
        py::object cls = type(s.exception, bases, ns);
        // From here on raiseStatus finds this class for the code. A status missing here would be
        // raised as plain rvkec.Error.
        types().byStatus.emplace_back(s.code, cls.inc_ref().ptr());
        mod.attr(s.exception) = cls;
    }
    // Takes any integer, so the fallback can be tried too: 42 raises rvkec.Error with the text
    // "Status(42) (42): raised on request".
    mod.def(
        "_raise_status", [](int code) { raiseStatus(code, "raised on request"); }, py::arg("status"),
        sig("_raise_status", "(status)",
            "Raises the exception of a status (for tests of the statuses the module never meets).").c_str());

    // ---- Field
    py::class_<FieldRec, std::shared_ptr<FieldRec>> fieldClass(mod, "Field",
        "Field(polynomial: int)\n\n"
        "GF(2^m) built from an irreducible binary polynomial of degree m = 1..8, given as a bit mask\n"
        "(bit i is the coefficient of x^i): Field(0x11D) is GF(256) modulo x^8 + x^4 + x^3 + x^2 + 1.\n"
        "alpha is x when the polynomial is primitive, else the smallest generator. Fields compare\n"
        "and hash by their polynomial, pickle by it, and are immutable (copy gives the same object).");
    // The methods take plain Python objects and convert them themselves, so a wrong argument gives
    // the messages and exception classes of this module and not pybind11's list of signatures.
    fieldClass
        .def(py::init([](py::object poly) { return makeField(poly); }), py::arg("polynomial"),
             sig("__init__", "(self, /, polynomial)").c_str())
        .def_property_readonly("m", [](const FieldRec& f) { return f.m; }, "The degree m of the field polynomial.")
        .def_property_readonly("q", [](const FieldRec& f) { return f.q; }, "Number of elements, 2^m.")
        .def_property_readonly("polynomial", [](const FieldRec& f) { return f.polynomial; },
                               "The field polynomial as a bit mask (bit i: x^i).")
        .def_property_readonly("alpha", [](const FieldRec& f) { return f.alpha; }, "The generator alpha.")
        .def("add", [](const FieldRec& f, py::object a, py::object b) { return binaryOp(f, a, b, rvksGFAdd_8u, "a + b"); },
             py::arg("a"), py::arg("b"), sig("add", "(self, /, a, b)", "a + b").c_str())
        .def("sub", [](const FieldRec& f, py::object a, py::object b) { return binaryOp(f, a, b, rvksGFSub_8u, "a - b"); },
             py::arg("a"), py::arg("b"), sig("sub", "(self, /, a, b)", "a - b (the same as a + b)").c_str())
        .def("mul", [](const FieldRec& f, py::object a, py::object b) { return binaryOp(f, a, b, rvksGFMul_8u, "a * b"); },
             py::arg("a"), py::arg("b"), sig("mul", "(self, /, a, b)", "a * b").c_str())
        .def("div", [](const FieldRec& f, py::object a, py::object b) { return binaryOp(f, a, b, rvksGFDiv_8u, "a / b"); },
             py::arg("a"), py::arg("b"), sig("div", "(self, /, a, b)", "a / b; DivideByZero when b = 0").c_str())
        .def("neg", [](const FieldRec& f, py::object a) { return unaryOp(f, a, rvksGFNeg_8u, "-a"); },
             py::arg("a"), sig("neg", "(self, /, a)", "-a (equals a)").c_str())
        .def("inv", [](const FieldRec& f, py::object a) { return unaryOp(f, a, rvksGFInv_8u, "1 / a"); },
             py::arg("a"), sig("inv", "(self, /, a)", "1 / a; DivideByZero when a = 0").c_str())
        .def("pow", [](const FieldRec& f, py::object a, py::object e) { return powerOp(f, a, e); },
             py::arg("a"), py::arg("e"),
             sig("pow", "(self, /, a, e)", "a^e for any integer e (negative: powers of the inverse); 0^e = 0").c_str())
        .def("exp", [](const FieldRec& f, py::object e) { return expOp(f, e); }, py::arg("e"),
             sig("exp", "(self, /, e)", "alpha^e for any integer e").c_str())
        .def("log", [](const FieldRec& f, py::object a) { return unaryOp(f, a, rvksGFLogAlpha_8u, "log(a)"); },
             py::arg("a"), sig("log", "(self, /, a)", "log_alpha(a), in 0 .. q-2; BadArgument when a = 0").c_str())
        .def("__eq__", [](const FieldRec& a, py::object b) -> py::object {
            // For a foreign type Python then tries the other side and in the end compares
            // identities, so field == 5 is False and raises nothing.
            if (!py::isinstance<FieldRec>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            return py::bool_(sameField(a, b.cast<const FieldRec&>()));
        }, sig("__eq__", "(self, other, /)").c_str())
        .def("__hash__", [](const FieldRec& f) { return py::hash(py::make_tuple("rvkec.Field", f.polynomial)); },
             sig("__hash__", "(self, /)").c_str())
        .def("__repr__", [](const FieldRec& f) { return "Field(" + hex(f.polynomial) + ")"; },
             sig("__repr__", "(self, /)").c_str())
        .def("__copy__", [](py::object self) { return self; }, sig("__copy__", "(self, /)").c_str())
        .def("__deepcopy__", [](py::object self, py::handle) { return self; }, py::arg("memo"),
             sig("__deepcopy__", "(self, memo, /)").c_str())
        .def("__reduce__", [](py::object self) {
            // Pickle rebuilds the field by calling the class with its polynomial; the context is
            // computed afresh and its bytes are not stored.
            return py::make_tuple(self.attr("__class__"), py::make_tuple(self.cast<const FieldRec&>().polynomial));
        }, sig("__reduce__", "(self, /)", "Pickles the field by its polynomial.").c_str());

    // ---- Poly
    py::class_<PolyRec> polyClass(mod, "Poly",
        "Poly(field: Field, coeffs: Iterable[int] | bytes-like)\n\n"
        "An immutable polynomial over a Field, coefficients lowest degree first:\n"
        "Poly(gf, [1, 0, 3]) is 3x^2 + 1. Operators + - * // % divmod << >> and == ; p(x) evaluates.\n"
        "Integers in arithmetic are constants of the field. Results are normalised; the zero\n"
        "polynomial has degree 0. Polynomials pickle by their field and coefficients.");
    polyClass
        .def(py::init([](std::shared_ptr<FieldRec> f, py::object coeffs) {
                 // coefficientList checks every value against the field before anything is stored,
                 // so fromCoefficients can take its input as valid.
                 return PolyRec::fromCoefficients(f, coefficientList(*f, coeffs));
             }),
             py::arg("field"), py::arg("coeffs"), sig("__init__", "(self, /, field, coeffs)").c_str())
        .def_property_readonly("field", [](const PolyRec& p) { return std::const_pointer_cast<FieldRec>(p.field()); },
                               "The Field of the coefficients.")
        .def_property_readonly("degree", &PolyRec::degree, "The degree (0 for the zero polynomial).")
        .def_property_readonly("coeffs", &PolyRec::bytes, "The coefficients, lowest degree first.")
        .def("__call__", [](const PolyRec& p, py::object x) {
                 uint8_t v = 0;
                 // The point has to be an element of the same field as the coefficients;
                 // elementArg raises before the evaluation otherwise.
                 check(rvksPolyGFValue_8u(p.rec(), elementArg(*p.field(), x, "the point"), &v), "evaluating a polynomial");
                 return static_cast<int>(v);
             }, py::arg("x"), sig("__call__", "(self, /, x)", "The value at the point x.").c_str())
        .def("__add__", polyOperator(addPolys, false), sig("__add__", "(self, other, /)").c_str())
        .def("__radd__", polyOperator(addPolys, true), sig("__radd__", "(self, other, /)").c_str())
        .def("__sub__", polyOperator(subPolys, false), sig("__sub__", "(self, other, /)").c_str())
        .def("__rsub__", polyOperator(subPolys, true), sig("__rsub__", "(self, other, /)").c_str())
        .def("__mul__", polyOperator(mulPolys, false), sig("__mul__", "(self, other, /)").c_str())
        .def("__rmul__", polyOperator(mulPolys, true), sig("__rmul__", "(self, other, /)").c_str())
        .def("__floordiv__", polyOperator(quotient, false), sig("__floordiv__", "(self, other, /)").c_str())
        .def("__rfloordiv__", polyOperator(quotient, true), sig("__rfloordiv__", "(self, other, /)").c_str())
        .def("__mod__", polyOperator(modPolys, false), sig("__mod__", "(self, other, /)").c_str())
        .def("__rmod__", polyOperator(modPolys, true), sig("__rmod__", "(self, other, /)").c_str())
        .def("__divmod__", polyOperator(divmodPolys, false), sig("__divmod__", "(self, other, /)").c_str())
        .def("__rdivmod__", polyOperator(divmodPolys, true), sig("__rdivmod__", "(self, other, /)").c_str())
        .def("__lshift__", [](const PolyRec& p, py::object s) { return shiftLeft(p, s); },
             sig("__lshift__", "(self, shift, /)").c_str())
        .def("__rshift__", [](const PolyRec& p, py::object s) { return shiftRight(p, s); },
             sig("__rshift__", "(self, shift, /)").c_str())
        .def("__neg__", &copyPoly, sig("__neg__", "(self, /)", "-p (equals p)").c_str())
        .def("__pos__", &copyPoly, sig("__pos__", "(self, /)").c_str())
        .def("__bool__", [](const PolyRec& p) { return !p.isZero(); }, sig("__bool__", "(self, /)").c_str())
        .def("__eq__", [](const PolyRec& a, py::object b) -> py::object {
            if (!py::isinstance<PolyRec>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            const PolyRec& p = b.cast<const PolyRec&>();
            // The degrees are compared before the coefficients, so both arrays are known to have
            // the same length when std::equal reads them. One comparison per coefficient is enough
            // because leading zeros are not stored.
            return py::bool_(sameField(*a.field(), *p.field()) && a.degree() == p.degree() &&
                             std::equal(a.coeffs(), a.coeffs() + a.degree() + 1, p.coeffs()));
        }, sig("__eq__", "(self, other, /)").c_str())
        .def("__hash__", [](const PolyRec& p) {
            // Built from the same values that __eq__ compares. The leading text keeps it apart
            // from the hash of a plain tuple of those values.
            return py::hash(py::make_tuple("rvkec.Poly", p.field()->polynomial, p.bytes()));
        }, sig("__hash__", "(self, /)").c_str())
        .def("__repr__", &polyRepr, sig("__repr__", "(self, /)").c_str())
        .def("__copy__", [](py::object self) { return self; }, sig("__copy__", "(self, /)").c_str())
        .def("__deepcopy__", [](py::object self, py::handle) { return self; }, py::arg("memo"),
             sig("__deepcopy__", "(self, memo, /)").c_str())
        .def("__reduce__", [](py::object self) {
            const PolyRec& p = self.cast<const PolyRec&>();
            // The coefficients travel as bytes, which the constructor reads back through its
            // buffer path; the field is pickled by its own rule.
            return py::make_tuple(self.attr("__class__"),
                                  py::make_tuple(std::const_pointer_cast<FieldRec>(p.field()), p.bytes()));
        }, sig("__reduce__", "(self, /)", "Pickles the polynomial by its field and coefficients.").c_str())
        .def("derivative", [](const PolyRec& p) {
            // The derivative has a lower degree, or is zero, so this room suffices. In
            // characteristic 2 the even powers vanish and the odd ones keep their coefficient: x^3
            // + x^2 gives x^2.
            PolyRec r(p.field(), p.degree());
            check(rvksPolyGFDerive_8u(p.rec(), r.rec()), "the derivative of a polynomial");
            return r;
        }, sig("derivative", "(self, /)", "The formal derivative.").c_str())
        .def("gcd", &gcdPolys, py::arg("other"),
             sig("gcd", "(self, /, other)", "The greatest common divisor (not made monic).").c_str())
        .def("roots", [](const PolyRec& p) {
            const int d = p.degree();
            // A non-zero polynomial of degree d has at most d roots, and the field has q - 1
            // non-zero elements, so the smaller number is enough room: degree 10 over GF(8) needs
            // 7. At least one entry is kept so that a constant still gives a usable pointer.
            std::vector<uint8_t> roots(static_cast<std::size_t>(std::max(1, std::min<int>(d, static_cast<int>(p.field()->q) - 1))));
            int count = 0;
            check(rvksPolyGFRoots_8u(p.rec(), roots.data(), &count), "the roots of a polynomial");
            // Only the first `count` entries were filled in; widening them to int makes pybind11
            // return a list of Python ints.
            return std::vector<int>(roots.begin(), roots.begin() + count);
        }, sig("roots", "(self, /)", "The distinct non-zero roots, in increasing order (0 is never listed).").c_str())
        .def("is_irreducible", [](const PolyRec& p) {
            int answer = 0;
            const Status s = rvksPolyGFIrreducible_8u(p.rec(), &answer);
            // The general message would not tell the caller that the degree is the cause, so this
            // status is worded separately.
            if (s == StatusOutOfRange)
                raiseStatus(s, "a polynomial of degree " + std::to_string(p.degree()) +
                                   " is too large for the irreducibility test");
            check(s, "the irreducibility test");
            return answer == 1;
        }, sig("is_irreducible", "(self, /)",
               "Irreducibility over the polynomial's field (a constant counts as irreducible).").c_str())
        .def("is_primitive", [](const PolyRec& p) {
            int answer = 0;
            const Status s = rvksPolyGFPrimitive_8u(p.rec(), 0, &answer);
            // As for irreducibility, the limit on the degree gets its own message.
            if (s == StatusOutOfRange)
                raiseStatus(s, "the primitivity test takes polynomials of degree 32 at most, not " +
                                   std::to_string(p.degree()));
            check(s, "the primitivity test");
            return answer == 1;
        }, sig("is_primitive", "(self, /)",
               "Irreducible with x of order 2^n - 1 modulo the polynomial (n its degree, at most 32).").c_str());
    // The same function as the method, so p.gcd(q) and gcd(p, q) agree, errors included.
    mod.def("gcd", &gcdPolys, py::arg("a"), py::arg("b"),
            sig("gcd", "(a, b)", "The greatest common divisor of two polynomials (not made monic).").c_str());

    // ---- RS
    const std::string erasureRule =
        "Each erased position is to be listed once: with a position listed twice, a word that needs\n"
        "any correction is Uncorrectable, even for one wrong byte at that very position (the library\n"
        "keeps this on purpose); a word that is a codeword still decodes.";
    py::class_<CodeRec, std::shared_ptr<CodeRec>> codeClass(mod, "RS",
        "RS(n: int, k: int, *, field: Field | None = None, first_root: int | None = None)\n\n"
        "A systematic Reed-Solomon code RS(n, k) over `field` (default Field(0x11D)) with generator roots\n"
        "r, r*alpha, ..., r*alpha^(n-k-1), r = first_root (default: the field's alpha). It corrects\n"
        "e errors and f erasures whenever 2e + f <= n - k. first_root=1 gives the codewords of the\n"
        "convention where the generator's roots start at alpha^0. Codes may be shared by threads;\n"
        "they compare and hash by (n, k, field, first_root), pickle by those, and are immutable\n"
        "(copy gives the same object).");
    codeClass.def(py::init([](py::object n, py::object k, py::object field, py::object firstRoot) {
                 // Tested by hand so that the message names the argument and the type that was
                 // given.
                 if (!field.is_none() && !py::isinstance<FieldRec>(field))
                     throw py::type_error("field must be an rvkec.Field, not " + typeName(field));
                 // Each code made without a field builds its own instance of the default. Such
                 // codes still compare equal, as fields are compared by polynomial.
                 std::shared_ptr<FieldRec> f =
                     field.is_none() ? makeField(py::int_(0x11D)) : field.cast<std::shared_ptr<FieldRec>>();
                 return makeCode(n, k, f, firstRoot);
             }),
             py::arg("n"), py::arg("k"), py::kw_only(), py::arg("field") = py::none(), py::arg("first_root") = py::none(),
             sig("__init__", "(self, /, n, k, *, field=None, first_root=None)").c_str())
        .def_property_readonly("n", [](const CodeRec& c) { return c.n; }, "Bytes per codeword.")
        .def_property_readonly("k", [](const CodeRec& c) { return c.k; }, "Message bytes per codeword.")
        .def_property_readonly("field", [](const CodeRec& c) { return std::const_pointer_cast<FieldRec>(c.field); },
                               "The Field of the code.")
        .def_property_readonly("first_root", [](const CodeRec& c) { return c.firstRoot; },
                               "The first root r of the generator polynomial.")
        .def("encode", &encodeOne, py::arg("message"),
             sig("encode", "(self, /, message)",
                 "encode(message: bytes-like) -> bytes\n\n"
                 "The n-byte codeword of a k-byte message: the message, then n - k parity bytes.\n"
                 "A message of another length, or a byte outside the field, raises OutOfRange.").c_str())
        .def("decode", &decodeOne, py::arg("word"), py::arg("erasures") = py::none(), py::kw_only(),
             py::arg("algorithm") = "bm", py::arg("positions") = false,
             sig("decode", "(self, /, word, erasures=None, *, algorithm='bm', positions=False)",
                 "decode(word: bytes-like, erasures: Iterable[int] | None = None, *, algorithm: str = 'bm',\n"
                 "       positions: bool = False) -> bytes | tuple[bytes, list[int]]\n\n"
                 "The corrected n-byte codeword (bytes) of a received word; erasures: known-bad positions\n"
                 "(0 is the first byte). algorithm 'bm' (Berlekamp-Massey) or 'ee' (Euclidean): the same\n"
                 "result. positions=True returns (codeword, positions): also the sorted positions of the\n"
                 "bytes the decode changed. Raises Uncorrectable when no codeword lies within 2*errors +\n"
                 "erasures <= n - k of the word, BadArgument for more erasures than n - k or a position\n"
                 "outside the codeword, OutOfRange for a word of another length.\n" + erasureRule).c_str())
        .def("encode_many", &encodeMany, py::arg("messages"), py::kw_only(), py::arg("threads") = py::none(),
             py::arg("out") = py::none(),
             sig("encode_many", "(self, /, messages, *, threads=None, out=None)",
                 "encode_many(messages: ndarray[uint8] (count, k), *, threads: int | None = None,\n"
                 "            out: ndarray[uint8] (count, n) | None = None) -> ndarray[uint8] (count, n)\n\n"
                 "Encodes the rows of a C-contiguous uint8 array of shape (count, k) into an array of shape\n"
                 "(count, n): a new one, or `out` (C-contiguous, writable, sharing no memory with messages).\n"
                 "threads: at most this many (default and cap: the processors this process may run on,\n"
                 "and the rows), without the interpreter lock. A message byte outside the field raises\n"
                 "OutOfRange. Ctrl-C stops the batch within a tenth of a second with KeyboardInterrupt;\n"
                 "`out` then holds some rows encoded and the others as they were.").c_str())
        .def("decode_many", &decodeMany, py::arg("words"), py::kw_only(), py::arg("erasures") = py::none(),
             py::arg("threads") = py::none(), py::arg("algorithm") = "bm", py::arg("counts") = false,
             py::arg("out") = py::none(), py::arg("status_out") = py::none(),
             sig("decode_many",
                 "(self, /, words, *, erasures=None, threads=None, algorithm='bm', counts=False, out=None, "
                 "status_out=None)",
                 "decode_many(words: ndarray[uint8] (count, n), *, erasures=None, threads: int | None = None,\n"
                 "            algorithm: str = 'bm', counts: bool = False, out=None, status_out=None)\n"
                 "    -> (corrected, status) or, with counts=True, (corrected, status, counts)\n\n"
                 "Decodes the rows of a C-contiguous uint8 array of shape (count, n) on `threads` threads\n"
                 "(default and cap: the processors this process may run on, and the rows) without the\n"
                 "interpreter lock. corrected: a new uint8 array of shape (count, n), or `out` (C-contiguous,\n"
                 "writable; `words` itself decodes in place, any other sharing of memory is refused); a row\n"
                 "that fails holds the word as received. status: a new int32 array of each row's\n"
                 "rvkec.Status, or `status_out` (int32, shape (count,)). Nothing is raised for a row.\n"
                 "counts=True adds an int32 array of the bytes each row's decode changed (0 where it failed).\n"
                 "erasures: None; a bool/uint8 mask of shape (n,) for every row or (count, n) per row,\n"
                 "non-zero marking an erased byte; or positions: one sequence (or 1-D integer array) for\n"
                 "every row, or one sequence per row (or a 2-D integer array of count rows).\n" +
                 erasureRule +
                 "\nCtrl-C stops the batch within a tenth of a second with KeyboardInterrupt; nothing is\n"
                 "returned, and `out`/`status_out` then hold some rows decoded and the others as they were.")
                 .c_str())
        .def("__eq__", [](const CodeRec& a, py::object b) -> py::object {
            // Lets a comparison with another type come out as False, as for Field and Poly.
            if (!py::isinstance<CodeRec>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            return py::bool_(sameCode(a, b.cast<const CodeRec&>()));
        }, sig("__eq__", "(self, other, /)").c_str())
        .def("__hash__", [](const CodeRec& c) {
            // Uses the values that sameCode compares; the field enters by its polynomial, so codes
            // over separate but equal Field objects get the same hash.
            return py::hash(py::make_tuple("rvkec.RS", c.n, c.k, c.field->polynomial, c.firstRoot));
        }, sig("__hash__", "(self, /)").c_str())
        .def("__repr__", [](const CodeRec& c) {
            return "RS(" + std::to_string(c.n) + ", " + std::to_string(c.k) + ", field=Field(" +
                   hex(c.field->polynomial) + "), first_root=" + std::to_string(c.firstRoot) + ")";
        }, sig("__repr__", "(self, /)").c_str())
        .def("__copy__", [](py::object self) { return self; }, sig("__copy__", "(self, /)").c_str())
        .def("__deepcopy__", [](py::object self, py::handle) { return self; }, py::arg("memo"),
             sig("__deepcopy__", "(self, memo, /)").c_str())
        .def("__reduce__", [](py::object self) {
            // The constructor with its keywords bound: a partial of the class
            // pickles by reference under every protocol.
            const CodeRec& c = self.cast<const CodeRec&>();
            // Pickle passes constructor arguments by position, but field and first_root are
            // accepted by keyword only, so they are bound beforehand.
            py::object partial = py::module_::import("functools").attr("partial")(
                self.attr("__class__"), py::arg("field") = std::const_pointer_cast<FieldRec>(c.field),
                py::arg("first_root") = c.firstRoot);
            // On loading, the partial is called with n and k and runs the normal constructor,
            // which builds the encoder, decoder and work buffer again.
            return py::make_tuple(partial, py::make_tuple(c.n, c.k));
        }, sig("__reduce__", "(self, /)", "Pickles the code by n, k, its field and its first root.").c_str());

    // The classes and functions are rvkec's (the package re-exports this
    // extension): so their pickles, reprs and help name them.
    for (const char* name : {"Field", "Poly", "RS", "gcd"}) mod.attr(name).attr("__module__") = "rvkec";
}
