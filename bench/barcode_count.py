#!/usr/bin/env python3
"""Reads the frame numbers `bench/x_barcode.py` drew from a recording and prints, as JSON, the
frames of the file, the distinct numbers among them, repeats (a frame whose number equals the one
before), frames without a readable number, the numbers skipped between the first and the last
read, and the one-frame flashes kept (numbers that are multiples of two seconds at `rate`)."""
import json
import subprocess
import sys

CELL, BITS = 48, 16
path, rate = sys.argv[1], float(sys.argv[2])
flash_every = max(1, int(round(2 * rate)))
raw = subprocess.run(
    ["ffmpeg", "-v", "error", "-i", path, "-vf",
     f"crop={CELL * BITS}:{2 * CELL}:0:0,scale={BITS}:2:flags=area,format=gray",
     "-fps_mode", "passthrough", "-f", "rawvideo", "-"], check=True, capture_output=True).stdout
numbers = []
for i in range(0, len(raw) - 2 * BITS + 1, 2 * BITS):
    top, bottom = raw[i:i + BITS], raw[i + BITS:i + 2 * BITS]
    bits = [1 if v > 160 else 0 if v < 96 else None for v in top]
    inverse = [1 if v > 160 else 0 if v < 96 else None for v in bottom]
    if None in bits or None in inverse or any(a == b for a, b in zip(bits, inverse)):
        numbers.append(None)
        continue
    numbers.append(sum(b << k for k, b in enumerate(bits)))
read = [n for n in numbers if n is not None]
distinct = set(read)
repeats = sum(1 for a, b in zip(numbers, numbers[1:]) if a is not None and a == b)
span = (max(read) - min(read) + 1) if read else 0
print(json.dumps({
    "frames": len(numbers),
    "distinct": len(distinct),
    "repeats": repeats,
    "unreadable": len(numbers) - len(read),
    "skipped": span - len(distinct),
    "flashes": sum(1 for n in distinct if n % flash_every == 0),
    "flashes_shown": sum(1 for n in range(min(read), max(read) + 1) if n % flash_every == 0)
    if read else 0,
}))
