import { describe, expect, it } from "vitest";
import { chooseEncoder, isEncoderRefusal, type EncoderRequest } from "./encoderChoice";
import { planEditedFrames, planWholeRecording } from "./framePlan";
import { formatLength, lengthReadout } from "./exportLength";
import { mixArguments, takeAudioSnapshot, type AudioState } from "./audioSnapshot";
import type { EditSegment } from "../shell/commands";

const play = (start: number, end: number, speed?: number): EditSegment =>
  speed === undefined ? { kind: "play", start, end } : { kind: "play", start, end, speed };
const card = (duration: number): EditSegment => ({ kind: "card", cardId: "c", duration });
const segmentLength = (s: EditSegment) => (s.kind === "play" ? s.end - s.start : s.duration);

describe("the encoder of an export", () => {
  const request = (extra: Partial<EncoderRequest>): EncoderRequest => ({
    format: "mp4",
    codec: "avc",
    width: 1280,
    height: 720,
    ...extra,
  });

  it.each([
    [
      "WebM VP8",
      { format: "webm", codec: "vp8" },
      { codec: "vp8", acceleration: "prefer-software" },
    ],
    [
      "WebM asked for AVC",
      { format: "webm", codec: "avc" },
      { codec: "vp9", acceleration: "prefer-software" },
    ],
    ["MP4 asked for VP8", { codec: "vp8" }, { codec: "avc", acceleration: "prefer-hardware" }],
    [
      "MP4 above 1080p",
      { width: 2560, height: 1440 },
      { codec: "avc", acceleration: "prefer-software" },
    ],
    [
      "MP4 asked for software",
      { acceleration: "prefer-software" },
      { codec: "avc", acceleration: "prefer-software" },
    ],
  ] as [string, Partial<EncoderRequest>, object][])("%s", (_, extra, expected) => {
    expect(chooseEncoder(request(extra))).toEqual(expected);
  });

  it.each([
    [
      new DOMException(
        "Unsupported configuration. Check isConfigSupported() prior to calling configure().",
        "OperationError",
      ),
      true,
    ],
    [new DOMException("Encoding failed", "EncodingError"), true],
    [new Error("Video encoder configuration not supported (no_encodable_target_codec)"), true],
    ["codec not supported", true],
    [new Error("Failed to write /v/a.mp4: No space left on device"), false],
    [new Error("Could not decode any video frame"), false],
  ])("%s is a refusal worth a software attempt: %s", (error, refusal) => {
    expect(isEncoderRefusal(error)).toBe(refusal);
  });
});

describe("the frames of an edited export", () => {
  it("a 4 s stretch at 2x of 10 s makes 240 frames, frame 90 from source 4 s", () => {
    const plan = planEditedFrames([play(0, 2), play(2, 6, 2), play(6, 10)], 30);
    expect(plan.count).toBe(240);
    expect(plan.rendered[90]).toBeCloseTo(3);
    expect(plan.source[90]).toBeCloseTo(4);
    expect(plan.source[239]).toBeCloseTo(10 - 1 / 30, 3);
  });

  it("a card shows the frame its play ended on and a 2 s hold repeats one frame 60 times", () => {
    const plan = planEditedFrames(
      [
        play(0, 4),
        { kind: "card", cardId: "c", duration: 1 },
        { kind: "hold", source: 1.5, duration: 2 },
        play(4, 5),
      ],
      30,
    );
    expect(plan.count).toBe(240);
    for (const i of [120, 149]) expect(plan.source[i]).toBeCloseTo(4, 2);
    expect(new Set(plan.source.slice(150, 210))).toEqual(new Set([1.5]));
    expect(plan.source[210]).toBeCloseTo(4, 3);
    expect(plan.output[210]).toBeCloseTo(7, 3);
  });

  // What shows through a card's fades is the picture beside it in the edit, never a frame of
  // the trimmed-away head: an intro card shows the first kept frame, as the preview does.
  it.each([
    ["an intro before a trimmed head", [card(3), play(2, 6)], 2],
    [
      "an intro before a hold",
      [card(3), { kind: "hold", source: 4.5, duration: 1 }, play(5, 6)],
      4.5,
    ],
    ["two cards before the first kept frame", [card(1), card(2), play(7, 9)], 7],
    ["an outro after the edit", [play(2, 5), card(3)], 5],
    ["a card between two plays", [play(2, 5), card(3), play(8, 9)], 5],
  ] as [string, EditSegment[], number][])(
    "%s shows its neighbour's frame under it",
    (_, list, under) => {
      const plan = planEditedFrames(list, 30);
      const start = list.findIndex((s) => s.kind === "card");
      let first = 0;
      for (const segment of list.slice(0, start)) first += Math.round(segmentLength(segment) * 30);
      const frames = list.filter((s) => s.kind === "card").reduce((n, s) => n + s.duration * 30, 0);
      const shown = [...plan.source.slice(first, first + frames)];
      expect(new Set(shown.map((s) => Math.round(s * 1000) / 1000))).toEqual(new Set([under]));
    },
  );

  it("an empty list still makes one frame", () => {
    expect(planEditedFrames([], 30).count).toBe(1);
  });
});

describe("the dialog's length readout", () => {
  it.each([
    [95.4, "1:35"],
    [119.6, "2:00"],
    [0, "0:00"],
    [3599.5, "60:00"],
  ])("%s s reads %s", (seconds, text) => {
    expect(formatLength(seconds)).toBe(text);
  });

  // A GIF is made from the rendered video, so it lasts as long as the MP4 or WebM would.
  it.each([
    [[play(0, 2), play(2, 6, 2), play(6, 10)], "0:10 → 0:08"],
    [[play(0, 2.01), play(2.01, 6, 2), play(6, 10)], "0:10 → 0:08"],
    [[play(0, 10)], "0:10"],
    [[play(0, 9), play(9, 9.1, 2)], "0:09"],
    [[play(0, 60, 0.5)], "1:00 → 2:00"],
    [[{ kind: "hold", source: 1, duration: 3 }, play(0, 4, 4)], "0:07 → 0:04"],
  ] as [EditSegment[], string][])("%j reads %s", (list, text) => {
    expect(lengthReadout(list)).toBe(text);
  });
});

describe("the mix call", () => {
  const state = (extra: Partial<AudioState> = {}): AudioState => ({
    session: { audioSystemPath: "/v/a_system.wav", audioMicPath: "/v/a_mic.wav" },
    sysMuted: false,
    sysVolume: 0.8,
    micMuted: false,
    micVolume: 1.2,
    micOffset: 0.3,
    musicMuted: false,
    musicTrackPath: "/m/song.mp3",
    musicVolume: 0.5,
    musicOffset: 0,
    voMuted: false,
    voMixPath: "/v/a_vo_mix.wav",
    voVolume: 1,
    cardMixPath: null,
    ...extra,
  });

  it("passes what the rows say, leaving out what is muted or absent", () => {
    const args = mixArguments(
      takeAudioSnapshot(state({ micMuted: true, voMuted: true })),
      "/v/o_temp_video_k.mp4",
      "/v/o.mp4",
      "mp4",
      null,
    );
    expect(args).toEqual({
      videoPath: "/v/o_temp_video_k.mp4",
      audioSystemPath: "/v/a_system.wav",
      audioMicPath: "/v/a_mic.wav",
      includeSystem: true,
      includeMic: false,
      sysVolume: 0.8,
      micVolume: 1.2,
      micOffset: 0,
      musicPath: "/m/song.mp3",
      musicVolume: 0.5,
      voVolume: 1,
      cardVolume: 1,
      outputPath: "/v/o.mp4",
      outputFormat: "mp4",
    });
  });

  it("sends a positive music offset and the edit list of an edited export as a copy", () => {
    const list = [play(0, 2), play(2, 6, 2)];
    const args = mixArguments(
      takeAudioSnapshot(state({ musicOffset: 1.5, cardMixPath: "/v/a_card_mix.wav" })),
      "/v/t.webm",
      "/v/o.webm",
      "webm",
      list,
    );
    expect(args).toMatchObject({ musicOffset: 1.5, cardPath: "/v/a_card_mix.wav", editList: list });
    expect(args.editList).not.toBe(list);
  });

  it("keeps the session's paths once the session has closed", () => {
    const live = state();
    const snapshot = takeAudioSnapshot(live);
    live.session = null;
    live.sysMuted = true;
    expect(mixArguments(snapshot, "/v/t.mp4", "/v/o.mp4", "mp4", null)).toMatchObject({
      audioSystemPath: "/v/a_system.wav",
      includeSystem: true,
    });
  });
});

describe("the unedited recording's plan", () => {
  // MP4 ticks of 1/15360 s read back as seconds: frame 245 at 30 fps comes out under 245/30.
  const tick = (k: number) => Math.round((k * 15360) / 30) / 15360;

  it.each([
    [
      "every frame, the last stored a hair under its slot",
      246 / 30,
      246 / 30,
      tick(245),
      246,
      false,
    ],
    ["the probe a third of a frame off: its length", 10.01, 10, tick(299), 300, false],
    ["the probe off by more than half a frame: the decoder's", 10.5, 10, tick(299), 300, true],
    ["the probe short by more than half a frame: the decoder's", 9.5, 10, tick(299), 300, true],
    ["a decoder that cannot say: the probe's", 10, 0, tick(299), 300, false],
    ["a last frame the container rounded away: none made up", 10, 10, tick(298), 299, false],
    ["a frame beyond the length: the length", 10, 10.01, tick(300), 300, false],
  ])("%s", (_name, probed, decoded, lastFrame, frames, noted) => {
    const { plan, note } = planWholeRecording(probed, { decoded, lastFrame }, 30);
    expect(plan.count).toBe(frames);
    // One play from the start: frame i shows source frame i, drawn and stamped at i / 30.
    for (const times of [plan.source, plan.output, plan.rendered]) {
      expect([...times].every((t, i) => Math.abs(t - i / 30) < 1e-9)).toBe(true);
    }
    expect(note).toBe(
      noted ? `[Export] Decoded length ${decoded} s differs from the probed ${probed} s` : null,
    );
  });

  it.each([
    ["frames ending two short of the length", 10, 10, tick(297), "holds 298 of the 300 frames"],
    ["frames ending far short of the decoder's length", 20, 10, tick(150), "holds 151 of the 300"],
    ["no frame at all", 10, 0, null, "Could not decode any video frame"],
  ])("refuses %s", (_name, probed, decoded, lastFrame, message) => {
    expect(() => planWholeRecording(probed, { decoded, lastFrame }, 30)).toThrow(message);
  });
});
