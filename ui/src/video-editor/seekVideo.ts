// Seeks of the editor's <video>. WebKitGTK's player answers no seek after one to (or past) the
// end it reports: the picture stays where it was from then on. So the element is never sought
// closer to its end than the guard; the last frame of a recording starts earlier than that.
// An element that played into its end after a seek made while paused answers no seek either:
// it is loaded again first, and the time set meanwhile is where it opens. And a seek made at a
// rate other than 1 can leave the pipeline never prerolling (every frame dropped for QoS), so
// that the next seek is never answered: seeks are made at rate 1, and the caller sets its rate
// after the seek.

export const END_SEEK_GUARD_S = 0.005;

export interface SeekableVideo {
  currentTime: number;
  readonly duration: number;
  playbackRate: number;
  readonly ended?: boolean;
  load?(): void;
}

export function seekVideo(element: SeekableVideo, seconds: number): void {
  const end = element.duration;
  const latest = Number.isFinite(end) && end > END_SEEK_GUARD_S ? end - END_SEEK_GUARD_S : Infinity;
  if (element.ended) element.load?.();
  if (element.playbackRate !== 1) element.playbackRate = 1;
  element.currentTime = Math.min(Math.max(0, seconds), latest);
}

export interface RatedMedia {
  playbackRate: number;
  preservesPitch: boolean;
}

/**
 * Sets an element's rate and pitch choice, each only when it changes: the engine rebuilds the
 * element's sound chain on its streaming thread at each assignment, which raced the page's own
 * state changes of the element into a deadlock.
 */
export function setMediaRate(element: RatedMedia, rate: number, preservesPitch?: boolean): void {
  if (preservesPitch !== undefined && element.preservesPitch !== preservesPitch) {
    element.preservesPitch = preservesPitch;
  }
  if (element.playbackRate !== rate) element.playbackRate = rate;
}
