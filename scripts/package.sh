#!/usr/bin/env bash
# Builds the Debian packages from debian/ with dpkg-buildpackage, as Debian
# builds every package: the source package (3.0 (quilt): the upstream
# tarball made by scripts/orig_tarball.sh from the committed tree, and
# debian/) and the binary packages (the game and its debugging symbols), in
# a build folder of their own, checked with lintian when it is installed.
#
#   bash scripts/package.sh [build folder, default build-package] [copy folder]
#
# With a copy folder (make package gives the top folder of the repository),
# the game's package zelvane_<version>_<arch>.deb is copied there too.
#
# Only the build dependencies of debian/control are installed, and never by
# removing a package. The build folder holds the tree that was built
# (zelvane-<upstream version>/, unpacked from the upstream tarball), the
# packages and build.log. What is not committed is not built.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m -- "${1:-build-package}")
copy_to=${2:-}
jobs=${JOBS:-$(nproc)}
# shellcheck source=scripts/apt_keeping.sh
. scripts/apt_keeping.sh

if ! { command -v dpkg-checkbuilddeps >/dev/null && dpkg-checkbuilddeps 2>/dev/null; }; then
  echo "Installing the build dependencies of debian/control"
  apt_update
  apt_install_keeping build-dep ./
fi

version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
arch=$(dpkg --print-architecture)
tree=$out/zelvane-$upstream
rm -rf -- "$out"
mkdir -p -- "$out"

orig=$(bash scripts/orig_tarball.sh "$out")
tar -xf "$orig" -C "$out"
# The Debian part, as committed (or as it lies outside a git checkout).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git archive --format=tar HEAD debian | tar -xf - -C "$tree"
else
  cp -a debian "$tree/"
fi
# The modes git knows (644, and 755 for programs), whatever the umask of
# this build.
chmod -R u+rwX,go=u-w "$tree"

echo "Building the packages in $out (the log is $out/build.log)"
if ! (cd "$tree" && dpkg-buildpackage -us -uc -j"$jobs") >"$out/build.log" 2>&1; then
  tail -n 40 "$out/build.log" >&2
  echo "dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
fi

changes=$out/zelvane_${version}_${arch}.changes
if command -v lintian >/dev/null; then
  lintian --pedantic --display-info --fail-on error,warning --tag-display-limit 0 "$changes"
  echo "lintian: no errors and no warnings in $(basename "$changes")"
else
  echo "lintian is not installed, so the packages were not checked (make setup installs it)"
fi

deb=$out/zelvane_${version}_${arch}.deb
if [ -n "$copy_to" ]; then
  cp -- "$deb" "$copy_to/"
  deb=$(realpath -- "$copy_to/${deb##*/}")
fi
echo "$deb"
