import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPinia, setActivePinia } from "pinia";
import { useVideoEditorStore } from "../videoEditor";
import { installBridge, type FakeBridge } from "../../testing/fakeBridge";
import { deferred, type Deferred } from "../../testing/deferred";
import { newCard } from "../model/cardRecords";
import { clip, openEditor } from "../testing/editorFixture";
import type { EditorSession } from "../model/sessionRecords";

const session = (name: string, duration: number) => ({
  record: { videoPath: `/v/${name}.mp4`, fps: 30 } as EditorSession,
  duration,
});
const A = session("a", 12);
const B = session("b", 7);

interface Flatten {
  args: { clips: { id: string; start: number }[]; outDuration: number; outputPath: string };
  reply: Deferred<null>;
}

let bridge: FakeBridge;
let flattens: Flatten[];
let errors: string[];

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  setActivePinia(createPinia());
  flattens = [];
  errors = [];
  const info = (path: string) => [A, B].find((s) => s.record.videoPath === path)!;
  bridge = installBridge("main", {
    "plugin:fs|exists": () => true,
    get_video_info: (args) => ({
      duration: info(String(args.path)).duration,
      width: 1920,
      height: 1080,
      fps: 30,
    }),
    get_video_thumbnails: () => [],
    flatten_voiceover: (args) => {
      const reply = deferred<null>();
      flattens.push({ args: args as unknown as Flatten["args"], reply });
      return reply.promise;
    },
  });
  for (const level of ["info", "debug", "warn"] as const) {
    vi.spyOn(console, level).mockImplementation(() => {});
  }
  vi.spyOn(console, "error").mockImplementation(
    (message: unknown) => void errors.push(String(message)),
  );
});

afterEach(() => {
  bridge.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function opened(s = A) {
  const editor = useVideoEditorStore();
  await editor.loadSession(s.record);
  return editor;
}
const settle = () => vi.advanceTimersByTimeAsync(0);
/** The clips' ids the render was asked for. */
const idsOf = (f: Flatten | undefined) => f?.args.clips.map((c) => c.id);

describe("voice-over clip operations", () => {
  it("keep the clips sorted by start, ties by id, through adds, updates and moves", () => {
    const { editor } = openEditor();
    editor.addVoClip(clip("b", 3, 1));
    editor.addVoClip(clip("a", 3, 2));
    const added = editor.addVoClip({ path: "/v/c.wav", start: 1, duration: 1, inPoint: 0 });
    expect(added).toMatchObject({ gain: 1, crossIn: 0, crossOut: 0 });
    expect(added.id).toMatch(/^vo_\d+_/);
    expect(editor.voClips.map((c) => c.id)).toEqual([added.id, "a", "b"]);
    editor.updateVoClip("a", { start: 8, crossIn: 5 });
    // Fades are stored as given; only edits of the list fit them to their clips.
    expect(editor.voClips.map((c) => [c.id, c.start, c.crossIn])).toEqual([
      [added.id, 1, 0],
      ["b", 3, 0],
      ["a", 8, 5],
    ]);
    editor.moveVoClip("a", -4);
    expect(editor.voClips[0]).toMatchObject({ id: "a", start: 0 });
    expect(editor.voDuration).toBe(4);
    expect(editor.voTakePaths).toEqual(["/v/a.wav", "/v/c.wav", "/v/b.wav"]);
  });

  it("leave the list alone for an unknown id; remove and clear take clips away", () => {
    const { editor } = openEditor();
    editor.addVoClip(clip("a", 1, 1));
    editor.addVoClip(clip("b", 2, 1));
    const before = editor.voClips;
    editor.updateVoClip("nope", { start: 9 });
    editor.moveVoClip("nope", 9);
    editor.removeVoClip("nope");
    expect(editor.voClips).toBe(before);
    editor.removeVoClip("a");
    expect(editor.voClips.map((c) => c.id)).toEqual(["b"]);
    editor.clearVoClips();
    expect([editor.voClips, editor.voDuration]).toEqual([[], 0]);
    editor.setVoRecording(true);
    expect(editor.isVoRecording).toBe(true);
  });
});

describe("the voice-over mix", () => {
  it("renders once, 150 ms after a burst of edits, the last edit's clips over the output length", async () => {
    const editor = await opened();
    // Ten edits within 100 ms.
    for (let i = 0; i < 10; i++) {
      if (i > 0) await vi.advanceTimersByTimeAsync(10);
      editor.addVoClip(clip(`t${i}`, i, 0.5));
    }
    await vi.advanceTimersByTimeAsync(149);
    expect(flattens).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(flattens).toHaveLength(1);
    expect(flattens[0]!.args).toMatchObject({ outDuration: 12, outputPath: "/v/a_vo_mix.wav" });
    expect(idsOf(flattens[0])).toEqual(editor.voClips.map((c) => c.id));
    expect([editor.voMixPath, editor.voMixVersion]).toEqual([null, 0]);
    flattens[0]!.reply.resolve(null);
    await settle();
    expect([editor.voMixPath, editor.voMixVersion]).toEqual(["/v/a_vo_mix.wav", 1]);
  });

  it("runs one render at a time: one asked for meanwhile renders the newest state after it, and the older result is dropped", async () => {
    const editor = await opened();
    editor.addVoClip(clip("first", 0, 1));
    await vi.advanceTimersByTimeAsync(150);
    editor.addVoClip(clip("second", 2, 1));
    await vi.advanceTimersByTimeAsync(150);
    editor.addVoClip(clip("third", 4, 1));
    await vi.advanceTimersByTimeAsync(150);
    // Two FFmpeg runs never write one file at once.
    expect(flattens).toHaveLength(1);
    flattens[0]!.reply.resolve(null);
    await settle();
    expect(editor.voMixVersion).toBe(0);
    expect(flattens).toHaveLength(2);
    expect(idsOf(flattens[1])).toEqual(["first", "second", "third"]);
    flattens[1]!.reply.resolve(null);
    await settle();
    expect([editor.voMixPath, editor.voMixVersion, flattens.length]).toEqual([
      "/v/a_vo_mix.wav",
      1,
      2,
    ]);
  });

  it("waits, for the export, until the newest render is in: refreshVoMix and whenMixesIdle", async () => {
    const editor = await opened();
    editor.addVoClip(clip("first", 0, 1));
    await vi.advanceTimersByTimeAsync(150);
    editor.addVoClip(clip("second", 2, 1));
    let refreshed = false;
    let idle = false;
    void editor.refreshVoMix().then(() => (refreshed = true));
    void editor.whenMixesIdle().then(() => (idle = true));
    flattens[0]!.reply.resolve(null);
    await settle();
    expect([refreshed, idle]).toEqual([false, false]);
    flattens[1]!.reply.resolve(null);
    await settle();
    expect([refreshed, idle, editor.voMixVersion]).toEqual([true, true, 1]);
    expect(idsOf(flattens[1])).toEqual(["first", "second"]);
  });

  it.each([
    { what: "closed", next: (editor: Awaited<ReturnType<typeof opened>>) => editor.closeSession() },
    {
      what: "replaced by another",
      next: (editor: Awaited<ReturnType<typeof opened>>) => editor.loadSession(B.record),
    },
  ])("drops the result of a session that was $what while it rendered", async ({ next }) => {
    const editor = await opened();
    editor.addVoClip(clip("a1", 0, 1));
    await vi.advanceTimersByTimeAsync(150);
    await next(editor);
    flattens[0]!.reply.resolve(null);
    await vi.advanceTimersByTimeAsync(1000);
    expect([editor.voMixPath, editor.voMixVersion]).toEqual([null, 0]);
    expect(flattens).toHaveLength(1);
  });

  it("keeps the last good mix when a render fails, and logs why", async () => {
    const editor = await opened();
    editor.addVoClip(clip("a1", 0, 1));
    await vi.advanceTimersByTimeAsync(150);
    flattens[0]!.reply.resolve(null);
    editor.moveVoClip("a1", 3);
    await vi.advanceTimersByTimeAsync(150);
    flattens[1]!.reply.reject("FFmpeg failed to flatten voice-over: boom");
    await settle();
    expect([editor.voMixPath, editor.voMixVersion]).toEqual(["/v/a_vo_mix.wav", 1]);
    expect(errors).toContain(
      "[VoiceOver] flatten failed: FFmpeg failed to flatten voice-over: boom",
    );
  });

  it("has no mix once the last clip is gone, and renders nothing for an edit of no length", async () => {
    const editor = await opened();
    editor.addVoClip(clip("a1", 0, 1));
    await vi.advanceTimersByTimeAsync(150);
    flattens[0]!.reply.resolve(null);
    await settle();
    editor.clearVoClips();
    await vi.advanceTimersByTimeAsync(150);
    expect([editor.voMixPath, flattens.length]).toEqual([null, 1]);
    editor.editList = [];
    editor.videoInfo = { ...editor.videoInfo!, duration: 0 };
    editor.addVoClip(clip("a2", 0, 1));
    await vi.advanceTimersByTimeAsync(150);
    expect(flattens).toHaveLength(1);
  });
});

describe("the card mix", () => {
  it("renders the clips the cards' sounds make to the card mix, and again when a card changes", async () => {
    const editor = await opened();
    editor.cards = [newCard({ id: "c1", audioPath: "/m/s.mp3" })];
    editor.editList = [{ kind: "card", cardId: "c1", duration: 3 }, ...editor.editList];
    await vi.advanceTimersByTimeAsync(150);
    expect(flattens).toHaveLength(1);
    expect(flattens[0]!.args).toMatchObject({
      outDuration: 15,
      outputPath: "/v/a_card_mix.wav",
      clips: [{ id: "cardaud_c1", path: "/m/s.mp3", start: 0, duration: 3, crossIn: 0.4 }],
    });
    flattens[0]!.reply.resolve(null);
    await settle();
    expect([editor.cardMixPath, editor.cardMixVersion, editor.voMixVersion]).toEqual([
      "/v/a_card_mix.wav",
      1,
      0,
    ]);
    editor.updateCard("c1", { audioGain: 0.5 });
    await vi.advanceTimersByTimeAsync(150);
    flattens[1]!.reply.reject("no such file");
    await settle();
    expect(errors).toContain("[Cards] audio flatten failed: no such file");
    expect(editor.cardMixVersion).toBe(1);
    // A title changes no sound: nothing to render again.
    editor.updateCard("c1", { title: "Hi" });
    await vi.advanceTimersByTimeAsync(150);
    expect(flattens).toHaveLength(2);
  });
});
