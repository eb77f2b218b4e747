import { describe, expect, it } from "vitest";
import { previewVolume, syncOnPlay, syncOnTimeChange, type PlayerState } from "./playerSync";

const at = (fields: Partial<PlayerState>): PlayerState => ({
  warped: true,
  editorPlaying: true,
  frozen: false,
  playerPlaying: true,
  playerTime: 10,
  target: 10,
  ...fields,
});

describe("a row's player on a playhead change", () => {
  it.each<[string, Partial<PlayerState>, ReturnType<typeof syncOnTimeChange>]>([
    ["paused editor: seeks", { editorPlaying: false, playerPlaying: false }, "seek"],
    ["warped, 0.29 s off: left alone", { playerTime: 10.29 }, null],
    ["warped, 0.31 s off: re-sought", { playerTime: 10.31 }, "seek"],
    ["warped, in a freeze: paused", { frozen: true }, "pause"],
    [
      "warped, in a freeze, already paused: left alone",
      { frozen: true, playerPlaying: false },
      null,
    ],
    ["warped, after a freeze: sought and started", { playerPlaying: false }, "seek-and-play"],
    ["plain, 0.49 s off: left alone", { warped: false, playerTime: 9.51 }, null],
    ["plain, 0.51 s off: re-sought", { warped: false, playerTime: 9.49 }, "seek"],
    ["plain, a freeze means nothing to it", { warped: false, frozen: true }, null],
  ])("%s", (_, fields, action) => {
    expect(syncOnTimeChange(at(fields))).toBe(action);
  });
});

describe("a row's player when the editor starts", () => {
  it.each<[string, Partial<PlayerState>, ReturnType<typeof syncOnPlay>]>([
    ["warped: plays", {}, "seek-and-play"],
    ["warped, in a card: only seeks", { frozen: true }, "seek"],
    ["music before its end: plays", { warped: false, target: 29.9 }, "seek-and-play"],
    ["music past its end: waits", { warped: false, target: 30 }, null],
  ])("%s", (_, fields, action) => {
    expect(syncOnPlay(at({ playerPlaying: false, ...fields }), 30)).toBe(action);
  });
});

describe("the preview volume", () => {
  const base = {
    muted: false,
    voRecording: false,
    playable: true,
    musicMuted: false,
    musicVolume: 0.4,
  };
  it.each([
    ["the row's own volume", { volume: 0.7 }, 0.7],
    ["150 % plays at full level", { volume: 1.5 }, 1],
    ["muted", { volume: 0.7, muted: true }, 0],
    ["a voice-over recording silences every row", { volume: 0.7, voRecording: true }, 0],
    ["music takes the music volume", {}, 0.4],
    ["music muted in the store", { musicMuted: true }, 0],
    ["a row that is not played", { playable: false }, 1],
  ])("%s", (_, fields, level) => {
    expect(previewVolume({ ...base, ...fields })).toBe(level);
  });
});
