"""The game's NVDA client marshals each call exactly as NVDA's published
interface unmarshals it: widl's procedure and type format strings, which
the NDR engine reads to build and to take apart every request, are the same
for the game's client stubs (src/audio/nvda_controller.idl) and for server
stubs of NVDA's published interface (tests/windows/nvda_published.idl),
procedure by procedure. Only each procedure's first byte may differ: the
kind of binding, which never goes on the wire (an implicit handle in the
game's client, none named in the published definition).

Runs widl only, so it needs no Wine; the Wine test checks the bytes
themselves (e2e_wine.py)."""

import argparse
import os
import re
import subprocess
import sys
import tempfile


def format_string(source, name):
    """The bytes of the format string `name` in a widl stub, comments out,
    one token each."""
    match = re.search(r"static const %s __MIDL_\w+ =\s*\{\s*0,\s*\{(.*?)\n    \}\n\};" % name, source, re.S)
    if not match:
        raise SystemExit("no %s in the stub" % name)
    body = re.sub(r"/\*.*?\*/", "", match.group(1), flags=re.S)
    return [token.strip() for token in body.split(",") if token.strip()]


def procedures(tokens):
    """The procedures' format strings, split where each begins: a binding
    kind, then the flags byte 0x48 and the 4-byte RPC flags."""
    starts = [i for i in range(len(tokens) - 2)
              if tokens[i] in ("0x0", "0x00", "0x32", "0x33") and tokens[i + 1] == "0x48"
              and tokens[i + 2].startswith("NdrFcLong")]
    return [tokens[a:b] for a, b in zip(starts, starts[1:] + [len(tokens)])]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--widl", required=True)
    parser.add_argument("--game-idl", required=True)
    parser.add_argument("--published-idl", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([args.widl, "--nostdinc", "-m64", "-Oif", "-c", "-o", os.path.join(work, "game.c"),
                        args.game_idl], check=True)
        subprocess.run([args.widl, "--nostdinc", "-m64", "-Oif", "-s", "-o", os.path.join(work, "published.c"),
                        args.published_idl], check=True)
        game = open(os.path.join(work, "game.c")).read()
        published = open(os.path.join(work, "published.c")).read()
    failures = []
    if format_string(game, "MIDL_TYPE_FORMAT_STRING") != format_string(published, "MIDL_TYPE_FORMAT_STRING"):
        failures.append("the type format strings differ")
    ours = procedures(format_string(game, "MIDL_PROC_FORMAT_STRING"))
    theirs = procedures(format_string(published, "MIDL_PROC_FORMAT_STRING"))
    if len(ours) != 6 or len(theirs) != 6:
        failures.append("expected six procedures each, found %d and %d" % (len(ours), len(theirs)))
    for number, (mine, nvda) in enumerate(zip(ours, theirs)):
        if mine[0] == "0x0" or mine[0] == "0x00":
            failures.append("procedure %d takes its binding as an argument, which is marshalled" % number)
        if mine[1:] != nvda[1:]:
            failures.append("procedure %d: the game's %s, NVDA's %s" % (number, " ".join(mine[1:]), " ".join(nvda[1:])))
    for failure in failures:
        print(failure, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
