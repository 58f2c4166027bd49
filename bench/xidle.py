#!/usr/bin/env python3
"""Tells when an X program's window is idle, for the side-by-side benchmark.

  xidle.py wait PID SINCE PATTERN TIMEOUT
      Waits until a shown top-level window of process PID has a title (_NET_WM_NAME or
      WM_NAME) that matches the regular expression PATTERN, then pings it as a window
      manager does (_NET_WM_PING, answered only from the program's event loop) and
      waits for the answer. Prints the window's id and the seconds from SINCE (a
      CLOCK_REALTIME stamp such as bash's $EPOCHREALTIME) until the answer came.
  xidle.py ping WINDOW TIMEOUT
      One ping; prints the milliseconds until it was answered.
Exits with 1 when TIMEOUT seconds pass first. Polls in this one process, so that
waiting costs the measured program next to no CPU."""
import ctypes
import os
import re
import select
import sys
import time

# The Xlib bindings shared with the end-to-end tests' X helpers.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from xlib import XEvent, x11  # noqa: E402


class WindowAttributes(ctypes.Structure):
    # Only map_state is read; the rest keeps the layout of XWindowAttributes.
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


ulong_p = ctypes.POINTER(ctypes.c_ulong)
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ulong_p, ulong_p,
                           ctypes.POINTER(ulong_p), ctypes.POINTER(ctypes.c_uint)]
x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                   ctypes.c_long, ctypes.c_int, ctypes.c_ulong, ulong_p,
                                   ctypes.POINTER(ctypes.c_int), ulong_p, ulong_p,
                                   ctypes.POINTER(ctypes.c_void_p)]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(WindowAttributes)]
x11.XFree.argtypes = [ctypes.c_void_p]
# A window that goes away between the listing and a question must not end the program.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ERROR_HANDLER(lambda *_: 0)
x11.XSetErrorHandler(ignore_errors)

STRUCTURE_NOTIFY = 1 << 17
SUBSTRUCTURE_NOTIFY = 1 << 19
CLIENT_MESSAGE = 33
IS_VIEWABLE = 2
ANY_PROPERTY_TYPE = 0

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
root = x11.XDefaultRootWindow(display)
atom = {name: x11.XInternAtom(display, name.encode(), 0)
        for name in ("WM_PROTOCOLS", "_NET_WM_PING", "_NET_WM_NAME", "WM_NAME", "_NET_WM_PID")}
# The answer to a ping goes to the root window (Qt sends it with the structure mask,
# GTK with the substructure one).
x11.XSelectInput(display, root, STRUCTURE_NOTIFY | SUBSTRUCTURE_NOTIFY)
x11.XFlush(display)


def prop(window, name):
    """The raw bytes of a window property, or None."""
    actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
    count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x11.XGetWindowProperty(display, window, atom[name], 0, 4096, 0, ANY_PROPERTY_TYPE,
                              ctypes.byref(actual_type), ctypes.byref(actual_format), ctypes.byref(count),
                              ctypes.byref(after), ctypes.byref(data)) != 0 or not data.value:
        return None
    unit = {8: 1, 16: 2, 32: ctypes.sizeof(ctypes.c_long)}.get(actual_format.value, 1)
    raw = ctypes.string_at(data.value, count.value * unit)
    x11.XFree(data)
    return raw


def top_windows():
    root_ret, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ulong_p(), ctypes.c_uint()
    if not x11.XQueryTree(display, root, ctypes.byref(root_ret), ctypes.byref(parent),
                          ctypes.byref(children), ctypes.byref(count)):
        return []
    windows = [children[i] for i in range(count.value)]
    if children:
        x11.XFree(children)
    return windows


def window_of(pid, pattern):
    for window in top_windows():
        raw_pid = prop(window, "_NET_WM_PID")
        if raw_pid is None or ctypes.c_ulong.from_buffer_copy(raw_pid[:ctypes.sizeof(ctypes.c_ulong)]).value != pid:
            continue
        attributes = WindowAttributes()
        if not x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)) \
                or attributes.map_state != IS_VIEWABLE:
            continue
        title = (prop(window, "_NET_WM_NAME") or prop(window, "WM_NAME") or b"").decode("utf-8", "replace")
        if pattern.search(title):
            return window
    return None


def ping(window, deadline):
    """Pings the window; True once it answered, False at the deadline."""
    stamp = (os.getpid() & 0xFFFF) << 12
    event = XEvent()
    event.xclient.type = CLIENT_MESSAGE
    event.xclient.window = window
    event.xclient.message_type = atom["WM_PROTOCOLS"]
    event.xclient.format = 32
    event.xclient.data[0] = atom["_NET_WM_PING"]
    event.xclient.data[1] = stamp
    event.xclient.data[2] = window
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    fd = x11.XConnectionNumber(display)
    while time.monotonic() < deadline:
        select.select([fd], [], [], 0.05)
        while x11.XPending(display):
            answer = XEvent()
            x11.XNextEvent(display, ctypes.byref(answer))
            if (answer.type == CLIENT_MESSAGE and answer.xclient.message_type == atom["WM_PROTOCOLS"]
                    and answer.xclient.data[0] == atom["_NET_WM_PING"] and answer.xclient.data[1] == stamp):
                return True
    return False


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "wait":
        pid, since = int(sys.argv[2]), float(sys.argv[3])
        pattern, deadline = re.compile(sys.argv[4]), time.monotonic() + float(sys.argv[5])
        window = None
        while window is None:
            if time.monotonic() > deadline or not os.path.exists("/proc/%d" % pid):
                sys.exit(1)
            window = window_of(pid, pattern)
            if window is None:
                time.sleep(0.005)
        if not ping(window, deadline):
            sys.exit(1)
        print("%d %.3f" % (window, time.time() - since))
    elif len(sys.argv) == 4 and sys.argv[1] == "ping":
        start = time.monotonic()
        if not ping(int(sys.argv[2], 0), start + float(sys.argv[3])):
            sys.exit(1)
        print("%d" % ((time.monotonic() - start) * 1000))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
