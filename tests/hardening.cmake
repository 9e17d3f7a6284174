# Hardening: the game against hostile record files, and the soak driver.
# The two 50 MB files take seconds even in an optimised build and half a
# minute under the sanitizers, so their label is "hardening_slow": -L hardening
# still finds them, and the sanitizer run's -LE slow leaves them out. (One
# label only: gtest_discover_tests cannot pass a list of labels.)
file(GLOB HARDENING_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/hardening/*_test.cpp)
add_executable(hardening_tests ${HARDENING_SOURCES})
target_link_libraries(hardening_tests PRIVATE zelvane_test_support)
target_precompile_headers(hardening_tests REUSE_FROM zelvane_test_support)
gtest_discover_tests(hardening_tests TEST_FILTER "-*fifty_megabytes*"
  PROPERTIES LABELS hardening DISCOVERY_TIMEOUT 60)
gtest_discover_tests(hardening_tests TEST_FILTER "*fifty_megabytes*"
  PROPERTIES LABELS hardening_slow DISCOVERY_TIMEOUT 60)

# The soak (scripts/soak.sh): not a test, run on demand. It needs only the
# headless set-up, no GoogleTest.
add_executable(zelvane_soak ${CMAKE_CURRENT_SOURCE_DIR}/hardening/soak_main.cpp)
target_link_libraries(zelvane_soak PRIVATE zelvane_headless)
