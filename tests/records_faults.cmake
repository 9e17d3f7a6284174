# Fault injection of the records' saves (records/faults/): a test executable
# that defines the C library's file calls itself, so that each call of a
# save can be made to fail, write short, be interrupted or be the last.
# Apart from the other records tests, whose calls stay the C library's own.
add_executable(records_fault_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/records/faults/file_call_faults.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/records/faults/power_cut_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/records/faults/save_faults_test.cpp)
target_link_libraries(records_fault_tests PRIVATE zelvane_test_support ${CMAKE_DL_LIBS})
target_precompile_headers(records_fault_tests REUSE_FROM zelvane_test_support)
gtest_discover_tests(records_fault_tests PROPERTIES LABELS records DISCOVERY_TIMEOUT 60)

# The same interposer under the fallback tones' writes (audio/faults/).
add_executable(audio_fault_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/records/faults/file_call_faults.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio/faults/fallback_faults_test.cpp)
target_link_libraries(audio_fault_tests PRIVATE zelvane_test_support ${CMAKE_DL_LIBS})
target_precompile_headers(audio_fault_tests REUSE_FROM zelvane_test_support)
gtest_discover_tests(audio_fault_tests PROPERTIES LABELS audio DISCOVERY_TIMEOUT 60)
