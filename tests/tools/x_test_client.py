#!/usr/bin/env python3
"""An X11 client for the capture tests: windows of known pixels, driven by JSON lines on stdin.

Each request line is answered by one JSON line on stdout. Windows repaint themselves on every
Expose, so their pixels are known whatever covers them. When no window manager runs, the client
also does the little a window manager does that capture code reads: WM_STATE on its windows and
_NET_CLIENT_LIST / _NET_CLIENT_LIST_STACKING on the root (bottom to top).

Requests:
  {"cmd": "create", "name": N, "x", "y", "w", "h", "pattern": "solid"|"gradient"|"checker",
   "color": [r, g, b], "color2": [r, g, b], "title": T, "legacy_title": bool, "class": [inst, cls],
   "pid": P, "type": "_NET_WM_WINDOW_TYPE_...", "managed": bool,
   "titles": [[property, type, text], ...]}                               -> {"id": xid}
  {"cmd": "iconify" | "raise" | "destroy", "name": N}                      -> {"ok": true}
  {"cmd": "move", "name": N, "x", "y"} | {"cmd": "resize", "name": N, "w", "h"} -> {"ok": true}
  {"cmd": "later", "ms": M, "then": REQUEST}  runs REQUEST M ms from now, unanswered -> {"ok": true}
  {"cmd": "sync"}                                                          -> {"ok": true}
  {"cmd": "presses", "name": N}  pointer button presses the window received -> {"count": n}
  {"cmd": "adopt", "id": xid}  lists another program's window as managed   -> {"ok": true}
The gradient pattern paints pixel (x, y) as (x % 256, y % 256, color[2]); checker uses 8-pixel
cells, color at (0, 0); "raw" shows the w × h BGRA bytes of the file at "path". "titles" sets
each text property with its type: UTF8_STRING, STRING (Latin-1) or COMPOUND_TEXT (made by
Xlib from the text, as xterm makes its WM_NAME).
"""
import ctypes
import ctypes.util
import json
import locale
import os
import select
import sys
import time

x = ctypes.CDLL(ctypes.util.find_library("X11"))
P = ctypes.c_void_p
UL = ctypes.c_ulong
for name, res, args in [
    ("XOpenDisplay", P, [ctypes.c_char_p]),
    ("XDefaultScreen", ctypes.c_int, [P]),
    ("XRootWindow", UL, [P, ctypes.c_int]),
    ("XDefaultVisual", P, [P, ctypes.c_int]),
    ("XDefaultDepth", ctypes.c_int, [P, ctypes.c_int]),
    ("XCreateSimpleWindow", UL, [P, UL, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                 ctypes.c_uint, UL, UL]),
    ("XMapWindow", ctypes.c_int, [P, UL]),
    ("XUnmapWindow", ctypes.c_int, [P, UL]),
    ("XRaiseWindow", ctypes.c_int, [P, UL]),
    ("XDestroyWindow", ctypes.c_int, [P, UL]),
    ("XMoveWindow", ctypes.c_int, [P, UL, ctypes.c_int, ctypes.c_int]),
    ("XResizeWindow", ctypes.c_int, [P, UL, ctypes.c_uint, ctypes.c_uint]),
    ("XSelectInput", ctypes.c_int, [P, UL, ctypes.c_long]),
    ("XInternAtom", UL, [P, ctypes.c_char_p, ctypes.c_int]),
    ("XChangeProperty", ctypes.c_int, [P, UL, UL, UL, ctypes.c_int, ctypes.c_int, P, ctypes.c_int]),
    ("XDeleteProperty", ctypes.c_int, [P, UL, UL]),
    ("XCreateGC", P, [P, UL, UL, P]),
    ("XCreateImage", P, [P, P, ctypes.c_uint, ctypes.c_int, ctypes.c_int, ctypes.c_char_p,
                         ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int]),
    ("XPutImage", ctypes.c_int, [P, UL, P, P, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                 ctypes.c_int, ctypes.c_uint, ctypes.c_uint]),
    ("XPending", ctypes.c_int, [P]),
    ("XNextEvent", ctypes.c_int, [P, P]),
    ("XSync", ctypes.c_int, [P, ctypes.c_int]),
    ("XFlush", ctypes.c_int, [P]),
    ("XConnectionNumber", ctypes.c_int, [P]),
    ("XSupportsLocale", ctypes.c_int, []),
    ("Xutf8TextListToTextProperty", ctypes.c_int, [P, ctypes.POINTER(ctypes.c_char_p), ctypes.c_int,
                                                   ctypes.c_int, P]),
    ("XFree", ctypes.c_int, [P]),
]:
    f = getattr(x, name)
    f.restype, f.argtypes = res, args

EXPOSE, EXPOSURE_MASK, STRUCTURE_MASK = 12, 1 << 15, 1 << 17
BUTTON_PRESS, BUTTON_PRESS_MASK = 4, 1 << 2
ZPIXMAP, PROP_REPLACE = 2, 0
XA_ATOM, XA_CARDINAL, XA_STRING, XA_WINDOW, XA_WM_NAME = 4, 6, 31, 33, 39

dpy = x.XOpenDisplay(None)
if not dpy:
    sys.exit("cannot open the display")
screen = x.XDefaultScreen(dpy)
root = x.XRootWindow(dpy, screen)
visual = x.XDefaultVisual(dpy, screen)
depth = x.XDefaultDepth(dpy, screen)
gc = x.XCreateGC(dpy, root, 0, None)


def atom(name):
    return x.XInternAtom(dpy, name.encode(), 0)


def set_prop(win, prop, type_, fmt, values):
    if fmt == 8:
        data = bytes(values)
        buf = ctypes.create_string_buffer(data, len(data))
        count = len(data)
    else:
        arr = (ctypes.c_long * max(1, len(values)))(*values)
        buf, count = arr, len(values)
    x.XChangeProperty(dpy, win, atom(prop) if isinstance(prop, str) else prop, type_, fmt,
                      PROP_REPLACE, ctypes.cast(buf, P), count)


class XTextProperty(ctypes.Structure):
    _fields_ = [("value", P), ("encoding", UL), ("format", ctypes.c_int), ("nitems", UL)]


X_COMPOUND_TEXT_STYLE = 1


def compound_text(text):
    """The bytes Xlib makes of `text` as COMPOUND_TEXT, in a UTF-8 locale."""
    locale.setlocale(locale.LC_CTYPE, "C.UTF-8")
    if not x.XSupportsLocale():
        raise RuntimeError("Xlib does not support the C.UTF-8 locale")
    items = (ctypes.c_char_p * 1)(text.encode())
    prop = XTextProperty()
    rc = x.Xutf8TextListToTextProperty(dpy, items, 1, X_COMPOUND_TEXT_STYLE, ctypes.byref(prop))
    if rc != 0:
        raise RuntimeError("Xlib cannot write %r as compound text (%d)" % (text, rc))
    data = ctypes.string_at(prop.value, prop.nitems)
    x.XFree(prop.value)
    return data


def set_text_prop(win, prop, type_, text):
    if type_ == "COMPOUND_TEXT":
        data = compound_text(text)
    else:
        data = text.encode("latin-1" if type_ == "STRING" else "utf-8")
    set_prop(win, prop, atom(type_), 8, data)


act_as_wm = True
windows = {}   # name -> dict(id, image, managed)
stacking = []  # managed ids, bottom to top


def pixels(req):
    w, h = req["w"], req["h"]
    c1 = req.get("color", [0, 0, 0])
    c2 = req.get("color2", [255, 255, 255])
    pattern = req.get("pattern", "solid")
    if pattern == "raw":
        with open(req["path"], "rb") as f:
            return f.read()
    rows = []
    if pattern == "solid":
        row = bytes([c1[2], c1[1], c1[0], 0]) * w
        return row * h
    for y in range(h):
        if pattern == "gradient":
            rows.append(bytes(b for xx in range(w) for b in (c1[2], y % 256, xx % 256, 0)))
        else:  # checker
            cells = []
            for xx in range(w):
                c = c1 if ((xx // 8) + (y // 8)) % 2 == 0 else c2
                cells.append(bytes([c[2], c[1], c[0], 0]))
            rows.append(b"".join(cells))
    return b"".join(rows)


def paint(entry):
    x.XPutImage(dpy, entry["id"], gc, entry["image"], 0, 0, 0, 0, entry["w"], entry["h"])


def publish():
    if not act_as_wm:
        return
    set_prop(root, "_NET_CLIENT_LIST", XA_WINDOW, 32, stacking)
    set_prop(root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW, 32, stacking)


def create(req):
    w, h = req["w"], req["h"]
    win = x.XCreateSimpleWindow(dpy, root, req.get("x", 0), req.get("y", 0), w, h, 0, 0, 0)
    x.XSelectInput(dpy, win, EXPOSURE_MASK | STRUCTURE_MASK | BUTTON_PRESS_MASK)
    title = req.get("title")
    if title is not None:
        if req.get("legacy_title"):
            set_prop(win, XA_WM_NAME, XA_STRING, 8, title.encode("latin-1"))
        else:
            set_prop(win, "_NET_WM_NAME", atom("UTF8_STRING"), 8, title.encode())
    for prop, type_, text in req.get("titles", []):
        set_text_prop(win, prop, type_, text)
    if "class" in req:
        inst, cls = req["class"]
        set_prop(win, 67, XA_STRING, 8, inst.encode() + b"\0" + cls.encode() + b"\0")  # WM_CLASS
    if "pid" in req:
        set_prop(win, "_NET_WM_PID", XA_CARDINAL, 32, [req["pid"]])
    if "type" in req:
        set_prop(win, "_NET_WM_WINDOW_TYPE", XA_ATOM, 32, [atom(req["type"])])
    data = ctypes.create_string_buffer(pixels(req))
    image = x.XCreateImage(dpy, visual, depth, ZPIXMAP, 0, ctypes.cast(data, ctypes.c_char_p), w,
                           h, 32, 0)
    entry = {"id": win, "image": image, "data": data, "w": w, "h": h,
             "managed": req.get("managed", True), "presses": 0}
    windows[req["name"]] = entry
    if entry["managed"] and act_as_wm:
        set_prop(win, "WM_STATE", atom("WM_STATE"), 32, [1, 0])
        stacking.append(win)
        publish()
    x.XMapWindow(dpy, win)
    x.XSync(dpy, 0)
    paint(entry)
    x.XSync(dpy, 0)
    return {"id": win}


def handle(req):
    cmd = req["cmd"]
    if cmd == "create":
        return create(req)
    if cmd == "sync":
        x.XSync(dpy, 0)
        return {"ok": True}
    if cmd == "later":
        scheduled.append((time.monotonic() + req["ms"] / 1000, req["then"]))
        return {"ok": True}
    if cmd == "adopt":
        set_prop(req["id"], "WM_STATE", atom("WM_STATE"), 32, [1, 0])
        stacking.append(req["id"])
        publish()
        x.XSync(dpy, 0)
        return {"ok": True}
    entry = windows[req["name"]]
    win = entry["id"]
    if cmd == "presses":
        x.XSync(dpy, 0)
        pump()
        return {"count": entry["presses"]}
    if cmd == "iconify":
        x.XUnmapWindow(dpy, win)
        if act_as_wm:
            set_prop(win, "WM_STATE", atom("WM_STATE"), 32, [3, 0])
    elif cmd == "raise":
        x.XRaiseWindow(dpy, win)
        if win in stacking:
            stacking.remove(win)
            stacking.append(win)
            publish()
    elif cmd == "move":
        x.XMoveWindow(dpy, win, req["x"], req["y"])
    elif cmd == "resize":
        x.XResizeWindow(dpy, win, req["w"], req["h"])
    elif cmd == "destroy":
        x.XDestroyWindow(dpy, win)
        if win in stacking:
            stacking.remove(win)
            publish()
        del windows[req["name"]]
    x.XSync(dpy, 0)
    return {"ok": True}


def pump():
    event = ctypes.create_string_buffer(192)
    while x.XPending(dpy):
        x.XNextEvent(dpy, event)
        kind = ctypes.c_int.from_buffer(event).value
        if kind in (EXPOSE, BUTTON_PRESS):
            win = ctypes.c_ulong.from_buffer(event, 32).value  # the event's window
            for entry in windows.values():
                if entry["id"] == win:
                    if kind == EXPOSE:
                        paint(entry)
                    else:
                        entry["presses"] += 1
    x.XFlush(dpy)


scheduled = []  # (when, request) of "later"


def main():
    global act_as_wm
    act_as_wm = os.environ.get("LQ_TEST_CLIENT_WM", "1") == "1"
    if act_as_wm:
        publish()
    fd = x.XConnectionNumber(dpy)
    pending = b""
    while True:
        pump()
        now = time.monotonic()
        for due in [entry for entry in scheduled if entry[0] <= now]:
            scheduled.remove(due)
            handle(due[1])
        ready, _, _ = select.select([sys.stdin.fileno(), fd], [], [], 0.05)
        if sys.stdin.fileno() in ready:
            chunk = os.read(sys.stdin.fileno(), 65536)
            if not chunk:
                break
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                if line.strip():
                    try:
                        answer = handle(json.loads(line))
                    except Exception as error:  # reported to the test, which fails on it
                        answer = {"error": repr(error)}
                    sys.stdout.write(json.dumps(answer) + "\n")
                    sys.stdout.flush()
    if act_as_wm:
        x.XDeleteProperty(dpy, root, atom("_NET_CLIENT_LIST"))
        x.XDeleteProperty(dpy, root, atom("_NET_CLIENT_LIST_STACKING"))
        x.XSync(dpy, 0)


main()
