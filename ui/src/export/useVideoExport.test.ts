import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import { deferred, type Deferred } from "../testing/deferred";
import { openEditor, play, type Editor } from "../video-editor/testing/editorFixture";
import { useNotificationStore } from "../notifications/notification";
import type { EncodeJob, EncodeResult } from "./encodeRoads";
import { EXPORT_MARK_KEY } from "./interruptedExport";
import type { PartsRequest } from "./partsExport";
import type { FramePlan, RecordingTrack } from "./framePlan";
import type { PlanPart } from "./partPlan";

const roads = vi.hoisted(() => ({
  encodeEditedRecording: vi.fn<(job: EncodeJob, plan: FramePlan) => Promise<EncodeResult>>(),
}));
vi.mock("./encodeRoads", async (actual) => ({
  ...(await actual<typeof import("./encodeRoads")>()),
  ...roads,
}));
const parts = vi.hoisted(() => ({
  planParts: vi.fn<(url: string, plan: FramePlan, count: number) => Promise<PlanPart[]>>(
    async () => [
      { first: 0, count: 2 },
      { first: 2, count: 2 },
      { first: 4, count: 2 },
    ],
  ),
  encodeInParts: vi.fn<(request: PartsRequest) => Promise<EncodeResult>>(),
  startPartWorkers: vi.fn(() => []),
  endWorkers: vi.fn(),
}));
vi.mock("./partsExport", () => parts);
// The recording's file as the export reads it before planning the unedited recording.
const track = vi.hoisted(() => ({
  readRecordingTrack: vi.fn<(url: string) => Promise<RecordingTrack>>(),
}));
vi.mock("./recordingTrack", () => track);
vi.mock("./encoderChoice", async (actual) => ({
  ...(await actual<typeof import("./encoderChoice")>()),
  chooseEncoder: vi.fn(({ format, codec }: { format: string; codec: string }) =>
    format === "webm"
      ? { codec: codec === "vp8" ? "vp8" : "vp9", acceleration: "prefer-software" }
      : { codec: "avc", acceleration: "prefer-hardware" },
  ),
}));

const { useVideoExport } = await import("./useVideoExport");

let bridge: FakeBridge;
let editor: Editor;
/** What is on disk, as the fake core sees it. */
let files: Set<string>;
/** The temporary videos the fake core made for exports. */
let made: Set<string>;
let mix: Deferred<null> | null;
let gif: Deferred<null> | null;

const SYSTEM = "/v/a_system.wav";
const MIC = "/v/a_mic.wav";

function frames(during?: (job: EncodeJob) => void) {
  return async (job: EncodeJob): Promise<EncodeResult> => {
    if (!made.has(job.path)) throw new Error(`${job.path} written before the core made it`);
    files.add(job.path);
    for (let i = 0; i < 3; i++) {
      if (i === 1) during?.(job);
      job.checkCancel();
      await Promise.resolve();
    }
    return { frames: 3, timings: { decode: 0, compose: 0, encode: 0, write: 0 } };
  };
}

function create_export_video({ path }: Record<string, unknown>): null {
  const file = String(path);
  if (files.has(file) && !made.has(file)) {
    throw `${file} was not made by this program for an export: it is left as it is`;
  }
  files.add(file);
  made.add(file);
  return null;
}

beforeEach(() => {
  files = new Set([SYSTEM, MIC]);
  made = new Set();
  mix = null;
  gif = null;
  bridge = installBridge("main", {
    "plugin:fs|exists": ({ path }) => files.has(String(path)),
    create_export_video,
    mix_audio_tracks_for_export: async (args) => {
      mix = deferred();
      await mix.promise;
      files.delete(String(args.videoPath));
      files.add(String(args.outputPath));
      return null;
    },
    export_video_as_gif: async (args) => {
      gif = deferred();
      await gif.promise;
      files.delete(String(args.videoPath));
      files.add(String(args.outputPath));
      return null;
    },
    join_export_parts: ({ parts: joined, outputPath }) => {
      for (const part of joined as string[]) {
        if (!made.has(part)) throw `${part} was not made by this program for an export`;
        files.delete(part);
      }
      files.add(String(outputPath));
      made.add(String(outputPath));
      return null;
    },
    discard_export_video: ({ path }) => {
      files.delete(String(path));
      return null;
    },
  });
  editor = openEditor([play(0, 10)]).editor;
  editor.session = { ...editor.session!, audioSystemPath: SYSTEM, audioMicPath: MIC };
  roads.encodeEditedRecording.mockReset().mockImplementation(frames());
  track.readRecordingTrack.mockReset().mockResolvedValue({ decoded: 10, lastFrame: 299 / 30 });
  parts.encodeInParts.mockReset();
  parts.planParts.mockClear();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  bridge.remove();
  vi.restoreAllMocks();
});

const calls = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const toasts = () => useNotificationStore().notifications.map((n) => [n.type, n.message]);

/** The one failure toast: kept until dismissed, naming `video` once, with a way to it. */
async function expectKeptVideoToast(video: string): Promise<void> {
  const shown = useNotificationStore().notifications;
  expect(shown).toHaveLength(1);
  const [toast] = shown;
  expect(toast!.type).toBe("error");
  expect(toast!.message).toMatch(/^Export failed: /);
  expect(toast!.message.split(video).length - 1).toBe(1);
  expect(toast!.duration).toBe(0);
  const reveal = toast!.actions?.find((a) => a.label === "Show in folder");
  expect(reveal).toBeDefined();
  reveal!.onClick();
  await vi.waitFor(() =>
    expect(calls("plugin:opener|reveal_item_in_dir")).toEqual([{ paths: [video] }]),
  );
}
// In one part, on the page, unless a test asks for more.
const options = (outputPath: string, outputFormat: "mp4" | "webm" | "gif" = "mp4") => ({
  outputPath,
  outputFormat,
  videoCodec: "avc" as const,
  quality: "QUALITY_HIGH" as const,
  parts: 1,
});

async function until<T>(what: () => T | null): Promise<T> {
  return vi.waitFor(() => {
    const value = what();
    if (value === null) throw new Error("not yet");
    return value;
  });
}

describe("an MP4 or WebM export", () => {
  it("is done only once the mix has written the output, and cannot be cancelled meanwhile", async () => {
    const exporter = useVideoExport();
    const running = exporter.exportVideo(options("/v/clip.MP4"));
    const pending = await until(() => mix);
    expect(exporter.exportProgress.value).toMatchObject({ phase: "mixing", progress: 99 });
    expect(exporter.exportProgress.value.message).toBe("Mixing audio…");
    // A page that dies now leaves the files it was writing named for the page that comes back.
    expect(JSON.parse(localStorage.getItem(EXPORT_MARK_KEY)!)).toEqual({
      output: "/v/clip.MP4",
      temporary: [expect.stringMatching(/^\/v\/clip_temp_video_[0-9a-z]+\.mp4$/)],
    });
    exporter.cancelExport();
    expect(exporter.exportProgress.value.message).toBe("Mixing audio…");
    expect(toasts()).toEqual([]);
    pending.resolve(null);
    await running;
    expect(exporter.exportProgress.value).toMatchObject({ phase: "done", progress: 100 });
    expect(toasts()).toEqual([["success", "Video exported successfully"]]);
    const [args] = calls("mix_audio_tracks_for_export");
    expect(args!.outputPath).toBe("/v/clip.MP4");
    expect(String(args!.videoPath)).toMatch(/^\/v\/clip_temp_video_[0-9a-z]+\.mp4$/);
    expect(args!.editList).toBeUndefined();
    expect(exporter.isExporting.value).toBe(false);
    expect(localStorage.getItem(EXPORT_MARK_KEY)).toBeNull();
  });

  // The core's own text may name the kept video already (its mix does): it is named once.
  it.each([
    [
      "names it",
      (video: string) => `FFmpeg failed to mix audio: boom\nThe rendered video is kept at ${video}`,
    ],
    ["does not name it", () => "FFmpeg failed to mix audio: boom"],
  ])(
    "a failed mix whose text %s stays until dismissed, names the kept video once and shows it",
    async (_, refusal) => {
      bridge.remove();
      bridge = installBridge("main", {
        "plugin:fs|exists": ({ path }) => files.has(String(path)),
        create_export_video,
        mix_audio_tracks_for_export: ({ videoPath }) => {
          throw refusal(String(videoPath));
        },
        "plugin:opener|reveal_item_in_dir": () => null,
      });
      const exporter = useVideoExport();
      await expect(exporter.exportVideo(options("/v/clip.mp4"))).rejects.toThrow(
        /^FFmpeg failed to mix audio: boom/,
      );
      const video = String(calls("mix_audio_tracks_for_export")[0]!.videoPath);
      await expectKeptVideoToast(video);
      expect(exporter.exportProgress.value.phase).not.toBe("done");
    },
  );

  it("a session closed during the frames still gets its sound, from the export's start", async () => {
    roads.encodeEditedRecording.mockImplementation(frames(() => editor.closeSession()));
    const exporter = useVideoExport();
    const running = exporter.exportVideo(options("/v/clip.mp4"));
    (await until(() => mix)).resolve(null);
    await running;
    expect(calls("mix_audio_tracks_for_export")[0]).toMatchObject({
      audioSystemPath: SYSTEM,
      audioMicPath: MIC,
      includeSystem: true,
    });
    expect(toasts()).toEqual([["success", "Video exported successfully"]]);
  });

  it("a sound file gone during the frames fails the export and names the silent video", async () => {
    roads.encodeEditedRecording.mockImplementation(
      frames(() => {
        editor.closeSession();
        files.delete(SYSTEM);
      }),
    );
    const exporter = useVideoExport();
    await expect(exporter.exportVideo(options("/v/clip.mp4"))).rejects.toThrow(
      new RegExp(`${SYSTEM} is gone; the video without sound is kept at /v/clip_temp_video_`),
    );
    expect(calls("mix_audio_tracks_for_export")).toEqual([]);
    expect(toasts().map(([type]) => type)).toEqual(["error"]);
  });

  it("a cancel during the frames removes the partial video and calls no mix", async () => {
    const exporter = useVideoExport();
    roads.encodeEditedRecording.mockImplementation(frames(() => exporter.cancelExport()));
    editor.editList = [play(0, 4), play(6, 10)];
    await exporter.exportVideo(options("/v/clip.webm", "webm"));
    expect(calls("mix_audio_tracks_for_export")).toEqual([]);
    const [discarded] = calls("discard_export_video");
    expect(String(discarded!.path)).toMatch(/^\/v\/clip_temp_video_[0-9a-z]+\.webm$/);
    expect([...files].some((f) => f.includes("_temp_video_"))).toBe(false);
    expect(toasts()).toEqual([["info", "Export cancelled"]]);
    expect(exporter.exportProgress.value).toEqual({ phase: "done", progress: 0, message: "" });
  });

  it("an edited export hands the mix its edit list and takes the edited road", async () => {
    editor.editList = [play(0, 2), play(2, 6, { speed: 2 }), play(6, 10)];
    const exporter = useVideoExport();
    const running = exporter.exportVideo(options("/v/clip.webm", "webm"));
    (await until(() => mix)).resolve(null);
    await running;
    expect(track.readRecordingTrack).not.toHaveBeenCalled();
    expect(roads.encodeEditedRecording.mock.calls[0]![0]).toMatchObject({
      format: "webm",
      codec: "vp9",
    });
    expect(calls("mix_audio_tracks_for_export")[0]!.editList).toEqual(editor.editList);
  });
});

describe("an export in parts", () => {
  const temporary = (f: string) => f.includes("_temp_video_");

  it("writes each part into a file the core made, joins them into the video the mix takes", async () => {
    editor.editList = [play(0, 4), play(6, 10)];
    parts.encodeInParts.mockImplementation(async (request) => {
      for (const path of request.paths) {
        if (!made.has(path)) throw new Error(`${path} written before the core made it`);
        files.add(path);
      }
      return { frames: 6, timings: { decode: 0, compose: 0, encode: 0, write: 0 } };
    });
    const exporter = useVideoExport();
    const running = exporter.exportVideo({ ...options("/v/clip.mp4"), parts: 3 });
    (await until(() => mix)).resolve(null);
    await running;
    expect(roads.encodeEditedRecording).not.toHaveBeenCalled();
    const [join] = calls("join_export_parts");
    const video = String(join!.outputPath);
    expect(video).toMatch(/^\/v\/clip_temp_video_[0-9a-z]+\.mp4$/);
    expect(join!.parts).toEqual([0, 1, 2].map((i) => video.replace(/\.mp4$/, `p${i}.mp4`)));
    expect(calls("mix_audio_tracks_for_export")[0]!.videoPath).toBe(video);
    expect([...files].filter(temporary)).toEqual([]);
  });

  // Unless a test asks for a count, a part for each core but the page's: the fewer of the
  // browser's count and the shell's (under `taskset -c 0,1` the browser still counts 8), and no
  // part shorter than 45 frames (the edit is 240).
  it.each<[string, number, number | undefined, number]>([
    ["the shell's 3 CPUs below the browser's 8", 8, 3, 2],
    ["the browser's 4 below the shell's 16", 4, 16, 3],
    ["the browser's 8 where the shell gives none", 8, undefined, 5],
    ["the shell's 2 CPUs: one part, on the page", 8, 2, 1],
  ])("the parts follow %s", async (_, hardware, cores, count) => {
    vi.spyOn(navigator, "hardwareConcurrency", "get").mockReturnValue(hardware);
    window.__LQ_BRIDGE__!.metadata.cores = cores;
    editor.editList = [play(0, 4), play(6, 10)];
    parts.encodeInParts.mockImplementation(async (request) => {
      for (const path of request.paths) files.add(path);
      return { frames: 240, timings: { decode: 0, compose: 0, encode: 0, write: 0 } };
    });
    const exporter = useVideoExport();
    const running = exporter.exportVideo({ ...options("/v/clip.mp4"), parts: undefined });
    (await until(() => mix)).resolve(null);
    await running;
    expect(parts.planParts.mock.calls.map(([, , asked]) => asked)).toEqual(
      count > 1 ? [count] : [],
    );
    expect(roads.encodeEditedRecording).toHaveBeenCalledTimes(count > 1 ? 0 : 1);
  });

  // Probed at 10 s; the file's own frames decide the plan, split as an edit's is.
  it.each([
    ["its file's 300 frames", { decoded: 10, lastFrame: 299 / 30 }, 300, false],
    ["the decoder's 9.5 s over the probe's 10", { decoded: 9.5, lastFrame: 284 / 30 }, 285, true],
  ])("the unedited recording is made in parts of %s", async (_, file, frames, noted) => {
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    parts.encodeInParts.mockImplementation(async (request) => {
      for (const path of request.paths) files.add(path);
      return { frames, timings: { decode: 0, compose: 0, encode: 0, write: 0 } };
    });
    track.readRecordingTrack.mockResolvedValue(file);
    const exporter = useVideoExport();
    const running = exporter.exportVideo({ ...options("/v/clip.mp4"), parts: 3 });
    (await until(() => mix)).resolve(null);
    await running;
    expect(track.readRecordingTrack.mock.calls[0]![0]).toContain("a.mp4");
    expect(roads.encodeEditedRecording).not.toHaveBeenCalled();
    const { plan, parts: made } = parts.encodeInParts.mock.calls[0]![0];
    expect(plan.count).toBe(frames);
    expect(plan.source[frames - 1]).toBeCloseTo((frames - 1) / 30, 9);
    expect(made).toHaveLength(3);
    expect(calls("join_export_parts")).toHaveLength(1);
    expect(calls("mix_audio_tracks_for_export")[0]!.editList).toBeUndefined();
    const logged = info.mock.calls.some(([line]) => String(line).includes("Decoded length 9.5 s"));
    expect(logged).toBe(noted);
  });

  it("an unedited recording short of its length fails before any part and leaves nothing", async () => {
    track.readRecordingTrack.mockResolvedValue({ decoded: 10, lastFrame: 5 });
    const exporter = useVideoExport();
    await expect(exporter.exportVideo({ ...options("/v/clip.mp4"), parts: 3 })).rejects.toThrow(
      "The recording holds 151 of the 300 frames of its length",
    );
    expect(parts.encodeInParts).not.toHaveBeenCalled();
    expect(calls("mix_audio_tracks_for_export")).toEqual([]);
    expect([...files].filter(temporary)).toEqual([]);
  });

  it.each([
    ["a cancel", () => useVideoExport().cancelExport()],
    [
      "a part's failure",
      () => {
        throw new Error("[Export] A part's worker failed: out of memory");
      },
    ],
  ])("%s removes every part and the video and mixes nothing", async (what, during) => {
    editor.editList = [play(0, 4), play(6, 10)];
    parts.encodeInParts.mockImplementation(async (request) => {
      for (const path of request.paths.slice(0, 2)) files.add(path);
      during();
      request.checkCancel();
      return { frames: 6, timings: { decode: 0, compose: 0, encode: 0, write: 0 } };
    });
    const exporter = useVideoExport();
    const running = exporter.exportVideo({ ...options("/v/clip.mp4"), parts: 3 });
    if (what === "a cancel") await running;
    else await expect(running).rejects.toThrow("out of memory");
    expect(calls("join_export_parts")).toEqual([]);
    expect(calls("mix_audio_tracks_for_export")).toEqual([]);
    expect(calls("discard_export_video")).toHaveLength(4);
    expect([...files].filter(temporary)).toEqual([]);
  });
});

describe("the software retry", () => {
  const refusal = new DOMException(
    "Unsupported configuration. Check isConfigSupported() prior to calling configure().",
    "OperationError",
  );

  it.each([
    ["the unedited recording", [play(0, 10)]],
    ["an edit", [play(0, 3), play(5, 10)]],
  ])("%s tries once more with software after the engine's refusal", async (_, list) => {
    editor.editList = [...list];
    roads.encodeEditedRecording.mockRejectedValueOnce(refusal);
    const exporter = useVideoExport();
    const running = exporter.exportVideo(options("/v/clip.mp4"));
    (await until(() => mix)).resolve(null);
    await running;
    const attempts = roads.encodeEditedRecording.mock.calls;
    expect(attempts.map(([job]) => job.acceleration)).toEqual([
      "prefer-hardware",
      "prefer-software",
    ]);
    expect(attempts[1]![1]).toBe(attempts[0]![1]);
  });

  it("other failures are final and leave no partial video", async () => {
    roads.encodeEditedRecording.mockImplementationOnce(async (job) => {
      files.add(job.path);
      throw new Error("Could not decode any video frame");
    });
    const exporter = useVideoExport();
    await expect(exporter.exportVideo(options("/v/clip.mp4"))).rejects.toThrow("Could not decode");
    expect(roads.encodeEditedRecording).toHaveBeenCalledTimes(1);
    expect([...files].some((f) => f.includes("_temp_video_"))).toBe(false);
    expect(toasts()).toEqual([["error", "Export failed: Could not decode any video frame"]]);
  });
});

describe("a GIF export", () => {
  it("renders a silent MP4 beside the GIF, makes the GIF from it and mixes nothing", async () => {
    const exporter = useVideoExport();
    const running = exporter.exportVideo({ ...options("/v/clip.GIF", "gif"), gifFps: 10 });
    const pending = await until(() => gif);
    expect(exporter.exportProgress.value).toMatchObject({ phase: "compositing" });
    expect(exporter.exportProgress.value.message).toBe("Making the GIF…");
    exporter.cancelExport();
    pending.resolve(null);
    await running;
    expect(roads.encodeEditedRecording.mock.calls[0]![0]).toMatchObject({
      path: "/v/clip_temp_gif.mp4",
      format: "mp4",
      codec: "avc",
    });
    expect(calls("mix_audio_tracks_for_export")).toEqual([]);
    expect(calls("export_video_as_gif")).toEqual([
      { videoPath: "/v/clip_temp_gif.mp4", outputPath: "/v/clip.GIF", fps: 10, width: 640 },
    ]);
    expect([...files].filter((f) => f.startsWith("/v/clip"))).toEqual(["/v/clip.GIF"]);
    expect(toasts()).toEqual([["success", "Video exported successfully"]]);
  });

  // The core's passes report how far they are: the stage's percent follows them.
  it("moves its progress with the GIF's passes", async () => {
    const exporter = useVideoExport();
    const running = exporter.exportVideo(options("/v/clip.gif", "gif"));
    const pending = await until(() => gif);
    const seen: number[] = [];
    for (const progress of [12.5, 50, 74.5, 99]) {
      bridge.emit("export-progress", { phase: "compositing", progress, message: "x" });
      seen.push(exporter.exportProgress.value.progress);
      expect(exporter.exportProgress.value.message).toBe("Making the GIF…");
    }
    expect(seen).toEqual([12.5, 50, 74.5, 99]);
    pending.resolve(null);
    await running;
    // Heard no longer once the GIF is made.
    bridge.emit("export-progress", { phase: "compositing", progress: 30, message: "x" });
    expect(exporter.exportProgress.value).toMatchObject({ phase: "done", progress: 100 });
  });

  it("a failed GIF run names the video it kept once, stays and shows it", async () => {
    bridge.remove();
    bridge = installBridge("main", {
      "plugin:fs|exists": ({ path }) => files.has(String(path)),
      create_export_video,
      export_video_as_gif: () => {
        throw "FFmpeg palette pass failed: FFmpeg ended with signal 9 (Killed)";
      },
      "plugin:opener|reveal_item_in_dir": () => null,
    });
    const exporter = useVideoExport();
    await expect(exporter.exportVideo(options("/v/clip.gif", "gif"))).rejects.toThrow(
      /^FFmpeg palette pass failed/,
    );
    await expectKeptVideoToast("/v/clip_temp_gif.mp4");
  });

  it("stops at a file of the user's with its temporary video's name and leaves it", async () => {
    files.add("/v/clip_temp_gif.mp4");
    const exporter = useVideoExport();
    await expect(exporter.exportVideo(options("/v/clip.gif", "gif"))).rejects.toThrow(
      "/v/clip_temp_gif.mp4 was not made by this program for an export: it is left as it is",
    );
    expect(roads.encodeEditedRecording).not.toHaveBeenCalled();
    expect(calls("discard_export_video")).toEqual([]);
    expect(calls("export_video_as_gif")).toEqual([]);
    expect(files.has("/v/clip_temp_gif.mp4")).toBe(true);
  });

  it("a failure while its frames are drawn shows one error and makes no GIF", async () => {
    roads.encodeEditedRecording.mockRejectedValueOnce(new Error("Failed to get output buffer"));
    const exporter = useVideoExport();
    await expect(exporter.exportVideo(options("/v/clip.gif", "gif"))).rejects.toThrow();
    expect(calls("export_video_as_gif")).toEqual([]);
    expect(toasts()).toEqual([["error", "Export failed: Failed to get output buffer"]]);
  });
});
