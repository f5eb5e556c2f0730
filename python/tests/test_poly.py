# SPDX-License-Identifier: MIT
import random

import pytest

import rvkec
from conftest import SEED, Index
from oracle import binary_irreducible, degree_of, poly_eval, poly_mul, trim

POLYS = [0x7, 0x13, 0x11D]


def random_coeffs(r, q, degree):
    c = [r.randrange(q) for _ in range(degree)] + [r.randrange(1, q)]
    return c


def cases(poly, count=40):
    """Pairs of coefficient lists of assorted degrees (zero and constants included)."""
    q = 1 << degree_of(poly)
    r = random.Random(SEED + poly)
    out = [([0], [1]), ([5 % q], [0]), ([0, 1], [0, 1]), ([1], [3 % q, 1])]
    for _ in range(count):
        out.append((random_coeffs(r, q, r.randrange(0, 12)), random_coeffs(r, q, r.randrange(0, 7))))
    return out


@pytest.mark.parametrize("poly", POLYS, ids=hex)
def test_arithmetic_matches_schoolbook(poly):
    gf = rvkec.Field(poly)
    for ca, cb in cases(poly):
        a, b = rvkec.Poly(gf, ca), rvkec.Poly(gf, cb)
        assert list(a.coeffs) == trim(ca) and a.degree == len(trim(ca)) - 1
        width = max(len(ca), len(cb))
        xor = trim([(ca + [0] * width)[i] ^ (cb + [0] * width)[i] for i in range(width)])
        assert list((a + b).coeffs) == xor and list((a - b).coeffs) == xor
        assert list((a * b).coeffs) == poly_mul(ca, cb, poly)
        for x in (0, 1, 2, gf.q - 1):
            assert a(x) == poly_eval(ca, x, poly)
        if b:
            quot, rem = divmod(a, b)
            assert (quot, rem) == (a // b, a % b)
            assert quot * b + rem == a
            assert rem.degree < b.degree or (b.degree == 0 and not rem)


@pytest.mark.parametrize("poly", POLYS, ids=hex)
def test_gcd_divides_both_and_is_a_multiple_of_a_common_factor(poly):
    gf = rvkec.Field(poly)
    r = random.Random(SEED)
    for _ in range(20):
        common = rvkec.Poly(gf, random_coeffs(r, gf.q, r.randrange(1, 4)))
        a = common * rvkec.Poly(gf, random_coeffs(r, gf.q, r.randrange(0, 5)))
        b = common * rvkec.Poly(gf, random_coeffs(r, gf.q, r.randrange(0, 5)))
        g = rvkec.gcd(a, b)
        assert g == a.gcd(b)
        assert not a % g and not b % g and not g % common


@pytest.mark.parametrize("poly", POLYS, ids=hex)
def test_roots_are_every_non_zero_root(poly):
    gf = rvkec.Field(poly)
    r = random.Random(SEED)
    for _ in range(15):
        roots = sorted({r.randrange(1, gf.q) for _ in range(r.randrange(1, 5))})
        p = rvkec.Poly(gf, [1])
        for root in roots:
            p = p * rvkec.Poly(gf, [root, 1])  # x + root vanishes at root
        p = p * rvkec.Poly(gf, random_coeffs(r, gf.q, 2)) * rvkec.Poly(gf, [0, 1])
        expected = [x for x in range(1, gf.q) if p(x) == 0]
        assert set(roots) <= set(expected)
        assert p.roots() == expected  # increasing, distinct, 0 never listed


def test_irreducibility_over_gf2_matches_trial_division():
    gf = rvkec.Field(0x3)
    for bits in range(2, 1 << 8):
        p = rvkec.Poly(gf, [bits >> i & 1 for i in range(degree_of(bits) + 1)])
        assert p.is_irreducible() == binary_irreducible(bits), hex(bits)


@pytest.mark.parametrize(
    "bits, primitive",
    [(0x11D, True), (0x12D, True), (0x13, True), (0x11B, False), (0x1F, False), (0x7, True), (0x3, False)],
    ids=hex,
)
def test_primitivity(bits, primitive):
    p = rvkec.Poly(rvkec.Field(0x3), [bits >> i & 1 for i in range(degree_of(bits) + 1)])
    assert p.is_primitive() == primitive


def test_derivative_shifts_and_value_semantics():
    gf = rvkec.Field(0x11D)
    p = rvkec.Poly(gf, b"\x05\x07\x09\x0b")
    assert list(p.derivative().coeffs) == [7, 0, 0x0B]  # odd powers keep their coefficient
    assert list((p << 3).coeffs) == [0, 0, 0, 5, 7, 9, 11]
    assert p << 3 >> 3 == p and list((p >> 2).coeffs) == [9, 11]
    assert p >> 10**30 == rvkec.Poly(gf, [0])
    assert rvkec.Poly(gf, []) << 10**6 == rvkec.Poly(gf, [0])
    assert -p == p == +p and hash(p) == hash(rvkec.Poly(gf, [5, 7, 9, 11, 0, 0]))
    assert p != rvkec.Poly(rvkec.Field(0x12D), [5, 7, 9, 11]) and p != [5, 7, 9, 11]
    assert p + 1 == 1 + p == rvkec.Poly(gf, [4, 7, 9, 11]) and p * 2 == 2 * p
    assert rvkec.Poly(gf, [0, 0]).degree == 0 and not rvkec.Poly(gf, [0, 0])
    assert repr(p) == "Poly(Field(0x11D), [5, 7, 9, 11])" and p.field == gf


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda gf, p: p // rvkec.Poly(gf, [0]), rvkec.DivideByZero),
        (lambda gf, p: p % 0, ZeroDivisionError),
        (lambda gf, p: divmod(p, rvkec.Poly(gf, [])), rvkec.DivideByZero),
        (lambda gf, p: p << -1, rvkec.NegativeShift),
        (lambda gf, p: p >> -1, rvkec.NegativeShift),
        (lambda gf, p: p << -(2**70), rvkec.NegativeShift),
        (lambda gf, p: p << 2**40, rvkec.BadArgument),
        (lambda gf, p: p + rvkec.Poly(rvkec.Field(0x12D), [1]), ValueError),
        (lambda gf, p: rvkec.gcd(p, rvkec.Poly(rvkec.Field(0x12D), [1])), ValueError),
        (lambda gf, p: p + 256, rvkec.OutOfRange),
        (lambda gf, p: p(256), rvkec.OutOfRange),
        (lambda gf, p: p + 1.5, TypeError),
        (lambda gf, p: rvkec.Poly(gf, [1, 256]), rvkec.OutOfRange),
        (lambda gf, p: rvkec.Poly(gf, "abc"), TypeError),
        (lambda gf, p: rvkec.Poly(gf, 5), TypeError),
        (lambda gf, p: rvkec.Poly(gf, [1.0]), TypeError),
        (lambda gf, p: rvkec.Poly(0x11D, [1]), TypeError),
        (lambda gf, p: rvkec.Poly(gf, [1] * 300).gcd(rvkec.Poly(gf, [1, 1])), rvkec.OutOfRange),
        (lambda gf, p: rvkec.Poly(gf, [1] * 34).is_primitive(), rvkec.OutOfRange),
    ],
)
def test_polynomial_errors(call, error):
    gf = rvkec.Field(0x11D)
    with pytest.raises(error):
        call(gf, rvkec.Poly(gf, [1, 2, 3]))


def test_coefficients_beyond_a_small_field_are_refused():
    gf = rvkec.Field(0x13)
    with pytest.raises(rvkec.OutOfRange, match="StatusOutOfRange"):
        rvkec.Poly(gf, bytes([1, 16]))


def test_shift_counts_of_a_type_with_only_index():
    gf = rvkec.Field(0x11D)
    p = rvkec.Poly(gf, [1, 2, 3])
    assert p << Index(2) == p << 2 and p >> Index(1) == p >> 1
    assert p >> Index(2**70) == p >> 2**70 == rvkec.Poly(gf, [0])
    with pytest.raises(rvkec.NegativeShift):
        p << Index(-(2**70))
    with pytest.raises(rvkec.BadArgument):
        p << Index(2**70)
