"""Closing a window the way a window manager does: a WM_DELETE_WINDOW
client message sent to the window, which the program answers by closing
itself. (xdotool's windowclose destroys the window instead, which no
window manager does to a program that asked for the message.)

Raw Xlib through ctypes, so the tests need no build step and no Python
X11 package.
"""

import ctypes

_CLIENT_MESSAGE = 33  # the X event type ClientMessage
_NO_EVENT_MASK = 0
_CURRENT_TIME = 0


class _ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _Event(ctypes.Union):
    # XEvent is a union padded to 24 longs.
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def _xlib():
    lib = ctypes.CDLL("libX11.so.6")
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XInternAtom.restype = ctypes.c_ulong
    lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_Event)]
    lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return lib


def send_delete_window(display_name, window_id):
    """Sends WM_PROTOCOLS / WM_DELETE_WINDOW to the window on the display
    (":N"). Raises OSError when the display cannot be opened."""
    lib = _xlib()
    display = lib.XOpenDisplay(display_name.encode())
    if not display:
        raise OSError("cannot open X display " + display_name)
    try:
        event = _Event()
        message = event.xclient
        message.type = _CLIENT_MESSAGE
        message.window = window_id
        message.message_type = lib.XInternAtom(display, b"WM_PROTOCOLS", 0)
        message.format = 32
        message.data[0] = lib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        message.data[1] = _CURRENT_TIME
        lib.XSendEvent(display, window_id, 0, _NO_EVENT_MASK, ctypes.byref(event))
        lib.XSync(display, 0)
    finally:
        lib.XCloseDisplay(display)
