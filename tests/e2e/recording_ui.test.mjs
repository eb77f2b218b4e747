// Recording from the UI as a user does it, on a private display with a window manager (the main
// window is minimised while recording): the options bar, the shortcut, the countdown, the pill's
// pause, resume and stop, the stop shortcut, and a start that fails and then works.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, waitFor, waitForSettled, waitForView } from "./harness.mjs";
import { probe } from "./media.mjs";
import { playTone, waitAudible } from "./tones.mjs";
import { startDisplayWithWindowManager } from "./private_display.mjs";

const skip = !process.env.LQ_PULSE_TEST_DEVICES && "needs scripts/with-pulseaudio.sh";
const shots = process.env.LQ_SNAPSHOT_DIR;
const PILL = "record_controls";

let screen;
let app;
// The program's questions are answered from this file ("Don't save" to each), and logged beside it.
let answers;

const inPage = (label, body) => app.control.eval(label, body);
const main = (body) => inPage("main", body);
const invoke = (cmd, args = {}) =>
  main(
    `return await window.__LQ_BRIDGE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`,
  );
const isMinimized = () => invoke("plugin:window|is_minimized", { label: "main" });
const pillShown = async () =>
  (await invoke("plugin:window|get_all_windows")).includes(PILL) &&
  (await invoke("plugin:window|is_visible", { label: PILL }));
const key = (keys) => screen.x("xdotool", "key", keys);
const countdownShown = () =>
  main(`return !!document.querySelector("[data-lq-countdown-value], [data-lq-countdown-spinner]")`);

// Presses the record shortcut until the countdown shows: a page just loaded registers the
// shortcuts again, and a press before that lands nowhere. Presses during the countdown are
// ignored by the page.
async function pressRecord() {
  await waitFor(
    "the countdown",
    async () => {
      if (await countdownShown()) return true;
      key("shift+F9");
      return waitFor("the countdown after the press", countdownShown, { timeout: 3000 }).catch(
        () => false,
      );
    },
    { timeout: 30000 },
  );
}

// `settled`: a selector whose own animations must have ended, for a page that keeps animating.
async function snapshot(label, name, settled = null) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  if (settled) {
    await waitFor(`${settled} at rest`, () =>
      inPage(
        label,
        `const e = document.querySelector(${JSON.stringify(settled)});
         return !!e && e.getAnimations().every((a) => a.playState === "finished");`,
      ),
    );
  } else {
    await waitForSettled(app, label);
  }
  await app.control.request("snapshot", { label, path: join(shots, `recording-ui-${name}.png`) });
}

// Every finished recording this page has heard of, kept across the test's steps.
async function listenForSessions() {
  await main(`
    window.__lqSessions = [];
    const b = window.__LQ_BRIDGE__;
    const handler = b.callback((e) => window.__lqSessions.push(e.payload));
    await b.invoke("plugin:event|listen",
      { event: "video-session-ready", target: { kind: "Any" }, handler });
    return true;`);
}
const sessions = () => main(`return window.__lqSessions`);
async function nextSession(count) {
  return waitFor("the finished recording", async () => (await sessions())[count], {
    timeout: 60000,
  });
}

const toasts = () =>
  main(`return [...document.querySelectorAll("[data-lq-toast]")].map((t) =>
    t.dataset.lqToast + ": " + t.querySelector("[data-lq-toast-message]").textContent.trim());`);

// What the program said of the recordings. The window manager holds PrintScreen, which the
// program says once; a loaded machine may drop frames, which it rightly says too.
const recordingToasts = async () =>
  (await toasts()).filter((t) => !t.includes("PrintScreen") && !t.includes("frames were dropped"));

async function reload() {
  await main("window.__lqOldPage = true; setTimeout(() => location.reload(), 0); return true;");
  await waitFor("the reload", () => main("return !window.__lqOldPage"));
  await waitForView(app, "main");
  await listenForSessions();
}

// The elapsed time the pill shows, in seconds.
async function pillSeconds() {
  const text = await inPage(
    PILL,
    `return document.querySelector("[data-lq-pill-time]").textContent`,
  );
  return text
    .trim()
    .split(":")
    .reduce((total, part) => total * 60 + Number(part), 0);
}

const pillLabel = (hook) =>
  inPage(PILL, `return document.querySelector("[${hook}]")?.getAttribute("aria-label") ?? null`);

// The pill is up and the main window out of the way: the recording runs.
async function waitRecording() {
  await waitFor("the main window minimised", isMinimized, { timeout: 30000 });
  await waitFor("the pill shown", pillShown, { timeout: 30000 });
  await waitForView(app, PILL);
}

before(async () => {
  if (skip) return;
  screen = await startDisplayWithWindowManager();
  answers = join(mkdtempSync(join(tmpdir(), "lq-answers-")), "answers.json");
  writeFileSync(answers, JSON.stringify(Array(4).fill("Don't save")));
  app = await startApp({
    env: { DISPLAY: screen.display, LQ_CAMERA: "synthetic", LQ_TEST_DIALOG_ANSWERS: answers },
  });
  await waitForView(app, "main");
  await main(`
    const card = document.querySelector("[data-lq-welcome]");
    card?.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    return true;`);
  await listenForSessions();
  await waitFor("the default shortcuts", () =>
    invoke("plugin:global-shortcut|is_registered", { shortcut: "Shift+F9" }),
  );
});

after(async () => {
  await app?.stop();
  app?.home.remove();
  screen?.stop();
  if (answers) rmSync(join(answers, ".."), { recursive: true, force: true });
});

test(
  "a recording from the options bar: countdown, minimised window, pill pause and stop",
  { skip },
  async () => {
    await main(`document.querySelector("[data-lq-mode='screenshot']").click(); return true;`);
    await waitFor("the options bar", () =>
      main(`return !!document.querySelector("[data-lq-video-control='mic']")`),
    );
    // The bar lists the test microphone, by its description, and the synthetic camera; the
    // webcam goes on.
    await waitFor("the microphone listed", () =>
      main(`return document.querySelector("[data-lq-video-control='mic']")
            .getAttribute("aria-label") === "Test Microphone"`),
    );
    // The meter beside the microphone follows what the microphone hears.
    const meter = () =>
      main(`return parseFloat(document.querySelector("[data-lq-mic-meter] > span").style.height)`);
    const tone = playTone("lq_micfeed", 1000);
    try {
      await waitAudible("lq_mic");
      await waitFor("the meter up", async () => (await meter()) > 20);
    } finally {
      tone.stop();
    }
    await waitFor("the meter down", async () => (await meter()) < 5);
    await main(`document.querySelector("[data-lq-video-control='webcam']").click(); return true;`);
    await waitFor("the webcam menu", () =>
      main(`return !!document.querySelector("[data-lq-toggle='webcam']")`),
    );
    await main(`document.querySelector("[data-lq-toggle='webcam']").click(); return true;`);
    await waitFor("the webcam on", () =>
      main(`return localStorage.getItem("lumaquill-video-enable-webcam") === "true"`),
    );
    await snapshot("main", "webcam-menu");
    const closeMenu = () =>
      main(`document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
            return true;`);
    await closeMenu();
    for (const control of ["mic", "encoder", "fps"]) {
      await main(
        `document.querySelector("[data-lq-video-control='${control}']").click(); return true;`,
      );
      await waitFor(`the ${control} menu`, () =>
        main(`return !!document.querySelector("[data-lq-menu]")`),
      );
      await snapshot("main", `${control}-menu`);
      await closeMenu();
      await waitFor("the menu closed", () =>
        main(`return !document.querySelector("[data-lq-menu]")`),
      );
    }
    await main(`document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
              return true;`);
    await snapshot("main", "options-bar");

    await pressRecord();
    await snapshot("main", "countdown", "[data-lq-countdown-value]");
    await waitRecording();
    await snapshot(PILL, "pill");

    await waitFor("a second recorded", async () => (await pillSeconds()) >= 1, { timeout: 30000 });
    await inPage(PILL, `document.querySelector("[data-lq-pill-pause]").click(); return true;`);
    await waitFor(
      "the pill paused",
      async () => (await pillLabel("data-lq-pill-pause")) === "Resume Recording",
    );
    await snapshot(PILL, "pill-paused");
    await inPage(PILL, `document.querySelector("[data-lq-pill-pause]").click(); return true;`);
    await waitFor(
      "the pill running",
      async () => (await pillLabel("data-lq-pill-pause")) === "Pause Recording",
    );
    const resumedAt = await pillSeconds();
    await waitFor("more recorded", async () => (await pillSeconds()) >= resumedAt + 1, {
      timeout: 30000,
    });
    await inPage(PILL, `document.querySelector("[data-lq-pill-stop]").click(); return true;`);

    const session = await nextSession(0);
    const video = probe(session.videoPath);
    assert.equal(video.streams[0].codec_name, "h264");
    assert.ok(Number(video.streams[0].nb_read_frames) > 0);
    for (const path of [session.audioSystemPath, session.audioMicPath, session.webcamPath]) {
      assert.ok(path && existsSync(path), `${path} written`);
      assert.ok(probe(path).streams.length > 0, `${path} readable`);
    }
    assert.equal(session.fps, 30);
    await waitFor("the pill gone", async () => !(await pillShown()));
    // Nothing went wrong.
    assert.deepEqual(await recordingToasts(), []);
  },
);

test("the pause and stop shortcuts work while the main window is minimised", { skip }, async () => {
  const before = (await sessions()).length;
  await pressRecord();
  await waitRecording();
  await waitFor("a second recorded", async () => (await pillSeconds()) >= 1, { timeout: 30000 });
  key("shift+F8");
  await waitFor(
    "paused by the shortcut",
    async () => (await pillLabel("data-lq-pill-pause")) === "Resume Recording",
  );
  key("shift+F8");
  await waitFor(
    "resumed by the shortcut",
    async () => (await pillLabel("data-lq-pill-pause")) === "Pause Recording",
  );
  assert.equal(await isMinimized(), true);
  key("shift+Escape");
  const session = await nextSession(before);
  assert.ok(existsSync(session.videoPath));
  assert.equal((await sessions()).length, before + 1);
});

// The reloaded page reopens the last recording with its stored edit, which counts as unsaved: each
// start over it asks first (answered "Don't save" here).
test(
  "a start into a folder that cannot be made fails with one toast; the retry records",
  { skip },
  async () => {
    // The folder's parent is a file, so the folder cannot be made until the file goes.
    const blocked = join(app.home.dir, "blocked");
    writeFileSync(blocked, "not a folder");
    const folder = join(blocked, "videos");
    await main(`localStorage.setItem("autoSaveEnabled", "true");
              localStorage.setItem("autoSaveVideoFolder", ${JSON.stringify(folder)});
              return true;`);
    await reload();
    await waitFor("the video folder setting", () =>
      main(`return localStorage.getItem("autoSaveVideoFolder") === ${JSON.stringify(folder)}`),
    );
    await waitFor("the last recording restored with its edit", () =>
      main(`return window.__LQ_CAPTURE_TEST__.videoEditor().hasUnsavedChanges()`),
    );
    rmSync(`${answers}.log`, { force: true });

    await pressRecord();
    await waitFor("the failure toast", async () => (await recordingToasts()).length > 0, {
      timeout: 30000,
    });
    assert.deepEqual(await recordingToasts(), [
      "error: Failed to start recording: Failed to create Lumaquill directory",
    ]);
    assert.equal(await isMinimized(), false);
    assert.equal(await pillShown(), false);

    rmSync(blocked);
    await pressRecord();
    await waitRecording();
    key("shift+Escape");
    const session = await nextSession(0);
    assert.ok(session.videoPath.startsWith(folder + "/"), session.videoPath);
    assert.ok(probe(session.videoPath).streams.length > 0);
    const asked = readFileSync(`${answers}.log`, "utf8")
      .trim()
      .split("\n")
      .map((line) => JSON.parse(line).options.title);
    assert.deepEqual(asked, ["Unsaved changes", "Unsaved changes"]);
  },
);

test("the frame page surrounds an area being recorded", { skip }, async () => {
  const before = (await sessions()).length;
  await invoke("start_recording", {
    target: "area",
    id: "0:400,300,640,360",
    fps: 30,
    enableMic: false,
    enableSys: false,
  });
  await waitFor("the frame window", async () =>
    (await invoke("plugin:window|get_all_windows")).includes("record_overlay"),
  );
  await waitForView(app, "record_overlay");
  await snapshot("record_overlay", "frame");
  await invoke("stop_recording");
  await nextSession(before);
});
