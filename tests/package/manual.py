"""The manual page as a player reads it with man, at the widths of a small
terminal, a common one and a wide one: every path stays whole on its line
(a path broken by hyphenation is read wrongly by a screen reader and
cannot be copied), and FILES names everything the game keeps in the
player's folder.

python3 manual.py
"""

import collections
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE = os.path.join(os.path.dirname(os.path.dirname(HERE)), "packaging", "zelvane.6")
SKIP_CODE = 77
WIDTHS = (60, 80, 100)

# Paths the page must name, so that the check of whole paths never passes
# on a page that lost them.
NAMED_PATHS = ("~/.local/share/zelvane", "$XDG_DATA_HOME/zelvane", "~/.local/share/zelvane/zelvane",
               "/usr/games/zelvane")
# What the game keeps in the player's folder: the two records and the
# three asset folders.
FOLDER_ENTRIES = ("settings.json", "progress.json", "assets/sounds/", "assets/music/", "assets/cache/")


def render(width):
    result = subprocess.run(["man", "-l", PAGE], capture_output=True, text=True,
                            env=dict(os.environ, MANWIDTH=str(width), MAN_KEEP_FORMATTING="", LC_ALL="C.UTF-8"))
    if result.returncode != 0:
        raise AssertionError("man failed at %d columns: %s" % (width, result.stderr))
    return result.stdout


def paths_in(text):
    """Each path of the text, as often as it occurs."""
    return collections.Counter(word.rstrip(".,;:)") for word in text.split() if "/" in word)


def section(text, name):
    match = re.search(r"^%s\n(.*?)(?=^\S)" % name, text, re.M | re.S)
    if not match:
        raise AssertionError("the page has no section %s" % name)
    return match.group(1)


def main():
    if not shutil.which("man"):
        print("SKIPPED: the machine lacks man (man-db)")
        return SKIP_CODE
    failures = []
    whole = paths_in(render(250))
    failures += ["the page does not name %s" % path for path in NAMED_PATHS if path not in whole]
    for width in WIDTHS:
        text = render(width)
        broken = sorted((whole - paths_in(text)).elements())
        if broken:
            failures.append("at %d columns these paths are broken: %s\n%s" % (width, broken, text))
        tags = {line.strip() for line in section(text, "FILES").splitlines() if re.match(r"^ {7}\S", line)}
        missing = [entry for entry in FOLDER_ENTRIES if entry not in tags]
        if missing:
            failures.append("at %d columns FILES does not list %s (it lists %s)" % (width, missing, sorted(tags)))
    if failures:
        print("\n".join(failures))
        return 1
    print("paths whole at %s columns: %s" % (", ".join(map(str, WIDTHS)), ", ".join(sorted(whole))))
    print("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main())
