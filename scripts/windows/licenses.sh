# Sourced: which Debian package's copyright file carries the licence notices
# of each library the Windows ZIP ships, for scripts/windows/setup.sh (which
# installs those packages when missing) and scripts/windows/package.sh
# (which copies the files into the ZIP's LICENSES folder).
#
# Each row: a DLL name pattern (a shell pattern, matched without case) and
# the binary packages, built from the same Debian sources as the DLL, whose
# /usr/share/doc/<package>/copyright cover what that DLL holds, the static
# libraries linked into it among them.
LICENSE_DLLS=(
  "SDL2.dll libsdl2-2.0-0"
  # The Ogg Vorbis decoder is the mixer's own copy of stb_vorbis.
  "SDL2_mixer.dll libsdl2-mixer-2.0-0"
  # FreeType and zlib are linked in.
  "SDL2_ttf.dll libsdl2-ttf-2.0-0 libfreetype6 libz-mingw-w64-dev"
  "libcurl*.dll libcurl4 libz-mingw-w64-dev"
  "libzip*.dll libzip4 libz-mingw-w64-dev"
  "libwinpthread-*.dll mingw-w64-x86-64-dev"
)
# What zelvane.exe holds itself: GCC's C++ and support runtime and
# mingw-w64's start-up code, linked in statically; nlohmann-json, compiled
# in; and the font beside it.
LICENSE_ALWAYS=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev nlohmann-json3-dev fonts-unifont)

# Every package named above, once each.
license_packages() {
  local row
  {
    for row in "${LICENSE_DLLS[@]}"; do
      read -r -a words <<< "$row"
      printf '%s\n' "${words[@]:1}"
    done
    printf '%s\n' "${LICENSE_ALWAYS[@]}"
  } | sort -u
}

# The packages whose notices a DLL of this name needs; fails for a DLL the
# table does not know, so a library newly shipped cannot go without them.
license_packages_of() {
  local dll=$1 row
  local name=${dll,,}
  for row in "${LICENSE_DLLS[@]}"; do
    read -r -a words <<< "$row"
    # shellcheck disable=SC2053
    if [[ $name == ${words[0],,} ]]; then
      printf '%s\n' "${words[@]:1}"
      return 0
    fi
  done
  echo "licenses.sh: $dll is shipped but scripts/windows/licenses.sh names no licence for it" >&2
  return 1
}

# Writes DEST/LICENSES: each package's copyright file as <package>.txt, with
# CR LF line ends for Notepad, and an index naming which shipped file each
# covers.
#   write_licenses STAGE
write_licenses() {
  local stage=$1 dest=$1/LICENSES dll pkg file
  mkdir -p "$dest"
  local index=()
  for dll in "$stage"/*.dll; do
    dll=$(basename "$dll")
    local pkgs
    pkgs=$(license_packages_of "$dll") || return 1
    index+=("$dll: $(echo "$pkgs" | sed 's/$/.txt/' | paste -sd ' ')")
  done
  index+=("zelvane.exe (the C++ runtime and start-up code in it, and nlohmann-json): g++-mingw-w64-x86-64-posix.txt mingw-w64-x86-64-dev.txt nlohmann-json3-dev.txt")
  index+=("fonts/unifont_jp.otf: fonts-unifont.txt")
  local needed
  needed=$(for dll in "$stage"/*.dll; do license_packages_of "$(basename "$dll")"; done
           printf '%s\n' "${LICENSE_ALWAYS[@]}")
  for pkg in $(echo "$needed" | sort -u); do
    file=/usr/share/doc/$pkg/copyright
    if [ ! -f "$file" ]; then
      echo "licenses.sh: $file is missing (scripts/windows/setup.sh installs $pkg)" >&2
      return 1
    fi
    sed 's/$/\r/' "$file" > "$dest/$pkg.txt"
  done
  {
    echo "The licences of the libraries and the font that come with Zelvane,"
    echo "as Debian, whose sources they were built from, records them."
    echo
    printf '%s\n' "${index[@]}" | LC_ALL=C sort
  } | sed 's/$/\r/' > "$dest/README.txt"
}
