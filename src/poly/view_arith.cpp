// SPDX-License-Identifier: MIT
// Polynomial arithmetic over GF(2^m) on views: sum, schoolbook product,
// long division in shift-register form, formal derivative, shifts by powers
// of x and Horner evaluation.
//
// In characteristic 2 addition and subtraction are both XOR, and the
// derivative of c[j] x^j is c[j] x^(j-1) for odd j and 0 for even j.
// Long division keeps the partial remainder in a window of db slots: each
// step divides the window's top coefficient by the divisor's leading one,
// cancels that term, shifts the window up by one place and brings down the
// next dividend coefficient. Coefficients produced by the table arithmetic
// are elements of its field, so a routine fed coefficients below q yields
// coefficients below q.
#include "poly/view_arith.h"

#include <cstddef>

#include "gf/element_arith.h"
#include "poly/bytes.h"

namespace rvkec {

namespace {

inline std::size_t sz(int n) { return static_cast<std::size_t>(n); }

// The window loop: rem's slots 0 .. db-1 end up holding a mod b; with quot,
// quot[da-db-k] receives the k-th quotient coefficient. b[db] != 0, 0 < db <= da.
void windowDivide(const Field& f, const Poly& a, const uint8_t* b, int db, uint8_t* quot, uint8_t* window)
{
    const int da = a.degree;
    copyUpward(window, a.c + (da - db + 1), sz(db));
    const uint8_t lead = b[db];
    for (int k = 0; k <= da - db; ++k) {
        const uint8_t next = a.c[da - db - k];
        const uint8_t qc = gfDiv(f, window[db - 1], lead);
        for (int i = db - 1; i >= 1; --i) window[i] = window[i - 1] ^ gfMul(f, b[i], qc);
        window[0] = next ^ gfMul(f, b[0], qc);
        if (quot) quot[da - db - k] = qc;
    }
}

} // namespace

bool coefficientsBelow(const Poly& p, unsigned q)
{
    if (q >= 256) return true;
    for (int i = 0; i <= p.degree; ++i)
        if (p.c[i] >= q) return false;
    return true;
}

void polySetZero(Poly* r)
{
    r->c[0] = 0;
    r->degree = 0;
}

void polySetOne(Poly* r)
{
    r->c[0] = 1;
    r->degree = 0;
}

void polySetX(Poly* r)
{
    r->c[0] = 0;
    r->c[1] = 1;
    r->degree = 1;
}

void polyCopy(const Poly& src, Poly* dst)
{
    const int d = normalisedDegree(src);
    copyDownward(dst->c, src.c, sz(d + 1));
    dst->degree = d;
    dst->field = src.field;
}

void polyAdd(const Poly& a, const Poly& b, Poly* r)
{
    const bool aLonger = a.degree >= b.degree;
    const Poly& longer = aLonger ? a : b;
    const int lo = aLonger ? b.degree : a.degree;
    const int hi = longer.degree;
    xorRuns(r->c, a.c, b.c, sz(lo + 1));
    if (longer.c != r->c) copyUpward(r->c + lo + 1, longer.c + lo + 1, sz(hi - lo));
    r->degree = normalisedDegree(r->c, hi);
}

void polyMul(const Field& f, const Poly& a, const Poly& b, Poly* r)
{
    const int d = a.degree + b.degree;
    clearRun(r->c, sz(d + 1));
    const unsigned n = f.q - 1;
    for (int j = 0; j <= b.degree; ++j) {
        if (b.c[j] == 0) continue;
        const unsigned lb = f.log[b.c[j]];
        uint8_t* out = r->c + j;
        for (int i = 0; i <= a.degree; ++i) {
            if (a.c[i] == 0) continue;
            unsigned t = f.log[a.c[i]] + lb;
            if (t > n) t -= n;
            out[i] ^= f.exp[t];
        }
    }
    r->degree = normalisedDegree(r->c, d);
}

int quotientSlots(const Poly& a, const Poly& b)
{
    const int db = normalisedDegree(b);
    if (db == 0) return b.c[0] == 0 ? 1 : a.degree + 1;
    if (db > a.degree) return 1;
    return a.degree - db + 1;
}

void polyDivide(const Field& f, const Poly& a, const Poly& b, Poly* quot, Poly* rem)
{
    const int db = normalisedDegree(b);
    if (db == 0) {
        const uint8_t c = b.c[0];
        if (c == 0) {
            polySetZero(quot);
        } else {
            const uint8_t inv = gfInv(f, c);
            for (int i = 0; i <= a.degree; ++i) quot->c[i] = gfMul(f, a.c[i], inv);
            quot->degree = normalisedDegree(quot->c, a.degree);
        }
        polySetZero(rem);
        return;
    }
    if (db > a.degree) {
        polySetZero(quot);
        copyUpward(rem->c, a.c, sz(a.degree + 1));
        rem->degree = a.degree;
        return;
    }
    windowDivide(f, a, b.c, db, quot->c, rem->c);
    quot->degree = a.degree - db;
    rem->degree = normalisedDegree(rem->c, db - 1);
}

void polyMod(const Field& f, const Poly& a, const Poly& b, Poly* rem)
{
    const int db = normalisedDegree(b);
    if (db == 0) {
        polySetZero(rem);
        return;
    }
    if (db > a.degree) {
        copyUpward(rem->c, a.c, sz(a.degree + 1));
        rem->degree = a.degree;
        return;
    }
    windowDivide(f, a, b.c, db, nullptr, rem->c);
    rem->degree = normalisedDegree(rem->c, db - 1);
}

void polyDerive(const Poly& s, Poly* r)
{
    const int d = s.degree;
    if (d == 0) {
        polySetZero(r);
        return;
    }
    // Ascending, so that r may be s: slot i is written after slot i + 1 was read.
    for (int i = 0; i < d; ++i) r->c[i] = (i % 2 == 0) ? s.c[i + 1] : 0;
    r->degree = normalisedDegree(r->c, d - 1);
}

void polyShiftLeft(const Poly& s, int shift, Poly* r)
{
    const int d = s.degree;
    copyDownward(r->c + shift, s.c, sz(d + 1));
    clearRun(r->c, sz(shift));
    r->degree = normalisedDegree(r->c, d + shift);
}

void polyShiftRight(const Poly& s, int shift, Poly* r)
{
    const int d = s.degree;
    if (d < shift) {
        polySetZero(r);
        return;
    }
    copyUpward(r->c, s.c + shift, sz(d - shift + 1));
    r->degree = normalisedDegree(r->c, d - shift);
}

uint8_t polyEval(const Field& f, const Poly& p, uint8_t x)
{
    uint8_t v = p.c[p.degree];
    for (int i = p.degree - 1; i >= 0; --i) v = gfMul(f, v, x) ^ p.c[i];
    return v;
}

} // namespace rvkec
