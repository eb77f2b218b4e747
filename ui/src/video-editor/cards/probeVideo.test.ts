import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { installBridge, type FakeBridge } from "../../testing/fakeBridge";
import { probeBackgroundVideo } from "./probeVideo";

// Two small files made by FFmpeg: 2 s of picture with a sound track, and 3 s without one.
let folder: string;
const files = new Map<string, Buffer>();

beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), "lq-probe-"));
  const make = (name: string, args: string[]) => {
    const path = join(folder, name);
    execFileSync("ffmpeg", ["-v", "error", "-y", ...args, path]);
    files.set(path, readFileSync(path));
    return path;
  };
  make("sound.mp4", [
    ...["-f", "lavfi", "-i", "color=c=red:s=64x48:r=10:d=2"],
    ...["-f", "lavfi", "-i", "sine=frequency=440:duration=2"],
    ...["-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"],
  ]);
  make("silent.webm", ["-f", "lavfi", "-i", "color=c=blue:s=64x48:r=10:d=3", "-c:v", "libvpx"]);
  // FFmpeg's start-up is slow on a loaded machine.
}, 60000);
afterAll(() => rmSync(folder, { recursive: true, force: true }));

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installBridge("main");
  // The media server: a file's bytes by its URL, in the ranges asked for.
  vi.stubGlobal("fetch", async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input instanceof Request ? input.url : input);
    const path = decodeURIComponent(url.replace("http://127.0.0.1:1/media/", ""));
    const bytes = files.get(path);
    if (!bytes) return new Response("not found", { status: 404 });
    const range = /bytes=(\d+)-(\d*)/.exec(new Headers(init?.headers).get("Range") ?? "");
    if (!range) return new Response(new Uint8Array(bytes), { status: 200 });
    const from = Number(range[1]);
    const to = Math.min(bytes.length - 1, range[2] ? Number(range[2]) : bytes.length - 1);
    return new Response(new Uint8Array(bytes.subarray(from, to + 1)), {
      status: 206,
      headers: {
        "Content-Range": `bytes ${from}-${to}/${bytes.length}`,
        "Content-Length": String(to - from + 1),
      },
    });
  });
});
afterEach(() => {
  bridge.remove();
  vi.unstubAllGlobals();
});

describe("probeBackgroundVideo", () => {
  it.each([
    { name: "sound.mp4", duration: 2, hasAudio: true },
    { name: "silent.webm", duration: 3, hasAudio: false },
  ])("reads $name: $duration s, sound $hasAudio", async ({ name, duration, hasAudio }) => {
    const probe = await probeBackgroundVideo(join(folder, name));
    expect(probe.duration).toBeGreaterThan(duration - 0.15);
    expect(probe.duration).toBeLessThan(duration + 0.15);
    expect(probe.hasAudio).toBe(hasAudio);
  });

  it("answers 0 s and no sound for a file it cannot read", async () => {
    expect(await probeBackgroundVideo(join(folder, "missing.mp4"))).toEqual({
      duration: 0,
      hasAudio: false,
    });
  });
});
