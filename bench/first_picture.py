#!/usr/bin/python3
"""Waits until a picture shows at a point of a program's window (the point is
no longer black) and prints the CLOCK_MONOTONIC time (seconds) when it was
first seen, or -1 on time-out.

Usage: first_picture.py PID DY TIMEOUT_S (on $DISPLAY)
The point is the middle of the program's largest mapped window, moved down by DY pixels."""
import sys
import time

from Xlib import X, display


def windows_of(d, pid):
    atom = d.intern_atom("_NET_WM_PID")
    found = []
    def walk(w):
        try:
            prop = w.get_full_property(atom, X.AnyPropertyType)
            if prop and prop.value[0] == pid and w.get_attributes().map_state == X.IsViewable:
                found.append(w)
            for child in w.query_tree().children:
                walk(child)
        except Exception:
            pass
    walk(d.screen().root)
    return found


def main():
    pid, dy, timeout = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
    d = display.Display()
    deadline = time.monotonic() + timeout
    window = None
    while time.monotonic() < deadline:
        if window is None:
            found = windows_of(d, pid)
            if found:
                window = max(found, key=lambda w: w.get_geometry().width * w.get_geometry().height)
                g = window.get_geometry()
                x, y = g.width // 2, g.height // 2 + dy
            else:
                time.sleep(0.01)
                continue
        try:
            data = window.get_image(x, y, 1, 1, X.ZPixmap, 0xffffffff).data
        except Exception:
            window = None
            continue
        if data[0] + data[1] + data[2] > 90:
            print("%.6f" % time.monotonic())
            return
        time.sleep(0.002)
    print("-1")


if __name__ == "__main__":
    main()
