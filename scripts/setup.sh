#!/usr/bin/env bash
# Installs, from Debian's packages, everything the game, its build, its
# package and its tests need. Safe to run again: packages already present
# are skipped, and no package is ever removed (scripts/apt_keeping.sh).
# Every name is one that Debian 12 (bookworm), 13 (trixie) and unstable (sid)
# all have: the unversioned names, never one tied to a compiler's version.
set -euo pipefail
# shellcheck source=scripts/apt_keeping.sh
. "$(dirname "$0")/apt_keeping.sh"

PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev
  libspeechd-dev speech-dispatcher speech-dispatcher-espeak-ng python3-speechd pulseaudio
  libbrlapi-dev brltty
  libcurl4-openssl-dev libzip-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-unifont
  clang libclang-rt-dev
  xvfb xdotool x11-utils sox libsox-fmt-all openssl python3 procps
  open-jtalk open-jtalk-mecab-naist-jdic
  dpkg-dev debhelper lintian desktop-file-utils appstream autopkgtest mmdebstrap
)

# The releases whose package names this list was checked against, by
# VERSION_CODENAME of /etc/os-release (sid names the next release there).
KNOWN_RELEASES=(bookworm trixie forky sid)

# Says, before anything is installed, when this system is one the list was
# not checked against: apt may then miss some names, and says which.
warn_unknown_release() {
  local id="" codename="" pretty=""
  if [ -r /etc/os-release ]; then
    id=$(. /etc/os-release && echo "${ID:-}")
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    pretty=$(. /etc/os-release && echo "${PRETTY_NAME:-}")
  fi
  local known
  for known in "${KNOWN_RELEASES[@]}"; do
    if [ "$id" = debian ] && [ "$codename" = "$known" ]; then
      return 0
    fi
  done
  echo "This system is ${pretty:-not described by /etc/os-release}, not one of the Debian" \
       "releases this set-up knows (12 bookworm, 13 trixie, unstable sid)." >&2
  echo "Its package names may differ; apt names any it does not have, and then nothing is installed." >&2
}

# The names of the list that apt's package lists do not hold, asked in one
# call: apt-cache policy names each package it knows (a virtual one too).
unknown_packages() {
  local known
  known=$(apt-cache policy "$@" 2>/dev/null | sed -n 's/^\([^ ]*\):$/\1/p')
  printf '%s\n' "$@" | grep -vxF -f <(printf '%s\n' "$known") || true
}

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

warn_unknown_release
echo "Installing: ${missing[*]}"
apt_update
mapfile -t absent < <(unknown_packages "${missing[@]}")
if [ ${#absent[@]} -ne 0 ]; then
  echo "This system's package lists have no ${absent[*]}, so nothing was installed." >&2
  echo "Install the packages that take their place by hand and run this again." >&2
  exit 1
fi
apt_install_keeping install "${missing[@]}"
