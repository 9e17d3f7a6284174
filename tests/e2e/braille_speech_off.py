"""Speech off, for quiet play or a player who reads instead of listening:
nothing is spoken, and every line still comes on the braille display."""

from lib.harness import DEFAULT_SETTINGS, MENU_ENTRIES, MENU_ENTRY, check, main, record


def run(ctx):
    rig = ctx.braille()
    folder = ctx.folder()
    folder.write_json("settings.json", record(DEFAULT_SETTINGS, speech=False))
    game = ctx.start(folder, extra_env=rig.env)
    game.start_up()
    display = rig.display
    expected = [MENU_ENTRY] + MENU_ENTRIES[1:]
    mark = display.wait(lambda shown: shown == MENU_ENTRY)
    check(mark is not None, "the main menu never came on the display: %r" % display.shown)
    for name in expected[1:]:
        game.step("Down", name)
        found = display.wait(lambda shown: shown == name, mark + 1)
        check(found is not None, "%r never came on the display; it showed %r" % (name, display.shown[mark:]))
        mark = found
    game.step("Return", "Quit selected")
    check(game.wait_exit() == 0, "the game did not end with status 0")
    check(ctx.peer.spoken() == [], "with speech off the game spoke %r" % ctx.peer.spoken())


if __name__ == "__main__":
    main(run)
