// The motion engine: the live zoom and the smoothed cursor and keys of the open session, run
// once per display frame, and the keyframe operations of the timeline. It reads and changes
// the editor's store only through `MotionStoreView`, and takes its clock and animation frames
// from a `FrameSource`, so that it runs the same on a fake clock.
import { computed, ref, shallowRef, watch, type Ref } from "vue";
import type { EditSegment } from "../model/editList";
import type { ZoomKeyframe, ZoomSettings } from "../model/sessionRecords";
import { warnOnceAboutContext, type CaptureContext } from "../tracking/coordinates";
import { cursorAt } from "../tracking/cursorPath";
import { activeKeysAt } from "../tracking/keySnapshots";
import {
  EMPTY_TRACKING,
  indexTracking,
  type KeyEvent,
  type TrackingIndex,
} from "../tracking/trackingEvents";
import { planAutoZoom } from "./autoZoom";
import {
  keyframesOutside,
  makeKeyframe,
  sortedByTime,
  type KeyframeFields,
  type TimeRange,
} from "../model/zoomKeyframes";
import { cursorSpring, springStep, ZOOM_SPRING, type SpringState } from "./springs";
import {
  DEAD_ZONE_FALLOFF,
  DEFAULT_FOLLOW_STRENGTH,
  NO_ZOOM,
  zoomAtTime,
  type DeadZone,
  type Zoom,
} from "./zoom";

/** What the engine reads and changes of the editor's store. */
export interface MotionStoreView {
  /** The open session's token; null while none is open. */
  sessionToken(): unknown;
  /** The tracking events with the token of the session they were read for. */
  tracking(): { token: unknown; events: readonly unknown[] };
  zoomSettings(): ZoomSettings | null | undefined;
  captureContext(): CaptureContext;
  /** The playhead, output time. */
  currentTime(): number;
  /** The output duration. */
  duration(): number;
  editList(): readonly EditSegment[];
  toSourceTime(outputTime: number): number;
  captureCursor: Ref<boolean>;
  captureKeys: Ref<boolean>;
  updateZoomSettings(fields: Partial<ZoomSettings>): void;
  setZoomKeyframes(list: ZoomKeyframe[]): void;
  addZoomKeyframe(keyframe: ZoomKeyframe): void;
  removeZoomKeyframe(id: string): void;
  clearZoomKeyframes(): void;
}

/** A clock in milliseconds and the display's frames (`requestAnimationFrame` in the page). */
export interface FrameSource {
  now(): number;
  request(callback: () => void): number;
  cancel(handle: number): void;
}

export const browserFrames: FrameSource = {
  now: () => performance.now(),
  request: (callback) => requestAnimationFrame(() => callback()),
  cancel: (handle) => cancelAnimationFrame(handle),
};

const FIRST_FRAME_DT = 1 / 60;
const MAX_FRAME_DT = 0.05;
/** A playhead move of more than this much source time is a seek: the springs jump. */
const JUMP_S = 0.5;
/** The shown zoom is replaced only for a change larger than this, so views redraw less. */
const ZOOM_EPSILON = 0.0001;
const DEFAULT_SMOOTHING = 0.35;
const DEFAULT_DEAD_ZONE_RADIUS = 0.15;
/** Below this smoothing the cursor follows the tracked one exactly. */
const NO_SMOOTHING = 0.01;
/** The zoom shown while zoom is off or there are no keyframes. */
const OFF_ZOOM: Readonly<Zoom> = { scale: 1, offsetX: 0, offsetY: 0 };

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));
const shownZoom = (z: Zoom): Zoom => ({
  scale: Math.max(1, z.scale),
  offsetX: clamp01(z.offsetX),
  offsetY: clamp01(z.offsetY),
});
const differs = (a: Zoom, b: Zoom, epsilon: number) =>
  Math.abs(a.scale - b.scale) > epsilon ||
  Math.abs(a.offsetX - b.offsetX) > epsilon ||
  Math.abs(a.offsetY - b.offsetY) > epsilon;
const sameList = <T>(a: readonly T[], b: readonly T[]) =>
  a.length === b.length && a.every((item, i) => item === b[i]);
const still = (value: number): SpringState => ({ value, velocity: 0 });

export function createMotionEngine(
  store: MotionStoreView,
  frames: FrameSource = browserFrames,
  warn: (...parts: unknown[]) => void = console.warn,
) {
  // --- What the views read

  const cursorX = ref(0.5);
  const cursorY = ref(0.5);
  const cursorVisible = ref(false);
  const cursorClicking = ref(false);
  const cursorStyle = ref("default");
  const activeKeys = shallowRef<readonly KeyEvent[]>([]);
  const currentZoom = shallowRef<Zoom>({ ...OFF_ZOOM });
  const cursorSmoothing = ref(DEFAULT_SMOOTHING);
  const cursorEnabled = store.captureCursor;
  const keysEnabled = store.captureKeys;

  const settings = () => store.zoomSettings() ?? null;
  const zoomKeyframes = computed<ZoomKeyframe[]>({
    get: () => settings()?.keyframes ?? [],
    set: (list) => store.setZoomKeyframes(list),
  });
  /** One of the session's zoom settings, its default without one; written through the store. */
  const setting = <K extends "enabled" | "cursorFollow" | "deadZoneRadius">(
    key: K,
    fallback: ZoomSettings[K],
  ) =>
    computed<ZoomSettings[K]>({
      get: () => settings()?.[key] ?? fallback,
      set: (value) => store.updateZoomSettings({ [key]: value }),
    });
  const zoomEnabled = setting("enabled", true);
  const cursorFollowStrength = setting("cursorFollow", DEFAULT_FOLLOW_STRENGTH);
  const deadZoneRadius = setting("deadZoneRadius", DEFAULT_DEAD_ZONE_RADIUS);
  const deadZone = (): DeadZone => ({ radius: deadZoneRadius.value, falloff: DEAD_ZONE_FALLOFF });
  // Follows the keyframes' times, so a keyframe moved in place re-sorts the cache too.
  const sortedKeyframes = computed(() => sortedByTime(zoomKeyframes.value));

  // --- Tracking: built once per event list; events of another session are never shown

  const anyIndex = computed(() => indexTracking(store.tracking().events));
  const tracking = computed<TrackingIndex>(() => {
    const token = store.sessionToken();
    return token !== null && store.tracking().token === token ? anyIndex.value : EMPTY_TRACKING;
  });
  const onInvalidContext = warnOnceAboutContext(warn);

  // --- Springs: the cursor's position and the zoom's three values

  let raw = { x: 0.5, y: 0.5 };
  let cursor = { x: still(0.5), y: still(0.5) };
  let zoom = { scale: still(1), offsetX: still(0.5), offsetY: still(0.5) };

  function showKeys(ms: number): void {
    const keys = keysEnabled.value ? activeKeysAt(tracking.value.snapshots, ms) : [];
    if (!sameList(keys, activeKeys.value)) activeKeys.value = keys;
  }

  /** Looks up the tracked cursor at `ms` of source time; it keeps its last point unless "shown". */
  function lookUpCursor(ms: number): "off" | "unknown" | "shown" {
    const index = tracking.value;
    if (!cursorEnabled.value || index.moves.length === 0) {
      cursorVisible.value = false;
      cursorClicking.value = false;
      return "off";
    }
    const sample = cursorAt(index, ms, store.captureContext(), onInvalidContext);
    cursorClicking.value = sample.clicking;
    if (!sample.point) {
      cursorVisible.value = false;
      return "unknown";
    }
    raw = sample.point;
    cursorStyle.value = sample.style;
    cursorVisible.value = true;
    return "shown";
  }

  function placeCursor(): void {
    cursor = { x: still(raw.x), y: still(raw.y) };
    cursorX.value = clamp01(raw.x);
    cursorY.value = clamp01(raw.y);
  }

  function smoothCursor(dt: number): void {
    const s = cursorSmoothing.value;
    if (s <= NO_SMOOTHING) return placeCursor();
    const spring = cursorSpring(s);
    cursor = {
      x: springStep(cursor.x.value, raw.x, cursor.x.velocity, spring, dt),
      y: springStep(cursor.y.value, raw.y, cursor.y.velocity, spring, dt),
    };
    cursorX.value = clamp01(cursor.x.value);
    cursorY.value = clamp01(cursor.y.value);
  }

  const zoomTarget = (outputTime: number): Zoom =>
    zoomAtTime(
      outputTime,
      sortedKeyframes.value,
      cursorX.value,
      cursorY.value,
      deadZone(),
      cursorFollowStrength.value,
    );
  const zooming = () => zoomEnabled.value && sortedKeyframes.value.length > 0;

  function stepZoom(dt: number): void {
    if (!zooming()) {
      if (differs(currentZoom.value, OFF_ZOOM, 0)) currentZoom.value = { ...OFF_ZOOM };
      return;
    }
    const target = zoomTarget(store.currentTime());
    const step = (s: SpringState, to: number) =>
      springStep(s.value, to, s.velocity, ZOOM_SPRING, dt);
    zoom = {
      scale: step(zoom.scale, target.scale),
      offsetX: step(zoom.offsetX, target.offsetX),
      offsetY: step(zoom.offsetY, target.offsetY),
    };
    const next = shownZoom({
      scale: zoom.scale.value,
      offsetX: zoom.offsetX.value,
      offsetY: zoom.offsetY.value,
    });
    if (differs(next, currentZoom.value, ZOOM_EPSILON)) currentZoom.value = next;
  }

  /** Cursor and keys brought to a source time at once, without springs. */
  function settleAt(ms: number): void {
    showKeys(ms);
    if (lookUpCursor(ms) !== "unknown") placeCursor();
  }

  /** A seek: the cursor and the zoom jump to the new time instead of swinging there. */
  function jumpTo(outputTime: number): void {
    settleAt(store.toSourceTime(outputTime) * 1000);
    if (!zooming()) return;
    const target = zoomTarget(outputTime);
    zoom = {
      scale: still(target.scale),
      offsetX: still(target.offsetX),
      offsetY: still(target.offsetY),
    };
    currentZoom.value = shownZoom(target);
  }

  // --- The per-frame loop

  let lastFrame: number | null = null;
  let handle: number | null = null;
  // A frame asked for by an earlier run of the loop finds a newer generation and does nothing.
  let generation = 0;

  function frame(now: number): void {
    const dt =
      lastFrame === null
        ? FIRST_FRAME_DT
        : Math.min(Math.max((now - lastFrame) / 1000, 0), MAX_FRAME_DT);
    lastFrame = now;
    const ms = store.toSourceTime(store.currentTime()) * 1000;
    showKeys(ms);
    lookUpCursor(ms);
    smoothCursor(dt);
    stepZoom(dt);
  }

  function schedule(run: number): void {
    handle = frames.request(() => {
      if (run !== generation) return;
      frame(frames.now());
      schedule(run);
    });
  }

  function stopAnimation(): void {
    generation++;
    if (handle !== null) frames.cancel(handle);
    handle = null;
  }

  function startAnimation(): void {
    stopAnimation();
    lastFrame = null;
    schedule(generation);
  }

  // Nothing of the session before is shown once another one opens or it closes.
  watch(
    () => store.sessionToken(),
    (token) => {
      cursorVisible.value = false;
      cursorClicking.value = false;
      activeKeys.value = [];
      if (token === null) stopAnimation();
      else startAnimation();
    },
    { immediate: true, flush: "sync" },
  );

  watch(
    () => store.currentTime(),
    (now, before) => {
      if (Math.abs(store.toSourceTime(now) - store.toSourceTime(before)) > JUMP_S) jumpTo(now);
    },
    { flush: "sync" },
  );

  // --- Operations

  function getZoomAtTime(outputTime: number): Zoom {
    return zooming() ? zoomTarget(outputTime) : { ...NO_ZOOM };
  }

  /** The cursor and keys at a source time (s) exactly, for an exported frame. */
  function updateCursorPositionAtTime(sourceSeconds: number): void {
    settleAt(sourceSeconds * 1000);
  }

  function addKeyframe(
    time: number,
    x: number,
    y: number,
    scale?: number,
    duration?: number,
    easeIn?: number,
    easeOut?: number,
  ): ZoomKeyframe {
    const keyframe = makeKeyframe({ time, x, y, scale, duration, easeIn, easeOut });
    store.addZoomKeyframe(keyframe);
    return keyframe;
  }

  function replaceKeyframe(id: string, change: (k: ZoomKeyframe) => ZoomKeyframe): void {
    const found = zoomKeyframes.value.find((k) => k.id === id);
    if (!found) return;
    const changed = change({ ...found });
    store.removeZoomKeyframe(id);
    store.addZoomKeyframe(changed);
  }

  const removeKeyframe = (id: string) => store.removeZoomKeyframe(id);
  const moveKeyframe = (id: string, time: number) =>
    replaceKeyframe(id, (k) => ({ ...k, time: Math.min(Math.max(time, 0), store.duration()) }));
  const updateKeyframe = (id: string, fields: Partial<KeyframeFields>) =>
    replaceKeyframe(id, (k) => ({ ...k, ...fields, id: k.id }));

  function clearKeyframes(range?: TimeRange | null): void {
    if (range) store.setZoomKeyframes(keyframesOutside(zoomKeyframes.value, range));
    else store.clearZoomKeyframes();
  }

  /** Keyframes from the session's clicks and typing in place of those in the range. */
  function generateAutoZoom(range?: TimeRange | null): void {
    const planned = planAutoZoom({
      tracking: tracking.value,
      editList: store.editList(),
      context: store.captureContext(),
      range,
      onInvalidContext,
    });
    if (!planned) return;
    clearKeyframes(range);
    for (const k of planned)
      addKeyframe(k.time, k.x, k.y, k.scale, k.duration, k.easeIn, k.easeOut);
  }

  return {
    cursorX,
    cursorY,
    cursorVisible,
    cursorClicking,
    cursorStyle,
    activeKeys,
    currentZoom,
    zoomKeyframes,
    zoomEnabled,
    cursorFollowStrength,
    deadZoneRadius,
    cursorEnabled,
    keysEnabled,
    cursorSmoothing,
    getZoomAtTime,
    addKeyframe,
    removeKeyframe,
    moveKeyframe,
    updateKeyframe,
    clearKeyframes,
    generateAutoZoom,
    updateCursorPositionAtTime,
    startAnimation,
    stopAnimation,
  };
}

export type MotionEngine = ReturnType<typeof createMotionEngine>;
