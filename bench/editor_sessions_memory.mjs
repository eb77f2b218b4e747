// The main window's web process over editor sessions opened and closed, in the real web view:
//
//   bash scripts/with-display.sh bash scripts/with-pulseaudio.sh \
//     node bench/editor_sessions_memory.mjs [rounds=20] [seconds=30]
//
// Each round opens a session on a 1280x720 recording of `seconds` with its webcam file (so the
// preview, the webcam box and the card's background video each hold a <video>), waits until
// every one of them has its first frame, and closes the session. The web process's resident
// memory is read after each close; printed are the figure after the first round, after the
// last, and the growth per round between them. The anchors, in the same web process: the same
// file in one bare <video> made and dropped as often, once dropped as it is and once emptied
// first (what the engine itself keeps either way).
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { startApp, waitFor } from "../tests/e2e/harness.mjs";
import { makeTestVideo } from "../tests/e2e/media.mjs";
import { webProcessMemory } from "../tests/e2e/processes.mjs";
import { openVideoEditor } from "../tests/e2e/video_editor_page.mjs";

const [roundsArg = "20", secondsArg = "30"] = process.argv.slice(2);
const rounds = Number(roundsArg);
const seconds = Number(secondsArg);

const app = await startApp();
const page = (body) =>
  app.control.eval(
    "main",
    `const editor = window.__LQ_CAPTURE_TEST__.videoEditor(); const $ = (s) => document.querySelector(s);\n${body}`,
  );
const load = () =>
  execFileSync("uptime")
    .toString()
    .trim()
    .replace(/.*load/, "load");

try {
  const video = join(app.home.dir, "rec.mp4");
  const webcam = join(app.home.dir, "rec_webcam.mp4");
  makeTestVideo(video, { size: "1280x720", seconds });
  makeTestVideo(webcam, { size: "640x360", seconds });
  await openVideoEditor(app);

  const loaded = (selector) =>
    `[...document.querySelectorAll(${JSON.stringify(selector)})].some((v) => v.readyState >= 2)`;
  async function session() {
    await page(`await editor.loadSession({ videoPath: ${JSON.stringify(video)},
      webcamPath: ${JSON.stringify(webcam)}, fps: 30 });
    editor.addIntro(1);
    editor.updateCard(editor.cards[0].id, { bgType: "video", bgVideoPath: ${JSON.stringify(webcam)},
      bgVideoInPoint: 0, bgVideoDuration: ${seconds} });
    editor.seek(0.5);
    return true;`);
    await waitFor(
      "the preview, webcam and card videos loaded",
      () =>
        page(`editor.seek(editor.currentTime < 1 ? 1.5 : 0.5);
        return ${loaded("[data-lq-preview-video]")} && ${loaded("[data-lq-webcam-video]")};`),
      { timeout: 120000, interval: 250 },
    );
    await page("editor.closeSession(); return true;");
    await waitFor("the preview gone", () => page(`return !$("[data-lq-preview-video]");`));
  }

  const bare = (empty) => async () => {
    await page(`const v = document.createElement("video");
      v.muted = true; v.preload = "auto"; v.src = window.__LQ_BRIDGE__.mediaUrl(${JSON.stringify(video)});
      document.body.append(v);
      await new Promise((resolve) => { v.onloadeddata = resolve; v.onerror = resolve; });
      v.remove();
      if (${empty}) { v.removeAttribute("src"); v.load(); }
      return true;`);
  };

  async function measure(name, round) {
    const after = [];
    for (let r = 0; r < rounds; ++r) {
      await round();
      after.push(webProcessMemory(app.child.pid));
    }
    const perRound = (after.at(-1) - after[0]) / Math.max(1, rounds - 1);
    console.log(
      `${name}: ${after[0].toFixed(0)} MiB after round 1, ${after.at(-1).toFixed(0)} MiB after ` +
        `round ${rounds}, ${perRound.toFixed(1)} MiB a round (${load()})`,
    );
    return perRound;
  }

  const editorRound = await measure("editor sessions", session);
  const dropped = await measure("bare <video> dropped", bare(false));
  const emptied = await measure("bare <video> emptied", bare(true));
  console.log(
    `growth a round, editor / bare dropped / bare emptied: ${editorRound.toFixed(1)} / ` +
      `${dropped.toFixed(1)} / ${emptied.toFixed(1)} MiB`,
  );
} finally {
  await app.stop();
  app.home.remove();
}
