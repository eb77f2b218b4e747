// Seeks of the editor's <video>. WebKitGTK's player answers no seek after one to (or past) the
// end it reports: the picture stays where it was from then on. So the element is never sought
// closer to its end than the guard; the last frame of a recording starts earlier than that.

export const END_SEEK_GUARD_S = 0.005;

export interface SeekableVideo {
  currentTime: number;
  readonly duration: number;
}

export function seekVideo(element: SeekableVideo, seconds: number): void {
  const end = element.duration;
  const latest = Number.isFinite(end) && end > END_SEEK_GUARD_S ? end - END_SEEK_GUARD_S : Infinity;
  element.currentTime = Math.min(Math.max(0, seconds), latest);
}
