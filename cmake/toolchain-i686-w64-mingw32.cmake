# SPDX-License-Identifier: MIT
# Cross-compiling for 32-bit x86 Windows with Debian's mingw-w64 (package
# g++-mingw-w64-i686-posix). The posix-thread compilers are used: they carry
# the C++ threading library that GoogleTest needs.
#
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
#
# Test programs run under Wine (CMAKE_CROSSCOMPILING_EMULATOR, set by the
# project when Wine is found).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(RVKEC_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${RVKEC_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RVKEC_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RVKEC_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RVKEC_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
