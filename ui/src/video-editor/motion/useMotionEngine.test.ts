import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPinia, setActivePinia } from "pinia";
import { installBridge, type FakeBridge } from "../../testing/fakeBridge";
import { useVideoEditorStore } from "../videoEditor";
import { useMotionEngine } from "./useMotionEngine";

const A = { videoPath: "/v/a.mp4", fps: 30 };
let bridge: FakeBridge;

beforeEach(() => {
  setActivePinia(createPinia());
  localStorage.clear();
  bridge = installBridge("main", {
    "plugin:fs|exists": () => true,
    get_video_info: () => ({ duration: 10, width: 1920, height: 1080, fps: 30 }),
    get_video_thumbnails: () => [],
  });
  for (const level of ["info", "error", "debug", "warn"] as const) {
    vi.spyOn(console, level).mockImplementation(() => {});
  }
});

afterEach(() => {
  bridge.remove();
  vi.restoreAllMocks();
});

describe("useMotionEngine", () => {
  it("is one engine for the page, its fields refs, its keyframes the open session's", async () => {
    const engine = useMotionEngine();
    expect(useMotionEngine()).toBe(engine);
    expect(engine.cursorX.value).toBe(0.5);

    const editor = useVideoEditorStore();
    await editor.loadSession(A);
    const added = engine.addKeyframe(12, 0.3, 0.4, 2);
    engine.addKeyframe(1, 0.5, 0.5);
    expect(editor.session?.zoomSettings?.keyframes.map((k) => k.time)).toEqual([1, 12]);
    engine.moveKeyframe(added.id, 50);
    expect(engine.zoomKeyframes.value.at(-1)).toMatchObject({ id: added.id, time: 10 });
    engine.zoomEnabled.value = false;
    expect(editor.session?.zoomSettings?.enabled).toBe(false);
    engine.cursorEnabled.value = false;
    expect(editor.captureCursor).toBe(false);
    // The loop runs on the page's frames while a session is open.
    editor.closeSession();
  });
});
