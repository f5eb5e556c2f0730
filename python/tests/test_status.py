# SPDX-License-Identifier: MIT
import builtins

import pytest

import rvkec

# Every failing status: its exception class, the builtin class it also is,
# and whether the module can meet it (the others are raised on request: the
# module never passes a null pointer, a foreign record or a small destination).
STATUSES = [
    ("OutOfMemory", -4, "OutOfMemory", builtins.MemoryError),
    ("BadArgument", -5, "BadArgument", ValueError),
    ("Uncorrectable", -6, "Uncorrectable", None),
    ("OutOfRange", -7, "OutOfRange", ValueError),
    ("NullPointer", -8, "NullPointer", None),
    ("DivideByZero", -10, "DivideByZero", ZeroDivisionError),
    ("CapacityError", -11, "CapacityError", None),
    ("ContextMismatch", -17, "ContextMismatch", None),
    ("NegativeShift", -32, "NegativeShift", ValueError),
]


@pytest.mark.parametrize("member, code, cls_name, builtin", STATUSES, ids=[s[0] for s in STATUSES])
def test_each_status_raises_its_class(member, code, cls_name, builtin):
    cls = getattr(rvkec, cls_name)
    assert issubclass(cls, rvkec.Error) and issubclass(rvkec.Error, Exception)
    assert cls.__module__ == "rvkec"
    if builtin is not None:
        assert issubclass(cls, builtin)
    assert rvkec.Status[member] == code
    with pytest.raises(cls) as info:
        rvkec._rvkec._raise_status(code)
    assert type(info.value) is cls
    assert info.value.status is rvkec.Status[member]
    c_name = "StatusMemoryError" if member == "OutOfMemory" else "Status" + member
    assert info.value.status_name == c_name
    assert str(info.value).startswith(f"{c_name} ({code}): ")
    # One rule for names: a status's member and its exception class share one.
    assert rvkec.Status(code).name == cls_name == member


def test_the_older_member_name_is_an_alias():
    assert rvkec.Status.MemoryError is rvkec.Status.OutOfMemory and rvkec.Status["MemoryError"] == -4
    assert "MemoryError" not in [s.name for s in rvkec.Status]


def test_status_enum_and_unknown_codes():
    assert [s.value for s in rvkec.Status] == [0, -4, -5, -6, -7, -8, -10, -11, -17, -32]
    with pytest.raises(rvkec.Error) as info:
        rvkec._rvkec._raise_status(-99)
    assert type(info.value) is rvkec.Error and "Status(-99)" in str(info.value)


def test_library_version():
    v = rvkec.library_version
    assert (v["major"], v["minor"], v["major_build"], v["build"]) == (7, 0, 205, 520)
    assert rvkec.__version__.startswith("7.0")
