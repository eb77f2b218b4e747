// The bitrate the engine's encoders are configured with for the bitrate a file should have.
// WebKitGTK hands its GStreamer encoders neither the frames' times nor a frame rate (caps
// framerate 0/1, every buffer's PTS unset), so each encoder's rate control spreads the
// configured bits over a frame rate of its own, and the page configures for that:
// - vp9enc and vp8enc take the duration of a frame the engine made of an image, one second,
//   so the configured bitrate is what each frame may spend: 1, 5 and 10 Mbit/s over 30 made
//   0.95, 5.1 and 9.0 Mbit/s of 720p text in motion. A frame made of bytes has no duration,
//   and every setting gave the same 0.32 Mbit/s (`encodeRoads.ts` hands them images).
// - openh264enc, given a frame rate of 0, spends the configured bitrate over 60 frames a
//   second once it has settled (6, 10 and 12 Mbit/s made 3.2, 5.0 and 6.5 Mbit/s at 30 fps
//   after 10 s), but its first second or two of each run take a burst of their own that grows
//   with the bitrate: the same frames in runs of 52 made 0.9, 2.0, 4.3, 5.4 and 8.9 Mbit/s for
//   0.1, 0.3, 1, 2 and 5 Mbit/s, in runs of 150 0.64, 1.0, 1.8, 2.5 and 4.5. An export in parts
//   starts a run for each part, so the bitrate is chosen for the run's length.
// The engine sets the encoder's bitrate from whole kbit/s times 1024 in a signed 32-bit
// integer: above about 2.1 Gbit/s it would wrap round to a negative value.
import type { VideoCodecChoice } from "./encoderChoice";

/** Below this the engine leaves its encoder at its own default bitrate. */
const ENGINE_MIN = 1001;
/** What the engine's kbit/s × 1024 holds in a signed 32-bit integer. */
const ENGINE_MAX = Math.floor((2 ** 31 - 1) / 1024) * 1000;

/** The frame rate OpenH264's rate control assumes once it has settled. */
const OPENH264_RATE = 60;
/**
 * The bits OpenH264 spends at the start of a run beyond its settled rate, by configured
 * bitrate (measured on 720p text in motion: the runs of 52 and 150 frames above).
 */
const OPENH264_BURST: readonly [bitrate: number, bits: number][] = [
  [30_000, 300_000],
  [100_000, 700_000],
  [300_000, 2_700_000],
  [1_000_000, 6_700_000],
  [2_000_000, 7_800_000],
  [5_000_000, 11_600_000],
  [10_000_000, 11_700_000],
];

/** The burst at a configured bitrate, between the measured ones on a log scale. */
function burstAt(bitrate: number): number {
  const first = OPENH264_BURST[0]!;
  const last = OPENH264_BURST.at(-1)!;
  if (bitrate <= first[0]) return first[1];
  if (bitrate >= last[0]) return last[1];
  const i = OPENH264_BURST.findIndex(([b]) => b >= bitrate);
  const [b0, s0] = OPENH264_BURST[i - 1]!;
  const [b1, s1] = OPENH264_BURST[i]!;
  const at = Math.log(bitrate / b0) / Math.log(b1 / b0);
  return s0 + (s1 - s0) * at;
}

/** The bits OpenH264 makes of `frames` frames configured at `bitrate`. */
const openh264Bits = (bitrate: number, frames: number) =>
  (bitrate / OPENH264_RATE) * frames + burstAt(bitrate);

/** The configured bitrate whose run of `frames` frames comes to `bits`, by bisection. */
function openh264Bitrate(bits: number, frames: number): number {
  let low = OPENH264_BURST[0]![0];
  let high = ENGINE_MAX;
  if (openh264Bits(low, frames) >= bits) return low;
  for (let i = 0; i < 60 && high - low > 1000; i++) {
    const middle = Math.sqrt(low * high);
    if (openh264Bits(middle, frames) < bits) low = middle;
    else high = middle;
  }
  return low;
}

/**
 * The bitrate to configure for a video of `bitrate` bits a second at `fps` frames a second,
 * encoded in runs of `seconds` (an export's part, or the whole export).
 */
export function engineBitrate(
  codec: VideoCodecChoice,
  bitrate: number,
  fps: number,
  seconds: number,
): number {
  const rate = Number.isFinite(fps) && fps > 0 ? fps : 30;
  const length = Number.isFinite(seconds) && seconds > 0 ? seconds : 1;
  const configured =
    codec === "avc"
      ? openh264Bitrate(bitrate * length, Math.max(1, Math.round(length * rate)))
      : bitrate / rate;
  return Math.min(Math.max(Math.round(configured), ENGINE_MIN), ENGINE_MAX);
}
