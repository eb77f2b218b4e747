// Which encoder an export uses. The acceleration is settled once per export by asking the
// engine about the exact configuration: WebKitGTK's encoders come from GStreamer and a machine
// without a hardware encoder refuses "prefer-hardware" only when the encoder is configured.
import {
  QUALITY_HIGH,
  QUALITY_LOW,
  QUALITY_MEDIUM,
  QUALITY_VERY_HIGH,
  canEncodeVideo,
  type Quality,
} from "mediabunny";

export type VideoCodecChoice = "avc" | "vp9" | "vp8";
export type Acceleration = "prefer-hardware" | "prefer-software";
export type QualityName = "QUALITY_VERY_HIGH" | "QUALITY_HIGH" | "QUALITY_MEDIUM" | "QUALITY_LOW";

export const QUALITIES: Record<QualityName, Quality> = {
  QUALITY_VERY_HIGH,
  QUALITY_HIGH,
  QUALITY_MEDIUM,
  QUALITY_LOW,
};

/** Above 1920 × 1080 pixels the software encoder is used from the start. */
const HARDWARE_PIXEL_LIMIT = 1920 * 1080;

export interface EncoderRequest {
  format: "mp4" | "webm";
  codec: VideoCodecChoice;
  acceleration?: Acceleration;
  quality: QualityName;
  width: number;
  height: number;
  fps: number;
}

export interface EncoderChoice {
  codec: VideoCodecChoice;
  acceleration: Acceleration;
}

export type CanEncode = typeof canEncodeVideo;

export async function chooseEncoder(
  request: EncoderRequest,
  canEncode: CanEncode = canEncodeVideo,
): Promise<EncoderChoice> {
  if (request.format === "webm") {
    const codec = request.codec === "vp8" ? "vp8" : "vp9";
    return { codec, acceleration: "prefer-software" };
  }
  const wanted = request.acceleration ?? "prefer-hardware";
  if (wanted === "prefer-software" || request.width * request.height > HARDWARE_PIXEL_LIMIT) {
    return { codec: "avc", acceleration: "prefer-software" };
  }
  let hardware: boolean;
  try {
    hardware = await canEncode("avc", {
      width: request.width,
      height: request.height,
      bitrate: QUALITIES[request.quality],
      frameRate: request.fps,
      hardwareAcceleration: "prefer-hardware",
    });
  } catch {
    hardware = false;
  }
  return { codec: "avc", acceleration: hardware ? "prefer-hardware" : "prefer-software" };
}

const REFUSALS = ["not supported", "encoder configuration", "encodingerror", "configuration"];

/** A failure that a software encoder may not have: worth one more attempt with it. */
export function isEncoderRefusal(error: unknown): boolean {
  const text = (
    error instanceof Error ? `${error.name}: ${error.message}` : String(error)
  ).toLowerCase();
  return REFUSALS.some((part) => text.includes(part));
}
