# SPDX-License-Identifier: MIT
# The Windows DLL pair: rvkecp8-7.0.dll and rvkcore-7.0.dll, each with its
# import library (rvkecp8-7.0.lib, rvkcore-7.0.lib; a mingw linker finds
# them as -lrvkecp8-7.0 -lrvkcore-7.0). The exports are listed
# by module-definition files generated from the public headers, so each DLL
# exports exactly the functions its header declares, by their plain names.
# Included by the top-level CMakeLists.txt after the library targets exist.
include(${CMAKE_CURRENT_LIST_DIR}/rvkecExports.cmake)

set(RVKEC_DEF_DIR ${PROJECT_BINARY_DIR}/def)
rvkec_module_definition(${PROJECT_SOURCE_DIR}/include/rvkec.h RVKEC_API RVKEC_CALL
  rvkecp8-7.0.dll ${RVKEC_DEF_DIR}/rvkecp8.def RVKEC_EXPORT_COUNT)
rvkec_module_definition(${PROJECT_SOURCE_DIR}/include/rvkcore.h RVKCORE_API RVKCORE_CALL
  rvkcore-7.0.dll ${RVKEC_DEF_DIR}/rvkcore.def RVKCORE_EXPORT_COUNT)
if(NOT RVKEC_EXPORT_COUNT EQUAL 41 OR NOT RVKCORE_EXPORT_COUNT EQUAL 3)
  message(FATAL_ERROR "the headers declare ${RVKEC_EXPORT_COUNT} library and "
                      "${RVKCORE_EXPORT_COUNT} core functions; expected 41 and 3")
endif()

# Static builds keep the usual names (librvkecp8.a, librvkcore.a).
if(BUILD_SHARED_LIBS)
  foreach(lib rvkecp8 rvkcore)
    set_target_properties(${lib} PROPERTIES
      PREFIX "" OUTPUT_NAME ${lib}-7.0
      IMPORT_PREFIX "" IMPORT_SUFFIX ".lib")
    target_sources(${lib} PRIVATE ${RVKEC_DEF_DIR}/${lib}.def)
    # The .def names every export; nothing else may leak out.
    target_link_options(${lib} PRIVATE -Wl,--exclude-all-symbols -Wl,--no-undefined)
  endforeach()
endif()
