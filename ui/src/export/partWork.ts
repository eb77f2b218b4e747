// One part of an edited export, made in a worker: its frames decoded, composed with the same
// painters as the page's and encoded here, the encoded bytes handed to the page in pieces for
// its file. The cursor and the zoom are stepped through the frames before the part, so its
// first frame is the one the whole export would draw there.
import { encodeEditedRecording, ExportAbortError } from "./encodeRoads";
import { createFrameCompositor } from "./frameCompositor";
import { drawerOf, openFrameExtras, type FrameExtras } from "./frameExtras";
import { partPlanOf } from "./partPlan";
import type { FromWorker, PartJob, ToWorker } from "./partProtocol";
import { KEY_CHIP_FONT_FAMILY } from "./cursorAndKeys";
import { motionOf } from "../video-editor/motion/exportMotion";

const post = (message: FromWorker, transfer: Transferable[] = []) =>
  (self as unknown as Worker).postMessage(message, transfer);

// The UI's own monospace, which the page has from its style sheet, for the chips and texts.
const GEIST_MONO: readonly [number, string][] = [
  [100, "Thin"],
  [200, "UltraLight"],
  [300, "Light"],
  [400, "Regular"],
  [500, "Medium"],
  [600, "SemiBold"],
  [700, "Bold"],
  [800, "UltraBlack"],
  [900, "Black"],
];

async function loadFonts(): Promise<void> {
  const fonts = (self as unknown as { fonts?: FontFaceSet }).fonts;
  if (!fonts || typeof FontFace === "undefined") return;
  const family = KEY_CHIP_FONT_FAMILY.split(",")[0]!.replace(/"/g, "").trim();
  await Promise.all(
    GEIST_MONO.map(async ([weight, name]) => {
      const url = new URL(`../assets/fonts/GeistMono-${name}.woff2`, import.meta.url).href;
      const face = new FontFace(family, `url(${url})`, { weight: String(weight) });
      try {
        fonts.add(await face.load());
      } catch {
        /* the next family of the list draws */
      }
    }),
  );
}

let cancelled = false;
let writing: { resolve: () => void; reject: (error: Error) => void } | null = null;

// The muxer's pieces, each copied into a buffer of its own and handed over; the next waits for
// the page's word that this one is on disk.
function write(_path: string, data: Uint8Array, options: { append?: boolean }): Promise<void> {
  const piece = data.slice();
  return new Promise((resolve, reject) => {
    writing = { resolve, reject };
    post({ kind: "write", data: piece, append: options.append ?? false }, [piece.buffer]);
  });
}

async function makePart(job: PartJob): Promise<void> {
  await loadFonts();
  const motion = motionOf(job.motion);
  const compositor = createFrameCompositor({ ...job.snapshot, motion });
  const plan = partPlanOf(job.plan, job.part);
  for (let i = 0; i < job.part.first; i++) {
    compositor.passFrame(job.plan.output[i]!, job.plan.source[i]!);
  }
  let extras: FrameExtras | null = null;
  try {
    extras = await openFrameExtras({
      plan,
      compositor,
      webcamUrl: job.webcamUrl,
      urlOf: (path) => job.cardVideoUrls[path] ?? path,
      cardImages: job.cardImages,
      warn: (message) => post({ kind: "log", message }),
    });
    const result = await encodeEditedRecording(
      {
        url: job.url,
        path: "",
        format: job.format,
        codec: job.codec,
        acceleration: job.acceleration,
        quality: job.quality,
        fps: job.fps,
        checkCancel: () => {
          if (cancelled) throw new ExportAbortError();
        },
        progress: (percent) =>
          post({ kind: "progress", frames: Math.round((percent / 100) * plan.count) }),
        log: (message) => post({ kind: "log", message }),
        draw: drawerOf(compositor, extras),
        write,
        pictureWorkers: 0,
      },
      plan,
    );
    post({ kind: "done", frames: result.frames, timings: result.timings });
  } finally {
    await extras?.close();
    compositor.forget();
  }
}

function handle(message: ToWorker): void {
  switch (message.kind) {
    case "start":
      makePart(message.job).catch((error: unknown) => {
        const failed = error instanceof Error ? error : new Error(String(error));
        post({ kind: "failed", name: failed.name, message: failed.message });
      });
      break;
    case "written":
      writing?.resolve();
      writing = null;
      break;
    case "write-failed":
      writing?.reject(new Error(message.error));
      writing = null;
      break;
    case "cancel":
      cancelled = true;
      writing?.reject(new ExportAbortError());
      writing = null;
      break;
  }
}

/** Takes over the worker's messages, those that came while it loaded first. */
export function servePart(early: MessageEvent<ToWorker>[]): void {
  self.onmessage = (event: MessageEvent<ToWorker>) => handle(event.data);
  for (const event of early) handle(event.data);
}
