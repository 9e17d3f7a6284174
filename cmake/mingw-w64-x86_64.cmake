# Cross-builds for 64-bit Windows with Debian's mingw-w64, posix thread model
# (the win32 model has no std::mutex or std::thread).
# ZELVANE_WIN64_PREFIX names the folder the libraries were built into by
# scripts/windows/build_deps.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZELVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZELVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELVANE_MINGW_TRIPLE}-windres)

set(ZELVANE_WIN64_PREFIX "" CACHE PATH "Where the Windows libraries were installed")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZELVANE_WIN64_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${ZELVANE_MINGW_TRIPLE})
if(ZELVANE_WIN64_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${ZELVANE_WIN64_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${ZELVANE_WIN64_PREFIX})
  set(ENV{PKG_CONFIG_LIBDIR} ${ZELVANE_WIN64_PREFIX}/lib/pkgconfig:/usr/${ZELVANE_MINGW_TRIPLE}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian ships zlib for mingw as a static library and an import library
# without its DLL; only the static one can be used.
set(ZLIB_LIBRARY /usr/${ZELVANE_MINGW_TRIPLE}/lib/libz.a CACHE FILEPATH "")
set(ZLIB_INCLUDE_DIR /usr/${ZELVANE_MINGW_TRIPLE}/include CACHE PATH "")

# Test executables run under Wine.
find_program(ZELVANE_WINE NAMES wine wine64)
if(ZELVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELVANE_WINE})
endif()
