// Live playback of an edit list by steering one <video>: play segments play (at their speed),
// holds and cards freeze the picture while the output playhead runs on. The element is only
// sought when it is more than SEEK_SLACK off, so the loop never fights small differences.
import { segmentLength, segmentSpeed, type EditSegment } from "../model/editList";
import { seekVideo } from "../seekVideo";

/** The element is sought only when this far (s) from where it should be. */
const SEEK_SLACK = 0.04;
/** A playhead this far (s) from the loop's own last write was moved by someone else. */
const OUTSIDE_SEEK = 0.15;
/** A play segment is left this close (s) to its end. */
const END_SLACK = 0.001;
const LOOKUP_EPSILON = 0.0001;

export interface PlaybackElement {
  currentTime: number;
  readonly duration: number;
  playbackRate: number;
  preservesPitch: boolean;
  readonly paused: boolean;
  readonly ended: boolean;
  readonly seeking?: boolean;
  play(): Promise<void>;
  pause(): void;
}

export interface PlaybackStore {
  readonly editList: readonly EditSegment[];
  readonly currentTime: number;
  readonly duration: number;
  readonly isPlaying: boolean;
  setOutputTime(t: number): void;
  pause(): void;
}

/**
 * Whether the list needs the edited loop: anything but one plain play segment over the whole
 * video (a `videoDuration` of 0 means the length is not known).
 */
export function isEditedPlayback(list: readonly EditSegment[], videoDuration: number): boolean {
  const only = list[0];
  if (
    list.length !== 1 ||
    !only ||
    only.kind !== "play" ||
    segmentSpeed(only) !== 1 ||
    only.start > 0.001
  )
    return true;
  return !(videoDuration === 0 || only.end >= videoDuration - 0.05);
}

/** The output time at which segment i starts. */
export function segmentStart(list: readonly EditSegment[], i: number): number {
  let start = 0;
  for (const segment of list.slice(0, Math.max(0, i))) start += segmentLength(segment);
  return start;
}

/** The segment shown at output time t: the last one when t lies past the end. */
export function segmentAt(list: readonly EditSegment[], t: number): number {
  let start = 0;
  for (const [i, segment] of list.entries()) {
    const length = segmentLength(segment);
    if (t < start + length - LOOKUP_EPSILON) return i;
    start += length;
  }
  return list.length - 1;
}

export class EditedPlayback {
  private index = 0;
  private frozen = false;
  private frozenUntil = 0;
  private lastWritten = 0;

  constructor(
    private readonly store: PlaybackStore,
    private readonly element: () => PlaybackElement | null,
    private readonly logError: (text: string) => void,
  ) {}

  /** From the store's playhead, at `now` (ms, the animation frames' clock). */
  start(now: number): void {
    const list = this.store.editList;
    const t = this.store.currentTime;
    const i = segmentAt(list, t);
    this.enter(i, now, t - segmentStart(list, i));
  }

  /** One animation frame; false once the loop has nothing more to do. */
  step(now: number): boolean {
    const element = this.element();
    if (!this.store.isPlaying || !element) return false;
    const list = this.store.editList;
    if (Math.abs(this.store.currentTime - this.lastWritten) > OUTSIDE_SEEK) {
      this.start(now);
      return this.store.isPlaying;
    }
    const segment = list[this.index];
    if (!segment) {
      element.pause();
      this.store.setOutputTime(this.store.duration);
      this.store.pause();
      return false;
    }
    const start = segmentStart(list, this.index);
    if (this.frozen) {
      const length = segment.kind === "play" ? 0 : segment.duration;
      const local = length - Math.max(0, this.frozenUntil - now) / 1000;
      this.write(start + Math.min(Math.max(local, 0), length));
      // A pause takes hold a frame or two after it is asked for, past the time the hold was
      // entered at: the held picture is sought back once the element stands still.
      if (
        segment.kind === "hold" &&
        element.paused &&
        !element.seeking &&
        Math.abs(element.currentTime - segment.source) > SEEK_SLACK
      ) {
        seekVideo(element, segment.source);
      }
      if (now >= this.frozenUntil) this.enter(this.index + 1, now, 0);
    } else if (segment.kind === "play") {
      if (element.currentTime >= segment.end - END_SLACK || element.ended) {
        this.enter(this.index + 1, now, 0);
      } else {
        this.write(start + Math.max(0, element.currentTime - segment.start));
      }
    }
    return this.store.isPlaying;
  }

  /**
   * The element's ended event while the edited loop plays: on to the next segment, or, after
   * the last, the playhead rests at the end (the event may come before the frame that would
   * have seen the end).
   */
  ended(now: number): void {
    if (this.store.isPlaying) this.enter(this.index + 1, now, 0);
    else this.store.pause();
  }

  private write(t: number): void {
    this.store.setOutputTime(t);
    this.lastWritten = t;
  }

  private enter(i: number, now: number, offset: number): void {
    const list = this.store.editList;
    const element = this.element();
    this.index = i;
    const segment = list[i];
    if (!segment) {
      this.write(this.store.duration);
      element?.pause();
      this.store.pause();
      return;
    }
    const into = Math.max(0, offset);
    if (segment.kind === "play") {
      this.frozen = false;
      if (element) {
        // Sought first: a seek may load the element again, which resets its rate.
        const target = segment.start + into;
        if (Math.abs(element.currentTime - target) > SEEK_SLACK) seekVideo(element, target);
        element.playbackRate = segmentSpeed(segment);
        element.preservesPitch = segment.preservePitch !== false;
        if (element.paused) {
          element.play().catch((error: unknown) => this.logError(`[edited play] ${String(error)}`));
        }
      }
    } else {
      this.frozen = true;
      this.frozenUntil = now + Math.max(0, segment.duration - into) * 1000;
      if (element) {
        element.playbackRate = 1;
        if (!element.paused) element.pause();
        // A card covers the picture; a hold shows its own frame.
        if (
          segment.kind === "hold" &&
          Math.abs(element.currentTime - segment.source) > SEEK_SLACK
        ) {
          seekVideo(element, segment.source);
        }
      }
    }
    this.write(segmentStart(list, i) + into);
  }
}
