"""The Debian package, built from this build tree's game with
packaging/build-deb.sh: its file list with owners and modes, its control
fields (every library the game links against, the font, the speech service
recommended, nothing a build needs), its desktop entry and AppStream
metadata through their validators, and lintian, which must report no error
and no warning beyond the ones explained below.

python3 contents.py --game <zelvane> --version <version> --work <folder>
writes the package into <folder>/deb/, where the launcher test finds it.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import traceback

SKIP_CODE = 77
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
APP_ID = "io.github.zelvane.Zelvane"

# Every file of the package, with its mode; all belong to root.
FILES = {
    "usr/lib/zelvane/zelvane": "-rwxr-xr-x",
    "usr/games/zelvane": "-rwxr-xr-x",
    "usr/share/applications/%s.desktop" % APP_ID: "-rw-r--r--",
    "usr/share/metainfo/%s.metainfo.xml" % APP_ID: "-rw-r--r--",
    "usr/share/icons/hicolor/scalable/apps/zelvane.svg": "-rw-r--r--",
    "usr/share/man/man6/zelvane.6.gz": "-rw-r--r--",
    "usr/share/doc/zelvane/copyright": "-rw-r--r--",
    "usr/share/doc/zelvane/changelog.gz": "-rw-r--r--",
}

# Packages that only building or testing the game needs; none may be a
# dependency of the package (nor any -dev or -dbg package).
BUILD_ONLY = {"build-essential", "cmake", "pkg-config", "pkgconf", "gcc", "g++", "clang", "make", "dpkg-dev",
              "lintian", "desktop-file-utils", "appstream", "xvfb", "xdotool", "x11-utils", "sox", "python3",
              "nlohmann-json3-dev", "libgtest-dev", "libbenchmark-dev", "openssl"}

# The lintian warnings this package is known to give, each with the reason
# it is right as it is. Any other warning, and every error, fails the test.
EXPLAINED_WARNINGS = {}


class Failure(AssertionError):
    pass


class Skip(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(argv, **options):
    return subprocess.run(argv, capture_output=True, text=True, **options)


def package_names(field):
    """The package names of a relation field, alternatives included."""
    names = []
    for part in re.split(r"[,|]", field):
        part = part.strip()
        if part:
            names.append(re.split(r"[\s(:]", part, 1)[0])
    return names


def build(game, version, out):
    if os.path.exists(out):
        shutil.rmtree(out)
    result = run(["bash", os.path.join(SOURCE, "packaging", "build-deb.sh"), game, version, out])
    check(result.returncode == 0, "build-deb.sh failed:\n%s%s" % (result.stdout, result.stderr))
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    deb = os.path.join(out, "zelvane_%s_%s.deb" % (version, arch))
    check(result.stdout.strip() == deb and os.path.isfile(deb),
          "build-deb.sh wrote %r, not %s" % (result.stdout.strip(), deb))
    check(os.listdir(out) == [os.path.basename(deb)], "the output folder holds %r" % os.listdir(out))
    return deb, arch


def check_files(deb):
    listing = run(["dpkg-deb", "-c", deb])
    check(listing.returncode == 0, "dpkg-deb -c failed: %s" % listing.stderr)
    files = {}
    for line in listing.stdout.splitlines():
        mode, owner, _size, _date, _time, path = line.split(None, 5)
        path = path[2:] if path.startswith("./") else path
        check(owner == "root/root", "%s belongs to %s, not root/root" % (path, owner))
        if mode.startswith("d"):
            check(mode == "drwxr-xr-x", "the folder %s has mode %s" % (path, mode))
        else:
            files[path] = mode
    check(files == FILES, "the package holds\n  %s\nnot\n  %s" % (
        "\n  ".join("%s %s" % (m, p) for p, m in sorted(files.items())),
        "\n  ".join("%s %s" % (m, p) for p, m in sorted(FILES.items()))))


def library_paths(path):
    """The names under which dpkg may know a library: as found and with its
    links resolved, each under /lib and /usr/lib (a merged /usr)."""
    paths = []
    for found in (path, os.path.realpath(path)):
        for variant in (found, re.sub(r"^/usr/lib/", "/lib/", found), re.sub(r"^/lib/", "/usr/lib/", found)):
            if variant not in paths:
                paths.append(variant)
    return paths


def needed_packages(executable):
    """The packages holding the shared libraries the executable links against."""
    dynamic = run(["objdump", "-p", executable]).stdout
    sonames = re.findall(r"^\s*NEEDED\s+(\S+)", dynamic, re.M)
    check(sonames, "objdump found no shared libraries in %s" % executable)
    resolved = {}
    for line in run(["ldd", executable]).stdout.splitlines():
        match = re.match(r"\s*(\S+) => (/\S+)", line)
        if match:
            resolved[match.group(1)] = match.group(2)
    packages = {}
    for soname in sonames:
        check(soname in resolved, "ldd does not resolve %s" % soname)
        owner = None
        for path in library_paths(resolved[soname]):
            owner = run(["dpkg", "-S", path])
            if owner.returncode == 0:
                break
        check(owner.returncode == 0, "no installed package holds %s" % resolved[soname])
        packages[soname] = owner.stdout.split(":", 1)[0]
    return packages


def check_control(deb, version, arch, game):
    def field(name):
        return run(["dpkg-deb", "-f", deb, name]).stdout.strip()

    for name, expected in (("Package", "zelvane"), ("Version", version), ("Architecture", arch),
                           ("Section", "games"), ("Priority", "optional")):
        check(field(name) == expected, "the field %s is %r, not %r" % (name, field(name), expected))
    check(re.fullmatch(r"\d+", field("Installed-Size")), "Installed-Size is %r" % field("Installed-Size"))
    check(field("Maintainer") and field("Description"), "Maintainer or Description is empty")

    depends = package_names(field("Depends"))
    recommends = package_names(field("Recommends"))
    print("Depends: %s\nRecommends: %s" % (field("Depends"), field("Recommends")))
    for soname, package in sorted(needed_packages(game).items()):
        check(package in depends, "%s (for %s) is not among the dependencies %r" % (package, soname, depends))
    check("fonts-unifont" in depends, "fonts-unifont is not a dependency: %r" % depends)
    check("speech-dispatcher" in recommends, "speech-dispatcher is not recommended: %r" % recommends)
    check("speech-dispatcher" not in depends, "speech-dispatcher is a dependency; the game runs without it")
    for name in depends + recommends:
        check(name not in BUILD_ONLY and not name.endswith(("-dev", "-dbg")),
              "%s is a package only the build needs" % name)


def check_metadata(deb, version, root):
    run(["dpkg-deb", "-x", deb, root], check=True)
    desktop = os.path.join(root, "usr/share/applications/%s.desktop" % APP_ID)
    metainfo = os.path.join(root, "usr/share/metainfo/%s.metainfo.xml" % APP_ID)

    result = run(["desktop-file-validate", desktop])
    check(result.returncode == 0 and not result.stdout.strip(),
          "desktop-file-validate: %s%s" % (result.stdout, result.stderr))
    with open(desktop, encoding="utf-8") as f:
        entry = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
    check(entry.get("Categories") == "Game;ArcadeGame;", "Categories=%r" % entry.get("Categories"))
    check(entry.get("Terminal") == "false", "Terminal=%r" % entry.get("Terminal"))
    check("blind" in entry.get("Comment", "") and "audio" in entry.get("Comment", "").lower(),
          "the comment does not say it is an audio game for blind players: %r" % entry.get("Comment"))
    check(entry.get("Exec") == "/usr/games/zelvane", "Exec=%r, not the launcher" % entry.get("Exec"))
    check(os.path.isfile(os.path.join(root, "usr/share/icons/hicolor/scalable/apps/%s.svg" % entry.get("Icon"))),
          "no icon named %r in the package" % entry.get("Icon"))

    result = run(["appstreamcli", "validate", "--no-net", metainfo])
    check(result.returncode == 0, "appstreamcli validate: %s%s" % (result.stdout, result.stderr))
    with open(metainfo, encoding="utf-8") as f:
        text = f.read()
    check('<launchable type="desktop-id">%s.desktop</launchable>' % APP_ID in text,
          "the metadata does not launch the desktop entry")
    releases = re.findall(r'<release version="([^"]+)"', text)
    check(releases[:1] == [version], "the newest release of the metadata is %r, not %s" % (releases[:1], version))


def check_lintian(deb):
    result = run(["lintian", "--info", "--tag-display-limit", "0", deb])
    print("lintian:\n" + (result.stdout or "(nothing)\n"))
    tags = [line for line in result.stdout.splitlines() if re.match(r"[EWIPXO]: ", line)]
    errors = [line for line in tags if line.startswith("E: ")]
    check(not errors, "lintian reports errors:\n%s" % "\n".join(errors))
    unexplained = [line for line in tags if line.startswith("W: ")
                   and line.split()[2] not in EXPLAINED_WARNINGS]
    check(not unexplained, "lintian warnings nobody has explained:\n%s" % "\n".join(unexplained))
    check(result.returncode == 0 or tags, "lintian failed: %s" % result.stderr)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    try:
        lacking = [tool for tool in ("dpkg-deb", "dpkg-shlibdeps", "objdump", "lintian", "desktop-file-validate",
                                     "appstreamcli") if not shutil.which(tool)]
        if lacking:
            raise Skip("the machine lacks %s (make setup installs them)" % ", ".join(lacking))
        deb, arch = build(os.path.abspath(args.game), args.version, os.path.join(args.work, "deb"))
        check_files(deb)
        check_control(deb, args.version, arch, args.game)
        with tempfile.TemporaryDirectory() as root:
            check_metadata(deb, args.version, root)
        check_lintian(deb)
        print("PASSED")
        return 0
    except Skip as skip:
        print("SKIPPED: %s" % skip)
        return SKIP_CODE
    except Exception:  # noqa: BLE001 - every failure ends the test with its trace
        traceback.print_exc()
        return 1


if __name__ == "__main__":
    sys.exit(main())
