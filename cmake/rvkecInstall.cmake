# SPDX-License-Identifier: MIT
# The install rules of the libraries, headers, manual pages, pkg-config file
# and CMake package, in components (the tool and the Python module add their
# own, in tools/rvkec and python/):
#
#   runtime      the shared libraries (and their glibc-hwcaps builds), LICENSE
#   development  headers, the libraries' link names or static archives, the
#                pkg-config file, the CMake package
#   man          the manual pages: man/*.3 (the library) always, man/*.1 (the
#                tool) with the tool
#   tool         the rvkec program
#   python       the Python package rvkec
#
# cmake --install BUILD --component runtime installs one of them.
# Included by the top-level CMakeLists.txt once every target exists.

install(TARGETS rvkecp8 rvkcore rvkecpp EXPORT rvkecTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
install(FILES include/rvkec.h include/rvkec.hpp include/rvkcore.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

# Every page under man/ by its section's suffix (rvkec.3, and any further
# page or .so link of section 3); section 1 is the tool's.
file(GLOB RVKEC_MAN3_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.3)
# For every exported function a page of its own name that sources the page
# documenting it (man 3 rvksRSDecodeBM_8u), made from the headers'
# declarations so that no export goes without one.
set(RVKEC_MAN3_LINKS "")
foreach(pair "rvkec.h;RVKEC_CALL;rvkec.3" "rvkcore.h;RVKCORE_CALL;rvkcore.3")
  list(GET pair 0 header)
  list(GET pair 1 call)
  list(GET pair 2 target)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/${header})
  file(STRINGS ${PROJECT_SOURCE_DIR}/include/${header} declarations REGEX "${call} [A-Za-z_0-9]+\\(")
  foreach(line ${declarations})
    string(REGEX REPLACE ".*${call} ([A-Za-z_0-9]+)\\(.*" "\\1" name "${line}")
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/man/man3/${name}.3 CONTENT ".so man3/${target}\n")
    list(APPEND RVKEC_MAN3_LINKS ${PROJECT_BINARY_DIR}/man/man3/${name}.3)
  endforeach()
endforeach()
install(FILES ${RVKEC_MAN3_PAGES} ${RVKEC_MAN3_LINKS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT man)
if(RVKEC_BUILD_TOOLS)
  file(GLOB RVKEC_MAN1_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
  install(FILES ${RVKEC_MAN1_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT man)
endif()

# ---- CMake package --------------------------------------------------------------
set(RVKEC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/rvkec)
install(EXPORT rvkecTargets NAMESPACE rvkec:: DESTINATION ${RVKEC_CMAKE_DIR} COMPONENT development)
include(CMakePackageConfigHelpers)
configure_package_config_file(cmake/rvkecConfig.cmake.in
  ${PROJECT_BINARY_DIR}/rvkecConfig.cmake
  INSTALL_DESTINATION ${RVKEC_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/rvkecConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/rvkecConfig.cmake ${PROJECT_BINARY_DIR}/rvkecConfigVersion.cmake
  DESTINATION ${RVKEC_CMAKE_DIR} COMPONENT development)

# ---- pkg-config -----------------------------------------------------------------
if(BUILD_SHARED_LIBS)
  set(RVKEC_PC_PRIVATE "")
else()
  set(RVKEC_PC_PRIVATE "-lstdc++")
endif()
# The names the linker takes (the Windows DLLs' import libraries have their own).
set(RVKEC_PC_LIBS "")
foreach(lib rvkecp8 rvkcore)
  get_target_property(name ${lib} OUTPUT_NAME)
  if(NOT name)
    set(name ${lib})
  endif()
  string(APPEND RVKEC_PC_LIBS " -l${name}")
endforeach()
# prefix is found from the file's own directory, as many levels up as the
# libdir is deep (three for lib/x86_64-linux-gnu/pkgconfig), so that the file
# is right wherever the tree was installed or staged (cmake --install --prefix,
# DESTDIR). A libdir or includedir outside the prefix stays absolute.
set(RVKEC_PC_DIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH up "${RVKEC_PC_DIR}" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" up "${up}")
set(RVKEC_PC_PREFIX "\${pcfiledir}/${up}")
foreach(kind LIBDIR INCLUDEDIR)
  file(RELATIVE_PATH rel "${CMAKE_INSTALL_PREFIX}" "${CMAKE_INSTALL_FULL_${kind}}")
  if(rel MATCHES "^\\.\\./" OR rel STREQUAL ".." OR IS_ABSOLUTE "${rel}")
    set(RVKEC_PC_${kind} "${CMAKE_INSTALL_FULL_${kind}}")
  elseif(rel STREQUAL "")
    set(RVKEC_PC_${kind} "\${prefix}")
  else()
    set(RVKEC_PC_${kind} "\${prefix}/${rel}")
  endif()
endforeach()
configure_file(cmake/rvkecp8.pc.in ${PROJECT_BINARY_DIR}/rvkecp8.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/rvkecp8.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
