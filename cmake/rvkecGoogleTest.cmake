# SPDX-License-Identifier: MIT
# GoogleTest for the test programs. Native builds use the installed package
# (libgtest-dev). Builds for another target (the Windows DLLs, 32-bit Linux)
# cannot link the host's GoogleTest, so they build it here, with the target's
# compiler, from the sources that Debian's googletest package installs.
# Either way the targets GTest::gtest, GTest::gtest_main, GTest::gmock and
# GTest::gmock_main exist afterwards.

if(CMAKE_CROSSCOMPILING)
  set(rvkec_gtest_default ON)
else()
  set(rvkec_gtest_default OFF)
endif()
option(RVKEC_GTEST_FROM_SOURCE "Build GoogleTest from RVKEC_GTEST_SOURCE_DIR" ${rvkec_gtest_default})
set(RVKEC_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")

function(rvkec_build_googletest)
  if(NOT EXISTS ${RVKEC_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${RVKEC_GTEST_SOURCE_DIR} "
                        "(apt-get install googletest, or set RVKEC_GTEST_SOURCE_DIR)")
  endif()
  # GoogleTest's own settings, scoped to this function: static libraries,
  # nothing installed, its options taken from these variables.
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(BUILD_SHARED_LIBS OFF)
  set(INSTALL_GTEST OFF)
  set(BUILD_GMOCK ON)
  set(gtest_force_shared_crt ON)
  # The project's warning flags are not GoogleTest's.
  get_directory_property(saved COMPILE_OPTIONS)
  set(kept "")
  foreach(opt IN LISTS saved)
    if(NOT opt MATCHES "^-W")
      list(APPEND kept "${opt}")
    endif()
  endforeach()
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${kept}")
  add_subdirectory(${RVKEC_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${saved}")

  foreach(lib gtest gtest_main gmock gmock_main)
    # Its warnings are not this project's to fix.
    target_compile_options(${lib} PRIVATE -w)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()

  if(MINGW)
    # Text written by the test programs keeps plain line ends ("\n", not
    # "\r\n"), as the test discovery that reads their listing expects.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=binmode.o
                    OUTPUT_VARIABLE binmode OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT EXISTS "${binmode}")
      message(FATAL_ERROR "binmode.o not found by ${CMAKE_CXX_COMPILER}")
    endif()
    target_link_libraries(gtest INTERFACE "${binmode}")
  endif()
endfunction()

if(RVKEC_GTEST_FROM_SOURCE)
  rvkec_build_googletest()
else()
  find_package(GTest REQUIRED)
endif()

# rvkec_test_pch(<target>): the test program's sources start with
# <gtest/gtest.h>; it is compiled once per program into a precompiled header
# instead of once per source (a second or two of every test source's build).
# -DRVKEC_TEST_PCH=OFF compiles every source on its own. (With the header
# precompiled, GCC 12 reports a false -Wstringop-overflow on s += " " + t in
# the tool's tests; they append ' ' + t instead.)
option(RVKEC_TEST_PCH "Precompile <gtest/gtest.h> for the test programs" ON)
function(rvkec_test_pch target)
  if(RVKEC_TEST_PCH)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h>)
  endif()
endfunction()

# rvkec_test_optimize(<target>): RVKEC_TEST_OPTIMIZE (say -Og) for the test
# program's own sources, after the build type's flags; the library and the
# tool they test keep the build's. Empty (the default): the build's flags
# everywhere. The sanitizer builds of scripts/test.sh take -Og: their test
# sources then compile in about two thirds of the time, and the instrumented
# checks are the same.
set(RVKEC_TEST_OPTIMIZE "" CACHE STRING "Optimisation flag for the test programs' own sources (empty: the build's)")
function(rvkec_test_optimize target)
  if(RVKEC_TEST_OPTIMIZE)
    target_compile_options(${target} PRIVATE ${RVKEC_TEST_OPTIMIZE})
  endif()
endfunction()
