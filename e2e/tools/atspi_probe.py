#!/usr/bin/python3
"""What a screen reader finds of Folioray on the accessibility bus.

Reads the AT-SPI tree of the session the environment points at and prints
one JSON object: the applications on the bus, whether one of them has a
window titled Folioray, and the push buttons inside that window by name.
Run with the bus of the app under test (DBUS_SESSION_BUS_ADDRESS).
"""
import json
import sys

import pyatspi

# The web view's tree is deep (page, landmarks, panes); buttons sit well within this.
MAX_DEPTH = 60
MAX_NODES = 20000


def walk(node, depth, out, seen):
    if node is None or depth > MAX_DEPTH or seen[0] > MAX_NODES:
        return
    seen[0] += 1
    try:
        role = node.getRole()
        name = node.name or ""
    except Exception:
        return
    if role == pyatspi.ROLE_PUSH_BUTTON and name:
        out.append(name)
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        walk(child, depth + 1, out, seen)


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    apps = []
    window = None
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None:
            continue
        apps.append(app.name or "")
        for j in range(app.childCount):
            frame = app.getChildAtIndex(j)
            if frame is not None and frame.getRole() == pyatspi.ROLE_FRAME and "Folioray" in (frame.name or ""):
                window = frame
    buttons = []
    if window is not None:
        walk(window, 0, buttons, [0])
    json.dump({"apps": apps, "window": window.name if window is not None else None, "buttons": buttons}, sys.stdout)


if __name__ == "__main__":
    main()
