// Which encoder an export uses, and at what bitrate. Nothing is asked of the engine ahead:
// WebKitGTK's encoders come from GStreamer, it says yes to "prefer-hardware" on a machine
// without a hardware encoder, and each question builds and starts an encoder of its own. A
// configuration the engine refuses fails when it is configured, and is tried once more in
// software.
import { Quality } from "mediabunny";
import { unknownKind } from "../video-editor/model";
import { engineBitrate } from "./engineRates";
import type { VideoContainer } from "./exportFormats";

export type VideoCodecChoice = "avc" | "vp9" | "vp8";
export type Acceleration = "prefer-hardware" | "prefer-software";
export type QualityName = "QUALITY_VERY_HIGH" | "QUALITY_HIGH" | "QUALITY_MEDIUM" | "QUALITY_LOW";

/** The bitrate each preset's label names ("High (~5 Mbps)"), in bits a second. */
export const LABELLED_BITRATES: Record<QualityName, number> = {
  QUALITY_VERY_HIGH: 10_000_000,
  QUALITY_HIGH: 5_000_000,
  QUALITY_MEDIUM: 2_500_000,
  QUALITY_LOW: 1_000_000,
};

/**
 * The bitrate an export's video is encoded at: its label's figure in MP4 and WebM alike, as
 * the engine's encoder must be configured for it at `fps` frames a second in runs of `seconds`
 * (`engineRates.ts`). A bitrate alone, not first the quantizer this engine refuses.
 */
export function qualityOf(
  codec: VideoCodecChoice,
  quality: QualityName,
  fps: number,
  seconds: number,
): Quality {
  return new Quality({ bitrate: engineBitrate(codec, LABELLED_BITRATES[quality], fps, seconds) });
}

/** Above 1920 × 1080 pixels the software encoder is used from the start. */
const HARDWARE_PIXEL_LIMIT = 1920 * 1080;

export interface EncoderRequest {
  format: VideoContainer;
  codec: VideoCodecChoice;
  acceleration?: Acceleration;
  width: number;
  height: number;
}

export interface EncoderChoice {
  codec: VideoCodecChoice;
  acceleration: Acceleration;
}

export function chooseEncoder(request: EncoderRequest): EncoderChoice {
  switch (request.format) {
    case "webm": {
      const codec = request.codec === "vp8" ? "vp8" : "vp9";
      return { codec, acceleration: "prefer-software" };
    }
    case "mp4": {
      const wanted = request.acceleration ?? "prefer-hardware";
      if (request.width * request.height > HARDWARE_PIXEL_LIMIT) {
        return { codec: "avc", acceleration: "prefer-software" };
      }
      return { codec: "avc", acceleration: wanted };
    }
    default:
      return unknownKind(request.format, "video container");
  }
}

const REFUSALS = ["not supported", "encoder configuration", "encodingerror", "configuration"];

/** A failure that a software encoder may not have: worth one more attempt with it. */
export function isEncoderRefusal(error: unknown): boolean {
  const text = (
    error instanceof Error ? `${error.name}: ${error.message}` : String(error)
  ).toLowerCase();
  return REFUSALS.some((part) => text.includes(part));
}
