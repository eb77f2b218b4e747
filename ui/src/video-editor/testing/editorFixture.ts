// A store with a 10 s recording open, set up directly for the tests of the editing operations.
import { vi } from "vitest";
import { createPinia, setActivePinia } from "pinia";
import { useVideoEditorStore } from "../videoEditor";
import { EDIT_EPSILON, keepsPitch, segmentSpeed, type EditSegment } from "../model/editList";
import { overlayDefaults, type OverlayRecord } from "../model/overlayRecords";
import { defaultZoomSettings, type ZoomKeyframe } from "../model/sessionRecords";
import { newVoClip, type VoClip } from "../model/voClips";

export const play = (start: number, end: number, extra: Partial<EditSegment> = {}): EditSegment =>
  ({ kind: "play", start, end, ...extra }) as EditSegment;
export const hold = (source: number, duration: number): EditSegment => ({
  kind: "hold",
  source,
  duration,
});

export const overlay = (
  id: string,
  start: number,
  end: number,
  times?: number[],
): OverlayRecord => {
  const record: OverlayRecord = { id, type: "rect", start, end, ...overlayDefaults("rect") };
  if (times) {
    record.keyframes = times.map((time) => ({
      id: `${id}_kf${time}`,
      time,
      x: 0,
      y: 0,
      w: 1,
      h: 1,
      opacity: 1,
    }));
  }
  return record;
};

export const zoomKeyframe = (time: number): ZoomKeyframe => ({
  id: `z${time}`,
  time,
  x: 0.5,
  y: 0.5,
  scale: 2,
  duration: 1,
  easeIn: 0.3,
  easeOut: 0.3,
});

export const clip = (id: string, start: number, duration: number, fades = 0): VoClip =>
  newVoClip({
    id,
    path: `/v/${id}.wav`,
    start,
    duration,
    inPoint: 0,
    crossIn: fades,
    crossOut: fades,
  });

/** A store holding a probed recording of `sourceDuration` seconds, with a preview element. */
export function openEditor(list: EditSegment[] = [play(0, 10)], sourceDuration = 10) {
  setActivePinia(createPinia());
  vi.spyOn(console, "info").mockImplementation(() => {});
  const editor = useVideoEditorStore();
  const video = {
    currentTime: 0,
    play: vi.fn(),
    pause: vi.fn(),
    removeAttribute: vi.fn(),
    load: vi.fn(),
  };
  editor.setVideoElement(video as unknown as HTMLVideoElement);
  reopen(editor, list, sourceDuration);
  return { editor, video };
}

/** The same store with another recording and nothing on its timeline: cheaper than a new one. */
export function reopen(
  editor: ReturnType<typeof useVideoEditorStore>,
  list: EditSegment[],
  sourceDuration: number,
): void {
  editor.session = { videoPath: "/v/a.mp4", fps: 30, zoomSettings: defaultZoomSettings() };
  editor.videoInfo = { duration: sourceDuration, width: 1920, height: 1080, fps: 30 };
  editor.editList = list;
  editor.overlays = [];
  editor.cards = [];
  editor.voClips = [];
  editor.selectOverlay(null);
  editor.selectCard(null);
  editor.clearSelectionRange();
  editor.currentTime = 0;
}

export type Editor = ReturnType<typeof openEditor>["editor"];

/** The output times of everything an edit carries along. */
export const zoomTimes = (editor: Editor) =>
  editor.session!.zoomSettings!.keyframes.map((k) => k.time);

/** Two neighbours a normalised list would have joined into one. */
export const wouldJoin = (a: EditSegment, b: EditSegment | undefined): boolean =>
  a.kind === "play" &&
  b?.kind === "play" &&
  Math.abs(a.end - b.start) < EDIT_EPSILON &&
  segmentSpeed(a) === segmentSpeed(b) &&
  keepsPitch(a) === keepsPitch(b);
