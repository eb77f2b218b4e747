import { describe, expect, it } from "vitest";
import { readCards, newCard } from "./cardRecords";
import {
  defaultWebcamOverlay,
  overlayDefaults,
  overlayGeometryAt,
  overlayOpacityAt,
} from "./overlayRecords";
import { readOverlays } from "./storedOverlays";

const base = { id: "ovl_1", type: "rect", start: 1, end: 4 };
const readOne = (entry: Record<string, unknown>) => {
  const lines: string[] = [];
  const read = readOverlays([entry], (line) => lines.push(line));
  return { read, lines };
};

describe("readOverlays", () => {
  it.each([
    { what: "an unknown type", entry: { ...base, type: "circle" }, line: 'unknown type "circle"' },
    { what: "no type", entry: { ...base, type: undefined }, line: "unknown type undefined" },
    {
      what: "a NaN start (null in JSON)",
      entry: { ...base, start: null },
      line: "no usable time range",
    },
    { what: "a start as text", entry: { ...base, start: "1" }, line: "no usable time range" },
    { what: "an end before the start", entry: { ...base, end: 0.5 }, line: "no usable time range" },
    {
      what: "an end before 0",
      entry: { ...base, start: -3, end: -1 },
      line: "no usable time range",
    },
  ])("drops an overlay with $what, with a log line", ({ entry, line }) => {
    const { read, lines } = readOne(JSON.parse(JSON.stringify(entry)) as Record<string, unknown>);
    expect(read).toEqual([]);
    expect(lines).toEqual([`[VideoEditor] stored overlay 0 dropped: ${line}`]);
  });

  it("a member of the wrong type takes its type's default; the rest is kept", () => {
    const { read, lines } = readOne({
      ...base,
      type: "text",
      x: "0.5",
      y: 0.2,
      w: null,
      color: "red",
      fadeIn: -2,
      fontSize: 0,
      bubble: "cloud",
      bubbleColor: "#12ab3F",
      text: 42,
      filled: "yes",
      label: "dropped",
    });
    expect(lines).toEqual([]);
    expect(read).toEqual([
      {
        ...overlayDefaults("text"),
        ...base,
        type: "text",
        y: 0.2,
        fadeIn: 0,
        bubbleColor: "#12ab3F",
      },
    ]);
  });

  it("text stays the string it was, markup and all", () => {
    const text = '<img src=x onerror="alert(1)">\nline two';
    expect(readOne({ ...base, type: "text", text }).read[0]!.text).toBe(text);
  });

  it("members of other types are kept when sound, and a webcam overlay gets the webcam's defaults", () => {
    const { read } = readOne({ ...base, blurAmount: 20, shape: "rounded", mirror: "no" });
    expect(read[0]).toMatchObject({ blurAmount: 20, shape: "rounded" });
    expect(read[0]!.mirror).toBeUndefined();
    const { id: _id, start: _s, end: _e, ...webcam } = defaultWebcamOverlay(null);
    expect(readOne({ ...base, type: "webcam" }).read[0]).toEqual({
      ...webcam,
      ...base,
      type: "webcam",
    });
  });

  it.each([
    { what: "a string", keyframes: "1,2,3", out: undefined },
    { what: "an object", keyframes: { time: 1 }, out: undefined },
    { what: "an empty list", keyframes: [], out: [] },
    {
      what: "out of order, with bad entries and numbers",
      keyframes: [
        { id: "kf_b", time: 3, x: 1, y: 1, w: 1, h: 1, opacity: 2, ease: "linear" },
        "kf",
        { id: "kf_c", time: "2" },
        { id: "", time: -1, x: "0" },
        { id: "kf_a", time: 2, x: 0.5, y: 0.5, w: 0.5, h: 0.5 },
      ],
      out: [
        {
          id: expect.stringMatching(/^kf_\d+_/),
          time: 0,
          x: 0.3,
          y: 0.3,
          w: 0.4,
          h: 0.3,
          opacity: 1,
        },
        { id: "kf_a", time: 2, x: 0.5, y: 0.5, w: 0.5, h: 0.5, opacity: 1 },
        { id: "kf_b", time: 3, x: 1, y: 1, w: 1, h: 1, opacity: 1, ease: "linear" },
      ],
    },
  ])("keyframes that are $what", ({ keyframes, out }) => {
    const record = readOne({ ...base, keyframes }).read[0]!;
    expect(record.keyframes).toEqual(out);
    // Every draw loop can take the record as it comes.
    for (const t of [0, 1, 2.5, 4, 5]) {
      expect(Number.isFinite(overlayGeometryAt(record, t).x)).toBe(true);
      expect(Number.isFinite(overlayOpacityAt(record, t))).toBe(true);
    }
  });

  it("anything but a list is none; entries that are not objects are dropped; ids stay unique", () => {
    for (const value of [null, "[]", { 0: base }, 3]) expect(readOverlays(value)).toEqual([]);
    const lines: string[] = [];
    const read = readOverlays([base, null, { ...base, id: "" }, { ...base }], (l) => lines.push(l));
    expect(lines).toEqual(["[VideoEditor] stored overlay 1 dropped: not an object"]);
    expect(read.map((o) => o.id)).toEqual([
      "ovl_1",
      expect.stringMatching(/^ovl_\d+_/),
      expect.stringMatching(/^ovl_\d+_/),
    ]);
    expect(new Set(read.map((o) => o.id)).size).toBe(3);
  });
});

describe("readCards", () => {
  const defaults = { ...newCard(), id: "card_1" };

  it("turns a pattern background, a big title size and a numeric title into defaults", () => {
    expect(
      readCards([{ id: "card_1", bgType: "pattern", titleSize: "big", title: 42 }], (p) => p),
    ).toEqual([defaults]);
  });

  it("keeps sound members, clamps lengths at 0, maps paths and leaves out the rest", () => {
    const [card] = readCards(
      [
        {
          id: "card_1",
          bgType: "video",
          bgGradient: { angle: 90, from: 5, to: "#ffffff" },
          bgVideoPath: "bg.mp4",
          bgVideoInPoint: -3,
          bgVideoHasAudio: "true",
          logoPath: "",
          audioPath: "a.wav",
          audioGain: Infinity,
          fadeOut: 1.5,
          extra: "x",
        },
      ],
      (p) => `/project/${p}`,
    );
    expect(card).toEqual({
      ...defaults,
      bgType: "video",
      bgGradient: { angle: 90, from: "#1e293b", to: "#ffffff" },
      bgVideoPath: "/project/bg.mp4",
      bgVideoInPoint: 0,
      audioPath: "/project/a.wav",
      fadeOut: 1.5,
    });
  });

  it("drops entries that are not objects or have no id; anything but a list is none", () => {
    expect(readCards([null, { title: "x" }, { id: "" }, { id: 5 }, "card"], (p) => p)).toEqual([]);
    expect(readCards({ id: "card_1" }, (p) => p)).toEqual([]);
  });
});
