"""The set-up and packaging scripts install Debian packages without ever
removing one. apt-get, dpkg-query, dpkg-checkbuilddeps, dpkg-buildpackage
and sudo are stand-ins here, which record how they were called; apt's
simulated plan is the stand-in's answer to apt-get -s:

- a plan that removes a package (as installing libsdl2-mixer-dev's
  dependencies can remove libjack-jackd2-0 for jack1) makes scripts/setup.sh
  and scripts/package.sh refuse: status 1, the package named on standard
  error, and no apt-get run but the update and the simulation;
- a plan that removes nothing is carried out, with --no-remove, and
  scripts/package.sh installs the build dependencies of debian/control
  (apt-get build-dep ./), not the test tools of scripts/setup.sh;
- a name that the package lists lack (as Debian 13 lacks
  libclang-rt-14-dev) makes scripts/setup.sh name it and install nothing.
  apt-cache is a stand-in too: apt-cache policy knows every name but those
  of $ABSENT.

python3 apt_keeping.py --work <folder>
"""

import argparse
import os
import shutil
import subprocess
import sys
import traceback

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

REMOVING_PLAN = """NOTE: This is only a simulation!
Remv libjack-jackd2-0 [1.9.21~dfsg-3]
Inst libjack-0.125 (0.126.0-2 Debian:12 [amd64])
Inst libjack-dev (1:0.126.0-2 Debian:12 [amd64])
Inst libsdl2-mixer-dev (2.6.2-1 Debian:12 [amd64])
Conf libjack-0.125 (0.126.0-2 Debian:12 [amd64])
"""
KEEPING_PLAN = """NOTE: This is only a simulation!
Inst libsdl2-mixer-dev (2.6.2-1 Debian:12 [amd64])
Conf libsdl2-mixer-dev (2.6.2-1 Debian:12 [amd64])
"""

# Each stand-in appends its name and arguments, one call a line, to $CALLS.
STAND_INS = {
    "apt-get": 'echo "apt-get $*" >> "$CALLS"\ncase " $* " in *" -s "*) cat "$PLAN" ;; esac\nexit 0',
    "apt-cache": ('for name in "$@"; do\n'
                  '  case " policy $ABSENT " in *" $name "*) ;; *) printf "%s:\\n  Candidate: 1.0\\n" "$name" ;; esac\n'
                  'done'),
    "dpkg-query": 'exit 1',
    "dpkg-checkbuilddeps": 'echo "dpkg-checkbuilddeps: error: Unmet build dependencies: libsdl2-mixer-dev" >&2\nexit 1',
    "dpkg-buildpackage": 'echo "dpkg-buildpackage $*" >> "$CALLS"\nexit 3',
    "sudo": '"$@"',
}


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run_script(work, script, plan, *args, absent=""):
    bin_dir = os.path.join(work, "bin")
    calls = os.path.join(work, "calls")
    plan_file = os.path.join(work, "plan")
    with open(plan_file, "w", encoding="utf-8") as f:
        f.write(plan)
    if os.path.exists(calls):
        os.remove(calls)
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], CALLS=calls, PLAN=plan_file, ABSENT=absent)
    result = subprocess.run(["bash", os.path.join(SOURCE, "scripts", script)] + list(args),
                            capture_output=True, text=True, env=env, stdin=subprocess.DEVNULL)
    lines = []
    if os.path.exists(calls):
        with open(calls, encoding="utf-8") as f:
            lines = f.read().splitlines()
    return result, lines


def apt_runs(calls):
    """The apt-get calls that change the machine: all but the update and the simulations."""
    return [call for call in calls if call.startswith("apt-get ")
            and "update" not in call.split() and "-s" not in call.split()]


def refused(work, script, *args):
    result, calls = run_script(work, script, REMOVING_PLAN, *args)
    what = "%s with a plan that removes libjack-jackd2-0" % script
    check(result.returncode == 1, "%s ended with status %d:\n%s%s" % (what, result.returncode, result.stdout,
                                                                        result.stderr))
    check("libjack-jackd2-0" in result.stderr, "%s does not name the package: %r" % (what, result.stderr))
    check(any("-s" in call.split() for call in calls), "%s did not simulate: %r" % (what, calls))
    check(apt_runs(calls) == [], "%s still ran %r" % (what, apt_runs(calls)))
    check(not any(call.startswith("dpkg-buildpackage") for call in calls), "%s went on to build" % what)
    print("%s: refused, %s" % (what, result.stderr.strip().splitlines()[0]))
    return calls


def carried_out(work, script, *args):
    result, calls = run_script(work, script, KEEPING_PLAN, *args)
    runs = apt_runs(calls)
    check(len(runs) == 1 and "--no-remove" in runs[0].split() and "-y" in runs[0].split(),
          "%s with a plan that removes nothing ran %r:\n%s%s" % (script, runs, result.stdout, result.stderr))
    print("%s: %s" % (script, runs[0]))
    return result, runs[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "bin"))
    for name, body in STAND_INS.items():
        path = os.path.join(work, "bin", name)
        with open(path, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
    try:
        out = os.path.join(work, "package-build")
        refused(work, "setup.sh")
        refused(work, "package.sh", out)

        result, install = carried_out(work, "setup.sh")
        check(result.returncode == 0, "setup.sh failed after installing:\n%s" % result.stderr)
        check("libgtest-dev" in install.split(), "setup.sh did not install the missing test tools: %r" % install)

        result, calls = run_script(work, "setup.sh", KEEPING_PLAN, absent="libclang-rt-dev")
        check(result.returncode == 1 and "libclang-rt-dev" in result.stderr,
              "setup.sh with no libclang-rt-dev in the package lists ended with status %d:\n%s"
              % (result.returncode, result.stderr))
        check(apt_runs(calls) == [], "setup.sh still ran %r with a name apt lacks" % apt_runs(calls))
        print("setup.sh: refused, %s" % result.stderr.strip().splitlines()[0])

        result, install = carried_out(work, "package.sh", out)
        words = install.split()
        check(words[words.index("build-dep") + 1:] == ["./"],
              "package.sh installs other than the build dependencies of debian/control: %r" % install)
        check(result.returncode == 1 and "dpkg-buildpackage failed" in result.stderr,
              "package.sh did not go on to dpkg-buildpackage: %s" % result.stderr)
        print("PASSED")
        return 0
    except Failure:
        traceback.print_exc()
        return 1


if __name__ == "__main__":
    sys.exit(main())
