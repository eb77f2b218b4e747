import { afterEach, describe, expect, it, vi } from "vitest";
import { effectScope, ref, shallowRef, type EffectScope } from "vue";
import { sourceAtTimeline, type EditSegment } from "../model/editList";
import { defaultZoomSettings, type ZoomKeyframe, type ZoomSettings } from "../model/sessionRecords";
import { fakeFrames } from "../../testing/fakeFrames";
import { createMotionEngine, type MotionStoreView } from "./motionEngine";
import { cursorAt } from "../tracking/cursorPath";
import { indexTracking } from "../tracking/trackingEvents";
import { cursorSpring, springStep } from "./springs";
import { zoomAtTime } from "./zoom";

// Screen pixels are frame thousandths.
const CONTEXT = { offsetX: 0, offsetY: 0, width: 1000, height: 1000 };
const DZ = { radius: 0.15, falloff: 0.1 };
const move = (ms: number, x: number, y: number) => ({ type: "move", timestamp: ms, x, y });
const key = (ms: number, name: string, pressed = true) => ({
  type: "key",
  timestamp: ms,
  key: name,
  pressed,
});
const press = (ms: number) => ({ type: "click", timestamp: ms, pressed: true });
const KEYFRAME: ZoomKeyframe = {
  id: "k5",
  time: 5,
  x: 0.2,
  y: 0.3,
  scale: 2,
  duration: 1,
  easeIn: 0.5,
  easeOut: 0.5,
};
/** The cursor resting at (0.9, 0.5) from the start. */
const RESTING = [move(0, 900, 500), move(30_000, 900, 500)];

/** The store's side: a session, its tracking events and the zoom operations on its settings. */
function fakeStore(events: unknown[] = RESTING, keyframes: ZoomKeyframe[] = []) {
  const session = ref<{ token: string; zoomSettings?: ZoomSettings } | null>({
    token: "A",
    zoomSettings: { ...defaultZoomSettings(), keyframes: keyframes.map((k) => ({ ...k })) },
  });
  const trackingToken = ref<string | null>("A");
  const trackingEvents = shallowRef<unknown[]>(events);
  const currentTime = ref(0);
  const editList = ref<EditSegment[]>([{ kind: "play", start: 0, end: 20 }]);
  const zoom = () => session.value?.zoomSettings;
  const view: MotionStoreView = {
    sessionToken: () => session.value?.token ?? null,
    tracking: () => ({ token: trackingToken.value, events: trackingEvents.value }),
    zoomSettings: zoom,
    captureContext: () => CONTEXT,
    currentTime: () => currentTime.value,
    duration: () => 20,
    editList: () => editList.value,
    toSourceTime: (t) => sourceAtTimeline(editList.value, t).source,
    captureCursor: ref(true),
    captureKeys: ref(true),
    updateZoomSettings(fields) {
      if (!session.value) return;
      const settings = { ...(zoom() ?? defaultZoomSettings()), ...fields };
      session.value = { ...session.value, zoomSettings: settings };
    },
    setZoomKeyframes(list) {
      const z = zoom();
      if (z) z.keyframes = list;
    },
    addZoomKeyframe(k) {
      zoom()?.keyframes.push(k);
      zoom()?.keyframes.sort((a, b) => a.time - b.time);
    },
    removeZoomKeyframe(id) {
      const z = zoom();
      if (z) z.keyframes = z.keyframes.filter((k) => k.id !== id);
    },
    clearZoomKeyframes() {
      const z = zoom();
      if (z) z.keyframes = [];
    },
  };
  return { view, session, trackingToken, trackingEvents, currentTime, editList };
}

let scope: EffectScope | null = null;

function start(store = fakeStore(), frames = fakeFrames()) {
  scope = effectScope();
  const engine = scope.run(() => createMotionEngine(store.view, frames.source, vi.fn()))!;
  return { engine, store, frames };
}

afterEach(() => {
  scope?.stop();
  scope = null;
});

const SPRING = cursorSpring(0.35);

describe("the per-frame loop", () => {
  it("steps the cursor spring by 1/60 s on its first frame, then by the clock capped at 0.05 s", () => {
    const { engine, frames } = start();
    frames.frame(16);
    const first = springStep(0.5, 0.9, 0, SPRING, 1 / 60);
    expect(engine.cursorX.value).toBeCloseTo(first.value, 12);
    frames.frame(30);
    const second = springStep(first.value, 0.9, first.velocity, SPRING, 0.03);
    expect(engine.cursorX.value).toBeCloseTo(second.value, 12);
    frames.frame(400);
    const third = springStep(second.value, 0.9, second.velocity, SPRING, 0.05);
    expect(engine.cursorX.value).toBeCloseTo(third.value, 12);
    expect(engine.cursorVisible.value).toBe(true);
  });

  it("brings the zoom to its target over frames and then stops replacing it", () => {
    const store = fakeStore(RESTING, [KEYFRAME]);
    store.currentTime.value = 5.5;
    const { engine, frames } = start(store);
    frames.frame(16);
    const early = engine.currentZoom.value.scale;
    expect(early).toBeGreaterThan(1);
    expect(early).toBeLessThan(1.5);
    for (let i = 0; i < 300; i++) frames.frame(16);
    const target = zoomAtTime(5.5, [KEYFRAME], engine.cursorX.value, engine.cursorY.value, DZ, 0.6);
    expect(engine.currentZoom.value.scale).toBeCloseTo(target.scale, 3);
    expect(engine.currentZoom.value.offsetX).toBeCloseTo(target.offsetX, 3);
    const settled = engine.currentZoom.value;
    frames.frame(16);
    expect(engine.currentZoom.value).toBe(settled);
  });

  it("shows no zoom while zoom is off, and getZoomAtTime gives the full frame", () => {
    const store = fakeStore(RESTING, [KEYFRAME]);
    store.currentTime.value = 5.5;
    const { engine, frames } = start(store);
    engine.zoomEnabled.value = false;
    frames.frame(16);
    expect(engine.currentZoom.value).toEqual({ scale: 1, offsetX: 0, offsetY: 0 });
    expect(engine.getZoomAtTime(5.5)).toEqual({ scale: 1, offsetX: 0.5, offsetY: 0.5 });
  });

  it("stops and starts again with a fresh first frame", () => {
    const { engine, frames } = start();
    frames.frame(16);
    engine.stopAnimation();
    const stopped = engine.cursorX.value;
    frames.frame(16);
    expect(frames.pending()).toBe(0);
    expect(engine.cursorX.value).toBe(stopped);
    engine.startAnimation();
    const velocity = springStep(0.5, 0.9, 0, SPRING, 1 / 60).velocity;
    frames.frame(5000);
    const fresh = springStep(stopped, 0.9, velocity, SPRING, 1 / 60).value;
    expect(engine.cursorX.value).toBeCloseTo(fresh, 12);
  });

  it("ignores a frame of a stopped loop that still arrives", () => {
    const { engine, frames } = start(fakeStore(), fakeFrames({ lateFrames: true }));
    frames.frame(16);
    engine.stopAnimation();
    const stopped = engine.cursorX.value;
    frames.frame(16);
    expect(engine.cursorX.value).toBe(stopped);
  });

  it("runs while a session is open, and shows nothing of it once it closes", () => {
    const store = fakeStore([...RESTING, key(0, "a")]);
    const { engine, frames } = start(store);
    frames.frame(16);
    expect(engine.activeKeys.value).toHaveLength(1);
    store.session.value = null;
    expect(engine.cursorVisible.value).toBe(false);
    expect(engine.activeKeys.value).toEqual([]);
    expect(frames.pending()).toBe(0);
    store.session.value = { token: "B" };
    expect(frames.pending()).toBe(1);
  });

  it.each([
    { what: "a seek of 0.7 s", list: null, from: 4.8, to: 5.5, snaps: true },
    { what: "playback of 0.3 s", list: null, from: 5.2, to: 5.5, snaps: false },
    {
      what: "0.1 s across a cut of 3 s",
      list: [
        { kind: "play", start: 0, end: 5.45 },
        { kind: "play", start: 8.45, end: 20 },
      ],
      from: 5.4,
      to: 5.5,
      snaps: true,
    },
  ] as const)("a playhead jump snaps the springs: $what → $snaps", ({ list, from, to, snaps }) => {
    const events = [move(0, 100, 100), move(20_000, 900, 900)];
    const store = fakeStore(events, [KEYFRAME]);
    if (list) store.editList.value = list.map((s) => ({ ...s }));
    store.currentTime.value = from;
    const { engine, frames } = start(store);
    for (let i = 0; i < 5; i++) frames.frame(16);
    store.currentTime.value = to;
    const source = store.view.toSourceTime(to);
    const target = zoomAtTime(to, [KEYFRAME], engine.cursorX.value, engine.cursorY.value, DZ, 0.6);
    const atTarget =
      engine.currentZoom.value.scale === target.scale &&
      engine.cursorX.value === cursorAt(indexTracking(events), source * 1000, CONTEXT).point!.x;
    expect(atTarget).toBe(snaps);
    if (!snaps) return;
    // Springs at rest on the target: the next frame keeps the zoom shown.
    const shown = engine.currentZoom.value;
    frames.frame(16);
    expect(engine.currentZoom.value).toBe(shown);
  });
});

describe("tracking of another session", () => {
  it("is neither shown nor used for auto zoom until the open session's own arrives", () => {
    const events = [move(0, 500, 500), press(1000), key(900, "a"), move(2000, 500, 500)];
    const store = fakeStore(events);
    store.session.value = { token: "B", zoomSettings: defaultZoomSettings() };
    store.currentTime.value = 1;
    const { engine, frames } = start(store);
    frames.frame(16);
    engine.generateAutoZoom();
    expect(engine.cursorVisible.value).toBe(false);
    expect(engine.activeKeys.value).toEqual([]);
    expect(engine.zoomKeyframes.value).toEqual([]);

    store.trackingToken.value = "B";
    frames.frame(16);
    engine.generateAutoZoom();
    expect(engine.cursorVisible.value).toBe(true);
    expect(engine.activeKeys.value.map((k) => k.key)).toEqual(["a"]);
    expect(engine.zoomKeyframes.value).toHaveLength(1);
  });
});

describe("updateCursorPositionAtTime", () => {
  it("puts cursor and keys on the given source time exactly while the loop is stopped", () => {
    const events = [move(0, 100, 100), move(1000, 500, 500), key(1000, "x"), key(1100, "x", false)];
    const { engine } = start(fakeStore(events));
    engine.stopAnimation();
    engine.updateCursorPositionAtTime(1);
    expect([engine.cursorX.value, engine.cursorY.value]).toEqual([0.5, 0.5]);
    expect(engine.activeKeys.value.map((k) => k.key)).toEqual(["x"]);
    engine.updateCursorPositionAtTime(1.7);
    expect(engine.activeKeys.value).toEqual([]);
  });

  it("hides the cursor while it is off, and leaves it where it was before any move", () => {
    const { engine } = start(fakeStore([move(500, 800, 800)]));
    engine.updateCursorPositionAtTime(0.1);
    expect(engine.cursorVisible.value).toBe(false);
    expect(engine.cursorX.value).toBe(0.5);
    engine.updateCursorPositionAtTime(1);
    expect([engine.cursorVisible.value, engine.cursorX.value]).toEqual([true, 0.8]);
    engine.cursorEnabled.value = false;
    engine.updateCursorPositionAtTime(1);
    expect(engine.cursorVisible.value).toBe(false);
  });
});

describe("keyframe operations", () => {
  const times = (engine: ReturnType<typeof start>["engine"]) =>
    engine.zoomKeyframes.value.map((k) => k.time);

  it("adds clamped keyframes and moves, updates and removes them by id", () => {
    const { engine } = start(fakeStore(RESTING, [KEYFRAME]));
    const added = engine.addKeyframe(2, -1, 0.5, 8);
    expect(added).toMatchObject({ time: 2, x: 0, scale: 5, duration: 0.8 });
    expect(times(engine)).toEqual([2, 5]);

    engine.moveKeyframe("k5", 99);
    expect(engine.zoomKeyframes.value.find((k) => k.id === "k5")?.time).toBe(20);
    engine.updateKeyframe(added.id, { time: 30, scale: 9 });
    expect(engine.zoomKeyframes.value.at(-1)).toMatchObject({ id: added.id, time: 30, scale: 9 });
    // The cached order follows the moves.
    expect(engine.getZoomAtTime(20).scale).toBe(2);
    engine.removeKeyframe("k5");
    expect(times(engine)).toEqual([30]);
  });

  it("clears a range or everything, and auto zoom replaces only the range's keyframes", () => {
    const events = [move(0, 400, 400), press(3000), move(4000, 400, 400)];
    const { engine } = start(fakeStore(events));
    for (const t of [1, 3, 5, 7]) engine.addKeyframe(t, 0.5, 0.5);
    engine.clearKeyframes({ start: 4, end: 7 });
    expect(times(engine)).toEqual([1, 3]);
    engine.generateAutoZoom({ start: 2, end: 4 });
    expect(times(engine)).toEqual([1, 3]);
    expect(engine.zoomKeyframes.value[1]).toMatchObject({ easeIn: 0.3, x: 0.4 });
    engine.clearKeyframes();
    expect(times(engine)).toEqual([]);
  });

  it("writes the zoom settings through the store and reads their defaults", () => {
    const store = fakeStore();
    const { engine } = start(store);
    engine.cursorFollowStrength.value = 0.9;
    engine.deadZoneRadius.value = 0.05;
    expect(store.session.value?.zoomSettings).toMatchObject({
      cursorFollow: 0.9,
      deadZoneRadius: 0.05,
    });
    store.session.value = null;
    expect([engine.zoomEnabled.value, engine.cursorFollowStrength.value]).toEqual([true, 0.6]);
  });
});
