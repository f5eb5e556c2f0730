# SPDX-License-Identifier: MIT
"""Build glue of the rvkec wheel (pyproject.toml has the metadata).

The extension rvkec._rvkec is not compiled by setuptools: CMake builds it with
the libraries from the source tree above (the project's own build, tests, tool
and examples off), installs the runtime and python components into a staging
directory, and the wheel takes from there the extension and, in rvkec/_libs,
the shared libraries under their SONAMEs, which the extension finds by its
run path ($ORIGIN/_libs). On x86-64 Linux the library is built as the
distribution packages are (RVKEC_GLIBC_HWCAPS): the baseline build in _libs
and the x86-64-v2 and -v3 builds in _libs/glibc-hwcaps/, so that glibc's
loader gives every processor its fastest build. The version is the CMake
project's.

Environment: CMAKE (the cmake program), RVKEC_CMAKE_ARGS (more options,
separated by spaces), RVKEC_BUILD_JOBS (parallel jobs; every processor).
"""
import os
import pathlib
import platform
import re
import shlex
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
PACKAGE = HERE / "rvkec"
LIBS = "_libs"


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"\bproject\(\s*rvkec\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)", text)
    if not match:
        sys.exit(f"no project(rvkec VERSION ...) in {ROOT / 'CMakeLists.txt'}")
    return match.group(1)


def package_files():
    """Every file of python/rvkec but byte code and a built extension."""
    return sorted(p.name for p in PACKAGE.iterdir()
                  if p.is_file() and p.suffix not in (".pyc", ".so") and not p.name.startswith("_rvkec"))


def glibc_hwcaps():
    return (sys.platform.startswith("linux") and platform.machine() in ("x86_64", "AMD64")
            and platform.libc_ver()[0] == "glibc")


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        cmake = os.environ.get("CMAKE", "cmake")
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        stage = build / "stage"
        args = [cmake, "-S", str(ROOT), "-B", str(build),
                "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_SHARED_LIBS=ON",
                "-DRVKEC_BUILD_TESTS=OFF", "-DRVKEC_BUILD_EXAMPLES=OFF", "-DRVKEC_BUILD_TOOLS=OFF",
                "-DRVKEC_BUILD_BENCH=OFF", "-DRVKEC_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}",
                f"-DCMAKE_INSTALL_PREFIX={stage}", f"-DCMAKE_INSTALL_LIBDIR:STRING=rvkec/{LIBS}",
                "-DRVKEC_PYTHON_INSTALL_DIR:STRING=."]
        if glibc_hwcaps():
            args += ["-DRVKEC_GLIBC_HWCAPS=ON", "-DRVKEC_SIMD=OFF"]
        args += shlex.split(os.environ.get("RVKEC_CMAKE_ARGS", ""))
        jobs = os.environ.get("RVKEC_BUILD_JOBS", str(os.cpu_count() or 1))
        subprocess.run(args, check=True)
        subprocess.run([cmake, "--build", str(build), "-j", jobs], check=True)
        if stage.exists():
            shutil.rmtree(stage)
        for component in ("runtime", "python"):
            subprocess.run([cmake, "--install", str(build), "--component", component], check=True)

        # The extension where setuptools expects it, the libraries beside it.
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        built = list((stage / "rvkec").glob("_rvkec*" + os.path.splitext(target.name)[1]))
        if len(built) != 1:
            sys.exit(f"expected one extension in {stage / 'rvkec'}, found {built}")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)
        libs = target.parent / LIBS
        if libs.exists():
            shutil.rmtree(libs)
        # Each library once, as a plain file named by its SONAME (a wheel
        # holds no symbolic links): librvkecp8.so.7 and librvkcore.so.7.
        for link in sorted((stage / "rvkec" / LIBS).rglob("lib*.so.*")):
            if link.is_symlink() and not link.resolve().is_symlink():
                dest = libs / link.relative_to(stage / "rvkec" / LIBS)
                dest.parent.mkdir(parents=True, exist_ok=True)
                shutil.copyfile(link.resolve(), dest)
        if not (libs / "librvkecp8.so.7").exists():
            sys.exit(f"librvkecp8.so.7 not staged in {libs}")


setup(
    version=project_version(),
    packages=["rvkec"],
    package_data={"rvkec": package_files()},
    ext_modules=[Extension("rvkec._rvkec", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
