import { describe, expect, it } from "vitest";
import type { EditSegment } from "../model/editList";
import {
  EditedPlayback,
  PLAY_BOUND_MS,
  SEEK_BOUND_MS,
  isEditedPlayback,
  segmentAt,
  type PlaybackElement,
  type PlaybackStore,
} from "./editedPlayback";

describe("isEditedPlayback", () => {
  it.each([
    { what: "one play over the whole video", list: [[0, 10]], duration: 10, edited: false },
    { what: "the length not known", list: [[0, 3]], duration: 0, edited: false },
    { what: "0.04 s short of the end", list: [[0, 9.96]], duration: 10, edited: false },
    { what: "a head trim of 0.002 s", list: [[0.002, 10]], duration: 10, edited: true },
    { what: "a tail trim of 0.1 s", list: [[0, 9.9]], duration: 10, edited: true },
    { what: "speed 2", list: [[0, 10, 2]], duration: 10, edited: true },
    {
      what: "a cut",
      list: [
        [0, 3],
        [5, 10],
      ],
      duration: 10,
      edited: true,
    },
  ])("$what → edited $edited", ({ list, duration, edited }) => {
    const segments: EditSegment[] = list.map(([start = 0, end = 0, speed]) => ({
      kind: "play",
      start,
      end,
      ...(speed ? { speed } : {}),
    }));
    expect(isEditedPlayback(segments, duration)).toBe(edited);
  });

  it("a hold alone is edited", () => {
    expect(isEditedPlayback([{ kind: "hold", source: 0, duration: 2 }], 10)).toBe(true);
  });
});

describe("segmentAt", () => {
  const list: EditSegment[] = [
    { kind: "play", start: 0, end: 4 },
    { kind: "hold", source: 4, duration: 2 },
    { kind: "play", start: 4, end: 10, speed: 2 },
  ];
  it.each([
    [0, 0],
    [3.99, 0],
    [3.99995, 1], // a boundary, or just before it, belongs to the later segment
    [4, 1],
    [6, 2],
    [11.9, 2],
    [50, 2],
  ])("t %f → segment %i", (t, i) => expect(segmentAt(list, t)).toBe(i));
});

// A <video> on a simulated clock: its time runs at its rate while it plays, up to its length.
class FakeVideo implements PlaybackElement {
  playbackRate = 1;
  preservesPitch = true;
  paused = true;
  seeks = 0;
  private time = 0;
  /** Seconds the picture still moves on, by the next frame, after a pause is asked for. */
  pauseLag = 0;
  /** Whether its time, once paused, stays where the pause was asked while the picture ran on. */
  reportsPauseEarly = false;
  private unreported = 0;
  /** How fast its time runs against the wall clock while it plays (0: stalled). */
  keepsUp = 1;
  /** Plays asked for that do not take. */
  playsIgnored = 0;
  plays = 0;
  private lagging = 0;
  constructor(private readonly length: number) {}
  get duration() {
    return this.length;
  }
  get currentTime() {
    return this.time - this.unreported;
  }
  set currentTime(t: number) {
    this.seeks += 1;
    this.time = t;
    this.unreported = 0;
  }
  /** The time of the picture it shows. */
  get shown() {
    return this.time;
  }
  get ended() {
    return this.time >= this.length;
  }
  play() {
    this.plays += 1;
    if (this.playsIgnored > 0) this.playsIgnored -= 1;
    else this.paused = false;
    return Promise.resolve();
  }
  pause() {
    if (!this.paused) this.lagging = this.pauseLag;
    this.paused = true;
  }
  advance(ms: number) {
    const before = this.time;
    this.time = Math.min(this.length, this.time + this.lagging);
    if (this.reportsPauseEarly) this.unreported += this.time - before;
    this.lagging = 0;
    if (!this.paused)
      this.time = Math.min(this.length, this.time + (ms / 1000) * this.playbackRate * this.keepsUp);
  }
}

function player(list: EditSegment[], length: number) {
  const video = new FakeVideo(length);
  const skipped: number[] = [];
  const store: PlaybackStore & { currentTime: number; isPlaying: boolean } = {
    editList: list,
    videoDuration: length,
    currentTime: 0,
    duration:
      list.length === 0
        ? length
        : list.reduce((sum, s) => sum + (s.kind === "play" ? s.end - s.start : s.duration), 0),
    isPlaying: true,
    setOutputTime(t) {
      this.currentTime = Math.min(Math.max(t, 0), this.duration);
    },
    pause() {
      this.isPlaying = false;
    },
    framesSkipped(seconds) {
      skipped.push(seconds);
    },
  };
  const errors: string[] = [];
  const playback = new EditedPlayback(
    store,
    () => video,
    (e) => errors.push(e),
  );
  // Runs at 60 frames a second until the loop stops; each frame's playhead and picture.
  const run = (fromMs = 0, untilMs = 60_000, onFrame?: (now: number) => void) => {
    const trace: { now: number; t: number; picture: number; paused: boolean }[] = [];
    let now = fromMs;
    playback.start(now);
    while (now < untilMs) {
      now += 1000 / 60;
      video.advance(1000 / 60);
      onFrame?.(now);
      const going = playback.step(now);
      trace.push({ now, t: store.currentTime, picture: video.shown, paused: video.paused });
      if (!going) break;
    }
    return trace;
  };
  return { video, store, playback, run, errors, skipped };
}

describe("EditedPlayback", () => {
  it("plays a cut, a hold and a double-speed part in 9 s of wall time, the playhead 0 → 12", () => {
    const { store, run, video } = player(
      [
        { kind: "play", start: 0, end: 4 },
        { kind: "hold", source: 4, duration: 2 },
        { kind: "play", start: 4, end: 10, speed: 2, preservePitch: false },
      ],
      10,
    );
    const trace = run();
    const last = trace[trace.length - 1]!;
    expect(last.now / 1000).toBeCloseTo(9, 1);
    expect(store.currentTime).toBe(12);
    expect(store.isPlaying).toBe(false);
    expect(video.paused).toBe(true);
    // The playhead never runs back, and the picture stands at 4 s through the hold.
    for (const [k, frame] of trace.entries()) {
      if (k > 0) expect(frame.t).toBeGreaterThanOrEqual(trace[k - 1]!.t);
    }
    const held = trace.filter((f) => f.now > 4100 && f.now < 5900);
    expect(held.length).toBeGreaterThan(100);
    for (const f of held) {
      expect(f.picture).toBeCloseTo(4, 1);
      expect(f.paused).toBe(true);
      expect(f.t).toBeGreaterThan(4);
      expect(f.t).toBeLessThan(6);
    }
    expect([video.playbackRate, video.preservesPitch]).toEqual([2, false]);
  });

  // The engine's element reports the time the pause was asked at (a frame short of the hold's)
  // while its picture ran on two frames: the hold is sought by what it was asked, not by that.
  it.each([
    { reportsPauseEarly: false, what: "its time says so" },
    { reportsPauseEarly: true, what: "its time does not say so" },
  ])("a hold whose pause lands two frames late shows its own frame again ($what)", (c) => {
    const { run, video } = player(
      [
        { kind: "play", start: 0, end: 4 },
        { kind: "hold", source: 4, duration: 2 },
        { kind: "play", start: 4, end: 6 },
      ],
      10,
    );
    video.pauseLag = 2 / 30;
    video.reportsPauseEarly = c.reportsPauseEarly;
    const trace = run();
    const held = trace.filter((f) => f.now > 4050 && f.now < 5950);
    expect(held.length).toBeGreaterThan(100);
    for (const f of held) expect(Math.abs(f.picture - 4)).toBeLessThan(0.5 / 30);
  });

  it("a card leaves the picture where it was; the part after it starts from its own start", () => {
    const { run, video } = player(
      [
        { kind: "play", start: 0, end: 2 },
        { kind: "card", cardId: "c1", duration: 1 },
        { kind: "play", start: 5, end: 6 },
      ],
      10,
    );
    const trace = run();
    const card = trace.filter((f) => f.now > 2100 && f.now < 2900);
    for (const f of card) expect(f.picture).toBeCloseTo(2, 1);
    const after = trace.find((f) => f.now > 3100)!;
    expect(after.picture).toBeGreaterThan(5);
    expect(video.playbackRate).toBe(1);
  });

  it("a playhead moved from outside during playback goes on from there", () => {
    const { store, run, video } = player(
      [
        { kind: "play", start: 0, end: 4 },
        { kind: "play", start: 6, end: 10 },
      ],
      10,
    );
    let moved = false;
    const trace = run(0, 60_000, (now) => {
      if (!moved && now > 1000) {
        moved = true;
        store.currentTime = 5; // 1 s into the second part: source 7
      }
    });
    const next = trace.find((f) => f.now > 1050)!;
    expect(next.picture).toBeCloseTo(7, 1);
    expect(next.t).toBeCloseTo(5, 1);
    expect(store.currentTime).toBe(8);
    expect(video.paused).toBe(true);
  });

  it.each([
    { at: 1.03, seeks: 0 },
    { at: 1.05, seeks: 1 },
  ])("an element $at s into a part that starts at 1 s is sought $seeks times", ({ at, seeks }) => {
    const { run, video } = player(
      [
        { kind: "play", start: 1, end: 3 },
        { kind: "play", start: 4, end: 5 },
      ],
      10,
    );
    video.currentTime = at;
    video.seeks = 0;
    run(0, 1500);
    expect(video.seeks).toBe(seeks);
  });

  it("the element's end moves on to the next segment, or pauses after the last", () => {
    const { store, playback } = player(
      [
        { kind: "play", start: 0, end: 10 },
        { kind: "hold", source: 10, duration: 1 },
      ],
      10,
    );
    playback.start(0);
    playback.ended(100);
    expect(store.currentTime).toBe(10);
    expect(store.isPlaying).toBe(true);
    store.currentTime = 10.97; // the frame that would have seen the end has not come
    playback.ended(200);
    expect(store.isPlaying).toBe(false);
    expect(store.currentTime).toBe(11);
  });
});

describe("EditedPlayback on a machine that cannot keep up", () => {
  // The playhead's rate against the wall clock between two moments of a run (ms).
  const rateOf = (trace: { now: number; t: number }[], from: number, to: number) => {
    const a = trace.find((f) => f.now >= from)!;
    const b = trace.find((f) => f.now >= to)!;
    return (b.t - a.t) / ((b.now - a.now) / 1000);
  };

  it.each([
    { what: "a stalled element (playing, its time still)", keepsUp: 0, ignored: 0 },
    { what: "an element at half speed", keepsUp: 0.5, ignored: 0 },
    { what: "an element whose plays do not take, twice", keepsUp: 1, ignored: 2 },
  ])("$what: the playhead keeps the wall clock, the picture is sought ahead", (c) => {
    const { run, video, skipped, errors } = player([{ kind: "play", start: 0, end: 30 }], 30);
    video.keepsUp = c.keepsUp;
    video.playsIgnored = c.ignored;
    const trace = run(0, 10_000);
    const rate = rateOf(trace, 2000, 10_000);
    expect(rate).toBeGreaterThan(0.9);
    expect(rate).toBeLessThan(1.1);
    // It never runs behind the wall clock by more than the bound it waits for a play in.
    expect(trace.at(-1)!.t).toBeGreaterThan(10 - 1 - PLAY_BOUND_MS / 1000);
    if (c.keepsUp < 1) {
      expect(skipped.length).toBeGreaterThan(0);
      // Sought ahead at most once per bound, never every frame.
      expect(video.seeks).toBeLessThanOrEqual(Math.ceil(10_000 / SEEK_BOUND_MS) + 1);
      expect(errors.join()).toContain("did not keep up");
    } else {
      expect(video.plays).toBe(3);
      expect(video.paused).toBe(false);
      expect(errors).toEqual([]);
    }
  });

  it("an element that keeps up is the clock: never sought, nothing skipped", () => {
    const { run, video, skipped } = player([{ kind: "play", start: 0, end: 30 }], 30);
    video.seeks = 0;
    const trace = run(0, 5000);
    expect(video.seeks).toBe(0);
    expect(skipped).toEqual([]);
    for (const f of trace) expect(f.t).toBe(f.picture);
  });

  it("with no edit list, the whole recording plays", () => {
    const { run, store, video } = player([], 3);
    const trace = run();
    expect(trace.at(-1)!.now / 1000).toBeCloseTo(3, 1);
    expect(store.currentTime).toBe(3);
    expect([store.isPlaying, video.paused]).toEqual([false, true]);
  });

  it("a pause after the clock ran ahead of the picture seeks the picture to the playhead", () => {
    const { run, store, video, playback } = player([{ kind: "play", start: 0, end: 30 }], 30);
    video.keepsUp = 0;
    run(0, 4000);
    store.isPlaying = false;
    video.pause();
    playback.settle();
    expect(video.currentTime).toBeCloseTo(store.currentTime, 5);
  });
});
