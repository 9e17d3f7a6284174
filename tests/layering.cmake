# The floors of src/: no folder includes one above it, and SDL stays in the
# folders that handle the window and the sounds. Reads the sources only.
add_test(NAME source_floors
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}/src -P ${CMAKE_CURRENT_SOURCE_DIR}/layering/check_includes.cmake)
set_tests_properties(source_floors PROPERTIES LABELS "fast;layering")
