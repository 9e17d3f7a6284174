#!/usr/bin/env bash
# Writes the upstream tarball of the Debian source package,
# zelvane_<upstream version>.orig.tar.xz, from the committed tree without
# debian/, which is the Debian part of the source package: the same
# commit always gives the same bytes (git archive takes every time stamp
# from the commit, and the modes and owners from git alone).
#
#   bash scripts/orig_tarball.sh <folder>
#
# prints the tarball's path. Uncommitted changes are not in it: they are
# named on standard error. Outside a git checkout (a tree unpacked from a
# source package), the tree is packed in name order with the changelog's
# time stamp and root as owner, which is as reproducible.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=$(realpath -m -- "$1")
version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
tarball=$folder/zelvane_${upstream}.orig.tar.xz
mkdir -p -- "$folder"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "Uncommitted changes are left out of the package (commit them to build them):" >&2
    git status --short --untracked-files=no >&2
  fi
  git -c tar.umask=0022 archive --format=tar --prefix="zelvane-$upstream/" HEAD -- . ':(exclude)debian' | xz -6 -T1 -c >"$tarball"
else
  stamp=$(dpkg-parsechangelog -S Timestamp)
  tar --sort=name --mtime="@$stamp" --owner=0 --group=0 --numeric-owner --mode=u+rwX,go=u-w \
    --exclude=./.git --exclude=./debian --exclude='./build*' --exclude=./dist --exclude='./obj-*' --exclude='./zelvane_*' \
    --transform="s,^\.,zelvane-$upstream," -cf - . | xz -6 -T1 -c >"$tarball"
fi
echo "$tarball"
