// The export's video encoder: the engine's own WebCodecs encoder, configured once with the one
// configuration Mediabunny settled on. Mediabunny by itself asks the engine about each candidate
// configuration before it configures one, and in WebKitGTK each question builds and starts a
// GStreamer encoder (an MP4 export made three OpenH264 encoders); registered as its custom
// encoder, this one is configured once and asked nothing.
import {
  CustomVideoEncoder,
  EncodedPacket,
  registerEncoder,
  type VideoCodec,
  type VideoSample,
} from "mediabunny";

/** Frames handed to the engine and not yet taken before the next one waits. */
const QUEUE_DEPTH = 2;

/** What the engine is configured with for Mediabunny's configuration. */
export function engineConfig(codec: VideoCodec, config: VideoEncoderConfig): VideoEncoderConfig {
  if (codec !== "vp9" && codec !== "vp8") return config;
  // The engine's realtime mode: no frames of lag, a bounded time a frame.
  return { ...config, latencyMode: "realtime" };
}

const ENCODED: readonly VideoCodec[] = ["avc", "vp9", "vp8"];

export class EngineVideoEncoder extends CustomVideoEncoder {
  static override supports(codec: VideoCodec, config: VideoEncoderConfig): boolean {
    // A quantizer is given with each frame, which this engine does not take.
    return (
      typeof VideoEncoder !== "undefined" &&
      ENCODED.includes(codec) &&
      (config.bitrateMode as string | undefined) !== "quantizer"
    );
  }

  private encoder: VideoEncoder | null = null;
  private failure: unknown = null;
  /** Ends a wait for the engine's queue; a failure ends it too. */
  private wake: (() => void) | null = null;

  init(): void {
    const encoder = new VideoEncoder({
      output: (chunk, meta) => this.onPacket(EncodedPacket.fromEncodedChunk(chunk), meta),
      error: (error) => {
        this.failure = error;
        this.wake?.();
        this.onError(error);
      },
    });
    encoder.configure(engineConfig(this.codec, this.config));
    this.encoder = encoder;
  }

  async encode(sample: VideoSample, options: VideoEncoderEncodeOptions): Promise<void> {
    const encoder = this.live();
    const frame = sample.toVideoFrame();
    try {
      encoder.encode(frame, options);
    } finally {
      frame.close();
    }
    while (encoder.encodeQueueSize > QUEUE_DEPTH && !this.failure) {
      await new Promise<void>((resolve) => {
        this.wake = resolve;
        encoder.addEventListener("dequeue", () => resolve(), { once: true });
      });
      this.wake = null;
    }
  }

  async flush(): Promise<void> {
    await this.live().flush();
  }

  close(): void {
    if (this.encoder && this.encoder.state !== "closed") this.encoder.close();
    this.encoder = null;
  }

  private live(): VideoEncoder {
    if (this.failure)
      throw this.failure instanceof Error ? this.failure : new Error(String(this.failure));
    if (!this.encoder) throw new Error("[Export] The video encoder is not configured");
    return this.encoder;
  }
}

registerEncoder(EngineVideoEncoder);
