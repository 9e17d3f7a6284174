#!/usr/bin/env bash
# Builds the Debian binary package zelvane_<version>_<arch>.deb from a built
# game executable:
#
#   packaging/build-deb.sh <zelvane executable> <version> <output folder>
#
# The game goes to /usr/lib/zelvane/zelvane, its launcher to
# /usr/games/zelvane; the run-time dependencies are read from the executable
# by dpkg-shlibdeps. Prints the path of the package it wrote.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 <zelvane executable> <version> <output folder>" >&2
  exit 2
fi
game=$1
version=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)
id=io.github.zelvane.Zelvane

for tool in dpkg-deb dpkg-shlibdeps strip; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (make setup installs it)" >&2; exit 1; }
done
[ -x "$game" ] || { echo "$0: no game executable at $game" >&2; exit 1; }

# The version is said in three places; a release changes them together.
changelog_version=$(sed -n '1s/^zelvane (\([^)]*\)).*/\1/p' "$here/changelog")
metainfo_version=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$here/$id.metainfo.xml" | head -n 1)
if [ "$changelog_version" != "$version" ] || [ "$metainfo_version" != "$version" ]; then
  echo "$0: the version is $version, but packaging/changelog names $changelog_version and" \
       "the newest release in packaging/$id.metainfo.xml is $metainfo_version" >&2
  exit 1
fi

arch=$(dpkg --print-architecture)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/debian/zelvane
umask 022

install -d "$root/DEBIAN" "$root/usr/lib/zelvane" "$root/usr/games" \
  "$root/usr/share/applications" "$root/usr/share/metainfo" \
  "$root/usr/share/icons/hicolor/scalable/apps" "$root/usr/share/man/man6" \
  "$root/usr/share/doc/zelvane"

# Stripped as Debian's own packages are.
install -m 755 "$game" "$root/usr/lib/zelvane/zelvane"
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$root/usr/lib/zelvane/zelvane"
install -m 755 "$here/zelvane.sh" "$root/usr/games/zelvane"
install -m 644 "$here/$id.desktop" "$root/usr/share/applications/$id.desktop"
install -m 644 "$here/$id.metainfo.xml" "$root/usr/share/metainfo/$id.metainfo.xml"
install -m 644 "$here/zelvane.svg" "$root/usr/share/icons/hicolor/scalable/apps/zelvane.svg"
install -m 644 "$here/copyright" "$root/usr/share/doc/zelvane/copyright"
gzip -9n < "$here/zelvane.6" > "$root/usr/share/man/man6/zelvane.6.gz"
gzip -9n < "$here/changelog" > "$root/usr/share/doc/zelvane/changelog.gz"
chmod 644 "$root/usr/share/man/man6/zelvane.6.gz" "$root/usr/share/doc/zelvane/changelog.gz"

# dpkg-shlibdeps reads the package's name from a debian/control beside it.
mkdir -p "$work/debian"
printf 'Source: zelvane\n\nPackage: zelvane\nArchitecture: any\n' > "$work/debian/control"
shlibs=$(cd "$work" && dpkg-shlibdeps -O -edebian/zelvane/usr/lib/zelvane/zelvane)
shlibs=${shlibs#shlibs:Depends=}
[ -n "$shlibs" ] || { echo "$0: dpkg-shlibdeps found no libraries" >&2; exit 1; }

installed_size=$(du -s -k --apparent-size --exclude=DEBIAN "$root" | cut -f1)
cat > "$root/DEBIAN/control" <<EOF
Package: zelvane
Version: $version
Architecture: $arch
Maintainer: Zelvane developers <maintainers@users.noreply.c-seed-6258aac9.example>
Installed-Size: $installed_size
Depends: $shlibs, fonts-unifont
Recommends: speech-dispatcher, ca-certificates
Section: games
Priority: optional
Description: audio arcade game for blind players
 Zelvane is an arcade game played by ear, with the keyboard. Cues sound one
 at a time somewhere between hard left and hard right: catch a bright signal
 by pressing toward it, dodge a low hazard by pressing the other way. The
 cues come faster as the run goes on; runs earn coins for a shop.
 .
 Everything the game says is spoken through speech-dispatcher, the speech
 service of screen readers, and printed on standard output. On its first
 start the game fetches its sound effects and music from OpenGameArt.org;
 without a network it plays synthesised tones.
 .
 Each player's settings, progress and sounds live in a folder of their own,
 ~/.local/share/zelvane, which upgrades and removal of the package leave
 alone.
EOF
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$out"
deb=$out/zelvane_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
