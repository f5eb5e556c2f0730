# SPDX-License-Identifier: MIT
# Compiler settings shared by every target of the project.
set(RVKEC_X86 OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
  set(RVKEC_X86 ON)
endif()
# The AVX-512 kernels are built for 64-bit x86 targets only.
set(RVKEC_X86_64 OFF)
if(RVKEC_X86 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(RVKEC_X86_64 ON)
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)
# Warnings fail the build only when asked (the test command asks): a newer
# compiler's new warnings must not break a packager's or a user's build.
set(RVKEC_WERROR_FLAG "")
if(RVKEC_WERROR)
  set(RVKEC_WERROR_FLAG -Werror)
  add_compile_options(-Werror)
endif()
if(RVKEC_SIMD AND RVKEC_X86)
  # The library is the build for processors with SSE4.1.
  add_compile_options(-msse4.1)
  add_compile_definitions(RVKEC_USE_SSE41=1)
  if(RVKEC_AVX2 OR RVKEC_AVX512)
    # The build for processors with AVX2: the 32-byte kernels are taken, the
    # SSE4.1 ones are still built (and tested).
    add_compile_options(-mavx2)
    add_compile_definitions(RVKEC_USE_AVX2=1)
  endif()
  if(RVKEC_AVX512)
    # The build for processors with AVX-512 and GFNI: on top of the AVX2
    # build, the 64-byte kernels (their own objects carry the target flags,
    # cmake/rvkecKernelSets.cmake) are taken where they exist.
    if(NOT RVKEC_X86_64)
      message(FATAL_ERROR "RVKEC_AVX512 needs a 64-bit x86 target")
    endif()
    add_compile_definitions(RVKEC_USE_AVX512=1)
  endif()
elseif(RVKEC_AVX2 OR RVKEC_AVX512)
  message(FATAL_ERROR "RVKEC_AVX2 and RVKEC_AVX512 need an x86 target and RVKEC_SIMD=ON")
endif()
if(RVKEC_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(RVKEC_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(RVKEC_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "RVKEC_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  # Coverage for the fuzzer everywhere; the harnesses link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Library code: no exceptions, no RTTI.
function(rvkec_library_flags target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
endfunction()

# Windows builds (mingw-w64): the compiler runtime (libgcc, libstdc++,
# winpthread) is linked into every DLL and program, so none of its DLLs is
# needed beside them; DLLs and programs share one directory, where Windows
# (and Wine) look for the DLLs that a program loads.
if(MINGW)
  add_link_options(-static)
  if(NOT CMAKE_RUNTIME_OUTPUT_DIRECTORY)
    set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  endif()
  if(CMAKE_CROSSCOMPILING)
    include(${CMAKE_CURRENT_LIST_DIR}/rvkecWine.cmake)
  endif()
endif()
