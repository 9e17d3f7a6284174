#!/usr/bin/env bash
# The package on another Debian release, as that release's own builders and
# players get it, in a clean chroot made with mmdebstrap from the archive
# this machine uses:
#   create      a chroot with only apt and build-essential (mmdebstrap's buildd)
#   build-deps  the Build-Depends of debian/control, and nothing else
#   build       the source package and the game's package by dpkg-buildpackage
#               as an unprivileged user, with the unit tests at build time
#   lintian     that release's lintian, pedantic, failing on warnings
#   install     the game's package installed with apt
#   play        the installed game played by an unprivileged player
#               (tests/package/play_installed.py)
#   autopkgtest that release's autopkgtest of debian/tests, inside the chroot
# Each step's time and result are printed at the end and kept in
# <work>/summary.txt beside each step's log; the chroot itself is removed
# whatever happened. Needs root (the chroot, its mounts, the players).
#
#   bash scripts/chroot_check.sh SUITE [work folder, default build-chroot-SUITE]
#
# SUITE is a suite or code name of the Debian archive: trixie, sid, ...
# What is not committed is not built. The build runs under nice with
# JOBS jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
  echo "usage: $0 SUITE [work folder]" >&2
  exit 2
fi
suite=$1
work=$(realpath -m -- "${2:-build-chroot-$suite}")
jobs=${JOBS:-$(nproc)}
if [ "$(id -u)" -ne 0 ]; then
  echo "$0 needs root: it makes a chroot, mounts /proc and /dev there and adds users there" >&2
  exit 1
fi
command -v mmdebstrap >/dev/null || bash scripts/setup.sh

# The Debian archive this machine installs from: the first URI of a "deb"
# source whose path ends in /debian (security and update suites aside).
debian_archive() {
  local uri
  uri=$( { cat /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } \
    | sed -n 's/^URIs:[[:space:]]*//p' | tr ' ' '\n' | grep -E '/debian/?$' | head -n 1)
  if [ -z "$uri" ]; then
    uri=$( { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } \
      | awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; break } }' \
      | grep -E '/debian/?$' | head -n 1)
  fi
  echo "${uri:-http://deb.debian.org/debian}"
}

archive=$(debian_archive)
version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
rm -rf --one-file-system -- "$work"
mkdir -p -- "$work"
chroot_dir=$work/root
summary=$work/summary.txt
: >"$summary"

# Everything mounted in the chroot comes off before it is removed, and the
# removal never crosses into a file system still mounted there (/dev).
# The mount points at the chroot's root and under it, deepest first.
chroot_mounts() {
  findmnt -rn -o TARGET | awk -v root="$chroot_dir" '$0 == root || index($0, root "/") == 1' | sort -r
}

cleanup() {
  local target process
  if [ -d "$chroot_dir" ]; then
    # Programs a step left running in the chroot (brltty, Xvfb, the game).
    for process in /proc/[0-9]*; do
      if [ "$(readlink "$process/root" 2>/dev/null)" = "$chroot_dir" ]; then
        kill -KILL "${process#/proc/}" 2>/dev/null || true
      fi
    done
  fi
  chroot_mounts | while read -r target; do
    umount "$target" 2>/dev/null || umount -l "$target" 2>/dev/null || true
  done
  if [ -d "$chroot_dir" ]; then
    if [ -n "$(chroot_mounts)" ]; then
      echo "something is still mounted under $chroot_dir, so it was left in place" >&2
    else
      rm -rf --one-file-system -- "$chroot_dir"
    fi
  fi
}
trap cleanup EXIT

in_chroot() {
  chroot "$chroot_dir" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

apt_in_chroot() {
  in_chroot apt-get -y -q -o Dpkg::Use-Pty=0 --no-install-recommends "$@"
}

failed=0
blocked=0
# Runs one step, its output in <work>/<name>.log, and records its time and
# result. The step runs in a subshell of its own, in the background, where
# set -e holds (it would not in a condition), so any failed command fails it. Once a step that later steps need fails, those are recorded as not
# run; after a failed check (-k: lintian, play) the next steps still run.
step() {
  local keep_going=0 name started status
  if [ "$1" = -k ]; then
    keep_going=1
    shift
  fi
  name=$1
  shift
  if [ "$blocked" -ne 0 ]; then
    printf '%-12s %8s  %s\n' "$name" "-" "not run (an earlier step failed)" | tee -a "$summary"
    return 0
  fi
  echo "== $suite: $name (log: $work/$name.log)"
  started=$(date +%s)
  status=0
  (set -euo pipefail; "$@") >"$work/$name.log" 2>&1 &
  wait $! || status=$?
  local seconds=$(($(date +%s) - started))
  if [ "$status" -eq 0 ]; then
    printf '%-12s %6ss  %s\n' "$name" "$seconds" "passed" | tee -a "$summary"
  else
    failed=1
    [ "$keep_going" -eq 1 ] || blocked=1
    tail -n 40 "$work/$name.log" >&2
    printf '%-12s %6ss  %s\n' "$name" "$seconds" "FAILED (exit $status; $work/$name.log)" | tee -a "$summary"
  fi
}

create() {
  # The archive this machine reaches may be a mirror or a snapshot that is
  # behind this machine's clock: sid's Release file is valid for a week
  # only. The signatures are checked all the same.
  mmdebstrap --mode=root --variant=buildd --format=directory --include=ca-certificates \
    --aptopt='Acquire::Check-Valid-Until "false"' "$suite" "$chroot_dir" "$archive"
  # The chroot's root made a mount point of its own, private: the game's
  # tests give it a mount namespace (unshare --mount), which fails on a root
  # that is only a folder.
  mount --bind "$chroot_dir" "$chroot_dir"
  mount --make-private "$chroot_dir"
  mount -t proc proc "$chroot_dir/proc"
  mount -t sysfs sysfs "$chroot_dir/sys"
  mount --rbind /dev "$chroot_dir/dev"
  # Unmounting the chroot's copies must never reach back into the host's /dev.
  mount --make-rslave "$chroot_dir/dev"
  mount -t tmpfs tmpfs "$chroot_dir/tmp"
  # mmdebstrap leaves no package lists behind.
  in_chroot apt-get update -q
  in_chroot sh -c 'cat /etc/debian_version; dpkg-query -W dpkg apt gcc cmake 2>/dev/null || true'
}

# The source as scripts/package.sh lays it out: the upstream tarball of the
# committed tree, unpacked, with the committed debian/ in it; the tests/
# folder beside it for the play step.
unpack_source() {
  local build=$chroot_dir/build
  mkdir -p "$build"
  local orig
  orig=$(bash scripts/orig_tarball.sh "$build")
  tar -xf "$orig" -C "$build"
  git archive --format=tar HEAD debian | tar -xf - -C "$build/zelvane-$upstream"
  chmod -R u+rwX,go=u-w "$build"
  in_chroot useradd --create-home --shell /bin/sh builder
  in_chroot chown -R builder: /build
}

build_deps() {
  apt_in_chroot build-dep "/build/zelvane-$upstream"
}

build() {
  in_chroot su builder -c "cd /build/zelvane-$upstream && nice dpkg-buildpackage -us -uc -j$jobs"
  ls -l "$chroot_dir"/build/zelvane_*
}

lint() {
  apt_in_chroot install lintian
  in_chroot lintian --version
  in_chroot sh -c "lintian --pedantic --display-info --fail-on error,warning --tag-display-limit 0 /build/zelvane_${version}_*.changes"
}

install_game() {
  apt_in_chroot install "/build/zelvane_${version}_$(dpkg --print-architecture).deb"
  in_chroot dpkg-query -W zelvane
}

play() {
  apt_in_chroot install python3 xvfb xdotool x11-utils util-linux procps passwd brltty
  git archive --format=tar HEAD tests/package tests/e2e/lib | tar -xf - -C "$chroot_dir/build"
  in_chroot sh -c 'id -u zelvane-player >/dev/null 2>&1 || useradd --create-home --shell /bin/sh zelvane-player'
  in_chroot python3 /build/tests/package/play_installed.py --user zelvane-player --work /tmp/play
}

autopkgtest_run() {
  apt_in_chroot install autopkgtest
  in_chroot sh -c "autopkgtest --no-built-binaries --output-dir /tmp/autopkgtest \
    /build/zelvane_${version}.dsc /build/zelvane_${version}_*.deb -- null"
}

check_suite() {
  echo "Checking the package on $suite from $archive in $chroot_dir"
  step create create
  step source unpack_source
  step build-deps build_deps
  step build build
  step -k lintian lint
  step install install_game
  step -k play play
  step -k autopkgtest autopkgtest_run
  cp "$chroot_dir"/build/*.changes "$chroot_dir"/build/*.buildinfo "$work/" 2>/dev/null || true
  echo "== $suite: summary (also in $summary)"
  cat "$summary"
}

# Read whole before it runs: a checkout changed during the long build does
# not change the script under way.
check_suite; exit "$failed"
