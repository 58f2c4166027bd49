#!/usr/bin/env python3
"""Measures how long an X window's program takes to answer, as a window manager's
ping does (_NET_WM_PING): the program answers only from its event loop, so a busy
loop shows as a late answer.

Usage: xping.py WINDOW_ID SECONDS
Pings the window again and again for SECONDS, or until interrupted (a new ping as soon
as the last one is answered, at most every 20 ms), and prints the longest wait for an
answer in milliseconds; a ping still unanswered at the end counts with its wait so
far. With SECONDS 0 it waits for one answer however long it takes."""
import ctypes
import os
import select
import signal
import sys
import time

from xlib import XEvent, x11


STRUCTURE_NOTIFY = 1 << 17
SUBSTRUCTURE_NOTIFY = 1 << 19
CLIENT_MESSAGE = 33

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
window = int(sys.argv[1], 0)
duration = float(sys.argv[2])
root = x11.XDefaultRootWindow(display)
protocols = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
ping = x11.XInternAtom(display, b"_NET_WM_PING", 0)
# The program sends its answer to the root window (Qt with the structure mask, others
# with the substructure one).
x11.XSelectInput(display, root, STRUCTURE_NOTIFY | SUBSTRUCTURE_NOTIFY)
x11.XFlush(display)
fd = x11.XConnectionNumber(display)


def send(stamp):
    event = XEvent()
    event.xclient.type = CLIENT_MESSAGE
    event.xclient.window = window
    event.xclient.message_type = protocols
    event.xclient.format = 32
    event.xclient.data[0] = ping
    event.xclient.data[1] = stamp
    event.xclient.data[2] = window
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)


once = duration == 0
end = float("inf") if once else time.monotonic() + duration


def stop(*_):
    global end
    end = 0


signal.signal(signal.SIGINT, stop)
signal.signal(signal.SIGTERM, stop)
longest = 0.0
# Stamps of our own, so that two pingers at once do not take each other's answers.
stamp = (os.getpid() & 0xFFFF) << 12
sent = time.monotonic()
send(stamp)
while True:
    now = time.monotonic()
    if now >= end:
        longest = max(longest, now - sent)  # still waiting
        break
    select.select([fd], [], [], min(0.05, max(0.0, end - now)))
    answered = False
    while x11.XPending(display):
        event = XEvent()
        x11.XNextEvent(display, ctypes.byref(event))
        if (event.type == CLIENT_MESSAGE and event.xclient.message_type == protocols
                and event.xclient.data[0] == ping and event.xclient.data[1] == stamp):
            answered = True
    if answered:
        longest = max(longest, time.monotonic() - sent)
        if once:
            break
        time.sleep(0.02)
        stamp += 1
        sent = time.monotonic()
        send(stamp)
print(int(longest * 1000))
