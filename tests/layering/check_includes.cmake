# Checks the floors of src/: each folder includes only its own floor and the
# floors below it, and the media library (SDL and its companions) is included
# only where the window, the sounds or the fonts are handled.
#
#   floor 1  support/                  the ground: files, text, clocks, handles
#   floor 2  audio/ records/ game/     the subsystems, side by side
#   floor 3  app/                      the application object
#   floor 4  screens/                  the application's screens beyond the menus
#   floor 5  main.cpp                  the entry
#
# Run as: cmake -DSOURCE_DIR=<src> -P check_includes.cmake
# Fails with one line per include that breaks the order.
cmake_minimum_required(VERSION 3.25)

if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "SOURCE_DIR is not a folder: ${SOURCE_DIR}")
endif()

set(floor_support 1)
set(floor_audio 2)
set(floor_records 2)
set(floor_game 2)
set(floor_app 3)
set(floor_screens 4)
set(floor_main.cpp 5)
# Folders that may include the media library's headers.
set(media_folders audio app screens)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(faults "")
foreach(source ${sources})
  if(NOT source MATCHES "\\.(cpp|hpp|c|h)$")
    continue()
  endif()
  string(REGEX MATCH "^[^/]+" folder "${source}")
  if(NOT DEFINED floor_${folder})
    list(APPEND faults "${source}: src/${folder} has no floor; give it one in ${CMAKE_CURRENT_LIST_FILE}")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" included "${line}")
    string(REGEX MATCH "^[^/]+/" target "${included}")
    string(REGEX REPLACE "/$" "" target "${target}")
    if(target AND DEFINED floor_${target})
      if(floor_${target} GREATER floor_${folder})
        list(APPEND faults "${source}: includes ${included}, but ${target}/ stands above ${folder}/")
      endif()
    endif()
    if(included MATCHES "^(SDL2/)?SDL[_.]" AND NOT folder IN_LIST media_folders)
      list(APPEND faults "${source}: includes ${included}, but only audio/, app/ and screens/ use the media library")
    endif()
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults count)
  list(JOIN faults "\n" lines)
  message(FATAL_ERROR "${count} include(s) break the floors of src/:\n${lines}")
endif()
message(STATUS "src/ keeps its floors")
