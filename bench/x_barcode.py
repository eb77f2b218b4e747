#!/usr/bin/env python3
"""A full-screen window whose whole picture changes every frame and carries its frame number, for
the screen recording benchmark: a gradient scrolled by a few pixels a frame, the frame number as
16 black-or-white cells in the top-left corner with their complement below (so a torn or blurred
frame reads as no number), and a white square in the middle on every frame whose number is a
multiple of two seconds' worth (a one-frame flash). Each frame is composed off screen and shown
with one copy, so a grab sees a whole frame. Runs at the given rate until stdin closes, then
prints how many frames it showed and how many it showed late."""
import ctypes
import ctypes.util
import select
import sys
import time

CELL, BITS = 48, 16
rate = float(sys.argv[1]) if len(sys.argv) > 1 else 30.0
x = ctypes.CDLL(ctypes.util.find_library("X11"))
P, UL, I, U = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
for name, res, args in [
    ("XOpenDisplay", P, [ctypes.c_char_p]),
    ("XDefaultScreen", I, [P]),
    ("XRootWindow", UL, [P, I]),
    ("XDefaultVisual", P, [P, I]),
    ("XDefaultDepth", I, [P, I]),
    ("XDisplayWidth", I, [P, I]),
    ("XDisplayHeight", I, [P, I]),
    ("XCreateSimpleWindow", UL, [P, UL, I, I, U, U, U, UL, UL]),
    ("XCreatePixmap", UL, [P, UL, U, U, U]),
    ("XMapWindow", I, [P, UL]),
    ("XCreateGC", P, [P, UL, UL, P]),
    ("XSetForeground", I, [P, P, UL]),
    ("XFillRectangle", I, [P, UL, P, I, I, U, U]),
    ("XCopyArea", I, [P, UL, UL, P, I, I, U, U, I, I]),
    ("XCreateImage", P, [P, P, U, I, I, ctypes.c_char_p, U, U, I, I]),
    ("XPutImage", I, [P, UL, P, P, I, I, I, I, U, U]),
    ("XSync", I, [P, I]),
]:
    f = getattr(x, name)
    f.restype, f.argtypes = res, args

dpy = x.XOpenDisplay(None)
screen = x.XDefaultScreen(dpy)
w, h = x.XDisplayWidth(dpy, screen), x.XDisplayHeight(dpy, screen)
depth = x.XDefaultDepth(dpy, screen)
root = x.XRootWindow(dpy, screen)
win = x.XCreateSimpleWindow(dpy, root, 0, 0, w, h, 0, 0, 0)
x.XMapWindow(dpy, win)
gc = x.XCreateGC(dpy, win, 0, None)

# The gradient twice as wide as the screen, so any scroll offset has a whole screen of it.
gw = 2 * w
row = bytearray(gw * 4)
for i in range(gw):
    v = (i * 255 // w) & 0xFF
    row[i * 4:i * 4 + 3] = bytes((v, 255 - v, (v * 3) & 0xFF))
data = ctypes.create_string_buffer(bytes(row) * 8)
strip = x.XCreateImage(dpy, x.XDefaultVisual(dpy, screen), depth, 2, 0,
                       ctypes.cast(data, ctypes.c_char_p), gw, 8, 32, 0)
gradient = x.XCreatePixmap(dpy, win, gw, h, depth)
for y in range(0, h, 8):
    x.XPutImage(dpy, gradient, gc, strip, 0, 0, 0, y, gw, 8)
back = x.XCreatePixmap(dpy, win, w, h, depth)
x.XSync(dpy, 0)

flash_every = max(1, int(round(2 * rate)))
print("ready", flush=True)
period, frame, late, start = 1.0 / rate, 0, 0, time.monotonic()
while True:
    x.XCopyArea(dpy, gradient, back, gc, (frame * 7) % w, 0, w, h, 0, 0)
    for bit in range(BITS):
        on = (frame >> bit) & 1
        for level, y in ((on, 0), (1 - on, CELL)):
            x.XSetForeground(dpy, gc, 0xFFFFFF if level else 0)
            x.XFillRectangle(dpy, back, gc, bit * CELL, y, CELL, CELL)
    if frame % flash_every == 0:
        x.XSetForeground(dpy, gc, 0xFFFFFF)
        x.XFillRectangle(dpy, back, gc, w // 2 - 100, h // 2 - 100, 200, 200)
    x.XCopyArea(dpy, back, win, gc, 0, 0, w, h, 0, 0)
    x.XSync(dpy, 0)
    frame += 1
    wait = start + frame * period - time.monotonic()
    if wait < 0:
        late += 1
    if select.select([sys.stdin], [], [], max(wait, 0))[0] and not sys.stdin.read(1):
        break
print(f"shown {frame} late {late}", flush=True)
