#!/usr/bin/env bash
# Installs, from Debian's packages, the Windows cross toolchain, Wine and what
# the Windows tests need, and adds source entries for the archive apt already
# uses so that the game's libraries can be built from Debian's own sources.
# Safe to run again; no package is ever removed (scripts/apt_keeping.sh).
set -euo pipefail
# shellcheck source=scripts/apt_keeping.sh
. "$(dirname "$0")/../apt_keeping.sh"

PACKAGES=(
  mingw-w64 mingw-w64-tools g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  libz-mingw-w64-dev
  wine wine64 xvfb xdotool pulseaudio pulseaudio-utils sox
  cmake ninja-build dpkg-dev zip unzip python3 openssl fonts-unifont
)

# The copyright files the ZIP's LICENSES folder is made of.
# shellcheck source=licenses.sh
. "$(dirname "$0")/licenses.sh"
mapfile -t license_pkgs < <(license_packages)
PACKAGES+=("${license_pkgs[@]}")

SUDO=$APT_SUDO

# deb-src entries mirror the deb822 sources apt already has, in a file of
# their own so the system's file stays untouched.
SRC_LIST=/etc/apt/sources.list.d/zelvane-deb-src.sources
added_sources=0
if [ ! -f "$SRC_LIST" ]; then
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS=""; ORS="\n\n" }
         /(^|\n)Types:[^\n]*deb/ && /debian\.org|debian-security/ {
           sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >> "$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb[[:space:]]' /etc/apt/sources.list | grep -E 'debian' \
      | sed 's/^deb[[:space:]]/deb-src /' > "$tmp.list" || true
    if [ -s "$tmp.list" ]; then
      $SUDO install -m 644 "$tmp.list" /etc/apt/sources.list.d/zelvane-deb-src.list
    fi
    rm -f "$tmp.list"
  fi
  if [ -s "$tmp" ]; then
    $SUDO install -m 644 "$tmp" "$SRC_LIST"
  fi
  rm -f "$tmp"
  added_sources=1
fi

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -gt 0 ] || [ "$added_sources" -eq 1 ]; then
  apt_update
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt_install_keeping install "${missing[@]}"
fi
