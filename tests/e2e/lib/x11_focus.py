"""Taking the keyboard focus away from every window, as switching to another
program does: the game's window gets FocusOut. Raw Xlib through ctypes, as
x11_close.py."""

import ctypes

_FOCUS_NONE = 0          # the X window id None: keys go nowhere
_REVERT_TO_NONE = 0
_CURRENT_TIME = 0


def focus_nowhere(display_name):
    """Gives the keyboard focus to no window on the display (":N"). Raises
    OSError when the display cannot be opened."""
    lib = ctypes.CDLL("libX11.so.6")
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = lib.XOpenDisplay(display_name.encode())
    if not display:
        raise OSError("cannot open X display " + display_name)
    try:
        lib.XSetInputFocus(display, _FOCUS_NONE, _REVERT_TO_NONE, _CURRENT_TIME)
        lib.XSync(display, 0)
    finally:
        lib.XCloseDisplay(display)
