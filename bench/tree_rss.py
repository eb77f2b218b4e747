#!/usr/bin/env python3
"""Runs a command and writes the peak resident memory of its process tree (the sum of VmRSS over
the command and every process below it, sampled every 50 ms) to OUT, in MB, and each program's
own peak (by its name; processes of one name summed per sample) to OUT.by-program, one
"name MB" line each, largest first.
    python3 bench/tree_rss.py OUT command [args...]"""
import os
import subprocess
import sys
import time


def children():
    kids = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        kids.setdefault(ppid, []).append(int(entry))
    return kids


def status(pid):
    """The process's name and VmRSS in KiB."""
    name, rss = "?", 0
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("Name:"):
                    name = line.split(None, 1)[1].strip()
                elif line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
    except OSError:
        pass
    return name, rss


out, command = sys.argv[1], sys.argv[2:]
proc = subprocess.Popen(command)
peak, by_program = 0, {}
while proc.poll() is None:
    kids, total, todo, sample = children(), 0, [proc.pid], {}
    while todo:
        pid = todo.pop()
        name, rss = status(pid)
        total += rss
        sample[name] = sample.get(name, 0) + rss
        todo += kids.get(pid, [])
    peak = max(peak, total)
    for name, rss in sample.items():
        by_program[name] = max(by_program.get(name, 0), rss)
    time.sleep(0.05)
with open(out, "w") as f:
    f.write(f"{peak / 1024:.0f}\n")
with open(out + ".by-program", "w") as f:
    for name, rss in sorted(by_program.items(), key=lambda item: -item[1]):
        f.write(f"{name} {rss / 1024:.0f}\n")
sys.exit(proc.returncode)
