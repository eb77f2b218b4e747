// Renders a list of clips into one WAV through the core, for the preview and the export. One
// render of a mix runs at a time: a request made while one runs is served by one more render
// of the state as it is then, so no older state's file ever lands after a newer one, and a
// result is installed only when no newer request came meanwhile and its session is still open.
import { flattenVoiceover, type VoClipData } from "../shell/commands";
import { errorText, logDebug, logError } from "./editorLog";

export interface MixSource {
  /** For the log lines: "voice-over mix", "card mix". */
  what: string;
  /** The failure's log prefix, followed by the error. */
  failure: string;
  clips: () => readonly VoClipData[];
  outDuration: () => number;
  /** The mix file, or null while no session video is open. */
  outputPath: () => string | null;
  /** The open session's token, null when none is open. */
  token: () => number | null;
  forSession: (token: number, what: string, apply: () => void) => void;
  /** A finished render's file, or null when there are no clips. */
  install: (path: string | null) => void;
}

export interface MixRender {
  /** Renders the current state; settles once no render of this mix runs any more. */
  refresh(): Promise<void>;
  /** Settles once no render of this mix runs: the file on disk is then the newest state's. */
  idle(): Promise<void>;
}

export function createMixRender(source: MixSource): MixRender {
  let requested = 0;
  let running: Promise<void> | null = null;

  async function renderOnce(request: number): Promise<void> {
    const clips = source.clips().map((clip) => ({ ...clip }));
    if (clips.length === 0) {
      source.install(null);
      return;
    }
    const token = source.token();
    const path = source.outputPath();
    const outDuration = source.outDuration();
    if (token === null || path === null || !(outDuration > 0)) return;
    try {
      await flattenVoiceover(clips, outDuration, path);
    } catch (error) {
      source.forSession(token, `${source.what} failure`, () =>
        logError(`${source.failure} ${errorText(error)}`),
      );
      return;
    }
    if (request !== requested) {
      logDebug(`[VideoEditor] dropped the ${source.what} of an older state`);
      return;
    }
    source.forSession(token, source.what, () => source.install(path));
  }

  async function serve(): Promise<void> {
    try {
      for (;;) {
        const request = requested;
        await renderOnce(request);
        if (request === requested) return;
      }
    } finally {
      running = null;
    }
  }

  const idle = () => running ?? Promise.resolve();

  function refresh(): Promise<void> {
    requested++;
    running ??= serve();
    return idle();
  }

  return { refresh, idle };
}
