# The Debian packages built from debian/ as make package builds them, twice,
# to be compared byte for byte; their contents, build flags and lintian;
# then the game of the first build, unpacked, run under Xvfb. Beside
# them, the manual page as a player reads it, and the installing of Debian
# packages by the set-up and packaging scripts, which never removes one.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  set(ZELVANE_PACKAGE_WORK ${CMAKE_CURRENT_BINARY_DIR}/package-work)
  add_test(NAME package_build
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/package/build.py
            --version ${ZELVANE_DEBIAN_VERSION} --work ${ZELVANE_PACKAGE_WORK})
  add_test(NAME package_installed
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/package/installed.py
            --deb ${ZELVANE_PACKAGE_WORK}/one/zelvane_${ZELVANE_DEBIAN_VERSION}_*.deb
            --work ${ZELVANE_PACKAGE_WORK}/installed)
  add_test(NAME package_manual
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/package/manual.py)
  add_test(NAME package_apt_keeping
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/package/apt_keeping.py
            --work ${CMAKE_CURRENT_BINARY_DIR}/package-apt)
  # Each of the two builds compiles and runs the unit tests too (dh_auto_test),
  # the second with one job: on two busy cores that took more than 40 minutes.
  set_tests_properties(package_build PROPERTIES
    LABELS package SKIP_RETURN_CODE 77 TIMEOUT 5400 FIXTURES_SETUP zelvane_deb
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
  set_tests_properties(package_installed PROPERTIES
    LABELS package SKIP_RETURN_CODE 77 TIMEOUT 180 FIXTURES_REQUIRED zelvane_deb
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
  set_tests_properties(package_manual package_apt_keeping PROPERTIES
    LABELS package SKIP_RETURN_CODE 77 TIMEOUT 120 ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
endif()
