# SPDX-License-Identifier: MIT
# The kernel sets of the library: every source file of a set ends in the
# set's suffix and is compiled into an object library of its own,
# rvkec_kernels_<set>, with the target flags of its instruction set:
#
#   portable  *_portable.cpp   no target flags
#   sse41     *_sse41.cpp      -msse4.1
#   avx2      *_avx2.cpp       -mavx2
#   avx512    *_avx512.cpp     -mavx2 -mavx512f -mavx512bw -mavx512vl -mavx512vbmi -mgfni
#                              (64-bit x86 targets only)
#
# The library carries the sets its build chose (RVKEC_LIBRARY_KERNEL_SETS):
# portable always, sse41 with RVKEC_SIMD on x86, avx2 with RVKEC_AVX2,
# avx2 and avx512 with RVKEC_AVX512, and the build-wide definitions
# RVKEC_USE_SSE41 / RVKEC_USE_AVX2 / RVKEC_USE_AVX512 make the inline
# dispatchers call them. The other x86 sets are built for the
# internal library only (tests, benchmarks, fuzzers), which then carries
# every set; RVKEC_INTERNAL_HAS_SSE41 / RVKEC_INTERNAL_HAS_AVX2 tell its users
# which, and the tests run each one the processor supports.
#
# Expects RVKEC_SOURCES (every library source) and sets
# RVKEC_COMMON_SOURCES (the sources of no kernel set), RVKEC_LIBRARY_KERNEL_SETS,
# RVKEC_EXTRA_KERNEL_SETS and RVKEC_KERNEL_SET_SOURCES_<set>.

set(RVKEC_KERNEL_SET_REGEX_portable "_portable\\.cpp$")
set(RVKEC_KERNEL_SET_REGEX_sse41 "_sse41\\.cpp$")
set(RVKEC_KERNEL_SET_REGEX_avx2 "_avx2\\.cpp$")
set(RVKEC_KERNEL_SET_REGEX_avx512 "_avx512\\.cpp$")
set(RVKEC_KERNEL_SET_FLAGS_portable "")
set(RVKEC_KERNEL_SET_FLAGS_sse41 -msse4.1)
set(RVKEC_KERNEL_SET_FLAGS_avx2 -mavx2)
set(RVKEC_KERNEL_SET_FLAGS_avx512 -mavx2 -mavx512f -mavx512bw -mavx512vl -mavx512vbmi -mgfni)

set(RVKEC_COMMON_SOURCES ${RVKEC_SOURCES})
foreach(set portable sse41 avx2 avx512)
  set(RVKEC_KERNEL_SET_SOURCES_${set} ${RVKEC_SOURCES})
  list(FILTER RVKEC_KERNEL_SET_SOURCES_${set} INCLUDE REGEX "${RVKEC_KERNEL_SET_REGEX_${set}}")
  list(FILTER RVKEC_COMMON_SOURCES EXCLUDE REGEX "${RVKEC_KERNEL_SET_REGEX_${set}}")
endforeach()

set(RVKEC_LIBRARY_KERNEL_SETS portable)
set(RVKEC_EXTRA_KERNEL_SETS "")
if(RVKEC_X86)
  if(RVKEC_SIMD)
    list(APPEND RVKEC_LIBRARY_KERNEL_SETS sse41)
  else()
    list(APPEND RVKEC_EXTRA_KERNEL_SETS sse41)
  endif()
  if(RVKEC_AVX2 OR RVKEC_AVX512)
    list(APPEND RVKEC_LIBRARY_KERNEL_SETS avx2)
  else()
    list(APPEND RVKEC_EXTRA_KERNEL_SETS avx2)
  endif()
  if(RVKEC_AVX512)
    list(APPEND RVKEC_LIBRARY_KERNEL_SETS avx512)
  elseif(RVKEC_X86_64)
    list(APPEND RVKEC_EXTRA_KERNEL_SETS avx512)
  endif()
endif()

# rvkec_kernel_set(<set>): the object library of one set, compiled like the
# library's other objects plus the set's target flags.
function(rvkec_kernel_set set)
  add_library(rvkec_kernels_${set} OBJECT ${RVKEC_KERNEL_SET_SOURCES_${set}})
  target_include_directories(rvkec_kernels_${set} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>)
  set_target_properties(rvkec_kernels_${set} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(rvkec_kernels_${set} PRIVATE ${RVKEC_KERNEL_SET_FLAGS_${set}})
  rvkec_library_flags(rvkec_kernels_${set})
endfunction()
