#!/usr/bin/env bash
# Copies the DLLs that a Windows executable loads, and those they load in
# turn, from the given folders and mingw-w64's own into a folder; the
# system's DLLs (found in none of them) stay out.
#   copy_dlls.sh EXE DEST SEARCH_DIR...
set -euo pipefail

EXE=$1
DEST=$2
shift 2
TRIPLE=x86_64-w64-mingw32
SEARCH=("$@" /usr/$TRIPLE/lib /usr/lib/gcc/$TRIPLE/*-posix)

imports() { "$TRIPLE-objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }

find_dll() {
  local dir
  for dir in "${SEARCH[@]}"; do
    local match
    match=$(find "$dir" -maxdepth 1 -iname "$1" -print -quit 2>/dev/null)
    if [ -n "$match" ]; then
      echo "$match"
      return
    fi
  done
}

pending=("$EXE")
while [ ${#pending[@]} -gt 0 ]; do
  file=${pending[0]}
  pending=("${pending[@]:1}")
  for dll in $(imports "$file"); do
    [ -e "$DEST/$dll" ] && continue
    found=$(find_dll "$dll")
    [ -n "$found" ] || continue
    install -m 644 "$found" "$DEST/$dll"
    pending+=("$DEST/$dll")
  done
done
