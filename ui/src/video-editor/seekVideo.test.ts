import { describe, expect, it } from "vitest";
import { seekVideo, setMediaRate } from "./seekVideo";

it.each([
  { what: "inside", to: 4, duration: 10, lands: 4 },
  { what: "at the end: just before it", to: 10, duration: 10, lands: 9.995 },
  { what: "past the end", to: 50, duration: 10, lands: 9.995 },
  { what: "before the start", to: -1, duration: 10, lands: 0 },
  { what: "the length not known yet", to: 7, duration: NaN, lands: 7 },
])("a seek $what", ({ to, duration, lands }) => {
  const element = { currentTime: 0, duration, playbackRate: 2 };
  seekVideo(element, to);
  expect(element.currentTime).toBeCloseTo(lands, 9);
  expect(element.playbackRate).toBe(1);
});

it.each([
  { ended: true, steps: ["load", "seek 3"] },
  { ended: false, steps: ["seek 3"] },
])(
  "an element that ended ($ended) is loaded again before its seek",
  ({ ended, steps: expected }) => {
    const steps: string[] = [];
    const element = {
      duration: 10,
      playbackRate: 1,
      ended,
      load: () => steps.push("load"),
      set currentTime(t: number) {
        steps.push(`seek ${t}`);
      },
      get currentTime() {
        return 0;
      },
    };
    seekVideo(element, 3);
    expect(steps).toEqual(expected);
  },
);

// An element that counts what is assigned to it.
const counted = (start = 1) => {
  let rate = start;
  let pitch = true;
  return {
    writes: 0,
    currentTime: 0,
    duration: 10,
    get playbackRate() {
      return rate;
    },
    set playbackRate(v: number) {
      this.writes += 1;
      rate = v;
    },
    get preservesPitch() {
      return pitch;
    },
    set preservesPitch(v: boolean) {
      this.writes += 1;
      pitch = v;
    },
  };
};

// Each rate assignment rebuilds the element's sound chain in the engine: a seek at rate 1 makes
// none.
it.each([
  { rate: 1, writes: 0 },
  { rate: 2, writes: 1 },
])("a seek at rate $rate assigns the rate $writes times", ({ rate, writes }) => {
  const element = counted(rate);
  seekVideo(element, 3);
  expect([element.writes, element.playbackRate, element.currentTime]).toEqual([writes, 1, 3]);
});

describe("setMediaRate", () => {
  it.each([
    { what: "the same rate and pitch", rate: 1, pitch: true, writes: 0 },
    { what: "the same rate, the pitch left alone", rate: 1, pitch: undefined, writes: 0 },
    { what: "a new rate", rate: 2, pitch: true, writes: 1 },
    { what: "a new rate and pitch", rate: 2, pitch: false, writes: 2 },
  ])("$what: $writes assignments", ({ rate, pitch, writes }) => {
    const element = counted();
    setMediaRate(element, rate, pitch);
    expect(element.writes).toBe(writes);
    expect([element.playbackRate, element.preservesPitch]).toEqual([rate, pitch ?? true]);
  });
});
