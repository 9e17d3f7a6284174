"""A program folder the game cannot write to, in two forms: mounted
read-only, and a small file system that is full. Each is set up for the
game alone in its private mount namespace (CI runs as root, which file
permissions would not stop).

Read-only, fresh: the game says on standard error and speaks after the
main menu's entry that the folder cannot be written, fetches nothing, plays
the fallback tones from memory and writes nothing. Read-only, with records
from an earlier start: the same words, and a setting change and a purchase
still work in the game with nothing saved and nothing more said, as the
player was told at the start. Full, with records from an earlier start: a setting
change and a purchase still work in the game, their saves fail (on the
full disk with a line on standard error) and each failure is said right
after the change's own line, the records on disk stay as they were, and
the game ends with status 0."""

import os
import shlex
import shutil

from lib.harness import (DEFAULT_PROGRESS, DEFAULT_SETTINGS, MAIN_INTRO, MENU_ENTRY, check, main,
                     record)

NOT_SAVED = "Could not save. The change holds until the game ends."

READ_ONLY = 'mount --bind -o ro "${0%/*}" "${0%/*}" && exec "$0"'

SETTINGS = record(DEFAULT_SETTINGS, master_volume=0.5)
PROGRESS = record(DEFAULT_PROGRESS, coins=40)


def full_disk(seed, game, out):
    """A shell script that puts a 1 MiB file system over the program folder,
    copies the seed into it, binds the game into it, fills what is left,
    runs the game and copies the folder out for the test to read."""
    return """
set -e
root="${0%%/*}"
mount -t tmpfs -o size=1m,mode=755 none "$root"
cp -a %(seed)s/. "$root"/
touch "$0"
mount --bind %(game)s "$0"
dd if=/dev/zero of="$root/filler" bs=1024 2>/dev/null || true
set +e
"$0"
status=$?
tar -C "$root" --exclude=./zelvane --exclude=./filler -cf - . | tar -C %(out)s -xf -
exit $status
""" % {"seed": shlex.quote(seed), "game": shlex.quote(game), "out": shlex.quote(out)}


def unwritable_notice(folder):
    return "The folder %s cannot be written: the game plays with simple tones and saves nothing." % folder.path


def fresh_read_only(ctx):
    folder = ctx.folder("fresh")
    game = ctx.start(folder, command=READ_ONLY)
    check(game.next_line() == MAIN_INTRO, "something came before the main menu: %r" % game.lines[:1])
    game.expect(MENU_ENTRY)
    game.expect(unwritable_notice(folder))
    errors = game.wait_for_errors(1)
    check(folder.path in errors[0], "standard error does not begin with the folder: %r" % errors)
    game.step("Down", "Shop")
    game.step("Up", "Start Game")
    check(game.quit() == 0, "a fresh read-only folder: exit status not 0")
    check(folder.snapshot() == {}, "files appeared in a read-only folder: %r" % sorted(folder.snapshot()))
    print("standard error: %r" % game.game_errors())


def saving_step(game, key, line, record, report_needed):
    """Presses the key that changes and saves the record; where the save
    must fail, hears the failure and waits for the standard error line that
    names the record."""
    before = len(game.game_errors())
    if not report_needed:
        game.step(key, line)
        return
    game.step(key, line, NOT_SAVED)
    errors = game.wait_for_errors(before + 1)[before:]
    check(any(record in e.lower() for e in errors),
          "a failed %s save left no line on standard error naming it: %r" % (record, errors))


def change_and_buy(game, report_needed):
    """One setting change and one purchase, both of which must be saved;
    returns nothing, checks the game goes on."""
    game.open_settings()
    saving_step(game, "Right", "Master Volume 60 percent", "settings", report_needed)
    game.step("Escape", MENU_ENTRY)
    game.open_shop(40)
    saving_step(game, "Return", "Bought Extra Life. Coins 10.", "progress", report_needed)
    # The purchase holds in the game although it could not be saved.
    game.step("Down", "Slow Cues. Charges 0. Price 45 coins. Coins 10.")
    game.step("Escape", MENU_ENTRY)
    check(game.quit() == 0, "the game did not end with status 0")
    print("standard error: %r" % game.game_errors())


def seeded_folder(ctx, name):
    """A folder after one earlier start (its sounds are there) with both
    records written."""
    folder = ctx.folder(name)
    game = ctx.start(folder)
    game.start_up()
    game.press("Escape")
    check(game.wait_exit() == 0, "the seeding start failed")
    folder.write_json("settings.json", SETTINGS)
    folder.write_json("progress.json", PROGRESS)
    return folder


def read_only_with_records(ctx):
    folder = seeded_folder(ctx, "read-only")
    before = folder.snapshot()
    game = ctx.start(folder, command=READ_ONLY)
    game.start_up()
    game.expect(unwritable_notice(folder))
    change_and_buy(game, report_needed=False)
    check(folder.snapshot() == before, "the read-only folder changed")


def full(ctx):
    folder = seeded_folder(ctx, "full")
    seed = os.path.join(ctx.work, "full-seed")
    out = os.path.join(ctx.work, "full-after")
    shutil.copytree(folder.path, seed, ignore=shutil.ignore_patterns("zelvane"))
    os.makedirs(out)
    game = ctx.start(folder, command=full_disk(seed, ctx.game, out))
    game.start_up()
    change_and_buy(game, report_needed=True)
    for name in ("settings.json", "progress.json"):
        with open(os.path.join(seed, name), "rb") as f, open(os.path.join(out, name), "rb") as g:
            check(f.read() == g.read(), "%s changed on the full disk" % name)


def run(ctx):
    fresh_read_only(ctx)
    read_only_with_records(ctx)
    full(ctx)


if __name__ == "__main__":
    main(run)
