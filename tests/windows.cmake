# Tests of the Windows build's own, run under Wine (scripts/windows/test.sh
# sets up the prefix): the end-to-end run, with a stand-in for the system
# voice registered in the prefix, since Wine's own voice cannot speak.
add_library(sapi_standin SHARED ${CMAKE_CURRENT_SOURCE_DIR}/windows/sapi_standin.cpp)
set_target_properties(sapi_standin PROPERTIES PREFIX "")
target_compile_definitions(sapi_standin PRIVATE UNICODE _UNICODE NOMINMAX)
target_link_libraries(sapi_standin PRIVATE sapi ole32 uuid)
# Everything linked in: the DLL is loaded from the test's own folder.
target_link_options(sapi_standin PRIVATE -static)

find_program(ZELVANE_PYTHON python3)
# zelvane.exe's subsystem, version, manifest and icon, read from the file.
add_test(NAME windows_resources
  COMMAND ${ZELVANE_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/windows/pe_resources.py
    --exe $<TARGET_FILE:zelvane> --version ${PROJECT_VERSION})
set_tests_properties(windows_resources PROPERTIES LABELS "windows")
# The game's NVDA client marshals each call as NVDA's published interface
# unmarshals it, compared in widl's format strings.
add_test(NAME windows_nvda_layout
  COMMAND ${ZELVANE_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/windows/nvda_layout.py --widl ${ZELVANE_WIDL}
    --game-idl ${CMAKE_SOURCE_DIR}/src/audio/nvda_controller.idl
    --published-idl ${CMAKE_CURRENT_SOURCE_DIR}/windows/nvda_published.idl)
set_tests_properties(windows_nvda_layout PROPERTIES LABELS "windows")
find_program(ZELVANE_XVFB Xvfb)
find_program(ZELVANE_XDOTOOL xdotool)
find_program(ZELVANE_PULSEAUDIO pulseaudio)
find_program(ZELVANE_PAREC parec)
if(ZELVANE_PYTHON AND ZELVANE_XVFB AND ZELVANE_XDOTOOL AND ZELVANE_PULSEAUDIO AND ZELVANE_PAREC)
  add_test(NAME e2e_wine
    COMMAND ${ZELVANE_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/windows/e2e_wine.py
      --game $<TARGET_FILE:zelvane> --dlls ${ZELVANE_WIN64_PREFIX}/bin
      --copy-dlls ${CMAKE_SOURCE_DIR}/scripts/windows/copy_dlls.sh
      --standin $<TARGET_FILE:sapi_standin>
      --nvda-standin $<TARGET_FILE:nvda_standin>
      --jaws-standin $<TARGET_FILE:jaws_standin>
      --jaws-window $<TARGET_FILE:jaws_window>
      --font /usr/share/fonts/opentype/unifont/unifont_jp.otf
      --work ${CMAKE_CURRENT_BINARY_DIR}/e2e_wine)
  set_tests_properties(e2e_wine PROPERTIES LABELS "e2e;windows" SKIP_RETURN_CODE 77 TIMEOUT 300)
else()
  message(WARNING "e2e_wine needs python3, Xvfb, xdotool, pulseaudio and parec (scripts/windows/setup.sh)")
endif()

# A stand-in for NVDA, answering through widl's server stubs of NVDA's
# published interface (windows/nvda_published.idl), never the game's own.
set(ZELVANE_NVDA_PUBLISHED ${CMAKE_CURRENT_BINARY_DIR}/nvda_published)
file(MAKE_DIRECTORY ${ZELVANE_NVDA_PUBLISHED})
add_custom_command(
  OUTPUT ${ZELVANE_NVDA_PUBLISHED}/nvda_published.h ${ZELVANE_NVDA_PUBLISHED}/nvda_published_s.c
  COMMAND ${ZELVANE_WIDL} --nostdinc -m64 -Oif -h -s ${CMAKE_CURRENT_SOURCE_DIR}/windows/nvda_published.idl
  WORKING_DIRECTORY ${ZELVANE_NVDA_PUBLISHED}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/nvda_published.idl
  COMMENT "widl: NVDA's published controller, server stubs")
set_source_files_properties(${ZELVANE_NVDA_PUBLISHED}/nvda_published_s.c PROPERTIES COMPILE_OPTIONS -w)
add_executable(nvda_standin ${CMAKE_CURRENT_SOURCE_DIR}/windows/nvda_standin.cpp
  ${ZELVANE_NVDA_PUBLISHED}/nvda_published_s.c ${ZELVANE_NVDA_PUBLISHED}/nvda_published.h)
target_include_directories(nvda_standin PRIVATE ${ZELVANE_NVDA_PUBLISHED})
target_compile_definitions(nvda_standin PRIVATE UNICODE _UNICODE NOMINMAX)
target_link_libraries(nvda_standin PRIVATE rpcrt4)
target_link_options(nvda_standin PRIVATE -static -municode)

# A stand-in for JAWS: its automation object, an in-process server
# registered in the prefix as the voice's stand-in is, and its main window.
add_library(jaws_standin SHARED ${CMAKE_CURRENT_SOURCE_DIR}/windows/jaws_standin.cpp)
set_target_properties(jaws_standin PROPERTIES PREFIX "")
target_compile_definitions(jaws_standin PRIVATE UNICODE _UNICODE NOMINMAX)
target_link_libraries(jaws_standin PRIVATE ole32 oleaut32 uuid)
target_link_options(jaws_standin PRIVATE -static)
add_executable(jaws_window ${CMAKE_CURRENT_SOURCE_DIR}/windows/jaws_window.cpp)
target_compile_definitions(jaws_window PRIVATE UNICODE _UNICODE NOMINMAX)
target_link_options(jaws_window PRIVATE -static -municode)
