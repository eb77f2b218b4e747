// What a card needs to know of a background video before it plays it: its length (for the
// loop) and whether it has a sound to mix. Read by Mediabunny from the media server, which
// serves ranges, so only the container's index is fetched. Mediabunny loads with the first
// probe: it is half of the UI's code, and start-up does not need it.
import type { Input } from "mediabunny";
import { convertMediaSrc } from "../../shell/asset";

export interface VideoProbe {
  duration: number;
  hasAudio: boolean;
}

/** Never fails: a file that cannot be read is 0 s long and silent. */
export async function probeBackgroundVideo(path: string): Promise<VideoProbe> {
  let input: Input;
  try {
    const { ALL_FORMATS, Input, UrlSource } = await import("mediabunny");
    input = new Input({ source: new UrlSource(convertMediaSrc(path)), formats: ALL_FORMATS });
  } catch {
    return { duration: 0, hasAudio: false };
  }
  try {
    const [duration, audio] = await Promise.all([
      input.computeDuration().then(
        (d) => (Number.isFinite(d) ? Math.max(0, d) : 0),
        () => 0,
      ),
      input.getPrimaryAudioTrack().then(
        (track) => track !== null,
        () => false,
      ),
    ]);
    return { duration, hasAudio: audio };
  } finally {
    input.dispose();
  }
}
