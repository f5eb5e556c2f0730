# SPDX-License-Identifier: MIT
import array
import random

import numpy as np
import pytest

import rvkec
from conftest import SEED
from oracle import mul, poly_eval, power

# (n, k, field polynomial, first root or None for alpha)
CODES = [
    (255, 223, 0x11D, 2),
    (255, 239, 0x11D, 1),
    (204, 188, 0x11D, 1),
    (64, 56, 0x12D, None),
    (255, 223, 0x11B, None),  # alpha = 3: the field's smallest generator
    (31, 25, 0x25, 5),
    (15, 11, 0x13, None),
    (7, 3, 0xB, None),
    (3, 1, 0x7, None),
]
IDS = [f"RS({n},{k})/{poly:#x}/r={r}" for n, k, poly, r in CODES]


def make(n, k, poly, root):
    return rvkec.RS(n, k, field=rvkec.Field(poly), first_root=root)


def damage(r, word, q, errors, erasures):
    """Adds `errors` non-zero error values at random positions and garbles
    `erasures` more (listed); returns the damaged word and the list."""
    word = bytearray(word)
    positions = r.sample(range(len(word)), errors + erasures)
    for p in positions[:errors]:
        word[p] ^= r.randrange(1, q)
    for p in positions[errors:]:
        word[p] = r.randrange(q)
    return word, positions[errors:]


@pytest.mark.parametrize("n, k, poly, root", CODES, ids=IDS)
def test_codewords_are_systematic_and_vanish_at_the_generator_roots(n, k, poly, root):
    rs = make(n, k, poly, root)
    gf = rs.field
    assert (rs.n, rs.k, rs.first_root) == (n, k, gf.alpha if root is None else root)
    r = random.Random(SEED)
    for _ in range(5):
        message = bytes(r.randrange(gf.q) for _ in range(k))
        word = rs.encode(message)
        assert isinstance(word, bytes) and len(word) == n and word[:k] == message
        coeffs = list(reversed(word))  # byte j is the coefficient of x^(n-1-j)
        for i in range(n - k):
            point = mul(rs.first_root, power(gf.alpha, i, poly), poly)
            assert poly_eval(coeffs, point, poly) == 0


@pytest.mark.parametrize("algorithm", ["bm", "ee"])
@pytest.mark.parametrize("n, k, poly, root", CODES, ids=IDS)
def test_round_trip_within_capacity(n, k, poly, root, algorithm):
    rs = make(n, k, poly, root)
    q = rs.field.q
    r = random.Random(SEED)
    parity = n - k
    for errors in range(parity // 2 + 1):
        for erasures in sorted({0, parity - 2 * errors, (parity - 2 * errors) // 2}):
            message = bytes(r.randrange(q) for _ in range(k))
            codeword = rs.encode(message)
            word, erased = damage(r, codeword, q, errors, erasures)
            assert rs.decode(word, erased, algorithm=algorithm) == codeword
            assert rs.decode(bytes(word), tuple(erased), algorithm=algorithm) == codeword


@pytest.mark.parametrize("algorithm", ["bm", "ee"])
def test_too_many_errors_raise_uncorrectable_and_leave_the_word(rs255, algorithm):
    r = random.Random(SEED)
    codeword = rs255.encode(bytes(r.randrange(256) for _ in range(223)))
    word, _ = damage(r, codeword, 256, 17, 0)
    received = bytes(word)
    with pytest.raises(rvkec.Uncorrectable, match=r"StatusUncorrectable \(-6\)") as info:
        rs255.decode(word, algorithm=algorithm)
    assert info.value.status == rvkec.Status.Uncorrectable
    assert word == received


@pytest.mark.parametrize(
    "make_input",
    [
        bytes,
        bytearray,
        lambda b: memoryview(bytes(b)),
        lambda b: np.frombuffer(bytes(b), dtype=np.uint8),
        lambda b: array.array("B", b),
        lambda b: np.frombuffer(bytes(b), dtype=np.int8),
    ],
    ids=["bytes", "bytearray", "memoryview", "ndarray", "array", "int8"],
)
def test_bytes_like_inputs(rs255, make_input):
    message = bytes(range(223))
    codeword = rs255.encode(message)
    word = bytearray(codeword)
    word[7] ^= 0x55
    assert rs255.encode(make_input(message)) == codeword
    assert rs255.decode(make_input(word)) == codeword


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda rs: rs.encode(bytes(222)), rvkec.OutOfRange),
        (lambda rs: rs.encode(bytes(224)), rvkec.OutOfRange),
        (lambda rs: rs.decode(bytes(254)), rvkec.OutOfRange),
        (lambda rs: rs.encode("x" * 223), TypeError),
        (lambda rs: rs.encode([0] * 223), TypeError),
        (lambda rs: rs.encode(array.array("H", [0] * 223)), TypeError),
        (lambda rs: rs.encode(np.zeros(223, dtype=np.uint16)), TypeError),
        (lambda rs: rs.encode(memoryview(bytes(446))[::2]), TypeError),
        (lambda rs: rs.decode(bytes(255), [255]), rvkec.BadArgument),
        (lambda rs: rs.decode(bytes(255), [-1]), rvkec.BadArgument),
        (lambda rs: rs.decode(bytes(255), [2**40]), rvkec.BadArgument),
        (lambda rs: rs.decode(bytes(255), range(33)), rvkec.BadArgument),
        (lambda rs: rs.decode(bytes(255), [1.0]), TypeError),
        (lambda rs: rs.decode(bytes(255), "12"), TypeError),
        (lambda rs: rs.decode(bytes(255), 3), TypeError),
        (lambda rs: rs.decode(bytes(255), algorithm="forney"), ValueError),
    ],
)
def test_call_errors(rs255, call, error):
    with pytest.raises(error):
        call(rs255)


@pytest.mark.parametrize(
    "args, kwargs, error",
    [
        ((255, 255), {}, rvkec.OutOfRange),
        ((255, 0), {}, rvkec.OutOfRange),
        ((256, 200), {}, rvkec.OutOfRange),
        ((16, 11), {"field": rvkec.Field(0x13)}, rvkec.OutOfRange),
        ((2**40, 11), {}, rvkec.OutOfRange),
        ((255, 223), {"first_root": 0}, rvkec.BadArgument),
        ((15, 11), {"field": rvkec.Field(0x13), "first_root": 16}, rvkec.BadArgument),
        ((255, 223), {"first_root": 256}, rvkec.BadArgument),
        ((255, 223), {"first_root": -1}, rvkec.BadArgument),
        ((255, 223), {"field": 0x11D}, TypeError),
        ((255.0, 223), {}, TypeError),
    ],
)
def test_code_construction_errors(args, kwargs, error):
    with pytest.raises(error):
        rvkec.RS(*args, **kwargs)


GF16 = rvkec.Field(0x13)
RS15 = rvkec.RS(15, 11, field=GF16)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda rs: rs.decode(bytes(255), [300]), rvkec.BadArgument,
         "StatusBadArgument (-5): erasure position 300 is outside the codeword (0 .. 254)"),
        (lambda rs: rs.decode(bytes(255), [-1]), rvkec.BadArgument,
         "StatusBadArgument (-5): erasure position -1 is outside the codeword (0 .. 254)"),
        (lambda rs: rs.decode(bytes(255), [2**40]), rvkec.BadArgument,
         f"StatusBadArgument (-5): erasure position {2**40} is outside the codeword (0 .. 254)"),
        (lambda rs: rs.decode(bytes(255), range(33)), rvkec.BadArgument,
         "StatusBadArgument (-5): 33 erasures exceed the 32 check bytes of RS(255, 223)"),
        (lambda rs: rs.decode(bytes(17) + bytes([1]) * 238), rvkec.Uncorrectable,
         "StatusUncorrectable (-6): uncorrectable: no codeword of RS(255, 223) lies within the decoding "
         "radius (2*errors + 0 erasures <= 32)"),
        (lambda rs: rs.decode(bytes([1]) + bytes(254), [0, 0]), rvkec.Uncorrectable,
         "StatusUncorrectable (-6): uncorrectable: no codeword of RS(255, 223) lies within the decoding "
         "radius (2*errors + 2 erasures <= 32); erasure position 0 is listed twice, which leaves every "
         "damaged word uncorrectable (list each position once)"),
        (lambda rs: rs.decode(bytes(10)), rvkec.OutOfRange,
         "StatusOutOfRange (-7): the word must be 255 bytes long, not 10"),
        (lambda rs: rs.encode(bytes(224)), rvkec.OutOfRange,
         "StatusOutOfRange (-7): the message must be 223 bytes long, not 224"),
        (lambda rs: rvkec.RS(255, 256), rvkec.OutOfRange,
         "StatusOutOfRange (-7): RS(255, 256): k must be 1 .. 254 (at least one message byte and one check byte)"),
        (lambda rs: rvkec.RS(16, 11, field=GF16), rvkec.OutOfRange,
         "StatusOutOfRange (-7): RS(16, 11): n must be 2 .. 15 over GF(16)"),
        (lambda rs: rvkec.RS(15, 11, field=GF16, first_root=16), rvkec.BadArgument,
         "StatusBadArgument (-5): RS(15, 11): first_root 16 is not a non-zero element of GF(16) (1 .. 15)"),
        (lambda rs: rs.field.div(1, 0), rvkec.DivideByZero, "StatusDivideByZero (-10): division by zero in GF(256)"),
        (lambda rs: rs.field.inv(0), rvkec.DivideByZero,
         "StatusDivideByZero (-10): division by zero in GF(256): 0 has no inverse"),
        (lambda rs: rs.field.log(0), rvkec.BadArgument,
         "StatusBadArgument (-5): the logarithm of 0 does not exist in GF(256)"),
        (lambda rs: rvkec.Field(0x1FF), rvkec.BadArgument,
         "StatusBadArgument (-5): the field polynomial 0x1FF is reducible over GF(2): it makes no field"),
        (lambda rs: RS15.encode(bytes([16]) + bytes(10)), rvkec.OutOfRange,
         "StatusOutOfRange (-7): message byte 0 is 16, not an element of GF(16) (0 .. 15)"),
        (lambda rs: RS15.decode(bytes(14) + bytes([0xF0])), rvkec.OutOfRange,
         "StatusOutOfRange (-7): word byte 14 is 240, not an element of GF(16) (0 .. 15)"),
        (lambda rs: rvkec.Poly(GF16, [1] * 40).is_primitive(), rvkec.OutOfRange,
         "StatusOutOfRange (-7): the primitivity test takes polynomials of degree 32 at most, not 39"),
    ],
)
def test_errors_say_what_is_wrong_in_the_callers_terms(rs255, call, error, message):
    with pytest.raises(error) as info:
        call(rs255)
    assert str(info.value) == message and "rvks" not in str(info.value)


def test_bytes_outside_a_small_field_are_refused():
    rs = rvkec.RS(15, 11, field=rvkec.Field(0x13))
    with pytest.raises(rvkec.OutOfRange, match="StatusOutOfRange"):
        rs.encode(bytes([16]) + bytes(10))
    word = bytearray(rs.encode(bytes(11)))
    word[14] = 0xF0
    with pytest.raises(rvkec.OutOfRange, match="StatusOutOfRange"):
        rs.decode(word)


def test_defaults_and_repr():
    rs = rvkec.RS(255, 223)
    assert rs.field == rvkec.Field(0x11D) and rs.first_root == 2
    assert repr(rs) == "RS(255, 223, field=Field(0x11D), first_root=2)"
