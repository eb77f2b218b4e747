import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPinia, setActivePinia } from "pinia";
import { useVideoEditorStore } from "./videoEditor";
import type { EditSegment } from "./model/editList";

const INFO = { duration: 10, width: 1920, height: 1080, fps: 30 };
const WHOLE_LIST: EditSegment[] = [{ kind: "play", start: 0, end: 10 }];
const CUT_LIST: EditSegment[] = [
  { kind: "play", start: 0, end: 2 },
  { kind: "play", start: 5, end: 8 },
];

/** The part of a preview element the store touches. */
function fakeVideo(duration: number, play: () => Promise<void> = () => Promise.resolve()) {
  return {
    duration,
    currentTime: 0,
    play: vi.fn(play),
    pause: vi.fn(),
    removeAttribute: vi.fn(),
    load: vi.fn(),
  };
}
const asElement = (v: ReturnType<typeof fakeVideo>) => v as unknown as HTMLVideoElement;

let errors: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  setActivePinia(createPinia());
  errors = vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("videoEditor addVoClip", () => {
  const take = { path: "/v/vo_1.wav", start: 2, duration: 3, inPoint: 0 };

  it("fills in a fresh vo id, gain 1 and no fades, and returns the clip it stored", () => {
    const editor = useVideoEditorStore();
    const first = editor.addVoClip(take);
    const second = editor.addVoClip({ ...take, start: 7 });

    expect(first).toEqual({ ...take, id: expect.any(String), gain: 1, crossIn: 0, crossOut: 0 });
    expect(first.id).toMatch(/^vo_\d+_[0-9a-z]{1,5}$/);
    expect(second.id).not.toBe(first.id);
    expect(editor.voClips).toEqual([first, second]);
  });

  it("keeps the id, gain and fades it is given", () => {
    const editor = useVideoEditorStore();
    const given = { ...take, id: "vo_given", gain: 0.5, crossIn: 0.15, crossOut: 0.2 };
    expect(editor.addVoClip(given)).toEqual(given);
  });

  it("keeps the list ordered by start, ties by id, whatever order clips arrive in", () => {
    const editor = useVideoEditorStore();
    for (const [id, start] of [
      ["vo_b", 5],
      ["vo_c", 1],
      ["vo_a", 5],
      ["vo_10", 5],
      ["vo_d", 0.5],
    ] as const) {
      editor.addVoClip({ ...take, id, start });
    }
    expect(editor.voClips.map((c) => c.id)).toEqual(["vo_d", "vo_c", "vo_10", "vo_a", "vo_b"]);
  });
});

describe("videoEditor playback", () => {
  it.each([
    { duration: 10, to: 4, playhead: 4 },
    { duration: 10, to: -1, playhead: 0 },
    { duration: 10, to: 12, playhead: 10 },
    // Length not known yet: no upper limit.
    { duration: null, to: 12, playhead: 12 },
    { duration: 0, to: 12, playhead: 12 },
  ])("seek($to) on a $duration s video puts playhead and video at $playhead", (c) => {
    const editor = useVideoEditorStore();
    if (c.duration !== null) editor.videoInfo = { ...INFO, duration: c.duration };
    const video = fakeVideo(NaN);
    editor.setVideoElement(asElement(video));
    editor.seek(c.to);
    expect(editor.currentTime).toBe(c.playhead);
    expect(video.currentTime).toBe(c.playhead);
  });

  it("seek moves the element to the source time under the playhead", () => {
    const editor = useVideoEditorStore();
    editor.editList = CUT_LIST;
    const video = fakeVideo(8);
    editor.setVideoElement(asElement(video));
    editor.seek(3);
    expect([editor.currentTime, video.currentTime]).toEqual([3, 6]);
    // The end of the list is the end of the video: the element stops just short of it.
    editor.seek(9);
    expect(editor.currentTime).toBe(5);
    expect(video.currentTime).toBeCloseTo(7.995, 9);
  });

  it.each([
    { list: [], playhead: 4, source: 7.5, after: 7.5 },
    { list: WHOLE_LIST, playhead: 4, source: 4.04, after: 4 },
    { list: WHOLE_LIST, playhead: 4, source: 3.96, after: 4 },
    { list: WHOLE_LIST, playhead: 4, source: 4.06, after: 4.06 },
    // 0..2 and 5..8 of the source play: 6 s is output 3 s; 3 s of the source is cut away.
    { list: CUT_LIST, playhead: 1, source: 6, after: 3 },
    { list: CUT_LIST, playhead: 1, source: 3, after: 1 },
  ])(
    "onTimeUpdate($source) with the playhead at $playhead gives $after",
    ({ list, playhead, source, after }) => {
      const editor = useVideoEditorStore();
      editor.editList = list;
      editor.currentTime = playhead;
      editor.onTimeUpdate(source);
      expect(editor.currentTime).toBeCloseTo(after, 9);
    },
  );

  it("without a video element seek and play only log, and pause does nothing", () => {
    const editor = useVideoEditorStore();
    editor.seek(4);
    editor.play();
    editor.pause();
    expect(editor.currentTime).toBe(0);
    expect(editor.isPlaying).toBe(false);
    expect(errors.mock.calls).toEqual([
      ["[VideoEditorStore] seek() called but videoElement is null"],
      ["[VideoEditorStore] play() called but videoElement is null"],
    ]);
  });

  it("play and pause drive the element and the playing flag; a dropped element stops them", () => {
    const editor = useVideoEditorStore();
    const video = fakeVideo(10);
    editor.setVideoElement(asElement(video));
    editor.play();
    expect([video.play.mock.calls.length, editor.isPlaying]).toEqual([1, true]);
    editor.pause();
    expect([video.pause.mock.calls.length, editor.isPlaying]).toEqual([1, false]);

    editor.setVideoElement(null);
    editor.play();
    expect([video.play.mock.calls.length, editor.isPlaying]).toEqual([1, false]);
  });

  it.each([
    { refusal: new DOMException("interrupted by pause()", "AbortError"), logged: false },
    { refusal: new DOMException("no user gesture", "NotAllowedError"), logged: true },
  ])("a refused play is logged unless a pause aborted it ($refusal.name)", async (c) => {
    const editor = useVideoEditorStore();
    editor.setVideoElement(asElement(fakeVideo(10, () => Promise.reject(c.refusal))));
    editor.play();
    await new Promise((settled) => setTimeout(settled));
    expect(errors.mock.calls).toEqual(
      c.logged ? [["[VideoEditorStore] Play failed:", c.refusal]] : [],
    );
  });
});

describe("videoEditor init", () => {
  it("brings a minimised main window back when a finished recording arrives, until destroyed", async () => {
    const { installBridge } = await import("../testing/fakeBridge");
    const bridge = installBridge("main", {
      "plugin:window|is_minimized": () => true,
      "plugin:window|unminimize": () => null,
      "plugin:window|show": () => null,
      "plugin:window|set_focus": () => null,
    });
    const editor = useVideoEditorStore();
    await editor.init();
    const windowCalls = () =>
      bridge.calls.filter((c) => c.cmd.startsWith("plugin:window|")).map((c) => c.cmd.slice(14));
    bridge.emit("video-session-ready", { videoPath: "/v/r.mp4" });
    await vi.waitFor(() =>
      expect(windowCalls()).toEqual(["is_minimized", "unminimize", "show", "set_focus"]),
    );
    editor.destroy();
    bridge.emit("video-session-ready", { videoPath: "/v/r.mp4" });
    await Promise.resolve();
    expect(windowCalls()).toHaveLength(4);
    bridge.remove();
  });
});
