import { describe, expect, it } from "vitest";
import { CONTAINER_TABLE, FORMAT_TABLE, type VideoContainer } from "./exportFormats";
import { codecAfterFormat, codecsFor, saveDialogOptions } from "./exportChoices";
import { temporaryVideoPath, withFormatExtension } from "./exportPaths";

describe("the export's format tables", () => {
  it.each(Object.keys(CONTAINER_TABLE) as VideoContainer[])(
    "the %s container's muxer writes its own format",
    (container) => {
      expect(CONTAINER_TABLE[container].muxer().fileExtension).toBe(
        FORMAT_TABLE[container].extension,
      );
      expect(temporaryVideoPath("/v/out.gif", container, "m")).toBe(
        `/v/out.gif_temp_video_m${FORMAT_TABLE[container].extension}`,
      );
    },
  );

  it.each([
    ["mp4", ["avc"], "vp8", "avc", "exported_video.mp4", "mp4"],
    ["webm", ["vp9", "vp8"], "avc", "vp9", "exported_video.webm", "webm"],
    ["gif", ["avc"], "vp8", "vp8", "exported_video.gif", "gif"],
  ] as const)(
    "%s: its codecs, the codec after a change to it and its save dialog",
    (format, codecs, before, after, path, extension) => {
      expect(codecsFor(format).map((entry) => entry.value)).toEqual(codecs);
      expect(codecAfterFormat(format, before)).toBe(after);
      const options = saveDialogOptions(format);
      expect(options.defaultPath).toBe(path);
      expect(options.filters[0]!.extensions).toEqual([extension]);
      expect(withFormatExtension("/v/clip", format)).toBe(`/v/clip.${extension}`);
    },
  );
});
