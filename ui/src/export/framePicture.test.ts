import { afterEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../testing/fakeBridge";
import {
  DRAW_ATTEMPTS,
  colourOf,
  createPictureConverter,
  drawnByEngine,
  type DecodedFrame,
} from "./framePicture";

describe("colourOf", () => {
  const cases: [string | null, boolean | null, number, string, boolean][] = [
    ["bt709", false, 1080, "bt709", false],
    ["smpte170m", false, 1080, "bt601", false],
    ["bt470bg", true, 720, "bt601", true],
    ["bt2020-ncl", false, 2160, "bt2020", false],
    // Untagged, as GStreamer reads it: BT.709 above standard definition, limited range.
    [null, null, 1080, "bt709", false],
    [null, null, 576, "bt601", false],
  ];
  for (const [matrix, fullRange, height, want, wantFull] of cases) {
    it(`${matrix ?? "untagged"} at ${height} lines is ${want}`, () => {
      const frame = { colorSpace: { matrix, fullRange }, visibleRect: { height } };
      expect(colourOf(frame as unknown as DecodedFrame)).toEqual({
        matrix: want,
        fullRange: wantFull,
      });
    });
  }
});

describe("drawnByEngine", () => {
  afterEach(() => vi.unstubAllGlobals());

  // A canvas whose drawings of a frame land only from the `works`-th one on, as the engine's
  // conversion that gives up under load.
  function engineDrawingFrom(works: number) {
    let draws = 0;
    let drawn = false;
    class FakeCanvas {
      constructor(
        public width: number,
        public height: number,
      ) {}
      getContext() {
        return {
          clearRect: () => (drawn = false),
          drawImage: () => (drawn = ++draws >= works),
          getImageData: (_x: number, _y: number, w: number, h: number) => ({
            width: w,
            height: h,
            data: new Uint8ClampedArray(w * h * 4).fill(drawn ? 255 : 0),
          }),
        };
      }
    }
    vi.stubGlobal("OffscreenCanvas", FakeCanvas);
    return () => draws;
  }

  const frame = {
    format: null,
    timestamp: 1.5,
    visibleRect: { width: 4, height: 2 },
    toCanvasImageSource: () => ({}),
  } as unknown as DecodedFrame;

  it("draws again when a drawing left the canvas empty", () => {
    const draws = engineDrawingFrom(DRAW_ATTEMPTS);
    const image = drawnByEngine(frame);
    expect(draws()).toBe(DRAW_ATTEMPTS);
    expect([image.width, image.height, image.data[3]]).toEqual([4, 2, 255]);
  });

  it("fails the frame when no drawing showed a picture", () => {
    const draws = engineDrawingFrom(Infinity);
    expect(() => drawnByEngine(frame)).toThrow(
      "[Export] The unknown frame at 1.500 s could not be drawn",
    );
    expect(draws()).toBe(DRAW_ATTEMPTS);
  });
});

describe("createPictureConverter", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    delete window.__LQ_BRIDGE__;
  });

  // Its workers leave two cores to the page, decoder and encoder, counted by the fewer of the
  // browser's and the shell's figures (under `taskset -c 0,1` the browser still counts 8).
  it.each<[number, number | undefined, number]>([
    [8, undefined, 3],
    [8, 4, 2],
    [8, 3, 1],
    [8, 1, 1],
    [4, 16, 2],
  ])("on %s cores by the browser and %s by the shell, %s workers", (hardware, cores, workers) => {
    vi.spyOn(navigator, "hardwareConcurrency", "get").mockReturnValue(hardware);
    if (cores !== undefined) {
      installBridge("main");
      window.__LQ_BRIDGE__!.metadata.cores = cores;
    }
    const converter = createPictureConverter();
    expect(converter.depth).toBe(workers + 1);
    converter.close();
  });
});
