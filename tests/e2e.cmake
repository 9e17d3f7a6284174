# End-to-end tests: the real zelvane executable under Xvfb with real key
# presses, the disk audio driver and a speech protocol peer, plus the
# faults a player's machine throws at it. Each script copies the game into
# its own folder under the build tree. It exits 77, which CTest reports as
# skipped, only when the machine lacks what it needs (root, private
# namespaces, an X server); a part of the game that fails is a failure.
find_program(ZELVANE_XVFB Xvfb)
find_program(ZELVANE_XDOTOOL xdotool)
find_program(ZELVANE_UNSHARE unshare)
find_package(Python3 COMPONENTS Interpreter)

if(ZELVANE_XVFB AND ZELVANE_XDOTOOL AND ZELVANE_UNSHARE AND Python3_FOUND)
  # The shared speech service stand-in, as a process the scripts start.
  add_executable(e2e_ssip_peer ${CMAKE_CURRENT_SOURCE_DIR}/e2e/ssip_peer_tool.cpp)
  target_link_libraries(e2e_ssip_peer PRIVATE zelvane_test_support)
  # Every script in e2e/ is a test; what they share is the package e2e/lib/.
  file(GLOB E2E_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/e2e/*.py)
  foreach(script ${E2E_SCRIPTS})
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME e2e_${name}
      COMMAND ${Python3_EXECUTABLE} ${script} --game $<TARGET_FILE:zelvane> --peer $<TARGET_FILE:e2e_ssip_peer>
              --work ${CMAKE_CURRENT_BINARY_DIR}/e2e-work/${name})
    set_tests_properties(e2e_${name} PROPERTIES
      LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 120
      ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
  endforeach()
  # Four start the real speech service, the other checks that no speech
  # service is started: they never run at the same time.
  set_tests_properties(e2e_beside_screen_reader e2e_japanese_voice e2e_japanese_without_voice
    e2e_whole_answers e2e_no_speech_service PROPERTIES RESOURCE_LOCK speech_service)
  # Beside the screen reader the game waits for the reader's texts, about
  # ten seconds each: a minute alone, more on a busy machine.
  set_tests_properties(e2e_beside_screen_reader PROPERTIES TIMEOUT 300)
  # The Japanese voice makes each line whole before it speaks it, and is
  # fetched from Debian's archive on the first run: about a minute.
  set_tests_properties(e2e_japanese_voice PROPERTIES TIMEOUT 300)
else()
  message(STATUS "End-to-end tests off: they need Xvfb, xdotool, unshare and python3")
endif()
