# SPDX-License-Identifier: MIT
# The typed interface: the stubs and py.typed ship inside the package, mypy
# accepts a typed program and refuses its misuses, and every public call has
# a signature that inspect (and so pydoc and IDEs) reads, with the same
# parameters as the stubs give it.
import ast
import inspect
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import rvkec

PACKAGE = pathlib.Path(rvkec.__file__).parent
EXAMPLE = pathlib.Path(__file__).parent / "typed" / "example.py"


def test_the_stubs_ship_with_the_package():
    assert (PACKAGE / "__init__.pyi").is_file() and (PACKAGE / "py.typed").is_file()


def test_the_typed_example_runs():
    env = dict(os.environ, PYTHONPATH=str(PACKAGE.parent))
    subprocess.run([sys.executable, "-B", str(EXAMPLE)], check=True, env=env)


@pytest.mark.skipif(shutil.which("mypy") is None, reason="mypy not installed (apt-get install mypy)")
def test_mypy_accepts_the_typed_example_and_catches_its_misuses(tmp_path):
    env = dict(os.environ, MYPYPATH=str(PACKAGE.parent))
    result = subprocess.run(
        ["mypy", "--strict", "--warn-unused-ignores", "--no-incremental", "--cache-dir", str(tmp_path), str(EXAMPLE)],
        capture_output=True, text=True, env=env,
    )
    assert result.returncode == 0, result.stdout + result.stderr


def stub_classes():
    """The stubs' classes and functions: {name: {method: [parameter names]}}."""
    tree = ast.parse((PACKAGE / "__init__.pyi").read_text())
    found = {}

    def params(fn):
        a = fn.args
        return [p.arg for p in a.posonlyargs + a.args + a.kwonlyargs]

    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            found[node.name] = {f.name: params(f) for f in node.body if isinstance(f, ast.FunctionDef)}
        elif isinstance(node, ast.FunctionDef):
            found.setdefault("", {})[node.name] = params(node)
    return found


def test_every_public_name_has_a_stub():
    stubs = stub_classes()
    public = {name for name in dir(rvkec) if not name.startswith("_") and name not in ("library_version", "annotations")}
    assert public <= set(stubs) | set(stubs[""]) | {"__version__"}, public - set(stubs) - set(stubs[""])


@pytest.mark.parametrize("cls", [rvkec.Field, rvkec.Poly, rvkec.RS], ids=lambda c: c.__name__)
def test_runtime_signatures_read_and_match_the_stubs(cls):
    stubs = stub_classes()[cls.__name__]
    assert cls.__module__ == "rvkec" and cls.__qualname__ == cls.__name__
    for name, params in stubs.items():
        member = getattr(cls, name)
        if isinstance(member, property):
            continue
        signature = inspect.signature(member)  # never raises
        assert list(signature.parameters) == params, f"{cls.__name__}.{name}: {signature} against the stubs {params}"


def test_functions_and_bound_methods_have_signatures(rs255):
    assert str(inspect.signature(rvkec.gcd)) == "(a, b)" and rvkec.gcd.__module__ == "rvkec"
    assert str(inspect.signature(rvkec.RS)) == "(n, k, *, field=None, first_root=None)"
    signature = inspect.signature(rs255.decode_many)
    assert list(signature.parameters) == [
        "words", "erasures", "threads", "algorithm", "counts", "out", "status_out"]
    assert signature.parameters["words"].kind is inspect.Parameter.POSITIONAL_OR_KEYWORD
    assert signature.parameters["threads"].kind is inspect.Parameter.KEYWORD_ONLY
    assert signature.parameters["algorithm"].default == "bm"
    assert "Uncorrectable" in rvkec.RS.decode.__doc__ and "listed twice" in rvkec.RS.decode_many.__doc__
