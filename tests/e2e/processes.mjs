// The processes a program started, read from /proc: its web and network processes.
import { readFileSync, readdirSync } from "node:fs";
import { basename } from "node:path";

function parentOf(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  // The name in parentheses may hold spaces; the fields after it do not.
  return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
}

function nameOf(pid) {
  const argv0 = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0];
  return basename(argv0);
}

// Every living process below `pid` (children, their children, ...) as {pid, name}, where the
// name is the base name of the program it runs (e.g. "WebKitWebProcess").
export function descendants(pid) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      parents.set(Number(entry), parentOf(entry));
    } catch {} // ended while we looked
  }
  const out = [];
  const stack = [pid];
  while (stack.length) {
    const parent = stack.pop();
    for (const [child, ppid] of parents) {
      if (ppid !== parent) continue;
      try {
        out.push({ pid: child, name: nameOf(child) });
      } catch {
        continue;
      }
      stack.push(child);
    }
  }
  return out;
}

export const webProcesses = (pid) => descendants(pid).filter((p) => p.name === "WebKitWebProcess");

// The FFmpeg child writing into `folder`, once it runs.
export function ffmpegFor(folder) {
  for (const pid of readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
      if (cmdline[0].endsWith("ffmpeg") && cmdline.some((a) => a.includes(folder))) {
        return Number(pid);
      }
    } catch {
      // gone meanwhile
    }
  }
  return null;
}

// The resident memory of the largest web process below `pid`, MiB.
export function webProcessMemory(pid) {
  let most = 0;
  for (const { pid: web } of webProcesses(pid)) {
    try {
      const kb = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${web}/status`, "utf8"))[1]);
      most = Math.max(most, kb / 1024);
    } catch {} // gone meanwhile
  }
  return most;
}
