// The main window's video editor for the end-to-end tests: the page past its welcome screen in
// video mode, and a session opened on it without a recording.
import { waitFor, waitForView } from "./harness.mjs";

const HOOKS = `const T = window.__LQ_CAPTURE_TEST__; const editor = T.videoEditor();
const $ = (s) => document.querySelector(s);`;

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
