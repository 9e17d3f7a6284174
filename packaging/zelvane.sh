#!/bin/sh
# Starts Zelvane from the player's own program folder.
#
# The game keeps settings.json, progress.json and assets/ beside its own
# executable, and the installed one under /usr/lib/zelvane cannot hold every
# player's files. So each player has a folder, $XDG_DATA_HOME/zelvane
# (~/.local/share/zelvane by default), with a copy of the executable in it:
# the copy is made when missing, replaced when it differs from the installed
# executable (after an upgrade), and run from there. Nothing but the player
# ever removes that folder.
#
# A failure of this script is one line on standard error and status 1; once
# the game runs, its exit status is the script's, since it replaces it.

set -u

fail() {
  printf 'zelvane: %s\n' "$1" >&2
  exit 1
}

# The reason at the end of a tool's message ("mkdir: cannot create directory
# 'x': Permission denied" gives "Permission denied").
reason() {
  last=$(printf '%s\n' "$1" | sed -n '$p')
  last=${last##*: }
  printf '%s' "${last:-failed}"
}

# The installed game lies beside this script's folder, as it does under /usr.
self=$(readlink -f -- "$0") || fail "cannot find where the launcher itself lies"
installed=${self%/*/*}/lib/zelvane/zelvane
[ -f "$installed" ] || fail "the game is missing: $installed does not exist"

case ${XDG_DATA_HOME:-} in
  /*) data=$XDG_DATA_HOME ;;
  *)
    [ -n "${HOME:-}" ] || fail "HOME is not set, so there is no place for the player's folder"
    data=$HOME/.local/share
    ;;
esac
folder=$data/zelvane
copy=$folder/zelvane

out=$(mkdir -p -- "$folder" 2>&1) || fail "cannot make the program folder $folder: $(reason "$out")"

# Puts the installed executable into the folder unless an identical copy is
# there. The new copy is written under a temporary name and renamed over the
# old, so a start at the same moment runs either the old or the new file,
# never a half-written one.
refresh() {
  if cmp -s -- "$installed" "$copy"; then
    return 0
  fi
  temp=$(mktemp -- "$folder/.zelvane.XXXXXX" 2>&1) || fail "cannot write in the program folder $folder: $(reason "$temp")"
  if ! out=$(cp -- "$installed" "$temp" 2>&1 && chmod 755 -- "$temp" 2>&1 && mv -f -- "$temp" "$copy" 2>&1); then
    rm -f -- "$temp"
    fail "cannot copy the game into the program folder $folder: $(reason "$out")"
  fi
}

# Starts at the same moment take turns here, so the second finds the first's
# copy in place and leaves it: a game that has just started is never
# replaced before it has found its own folder. The lock is the folder itself,
# opened for reading, and is let go before the game starts. Temporary files
# of a launcher that was cut short are removed only while the lock is held.
refresh_in_turn() {
  if flock 9 2>/dev/null; then
    rm -f -- "$folder"/.zelvane.??????
  fi
  refresh
}
if [ -r "$folder" ]; then
  { refresh_in_turn; } 9<"$folder"
else
  refresh
fi

# The game finds its folder from its own path; the working folder is that
# folder too, so nothing of the game could land anywhere else.
cd -- "$folder" 2>/dev/null || fail "cannot enter the program folder $folder"
# A home mounted noexec lets the copy be made but not run.
[ -x "$copy" ] || fail "cannot run the game in the program folder $folder: running programs there is not allowed"
exec "$copy"
