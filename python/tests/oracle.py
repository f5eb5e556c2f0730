# SPDX-License-Identifier: MIT
"""Slow arithmetic that shares no code with the library: bit-serial products
in GF(2^m) and schoolbook polynomials over them, for the tests to compare with."""


def degree_of(poly):
    return poly.bit_length() - 1


def mul(a, b, poly):
    """a * b modulo the field polynomial `poly` (a bit mask), shift and add."""
    m = degree_of(poly)
    r = 0
    while b:
        if b & 1:
            r ^= a
        b >>= 1
        a <<= 1
        if a >> m & 1:
            a ^= poly
    return r


def power(a, e, poly):
    r = 1
    for _ in range(e):
        r = mul(r, a, poly)
    return r


def order(a, poly):
    """Multiplicative order of a non-zero element."""
    x, n = a, 1
    while x != 1:
        x, n = mul(x, a, poly), n + 1
    return n


def inverse(a, poly):
    q = 1 << degree_of(poly)
    return next(b for b in range(1, q) if mul(a, b, poly) == 1)


def smallest_generator(poly):
    q = 1 << degree_of(poly)
    return next(g for g in range(1, q) if order(g, poly) == q - 1)


def trim(c):
    c = list(c)
    while len(c) > 1 and c[-1] == 0:
        c.pop()
    return c or [0]


def poly_mul(a, b, poly):
    r = [0] * (len(a) + len(b) - 1)
    for i, x in enumerate(a):
        for j, y in enumerate(b):
            r[i + j] ^= mul(x, y, poly)
    return trim(r)


def poly_eval(c, x, poly):
    v = 0
    for coeff in reversed(c):
        v = mul(v, x, poly) ^ coeff
    return v


def binary_irreducible(bits):
    """Irreducibility over GF(2) of a polynomial given as a bit mask, by trial division."""
    n = degree_of(bits)
    if n < 1:
        return True

    def mod(a, b):
        db = degree_of(b)
        while a and degree_of(a) >= db:
            a ^= b << (degree_of(a) - db)
        return a

    return all(mod(bits, d) != 0 for d in range(2, 1 << (n // 2 + 1)) if 1 <= degree_of(d) <= n // 2)
