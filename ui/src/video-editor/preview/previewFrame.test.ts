import { describe, expect, it } from "vitest";
import { previewFrame } from "./previewFrame";

describe("the preview's frame", () => {
  // The share of the frame's width the video takes is the export's at any size of the stage.
  it.each([
    {
      what: "1080p in a narrow stage",
      stage: [420, 600],
      video: [1920, 1080],
      padding: 64,
      share: 0.881,
    },
    {
      what: "1080p in a wide stage",
      stage: [1600, 500],
      video: [1920, 1080],
      padding: 64,
      share: 0.881,
    },
    { what: "a tall video", stage: [800, 800], video: [1080, 1920], padding: 64, share: 0.881 },
    { what: "no padding", stage: [420, 600], video: [1280, 720], padding: 0, share: 1 },
  ])("$what: the video fills the export's share of it", ({ stage, video, padding, share }) => {
    const f = previewFrame(
      { width: stage[0]!, height: stage[1]! },
      { width: video[0]!, height: video[1]! },
      padding,
    )!;
    expect(f.width).toBeLessThanOrEqual(stage[0]! + 1e-9);
    expect(f.height).toBeLessThanOrEqual(stage[1]! + 1e-9);
    expect(f.width / f.height).toBeCloseTo(video[0]! / video[1]!, 9);
    const larger = Math.max(f.videoWidth / f.width, f.videoHeight / f.height);
    expect(larger).toBeCloseTo(share, 3);
    expect(f.padding).toBeCloseTo(padding * f.scale, 9);
    expect(f.videoWidth / f.videoHeight).toBeCloseTo(video[0]! / video[1]!, 9);
  });

  it("has nothing to lay out without a video or a stage", () => {
    expect(previewFrame({ width: 400, height: 300 }, { width: 0, height: 0 }, 64)).toBeNull();
    expect(previewFrame({ width: 0, height: 300 }, { width: 1920, height: 1080 }, 64)).toBeNull();
  });
});
