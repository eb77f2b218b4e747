import { describe, expect, it } from "vitest";
import { ZoomMotionBlur } from "./zoomMotionBlur";

describe("ZoomMotionBlur", () => {
  it.each([
    {
      what: "a jump of 0.3 in 1/60 s: the full 2 px",
      steps: [[1.3, 1000 / 60]],
      blur: "blur(2.0px)",
    },
    { what: "0.005 in 1/60 s: sharp", steps: [[1.005, 1000 / 60]], blur: undefined },
    // The first change counts as 1/60 s whatever its clock says.
    { what: "a first change of 0.02: 0.36 px", steps: [[1.02, 5000]], blur: "blur(0.4px)" },
    {
      what: "0.1 over half a second: 0.2 a second, sharp",
      steps: [
        [1.01, 0],
        [1.11, 500],
      ],
      blur: undefined,
    },
    {
      what: "two changes 1 ms apart count as 1/120 s: 0.005 × 120 × 0.3",
      steps: [
        [1.01, 0],
        [1.015, 1],
      ],
      blur: "blur(0.2px)",
    },
  ] as { what: string; steps: [number, number][]; blur: string | undefined }[])(
    "$what",
    ({ steps, blur }) => {
      const motion = new ZoomMotionBlur();
      let filter: string | undefined;
      for (const [scale, now] of steps) filter = motion.next(scale, now);
      expect(filter).toBe(blur);
    },
  );
});

it("a zoom that stops changing is sharp again: the jump of a seek does not keep its blur", () => {
  const motion = new ZoomMotionBlur();
  expect(motion.isStill(0)).toBe(true);
  expect(motion.next(2, 1000)).toBe("blur(2.0px)");
  expect(motion.isStill(1020)).toBe(false);
  expect(motion.isStill(1050)).toBe(true);
});
