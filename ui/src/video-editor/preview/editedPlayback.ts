// Live playback of an edit list by steering one <video>: play segments play (at their speed),
// holds and cards freeze the picture while the output playhead runs on. The element is only
// sought when it is more than SEEK_SLACK off, so the loop never fights small differences.
// The playhead keeps the wall clock: inside a play segment it is the element's time while the
// element keeps up, and runs on by the wall clock when it falls behind (a loaded machine, a
// pipeline that does not start), the element then sought ahead to it, frames skipped. A play
// or a seek the element does not carry out within a bound is asked again, and reported.
import { segmentLength, segmentSpeed, type EditSegment, type PlaySegment } from "../model/editList";
import { unknownKind } from "../model/unknownKind";
import { seekVideo, setMediaRate } from "../seekVideo";

/** The element is sought only when this far (s) from where it should be. */
const SEEK_SLACK = 0.04;
/** The element is the playhead's clock while it lags the wall clock by at most this (s). */
export const FOLLOW_SLACK = 0.3;
/** A play not seen moving, or a seek not carried out, in this long (ms) is asked again. */
export const PLAY_BOUND_MS = 1000;
export const SEEK_BOUND_MS = 1500;
/** A catch-up seek lands this far (s) ahead of the clock, for the time the seek takes. */
const CATCH_UP_LEAD = 0.2;
/** Plays and seeks asked again in a row before the loop says the element does not follow. */
const RETRIES_REPORTED = 3;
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
  /** The recording's length, s: a list that is empty plays the whole of it. */
  readonly videoDuration?: number;
  readonly currentTime: number;
  readonly duration: number;
  readonly isPlaying: boolean;
  setOutputTime(t: number): void;
  pause(): void;
  /** The picture fell behind the clock and was sought ahead: `seconds` of it skipped. */
  framesSkipped?(seconds: number): void;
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

/** The list the loop plays: the edit list, or the whole recording when there is none. */
export function playedList(store: PlaybackStore): readonly EditSegment[] {
  if (store.editList.length > 0) return store.editList;
  const end = store.videoDuration ?? store.duration;
  return end > 0 ? [{ kind: "play", start: 0, end }] : [];
}

export class EditedPlayback {
  private index = 0;
  private frozen = false;
  private frozenUntil = 0;
  /** Whether the hold's frame was sought since the element stood still in it. */
  private heldSought = false;
  private lastWritten = 0;
  /** The wall clock of the play segment: `local` s into it at `now`, null until it moves. */
  private clock: { now: number; local: number } | null = null;
  /** When the play was last asked for, and the element's time then. */
  private askedAt = 0;
  private askedFrom = 0;
  /** When the element was last sought ahead to the clock. */
  private caughtUpAt = -Infinity;
  private playRetries = 0;
  private catchUps = 0;

  constructor(
    private readonly store: PlaybackStore,
    private readonly element: () => PlaybackElement | null,
    private readonly logError: (text: string) => void,
  ) {}

  /** From the store's playhead, at `now` (ms, the animation frames' clock). */
  start(now: number): void {
    const list = playedList(this.store);
    const t = this.store.currentTime;
    const i = segmentAt(list, t);
    this.enter(i, now, t - segmentStart(list, i));
  }

  /** One animation frame; false once the loop has nothing more to do. */
  step(now: number): boolean {
    const element = this.element();
    if (!this.store.isPlaying || !element) return false;
    const list = playedList(this.store);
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
      // entered at, and the engine's element may go on reporting the time it was asked at: the
      // held picture is sought once the element stands still, whatever time it reports.
      if (
        segment.kind === "hold" &&
        element.paused &&
        !element.seeking &&
        (!this.heldSought || Math.abs(element.currentTime - segment.source) > SEEK_SLACK)
      ) {
        seekVideo(element, segment.source);
        this.heldSought = true;
      }
      if (now >= this.frozenUntil) this.enter(this.index + 1, now, 0);
    } else if (segment.kind === "play") {
      const at = this.playhead(element, segment, now);
      if (at >= segmentLength(segment) - END_SLACK || element.ended) {
        this.enter(this.index + 1, now, 0);
      } else {
        this.write(start + at);
      }
    }
    return this.store.isPlaying;
  }

  /**
   * Seconds into a play segment at `now`: the element's own time while it keeps up with the
   * wall clock, else the wall clock's, with the element sought ahead to it. The clock starts
   * when the element is first seen moving, or a bound after the play was asked for.
   */
  private playhead(element: PlaybackElement, segment: PlaySegment, now: number): number {
    const actual = Math.max(0, element.currentTime - segment.start);
    const moving = !element.paused && !element.seeking;
    if (this.clock === null) {
      if (moving && element.currentTime !== this.askedFrom) {
        this.clock = { now, local: actual };
      } else if (now - this.askedAt > PLAY_BOUND_MS) {
        this.clock = { now: this.askedAt + PLAY_BOUND_MS, local: actual };
        if (element.paused) this.askAgain(element, "play", now);
      }
      return actual;
    }
    const expected = this.clock.local + (segmentSpeed(segment) * (now - this.clock.now)) / 1000;
    if (!element.paused) this.playRetries = 0;
    if (moving && actual >= expected - FOLLOW_SLACK) {
      // The clock never runs far behind the picture (one that started late, say).
      if (actual > expected + FOLLOW_SLACK) this.clock = { now, local: actual };
      if (now - this.caughtUpAt > 2 * SEEK_BOUND_MS) this.catchUps = 0;
      return actual;
    }
    if (element.paused) {
      if (now - this.askedAt > PLAY_BOUND_MS) this.askAgain(element, "play", now);
    } else if (now - this.caughtUpAt > SEEK_BOUND_MS) {
      // Behind, or a catch-up seek still not carried out: sought (again) ahead of the clock.
      this.askAgain(element, element.seeking ? "seek" : "keep up", now);
      this.store.framesSkipped?.(Math.max(0, expected - actual));
      seekVideo(
        element,
        segment.start + Math.min(expected + CATCH_UP_LEAD, segmentLength(segment)),
      );
      setMediaRate(element, segmentSpeed(segment));
      this.caughtUpAt = now;
    }
    return expected;
  }

  /** A play, seek or catch-up that did not take: asked again, and said once it keeps failing. */
  private askAgain(element: PlaybackElement, what: "play" | "seek" | "keep up", now: number): void {
    const tries = what === "play" ? ++this.playRetries : ++this.catchUps;
    if (tries === RETRIES_REPORTED) {
      this.logError(
        `[edited play] the video did not ${what} after ${RETRIES_REPORTED} tries; ` +
          `the playhead runs on by the wall clock`,
      );
    }
    if (what === "play") this.play(element, now);
  }

  private play(element: PlaybackElement, now: number): void {
    this.askedAt = now;
    this.askedFrom = element.currentTime;
    element.play().catch((error: unknown) => this.logError(`[edited play] ${String(error)}`));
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

  /** After a pause: the picture where the playhead is, when the clock had run ahead of it. */
  settle(): void {
    const element = this.element();
    const list = playedList(this.store);
    const t = this.store.currentTime;
    const i = segmentAt(list, t);
    const segment = list[i];
    if (!element || segment?.kind !== "play") return;
    const source = segment.start + (t - segmentStart(list, i));
    if (Math.abs(element.currentTime - source) > FOLLOW_SLACK) seekVideo(element, source);
  }

  private write(t: number): void {
    this.store.setOutputTime(t);
    this.lastWritten = t;
  }

  private enter(i: number, now: number, offset: number): void {
    const list = playedList(this.store);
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
    switch (segment.kind) {
      case "play":
        this.enterPlay(segment, element, now, into);
        break;
      case "hold":
        this.freeze(segment.duration, element, now, into);
        // A hold shows its own frame.
        if (element && Math.abs(element.currentTime - segment.source) > SEEK_SLACK) {
          seekVideo(element, segment.source);
        }
        break;
      case "card":
        // A card covers the picture.
        this.freeze(segment.duration, element, now, into);
        break;
      default:
        unknownKind(segment, "edit segment");
    }
    this.write(segmentStart(list, i) + into);
  }

  private enterPlay(
    segment: PlaySegment,
    element: PlaybackElement | null,
    now: number,
    into: number,
  ): void {
    this.frozen = false;
    this.clock = null;
    this.caughtUpAt = -Infinity;
    this.playRetries = 0;
    this.catchUps = 0;
    this.askedAt = now;
    if (!element) return;
    // Sought first: a seek may load the element again, which resets its rate.
    const target = segment.start + into;
    if (Math.abs(element.currentTime - target) > SEEK_SLACK) seekVideo(element, target);
    setMediaRate(element, segmentSpeed(segment), segment.preservePitch !== false);
    this.askedFrom = element.currentTime;
    if (element.paused) this.play(element, now);
    // An element playing on from the segment before is the clock from here.
    else if (!element.seeking) this.clock = { now, local: Math.max(0, target - segment.start) };
  }

  /** Stands the picture still for what is left of a hold or card `into` seconds in. */
  private freeze(
    duration: number,
    element: PlaybackElement | null,
    now: number,
    into: number,
  ): void {
    this.frozen = true;
    this.heldSought = false;
    this.frozenUntil = now + Math.max(0, duration - into) * 1000;
    if (!element) return;
    setMediaRate(element, 1);
    if (!element.paused) element.pause();
  }
}
