// The editor's page keeps answering on a busy machine (a busy process on every core, started and
// stopped here), open on a 60 s recording with system sound, microphone and music rows and a
// webcam file: rounds of play, pause, seek and rate change by real keys (the rate through the
// edit list's speed region), each step answered by the page, no media element buffering its file
// to disk (the engine's on-disk buffering is a known road to a deadlock between the page's thread
// and a streaming thread), and Export then opens its dialog. The bound on each answer catches a
// hang, not a slow page (a loaded page took 1-2 s a round); a page that hangs is described by its
// web processes' stacks.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { sleep, startApp, x11 } from "./harness.mjs";
import { snapshotter } from "./pages.mjs";
import { clickElement, windowOrigin } from "./pointer.mjs";
import { webProcesses } from "./processes.mjs";
import { cpuHogs, makeRecording, openRecordingWithRows } from "./busy_editor.mjs";

const LENGTH = 60;
const ROUNDS = 12;
const ANSWER_MS = 15000;
const LATE = Symbol("late");
// Output 0-10 s plays, then source 10-40 s at the round's speed, then the rest at 1x.
const editList = (speed) => [
  { kind: "play", start: 0, end: 10 },
  { kind: "play", start: 10, end: 40, speed, preservePitch: true },
  { kind: "play", start: 40, end: LENGTH },
];

let app;
let origin = { x: 0, y: 0 };
const hogs = cpuHogs();
const shoot = snapshotter(() => app, "preview-rounds-under-load-");
const key = (name) => x11("xdotool", ["key", "--clearmodifiers", name]);

/** Every web process's threads' stacks, saved to a file; the main threads' tops returned. */
function stacks() {
  const folder = process.env.LQ_SNAPSHOT_DIR ?? tmpdir();
  mkdirSync(folder, { recursive: true });
  const out = [];
  for (const { pid } of webProcesses(app.child.pid)) {
    let text;
    try {
      text = execFileSync(
        "timeout",
        ["120", "gdb", "-p", String(pid), "-batch", "-ex", "thread apply all bt"],
        { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"], maxBuffer: 64 << 20 },
      );
    } catch (error) {
      text = String(error.stdout ?? error);
    }
    const path = join(folder, `preview-rounds-stacks-${pid}.txt`);
    writeFileSync(path, text);
    const main = text.split(/\nThread /).find((t) => /^1 \(/.test(t)) ?? "";
    out.push(`${path}:\nThread ${main.split("\n").slice(0, 20).join("\n")}`);
  }
  return out.join("\n");
}

/** The page's answer to `body`, or a failure naming `what` once it has not come in the bound. */
async function answer(what, body) {
  let timer;
  const late = new Promise((resolve) => (timer = setTimeout(resolve, ANSWER_MS, LATE)));
  const script = `const editor = window.__LQ_CAPTURE_TEST__.videoEditor();
    const $ = (s) => document.querySelector(s);\n${body}`;
  try {
    const value = await Promise.race([app.control.eval("main", script), late]);
    if (value !== LATE) return value;
  } finally {
    clearTimeout(timer);
  }
  assert.fail(`the page did not answer within ${ANSWER_MS} ms ${what}; its stacks:\n${stacks()}`);
}

/** Asks until the page says `body` holds, each answer within the bound, for a minute at most. */
async function until(what, body) {
  const end = performance.now() + 60000;
  while (!(await answer(what, body))) {
    assert.ok(performance.now() < end, `the page answers but never came ${what}`);
    await sleep(50);
  }
}

/** The files the web processes hold open for the engine's on-disk buffering. */
function mediaBuffers() {
  const held = [];
  for (const { pid } of webProcesses(app.child.pid)) {
    let fds = [];
    try {
      fds = readdirSync(`/proc/${pid}/fd`);
    } catch {} // ended meanwhile
    for (const fd of fds) {
      try {
        const target = readlinkSync(`/proc/${pid}/fd/${fd}`);
        if (target.includes("WebKit-Media-")) held.push(`${pid}: ${target}`);
      } catch {} // closed meanwhile
    }
  }
  return held;
}

before(async () => {
  app = await startApp();
  const files = makeRecording(app.home.dir, LENGTH);
  hogs.start();
  await openRecordingWithRows(app, files);
  origin = await windowOrigin(app);
});

after(async () => {
  hogs.stop();
  await app?.stop();
  app?.home.remove();
});

test(
  "the page answers through rounds of play, pause, seek and rate change, then Export opens",
  { timeout: 240000 },
  async () => {
    await answer(
      "before the rounds",
      `editor.pause();
      editor.editList = ${JSON.stringify(editList(2))};
      editor.seek(8);
      document.activeElement?.blur?.();
      return true;`,
    );
    x11("xdotool", ["windowfocus", "--sync", String((await app.control.windows()).main.xid)]);
    const started = performance.now();
    for (let round = 0; round < ROUNDS; round++) {
      const at = `in round ${round + 1}`;
      key("space");
      await until(`to play ${at}`, `return editor.isPlaying;`);
      const speed = round % 2 ? 2 : 1.5;
      await answer(
        `to a rate change ${at}`,
        `editor.editList = ${JSON.stringify(editList(speed))};`,
      );
      // Right on by 5 s; back to the start every fourth round (60 s back).
      key(round % 4 === 3 ? "ctrl+shift+Left" : "shift+Right");
      await until(`to a seek ${at}`, `return !editor.isPlaying;`);
      key("space");
      await until(`to play after the seek ${at}`, `return editor.isPlaying;`);
      assert.deepEqual(mediaBuffers(), [], `no media file buffered to disk ${at}`);
      key("space");
      await until(`to pause ${at}`, `return !editor.isPlaying;`);
      console.log(
        `round ${round + 1} done at ${((performance.now() - started) / 1000).toFixed(1)} s`,
      );
    }
    const perRound = (performance.now() - started) / ROUNDS / 1000;
    console.log(`${ROUNDS} rounds, ${perRound.toFixed(2)} s a round`);

    // Played into the end, then from the start again: the engine starts a finished element's
    // pipeline over, which is where it would take up its on-disk buffering again.
    await answer("to a seek near the end", `editor.seek(editor.duration - 1.5); return true;`);
    key("space");
    await until("to play into the end", `return editor.isPlaying;`);
    await until("to stop at the end", `return !editor.isPlaying;`);
    key("ctrl+shift+Left");
    key("space");
    await until("to play from the start", `return editor.isPlaying;`);
    await until("to move from the start", `return editor.currentTime > 1;`);
    assert.deepEqual(mediaBuffers(), [], "no media file buffered to disk after the end");
    key("space");
    await until("to pause after the end", `return !editor.isPlaying;`);

    await clickElement(app, origin, '[data-lq-control="export"]');
    await until("to Export", `return !!$("[data-lq-export-dialog]");`);
    await shoot("main", "export-dialog");
  },
);
