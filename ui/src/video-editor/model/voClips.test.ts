import { describe, expect, it } from "vitest";
import {
  fitCrossfades,
  mixPathFor,
  newVoClip,
  placeTake,
  readVoClips,
  type VoClip,
} from "./voClips";
import { cardAudioClips } from "./cardAudioClips";
import { newCard, type CardRecord } from "./cardRecords";
import type { EditSegment } from "./editList";

const clip = (start: number, duration: number, crossIn = 0, crossOut = 0): VoClip =>
  newVoClip({
    id: `vo_${start}`,
    path: "/v/t.wav",
    start,
    duration,
    inPoint: 0,
    crossIn,
    crossOut,
  });

describe("fitCrossfades", () => {
  it.each([
    { what: "1 s + 1 s on a 1 s clip", clip: clip(0, 1, 1, 1), fades: [0.5, 0.5] },
    { what: "fades in their ratio", clip: clip(0, 1, 1.5, 0.5), fades: [0.75, 0.25] },
    { what: "fades that fit, unchanged", clip: clip(0, 3, 1, 1), fades: [1, 1] },
    { what: "a clip of no length", clip: clip(0, 0, 0.2, 0.2), fades: [0, 0] },
    { what: "negative fades and length", clip: clip(0, -1, -0.3, 0.2), fades: [0, 0] },
    { what: "no fades at all", clip: clip(0, 0, 0, 0), fades: [0, 0] },
  ])("$what gives $fades", ({ clip, fades }) => {
    const fitted = fitCrossfades(clip);
    expect(fitted.crossIn).toBeCloseTo(fades[0]!, 12);
    expect(fitted.crossOut).toBeCloseTo(fades[1]!, 12);
    expect({ ...fitted, crossIn: 0, crossOut: 0 }).toEqual({ ...clip, crossIn: 0, crossOut: 0 });
  });
});

describe("placeTake", () => {
  const existing = [clip(2, 3)];
  it.each([
    { what: "at the playhead, its recorded length", place: [6, null], r: 4, want: [6, 4, 0] },
    {
      what: "over a selection shorter than the take, cut to it",
      place: [6, 7.5],
      r: 4,
      want: [6, 1.5, 0],
    },
    { what: "over a longer selection, its recorded length", place: [6, 20], r: 4, want: [6, 4, 0] },
    { what: "over an earlier clip, crossfaded", place: [4, null], r: 2, want: [4, 2, 0.15] },
    {
      what: "ending inside a later clip, crossfaded",
      place: [0, null],
      r: 2.5,
      want: [0, 2.5, 0.15],
    },
    { what: "ending where a clip starts, not crossfaded", place: [0, null], r: 2, want: [0, 2, 0] },
    { what: "starting where a clip ends, not crossfaded", place: [5, null], r: 1, want: [5, 1, 0] },
    { what: "of 0.04 s, dropped", place: [6, null], r: 0.04, want: null },
    { what: "of exactly 0.05 s, dropped", place: [6, null], r: 0.05, want: null },
    { what: "cut to a selection of 0.05 s, dropped", place: [6, 6.05], r: 3, want: null },
    { what: "of nothing recorded, dropped", place: [6, null], r: 0, want: null },
  ])("a take $what", ({ place, r, want }) => {
    const [start, end] = place as [number, number | null];
    const placed = placeTake({ start, end }, "/v/vo_1.wav", r, existing);
    if (want === null) return expect(placed).toBeNull();
    expect(placed).toEqual({
      path: "/v/vo_1.wav",
      start: want[0],
      duration: expect.closeTo(want[1]!, 12),
      inPoint: 0,
      crossIn: want[2],
      crossOut: want[2],
    });
  });
});

describe("cardAudioClips", () => {
  const play = (start: number, end: number): EditSegment => ({ kind: "play", start, end });
  const cardSeg = (cardId: string, duration: number): EditSegment => ({
    kind: "card",
    cardId,
    duration,
  });
  const withSound: Partial<CardRecord> = { audioPath: "/m/s.mp3", audioGain: 0.8 };
  const withVideo: Partial<CardRecord> = {
    bgType: "video",
    bgVideoPath: "/m/bg.mp4",
    bgVideoHasAudio: true,
    bgVideoVolume: 1.5,
    bgVideoInPoint: 2,
    fadeIn: 1,
    fadeOut: 0.2,
  };
  const derive = (list: EditSegment[], cards: CardRecord[]) =>
    cardAudioClips(list, (id) => cards.find((c) => c.id === id));

  it("lays a card's sound and its video's sound over its span, fades halved to fit", () => {
    const card = newCard({ id: "c1", ...withSound, ...withVideo });
    const clips = derive([play(0, 4), cardSeg("c1", 0.6), play(4, 6)], [card]);
    expect(clips).toEqual([
      {
        id: "cardaud_c1",
        path: "/m/s.mp3",
        start: 4,
        duration: 0.6,
        inPoint: 0,
        gain: 0.8,
        crossIn: expect.closeTo(0.3, 12),
        crossOut: expect.closeTo(0.3, 12),
      },
      {
        id: "cardbgv_c1",
        path: "/m/bg.mp4",
        start: 4,
        duration: 0.6,
        inPoint: 2,
        gain: 1.5,
        crossIn: expect.closeTo(0.3, 12),
        crossOut: 0.2,
      },
    ]);
  });

  it.each([
    { what: "a silent card", card: {} },
    { what: "a video without sound", card: { ...withVideo, bgVideoHasAudio: false } },
    { what: "a video at volume 0", card: { ...withVideo, bgVideoVolume: 0 } },
    {
      what: "a video's sound when the card shows a colour",
      card: { ...withVideo, bgType: "color" },
    },
    { what: "a video background without a file", card: { ...withVideo, bgVideoPath: undefined } },
  ] as { what: string; card: Partial<CardRecord> }[])("gives nothing for $what", ({ card }) => {
    expect(derive([cardSeg("c1", 3)], [newCard({ id: "c1", ...card })])).toEqual([]);
  });

  it("skips a card segment whose card is gone, keeping the times of those after it", () => {
    const clips = derive(
      [cardSeg("gone", 2), play(0, 1), cardSeg("c2", 3)],
      [newCard({ id: "c2", ...withSound })],
    );
    expect(clips.map((c) => [c.id, c.start])).toEqual([["cardaud_c2", 3]]);
  });
});

describe("mixPathFor", () => {
  it.each([
    { video: "/v/talk.mp4", mix: "vo_mix", want: "/v/talk_vo_mix.wav" },
    { video: "/v/talk.mp4", mix: "card_mix", want: "/v/talk_card_mix.wav" },
    { video: "/v/a.b.mkv", mix: "vo_mix", want: "/v/a.b_vo_mix.wav" },
    { video: "/v/.hidden", mix: "vo_mix", want: "/v/.hidden_vo_mix.wav" },
    { video: "D:\\clips\\take1.mp4", mix: "vo_mix", want: "D:\\clips\\take1_vo_mix.wav" },
    { video: "talk.mp4", mix: "vo_mix", want: "./talk_vo_mix.wav" },
  ] as const)("$video gives $want", ({ video, mix, want }) => {
    expect(mixPathFor(video, mix)).toBe(want);
  });
});

describe("readVoClips", () => {
  it("drops entries without a path or a length and completes the rest, sorted", () => {
    const read = readVoClips(
      [
        { path: "/v/b.wav", start: 5, duration: 1 },
        { path: "/v/none.wav", start: 1, duration: 0 },
        { start: 1, duration: 2 },
        { id: "vo_a", path: "/v/a.wav", start: -2, duration: 2, gain: 0.5, crossIn: -1 },
        "junk",
      ],
      (p) => `/p${p}`,
    );
    expect(read.map((c) => [c.path, c.start, c.gain, c.crossIn])).toEqual([
      ["/p/v/a.wav", 0, 0.5, 0],
      ["/p/v/b.wav", 5, 1, 0],
    ]);
    expect(read[1]!.id).toMatch(/^vo_\d+_/);
    expect(readVoClips({ path: "/v/a.wav" }, (p) => p)).toEqual([]);
  });
});
