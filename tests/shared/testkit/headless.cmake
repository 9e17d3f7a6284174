# The headless set-up (testkit/headless.hpp, testkit/test_files.hpp) shared by the
# tests, the benchmarks, the fuzz targets and the soak. It has no GoogleTest
# in it, so a fuzz build without the tests links it too.
#
# Its environment is read from scripts/headless_env.sh, the one table of it:
# into a generated header for testkit/headless.cpp, and into
# ZELVANE_HEADLESS_ENV (NAME=value items) for the ENVIRONMENT of CTest tests.
set(ZELVANE_HEADLESS_ENV_SCRIPT ${CMAKE_SOURCE_DIR}/scripts/headless_env.sh)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZELVANE_HEADLESS_ENV_SCRIPT})
file(STRINGS ${ZELVANE_HEADLESS_ENV_SCRIPT} headless_env_lines)
set(ZELVANE_HEADLESS_ENV "")
set(headless_env_entries "")
foreach(line IN LISTS headless_env_lines)
  if(line MATCHES "^[ \t]*(#.*)?$")
    continue()
  elseif(line MATCHES "^export ([A-Za-z_][A-Za-z0-9_]*)=([^ \t'\"$;\\\\]+)$")
    list(APPEND ZELVANE_HEADLESS_ENV "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
    string(APPEND headless_env_entries "{\"${CMAKE_MATCH_1}\", \"${CMAKE_MATCH_2}\"},\n")
  else()
    message(FATAL_ERROR "scripts/headless_env.sh: not a plain export line: ${line}")
  endif()
endforeach()
if(NOT ZELVANE_HEADLESS_ENV)
  message(FATAL_ERROR "scripts/headless_env.sh sets nothing")
endif()
set(headless_generated ${CMAKE_BINARY_DIR}/generated/headless)
file(CONFIGURE OUTPUT ${headless_generated}/headless_env.inc CONTENT "${headless_env_entries}" @ONLY)

if(WIN32)
  set(headless_process_env ${CMAKE_CURRENT_LIST_DIR}/process_env_windows.cpp)
else()
  set(headless_process_env ${CMAKE_CURRENT_LIST_DIR}/process_env_posix.cpp)
endif()
set(ZELVANE_HEADLESS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/headless.cpp ${CMAKE_CURRENT_LIST_DIR}/test_files.cpp
  ${headless_process_env})
add_library(zelvane_headless STATIC ${ZELVANE_HEADLESS_SOURCES})
target_include_directories(zelvane_headless PUBLIC ${CMAKE_SOURCE_DIR}/tests/shared PRIVATE ${headless_generated})
target_link_libraries(zelvane_headless PUBLIC zelvane_core)
