import { describe, expect, it, vi } from "vitest";
import { syncWebcam, webcamTarget } from "./webcamSync";

const video = (currentTime: number, duration: number, paused = true) => ({
  currentTime,
  duration,
  paused,
  playbackRate: 1,
  play: vi.fn(() => Promise.resolve()),
  pause: vi.fn(),
});

describe("the webcam's time", () => {
  it.each<[string, number, number, number, number | null]>([
    ["source time plus the offset", 3, 0.5, 10, 3.5],
    ["a negative offset", 3, -0.5, 10, 2.5],
    ["never before the start", 0.2, -1, 10, 0],
    ["never past the end", 9.8, 0.5, 10, 10],
    ["nothing while the length is unknown", 3, 0, NaN, null],
    ["nothing for an endless stream", 3, 0, Infinity, null],
    ["nothing for a length of 0", 3, 0, 0, null],
  ])("%s", (_name, source, offset, duration, expected) => {
    expect(webcamTarget(source, offset, duration)).toBe(expected);
  });

  it("paused: set exactly, the element paused", () => {
    const v = video(3.45, 10, false);
    syncWebcam(v, 3, 0.5, false);
    expect(v.currentTime).toBe(3.5);
    expect(v.pause).toHaveBeenCalled();
  });

  it.each<[string, number, number]>([
    ["playing: a small drift is left alone", 3.3, 3.3],
    ["playing: a drift over 0.3 s is sought back", 3.9, 3.5],
  ])("%s", (_name, at, after) => {
    const v = video(at, 10, true);
    syncWebcam(v, 3, 0.5, true);
    expect(v.currentTime).toBe(after);
    expect(v.play).toHaveBeenCalled();
  });

  it("is never sought onto its very end", () => {
    const v = video(0, 10);
    syncWebcam(v, 12, 0, false);
    expect(v.currentTime).toBeLessThan(10);
    expect(v.currentTime).toBeGreaterThan(9.99);
  });
});
