// The project operations and flows of the editor store against a core made of a map of files.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPinia, setActivePinia } from "pinia";
import { useVideoEditorStore } from "../videoEditor";
import { useProjectFile } from "../project/useProjectFile";
import { useNotificationStore } from "../../notifications/notification";
import { installBridge, type FakeBridge } from "../../testing/fakeBridge";
import { deferred, type Deferred } from "../../testing/deferred";
import { newCard } from "../model/cardRecords";
import { AUTO_CONSOLIDATE_MS } from "./project";

interface Core {
  bridge: FakeBridge;
  files: Map<string, string>;
  dialogs: { save: (string | null)[]; message: string[] };
  /** Each copy_file waits for the test to settle it when set. */
  heldCopies: Deferred<void>[] | null;
  log: string[];
}

const RECORDING = {
  videoPath: "/rec/screen.mp4",
  audioSystemPath: "/rec/sys.wav",
  audioMicPath: "",
  trackingPath: "/rec/screen.json",
  webcamPath: "/rec/cam.mp4",
  fps: 30,
};

const dirOf = (p: string) => p.slice(0, p.lastIndexOf("/"));
const nameOf = (p: string) => p.slice(p.lastIndexOf("/") + 1);

function fakeCore(): Core {
  const core: Core = {
    files: new Map([
      ["/rec/screen.mp4", "video"],
      ["/rec/sys.wav", "sys"],
      ["/rec/screen.json", "{}"],
      ["/rec/cam.mp4", "cam"],
      ["/m/song.mp3", "song"],
      ["/i/bg.png", "bg"],
    ]),
    dialogs: { save: [], message: [] },
    heldCopies: null,
    log: [],
    bridge: undefined as unknown as FakeBridge,
  };
  const f = core.files;
  const isDir = (p: string) => [...f.keys()].some((k) => k.startsWith(p + "/"));
  const path = (args: Record<string, unknown>) => String(args.path);
  core.bridge = installBridge("main", {
    "plugin:log|log": (args) => void core.log.push(String(args.message)),
    "plugin:fs|exists": (args) => f.has(path(args)) || isDir(path(args)),
    "plugin:fs|read_file": (args) => {
      const text = f.get(path(args));
      if (text === undefined) throw `No such file: ${path(args)}`;
      // "bytes:" and hex digits stand for a file that is not text.
      if (text.startsWith("bytes:"))
        return Uint8Array.from(text.slice(6).match(/../g)!, (h) => parseInt(h, 16));
      return new TextEncoder().encode(text);
    },
    "plugin:fs|read_dir": (args) =>
      [...f.keys()]
        .filter((k) => dirOf(k) === path(args))
        .map((k) => ({ name: nameOf(k), isFile: true, isDirectory: false, isSymlink: false })),
    "plugin:fs|copy_file": async (args) => {
      const held = core.heldCopies ? deferred<void>() : null;
      if (held) core.heldCopies!.push(held);
      await held?.promise;
      f.set(String(args.toPath), f.get(String(args.fromPath))!);
      return null;
    },
    "plugin:dialog|save": () => core.dialogs.save.shift() ?? null,
    "plugin:dialog|message": () => core.dialogs.message.shift() ?? "Cancel",
    get_video_info: (args) => {
      if (!f.has(path(args))) throw `Video file not found: ${path(args)}`;
      return { duration: 10, width: 640, height: 480, fps: 30 };
    },
    get_video_thumbnails: () => [],
    read_tracking_data: () => ({ events: [] }),
    flatten_voiceover: () => null,
    save_project: (args) => {
      const dir = String(args.dir);
      const copied: string[] = [];
      const missing: string[] = [];
      for (const [name, source] of Object.entries(args.media as Record<string, string>)) {
        if (!f.has(source)) missing.push(name);
        else if (source !== `${dir}/${name}`) {
          f.set(`${dir}/${name}`, f.get(source)!);
          copied.push(name);
        }
      }
      f.set(`${dir}/${String(args.manifestName)}`, String(args.projectJson));
      return { copied, missing };
    },
    prune_project_assets: () => [],
  });
  return core;
}

let core: Core;

beforeEach(() => {
  localStorage.clear();
  setActivePinia(createPinia());
  core = fakeCore();
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  // Closing the session empties the voice-over clips, so no mix render a test's take started
  // reaches for the core once this file's page is gone.
  useVideoEditorStore().destroy();
  core.bridge.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const callsOf = (cmd: string) => core.bridge.calls.filter((c) => c.cmd === cmd);

/** The store with the recording open, a music track and a card image outside any project. */
async function editedStore() {
  const store = useVideoEditorStore();
  await store.loadSession(RECORDING);
  store.setMusicTrack("/m/song.mp3");
  store.cards = [newCard({ id: "card one", bgType: "image", bgImagePath: "/i/bg.png" })];
  return store;
}

function pathsInMemory(store: ReturnType<typeof useVideoEditorStore>): string[] {
  const s = store.session!;
  return [
    s.videoPath,
    s.audioSystemPath ?? "",
    s.trackingPath ?? "",
    s.webcamPath ?? "",
    store.musicTrackPath ?? "",
    ...store.cards.map((c) => c.bgImagePath ?? ""),
    ...store.voClips.map((c) => c.path),
  ].filter((p) => p !== "");
}

describe("save as and reopen", () => {
  it("saves into a folder named after the project, moves every path there and reopens the same edit", async () => {
    const store = await editedStore();
    const { saveAsFlow } = useProjectFile();
    core.dialogs.save.push("/x/Demo.lqp");
    expect(await saveAsFlow()).toBe(true);

    expect(store.projectDir).toBe("/x/Demo");
    expect(store.projectName).toBe("Demo");
    expect(pathsInMemory(store).every((p) => dirOf(p) === "/x/Demo")).toBe(true);
    expect(store.cards[0]!.bgImagePath).toBe("/x/Demo/card_cardone_bg.png");
    expect(store.hasUnsavedChanges()).toBe(false);
    expect(store.recentProjects).toEqual([{ path: "/x/Demo/Demo.lqp", name: "Demo" }]);
    const manifest = JSON.parse(core.files.get("/x/Demo/Demo.lqp")!) as {
      media: unknown;
      edit: { cards: { bgImagePath: string }[] };
    };
    expect(manifest.media).toEqual({
      video: "video.mp4",
      audioSystem: "audio_sys.wav",
      audioMic: null,
      tracking: "tracking.json",
      music: "music.mp3",
      webcam: "webcam.mp4",
    });
    expect(manifest.edit.cards[0]!.bgImagePath).toBe("card_cardone_bg.png");

    // A second save copies nothing: every source is its own target now.
    await store.saveProject("/x/Demo", "Demo.lqp", "Demo");
    expect(callsOf("save_project")[1]!.args.media).toEqual(
      Object.fromEntries(
        [
          "video.mp4",
          "audio_sys.wav",
          "tracking.json",
          "webcam.mp4",
          "music.mp3",
          "card_cardone_bg.png",
        ].map((n) => [n, `/x/Demo/${n}`]),
      ),
    );

    const saved = JSON.stringify([
      store.session,
      store.cards,
      store.musicTrackPath,
      store.editList,
    ]);
    store.closeSession();
    await store.openProject("/x/Demo/Demo.lqp");
    const { zoomSettings: _z, ...reopened } = store.session!;
    const { zoomSettings: _s, ...before } = JSON.parse(saved)[0] as Record<string, unknown>;
    expect(reopened).toEqual(before);
    expect(JSON.stringify([store.cards, store.musicTrackPath, store.editList])).toBe(
      JSON.stringify((JSON.parse(saved) as unknown[]).slice(1)),
    );
    expect(store.hasUnsavedChanges()).toBe(false);
    expect(store.projectName).toBe("Demo");
  });

  it("leaves a file the core could not copy where it was, and says so", async () => {
    const store = await editedStore();
    core.files.delete("/rec/cam.mp4");
    const { saveTo } = useProjectFile();
    expect(await saveTo("/x/P", "P.lqp", "P")).toBe(true);
    expect(store.session!.webcamPath).toBe("/rec/cam.mp4");
    expect(store.session!.videoPath).toBe("/x/P/video.mp4");
    const texts = useNotificationStore().notifications.map((n) => n.message);
    expect(texts).toEqual([
      "Project saved",
      "These files were missing and are not in the project: webcam.mp4",
    ]);
  });

  it.each<[string, [string, string][]]>([
    [
      "the user's own video and music",
      [
        ["/x/Demo/video.mp4", "mine"],
        ["/x/Demo/music.mp3", "mine"],
      ],
    ],
    ["another program's manifest", [["/x/Demo/Demo.lqp", '{"app":"Other"}']]],
    ["only notes", [["/x/Demo/notes.txt", "n"]]],
  ])("never saves into a folder holding %s: it asks for another name", async (_, present) => {
    await editedStore();
    for (const [p, text] of present) core.files.set(p, text);
    const before = new Map(core.files);
    core.dialogs.save.push("/x/Demo/Demo.lqp", "/x/Other.lqp");
    const { saveAsFlow } = useProjectFile();
    expect(await saveAsFlow()).toBe(true);
    expect(callsOf("plugin:dialog|message")[0]!.args.message).toBe(
      "The folder “/x/Demo” already holds other files. Choose another name for the project.",
    );
    expect(callsOf("save_project").map((c) => c.args.dir)).toEqual(["/x/Other"]);
    for (const [p, text] of before)
      if (p.startsWith("/x/Demo/")) expect(core.files.get(p)).toBe(text);
  });

  it("saves again into its own project folder through save as", async () => {
    await editedStore();
    const { saveAsFlow } = useProjectFile();
    core.dialogs.save.push("/x/Demo.lqp", "/x/Demo/Demo.lqp");
    expect(await saveAsFlow()).toBe(true);
    expect(await saveAsFlow()).toBe(true);
    expect(callsOf("save_project").map((c) => c.args.dir)).toEqual(["/x/Demo", "/x/Demo"]);
    expect(callsOf("plugin:dialog|message")).toEqual([]);
  });
});

describe("openProject", () => {
  const manifest = (media: Record<string, unknown>, extra: Record<string, unknown> = {}) =>
    JSON.stringify({
      app: "Lumaquill",
      projectVersion: 6,
      media: { video: "video.mp4", ...media },
      ...extra,
    });

  it("drops a file named outside its folder and logs the rejection", async () => {
    core.files.set("/p/Demo/video.mp4", "v");
    core.files.set(
      "/p/Demo/Demo.lqp",
      manifest(
        { music: "../song.mp3" },
        { edit: { cards: [{ id: "c", logoPath: "/etc/passwd" }] } },
      ),
    );
    const store = useVideoEditorStore();
    await store.openProject("/p/Demo/Demo.lqp");
    expect(store.session!.videoPath).toBe("/p/Demo/video.mp4");
    expect(store.musicTrackPath).toBeNull();
    expect(store.cards[0]!.logoPath).toBe("");
    expect(core.log).toContain("[Project] rejected non-local asset name: ../song.mp3");
    expect(core.log).toContain("[Project] rejected non-local asset name: /etc/passwd");
  });

  it.each([
    ["Demo.lqp", { name: "Named" }, "Named"],
    ["Demo.lqp", { name: "" }, "Demo"],
    ["Demo.LQP", {}, "Demo"],
    ["project.json", {}, "Folder"],
  ])("names the project from %s and %j: %s", async (file, extra, name) => {
    core.files.set("/p/Folder/video.mp4", "v");
    core.files.set(`/p/Folder/${file}`, manifest({}, extra));
    const store = useVideoEditorStore();
    await store.openProject(`/p/Folder/${file}`);
    expect(store.projectName).toBe(name);
    expect(store.recentProjects[0]).toEqual({ path: `/p/Folder/${file}`, name });
  });

  const deep = (n: number) => "[".repeat(n) + "]".repeat(n);
  const many = (n: number, item: unknown) => `[${Array(n).fill(JSON.stringify(item)).join(",")}]`;
  const overlay = { type: "text", start: 0, end: 1 };
  const withEdit = (edit: string, zoom = "null") =>
    `{"app":"Lumaquill","media":{"video":"video.mp4"},"zoomSettings":${zoom},"edit":${edit}}`;
  it.each([
    ["nested 100,000 deep", withEdit(`{"overlays":${deep(100_000)}}`), "nests more than 64 levels"],
    [
      "of 17 MB",
      withEdit(`{"pad":"${"x".repeat(17 << 20)}"}`),
      "it is 17.0 MB; an edit may have at most 16.0 MB",
    ],
    ["with NaN", withEdit('{"webcamOffset":NaN}'), "That file is not a Lumaquill project."],
    [
      "with 1e308 as a bare word",
      '{"app":"Lumaquill",1e308}',
      "That file is not a Lumaquill project.",
    ],
    ["not UTF-8", "bytes:7b22ff227d", "That file is not a Lumaquill project."],
    [
      "whose video is a number",
      '{"app":"Lumaquill","media":{"video":5}}',
      "That file is not a Lumaquill project.",
    ],
    [
      "of 100,000 overlays",
      withEdit(`{"overlays":${many(100_000, overlay)}}`),
      "it holds 100000 overlays; an edit may have at most 2000",
    ],
    [
      "of 100,001 segments",
      withEdit(`{"editList":${many(100_001, { kind: "play", start: 0, end: 1 })}}`),
      "100001 timeline segments",
    ],
    ["of 501 cards", withEdit(`{"cards":${many(501, { id: "c" })}}`), "501 cards"],
    [
      "of 1,001 voice-over clips",
      withEdit(`{"voClips":${many(1001, { path: "vo.wav", duration: 1 })}}`),
      "1001 voice-over clips",
    ],
    [
      "of 100,000 zoom keyframes",
      withEdit("{}", `{"keyframes":${many(100_000, {})}}`),
      "100000 keyframes",
    ],
    [
      "of 2 overlays of 6,000 keyframes",
      withEdit(`{"overlays":${many(2, { ...overlay, keyframes: Array(6000).fill({}) })}}`),
      "12000 keyframes",
    ],
  ])("refuses a project %s with a clear error and keeps the open edit", async (_, text, error) => {
    const store = await editedStore();
    const edit = () => JSON.stringify([store.editList, store.overlays, store.cards, store.voClips]);
    const before = edit();
    core.files.set("/p/Demo/video.mp4", "v");
    core.files.set("/p/Demo/Demo.lqp", text);
    const probes = callsOf("get_video_info").length;
    await expect(store.openProject("/p/Demo/Demo.lqp")).rejects.toThrow(error);
    expect([store.session!.videoPath, store.projectDir]).toEqual(["/rec/screen.mp4", null]);
    expect(edit()).toBe(before);
    expect(callsOf("get_video_info")).toHaveLength(probes);
  });

  it("opens a project whose numbers are beyond a double, without them", async () => {
    core.files.set("/p/Demo/video.mp4", "v");
    core.files.set(
      "/p/Demo/Demo.lqp",
      withEdit('{"editList":[{"kind":"play","start":0,"end":1e309}],"webcamOffset":-1e309}'),
    );
    const store = useVideoEditorStore();
    await store.openProject("/p/Demo/Demo.lqp");
    expect([store.editList, store.webcamOffset]).toEqual([
      [{ kind: "play", start: 0, end: 10 }],
      0,
    ]);
  });

  it.each(["/home/u/Videos/wedding.mp4", "../video.mp4"])(
    "refuses a video named outside its folder, naming it, and keeps the open edit: %s",
    async (video) => {
      const store = await editedStore();
      core.files.set("/p/Demo/Demo.lqp", manifest({ video }));
      await expect(store.openProject("/p/Demo/Demo.lqp")).rejects.toThrow(
        `The project's video is not a file of its folder: ${video}`,
      );
      expect(store.session!.videoPath).toBe("/rec/screen.mp4");
      expect(callsOf("get_video_info").map((c) => c.args.path)).toEqual(["/rec/screen.mp4"]);
    },
  );

  it("keeps the open edit when the file is no project", async () => {
    const store = await editedStore();
    core.files.set("/p/x.lqp", JSON.stringify({ app: "Lumaquill", media: {} }));
    await expect(store.openProject("/p/x.lqp")).rejects.toThrow(
      "That file is not a Lumaquill project.",
    );
    expect(store.session!.videoPath).toBe("/rec/screen.mp4");
  });
});

describe("consolidation", () => {
  it("keeps a voice-over take recorded into the project folder", async () => {
    const store = await editedStore();
    await store.saveProject("/x/Demo", "Demo.lqp", "Demo");
    // The take lands beside the project's video, so it is in the folder already.
    core.files.set("/x/Demo/vo_1700000000000.wav", "take");
    store.addVoClip({ path: "/x/Demo/vo_1700000000000.wav", start: 1, duration: 2, inPoint: 0 });

    const result = await store.consolidateAssets({ prune: true });
    expect(result.copied).toBe(0);
    const keep = callsOf("prune_project_assets")[0]!.args.keep as string[];
    expect(keep).toContain("vo_1700000000000.wav");
    expect(keep).toEqual(expect.arrayContaining(["video.mp4", "audio_sys.wav", "music.mp3"]));
    const saved = JSON.parse(core.files.get("/x/Demo/Demo.lqp")!) as {
      edit: { voClips: { path: string }[] };
    };
    expect(saved.edit.voClips.map((c) => c.path)).toEqual(["vo_1700000000000.wav"]);
  });

  it("copies a new music file into the project 300 ms after the change", async () => {
    const store = await editedStore();
    await store.saveProject("/x/Demo", "Demo.lqp", "Demo");
    vi.useFakeTimers();
    core.files.set("/m/other.ogg", "other");
    store.setMusicTrack("/m/other.ogg");
    await vi.advanceTimersByTimeAsync(AUTO_CONSOLIDATE_MS - 50);
    expect(callsOf("plugin:fs|copy_file")).toEqual([]);
    await vi.advanceTimersByTimeAsync(100);
    await vi.waitFor(() => expect(store.musicTrackPath).toBe("/x/Demo/music.ogg"));
    expect(core.files.get("/x/Demo/music.ogg")).toBe("other");
  });

  it("lets a save wait until the running consolidation has written its copy", async () => {
    const store = await editedStore();
    await store.saveProject("/x/Demo", "Demo.lqp", "Demo");
    core.heldCopies = [];
    core.files.set("/m/other.ogg", "other");
    store.setMusicTrack("/m/other.ogg");
    const consolidating = store.consolidateAssets();
    const saving = store.saveProject("/x/Demo", "Demo.lqp", "Demo");
    // A second request during the run returns at once and asks for one more run.
    expect(await store.consolidateAssets()).toEqual({ copied: 0, removed: [] });
    await vi.waitFor(() => expect(core.heldCopies).toHaveLength(1));
    // A turn of the event loop: a save not held by the queue would have reached the core.
    await new Promise((r) => setTimeout(r, 0));
    expect(callsOf("save_project")).toHaveLength(1);
    core.heldCopies[0]!.resolve();
    expect(await consolidating).toEqual({ copied: 1, removed: [] });
    await saving;
    expect(callsOf("save_project")).toHaveLength(2);
    expect((callsOf("save_project")[1]!.args.media as Record<string, string>)["music.ogg"]).toBe(
      "/x/Demo/music.ogg",
    );
  });
});

describe("confirmLeaveUnsaved", () => {
  it("goes on without a question when nothing changed", async () => {
    await editedStore();
    const store = useVideoEditorStore();
    store.markSaved();
    expect(await useProjectFile().confirmLeaveUnsaved()).toBe(true);
    expect(callsOf("plugin:dialog|message")).toEqual([]);
  });

  it.each<[string, (string | null)[], boolean, number]>([
    ["Cancel", [], false, 0],
    ["Don't save", [], true, 0],
    ["Save", [null], false, 0],
    ["Save", ["/x/Demo.lqp"], true, 1],
  ])("answers %s (save dialog %j): %s", async (answer, saveDialog, goOn, saves) => {
    const store = await editedStore();
    store.markSaved();
    store.setMusicVolume(0.5);
    core.dialogs.message.push(answer);
    core.dialogs.save.push(...saveDialog);
    expect(await useProjectFile().confirmLeaveUnsaved()).toBe(goOn);
    expect(callsOf("save_project")).toHaveLength(saves);
    const box = callsOf("plugin:dialog|message")[0]!.args;
    expect(box).toMatchObject({
      title: "Unsaved changes",
      kind: "warning",
      message: 'Save your changes to "this recording" first? Otherwise your edits will be lost.',
      buttons: { yes: "Save", no: "Don't save", cancel: "Cancel" },
    });
  });
});
