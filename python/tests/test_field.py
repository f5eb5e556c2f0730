# SPDX-License-Identifier: MIT
import itertools
import random

import pytest

import rvkec
from conftest import SEED, Index
from oracle import degree_of, inverse, mul, order, power, smallest_generator

# Primitive polynomials of every degree, and 0x11B, irreducible but not
# primitive (alpha is then the smallest generator, 3).
FIELDS = [0x3, 0x7, 0xB, 0xD, 0x13, 0x19, 0x25, 0x43, 0x83, 0x11D, 0x12D, 0x11B]


def pairs(q):
    if q <= 16:
        return list(itertools.product(range(q), repeat=2))
    r = random.Random(SEED)
    edges = [0, 1, 2, q - 2, q - 1]
    return list(itertools.product(edges, repeat=2)) + [(r.randrange(q), r.randrange(q)) for _ in range(1500)]


@pytest.mark.parametrize("poly", FIELDS, ids=hex)
def test_field_parameters(poly):
    gf = rvkec.Field(poly)
    m = degree_of(poly)
    assert (gf.m, gf.q, gf.polynomial) == (m, 1 << m, poly)
    if gf.q == 2:
        assert gf.alpha == 1
    elif order(2, poly) == gf.q - 1:
        assert gf.alpha == 2
    else:
        assert gf.alpha == smallest_generator(poly)
    assert gf == rvkec.Field(poly) and hash(gf) == hash(rvkec.Field(poly))
    assert gf != rvkec.Field(0x11D if poly != 0x11D else 0x12D)
    assert repr(gf) == f"Field({poly:#X})".replace("0X", "0x")


@pytest.mark.parametrize("poly", FIELDS, ids=hex)
def test_element_operations_match_bit_serial_arithmetic(poly):
    gf = rvkec.Field(poly)
    q = gf.q
    for a, b in pairs(q):
        assert gf.add(a, b) == gf.sub(a, b) == a ^ b
        assert gf.mul(a, b) == mul(a, b, poly)
        if b:
            assert gf.div(a, b) == mul(a, inverse(b, poly), poly)
    for a in range(q) if q <= 16 else [0, 1, 2, 3, 0x53 % q, q - 1]:
        assert gf.neg(a) == a
        if a:
            assert gf.inv(a) == inverse(a, poly)
            assert gf.exp(gf.log(a)) == a
            assert 0 <= gf.log(a) <= q - 2
        for e in (0, 1, 2, 5, q - 1, q + 3):
            assert gf.pow(a, e) == (0 if a == 0 else power(a, e, poly))
        if a:
            assert gf.pow(a, -1) == gf.inv(a)
            assert gf.pow(a, -3) == gf.inv(power(a, 3, poly))
            # Exponents beyond an int are reduced modulo q - 1.
            assert gf.pow(a, 2**80 + 7) == power(a, (2**80 + 7) % (q - 1), poly)
    for e in (0, 1, 7, q - 2, q - 1, -1, 10**20):
        assert gf.exp(e) == power(gf.alpha, e % (q - 1), poly)


def test_numpy_integers_are_elements():
    np = pytest.importorskip("numpy")
    gf = rvkec.Field(0x11D)
    assert gf.mul(np.uint8(0x80), np.int64(2)) == 0x1D


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda gf: gf.mul(256, 1), rvkec.OutOfRange),
        (lambda gf: gf.add(-1, 1), rvkec.OutOfRange),
        (lambda gf: gf.div(1, 2**70), rvkec.OutOfRange),
        (lambda gf: gf.neg(300), rvkec.OutOfRange),
        (lambda gf: gf.div(5, 0), rvkec.DivideByZero),
        (lambda gf: gf.inv(0), rvkec.DivideByZero),
        (lambda gf: gf.log(0), rvkec.BadArgument),
        (lambda gf: gf.mul(1.0, 2), TypeError),
        (lambda gf: gf.mul("1", 2), TypeError),
        (lambda gf: gf.pow(2, 1.5), TypeError),
    ],
)
def test_element_operation_errors(call, error):
    with pytest.raises(error):
        call(rvkec.Field(0x11D))


@pytest.mark.parametrize("a", [16, 255])
def test_elements_beyond_a_small_field_are_refused_by_the_library(a):
    gf = rvkec.Field(0x13)
    with pytest.raises(rvkec.OutOfRange, match="StatusOutOfRange"):
        gf.mul(a, 1)


@pytest.mark.parametrize(
    "poly, error",
    [
        (0x5, rvkec.BadArgument),  # x^2 + 1 = (x + 1)^2
        (0x1FF, rvkec.BadArgument),  # divisible by x + 1
        (0x11C, rvkec.BadArgument),  # divisible by x
        (0x1, rvkec.OutOfRange),  # degree 0
        (0x200, rvkec.OutOfRange),  # degree 9
        (-0x11D, rvkec.OutOfRange),
        (2**100, rvkec.OutOfRange),
        (285.0, TypeError),
        ("0x11D", TypeError),
    ],
)
def test_field_construction_errors(poly, error):
    with pytest.raises(error):
        rvkec.Field(poly)


def test_exponents_of_a_type_with_only_index():
    gf = rvkec.Field(0x11D)
    for e in (5, -3, 2**80 + 7, -(2**80)):
        assert gf.exp(Index(e)) == gf.exp(e)
        assert gf.pow(3, Index(e)) == gf.pow(3, e)
