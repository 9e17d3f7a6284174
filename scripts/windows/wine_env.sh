# Sourced: a Wine prefix of the build's own for running the Windows build.
#   source wine_env.sh BUILD_DIR LIB_PREFIX
# Sets WINEPREFIX and WINEPATH (the libraries' DLLs and mingw-w64's), starts
# a persistent wineserver and boots the prefix with its output on /dev/null
# (left attached, wineboot's children keep ctest's pipes open and ctest never
# ends), and stops the server again when the calling shell exits.
WINE_BUILD_DIR=$(cd "$1" && pwd)
WINE_LIB_PREFIX=$2

# A Linux path as Wine's Z: drive sees it.
wine_path() { printf 'Z:%s' "${1//\//\\}"; }

export WINEPREFIX="$WINE_BUILD_DIR/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs on the first boot.
export WINEDLLOVERRIDES="mscoree,mshtml="
WINEPATH="$(wine_path "$WINE_LIB_PREFIX/bin");$(wine_path /usr/x86_64-w64-mingw32/lib)"
export WINEPATH

mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i > /dev/null 2>&1 < /dev/null
trap 'wineserver -k 2>/dev/null || true' EXIT
