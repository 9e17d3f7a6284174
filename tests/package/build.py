"""The Debian packages as make package builds them: debian/ built twice by
scripts/package.sh with dpkg-buildpackage, in two folders at two times with
a different time zone, umask, locale and number of jobs, the second
without the unit tests (nocheck), must give
byte-identical packages. Then the first build's packages: the game's file
list with owners and modes, stripped, with its debugging symbols in the
-dbgsym package; its control fields (every library the game links
against, the font, the speech service recommended, nothing a build needs);
the build log (Debian's compiler and linker flags on every command, none
of CMake's own optimisation flags, no compiler warning); its desktop entry
and AppStream metadata through their validators; and lintian on the source
and binary packages, which must report no error and no warning beyond the
ones explained below.

python3 build.py --version <Debian version> --work <folder>
builds into <folder>/one and <folder>/two; the installed-game test and CI's
install take the packages from <folder>/one.
"""

import argparse
import glob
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

SCRIPT = os.path.join(SOURCE, "scripts", "package.sh")

# Every file of the package, with its mode; all belong to root.
FILES = {
    "usr/games/zelvane": "-rwxr-xr-x",
    "usr/libexec/zelvane/open-jtalk-say": "-rwxr-xr-x",
    "etc/speech-dispatcher/modules/open-jtalk-generic.conf": "-rw-r--r--",
    "usr/share/applications/%s.desktop" % APP_ID: "-rw-r--r--",
    "usr/share/metainfo/%s.metainfo.xml" % APP_ID: "-rw-r--r--",
    "usr/share/icons/hicolor/scalable/apps/zelvane.svg": "-rw-r--r--",
    "usr/share/man/man6/zelvane.6.gz": "-rw-r--r--",
    "usr/share/doc/zelvane/copyright": "-rw-r--r--",
    "usr/share/doc/zelvane/changelog.Debian.gz": "-rw-r--r--",
    "usr/share/doc/zelvane/README.md.gz": "-rw-r--r--",
    "usr/share/lintian/overrides/zelvane": "-rw-r--r--",
}

# Packages that only building or testing the game needs; none may be a
# dependency of the package (nor any -dev or -dbg package).
BUILD_ONLY = {"build-essential", "cmake", "pkg-config", "pkgconf", "gcc", "g++", "clang", "make", "dpkg-dev",
              "lintian", "desktop-file-utils", "appstream", "xvfb", "xdotool", "x11-utils", "sox", "python3",
              "nlohmann-json3-dev", "libgtest-dev", "libbenchmark-dev", "openssl"}

# The flags of dpkg-buildflags that every compile and link command of the
# game must carry, with the hardening debian/rules asks for.
BUILD_FLAGS = {"compile": ("CPPFLAGS", "CXXFLAGS"), "link": ("LDFLAGS",)}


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


# What the two builds differ in, besides their folder and their time.
# The second build skips the unit tests (nocheck): the packages must not
# depend on whether they ran, and the tests need not be built twice.
VARIED = ({"TZ": "UTC", "LC_ALL": "C", "JOBS": "2", "umask": 0o022},
          {"TZ": "Pacific/Kiritimati", "LC_ALL": "C.UTF-8", "JOBS": "1", "umask": 0o002,
           "DEB_BUILD_OPTIONS": "nocheck"})


def build(out, varied):
    """One run of scripts/package.sh into out, the way make package runs
    it, without a compiler cache, which would hand the second build the
    first one's objects."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("CCACHE", "CMAKE_", "DEB_", "SOURCE_DATE"))}
    env.update({k: v for k, v in varied.items() if k != "umask"})
    old = os.umask(varied["umask"])
    try:
        result = run(["bash", SCRIPT, out], env=env)
    finally:
        os.umask(old)
    check(result.returncode == 0, "scripts/package.sh %s failed:\n%s%s" % (out, result.stdout[-4000:], result.stderr))
    print(result.stdout.strip().splitlines()[-1])


def products(out):
    return sorted(name for name in os.listdir(out) if name.endswith((".deb", ".dsc", ".tar.xz")))


def check_reproducible(one, two, version, arch):
    names = products(one)
    upstream = version.rsplit("-", 1)[0]
    expected = ["zelvane-dbgsym_%s_%s.deb" % (version, arch), "zelvane_%s.dsc" % version,
                "zelvane_%s.orig.tar.xz" % upstream, "zelvane_%s.debian.tar.xz" % version,
                "zelvane_%s_%s.deb" % (version, arch)]
    check(names == sorted(expected), "the build gave %r, not %r" % (names, sorted(expected)))
    check(products(two) == names, "the two builds gave %r and %r" % (names, products(two)))
    differ = [name for name in names if run(["cmp", os.path.join(one, name), os.path.join(two, name)]).returncode]
    for name in differ:
        if name.endswith(".deb"):
            listings = [run(["dpkg-deb", "-c", os.path.join(folder, name)]).stdout.splitlines() for folder in (one, two)]
            print("%s differs; entries only in one of the two:\n  %s" % (name, "\n  ".join(
                sorted(set(listings[0]) ^ set(listings[1]))) or "none: the same entries, different bytes"))
    check(not differ, "two builds of the same tree are not byte-identical: %s" % ", ".join(differ))
    print("two builds byte-identical: %s" % ", ".join(names))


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
    check("espeak-ng" in recommends,
          "espeak-ng, which the Open JTalk module's helper speaks through without Open JTalk's dictionary "
          "or voice, is not recommended: %r" % recommends)
    for name in depends + recommends:
        check(name not in BUILD_ONLY and not name.endswith(("-dev", "-dbg")),
              "%s is a package only the build needs" % name)


def check_metadata(version, root):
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
    check(entry.get("Exec") == "/usr/games/zelvane", "Exec=%r, not the installed game" % entry.get("Exec"))
    check(os.path.isfile(os.path.join(root, "usr/share/icons/hicolor/scalable/apps/%s.svg" % entry.get("Icon"))),
          "no icon named %r in the package" % entry.get("Icon"))

    result = run(["appstreamcli", "validate", "--no-net", metainfo])
    check(result.returncode == 0, "appstreamcli validate: %s%s" % (result.stdout, result.stderr))
    with open(metainfo, encoding="utf-8") as f:
        text = f.read()
    check('<launchable type="desktop-id">%s.desktop</launchable>' % APP_ID in text,
          "the metadata does not launch the desktop entry")
    releases = re.findall(r'<release version="([^"]+)"', text)
    upstream = version.rsplit("-", 1)[0]
    check(releases[:1] == [upstream], "the newest release of the metadata is %r, not %s" % (releases[:1], upstream))


def check_symbols(root, dbgsym):
    """The game is stripped, and its debugging symbols are in the -dbgsym
    package under the game's build id."""
    game = os.path.join(root, "usr/games/zelvane")
    sections = run(["readelf", "-S", "-W", game]).stdout
    check(".gnu_debuglink" in sections and ".debug_info" not in sections and ".symtab" not in sections,
          "the game in the package is not stripped into a debug link")
    build_id = re.search(r"Build ID: ([0-9a-f]+)", run(["readelf", "-n", game]).stdout)
    check(build_id, "the game has no build id")
    build_id = build_id.group(1)
    debug = "usr/lib/debug/.build-id/%s/%s.debug" % (build_id[:2], build_id[2:])
    listing = run(["dpkg-deb", "-c", dbgsym]).stdout
    check("./" + debug in listing, "the -dbgsym package lacks %s:\n%s" % (debug, listing))


def command_lines(log, marker):
    return [line for line in log.splitlines() if line.startswith(("/usr/bin/c++ ", "/usr/bin/g++")) and marker(line)]


def check_build_log(out, version):
    """Every compile and link command of the game carries the flags of
    dpkg-buildflags as the build saw them, and no optimisation level of
    CMake's own comes after them; the compiler warns about nothing."""
    with open(os.path.join(out, "build.log"), encoding="utf-8", errors="replace") as f:
        log = f.read()
    env = dict(os.environ, DEB_BUILD_MAINT_OPTIONS="hardening=+all")
    tree = os.path.join(out, "zelvane-%s" % version.rsplit("-", 1)[0])
    commands = {"compile": command_lines(log, lambda line: " -c " in line),
                "link": command_lines(log, lambda line: " -c " not in line and " -o zelvane " in line)}
    for kind, variables in BUILD_FLAGS.items():
        check(commands[kind], "the build log shows no %s command of the game" % kind)
        flags = []
        for variable in variables:
            flags += run(["dpkg-buildflags", "--get", variable], cwd=tree, env=env).stdout.split()
        check("-O2" in flags or kind == "link", "dpkg-buildflags gives no -O2: %r" % flags)
        for line in commands[kind]:
            missing = [flag for flag in flags if flag not in line.split()]
            check(not missing, "a %s command lacks %s of dpkg-buildflags:\n%s" % (kind, missing, line))
            levels = re.findall(r"(?:^|\s)(-O\w*)", line)
            check(set(levels) <= {"-O2"}, "a %s command has the optimisation levels %r:\n%s" % (kind, levels, line))
    warnings = re.findall(r"^\S+:\d+:\d+: warning: .*$", log, re.M)
    check(not warnings, "the compiler warns:\n%s" % "\n".join(warnings))
    print("build log: %d compile and %d link commands with Debian's flags, no warning"
          % (len(commands["compile"]), len(commands["link"])))


def lintian_tags(target):
    result = run(["lintian", "--pedantic", "--display-info", "--tag-display-limit", "0", target])
    print("lintian %s:\n%s" % (os.path.basename(target), result.stdout or "(nothing)\n"))
    tags = [line for line in result.stdout.splitlines() if re.match(r"[EWIPXO]: ", line)]
    check(result.returncode == 0 or tags, "lintian failed on %s: %s" % (target, result.stderr))
    return tags


def check_lintian(out, version, arch):
    """The source package and both binary packages, each on its own so
    that every one of them is seen to be checked. A warning that is right
    as it is goes into debian/*lintian-overrides with its reason."""
    targets = [os.path.join(out, name) for name in ("zelvane_%s.dsc" % version, "zelvane_%s_%s.deb" % (version, arch),
                                                    "zelvane-dbgsym_%s_%s.deb" % (version, arch))]
    for target in targets:
        tags = lintian_tags(target)
        bad = [line for line in tags if line.startswith(("E: ", "W: "))]
        check(not [line for line in tags if "executable-in-usr-lib" in line],
              "lintian finds an executable in /usr/lib: %r" % tags)
        check(not bad, "lintian reports on %s:\n%s" % (os.path.basename(target), "\n".join(bad)))
    for overrides in glob.glob(os.path.join(SOURCE, "debian", "*lintian-overrides")) + \
            glob.glob(os.path.join(SOURCE, "debian", "source", "lintian-overrides")):
        with open(overrides, encoding="utf-8") as f:
            lines = [line.strip() for line in f if line.strip()]
        for number, line in enumerate(lines):
            if not line.startswith("#"):
                check(number > 0 and lines[number - 1].startswith("#"),
                      "the override %r in %s has no reason above it" % (line, overrides))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    try:
        lacking = [tool for tool in ("dpkg-buildpackage", "dh", "dpkg-checkbuilddeps", "readelf", "objdump",
                                     "lintian", "desktop-file-validate", "appstreamcli") if not shutil.which(tool)]
        if lacking:
            raise Skip("the machine lacks %s (make setup installs them)" % ", ".join(lacking))
        unmet = run(["dpkg-checkbuilddeps"], cwd=SOURCE)
        if unmet.returncode != 0:
            raise Skip("the machine lacks build dependencies (make setup installs them): %s" % unmet.stderr.strip())
        work = os.path.abspath(args.work)
        shutil.rmtree(work, ignore_errors=True)
        one, two = os.path.join(work, "one"), os.path.join(work, "two")
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        build(one, VARIED[0])
        build(two, VARIED[1])
        check_reproducible(one, two, args.version, arch)
        deb = os.path.join(one, "zelvane_%s_%s.deb" % (args.version, arch))
        check_files(deb)
        check_build_log(one, args.version)
        with tempfile.TemporaryDirectory() as root:
            run(["dpkg-deb", "-x", deb, root], check=True)
            game = os.path.join(root, "usr/games/zelvane")
            check_control(deb, args.version, arch, game)
            check_symbols(root, os.path.join(one, "zelvane-dbgsym_%s_%s.deb" % (args.version, arch)))
            check_metadata(args.version, root)
        check_lintian(one, args.version, arch)
        shutil.rmtree(two)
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
