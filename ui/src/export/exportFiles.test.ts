import { describe, expect, it, vi } from "vitest";
import {
  temporaryGifVideoPath,
  temporaryVideoPath,
  withFormatExtension,
  type ExportFormat,
} from "./exportPaths";
import { diskWriter, type WriteBytes } from "./diskTarget";

describe("the temporary files beside an output", () => {
  it.each([
    ["/v/clip.mp4", "mp4", "/v/clip_temp_video_k1.mp4"],
    ["/v/clip.MP4", "mp4", "/v/clip_temp_video_k1.mp4"],
    ["/v/clip", "mp4", "/v/clip_temp_video_k1.mp4"],
    ["/v/clip.webm", "webm", "/v/clip_temp_video_k1.webm"],
    ["/v/clip.WebM", "webm", "/v/clip_temp_video_k1.webm"],
    ["/v/clip.mp4", "webm", "/v/clip.mp4_temp_video_k1.webm"],
  ] as const)("%s as %s renders to %s, never the output itself", (output, format, temporary) => {
    const path = temporaryVideoPath(output, format, "k1");
    expect(path).toBe(temporary);
    expect(path.toLowerCase()).not.toBe(output.toLowerCase());
  });

  it("differs from one export to the next", () => {
    expect(temporaryVideoPath("/v/a.mp4", "mp4", "k1")).not.toBe(
      temporaryVideoPath("/v/a.mp4", "mp4", "k2"),
    );
  });

  it.each([
    ["/v/clip.gif", "/v/clip_temp_gif.mp4"],
    ["/v/clip.GIF", "/v/clip_temp_gif.mp4"],
    ["/v/clip", "/v/clip_temp_gif.mp4"],
  ])("a GIF %s is made from %s", (output, temporary) => {
    expect(temporaryGifVideoPath(output)).toBe(temporary);
  });

  it.each([
    ["/v/clip", "mp4", "/v/clip.mp4"],
    ["/v/clip.MP4", "mp4", "/v/clip.MP4"],
    ["/v/clip.mp4", "webm", "/v/clip.mp4.webm"],
    ["/v/clip.gif", "gif", "/v/clip.gif"],
    ["/v/my.clip", "gif", "/v/my.clip.gif"],
  ] as [string, ExportFormat, string][])(
    "the chosen %s as %s is written to %s",
    (chosen, format, path) => {
      expect(withFormatExtension(chosen, format)).toBe(path);
    },
  );
});

describe("the output streamed to disk", () => {
  const chunk = (position: number, size: number) => ({
    type: "write" as const,
    position,
    data: new Uint8Array(size),
  });

  it("writes each piece in turn, replacing the file first and then appending", async () => {
    const write = vi.fn<WriteBytes>(() => Promise.resolve());
    const writer = diskWriter("/v/t.mp4", write);
    const stream = writer.writable.getWriter();
    await stream.write(chunk(0, 5));
    await stream.write(chunk(5, 3));
    await stream.close();
    expect(write.mock.calls.map((call) => [call[0], call[1].length, call[2].append])).toEqual([
      ["/v/t.mp4", 5, false],
      ["/v/t.mp4", 3, true],
    ]);
    expect(writer.written()).toBe(8);
  });

  it("refuses a write that goes back into the file", async () => {
    const writer = diskWriter("/v/t.mp4", () => Promise.resolve());
    const stream = writer.writable.getWriter();
    await stream.write(chunk(0, 5));
    await expect(stream.write(chunk(2, 1))).rejects.toThrow("wrote at 2, expected 5");
  });

  it("fails the stream when the core's write fails", async () => {
    const writer = diskWriter("/v/t.mp4", () => Promise.reject(new Error("disk full")));
    await expect(writer.writable.getWriter().write(chunk(0, 1))).rejects.toThrow("disk full");
  });
});
