#!/usr/bin/env python3
"""Picture and sound for the sync benchmark: a dark full-screen window whose square turns white
for one frame every PERIOD seconds and, at each of those instants, a beep into a PulseAudio sink.

Every MARK-th flash is a marker: a second square, right of the first (as far from it as half its
width), lights with it and its beep is an octave higher, so that an analysis can tell which beep
is whose even when they are a period or more apart.

The sound goes through one playback stream kept open for the whole run and fed a timeline of
silence with the beeps spliced in, so every beep has the same latency; the flashes are timed by
the stream's own latency to go when their beeps are heard. Prints "ready" once both run and
runs until stdin closes; then prints how far the beeps were heard from the flashes over the run
and how late the squares were drawn.
"""
import argparse
import array
import ctypes
import ctypes.util
import itertools
import math
import os
import select
import statistics
import sys
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("--sink", default="lq_out")
parser.add_argument("--fps", type=float, default=30.0)
parser.add_argument("--period", type=float, default=2.0, help="seconds between flashes")
parser.add_argument("--mark", type=int, default=5, help="every how many flashes a marker goes")
parser.add_argument("--square", default="320,270,200,200", help="x,y,width,height")
parser.add_argument("--beep-ms", type=float, default=20.0)
parser.add_argument("--beep-hz", type=float, default=1000.0)
opts = parser.parse_args()

DARK, WHITE = 0x202020, 0xFFFFFF
RATE = 48000

x = ctypes.CDLL(ctypes.util.find_library("X11"))
P, UL, I, U = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
for name, res, args in [
    ("XOpenDisplay", P, [ctypes.c_char_p]),
    ("XDefaultScreen", I, [P]),
    ("XRootWindow", UL, [P, I]),
    ("XDisplayWidth", I, [P, I]),
    ("XDisplayHeight", I, [P, I]),
    ("XCreateSimpleWindow", UL, [P, UL, I, I, U, U, U, UL, UL]),
    ("XMapWindow", I, [P, UL]),
    ("XCreateGC", P, [P, UL, UL, P]),
    ("XSetForeground", I, [P, P, UL]),
    ("XFillRectangle", I, [P, UL, P, I, I, U, U]),
    ("XSync", I, [P, I]),
]:
    f = getattr(x, name)
    f.restype, f.argtypes = res, args

dpy = x.XOpenDisplay(None)
if not dpy:
    sys.exit("av_sync_fixture: no X display")
screen = x.XDefaultScreen(dpy)
w, h = x.XDisplayWidth(dpy, screen), x.XDisplayHeight(dpy, screen)
win = x.XCreateSimpleWindow(dpy, x.XRootWindow(dpy, screen), 0, 0, w, h, 0, DARK, DARK)
x.XMapWindow(dpy, win)
gc = x.XCreateGC(dpy, win, 0, None)
sx, sy, sw, sh = (int(v) for v in opts.square.split(","))


def squares(color, marker):
    x.XSetForeground(dpy, gc, color)
    x.XFillRectangle(dpy, win, gc, sx, sy, sw, sh)
    if marker:
        x.XFillRectangle(dpy, win, gc, sx + sw + sw // 2, sy, sw, sh)
    x.XSync(dpy, 0)


squares(DARK, True)


def tone(hz):
    length = int(RATE * opts.beep_ms / 1000)
    return [int(16000 * math.sin(2 * math.pi * hz * i / RATE)) for i in range(length)]


beeps = (tone(opts.beep_hz), tone(2 * opts.beep_hz))  # (plain, marker)
period = int(round(RATE * opts.period))  # the flashes, in samples of the sound's timeline
first = RATE  # a second of silence before the first beep


def chunk(start, count):
    """The timeline's samples [start, start + count): silence and the beeps."""
    out = array.array("h", bytes(2 * count))
    k = max(0, (start - first) // period)
    while first + k * period < start + count:
        onset = first + k * period
        beep = beeps[k % opts.mark == 0]
        for i in range(max(start, onset), min(start + count, onset + len(beep))):
            out[i - start] = beep[i - onset]
        k += 1
    return out.tobytes()


class SampleSpec(ctypes.Structure):
    _fields_ = [("format", I), ("rate", ctypes.c_uint32), ("channels", ctypes.c_uint8)]


class BufferAttr(ctypes.Structure):
    _fields_ = [(n, ctypes.c_uint32) for n in ("maxlength", "tlength", "prebuf", "minreq",
                                               "fragsize")]


pa = ctypes.CDLL(ctypes.util.find_library("pulse-simple"))
pa.pa_simple_new.restype = P
pa.pa_simple_new.argtypes = [ctypes.c_char_p, ctypes.c_char_p, I, ctypes.c_char_p,
                             ctypes.c_char_p, ctypes.POINTER(SampleSpec), P,
                             ctypes.POINTER(BufferAttr), ctypes.POINTER(I)]
pa.pa_simple_write.argtypes = [P, ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(I)]
pa.pa_simple_get_latency.restype = ctypes.c_uint64
pa.pa_simple_get_latency.argtypes = [P, ctypes.POINTER(I)]
error = I(0)
# prebuf 0: the stream never stops, so a late write loses its own samples and moves nothing
# after it; 20 ms asked for keeps the sink at a low latency from the start.
attr = BufferAttr(0xFFFFFFFF, 2 * RATE * 20 // 1000, 0, 0xFFFFFFFF, 0xFFFFFFFF)
stream = pa.pa_simple_new(None, b"lq-av-sync-fixture", 1, opts.sink.encode(), b"beeps",
                          ctypes.byref(SampleSpec(3, RATE, 1)), None, ctypes.byref(attr),
                          ctypes.byref(error))
if not stream:
    sys.exit(f"av_sync_fixture: no playback stream on {opts.sink} (error {error.value})")
done = threading.Event()
# When sample 0 of the timeline plays (sample n plays n / RATE later), from the stream's latency
# every 100 ms: the time a written sample waits before it is heard.
zeros = []


def play():
    """Writes the timeline in 5 ms pieces; each write waits for room in the stream's buffer."""
    written = 0
    while not done.is_set():
        data = chunk(written, RATE // 200)
        if pa.pa_simple_write(stream, data, len(data), ctypes.byref(error)) < 0:
            print(f"av_sync_fixture: playback failed (error {error.value})", file=sys.stderr)
            os._exit(1)  # the whole fixture: flashes without their beeps measure nothing
        written += RATE // 200
        if written % (RATE // 10) == 0:
            wait = pa.pa_simple_get_latency(stream, ctypes.byref(error)) / 1e6
            zeros.append(time.monotonic() + wait - written / RATE)


def report(zero, late):
    heard = sorted(1000 * (z - zero) for z in zeros[5:]) or [0.0]
    late = late or [0.0]
    low, high = heard[len(heard) // 20], heard[-1 - len(heard) // 20]
    print(f"fixture: beeps heard {statistics.median(heard):+.1f} ms from their flashes (5-95%: "
          f"{low:+.1f}..{high:+.1f}, from the stream's latency every 100 ms); the squares drawn "
          f"{statistics.median(late):.1f} ms late (at most {max(late):.1f})", flush=True)


player = threading.Thread(target=play, daemon=True)
player.start()
while len(zeros) < 5:  # half a second of playing, the stream settled
    time.sleep(0.05)
zero = statistics.median(zeros)  # the flashes go when their beeps are heard
frame = 1.0 / opts.fps
late = []  # how long after its time each change of the squares was on the screen
print("ready", flush=True)
for k in itertools.count():
    flash_on = zero + (first + k * period) / RATE
    for due, color in ((flash_on, WHITE), (flash_on + frame, DARK)):
        while (now := time.monotonic()) < due:
            if select.select([sys.stdin], [], [], due - now)[0] and not sys.stdin.read(1):
                done.set()
                player.join()
                report(zero, late)
                sys.exit(0)
        squares(color, k % opts.mark == 0)
        late.append(1000 * (time.monotonic() - due))
