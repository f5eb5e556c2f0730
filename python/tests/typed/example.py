# SPDX-License-Identifier: MIT
# A small program typed against the package's stubs (python/rvkec/__init__.pyi):
# test_typing.py runs it, and runs mypy --strict on it, which also fails when
# a misuse in _misuses() (marked "type: ignore[...]") is no longer caught.
import copy
import pickle

import numpy as np
import numpy.typing as npt

import rvkec

gf: rvkec.Field = rvkec.Field(0x11D)
element: int = gf.mul(gf.alpha, gf.inv(3)) ^ gf.exp(-1)
p: rvkec.Poly = rvkec.Poly(gf, [1, 0, 3]) * 2 + rvkec.Poly(gf, b"\x01\x02")
quotient, remainder = divmod(p, rvkec.Poly(gf, [1, 1]))
roots: list[int] = (quotient * remainder).roots()

rs = rvkec.RS(255, 223, field=gf, first_root=1)
codeword: bytes = rs.encode(bytes(223))
plain: bytes = rs.decode(codeword, [3, 9], algorithm="ee")
fixed, where = rs.decode(bytearray(codeword), positions=True)
changed: list[int] = where

words: npt.NDArray[np.uint8] = rs.encode_many(np.zeros((4, 223), dtype=np.uint8), threads=2)
corrected, status = rs.decode_many(words, erasures=[0, 1])
corrected2, status2, counts = rs.decode_many(words, counts=True, out=corrected, status_out=status)
ok: bool = bool((status2 == rvkec.Status.Ok).all()) and int(counts.sum()) == 0
# positions and counts given as a plain bool: the result is either shape.
flag: bool = len(codeword) > 0
either: bytes | tuple[bytes, list[int]] = rs.decode(codeword, positions=flag)
batch = rs.decode_many(words, counts=flag)
# Integers are anything with __index__, as the module takes them: NumPy's too.
byte = np.uint8(3)
products: list[int] = [gf.mul(byte, np.int64(5)), gf.pow(byte, byte), (p * byte << byte)(byte)]
shifted: bytes = rvkec.RS(np.int64(255), np.int64(223), first_root=byte).decode(codeword, [byte], positions=False)

same: bool = pickle.loads(pickle.dumps(rs)) == copy.deepcopy(rs)
try:
    rs.decode(bytes(255), [3, 3, 400])
except rvkec.Uncorrectable as e:
    reason: rvkec.Status | None = e.status
except rvkec.Error as e:
    name: str | None = e.status_name

assert plain == codeword and fixed == codeword and changed == [] and ok and same and roots is not None


def _misuses() -> None:
    """Calls the stubs refuse (never run)."""
    wrong: bytes = rs.decode(codeword, positions=True)  # type: ignore[assignment]
    rs.decode_many(words, algorithm="fast")  # type: ignore[call-overload]
    rvkec.RS(255, 223, rvkec.Field(0x11D))  # type: ignore[misc]
    gf.mul("2", 3)  # type: ignore[arg-type]
