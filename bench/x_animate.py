#!/usr/bin/env python3
"""A full-screen window whose picture changes every frame: a bar moving over a gradient, put
with XPutImage at the given rate until stdin closes. For the screen recording benchmark."""
import ctypes
import ctypes.util
import select
import sys
import time

rate = float(sys.argv[1]) if len(sys.argv) > 1 else 60.0
x = ctypes.CDLL(ctypes.util.find_library("X11"))
P, UL = ctypes.c_void_p, ctypes.c_ulong
for name, res, args in [
    ("XOpenDisplay", P, [ctypes.c_char_p]),
    ("XDefaultScreen", ctypes.c_int, [P]),
    ("XRootWindow", UL, [P, ctypes.c_int]),
    ("XDefaultVisual", P, [P, ctypes.c_int]),
    ("XDefaultDepth", ctypes.c_int, [P, ctypes.c_int]),
    ("XDisplayWidth", ctypes.c_int, [P, ctypes.c_int]),
    ("XDisplayHeight", ctypes.c_int, [P, ctypes.c_int]),
    ("XCreateSimpleWindow", UL, [P, UL, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                 ctypes.c_uint, UL, UL]),
    ("XMapWindow", ctypes.c_int, [P, UL]),
    ("XCreateGC", P, [P, UL, UL, P]),
    ("XCreateImage", P, [P, P, ctypes.c_uint, ctypes.c_int, ctypes.c_int, ctypes.c_char_p,
                         ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int]),
    ("XPutImage", ctypes.c_int, [P, UL, P, P, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                 ctypes.c_int, ctypes.c_uint, ctypes.c_uint]),
    ("XSync", ctypes.c_int, [P, ctypes.c_int]),
]:
    f = getattr(x, name)
    f.restype, f.argtypes = res, args

dpy = x.XOpenDisplay(None)
screen = x.XDefaultScreen(dpy)
w, h = x.XDisplayWidth(dpy, screen), x.XDisplayHeight(dpy, screen)
win = x.XCreateSimpleWindow(dpy, x.XRootWindow(dpy, screen), 0, 0, w, h, 0, 0, 0)
x.XMapWindow(dpy, win)
gc = x.XCreateGC(dpy, win, 0, None)
row = bytes((i * 255 // w) & 0xFF for i in range(w))
gradient = bytearray()
for y in range(h):
    line = bytearray(w * 4)
    line[0::4] = row
    line[1::4] = bytes([y * 255 // h]) * w
    gradient += line
images = []
for k in range(8):
    buf = bytearray(gradient)
    bar = (k * w // 8)
    for y in range(h):
        start = (y * w + bar) * 4
        buf[start:start + 4 * (w // 16)] = b"\xff" * (4 * (w // 16))
    data = ctypes.create_string_buffer(bytes(buf))
    images.append((data, x.XCreateImage(dpy, x.XDefaultVisual(dpy, screen),
                                        x.XDefaultDepth(dpy, screen), 2, 0,
                                        ctypes.cast(data, ctypes.c_char_p), w, h, 32, 0)))
print("ready", flush=True)
period, frame, start = 1.0 / rate, 0, time.monotonic()
while True:
    x.XPutImage(dpy, win, gc, images[frame % len(images)][1], 0, 0, 0, 0, w, h)
    x.XSync(dpy, 0)
    frame += 1
    wait = start + frame * period - time.monotonic()
    if select.select([sys.stdin], [], [], max(wait, 0))[0] and not sys.stdin.read(1):
        break
