#!/usr/bin/env bash
# Runs CTest in a build folder with the given arguments, then says how many
# tests were skipped and why, so that a skipped test shows in every log.
# Exits with CTest's own status.
set -uo pipefail
build=$1
shift
cd "$build" || exit 1
ctest --output-on-failure --output-junit ctest-results.xml "$@"
status=$?
python3 - ctest-results.xml <<'PY'
import sys
import xml.etree.ElementTree as ET

try:
    cases = ET.parse(sys.argv[1]).getroot().iter("testcase")
except (OSError, ET.ParseError) as error:
    print("Skipped tests: unknown (%s)" % error)
    sys.exit(0)
skipped = []
for case in cases:
    if case.get("status") == "notrun" or case.find("skipped") is not None:
        output = case.findtext("system-out") or ""
        reason = next((l for l in output.splitlines() if "SKIP" in l.upper()), "").strip()
        skipped.append((case.get("name"), reason))
print("Skipped tests: %d" % len(skipped))
for name, reason in skipped:
    print("  %s: %s" % (name, reason or "(no reason printed)"))
PY
exit $status
