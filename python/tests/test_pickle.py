# SPDX-License-Identifier: MIT
# Fields, polynomials and codes pickle by their constructor arguments (so they
# cross to worker processes), and copy as the immutable values they are.
import copy
import multiprocessing
import pickle

import pytest

import rvkec

OBJECTS = [
    lambda: rvkec.Field(0x11D),
    lambda: rvkec.Field(0x3),
    lambda: rvkec.Poly(rvkec.Field(0x13), [1, 0, 15, 3]),
    lambda: rvkec.Poly(rvkec.Field(0x11D), []),
    lambda: rvkec.RS(255, 223),
    lambda: rvkec.RS(15, 11, field=rvkec.Field(0x13), first_root=1),
    lambda: rvkec.RS(255, 223, field=rvkec.Field(0x11B)),  # alpha = 3, the field's smallest generator
]
IDS = ["GF256", "GF2", "poly-GF16", "zero-poly", "RS255", "RS15-root1", "RS255-0x11B"]


@pytest.mark.parametrize("make", OBJECTS, ids=IDS)
@pytest.mark.parametrize("protocol", [0, 2, pickle.HIGHEST_PROTOCOL])
def test_pickle_round_trip_gives_an_equal_object(make, protocol):
    obj = make()
    data = pickle.dumps(obj, protocol)
    assert b"_rvkec" not in data and b"rvkec" in data  # the classes are named rvkec.X
    back = pickle.loads(data)
    assert type(back) is type(obj) and back == obj and hash(back) == hash(obj) and repr(back) == repr(obj)


@pytest.mark.parametrize("make", OBJECTS, ids=IDS)
def test_copies_are_the_immutable_object_itself(make):
    obj = make()
    assert copy.copy(obj) is obj and copy.deepcopy(obj) is obj
    assert copy.deepcopy([obj, obj])[0] == obj


def test_a_pickled_code_decodes_as_the_original():
    rs = rvkec.RS(31, 25, field=rvkec.Field(0x25), first_root=5)
    word = bytearray(rs.encode(bytes(range(25))))
    word[3] ^= 7
    assert pickle.loads(pickle.dumps(rs)).decode(word) == rs.decode(word)


def test_unpickling_goes_through_the_constructors_checks():
    """A pickle is a call of the constructor: a tampered one meets its checks."""
    data = pickle.dumps(rvkec.RS(255, 223), 0).replace(b"I223\n", b"I256\n")
    with pytest.raises(rvkec.OutOfRange, match="k must be"):
        pickle.loads(data)
    with pytest.raises(rvkec.BadArgument, match="reducible"):
        pickle.loads(pickle.dumps(rvkec.Field(0x11D), 0).replace(b"I285\n", b"I511\n"))


def test_codes_compare_and_hash_by_n_k_field_and_first_root():
    a = rvkec.RS(255, 223)
    assert a == rvkec.RS(255, 223, field=rvkec.Field(0x11D), first_root=2) and hash(a) == hash(rvkec.RS(255, 223))
    for other in (rvkec.RS(255, 239), rvkec.RS(254, 222), rvkec.RS(255, 223, first_root=1),
                  rvkec.RS(255, 223, field=rvkec.Field(0x12B), first_root=2)):
        assert a != other
    assert a != (255, 223) and len({a, rvkec.RS(255, 223), rvkec.RS(255, 239)}) == 2


def test_a_process_pool_decodes_with_a_bound_method(rs255):
    words = []
    for i in range(4):
        w = bytearray(rs255.encode(bytes([i]) * 223))
        w[i] ^= 0xFF
        words.append(bytes(w))
    with multiprocessing.get_context("spawn").Pool(2) as pool:
        assert pool.map(rs255.decode, words) == [rs255.decode(w) for w in words]
