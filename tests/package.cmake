# The Debian package, built from this tree's game by packaging/build-deb.sh:
# its contents, control fields, metadata and lintian; then its launcher,
# unpacked, run under Xvfb (make package builds the Release package).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  set(ZELVANE_PACKAGE_WORK ${CMAKE_CURRENT_BINARY_DIR}/package-work)
  add_test(NAME package_contents
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/package/contents.py
            --game $<TARGET_FILE:zelvane> --version ${PROJECT_VERSION} --work ${ZELVANE_PACKAGE_WORK})
  add_test(NAME package_launcher
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/package/launcher.py
            --deb ${ZELVANE_PACKAGE_WORK}/deb/zelvane_${PROJECT_VERSION}_*.deb
            --work ${ZELVANE_PACKAGE_WORK}/launcher)
  set_tests_properties(package_contents PROPERTIES
    LABELS package SKIP_RETURN_CODE 77 TIMEOUT 300 FIXTURES_SETUP zelvane_deb
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
  set_tests_properties(package_launcher PROPERTIES
    LABELS package SKIP_RETURN_CODE 77 TIMEOUT 180 FIXTURES_REQUIRED zelvane_deb
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
endif()
