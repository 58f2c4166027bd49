#!/usr/bin/python3
"""Listens to the text events of every application over AT-SPI, as a screen reader
does, and asks the text for its caret after each caret move (as Orca does). Prints one
line per event heard, until ended by a signal."""
import signal
import sys

import pyatspi


def heard(event):
    line = f"{event.type} {event.detail1} {event.detail2}"
    if event.type.startswith("object:text-caret-moved"):
        try:
            line += f" caret={event.source.queryText().caretOffset}"
        except Exception:  # the text went away
            pass
    print(line, flush=True)


signal.signal(signal.SIGTERM, lambda *_: (pyatspi.Registry.stop(), sys.exit(0)))
pyatspi.Registry.registerEventListener(heard, "object:text-changed:insert", "object:text-changed:delete", "object:text-caret-moved")
pyatspi.Registry.start()
