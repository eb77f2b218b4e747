// The webcam picture follows the recording's source time at the playhead, shifted by the
// session's webcam offset. While the editor plays the element plays on its own and is moved
// only when it drifts; while paused it shows the exact time.
import { logFailure } from "../editorLog";
import { seekVideo } from "../seekVideo";

/** While playing, a webcam video this far from its time is sought back to it. */
export const WEBCAM_DRIFT = 0.3;

export interface WebcamVideo {
  currentTime: number;
  playbackRate: number;
  readonly duration: number;
  readonly paused: boolean;
  play(): Promise<void>;
  pause(): void;
}

/** The webcam time for a source time, inside the video; null while its length is unknown. */
export function webcamTarget(sourceTime: number, offset: number, duration: number): number | null {
  if (!Number.isFinite(duration) || duration <= 0) return null;
  return Math.min(duration, Math.max(0, sourceTime + offset));
}

export function syncWebcam(
  video: WebcamVideo,
  sourceTime: number,
  offset: number,
  playing: boolean,
): void {
  const target = webcamTarget(sourceTime, offset, video.duration);
  if (target === null) return;
  if (!playing) {
    if (!video.paused) video.pause();
    if (Math.abs(video.currentTime - target) > 1e-4) seekVideo(video, target);
    return;
  }
  if (Math.abs(video.currentTime - target) > WEBCAM_DRIFT) seekVideo(video, target);
  if (video.paused)
    video.play().catch((error: unknown) => logFailure("[Webcam] play failed:", error));
}
