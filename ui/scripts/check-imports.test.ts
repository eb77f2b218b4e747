import { afterEach, describe, expect, it } from "vitest";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
// @ts-expect-error: a plain script without type declarations
import { checkImports } from "./check-imports.mjs";

let root: string | undefined;
afterEach(() => {
  if (root) rmSync(root, { recursive: true, force: true });
  root = undefined;
});

/** The rule's findings as "file:line rule" over a tree of the given files. */
function check(files: Record<string, string>): string[] {
  root = mkdtempSync(join(tmpdir(), "lq-imports-"));
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  return (checkImports(root) as { file: string; line: number; rule: string }[]).map(
    ({ file, line, rule }) => `${file}:${line} ${rule}`,
  );
}

describe("the UI's folder rule", () => {
  it("holds for the UI as it stands", () => {
    expect(checkImports(join(__dirname, "../src"))).toEqual([]);
  });

  it.each<[string, Record<string, string>, string[]]>([
    [
      "a feature takes the shared folders and a sibling's store",
      {
        "capture/a.ts": [
          'import { t } from "../i18n";',
          'import { invoke } from "../shell/commands";',
          'import Bar from "../ui/BarButton.vue";',
          'import { useVideoStore } from "../recording/video";',
        ].join("\n"),
        "app/App.vue": 'import x from "../capture/a";\nimport y from "../recording/recorder";',
      },
      [],
    ],
    [
      "a feature reaches into a sibling past its store",
      { "capture/a.ts": '\nimport { VideoRecorder } from "../recording/recorder";' },
      ["capture/a.ts:2 capture/ imports recording/ only through a store (recording/video.ts)"],
    ],
    [
      "the drawing kit and the viewport sit under every feature and above no feature",
      {
        "export/a.ts":
          'import { loadImage } from "../drawing/canvas";\nimport "../viewport/viewport";',
        "drawing/b.ts": 'import { useEditorStore } from "../screenshot-editor/store";',
        "viewport/c.ts": 'import { loadImage } from "../drawing/canvas";',
      },
      [
        "drawing/b.ts:1 drawing/ imports only shell",
        "viewport/c.ts:1 viewport/ imports only shell, i18n, ui",
      ],
    ],
    [
      "the screenshot editor offers its store and its history only",
      {
        "export/a.ts": [
          'import { useEditorStore } from "../screenshot-editor/store";',
          'import { useHistoryStore } from "../screenshot-editor/history/history";',
          'import { renderScreenshot } from "../screenshot-editor/render/renderScreenshot";',
        ].join("\n"),
      },
      [
        "export/a.ts:3 export/ imports screenshot-editor/ only through a store (screenshot-editor/store.ts, screenshot-editor/history/history.ts)",
      ],
    ],
    [
      "the video editor's model imports itself, the drawing kit and types, and no framework",
      {
        "video-editor/model/a.ts": [
          'import { b } from "./b";',
          'import { loadImage } from "../../drawing/canvas";',
          'import type { EditSegment } from "../../shell/commands";',
          'export type { VideoInfo } from "../../shell/commands";',
          'import type { Ref } from "vue";',
          'import { t } from "../../i18n";',
        ].join("\n"),
        "video-editor/model/b.ts": [
          'import { ref } from "vue";',
          'import { defineStore } from "pinia";',
          'import { useVideoEditorStore } from "../videoEditor";',
          'import { invoke } from "../../shell/commands";',
          'import type { A } from "./a";',
          'import "../overlays/look.css";',
        ].join("\n"),
        "video-editor/model/b.test.ts": 'import { openEditor } from "../testing/editorFixture";',
      },
      [
        "video-editor/model/b.ts:1 video-editor/model/ imports no vue",
        "video-editor/model/b.ts:2 video-editor/model/ imports no pinia",
        "video-editor/model/b.ts:3 video-editor/model/ imports only itself, drawing, i18n and types",
        "video-editor/model/b.ts:4 video-editor/model/ imports only itself, drawing, i18n and types",
        "video-editor/model/b.ts:6 video-editor/model/ imports only itself, drawing, i18n and types",
      ],
    ],
    [
      "the store's slices have one importer, the store; siblings take the model through its entry",
      {
        "video-editor/videoEditor.ts": 'import { usePlayback } from "./store/playback";',
        "video-editor/store/mix.ts": 'import { usePlayback } from "./playback";',
        "video-editor/timeline/Strip.vue": 'import { usePlayback } from "../store/playback";',
        "video-editor/timeline/Strip.test.ts": 'import { usePlayback } from "../store/playback";',
        "export/a.ts": [
          'import { drawCard } from "../video-editor/model";',
          'import { keyChipLabels } from "../video-editor/model/keyChips";',
        ].join("\n"),
      },
      [
        "export/a.ts:2 export/ imports video-editor/ only through a store (video-editor/videoEditor.ts, video-editor/videoHistory.ts, video-editor/motion/useMotionEngine.ts, video-editor/motion/exportMotion.ts, video-editor/model/index.ts)",
        "video-editor/timeline/Strip.vue:1 only video-editor/videoEditor.ts imports video-editor/store/",
      ],
    ],
    [
      "a feature imports app, a shared folder imports a feature",
      {
        "settings/a.ts": 'import { x } from "../app/views";',
        "ui/B.vue": '<script setup lang="ts">\nimport { useVideoStore } from "../recording/video";',
      },
      [
        "settings/a.ts:1 settings/ imports only shell, i18n, ui, notifications, drawing, viewport",
        "ui/B.vue:2 ui/ imports only shell, i18n",
      ],
    ],
    [
      "two features lean on each other, even through their stores",
      {
        "recording/video.ts": 'import { useVideoEditorStore } from "../video-editor/videoEditor";',
        "video-editor/videoEditor.ts": 'import { useVideoStore } from "../recording/video";',
      },
      [
        "recording/video.ts:1 recording/ and video-editor/ import each other",
        "video-editor/videoEditor.ts:1 video-editor/ and recording/ import each other",
      ],
    ],
    [
      "dynamic, multi-line and mocked imports count, at the line naming the module",
      {
        "capture/a.ts": [
          "const m = await import(",
          '  "../recording/recorder"',
          ");",
          "import {",
          "  one,",
          '} from "../settings/shortcuts";',
        ].join("\n"),
        "notifications/b.ts": 'vi.mock("../capture/a");',
      },
      [
        "capture/a.ts:1 capture/ imports recording/ only through a store (recording/video.ts)",
        "capture/a.ts:6 capture/ imports settings/ only through a store (settings/settings.ts)",
        "notifications/b.ts:1 notifications/ imports only shell, i18n, ui",
      ],
    ],
    [
      "a test may use testing/ and fake a sibling's insides; code may not",
      {
        "capture/a.test.ts":
          'import { installBridge } from "../testing/fakeBridge";\nvi.mock("../recording/recorder");',
        "capture/a.ts": 'import { installBridge } from "../testing/fakeBridge";',
      },
      ["capture/a.ts:1 testing/ is for tests only"],
    ],
    [
      "only the client to the core calls the bridge",
      {
        "recording/a.ts": 'import { invoke } from "../shell/core";\nawait invoke("start");',
        "shell/commands.ts": 'import { invoke } from "./core";\ninvoke<string>("x");',
      },
      [
        "recording/a.ts:1 only shell/ and testing/ import shell/core",
        "recording/a.ts:2 only shell/ calls a command by name",
      ],
    ],
    [
      "a folder missing from the table, and the entry",
      {
        "gallery/a.ts": 'import { t } from "../i18n";',
        "main.ts": 'import "./styles/main.css";\nimport("./app/start");\nimport "./capture/a";',
      },
      [
        "gallery/a.ts:1 gallery/ is not in the folder table",
        "main.ts:3 the entry imports app only",
      ],
    ],
  ])("%s", (_name, files, expected) => {
    expect(check(files)).toEqual(expected);
  });
});
