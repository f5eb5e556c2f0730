# SPDX-License-Identifier: MIT
# Running the Windows build's programs under Wine: the cross-compiling
# emulator that CTest (and the test discovery) put in front of every program,
# with a Wine prefix of its own inside the build tree and Wine's diagnostics
# off. Included before the first target, which takes the emulator along.
find_program(RVKEC_WINE NAMES wine)
find_program(RVKEC_WINESERVER NAMES wineserver)
set(RVKEC_WINE_ENV
  WINEPREFIX=${PROJECT_BINARY_DIR}/wine WINEARCH=win32 WINEDEBUG=-all
  # No installer prompts for the .NET and HTML engines on a new prefix.
  WINEDLLOVERRIDES=mscoree,mshtml=)
# Wine runs 32-bit Windows programs as 32-bit x86 Linux processes: a kernel
# built without 32-bit execution has Wine installed but unable to start.
set(RVKEC_WINE_RUNS OFF)
if(RVKEC_WINE AND RVKEC_WINESERVER)
  execute_process(COMMAND ${RVKEC_WINE} --version RESULT_VARIABLE wine_status
                  OUTPUT_QUIET ERROR_QUIET TIMEOUT 120)
  if(wine_status EQUAL 0)
    set(RVKEC_WINE_RUNS ON)
  endif()
endif()
if(RVKEC_WINE AND RVKEC_WINESERVER AND NOT RVKEC_WINE_RUNS)
  message(WARNING "Wine is installed but cannot start here (this kernel runs no 32-bit x86 "
                  "programs): the Windows test programs are built but not run")
  set(RVKEC_WINE_FOUND OFF)
  set(RVKEC_WINE_UNUSABLE ON)
elseif(RVKEC_WINE AND RVKEC_WINESERVER)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${RVKEC_WINE_ENV} ${RVKEC_WINE})
  endif()
  set(RVKEC_WINE_FOUND ON)
else()
  message(WARNING "Wine not found: the Windows test programs are built but not run "
                  "(apt-get install wine wine32:i386)")
  set(RVKEC_WINE_FOUND OFF)
endif()

# rvkec_wine_fixtures(): one wineserver for the whole test run. Without it
# every test program starts a server and Wine's system processes, and CTest
# waits seconds for them to let go of the test's output pipe.
function(rvkec_wine_fixtures)
  set(script ${PROJECT_SOURCE_DIR}/tests/windows/wine_server.sh)
  add_test(NAME wine.server.start
           COMMAND ${CMAKE_COMMAND} -E env ${RVKEC_WINE_ENV} ${script} start ${RVKEC_WINESERVER} ${RVKEC_WINE})
  add_test(NAME wine.server.stop
           COMMAND ${CMAKE_COMMAND} -E env ${RVKEC_WINE_ENV} ${script} stop ${RVKEC_WINESERVER} ${RVKEC_WINE})
  set_tests_properties(wine.server.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(wine.server.stop PROPERTIES FIXTURES_CLEANUP wine)
endfunction()
