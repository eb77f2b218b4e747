import { describe, expect, it } from "vitest";
import {
  manifestEdit,
  manifestSession,
  manifestText,
  readManifest,
  type ManifestContent,
} from "./projectManifest";
import { defaultZoomSettings } from "../model/sessionRecords";
import fixture from "./fixtures/manifest-v6.lqp?raw";

const content: ManifestContent = {
  name: "Demo",
  savedAt: new Date(Date.UTC(2026, 2, 4, 5, 6, 7, 89)),
  media: {
    video: "video.mp4",
    audioSystem: null,
    audioMic: "audio_mic.wav",
    tracking: "tracking.json",
    music: "music.flac",
    webcam: null,
  },
  // Members in another order than the manifest's, and ones it does not write.
  session: {
    captureHeight: 1080,
    videoPath: "/v/rec.mp4",
    captureWidth: 1920,
    fps: 60,
    captureOffsetY: 0,
    captureOffsetX: -1920,
    droppedFrames: 3,
    zoomSettings: {
      ...defaultZoomSettings(),
      keyframes: [
        {
          easeOut: 0.3,
          id: "z1",
          time: 1.5,
          x: 0.25,
          y: 0.75,
          scale: 2.5,
          duration: 1,
          easeIn: 0.3,
        },
      ],
    },
  },
  videoInfo: { fps: 60, duration: 12.5, height: 1080, width: 1920 },
  editList: [
    { kind: "play", start: 0.5, end: 4, speed: 2, preservePitch: false },
    { kind: "hold", source: 4, duration: 1 },
    { duration: 2, kind: "card", cardId: "card_1" },
    { kind: "play", start: 6, end: 12.5 },
  ],
  overlays: [],
  cards: [],
  audio: {
    voMuted: false,
    voVolume: 1,
    musicOffset: 3,
    musicMuted: false,
    musicVolume: 0.8,
    micOffset: 0.12,
    micMuted: true,
    micVolume: 0.5,
    sysMuted: false,
    sysVolume: 1,
  },
  voClips: [
    {
      path: "vo_1700000000000_abcde.wav",
      id: "vo_1700000000000_abcde",
      start: 2,
      duration: 1.5,
      inPoint: 0,
      gain: 1,
      crossIn: 0,
      crossOut: 0.15,
    },
  ],
  webcamOffset: -0.25,
  motion: { captureKeys: false, captureCursor: true },
  keyOverlay: { position: "top-right", size: "large", color: "dark" },
};

describe("manifestText", () => {
  it("writes the keys in the manifest's order, two-space indent, no newline at the end", () => {
    expect(manifestText(content)).toBe(fixture);
    expect(fixture.endsWith("}")).toBe(true);
  });

  it.each([
    [Date.UTC(2026, 0, 2, 3, 4, 5, 6), "2026-01-02T03:04:05.006Z"],
    [Date.UTC(1999, 11, 31, 23, 59, 59, 999), "1999-12-31T23:59:59.999Z"],
    [0, "1970-01-01T00:00:00.000Z"],
  ])("writes savedAt %s as UTC with milliseconds: %s", (ms, text) => {
    const saved = JSON.parse(manifestText({ ...content, savedAt: new Date(ms) })) as {
      savedAt: string;
    };
    expect(saved.savedAt).toBe(text);
  });

  it("writes null for a video that was not probed and leaves out what the session lacks", () => {
    const m = JSON.parse(
      manifestText({ ...content, videoInfo: null, session: { videoPath: "/v/a.mp4", fps: 30 } }),
    ) as { videoInfo: unknown; session: unknown; zoomSettings: unknown };
    expect(m.videoInfo).toBeNull();
    expect(m.session).toEqual({ fps: 30 });
    expect(m.zoomSettings).toEqual(defaultZoomSettings());
  });
});

const parse = (value: unknown) => readManifest(value);
const local = (name: unknown) => (typeof name === "string" && name ? `/p/${name}` : "");

describe("readManifest", () => {
  it.each<[string, unknown]>([
    ["another program's file", { app: "Other", media: { video: "video.mp4" } }],
    ["no marker", { media: { video: "video.mp4" } }],
    ["no video", { app: "Lumaquill", media: { music: "music.mp3" } }],
    ["an empty video", { app: "Lumaquill", media: { video: "" } }],
    ["no media", { app: "Lumaquill" }],
    ["a list", ["Lumaquill"]],
  ])("refuses %s", (_, value) => {
    expect(() => parse(value)).toThrow("That file is not a Lumaquill project.");
  });

  it("reads its own text back to the session and edit it was written from", () => {
    const m = parse(JSON.parse(fixture));
    expect(manifestSession(m, local)).toEqual({
      videoPath: "/p/video.mp4",
      audioSystemPath: "",
      audioMicPath: "/p/audio_mic.wav",
      trackingPath: "/p/tracking.json",
      fps: 60,
      captureOffsetX: -1920,
      captureOffsetY: 0,
      captureWidth: 1920,
      captureHeight: 1080,
    });
    const edit = manifestEdit(m, local, 12.5, () => {});
    expect(edit.editList).toEqual(content.editList);
    expect(edit.audio).toEqual(content.audio);
    expect(edit.musicPath).toBe("/p/music.flac");
    expect(edit.voClips.map((c) => c.path)).toEqual(["/p/vo_1700000000000_abcde.wav"]);
    expect(edit.zoomSettings?.keyframes).toHaveLength(1);
    expect(edit.webcamOffset).toBe(-0.25);
    expect(edit.motion).toEqual({ captureCursor: true, captureKeys: false });
    expect(edit.keyOverlay).toEqual({ color: "dark", size: "large", position: "top-right" });
  });
});

describe("manifestEdit of older and damaged manifests", () => {
  const base = { app: "Lumaquill", media: { video: "video.mp4" } };
  const unknownKind = [
    { kind: "play", start: 0, end: 3 },
    { kind: "zoom", at: 1 },
  ];
  it.each<[string, Record<string, unknown>, number, unknown]>([
    ["trimIn and trimOut without a list", { trimIn: 2, trimOut: 10 }, 20, [[2, 10]]],
    [
      "a list with an unknown kind",
      { editList: unknownKind, trimIn: 2, trimOut: 10 },
      20,
      [[2, 10]],
    ],
    ["only trimIn", { trimIn: 5 }, 20, [[5, 20]]],
    ["only trimOut", { trimOut: 8 }, 20, [[0, 8]]],
    ["a trim of the whole recording", { trimIn: 0, trimOut: 20 }, 20, null],
    ["text for numbers", { trimIn: "2", trimOut: "10" }, 20, null],
    ["an empty list and nothing else", { editList: [] }, 20, null],
    ["a cut that ends before it starts", { trimIn: 4, trimOut: 1 }, 20, [[4, 4.1]]],
  ])("%s", (_, edit, duration, plays) => {
    const got = manifestEdit(parse({ ...base, edit }), local, duration, () => {}).editList;
    const want = Array.isArray(plays)
      ? (plays as [number, number][]).map(([start, end]) => ({ kind: "play", start, end }))
      : null;
    expect(got).toEqual(want);
  });

  it("holds every number to its reader", () => {
    const m = parse({
      ...base,
      session: { fps: -5, captureOffsetX: "10", captureWidth: Infinity },
      edit: {
        editList: [{ kind: "hold", source: 1, duration: 1e9 }],
        audio: { sysVolume: 50, micOffset: 7, musicOffset: -3 },
        webcamOffset: 1e9,
      },
    });
    expect(manifestSession(m, local)).toEqual({
      videoPath: "/p/video.mp4",
      audioSystemPath: "",
      audioMicPath: "",
      trackingPath: "",
      fps: 30,
    });
    const edit = manifestEdit(m, local, 10, () => {});
    expect(edit.editList).toEqual([{ kind: "hold", source: 1, duration: 3600 }]);
    expect(edit.audio).toMatchObject({ sysVolume: 2, micOffset: 1, musicOffset: 0 });
    expect(edit.webcamOffset).toBe(5);
  });
});
