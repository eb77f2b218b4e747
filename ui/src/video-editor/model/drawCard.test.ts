import { describe, expect, it } from "vitest";
import {
  bgVideoTime,
  drawCard,
  fadeFactor,
  type CardDrawable,
  type CardMediaSource,
} from "./drawCard";
import { newCard, type CardRecord } from "./cardRecords";
import { recordingContext, type RecordedGradient } from "../../testing/recordingContext";

const FULL_HD = { x: 0, y: 0, w: 1920, h: 1080 };

/** A picture of the given size; the drawing reads only its size. */
const picture = (width: number, height: number) => ({ width, height }) as unknown as CardDrawable;

function media(files: Partial<Record<string, CardDrawable>> = {}): CardMediaSource {
  return { get: (path) => files[path] ?? null };
}

function draw(
  card: Partial<CardRecord>,
  files: Partial<Record<string, CardDrawable>> = {},
  alpha = 1,
) {
  const recorded = recordingContext();
  drawCard(recorded.ctx, FULL_HD, newCard(card), alpha, media(files));
  return recorded;
}

/** Each text drawn: its text, y and font size in pixels. */
const texts = (recorded: ReturnType<typeof recordingContext>) =>
  recorded.of("fillText").map((c) => ({
    text: c.args[0],
    x: c.args[1],
    y: c.args[2] as number,
    size: Number(/(\d+(?:\.\d+)?)px/.exec(c.font)![1]),
    weight: c.font.split(" ")[0],
  }));

describe("fadeFactor", () => {
  it.each([
    { t: 0.2, d: 3, fades: [0.4, 0.4], f: 0.5 },
    { t: 2.8, d: 3, fades: [0.4, 0.4], f: 0.5 },
    { t: 0.4, d: 3, fades: [0.4, 0.4], f: 1 },
    { t: 2.6, d: 3, fades: [0.4, 0.4], f: 1 },
    { t: 0, d: 3, fades: [0.4, 0.4], f: 0 },
    { t: 3, d: 3, fades: [0.4, 0.4], f: 0 },
    { t: -1, d: 3, fades: [0.4, 0.4], f: 0 },
    { t: 3.5, d: 3, fades: [0.4, 0.4], f: 0 },
    { t: 0, d: 3, fades: [0, 0], f: 1 },
    // Fades longer than the item meet in the middle below full opacity.
    { t: 0.25, d: 0.5, fades: [1, 1], f: 0.25 },
  ])("is $f at $t s of a $d s item with fades $fades", ({ t, d, fades, f }) => {
    expect(fadeFactor(t, d, fades[0]!, fades[1]!)).toBeCloseTo(f, 12);
  });
});

describe("bgVideoTime", () => {
  it.each([
    { what: "starts at the in-point", t: 0, want: 4 },
    { what: "runs on to just before the end", t: 5.9, want: 9.9 },
    { what: "loops back to the in-point after 6 s", t: 6, want: 4 },
    { what: "and again after 12 s", t: 13, want: 5 },
  ])("a 10 s video with in-point 4 $what", ({ t, want }) => {
    expect(bgVideoTime({ bgVideoInPoint: 4, bgVideoDuration: 10 }, t)).toBeCloseTo(want, 9);
  });

  it.each([
    { what: "an unprobed video runs on from its in-point", card: [2, 0], t: 7, want: 9 },
    {
      what: "an in-point at the very end loops every 0.05 s",
      card: [10, 10],
      t: 0.07,
      want: 10.02,
    },
    { what: "a negative in-point counts as 0", card: [-3, 10], t: 11, want: 1 },
  ])("$what", ({ card, t, want }) => {
    const [bgVideoInPoint, bgVideoDuration] = card as [number, number];
    expect(bgVideoTime({ bgVideoInPoint, bgVideoDuration }, t)).toBeCloseTo(want, 9);
  });
});

describe("drawCard layout at 1920x1080", () => {
  it.each([
    {
      what: "a title and a subtitle without a logo",
      card: { title: "Hello", subtitle: "World" },
      files: {},
      want: [
        { text: "Hello", y: 507.6, size: 129.6, weight: "600" },
        { text: "World", y: 695.52, size: 71.28, weight: "400" },
      ],
    },
    {
      what: "a title under a logo",
      card: { title: "Hello", logoPath: "/l.png" },
      files: { "/l.png": picture(400, 100) },
      want: [{ text: "Hello", y: 604.8, size: 129.6, weight: "600" }],
    },
    {
      what: "a title whose logo is not loaded (yet)",
      card: { title: "Hello", logoPath: "/l.png" },
      files: {},
      want: [{ text: "Hello", y: 507.6, size: 129.6, weight: "600" }],
    },
    {
      what: "a two-line title, centred as a block",
      card: { title: "One\nTwo" },
      files: {},
      want: [
        { text: "One", y: 507.6 - 0.6 * 129.6, size: 129.6, weight: "600" },
        { text: "Two", y: 507.6 + 0.6 * 129.6, size: 129.6, weight: "600" },
      ],
    },
    {
      what: "a subtitle alone, on the centre line, its lines 1.25 apart",
      card: { subtitle: "a\nb" },
      files: {},
      want: [
        { text: "a", y: 507.6, size: 71.28, weight: "400" },
        { text: "b", y: 507.6 + 1.25 * 71.28, size: 71.28, weight: "400" },
      ],
    },
    {
      what: "a tiny title size, kept at 8 px",
      card: { title: "x", titleSize: 0.001 },
      files: {},
      want: [{ text: "x", y: 507.6, size: 8, weight: "600" }],
    },
  ])("$what", ({ card, files, want }) => {
    const drawn = texts(draw(card, files));
    expect(drawn).toHaveLength(want.length);
    drawn.forEach((d, i) => {
      expect(d.text).toBe(want[i]!.text);
      expect(d.x).toBe(960);
      expect(d.y).toBeCloseTo(want[i]!.y, 9);
      expect(d.size).toBeCloseTo(want[i]!.size, 9);
      expect(d.weight).toBe(want[i]!.weight);
    });
  });

  it("fits the logo into a 216 px box centred at y 367.2, keeping its aspect", () => {
    const logo = picture(400, 100);
    const [call] = draw({ logoPath: "/l.png" }, { "/l.png": logo }).of("drawImage");
    const [source, x, y, w, h] = call!.args as [unknown, number, number, number, number];
    expect(source).toBe(logo);
    expect([w, h]).toEqual([216, 54]);
    expect(x + w / 2).toBeCloseTo(960, 9);
    expect(y + h / 2).toBeCloseTo(367.2, 9);
  });

  it("sets the text in its colour, centred with a middle baseline, quoting a spaced family", () => {
    const [title] = draw({ title: "T", textColor: "#ff0000", fontFamily: "Times New Roman" }).of(
      "fillText",
    );
    expect(title).toMatchObject({
      fillStyle: "#ff0000",
      textAlign: "center",
      textBaseline: "middle",
    });
    expect(title!.font).toBe('600 129.6px "Times New Roman"');
  });

  it("draws only the background and the logo for an empty title and subtitle", () => {
    const recorded = draw({ logoPath: "/l.png" }, { "/l.png": picture(10, 10) });
    expect(recorded.calls.map((c) => c.op)).toEqual(["fillRect", "drawImage"]);
  });
});

describe("drawCard backgrounds", () => {
  it("covers the rectangle with an available background video, cropped to it", () => {
    const frame = picture(1000, 1000);
    const recorded = draw({ bgType: "video", bgVideoPath: "/bg.mp4" }, { "/bg.mp4": frame });
    const [call] = recorded.of("drawImage");
    expect(call!.args).toEqual([frame, 0, -420, 1920, 1920]);
    expect(call!.clips).toEqual([[0, 0, 1920, 1080]]);
    expect(recorded.of("fillRect")).toEqual([]);
  });

  it.each([
    { what: "a colour card", card: { bgColor: "#123456" }, files: {}, fill: "#123456" },
    {
      what: "a video not ready yet",
      card: { bgType: "video" as const, bgVideoPath: "/bg.mp4", bgColor: "#222222" },
      files: {},
      fill: "#222222",
    },
    {
      what: "an image without a path",
      card: { bgType: "image" as const, bgColor: "#333333" },
      files: {},
      fill: "#333333",
    },
    {
      what: "an image with no picture size (failed to decode)",
      card: { bgType: "image" as const, bgImagePath: "/i.png", bgColor: "#444444" },
      files: { "/i.png": picture(0, 0) },
      fill: "#444444",
    },
    { what: "an empty colour", card: { bgColor: "" }, files: {}, fill: "#0a0a0a" },
  ])("fills the rectangle with the colour for $what", ({ card, files, fill }) => {
    const fills = draw(card, files).of("fillRect");
    expect(fills.map((c) => [c.fillStyle, ...c.args])).toEqual([[fill, 0, 0, 1920, 1080]]);
  });

  it("runs a 135° gradient from the top-left towards the bottom-right", () => {
    const [fill] = draw({ bgType: "gradient" }).of("fillRect");
    const gradient = fill!.fillStyle as RecordedGradient;
    const half = 960 * Math.SQRT1_2;
    const want = [960 - half, 540 - half, 960 + half, 540 + half];
    gradient.coords.forEach((c, i) => expect(c).toBeCloseTo(want[i]!, 9));
    expect(gradient.stops).toEqual([
      [0, "#1e293b"],
      [1, "#0a0a0a"],
    ]);
  });

  it.each([
    { alpha: 0, calls: 0, drawnAt: null },
    { alpha: -1, calls: 0, drawnAt: null },
    { alpha: 0.5, calls: 2, drawnAt: 0.5 },
    { alpha: 1.5, calls: 2, drawnAt: 1 },
  ])("at alpha $alpha draws $calls calls at $drawnAt and leaves the state as it was", (c) => {
    const recorded = draw({ title: "T" }, {}, c.alpha);
    expect(recorded.calls).toHaveLength(c.calls);
    for (const call of recorded.calls) expect(call.globalAlpha).toBe(c.drawnAt);
    expect(recorded.depth()).toBe(0);
    expect(recorded.ctx.globalAlpha).toBe(1);
  });

  it("draws into a rectangle's own place and size", () => {
    const recorded = recordingContext();
    drawCard(recorded.ctx, { x: 100, y: 50, w: 160, h: 90 }, newCard({ title: "T" }), 1, media());
    expect(recorded.of("fillRect")[0]!.args).toEqual([100, 50, 160, 90]);
    const [title] = texts(recorded);
    expect([title!.x, title!.y]).toEqual([180, 50 + 90 * 0.47]);
    expect(title!.size).toBeCloseTo(10.8, 9);
  });
});
