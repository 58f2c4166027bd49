#!/usr/bin/python3
"""Reads and works the running tavolin over AT-SPI, as a screen reader does.

Usage: atspi.py STEP...  where a STEP is one of
  text=ROLE=TEXT          an object of that role whose name is exactly TEXT exists
  has=ROLE=TEXT           an object of that role whose name contains TEXT exists
  actions=NAME=A,B        the button called NAME offers exactly the actions A, B
  do=NAME=ACTION          runs ACTION of the object called NAME
  caret=N                 the shown document's text reports its caret at offset N
  selections=S-E,...      ... and exactly these selections (offsets; "none" for none)
  insert=TEXT             inserts TEXT at the start of the shown editable text
  where=NAME              prints the screen position of the middle of the shown object
                          called NAME, as "X Y"
Exits 1 with a message at the first step that does not hold (after a few seconds)."""
import sys
import time

import pyatspi


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "Tavolin":
            return app
    return None


def walk(node, depth=0):
    if node is None or depth > 30:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def find(pred):
    app = application()
    if app is None:
        return None
    for node in walk(app):
        try:
            if pred(node):
                return node
        except Exception:  # an object that went away while we looked
            continue
    return None


def document():
    """The text of the document on show (the editor is the only multi-line text)."""
    def shown_document(n):
        states = n.getState()
        return (n.getRoleName() == "text" and states.contains(pyatspi.STATE_MULTI_LINE)
                and states.contains(pyatspi.STATE_SHOWING))
    node = find(shown_document)
    return node.queryText() if node is not None else None


def holds(step):
    kind, _, rest = step.partition("=")
    if kind == "text":
        role, _, text = rest.partition("=")
        node = find(lambda n: n.getRoleName() == role and n.name == text)
        return node is not None, f"no {role} reads '{text}'"
    if kind == "has":
        role, _, text = rest.partition("=")
        node = find(lambda n: n.getRoleName() == role and text in n.name)
        return node is not None, f"no {role} contains '{text}'"
    if kind == "actions":
        name, _, want = rest.partition("=")
        node = find(lambda n: n.getRoleName() in ("push button", "push button menu", "toggle button")
                    and n.name == name)
        got = actions(node) if node is not None else None
        return got == want.split(","), f"'{name}' offers {got}, expected {want.split(',')}"
    if kind == "do":
        name, _, action = rest.partition("=")
        node = find(lambda n: n.name == name and action in actions(n))
        if node is None:
            return False, f"nothing called '{name}' offers '{action}'"
        act = node.queryAction()
        act.doAction(actions(node).index(action))
        return True, ""
    if kind in ("caret", "selections"):
        text = document()
        if text is None:
            return False, "no document text is shown"
        if kind == "caret":
            return text.caretOffset == int(rest), f"the caret is at {text.caretOffset}, expected {rest}"
        got = [f"{s}-{e}" for s, e in (text.getSelection(i) for i in range(text.getNSelections()))]
        want = [] if rest == "none" else rest.split(",")
        return got == want, f"the selections are {got or 'none'}, expected {want or 'none'}"
    if kind == "where":
        node = find(lambda n: n.name == rest and n.getState().contains(pyatspi.STATE_SHOWING))
        if node is None:
            return False, f"nothing called '{rest}' is shown"
        x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        print(f"{x + w // 2} {y + h // 2}")
        return True, ""
    if kind == "insert":
        node = find(lambda n: n.getRoleName() == "text"
                    and n.getState().contains(pyatspi.STATE_SHOWING)
                    and n.getState().contains(pyatspi.STATE_EDITABLE))
        if node is None:
            return False, "no editable text is shown"
        return node.queryEditableText().insertText(0, rest, len(rest.encode("utf-8"))), \
            "the text refused the insertion"
    return False, f"unknown step '{step}'"


for step in sys.argv[1:]:
    message = ""
    for _ in range(50):
        ok, message = holds(step)
        if ok:
            break
        time.sleep(0.1)
    else:
        sys.exit(f"{step}: {message}")
