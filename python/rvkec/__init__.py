# SPDX-License-Identifier: MIT
"""Arithmetic in GF(2^m) (m = 1..8), polynomials over those fields and Reed-Solomon coding,
on the rvkec C library.

The package re-exports the compiled extension ``rvkec._rvkec``; every public name lives here.
"""
from . import _rvkec
from ._rvkec import *  # noqa: F401,F403 (the extension's public names)

__doc__ = _rvkec.__doc__
__version__ = _rvkec.__version__
library_version = _rvkec.library_version
__all__ = [name for name in dir(_rvkec) if not name.startswith("_")]
