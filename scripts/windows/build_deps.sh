#!/usr/bin/env bash
# Builds the libraries the Windows game links, from Debian's own source
# packages, into a cache outside the clone keyed by their versions, the
# compiler's and RECIPE below (not this script's text, so a change here that
# leaves the libraries as they were keeps the cache). A complete cache is
# reused as it is.
# Prints the prefix the libraries were installed into as its last line.
#   ZELVANE_WIN64_CACHE  cache folder (default /var/cache/zelvane-win64, or
#                        ~/.cache/zelvane-win64 when that is not writable)
#   JOBS                 parallel compile jobs (default 2); every build step
#                        runs at the caller's own priority with this many jobs
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
TRIPLE=x86_64-w64-mingw32
JOBS=${JOBS:-2}

# Raise when a library's build options change, so the cache is rebuilt.
RECIPE=1

# Source packages, in build order.
SOURCES=(libsdl2 libsdl2-mixer freetype libsdl2-ttf curl libzip googletest nlohmann-json3)

pick_cache_root() {
  if [ -n "${ZELVANE_WIN64_CACHE:-}" ]; then echo "$ZELVANE_WIN64_CACHE"; return; fi
  if mkdir -p /var/cache/zelvane-win64 2>/dev/null && [ -w /var/cache/zelvane-win64 ]; then
    echo /var/cache/zelvane-win64
  else
    echo "$HOME/.cache/zelvane-win64"
  fi
}

# The .dsc file names carry each package's exact Debian version.
source_versions() {
  local pkg
  for pkg in "${SOURCES[@]}"; do
    apt-get source --print-uris "$pkg" | grep -o "[^/']*\.dsc'" | tr -d "'"
  done
}

cache_key() {
  {
    source_versions
    "$TRIPLE-g++-posix" --version | head -1
    echo "recipe $RECIPE"
  } | sha256sum | cut -c1-16
}

CACHE_ROOT=$(pick_cache_root)
KEY=$(cache_key)
PREFIX="$CACHE_ROOT/$KEY/prefix"
WORK="$CACHE_ROOT/$KEY/work"

if [ -f "$PREFIX/.complete" ]; then
  echo "$PREFIX"
  exit 0
fi
mkdir -p "$PREFIX" "$WORK"
echo "Building the Windows libraries into $PREFIX" >&2

# Unpacks a Debian source package (with its patches applied) into $WORK and
# prints its folder.
unpack() {
  local pkg=$1
  (cd "$WORK" && [ -n "$(ls -d "$WORK"/"$pkg"-*/ 2>/dev/null)" ] \
     || apt-get source -qq "$pkg" >&2)
  ls -d "$WORK/$pkg"-*/ | head -1
}

# Configures, builds and installs one CMake project into $PREFIX.
cmake_install() {
  local name=$1 src=$2
  shift 2
  local build="$WORK/build-$name"
  cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DZELVANE_WIN64_PREFIX="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DCMAKE_CROSSCOMPILING_EMULATOR= "$@" >&2
  cmake --build "$build" -j "$JOBS" >&2
  cmake --install "$build" >&2
  rm -rf "$build"
}

built() { [ -f "$PREFIX/.done-$1" ]; }
mark() { touch "$PREFIX/.done-$1"; }

build_sdl2() {
  cmake_install sdl2 "$(unpack libsdl2)" \
    -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_TESTS=OFF \
    -DSDL_HIDAPI=OFF -DSDL_INSTALL_TESTS=OFF
}

# Only WAV and Ogg Vorbis, the latter through the mixer's own decoder.
build_sdl2_mixer() {
  cmake_install sdl2-mixer "$(unpack libsdl2-mixer)" \
    -DBUILD_SHARED_LIBS=ON -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_OPUS=OFF \
    -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVE=ON
}

# Static, linked into SDL2_ttf.dll; the fonts are plain OpenType files.
build_freetype() {
  cmake_install freetype "$(unpack freetype)" \
    -DBUILD_SHARED_LIBS=OFF -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

# A static freetype with zlib needs zlib after it on the link line.
build_sdl2_ttf() {
  cmake_install sdl2-ttf "$(unpack libsdl2-ttf)" \
    -DBUILD_SHARED_LIBS=ON -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
    -DSDL2TTF_SAMPLES=OFF \
    -DCMAKE_C_STANDARD_LIBRARIES="/usr/$TRIPLE/lib/libz.a -lkernel32 -luser32 -lgdi32 -lwinspool -lshell32 -lole32 -loleaut32 -luuid -lcomdlg32 -ladvapi32"
}

# Schannel with the system's certificate store: no CA file or path baked in.
build_curl() {
  cmake_install curl "$(unpack curl)" \
    -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DENABLE_MANUAL=OFF \
    -DHTTP_ONLY=ON -DCURL_ZLIB=ON
}

build_libzip() {
  cmake_install libzip "$(unpack libzip)" \
    -DBUILD_SHARED_LIBS=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

build_googletest() {
  cmake_install googletest "$(unpack googletest)" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

build_nlohmann_json() {
  cmake_install nlohmann-json "$(unpack nlohmann-json3)" \
    -DJSON_BuildTests=OFF -DJSON_Install=ON -DJSON_MultipleHeaders=ON
}

for step in sdl2 sdl2_mixer freetype sdl2_ttf curl libzip googletest nlohmann_json; do
  if ! built "$step"; then
    "build_$step"
    mark "$step"
  fi
done

rm -rf "$WORK"
touch "$PREFIX/.complete"
echo "$PREFIX"
