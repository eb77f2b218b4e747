import { afterEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../testing/fakeBridge";
import { planesToRgba } from "./yuvToRgba";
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

describe("a part's converter, on its own thread", () => {
  // A 4:2:0 frame of 32 x 4 whose samples differ from frame to frame; copyTo lays the planes
  // out tightly, as the engine does.
  const [W, H] = [32, 4];
  function frameOf(seed: number) {
    const planes = new Uint8Array(W * H * 1.5).map((_, i) => (i * 13 + seed * 71) & 255);
    const layout = [
      { offset: 0, stride: W },
      { offset: W * H, stride: W / 2 },
      { offset: W * H * 1.25, stride: W / 2 },
    ];
    const frame = {
      format: "I420",
      timestamp: seed,
      visibleRect: { width: W, height: H },
      colorSpace: { matrix: "bt709", fullRange: false },
      allocationSize: () => planes.length,
      copyTo: (into: Uint8Array) => {
        into.set(planes);
        return Promise.resolve(layout);
      },
    } as unknown as DecodedFrame;
    const want = new Uint32Array(W * H);
    planesToRgba("I420", W, H, planes, layout, { matrix: "bt709", fullRange: false }, want);
    return { frame, want: new Uint8Array(want.buffer) };
  }
  const near = (got: Uint8ClampedArray, want: Uint8Array) =>
    got.length === want.length && got.every((v, i) => Math.abs(v - want[i]!) <= 1);

  it("converts a frame as the JavaScript does, and keeps a picture until it is released", async () => {
    const converter = createPictureConverter(0);
    expect(converter.depth).toBe(1);
    const a = frameOf(1);
    const b = frameOf(2);
    const first = await converter.prepare(a.frame);
    // A second picture while the first is held: it must not land in the first one's buffer.
    const second = await converter.prepare(b.frame);
    expect(near(first.image.data, a.want)).toBe(true);
    expect(near(second.image.data, b.want)).toBe(true);
    first.release();
    const third = await converter.prepare(a.frame);
    expect(near(second.image.data, b.want)).toBe(true);
    expect(near(third.image.data, a.want)).toBe(true);
    converter.close();
  });
});
