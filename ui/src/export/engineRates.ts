// The bitrate the engine's encoders are configured with for the bitrate a file should have.
// WebKitGTK hands its GStreamer encoders neither the frames' times nor a frame rate (caps
// framerate 0/1, every buffer's PTS unset), so each encoder's rate control spreads the
// configured bits over a frame rate of its own, and the page configures for that rate:
// - openh264enc is given a frame rate of 0 and runs its rate control at 60 frames a second:
//   at 30 fps it made half the configured bitrate (6, 10 and 12 Mbit/s gave 3.2, 5.0 and
//   6.5 Mbit/s of text in motion, 15 s at 720p).
// - vp9enc and vp8enc take the duration of a frame the engine made of an image, one second,
//   so the configured bitrate is what each frame may spend: 1, 5 and 10 Mbit/s over 30 made
//   0.95, 5.1 and 9.0 Mbit/s. A frame made of bytes has no duration, and every setting gave
//   the same 0.32 Mbit/s (`encodeRoads.ts` hands these encoders frames of images).
// The engine sets the encoder's bitrate from whole kbit/s times 1024 in a signed 32-bit
// integer: above about 2.1 Gbit/s it would wrap round to a negative value.
import type { VideoCodecChoice } from "./encoderChoice";

/** The frame rate each encoder's rate control assumes, in frames a second. */
const ASSUMED_RATE: Record<VideoCodecChoice, number> = { avc: 60, vp9: 1, vp8: 1 };

/** Below this the engine leaves its encoder at its own default bitrate. */
const ENGINE_MIN = 1001;
/** What the engine's kbit/s × 1024 holds in a signed 32-bit integer. */
const ENGINE_MAX = Math.floor((2 ** 31 - 1) / 1024) * 1000;

/** The bitrate to configure for a video of `bitrate` bits a second at `fps` frames a second. */
export function engineBitrate(codec: VideoCodecChoice, bitrate: number, fps: number): number {
  const rate = Number.isFinite(fps) && fps > 0 ? fps : 30;
  const configured = Math.round((bitrate * ASSUMED_RATE[codec]) / rate);
  return Math.min(Math.max(configured, ENGINE_MIN), ENGINE_MAX);
}

// H.264 levels and the largest bitrate each allows (baseline and main profiles); the engine
// refuses a configuration whose bitrate its level does not allow (20 Mbit/s at level 3.1).
const AVC_LEVELS: readonly [level: number, maxBitrate: number][] = [
  [0x1e, 10_000_000],
  [0x1f, 14_000_000],
  [0x20, 20_000_000],
  [0x28, 20_000_000],
  [0x29, 50_000_000],
  [0x2a, 50_000_000],
  [0x32, 135_000_000],
  [0x33, 240_000_000],
  [0x34, 240_000_000],
];

/**
 * An `avc1.PPCCLL` codec string at the lowest level from its own up that allows `bitrate`; any
 * other codec string as it is.
 */
export function avcCodecFor(codec: string, bitrate: number): string {
  const match = /^avc1\.([0-9a-f]{4})([0-9a-f]{2})$/i.exec(codec);
  if (!match) return codec;
  const level = parseInt(match[2]!, 16);
  const fits = AVC_LEVELS.find(([l, max]) => l >= level && max >= bitrate);
  const chosen = fits ? fits[0] : Math.max(level, AVC_LEVELS.at(-1)![0]);
  return `avc1.${match[1]}${chosen.toString(16).padStart(2, "0")}`;
}
