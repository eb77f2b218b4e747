import { describe, expect, it } from "vitest";
import { ref } from "vue";
import {
  assetExtension,
  baseName,
  dirName,
  isInsideProject,
  isLocalAssetName,
  joinPath,
  safeIdPart,
  stripExtension,
} from "./projectPaths";
import { mediaBindings } from "./mediaBindings";
import { newCard } from "../model/cardRecords";
import { newVoClip } from "../model/voClips";
import { readRecentProjects, withRecent } from "./recentProjects";
import { saveAsTarget } from "./projectFlows";
import type { EditorSession } from "../model/sessionRecords";

describe("path texts", () => {
  it.each([
    ["/home/u/Videos/Demo/Demo.lqp", "/home/u/Videos/Demo", "Demo.lqp"],
    ["C:\\Videos\\Demo.lqp", "C:\\Videos", "Demo.lqp"],
    ["Demo.lqp", "Demo.lqp", "Demo.lqp"],
  ])("%s: folder %s, name %s", (path, dir, base) => {
    expect(dirName(path)).toBe(dir);
    expect(baseName(path)).toBe(base);
  });

  it.each([
    ["Demo.lqp", "Demo"],
    ["a.b.c", "a.b"],
    [".hidden", ".hidden"],
    ["plain", "plain"],
  ])("stripExtension(%s) is %s", (name, stem) => expect(stripExtension(name)).toBe(stem));

  it.each([
    ["/p", "a.wav", "/p/a.wav"],
    ["/p/", "a.wav", "/p/a.wav"],
    ["C:\\p", "a.wav", "C:\\p\\a.wav"],
    ["C:\\p\\", "a.wav", "C:\\p\\a.wav"],
  ])("joinPath(%s, %s) is %s", (folder, name, path) => expect(joinPath(folder, name)).toBe(path));

  it.each([
    ["/p/Demo/video.mp4", "/p/Demo", true],
    ["/P/demo/VIDEO.mp4", "/p/Demo/", true],
    ["C:\\p\\Demo\\video.mp4", "c:/p/demo", true],
    ["/p/Demo/sub/video.mp4", "/p/Demo", false],
    ["/p/Demo2/video.mp4", "/p/Demo", false],
    ["video.mp4", "/p/Demo", false],
  ])("isInsideProject(%s, %s) is %s", (path, folder, inside) =>
    expect(isInsideProject(path, folder)).toBe(inside),
  );

  it.each([
    ["video.mp4", true],
    ["x".repeat(128), true],
    ["", false],
    ["x".repeat(129), false],
    ["../song.mp3", false],
    ["a..b.mp3", false],
    ["sub/song.mp3", false],
    ["sub\\song.mp3", false],
    ["C:song.mp3", false],
    ["/etc/passwd", false],
  ])("isLocalAssetName(%s) is %s", (name, local) => expect(isLocalAssetName(name)).toBe(local));

  it.each([
    ["/m/song.FLAC", ".flac"],
    ["/m/song.mp3", ".mp3"],
    ["/m/song.abcdef", ".mp3"],
    ["/m/song", ".mp3"],
    ["/m.dir/song", ".mp3"],
    ["/m/song.mp-3", ".mp3"],
  ])("assetExtension(%s) is %s", (path, ext) => expect(assetExtension(path, ".mp3")).toBe(ext));

  it.each([
    ["card 1#x", "card1x"],
    ["#?!", "x"],
    ["a".repeat(70), "a".repeat(64)],
    ["vo_1_ab-c", "vo_1_ab-c"],
  ])("safeIdPart(%s) is %s", (id, part) => expect(safeIdPart(id)).toBe(part));
});

describe("saveAsTarget", () => {
  it.each([
    ["/home/u/Videos/Demo.lqp", "/home/u/Videos/Demo", "Demo.lqp", "Demo"],
    ["/home/u/Videos/Demo/Demo.lqp", "/home/u/Videos/Demo", "Demo.lqp", "Demo"],
    ["/home/u/Videos/Demo", "/home/u/Videos/Demo", "Demo.lqp", "Demo"],
    ["/home/u/My.Talk.lqp", "/home/u/My.Talk", "My.Talk.lqp", "My.Talk"],
    ["C:\\Videos\\Demo.lqp", "C:\\Videos\\Demo", "Demo.lqp", "Demo"],
  ])("%s saves into %s as %s", (chosen, folder, manifest, name) => {
    expect(saveAsTarget(chosen)).toEqual({ folder, manifest, name });
  });
});

describe("the recent list", () => {
  it("puts an entry at the front once and keeps ten", () => {
    let list = readRecentProjects(null);
    for (let i = 0; i < 12; i++) list = withRecent(list, `/p/${i}.lqp`, `P${i}`);
    expect(list.map((p) => p.name)).toEqual([
      "P11",
      "P10",
      "P9",
      "P8",
      "P7",
      "P6",
      "P5",
      "P4",
      "P3",
      "P2",
    ]);
    list = withRecent(list, "/p/5.lqp", "Renamed");
    expect(list).toHaveLength(10);
    expect(list[0]).toEqual({ path: "/p/5.lqp", name: "Renamed" });
    expect(list.filter((p) => p.path === "/p/5.lqp")).toHaveLength(1);
  });

  it.each<[string, string, string[]]>([
    ["not JSON", "{", []],
    ["not a list", '{"path":"/a.lqp"}', []],
    [
      "damaged entries and repeats",
      '[{"path":"/a.lqp","name":"A"},3,{"path":""},{"path":"/b.lqp"},{"path":"/a.lqp","name":"A2"},{"path":"/c.lqp","name":"C"}]',
      ["/a.lqp", "/c.lqp"],
    ],
  ])("reads a stored list that is %s", (_, stored, paths) => {
    expect(readRecentProjects(stored).map((p) => p.path)).toEqual(paths);
  });
});

describe("mediaBindings", () => {
  const session = (extra: Partial<EditorSession> = {}) =>
    ref<EditorSession | null>({
      videoPath: "/rec/screen.MKV",
      audioSystemPath: "",
      audioMicPath: "/rec/mic.wav",
      trackingPath: "/rec/t.json",
      fps: 30,
      ...extra,
    });

  it("names each file in its order, only those set", () => {
    const card = newCard({ id: "c 1", bgImagePath: "/i/bg.JPG", audioPath: "/a/x" });
    const clip = newVoClip({
      id: "vo_1_ab",
      path: "/rec/vo_1.wav",
      start: 0,
      duration: 1,
      inPoint: 0,
    });
    const list = mediaBindings(
      {
        session: session(),
        musicTrackPath: ref("/m/song.ogg"),
        cards: ref([card]),
        voClips: ref([clip]),
      },
      "/p/Demo",
    );
    expect(list.map((b) => [b.media, b.assetName])).toEqual([
      ["video", "video.mkv"],
      ["audioMic", "audio_mic.wav"],
      ["tracking", "tracking.json"],
      ["music", "music.ogg"],
      ["card", "card_c1_bg.jpg"],
      ["card", "card_c1_audio.mp3"],
      ["voClip", "vo_1_ab.wav"],
    ]);
  });

  it("numbers a made name another file already has, and keeps a take's own name in the folder", () => {
    const clip = (id: string, path: string) =>
      newVoClip({ id, path, start: 0, duration: 1, inPoint: 0 });
    const long = "vo_" + "1".repeat(61);
    const cards = ref([
      newCard({ id: "a b", logoPath: "/i/one.png" }),
      newCard({ id: "ab", logoPath: "/i/two.png" }),
      newCard({ id: "a#b", logoPath: "/i/one.png" }),
    ]);
    const voClips = ref([
      clip(long + "X", "/rec/x.wav"),
      clip(long + "Y", "/rec/y.wav"),
      clip("vo_9_take", "/p/Demo/vo_1700.wav"),
      clip("vo_1700", "/rec/elsewhere.wav"),
    ]);
    const list = mediaBindings(
      { session: ref(null), musicTrackPath: ref(null), cards, voClips },
      "/p/Demo",
    );
    expect(list.map((b) => b.assetName)).toEqual([
      "card_ab_logo.png",
      "card_ab-2_logo.png",
      // The same file as the first: one copy serves both.
      "card_ab_logo.png",
      `${long}.wav`,
      `${long}-2.wav`,
      "vo_1700.wav",
      "vo_1700-2.wav",
    ]);
  });
});
