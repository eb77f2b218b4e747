import { afterEach, describe, expect, it } from "vitest";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import { convertFileSrc, convertMediaSrc } from "./asset";

let bridge: FakeBridge | null = null;
afterEach(() => bridge?.remove());

// A backslash is a character of a file's name here, not a separator to be turned into "/".
describe("the addresses of local files", () => {
  it.each(["/home/u/a\\b/rec.mp4", "/home/u/rec\\.mp4", "/home/u/plain/rec.mp4"])(
    "%s is addressed by its own name",
    (path) => {
      bridge = installBridge("main");
      expect(decodeURIComponent(convertFileSrc(path).replace("asset://localhost/", ""))).toBe(path);
      expect(
        decodeURIComponent(convertMediaSrc(path).replace("http://127.0.0.1:1/media/", "")),
      ).toBe(path);
    },
  );
});
