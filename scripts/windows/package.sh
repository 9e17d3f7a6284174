#!/usr/bin/env bash
# Cross-builds the Windows game and writes zelvane-<version>-win64.zip: the
# executable, the DLLs it loads, the font, a README.txt for players and the
# libraries' licences in LICENSES/.
# The same commit gives the same ZIP, byte for byte: every PE time stamp,
# every entry's time and mode and the entries' order are fixed, the time
# being that of debian/changelog's newest entry (SOURCE_DATE_EPOCH when set).
#   package.sh BUILD_DIR OUT_DIR
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=${1:-build-win64}
OUT=${2:-$ROOT}
JOBS=${JOBS:-2}
TRIPLE=x86_64-w64-mingw32
# binutils' strip writes this time into each PE header it rewrites.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$ROOT/debian/changelog" -STimestamp)}
export SOURCE_DATE_EPOCH

PREFIX=$(bash "$HERE/build_deps.sh" | tail -1)

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DZELVANE_WIN64_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release -DZELVANE_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS" --target zelvane
# The version as CMake read it from debian/changelog.
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[ -n "$VERSION" ] || { echo "package.sh: no project version in $BUILD/CMakeCache.txt" >&2; exit 1; }

NAME="zelvane-$VERSION-win64"
STAGE="$BUILD/zip/$NAME"
rm -rf "$BUILD/zip"
mkdir -p "$STAGE/fonts"
install -m 644 "$BUILD/zelvane.exe" "$STAGE/zelvane.exe"
"$TRIPLE-strip" "$STAGE/zelvane.exe"
python3 "$ROOT/tests/windows/pe_resources.py" --exe "$STAGE/zelvane.exe" --version "$VERSION" >&2
bash "$HERE/copy_dlls.sh" "$STAGE/zelvane.exe" "$STAGE" "$PREFIX/bin"
# The libraries' debugging sections and symbol tables are half their size
# and of no use to a player. The game and the DLLs link to one another
# through the export tables, which stripping leaves alone.
for dll in "$STAGE"/*.dll; do
  "$TRIPLE-strip" --strip-all "$dll"
done
install -m 644 /usr/share/fonts/opentype/unifont/unifont_jp.otf "$STAGE/fonts/unifont_jp.otf"
# Notepad of older Windows shows a file's lines only with CR LF endings.
sed 's/$/\r/' "$ROOT/packaging/windows/README.txt" > "$STAGE/README.txt"
sed 's/$/\r/' "$ROOT/LICENSE" > "$STAGE/LICENSE.txt"
# The notices of every library shipped, known from the DLLs copied above.
# shellcheck source=licenses.sh
. "$HERE/licenses.sh"
write_licenses "$STAGE"

# Fixed modes and times, in UTC since a ZIP entry's time is a local one,
# and the entries in byte order of their names rather than the file
# system's; -X leaves out the owner and the extra time fields.
find "$STAGE" -type d -exec chmod 755 {} +
find "$STAGE" -type f -exec chmod 644 {} +
find "$STAGE" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
rm -f "$OUT/$NAME.zip"
(cd "$BUILD/zip" && find "$NAME" -print | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$OUT/$NAME.zip")
echo "$OUT/$NAME.zip"
