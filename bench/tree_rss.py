#!/usr/bin/env python3
"""Runs a command and writes the peak resident memory of its process tree (the sum of VmRSS over
the command and every process below it, sampled every 50 ms) to OUT, in MB.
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


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


out, command = sys.argv[1], sys.argv[2:]
proc = subprocess.Popen(command)
peak = 0
while proc.poll() is None:
    kids, total, todo = children(), 0, [proc.pid]
    while todo:
        pid = todo.pop()
        total += rss_kib(pid)
        todo += kids.get(pid, [])
    peak = max(peak, total)
    time.sleep(0.05)
with open(out, "w") as f:
    f.write(f"{peak / 1024:.0f}\n")
sys.exit(proc.returncode)
