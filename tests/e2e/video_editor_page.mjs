// The main window's video editor for the end-to-end tests: the page past its welcome screen in
// video mode, a session opened on it without a recording, and a recording opened as the recorder
// hands one over.
import { waitFor, waitForView } from "./harness.mjs";
import { ffmpeg } from "./media.mjs";

const HOOKS = `const T = window.__LQ_CAPTURE_TEST__; const editor = T.videoEditor();
const $ = (s) => document.querySelector(s);`;

/**
 * A recording for `frameShownScript`: a bright bar over a dark picture whose edge moves 2 px a
 * frame, back at the left every 300 frames (so `W` needs 600 px at least).
 */
export function makeBarRecording(path, { W, H, FPS, seconds }) {
  ffmpeg([
    ...["-f", "lavfi", "-i", `color=c=0x101010:s=${W}x${H}:r=${FPS}:d=${seconds}`],
    ...["-f", "lavfi", "-i", `color=c=0xe0e0e0:s=${W}x${H}:r=${FPS}:d=${seconds}`],
    ...["-filter_complex", "[0][1]overlay=x='2*mod(n,300)':eval=frame:shortest=1,format=yuv420p"],
    ...["-c:v", "libx264", "-preset", "ultrafast", "-g", "30", "-movflags", "+faststart"],
    `file:${path}`,
  ]);
}

/**
 * Page code defining `frameShown()`: the source frame the preview shows of a recording whose
 * bright bar's edge moves 2 px a frame (`W` x `H`, as `makeBarRecording` makes), read in its
 * middle row.
 */
export const frameShownScript = (W, H) => `
const frameShown = () => {
  const c = window.__lqProbe ??= document.createElement("canvas");
  c.width = ${W}; c.height = ${H};
  const ctx = c.getContext("2d", { willReadFrequently: true });
  ctx.drawImage(document.querySelector("[data-lq-preview-video]"), 0, 0, ${W}, ${H});
  const row = ctx.getImageData(0, ${H / 2}, ${W}, 1).data;
  for (let x = 0; x < ${W}; ++x) if (row[x * 4 + 1] > 0x90) return x / 2 - 1;
  return -1;
};
`;

export async function openVideoEditor(app) {
  const page = (body) => app.control.eval("main", `${HOOKS}\n${body}`);
  await waitForView(app, "main");
  await waitFor("the capture test hooks", () =>
    app.control.eval("main", "return !!window.__LQ_CAPTURE_TEST__"),
  );
  await page(`
    $("[data-lq-welcome]")?.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    return true;`);
  await waitFor("the welcome card gone", () => page(`return !$("[data-lq-welcome-card]");`));
  await page(`if (!T.video().isVideoMode) $("[data-lq-mode='screenshot']").click(); return true;`);
}

/** Opens `record` (videoPath, fps, audio paths) in the editor and waits for the timeline panel. */
export async function openVideoSession(app, record) {
  const page = (body) => app.control.eval("main", `${HOOKS}\n${body}`);
  await page(`
    if (!editor.videoElement) editor.setVideoElement(document.createElement("video"));
    await editor.loadSession(${JSON.stringify(record)});
    return true;`);
  await waitFor("the timeline panel", () => page(`return !!$("[data-lq-controls-row]");`));
}

/**
 * Opens `session` (videoPath, fps, the other files' paths) as a finished recording is: the
 * recorder's "video-session-ready", which the editor listens to from `init`. Waits until the
 * preview shows its video, and holds its tracking events when it names a tracking file: on a
 * busy machine the page takes tens of seconds over it and holds a probe for as long.
 */
export async function openRecording(app, session, { timeout = 90000 } = {}) {
  const page = (body) => app.control.eval("main", `${HOOKS}\n${body}`);
  await page(`await editor.init(); return true;`);
  const payload = {
    audioSystemPath: "",
    audioMicPath: "",
    trackingPath: "",
    webcamPath: "",
    droppedFrames: 0,
    ...session,
  };
  await app.control.request("emit", { event: "video-session-ready", payload });
  const tracked = payload.trackingPath !== "";
  await waitFor(
    "the recording open in the preview",
    () =>
      page(`const v = $("[data-lq-preview-video]");
        return !!editor.videoInfo && !!editor.session && !!v && v.readyState >= 2 &&
          (${tracked} ? editor.trackingEvents.length > 0 : true);`),
    { timeout },
  );
}

/** Starts an export through the page's exporter; resolves with "ok", or the failure's text. */
export async function runExport(app, options) {
  const main = (body) => app.control.eval("main", body);
  await main(`const x = window.__LQ_CAPTURE_TEST__.exporter();
    window.__lqExport = x.exportVideo(${JSON.stringify(options)}).then(() => "ok", (e) => String(e));
    return null;`);
  return waitFor("the export's end", () => main("return window.__lqExport.then((r) => r);"), {
    timeout: 240000,
  });
}

/**
 * Opens a session with every kind of media a session plays and closes it again: `files` names
 * the recording (`video`, and `webcam`, `system` and `mic` sound when given) and its `seconds`;
 * unless `card` is false, an intro card plays the webcam file (or the recording) as its
 * background. Waits until the preview and the webcam box have their first frame and each sound row has drawn (its player's canvases are in the
 * player's shadow root), runs `beforeClose` (a script) in the same turn as the close, and waits
 * until the session's views are gone.
 */
export async function openAndCloseSession(app, files, { beforeClose = "", card = true } = {}) {
  const page = (body) => app.control.eval("main", `${HOOKS}\n${body}`);
  const rows = [files.system, files.mic].filter(Boolean).length;
  await page(`await editor.loadSession({ videoPath: ${JSON.stringify(files.video)},
      webcamPath: ${JSON.stringify(files.webcam ?? "")}, fps: 30,
      audioSystemPath: ${JSON.stringify(files.system ?? "")},
      audioMicPath: ${JSON.stringify(files.mic ?? "")} });
    if (${card}) {
      editor.addIntro(1);
      editor.updateCard(editor.cards[0].id, { bgType: "video",
        bgVideoPath: ${JSON.stringify(files.webcam ?? files.video)}, bgVideoInPoint: 0,
        bgVideoDuration: ${files.seconds} });
    }
    editor.seek(0.5);
    return true;`);
  const ready = (selector) =>
    `[...document.querySelectorAll(${JSON.stringify(selector)})].some((v) => v.readyState >= 2)`;
  await waitFor(
    "the session's media playing and its sound rows drawn",
    () =>
      page(`editor.seek(editor.currentTime < 1 ? 1.5 : 0.5);
        const rows = [...document.querySelectorAll("[data-lq-audio-waveform]")].map((w) =>
          w.dataset.lqLoaded !== "true" ? "loading" :
            [...w.querySelectorAll("*")].some((e) => e.shadowRoot?.querySelector("canvas"))
              ? "drawn" : "loaded");
        const state = {
          preview: ${ready("[data-lq-preview-video]")},
          webcam: ${!files.webcam} || ${ready("[data-lq-webcam-video]")},
          rows: rows.filter((r) => r === "drawn").length >= ${rows},
        };
        // What is still missing, for the wait's report.
        if (!Object.values(state).every(Boolean))
          throw new Error(\`\${JSON.stringify(state)}, rows \${rows.join(" ")}, at \${editor.currentTime}\`);
        return true;`),
    { timeout: 120000, interval: 250 },
  );
  await page(`${beforeClose}; editor.closeSession(); return true;`);
  const views = [
    "[data-lq-preview-video]",
    "[data-lq-webcam-video]",
    "[data-lq-card-video]",
    "[data-lq-audio-waveform]",
    "[data-lq-strip-canvas]",
  ].join(",");
  await waitFor("the session's views gone", () => page(`return !$(${JSON.stringify(views)});`));
}
