// The export's encoder through Mediabunny's own source and output, on a fake engine that
// records what it is asked: each question and configuration of the engine builds an encoder.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  BufferTarget,
  Mp4OutputFormat,
  Output,
  VideoSample,
  VideoSampleSource,
  WebMOutputFormat,
} from "mediabunny";
import { qualityOf, type QualityName } from "./encoderChoice";
import "./engineEncoder";

class FakeFrame {
  constructor(
    readonly data: unknown,
    readonly init: { timestamp: number; duration?: number; codedWidth?: number },
  ) {}
  get timestamp() {
    return this.init.timestamp;
  }
  get duration() {
    return this.init.duration ?? null;
  }
  format = "I420";
  codedWidth = 64;
  codedHeight = 48;
  displayWidth = 64;
  displayHeight = 48;
  visibleRect = { x: 0, y: 0, width: 64, height: 48 };
  colorSpace = {
    primaries: null,
    transfer: null,
    matrix: null,
    fullRange: null,
    toJSON: () => ({}),
  };
  clone() {
    return new FakeFrame(this.data, this.init);
  }
  close() {}
}

class FakeChunk {
  constructor(
    readonly type: "key" | "delta",
    readonly timestamp: number,
    readonly duration: number | null,
  ) {}
  byteLength = 4;
  copyTo(to: Uint8Array) {
    to.set([0, 0, 0, 1]);
  }
}

let configured: VideoEncoderConfig[];
let asked: number;

class FakeEncoder extends EventTarget {
  static isConfigSupported() {
    asked++;
    return Promise.resolve({ supported: true });
  }
  state = "unconfigured";
  encodeQueueSize = 0;
  constructor(private readonly init: VideoEncoderInit) {
    super();
  }
  configure(config: VideoEncoderConfig) {
    configured.push(config);
    this.state = "configured";
  }
  encode(frame: FakeFrame, options?: VideoEncoderEncodeOptions) {
    const type = options?.keyFrame ? "key" : "delta";
    const chunk = new FakeChunk(type, frame.timestamp, frame.duration);
    queueMicrotask(() =>
      this.init.output(
        chunk as unknown as EncodedVideoChunk,
        type === "key"
          ? {
              decoderConfig: {
                codec: configured.at(-1)!.codec,
                codedWidth: 64,
                codedHeight: 48,
                // An AVCDecoderConfigurationRecord without parameter sets; VP9 takes none.
                ...(configured.at(-1)!.codec.startsWith("avc1")
                  ? { description: new Uint8Array([1, 0x64, 0, 0x28, 0xff, 0xe0, 0]) }
                  : {}),
              },
            }
          : undefined,
      ),
    );
  }
  flush() {
    return new Promise((resolve) => setTimeout(resolve, 0));
  }
  close() {
    this.state = "closed";
  }
}

beforeEach(() => {
  configured = [];
  asked = 0;
  vi.stubGlobal("VideoEncoder", FakeEncoder);
  vi.stubGlobal("VideoFrame", FakeFrame);
  vi.stubGlobal("EncodedVideoChunk", FakeChunk);
});
afterEach(() => vi.unstubAllGlobals());

async function encodeThree(format: "mp4" | "webm", quality: QualityName) {
  const codec = format === "webm" ? "vp9" : "avc";
  const output = new Output({
    format: format === "webm" ? new WebMOutputFormat() : new Mp4OutputFormat(),
    target: new BufferTarget(),
  });
  const source = new VideoSampleSource({
    codec,
    bitrate: qualityOf(codec, quality, 30, 10),
    hardwareAcceleration: "prefer-software",
    latencyMode: "realtime",
    keyFrameInterval: 5,
  });
  output.addVideoTrack(source, { frameRate: 30 });
  await output.start();
  for (let i = 0; i < 3; i++) {
    const frame = new FakeFrame(null, { timestamp: Math.round((i / 30) * 1e6) });
    await source.add(new VideoSample(frame as unknown as VideoFrame, { timestamp: i / 30 }));
  }
  await output.finalize();
  return output.target.buffer!.byteLength;
}

describe("the export's encoder", () => {
  // vp9enc spends the configured bitrate on each frame, which the engine gives a second.
  it.each([
    ["QUALITY_VERY_HIGH", 333_333],
    ["QUALITY_HIGH", 166_667],
    ["QUALITY_MEDIUM", 83_333],
    ["QUALITY_LOW", 33_333],
  ] as [QualityName, number][])(
    "a %s WebM: configured once, for its label's bitrate at 30 fps (%d), in the engine's realtime mode",
    async (quality, bitrate) => {
      expect(await encodeThree("webm", quality)).toBeGreaterThan(0);
      expect(asked).toBe(0);
      expect(configured).toHaveLength(1);
      expect(configured[0]).toMatchObject({
        bitrate,
        latencyMode: "realtime",
        width: 64,
        height: 48,
      });
      expect(configured[0]!.codec).toMatch(/^vp09\.00\.\d\d\.08$/);
    },
  );

  it("an MP4: configured once for its label's bitrate, no quantizer asked first, at a level that allows it", async () => {
    expect(await encodeThree("mp4", "QUALITY_VERY_HIGH")).toBeGreaterThan(0);
    expect(asked).toBe(0);
    expect(configured).toHaveLength(1);
    const [config] = configured;
    expect(config!.bitrateMode).not.toBe("quantizer");
    // OpenH264 spends it over 60 frames a second: about twice the label's 10 Mbit/s at 30 fps.
    expect(config!.bitrate).toBeGreaterThan(15_000_000);
    expect(config!.bitrate).toBeLessThanOrEqual(20_000_000);
    // Level 3.2 and above allow 20 Mbit/s; the engine refused it at 3.1.
    const level = parseInt(/^avc1\.[0-9a-f]{4}([0-9a-f]{2})$/.exec(config!.codec)![1]!, 16);
    expect(level).toBeGreaterThanOrEqual(0x20);
  });
});
