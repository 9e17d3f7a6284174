#!/usr/bin/env bash
# Installs, from Debian's packages, everything the game, its build, its
# package and its tests need. Safe to run again: packages already present
# are skipped, and no package is ever removed (scripts/apt_keeping.sh).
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
  clang libclang-rt-14-dev
  xvfb xdotool x11-utils sox libsox-fmt-all openssl python3 procps
  open-jtalk open-jtalk-mecab-naist-jdic
  dpkg-dev debhelper lintian desktop-file-utils appstream autopkgtest
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
apt_update
apt_install_keeping install "${missing[@]}"
