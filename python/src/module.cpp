// SPDX-License-Identifier: MIT
// The Python module `rvkec`: fields, polynomials and Reed-Solomon codes over
// GF(2^m), m = 1..8, on the library's public C API (rvkec.h).
//
// Every value is checked here before the C call where the C call could not be
// given it (integers that do not fit its argument types, lengths, array
// layouts); everything else is the C library's to refuse, and a failing
// status becomes the exception of its class, with the status name in the
// message. The objects are immutable once built; the single calls run with
// the interpreter lock held, the batch calls (batch.cpp) without it.
#include "records.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace rvkpy {
namespace {

// ---- statuses and exceptions --------------------------------------------

struct StatusInfo {
    int code;
    const char* name;       // the C name
    const char* member;     // the rvkec.Status member
    const char* exception;  // the rvkec exception class
    PyObject* builtin;      // a builtin base beside rvkec.Error, or null
    const char* doc;
};

const StatusInfo* statusTable(std::size_t* count)
{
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
    PyObject* error = nullptr;
    std::vector<std::pair<int, PyObject*>> byStatus;
};
ModuleTypes& types()
{
    static ModuleTypes* t = new ModuleTypes;
    return *t;
}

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
    PyObject* cls = types().error;
    for (auto& [code, type] : types().byStatus)
        if (code == status) cls = type;
    const std::string message = statusName(status) + " (" + std::to_string(status) + "): " + detail;
    PyErr_SetString(cls, message.c_str());
    throw py::error_already_set();
}

// A failing status from `function`, called with the arguments shown in `args`.
void check(Status status, const char* function, const std::string& args = "")
{
    if (status != StatusOk) raiseStatus(status, std::string(function) + "(" + args + ") failed");
}

// ---- argument conversion ---------------------------------------------------

std::string typeName(py::handle h) { return Py_TYPE(h.ptr())->tp_name; }

// An integer argument (anything with __index__, not a float) as the int that
// its __index__ gives, or TypeError. Arithmetic on an argument is done on this
// int: the argument itself need not support any.
py::object indexArg(py::handle h, const char* what)
{
    if (PyFloat_Check(h.ptr()) || !PyIndex_Check(h.ptr()))
        throw py::type_error(std::string(what) + " must be an integer, not " + typeName(h));
    py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(h.ptr()));
    if (!index) throw py::error_already_set();
    return index;
}

// The value of an int from indexArg; sets *overflow when it does not fit a
// long long.
long long intValue(py::handle index, bool* overflow)
{
    int over = 0;
    const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &over);
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    *overflow = over != 0;
    return v;
}

// An integer argument (see indexArg) as a long long.
long long integerArg(py::handle h, const char* what, bool* overflow) { return intValue(indexArg(h, what), overflow); }

// A field element: an integer in range(q), else OutOfRange.
uint8_t elementArg(const FieldRec& f, py::handle h, const char* what)
{
    bool overflow;
    const long long v = integerArg(h, what, &overflow);
    if (overflow || v < 0 || v >= static_cast<long long>(f.q)) {
        const std::string shown = overflow ? std::string(py::str(h)) : std::to_string(v);
        raiseStatus(StatusOutOfRange, std::string(what) + " " + shown + " is not an element of GF(" +
                                          std::to_string(f.q) + ") (0 .. " + std::to_string(f.q - 1) + ")");
    }
    return static_cast<uint8_t>(v);
}

// A bytes-like object (a C-contiguous buffer of one-byte items), held for the
// life of the view.
class ByteView {
public:
    ByteView(py::handle h, const char* what)
    {
        if (!PyObject_CheckBuffer(h.ptr()))
            throw py::type_error(std::string(what) + " must be a bytes-like object, not " + typeName(h));
        if (PyObject_GetBuffer(h.ptr(), &view_, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) {
            PyErr_Clear();
            throw py::type_error(std::string(what) + " must be a C-contiguous bytes-like object");
        }
        const std::string format = view_.format ? view_.format : "B";
        if (view_.itemsize != 1 || (format != "B" && format != "b" && format != "c")) {
            PyBuffer_Release(&view_);
            throw py::type_error(std::string(what) + " must hold bytes (item format 'B'), not items of format '" +
                                 format + "'");
        }
    }
    ~ByteView() { PyBuffer_Release(&view_); }
    ByteView(const ByteView&) = delete;
    ByteView& operator=(const ByteView&) = delete;
    const uint8_t* data() const { return static_cast<const uint8_t*>(view_.buf); }
    std::size_t size() const { return static_cast<std::size_t>(view_.len); }

private:
    Py_buffer view_{};
};

// ---- fields ------------------------------------------------------------------

std::string hex(unsigned v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}


std::shared_ptr<FieldRec> makeField(py::handle polyArg)
{
    bool overflow;
    const long long poly = integerArg(polyArg, "the field polynomial", &overflow);
    if (overflow || poly < 2 || poly > 0x1FF)
        raiseStatus(StatusOutOfRange, "the field polynomial " + std::string(py::str(polyArg)) +
                                          " is not of degree 1 .. 8 (a bit mask 0x2 .. 0x1FF, bit i for x^i)");
    int m = 8;
    while (!(poly >> m & 1)) --m;
    uint8_t coeffs[9];
    for (int i = 0; i <= m; ++i) coeffs[i] = static_cast<uint8_t>(poly >> i & 1);
    auto f = std::make_shared<FieldRec>();
    int size = 0;
    check(rvksGFGetSize_8u(m, &size), "rvksGFGetSize_8u");
    f->block = allocateBlock(static_cast<std::size_t>(size));
    check(rvksGFInit_8u(m, coeffs, reinterpret_cast<GFContext*>(f->block.get())), "rvksGFInit_8u",
          "the polynomial " + hex(static_cast<unsigned>(poly)));
    f->m = m;
    f->q = 1u << m;
    f->polynomial = static_cast<unsigned>(poly);
    check(rvksGFExpAlpha_8u(1, &f->alpha, f->ctx()), "rvksGFExpAlpha_8u");
    return f;
}

using Binary = Status(RVKEC_CALL*)(uint8_t, uint8_t, uint8_t*, const GFContext*);
using Unary = Status(RVKEC_CALL*)(uint8_t, uint8_t*, const GFContext*);

int binaryOp(const FieldRec& f, py::handle a, py::handle b, Binary op, const char* name)
{
    uint8_t r = 0;
    check(op(elementArg(f, a, "a"), elementArg(f, b, "b"), &r, f.ctx()), name);
    return r;
}

int unaryOp(const FieldRec& f, py::handle a, Unary op, const char* name)
{
    uint8_t r = 0;
    check(op(elementArg(f, a, "a"), &r, f.ctx()), name);
    return r;
}

// a^e for any integer e: exponents beyond an int are reduced modulo q - 1,
// which keeps the power of every non-zero element (and 0^e is 0).
int powerOp(const FieldRec& f, py::handle a, py::handle e)
{
    const uint8_t base = elementArg(f, a, "a");
    py::object exponent = indexArg(e, "the exponent");
    bool overflow;
    long long v = intValue(exponent, &overflow);
    if (overflow || v > INT_MAX || v < INT_MIN) {
        exponent = py::reinterpret_steal<py::object>(PyNumber_Remainder(exponent.ptr(), py::int_(f.q - 1).ptr()));
        if (!exponent) throw py::error_already_set();
        v = exponent.cast<long long>();
    }
    uint8_t r = 0;
    check(rvksGFPow_8u(base, static_cast<int>(v), &r, f.ctx()), "rvksGFPow_8u");
    return r;
}

// alpha^e for any integer e (reduced modulo q - 1, the order of alpha).
int expOp(const FieldRec& f, py::handle e)
{
    const py::object exponent = indexArg(e, "the exponent");
    py::object reduced =
        py::reinterpret_steal<py::object>(PyNumber_Remainder(exponent.ptr(), py::int_(f.q - 1).ptr()));
    if (!reduced) throw py::error_already_set();
    uint8_t r = 0;
    check(rvksGFExpAlpha_8u(static_cast<uint8_t>(reduced.cast<long long>()), &r, f.ctx()), "rvksGFExpAlpha_8u");
    return r;
}

// ---- polynomials ---------------------------------------------------------------

class PolyRec {
public:
    // The zero polynomial with room for maxDegree.
    PolyRec(std::shared_ptr<const FieldRec> field, long long maxDegree) : field_(std::move(field))
    {
        if (maxDegree > INT_MAX)
            raiseStatus(StatusBadArgument, "a polynomial of degree " + std::to_string(maxDegree) + " is too large");
        int size = 0;
        check(rvksPolyGFGetSize_8u(static_cast<int>(maxDegree), &size), "rvksPolyGFGetSize_8u");
        block_ = allocateBlock(static_cast<std::size_t>(size));
        check(rvksPolyGFInit_8u(field_->ctx(), static_cast<int>(maxDegree), rec()), "rvksPolyGFInit_8u");
    }
    // Coefficients lowest degree first, each below q; stored normalised.
    static PolyRec fromCoefficients(std::shared_ptr<const FieldRec> field, const std::vector<uint8_t>& c)
    {
        std::size_t used = c.size();
        while (used > 1 && c[used - 1] == 0) --used;
        if (used > static_cast<std::size_t>(INT_MAX))
            raiseStatus(StatusBadArgument, "too many coefficients");
        const int degree = used == 0 ? 0 : static_cast<int>(used - 1);
        PolyRec p(std::move(field), degree);
        if (used != 0) check(rvksPolyGFSetCoeffs_8u(c.data(), degree, p.rec()), "rvksPolyGFSetCoeffs_8u");
        return p;
    }
    PolyGF* rec() { return reinterpret_cast<PolyGF*>(block_.get()); }
    const PolyGF* rec() const { return reinterpret_cast<const PolyGF*>(block_.get()); }
    const std::shared_ptr<const FieldRec>& field() const { return field_; }
    int degree() const
    {
        int d = 0;
        check(rvksPolyGFGetRef_8u(nullptr, &d, nullptr, rec()), "rvksPolyGFGetRef_8u");
        return d;
    }
    const uint8_t* coeffs() const
    {
        uint8_t* c = nullptr;
        check(rvksPolyGFGetRef_8u(&c, nullptr, nullptr, rec()), "rvksPolyGFGetRef_8u");
        return c;
    }
    bool isZero() const { return degree() == 0 && coeffs()[0] == 0; }
    py::bytes bytes() const
    {
        return py::bytes(reinterpret_cast<const char*>(coeffs()), static_cast<std::size_t>(degree()) + 1);
    }

private:
    std::shared_ptr<const FieldRec> field_;
    Block block_;
};

std::vector<uint8_t> coefficientList(const FieldRec& f, py::handle h)
{
    std::vector<uint8_t> c;
    if (PyObject_CheckBuffer(h.ptr())) {
        ByteView v(h, "the coefficients");
        c.assign(v.data(), v.data() + v.size());
        for (std::size_t i = 0; i < c.size(); ++i)
            if (c[i] >= f.q)
                raiseStatus(StatusOutOfRange, "coefficient " + std::to_string(c[i]) + " of x^" + std::to_string(i) +
                                                  " is not an element of GF(" + std::to_string(f.q) + ")");
        return c;
    }
    if (PyUnicode_Check(h.ptr()) || !py::isinstance<py::iterable>(h))
        throw py::type_error("the coefficients must be a bytes-like object or an iterable of integers, not " +
                             typeName(h));
    for (py::handle item : py::reinterpret_borrow<py::iterable>(h)) c.push_back(elementArg(f, item, "a coefficient"));
    return c;
}

bool sameField(const FieldRec& a, const FieldRec& b) { return a.polynomial == b.polynomial; }

PolyRec copyPoly(const PolyRec& p)
{
    return PolyRec::fromCoefficients(p.field(), std::vector<uint8_t>(p.coeffs(), p.coeffs() + p.degree() + 1));
}

// The other operand of a polynomial operator: a polynomial over the same field,
// or an integer taken as a constant of the field. `get` is null when the
// operand's type does not take part (the operator returns NotImplemented).
struct Operand {
    std::unique_ptr<PolyRec> constant;
    const PolyRec* get = nullptr;
};

Operand operand(const PolyRec& self, py::handle other)
{
    Operand o;
    if (py::isinstance<PolyRec>(other)) {
        o.get = &other.cast<const PolyRec&>();
        if (!sameField(*self.field(), *o.get->field()))
            throw py::value_error("the polynomials are over different fields (" + hex(self.field()->polynomial) +
                                  " and " + hex(o.get->field()->polynomial) + ")");
    } else if (!PyFloat_Check(other.ptr()) && PyIndex_Check(other.ptr())) {
        const uint8_t c = elementArg(*self.field(), other, "a constant");
        o.constant = std::make_unique<PolyRec>(PolyRec::fromCoefficients(self.field(), {c}));
        o.get = o.constant.get();
    }
    return o;
}

PolyRec addPolys(const PolyRec& a, const PolyRec& b)
{
    PolyRec r(a.field(), std::max(a.degree(), b.degree()));
    check(rvksPolyGFAdd_8u(a.rec(), b.rec(), r.rec()), "rvksPolyGFAdd_8u");
    return r;
}

PolyRec subPolys(const PolyRec& a, const PolyRec& b)
{
    PolyRec r(a.field(), std::max(a.degree(), b.degree()));
    check(rvksPolyGFSub_8u(a.rec(), b.rec(), r.rec()), "rvksPolyGFSub_8u");
    return r;
}

PolyRec mulPolys(const PolyRec& a, const PolyRec& b)
{
    PolyRec r(a.field(), static_cast<long long>(a.degree()) + b.degree());
    check(rvksPolyGFMul_8u(a.rec(), b.rec(), r.rec()), "rvksPolyGFMul_8u");
    return r;
}

std::pair<PolyRec, PolyRec> divPolys(const PolyRec& a, const PolyRec& b)
{
    if (b.isZero()) raiseStatus(StatusDivideByZero, "polynomial division by zero");
    PolyRec quot(a.field(), a.degree());
    PolyRec rem(a.field(), std::max(a.degree(), b.degree()));
    check(rvksPolyGFDiv_8u(a.rec(), b.rec(), quot.rec(), rem.rec()), "rvksPolyGFDiv_8u");
    return {std::move(quot), std::move(rem)};
}

PolyRec modPolys(const PolyRec& a, const PolyRec& b)
{
    if (b.isZero()) raiseStatus(StatusDivideByZero, "polynomial division by zero");
    PolyRec rem(a.field(), std::max(a.degree(), b.degree()));
    check(rvksPolyGFMod_8u(a.rec(), b.rec(), rem.rec()), "rvksPolyGFMod_8u");
    return rem;
}

PolyRec quotient(const PolyRec& a, const PolyRec& b) { return divPolys(a, b).first; }

py::tuple divmodPolys(const PolyRec& a, const PolyRec& b)
{
    auto qr = divPolys(a, b);
    return py::make_tuple(std::move(qr.first), std::move(qr.second));
}

// A binary operator: fn(self, other), or fn(other, self) for the reflected form.
template <class Fn>
auto polyOperator(Fn fn, bool reflected)
{
    return [fn, reflected](const PolyRec& self, py::object other) -> py::object {
        const Operand o = operand(self, other);
        if (!o.get) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        auto result = reflected ? fn(*o.get, self) : fn(self, *o.get);
        if constexpr (std::is_base_of_v<py::object, decltype(result)>)
            return result;
        else
            return py::cast(std::move(result));
    };
}

PolyRec gcdPolys(const PolyRec& a, const PolyRec& b)
{
    if (!sameField(*a.field(), *b.field()))
        throw py::value_error("the polynomials are over different fields");
    PolyRec r(a.field(), std::max(a.degree(), b.degree()));
    check(rvksPolyGFGCD_8u(a.rec(), b.rec(), r.rec()), "rvksPolyGFGCD_8u");
    return r;
}

// A shift count: negative ones are the C call's to refuse (NegativeShift),
// except those beyond an int, refused here with the same status.
long long shiftArg(py::handle h)
{
    const py::object index = indexArg(h, "the shift");
    bool overflow;
    const long long s = intValue(index, &overflow);
    if (overflow) {
        const int negative = PyObject_RichCompareBool(index.ptr(), py::int_(0).ptr(), Py_LT);
        if (negative < 0) throw py::error_already_set();
        if (negative) raiseStatus(StatusNegativeShift, "negative shift count");
        return LLONG_MAX;
    }
    if (s < INT_MIN) raiseStatus(StatusNegativeShift, "negative shift count");
    return s;
}

PolyRec shiftLeft(const PolyRec& p, py::handle h)
{
    const long long s = shiftArg(h);
    if (s >= 0 && p.isZero()) return copyPoly(p);
    // A negative count leaves the destination's room unused: the call refuses it.
    PolyRec r(p.field(), s < 0 ? 0 : (s > INT_MAX ? s : p.degree() + s));
    check(rvksPolyGFShlC_8u(p.rec(), static_cast<int>(s), r.rec()), "rvksPolyGFShlC_8u");
    return r;
}

PolyRec shiftRight(const PolyRec& p, py::handle h)
{
    const long long s0 = shiftArg(h);
    if (s0 > INT_MAX) return PolyRec(p.field(), 0);
    const int s = static_cast<int>(s0);
    PolyRec r(p.field(), p.degree());
    check(rvksPolyGFShrC_8u(p.rec(), s, r.rec()), "rvksPolyGFShrC_8u");
    return r;
}

std::string polyRepr(const PolyRec& p)
{
    std::string s = "Poly(Field(" + hex(p.field()->polynomial) + "), [";
    const uint8_t* c = p.coeffs();
    for (int i = 0; i <= p.degree(); ++i) s += (i ? ", " : "") + std::to_string(c[i]);
    return s + "])";
}

// ---- codes -------------------------------------------------------------------------

int lengthArg(py::handle h, const char* what)
{
    bool overflow;
    const long long v = integerArg(h, what, &overflow);
    if (overflow || v < INT_MIN || v > INT_MAX)
        raiseStatus(StatusOutOfRange, std::string(what) + " " + std::string(py::str(h)) + " is out of range");
    return static_cast<int>(v);
}

std::shared_ptr<CodeRec> makeCode(py::handle nArg, py::handle kArg, std::shared_ptr<FieldRec> field, py::handle rootArg)
{
    auto c = std::make_shared<CodeRec>();
    c->field = field;
    c->n = lengthArg(nArg, "n");
    c->k = lengthArg(kArg, "k");
    if (rootArg.is_none()) {
        c->firstRoot = field->alpha;
    } else {
        bool overflow;
        const long long r = integerArg(rootArg, "first_root", &overflow);
        if (overflow || r < 0 || r > 255)
            raiseStatus(StatusBadArgument, "first_root " + std::string(py::str(rootArg)) +
                                               " is not an element of GF(" + std::to_string(field->q) + ")");
        c->firstRoot = static_cast<uint8_t>(r);
    }
    int es = 0, ds = 0;
    const std::string code = "n=" + std::to_string(c->n) + ", k=" + std::to_string(c->k) + ", field " +
                             hex(field->polynomial) + ", first root " + std::to_string(c->firstRoot);
    check(rvksRSEncodeGetSize_8u(c->n, c->k, &es), "rvksRSEncodeGetSize_8u", code);
    c->encoder = allocateBlock(static_cast<std::size_t>(es));
    check(rvksRSEncodeInit_8u(c->n, c->k, field->ctx(), c->firstRoot,
                              reinterpret_cast<RSEncodeContext*>(c->encoder.get())),
          "rvksRSEncodeInit_8u", code);
    check(rvksRSDecodeGetSize_8u(c->n, c->k, &ds), "rvksRSDecodeGetSize_8u", code);
    c->decoder = allocateBlock(static_cast<std::size_t>(ds));
    check(rvksRSDecodeInit_8u(c->n, c->k, field->ctx(), c->firstRoot,
                              reinterpret_cast<RSDecodeContext*>(c->decoder.get())),
          "rvksRSDecodeInit_8u", code);
    check(rvksRSEncodeGetBufferSize_8u(c->enc(), &c->encodeWork), "rvksRSEncodeGetBufferSize_8u");
    check(rvksRSDecodeBMGetBufferSize_8u(c->dec(), &c->bmWork), "rvksRSDecodeBMGetBufferSize_8u");
    check(rvksRSDecodeEEGetBufferSize_8u(c->dec(), &c->eeWork), "rvksRSDecodeEEGetBufferSize_8u");
    c->work = allocateBlock(static_cast<std::size_t>(std::max({c->encodeWork, c->bmWork, c->eeWork})));
    return c;
}

Algorithm algorithmArg(const std::string& name)
{
    if (name == "bm") return Algorithm::BerlekampMassey;
    if (name == "ee") return Algorithm::Euclid;
    throw py::value_error("algorithm must be 'bm' (Berlekamp-Massey) or 'ee' (Euclidean), not '" + name + "'");
}

void requireLength(const ByteView& v, int expected, const char* what)
{
    if (v.size() != static_cast<std::size_t>(expected))
        throw py::value_error(std::string(what) + " must be " + std::to_string(expected) + " bytes long, not " +
                              std::to_string(v.size()));
}

py::bytes encodeOne(CodeRec& c, py::handle message)
{
    ByteView m(message, "the message");
    requireLength(m, c.k, "the message");
    std::string out(static_cast<std::size_t>(c.n), '\0');
    check(rvksRSEncode_8u(m.data(), reinterpret_cast<uint8_t*>(out.data()), c.enc(), c.work.get()),
          "rvksRSEncode_8u");
    return py::bytes(out);
}

py::bytes decodeOne(CodeRec& c, py::handle wordArg, py::handle erasuresArg, const std::string& algorithmName)
{
    const Algorithm algorithm = algorithmArg(algorithmName);
    ByteView w(wordArg, "the word");
    requireLength(w, c.n, "the word");
    std::vector<int> erasures;
    if (!erasuresArg.is_none()) {
        if (PyUnicode_Check(erasuresArg.ptr()) || PyBytes_Check(erasuresArg.ptr()) ||
            !py::isinstance<py::iterable>(erasuresArg))
            throw py::type_error("erasures must be an iterable of positions, not " + typeName(erasuresArg));
        for (py::handle item : py::reinterpret_borrow<py::iterable>(erasuresArg)) {
            bool overflow;
            const long long p = integerArg(item, "an erasure position", &overflow);
            if (overflow || p < INT_MIN || p > INT_MAX)
                raiseStatus(StatusBadArgument, "erasure position " + std::string(py::str(item)) +
                                                   " is not a position of the word");
            erasures.push_back(static_cast<int>(p));
        }
    }
    if (erasures.size() > static_cast<std::size_t>(INT_MAX)) raiseStatus(StatusBadArgument, "too many erasures");
    std::string word(reinterpret_cast<const char*>(w.data()), w.size());
    uint8_t* bytes = reinterpret_cast<uint8_t*>(word.data());
    const int* list = erasures.empty() ? nullptr : erasures.data();
    const int count = static_cast<int>(erasures.size());
    const std::string shown = std::to_string(count) + " erasures";
    if (algorithm == Algorithm::Euclid)
        check(rvksRSDecodeEE_8u(list, count, bytes, c.dec(), c.work.get()), "rvksRSDecodeEE_8u", shown);
    else
        check(rvksRSDecodeBM_8u(list, count, bytes, c.dec(), c.work.get()), "rvksRSDecodeBM_8u", shown);
    return py::bytes(word);
}

// ---- batch calls ------------------------------------------------------------------

// Threads wanted: the processors this process may run on by default.
unsigned threadsArg(py::handle h)
{
    if (h.is_none()) {
        py::module_ os = py::module_::import("os");
        long long cpus = 0;
        if (py::hasattr(os, "sched_getaffinity"))
            cpus = static_cast<long long>(py::len(os.attr("sched_getaffinity")(0)));
        if (cpus <= 0) {
            py::object count = os.attr("cpu_count")();
            cpus = count.is_none() ? 1 : count.cast<long long>();
        }
        return static_cast<unsigned>(std::clamp<long long>(cpus, 1, 65536));
    }
    const py::object index = indexArg(h, "threads");
    bool overflow;
    const long long t = intValue(index, &overflow);
    if (overflow) {
        const int negative = PyObject_RichCompareBool(index.ptr(), py::int_(0).ptr(), Py_LT);
        if (negative < 0) throw py::error_already_set();
        if (!negative) return 65536;  // no more workers than that are ever started
    }
    if (overflow || t < 1) throw py::value_error("threads must be at least 1, not " + std::string(py::str(h)));
    return static_cast<unsigned>(std::min<long long>(t, 65536));
}

// A C-contiguous NumPy array of `dims` dimensions with one-byte items
// (uint8; bool too when allowBool) whose last dimension is `width`.
py::array requireArray(py::handle h, const char* what, int width, bool allowBool, int dims = 2)
{
    if (!py::isinstance<py::array>(h))
        throw py::type_error(std::string(what) + " must be a numpy.ndarray of dtype uint8, not " + typeName(h));
    py::array a = py::reinterpret_borrow<py::array>(h);
    const char kind = a.dtype().kind();
    if (a.itemsize() != 1 || !(kind == 'u' || (allowBool && kind == 'b'))) {
        const std::string dtype = py::str(a.dtype());
        throw py::type_error(std::string(what) + " must have dtype uint8" + (allowBool ? " or bool" : "") +
                             ", not " + dtype);
    }
    if (a.ndim() != dims || a.shape(dims - 1) != width) {
        std::string shape = "(";
        for (py::ssize_t i = 0; i < a.ndim(); ++i) shape += (i ? ", " : "") + std::to_string(a.shape(i));
        shape += a.ndim() == 1 ? ",)" : ")";
        throw py::value_error(std::string(what) + " must have shape " +
                              (dims == 2 ? "(count, " + std::to_string(width) + ")" : "(" + std::to_string(width) + ",)") +
                              ", not " + shape);
    }
    if (!(a.flags() & py::array::c_style))
        throw py::value_error(std::string(what) +
                              " must be C-contiguous (numpy.ascontiguousarray gives a contiguous copy)");
    return a;
}

// The memory of an array, held (and so not resized or freed) while the
// interpreter lock is released.
class ArrayMemory {
public:
    explicit ArrayMemory(const py::array& a)
    {
        if (PyObject_GetBuffer(a.ptr(), &view_, PyBUF_C_CONTIGUOUS) != 0) throw py::error_already_set();
    }
    ~ArrayMemory() { PyBuffer_Release(&view_); }
    ArrayMemory(const ArrayMemory&) = delete;
    ArrayMemory& operator=(const ArrayMemory&) = delete;
    const uint8_t* data() const { return static_cast<const uint8_t*>(view_.buf); }

private:
    Py_buffer view_{};
};

py::array_t<uint8_t> encodeMany(const CodeRec& c, py::handle messagesArg, py::handle threadsObj)
{
    py::array messages = requireArray(messagesArg, "messages", c.k, false);
    const unsigned threads = threadsArg(threadsObj);
    const auto count = static_cast<std::size_t>(messages.shape(0));
    py::array_t<uint8_t> out({static_cast<py::ssize_t>(count), static_cast<py::ssize_t>(c.n)});
    std::vector<int32_t> status(count);
    {
        ArrayMemory in(messages);
        uint8_t* dst = out.mutable_data();
        py::gil_scoped_release unlocked;
        encodeRows(c, in.data(), dst, count, threads, status.data());
    }
    for (std::size_t row = 0; row < count; ++row)
        if (status[row] != StatusOk)
            raiseStatus(status[row], "rvksRSEncode_8u failed for message " + std::to_string(row));
    return out;
}

py::tuple decodeMany(const CodeRec& c, py::handle wordsArg, py::handle erasuresArg, py::handle threadsObj,
                     const std::string& algorithmName)
{
    const Algorithm algorithm = algorithmArg(algorithmName);
    py::array words = requireArray(wordsArg, "words", c.n, false);
    const auto count = static_cast<std::size_t>(words.shape(0));
    py::object mask;  // null: no erasures
    bool perRow = false;
    if (!erasuresArg.is_none()) {
        const bool oneRow = py::isinstance<py::array>(erasuresArg) &&
                            py::reinterpret_borrow<py::array>(erasuresArg).ndim() == 1;
        py::array a = requireArray(erasuresArg, "erasures", c.n, true, oneRow ? 1 : 2);
        perRow = !oneRow;
        if (perRow && static_cast<std::size_t>(a.shape(0)) != count)
            throw py::value_error("erasures must have one row per word (" + std::to_string(count) + "), not " +
                                  std::to_string(a.shape(0)));
        mask = a;
    }
    const unsigned threads = threadsArg(threadsObj);
    py::array_t<uint8_t> out({static_cast<py::ssize_t>(count), static_cast<py::ssize_t>(c.n)});
    py::array_t<int32_t> status(static_cast<py::ssize_t>(count));
    {
        ArrayMemory in(words);
        std::unique_ptr<ArrayMemory> erased =
            mask ? std::make_unique<ArrayMemory>(py::reinterpret_borrow<py::array>(mask)) : nullptr;
        uint8_t* dst = out.mutable_data();
        int32_t* st = status.mutable_data();
        py::gil_scoped_release unlocked;
        decodeRows(c, algorithm, in.data(), dst, erased ? erased->data() : nullptr, perRow, count, threads, st);
    }
    return py::make_tuple(out, status);
}

}  // namespace
}  // namespace rvkpy

using namespace rvkpy;

PYBIND11_MODULE(_rvkec, mod)
{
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
        d["target_cpu"] = std::string(v->targetCpu, strnlen(v->targetCpu, sizeof v->targetCpu));
        d["name"] = v->name;
        d["version"] = v->version;
        d["build_date"] = v->buildDate;
        mod.attr("library_version") = d;
    }

    // rvkec.Status, and rvkec.Error with one subclass per failing status.
    std::size_t statuses;
    const StatusInfo* table = statusTable(&statuses);
    py::list members;
    members.append(py::make_tuple("Ok", 0));
    for (std::size_t i = 0; i < statuses; ++i) members.append(py::make_tuple(table[i].member, table[i].code));
    py::object status = py::module_::import("enum").attr("IntEnum")("Status", members, py::arg("module") = "rvkec");
    status.attr("__doc__") = "The library's status codes (the C names without their 'Status' prefix).";
    mod.attr("Status") = status;

    py::object type = py::module_::import("builtins").attr("type");
    py::dict errorNs;
    errorNs["__module__"] = "rvkec";
    errorNs["__doc__"] =
        "Base class of the library's failing statuses; `status` is the rvkec.Status, `status_name` the C name.";
    errorNs["status"] = py::none();
    errorNs["status_name"] = py::none();
    py::object error = type("Error", py::make_tuple(py::handle(PyExc_Exception)), errorNs);
    types().error = error.inc_ref().ptr();
    mod.attr("Error") = error;
    for (std::size_t i = 0; i < statuses; ++i) {
        const StatusInfo& s = table[i];
        py::dict ns;
        ns["__module__"] = "rvkec";
        ns["__doc__"] = std::string(s.doc) + " (" + s.name + ")";
        ns["status"] = status.attr(s.member);
        ns["status_name"] = s.name;
        py::tuple bases = s.builtin ? py::make_tuple(error, py::handle(s.builtin)) : py::make_tuple(error);
        py::object cls = type(s.exception, bases, ns);
        types().byStatus.emplace_back(s.code, cls.inc_ref().ptr());
        mod.attr(s.exception) = cls;
    }
    mod.def(
        "_raise_status", [](int code) { raiseStatus(code, "raised on request"); }, py::arg("status"),
        "Raises the exception of a status (for tests of the statuses the module never meets).");

    // ---- Field
    py::class_<FieldRec, std::shared_ptr<FieldRec>>(mod, "Field",
        "GF(2^m) built from an irreducible binary polynomial of degree m = 1..8, given as a bit mask\n"
        "(bit i is the coefficient of x^i): Field(0x11D) is GF(256) modulo x^8 + x^4 + x^3 + x^2 + 1.\n"
        "alpha is x when the polynomial is primitive, else the smallest generator.")
        .def(py::init([](py::object poly) { return makeField(poly); }), py::arg("polynomial"))
        .def_property_readonly("m", [](const FieldRec& f) { return f.m; })
        .def_property_readonly("q", [](const FieldRec& f) { return f.q; }, "Number of elements, 2^m.")
        .def_property_readonly("polynomial", [](const FieldRec& f) { return f.polynomial; })
        .def_property_readonly("alpha", [](const FieldRec& f) { return f.alpha; }, "The generator alpha.")
        .def("add", [](const FieldRec& f, py::object a, py::object b) { return binaryOp(f, a, b, rvksGFAdd_8u, "rvksGFAdd_8u"); },
             py::arg("a"), py::arg("b"), "a + b")
        .def("sub", [](const FieldRec& f, py::object a, py::object b) { return binaryOp(f, a, b, rvksGFSub_8u, "rvksGFSub_8u"); },
             py::arg("a"), py::arg("b"), "a - b (the same as a + b)")
        .def("mul", [](const FieldRec& f, py::object a, py::object b) { return binaryOp(f, a, b, rvksGFMul_8u, "rvksGFMul_8u"); },
             py::arg("a"), py::arg("b"), "a * b")
        .def("div", [](const FieldRec& f, py::object a, py::object b) { return binaryOp(f, a, b, rvksGFDiv_8u, "rvksGFDiv_8u"); },
             py::arg("a"), py::arg("b"), "a / b; DivideByZero when b = 0")
        .def("neg", [](const FieldRec& f, py::object a) { return unaryOp(f, a, rvksGFNeg_8u, "rvksGFNeg_8u"); },
             py::arg("a"), "-a (equals a)")
        .def("inv", [](const FieldRec& f, py::object a) { return unaryOp(f, a, rvksGFInv_8u, "rvksGFInv_8u"); },
             py::arg("a"), "1 / a; DivideByZero when a = 0")
        .def("pow", [](const FieldRec& f, py::object a, py::object e) { return powerOp(f, a, e); },
             py::arg("a"), py::arg("e"), "a^e for any integer e (negative: powers of the inverse); 0^e = 0")
        .def("exp", [](const FieldRec& f, py::object e) { return expOp(f, e); }, py::arg("e"),
             "alpha^e for any integer e")
        .def("log", [](const FieldRec& f, py::object a) { return unaryOp(f, a, rvksGFLogAlpha_8u, "rvksGFLogAlpha_8u"); },
             py::arg("a"), "log_alpha(a), in 0 .. q-2; BadArgument when a = 0")
        .def("__eq__", [](const FieldRec& a, py::object b) {
            return py::isinstance<FieldRec>(b) && sameField(a, b.cast<const FieldRec&>());
        })
        .def("__hash__", [](const FieldRec& f) { return py::hash(py::make_tuple("rvkec.Field", f.polynomial)); })
        .def("__repr__", [](const FieldRec& f) { return "Field(" + hex(f.polynomial) + ")"; });

    // ---- Poly
    py::class_<PolyRec>(mod, "Poly",
        "An immutable polynomial over a Field, coefficients lowest degree first:\n"
        "Poly(gf, [1, 0, 3]) is 3x^2 + 1. Operators + - * // % divmod << >> and == ; p(x) evaluates.\n"
        "Integers in arithmetic are constants of the field. Results are normalised; the zero\n"
        "polynomial has degree 0.")
        .def(py::init([](std::shared_ptr<FieldRec> f, py::object coeffs) {
                 return PolyRec::fromCoefficients(f, coefficientList(*f, coeffs));
             }),
             py::arg("field"), py::arg("coeffs"))
        .def_property_readonly("field", [](const PolyRec& p) { return std::const_pointer_cast<FieldRec>(p.field()); })
        .def_property_readonly("degree", &PolyRec::degree)
        .def_property_readonly("coeffs", &PolyRec::bytes, "The coefficients, lowest degree first.")
        .def("__call__", [](const PolyRec& p, py::object x) {
                 uint8_t v = 0;
                 check(rvksPolyGFValue_8u(p.rec(), elementArg(*p.field(), x, "the point"), &v), "rvksPolyGFValue_8u");
                 return static_cast<int>(v);
             }, py::arg("x"))
        .def("__add__", polyOperator(addPolys, false))
        .def("__radd__", polyOperator(addPolys, true))
        .def("__sub__", polyOperator(subPolys, false))
        .def("__rsub__", polyOperator(subPolys, true))
        .def("__mul__", polyOperator(mulPolys, false))
        .def("__rmul__", polyOperator(mulPolys, true))
        .def("__floordiv__", polyOperator(quotient, false))
        .def("__rfloordiv__", polyOperator(quotient, true))
        .def("__mod__", polyOperator(modPolys, false))
        .def("__rmod__", polyOperator(modPolys, true))
        .def("__divmod__", polyOperator(divmodPolys, false))
        .def("__rdivmod__", polyOperator(divmodPolys, true))
        .def("__lshift__", [](const PolyRec& p, py::object s) { return shiftLeft(p, s); })
        .def("__rshift__", [](const PolyRec& p, py::object s) { return shiftRight(p, s); })
        .def("__neg__", &copyPoly, "-p (equals p)")
        .def("__pos__", &copyPoly)
        .def("__bool__", [](const PolyRec& p) { return !p.isZero(); })
        .def("__eq__", [](const PolyRec& a, py::object b) {
            if (!py::isinstance<PolyRec>(b)) return false;
            const PolyRec& p = b.cast<const PolyRec&>();
            return sameField(*a.field(), *p.field()) && a.degree() == p.degree() &&
                   std::equal(a.coeffs(), a.coeffs() + a.degree() + 1, p.coeffs());
        })
        .def("__hash__", [](const PolyRec& p) {
            return py::hash(py::make_tuple("rvkec.Poly", p.field()->polynomial, p.bytes()));
        })
        .def("__repr__", &polyRepr)
        .def("derivative", [](const PolyRec& p) {
            PolyRec r(p.field(), p.degree());
            check(rvksPolyGFDerive_8u(p.rec(), r.rec()), "rvksPolyGFDerive_8u");
            return r;
        }, "The formal derivative.")
        .def("gcd", &gcdPolys, py::arg("other"), "The greatest common divisor (not made monic).")
        .def("roots", [](const PolyRec& p) {
            const int d = p.degree();
            std::vector<uint8_t> roots(static_cast<std::size_t>(std::max(1, std::min<int>(d, static_cast<int>(p.field()->q) - 1))));
            int count = 0;
            check(rvksPolyGFRoots_8u(p.rec(), roots.data(), &count), "rvksPolyGFRoots_8u");
            return std::vector<int>(roots.begin(), roots.begin() + count);
        }, "The distinct non-zero roots, in increasing order (0 is never listed).")
        .def("is_irreducible", [](const PolyRec& p) {
            int answer = 0;
            check(rvksPolyGFIrreducible_8u(p.rec(), &answer), "rvksPolyGFIrreducible_8u");
            return answer == 1;
        }, "Irreducibility over the polynomial's field (a constant counts as irreducible).")
        .def("is_primitive", [](const PolyRec& p) {
            int answer = 0;
            check(rvksPolyGFPrimitive_8u(p.rec(), 0, &answer), "rvksPolyGFPrimitive_8u");
            return answer == 1;
        }, "Irreducible with x of order 2^n - 1 modulo the polynomial (n its degree, at most 32).");
    mod.def("gcd", &gcdPolys, py::arg("a"), py::arg("b"), "The greatest common divisor of two polynomials (not made monic).");

    // ---- RS
    py::class_<CodeRec, std::shared_ptr<CodeRec>>(mod, "RS",
        "A systematic Reed-Solomon code RS(n, k) over `field` (default Field(0x11D)) with generator roots\n"
        "r, r*alpha, ..., r*alpha^(n-k-1), r = first_root (default: the field's alpha). It corrects\n"
        "e errors and f erasures whenever 2e + f <= n - k. Codes may be shared by threads.")
        .def(py::init([](py::object n, py::object k, py::object field, py::object firstRoot) {
                 if (!field.is_none() && !py::isinstance<FieldRec>(field))
                     throw py::type_error("field must be an rvkec.Field, not " + typeName(field));
                 std::shared_ptr<FieldRec> f =
                     field.is_none() ? makeField(py::int_(0x11D)) : field.cast<std::shared_ptr<FieldRec>>();
                 return makeCode(n, k, f, firstRoot);
             }),
             py::arg("n"), py::arg("k"), py::kw_only(), py::arg("field") = py::none(), py::arg("first_root") = py::none())
        .def_property_readonly("n", [](const CodeRec& c) { return c.n; })
        .def_property_readonly("k", [](const CodeRec& c) { return c.k; })
        .def_property_readonly("field", [](const CodeRec& c) { return std::const_pointer_cast<FieldRec>(c.field); })
        .def_property_readonly("first_root", [](const CodeRec& c) { return c.firstRoot; })
        .def("encode", &encodeOne, py::arg("message"),
             "The n-byte codeword (bytes) of a k-byte message: the message, then n - k parity bytes.")
        .def("decode", &decodeOne, py::arg("word"), py::arg("erasures") = py::tuple(), py::kw_only(),
             py::arg("algorithm") = "bm",
             "The corrected n-byte codeword (bytes) of a received word; erasures: known-bad positions.\n"
             "algorithm 'bm' (Berlekamp-Massey) or 'ee' (Euclidean). Raises Uncorrectable when the word\n"
             "cannot be corrected.")
        .def("encode_many", &encodeMany, py::arg("messages"), py::kw_only(), py::arg("threads") = py::none(),
             "Encodes the rows of a C-contiguous uint8 array of shape (count, k) into a new array of shape\n"
             "(count, n), on `threads` threads (default: every processor this process may use), without\n"
             "the interpreter lock. A message byte outside the field raises OutOfRange (nothing returned).")
        .def("decode_many", &decodeMany, py::arg("words"), py::kw_only(), py::arg("erasures") = py::none(),
             py::arg("threads") = py::none(), py::arg("algorithm") = "bm",
             "Decodes the rows of a C-contiguous uint8 array of shape (count, n), on `threads` threads\n"
             "without the interpreter lock. Returns (corrected, status): a NEW array of shape (count, n)\n"
             "(`words` is never written) and an int32 array of each row's rvkec.Status; a row that fails\n"
             "holds the word as received. Nothing is raised for a row. erasures: None, or a uint8/bool\n"
             "mask of shape (n,) for every row or (count, n) per row, non-zero marking an erased byte.")
        .def("__repr__", [](const CodeRec& c) {
            return "RS(" + std::to_string(c.n) + ", " + std::to_string(c.k) + ", field=Field(" +
                   hex(c.field->polynomial) + "), first_root=" + std::to_string(c.firstRoot) + ")";
        });
}
