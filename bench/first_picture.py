#!/usr/bin/python3
"""Waits until a picture shows at a point of a program's window (the point is
no longer black) and prints the CLOCK_MONOTONIC time (seconds) when it was
first seen, or -1 on time-out.

Usage: first_picture.py PID DY TIMEOUT_S (on $DISPLAY)
The point is the middle of the program's largest mapped window, moved down by DY pixels."""
import sys
import time

from Xlib import X, display
from Xlib.support import unix_connect

_connect_path = unix_connect._get_unix_socket


def _connect_abstract_first(address):
    """The server's abstract socket first, as libxcb connects: it belongs to
    this network namespace, while the file of the same number in
    /tmp/.X11-unix may be another server's (display numbers are shared by the
    whole machine)."""
    try:
        return _connect_path("\0" + address.lstrip("\0"))
    except OSError:
        return _connect_path(address)


unix_connect._get_unix_socket = _connect_abstract_first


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
    data = b""
    while time.monotonic() < deadline:
        if window is None:
            try:
                sizes = [(w.get_geometry(), w) for w in windows_of(d, pid)]
            except Exception:   # a window went away meanwhile: look again
                sizes = []
            if sizes:
                g, window = max(sizes, key=lambda s: s[0].width * s[0].height)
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
    sys.stderr.write("first_picture.py: no picture in %.0f s (window %s, last pixel %s)\n"
                     % (timeout, "found" if window is not None else "not found", list(data[:3]) if window else "-"))
    print("-1")


if __name__ == "__main__":
    main()
