# SPDX-License-Identifier: MIT
# RVKEC_GLIBC_HWCAPS: the shared library rvkecp8 once per x86-64 level, for
# glibc's loader (2.33 and later) to choose from by the processor it runs on;
# the library itself still probes nothing.
#
#   <libdir>/librvkecp8.so.7                         this build: the baseline
#                                                    (RVKEC_SIMD=OFF, portable kernels)
#   <libdir>/glibc-hwcaps/x86-64-v2/librvkecp8.so.7  the SSE4.1 build (RVKEC_SIMD=ON)
#   <libdir>/glibc-hwcaps/x86-64-v3/librvkecp8.so.7  the AVX2 build (RVKEC_AVX2=ON)
#
# Nothing goes in x86-64-v4: the AVX-512 kernels use GFNI, which that level
# does not guarantee. librvkcore, with nothing to gain, has one build.
#
# Each level is a build of this source tree of its own (ExternalProject under
# <build>/glibc-hwcaps/<level>) with the libraries alone, configured with that
# level's options and this build's compilers and flags, installed into a
# staging directory there; this build installs its librvkecp8 from there. In
# such a level build RVKEC_HWCAPS_LEVEL names the level: its librvkecp8 then
# finds librvkcore two directories up, in the libdir.

if(RVKEC_HWCAPS_LEVEL)
  set_target_properties(rvkecp8 PROPERTIES INSTALL_RPATH "$ORIGIN/../..")
  return()
endif()

if(NOT (RVKEC_X86 AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND CMAKE_SYSTEM_NAME STREQUAL "Linux"))
  message(FATAL_ERROR "RVKEC_GLIBC_HWCAPS: glibc-hwcaps levels exist for x86-64 Linux only")
endif()
if(NOT BUILD_SHARED_LIBS)
  message(FATAL_ERROR "RVKEC_GLIBC_HWCAPS needs BUILD_SHARED_LIBS=ON")
endif()
if(RVKEC_SIMD OR RVKEC_AVX2 OR RVKEC_AVX512)
  message(FATAL_ERROR "RVKEC_GLIBC_HWCAPS: this build is the libdir's baseline one; "
                      "configure it with -DRVKEC_SIMD=OFF (and no other kernel-set option)")
endif()

include(ExternalProject)
set(RVKEC_HWCAPS_LEVELS x86-64-v2 x86-64-v3)
set(RVKEC_HWCAPS_OPTIONS_x86-64-v2 -DRVKEC_SIMD=ON -DRVKEC_AVX2=OFF -DRVKEC_AVX512=OFF)
set(RVKEC_HWCAPS_OPTIONS_x86-64-v3 -DRVKEC_SIMD=ON -DRVKEC_AVX2=ON -DRVKEC_AVX512=OFF)

# This build's toolchain and flags, passed on unchanged (a packager's
# hardening flags reach every level).
set(RVKEC_HWCAPS_CACHE_ARGS "")
foreach(var CMAKE_C_COMPILER CMAKE_CXX_COMPILER CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
            CMAKE_C_FLAGS CMAKE_CXX_FLAGS CMAKE_SHARED_LINKER_FLAGS CMAKE_BUILD_TYPE
            CMAKE_SKIP_INSTALL_RPATH CMAKE_SKIP_RPATH CMAKE_TOOLCHAIN_FILE RVKEC_WERROR)
  if(DEFINED ${var})
    list(APPEND RVKEC_HWCAPS_CACHE_ARGS "-D${var}:STRING=${${var}}")
  endif()
endforeach()
if(CMAKE_BUILD_TYPE)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  foreach(var CMAKE_C_FLAGS_${config} CMAKE_CXX_FLAGS_${config} CMAKE_SHARED_LINKER_FLAGS_${config})
    list(APPEND RVKEC_HWCAPS_CACHE_ARGS "-D${var}:STRING=${${var}}")
  endforeach()
endif()

foreach(level ${RVKEC_HWCAPS_LEVELS})
  set(dir ${PROJECT_BINARY_DIR}/glibc-hwcaps/${level})
  ExternalProject_Add(rvkec_hwcaps_${level}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}/build
    INSTALL_DIR ${dir}/stage
    CMAKE_ARGS ${RVKEC_HWCAPS_OPTIONS_${level}}
    CMAKE_CACHE_ARGS ${RVKEC_HWCAPS_CACHE_ARGS}
      -DCMAKE_INSTALL_PREFIX:PATH=<INSTALL_DIR> -DCMAKE_INSTALL_LIBDIR:STRING=lib
      -DRVKEC_HWCAPS_LEVEL:STRING=${level} -DRVKEC_GLIBC_HWCAPS:BOOL=OFF -DBUILD_SHARED_LIBS:BOOL=ON
      -DRVKEC_BUILD_TESTS:BOOL=OFF -DRVKEC_BUILD_BENCH:BOOL=OFF -DRVKEC_BUILD_EXAMPLES:BOOL=OFF
      -DRVKEC_BUILD_TOOLS:BOOL=OFF -DRVKEC_PYTHON:BOOL=OFF -DRVKEC_FUZZ:BOOL=OFF
    # The sources are this tree's: every build looks again.
    BUILD_ALWAYS ON
    EXCLUDE_FROM_ALL OFF)
  if(RVKEC_INSTALL)
    set(lib ${dir}/stage/lib/${CMAKE_SHARED_LIBRARY_PREFIX}rvkecp8${CMAKE_SHARED_LIBRARY_SUFFIX})
    install(FILES ${lib}.${PROJECT_VERSION} ${lib}.${PROJECT_VERSION_MAJOR}
      DESTINATION ${CMAKE_INSTALL_LIBDIR}/glibc-hwcaps/${level} COMPONENT runtime)
  endif()
endforeach()
