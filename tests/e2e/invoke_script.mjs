// Runs a script of steps through `lumaquill-invoke --script -` (one process, a main loop, the
// core's commands and events) and gives back what it printed.
import { spawn } from "node:child_process";
import { join, dirname } from "node:path";
import { executable } from "./harness.mjs";

// Beside the program under test unless told otherwise.
export const invokeTool = process.env.LQ_INVOKE ?? join(dirname(executable), "lumaquill-invoke");

// Tools started here and not yet ended, so that none outlives the test file.
const running = new Set();
process.once("exit", () => {
  for (const child of running) child.kill("SIGKILL");
});

// `steps` are objects, or strings written as they are (to write a broken line). `timeoutMs` is
// the script's own limit; the tool is killed, and the call fails, if it is still running well
// past it. Resolves to {code, lines, events, replies, stderr}, `lines` being every printed
// object in order. `onLine` is called with each object as soon as it is printed.
export function runInvokeScript(steps, { env = {}, timeoutMs = 60000, onLine } = {}) {
  const input = steps.map((s) => (typeof s === "string" ? s : JSON.stringify(s))).join("\n");
  const child = spawn(invokeTool, ["--script", "-", "--timeout-ms", String(timeoutMs)], {
    // The tool's test hooks (LQ_*) count only beside a test control path.
    env: { LQ_TEST_CONTROL: "/nonexistent/lq-invoke-script", ...process.env, ...env },
    stdio: ["pipe", "pipe", "pipe"],
  });
  running.add(child);
  let stdout = "";
  let stderr = "";
  let unread = "";
  child.stdout.on("data", (d) => {
    stdout += d;
    if (!onLine) return;
    unread += d;
    const complete = unread.split("\n");
    unread = complete.pop();
    for (const line of complete) {
      let parsed;
      try {
        parsed = JSON.parse(line);
      } catch {
        continue; // reported with the whole output at the end
      }
      onLine(parsed);
    }
  });
  child.stderr.on("data", (d) => (stderr += d));
  child.stdin.end(input + "\n");
  return new Promise((resolve, reject) => {
    const killAfterMs = timeoutMs + 15000;
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(
        new Error(
          `lumaquill-invoke still running ${killAfterMs} ms after it started\n` +
            `stdout:\n${stdout}\nstderr:\n${stderr}`,
        ),
      );
    }, killAfterMs);
    child.once("error", (error) => {
      clearTimeout(timer);
      running.delete(child);
      reject(error);
    });
    child.once("close", (code) => {
      clearTimeout(timer);
      running.delete(child);
      let lines;
      try {
        lines = stdout
          .split("\n")
          .filter((line) => line !== "")
          .map((line) => JSON.parse(line));
      } catch (error) {
        reject(new Error(`standard output is not JSON lines (${error.message}):\n${stdout}`));
        return;
      }
      resolve({
        code,
        lines,
        events: lines.filter((l) => "event" in l),
        replies: lines.filter((l) => "reply" in l),
        stderr,
      });
    });
  });
}
