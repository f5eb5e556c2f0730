# SPDX-License-Identifier: MIT
# Module-definition files for the Windows DLLs, generated from the public
# headers so that the list of exports lives in one place.
#
# On 32-bit Windows the exports use __stdcall, whose symbols carry the byte
# size of their arguments (name@N). Each line of the generated file reads
# "name@N == name" (GNU ld's syntax): the import library keeps the decorated
# name that callers' objects refer to, and the DLL exports the plain name.
# On 64-bit Windows there is one calling convention and no decoration.

# rvkec_stdcall_arg_bytes(<out> <parameter list>): bytes that the parameters
# take on a 32-bit stack: four per parameter, eight for the 64-bit scalars.
function(rvkec_stdcall_arg_bytes out params)
  string(STRIP "${params}" params)
  set(bytes 0)
  if(NOT params STREQUAL "" AND NOT params STREQUAL "void")
    string(REPLACE "," ";" list "${params}")
    foreach(p IN LISTS list)
      if(p MATCHES "\\*")
        math(EXPR bytes "${bytes} + 4")
      elseif(p MATCHES "(^|[^A-Za-z0-9_])(u?int64_t|long[ \t]+long|double)([^A-Za-z0-9_]|$)")
        math(EXPR bytes "${bytes} + 8")
      elseif(p MATCHES "(^|[^A-Za-z0-9_])(long[ \t]+double|struct)([^A-Za-z0-9_]|$)")
        message(FATAL_ERROR "rvkec_stdcall_arg_bytes: no rule for the parameter '${p}'")
      else()
        math(EXPR bytes "${bytes} + 4")
      endif()
    endforeach()
  endif()
  set(${out} ${bytes} PARENT_SCOPE)
endfunction()

# rvkec_header_exports(<out> <header> <api macro> <call macro>): the functions
# that <header> declares as "<api macro> <type> <call macro> name(params);",
# as a list of name;bytes pairs in declaration order.
function(rvkec_header_exports out header api call)
  file(READ "${header}" text)
  # Comments may mention declarations; drop them first.
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "(^|\n)[ \t]*#[^\n]*" "\\1" text "${text}")
  string(REGEX MATCHALL "${api}[^;{}]*${call}[ \t\r\n]+[A-Za-z_][A-Za-z0-9_]*[ \t\r\n]*\\([^)]*\\)"
         decls "${text}")
  set(result "")
  foreach(d IN LISTS decls)
    string(REGEX REPLACE "[\r\n]+" " " d "${d}")
    string(REGEX REPLACE ".*${call}[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\(.*" "\\1" name "${d}")
    string(REGEX REPLACE ".*${call}[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*\\(([^)]*)\\).*" "\\1" params "${d}")
    rvkec_stdcall_arg_bytes(bytes "${params}")
    list(APPEND result ${name} ${bytes})
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# rvkec_module_definition(<header> <api macro> <call macro> <dll file name>
#                         <output .def> <count var>)
function(rvkec_module_definition header api call dll def count_var)
  rvkec_header_exports(exports "${header}" "${api}" "${call}")
  set(decorate OFF)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(decorate ON)
  endif()
  set(text "; Generated from ${header}; do not edit.\nLIBRARY \"${dll}\"\nEXPORTS\n")
  set(count 0)
  list(LENGTH exports len)
  while(len GREATER 0)
    list(POP_FRONT exports name bytes)
    if(decorate)
      string(APPEND text "    ${name}@${bytes} == ${name}\n")
    else()
      string(APPEND text "    ${name}\n")
    endif()
    math(EXPR count "${count} + 1")
    list(LENGTH exports len)
  endwhile()
  file(CONFIGURE OUTPUT "${def}" CONTENT "${text}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")
  set(${count_var} ${count} PARENT_SCOPE)
endfunction()
