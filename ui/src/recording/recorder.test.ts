import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import { VideoRecorder } from "./recorder";

let bridge: FakeBridge;

beforeEach(() => {
  VideoRecorder.resetForTests();
  bridge = installBridge("main", {
    start_recording: () => null,
    stop_recording: () => null,
    set_mic_muted: () => null,
    stop_voiceover_recording: () => 2.5,
    confirm_recording: () => {
      throw "Not recording";
    },
  });
});

afterEach(() => bridge.remove());

const logLines = () =>
  bridge.calls.filter((c) => c.cmd === "plugin:log|log").map((c) => [c.args.level, c.args.message]);

async function ready() {
  const recorder = VideoRecorder.getInstance();
  await recorder.ready;
  return recorder;
}

describe("recorder client", () => {
  it("subscribes once per web view to the five recording events, in order", async () => {
    await ready();
    expect(VideoRecorder.getInstance()).toBe(VideoRecorder.getInstance());
    const events = bridge.calls
      .filter((c) => c.cmd === "plugin:event|listen")
      .map((c) => c.args.event);
    expect(events).toEqual([
      "video-status",
      "video-error",
      "mic-level",
      "audio-error",
      "webcam-error",
    ]);
  });

  it.each([
    {
      call: (r: VideoRecorder) => r.start("screen"),
      args: {
        target: "screen",
        fps: 30,
        warmup: false,
        enableMic: true,
        enableSys: true,
        captureCursor: true,
        enableWebcam: false,
      },
      line: "[VideoRecorder] Starting: target=screen id=undefined fps=30",
    },
    {
      call: (r: VideoRecorder) =>
        r.start(
          "area",
          "0:1,2,3,4",
          60,
          true,
          "Mic",
          false,
          false,
          false,
          "Cam",
          true,
          "h264_qsv",
          "/v",
        ),
      args: {
        target: "area",
        id: "0:1,2,3,4",
        fps: 60,
        warmup: true,
        micDevice: "Mic",
        enableMic: false,
        enableSys: false,
        captureCursor: false,
        webcamDevice: "Cam",
        enableWebcam: true,
        videoCodec: "h264_qsv",
        videoOutputDir: "/v",
      },
      line: "[VideoRecorder] Starting: target=area id=0:1,2,3,4 fps=60",
    },
    { call: (r: VideoRecorder) => r.stop(), args: {}, line: "[VideoRecorder] Stopping" },
    {
      call: (r: VideoRecorder) => r.setMicMuted(true),
      args: { muted: true },
      line: "[VideoRecorder] Set mic muted: true",
    },
  ])("sends $line with exactly the given keys", async ({ call, args, line }) => {
    const recorder = await ready();
    bridge.calls.length = 0;
    await call(recorder);
    const sent = bridge.calls.filter((c) => !c.cmd.startsWith("plugin:"));
    expect(sent.map((c) => c.args)).toEqual([args]);
    expect(logLines()).toEqual([[3, line]]);
  });

  it("passes the core's answer and refusal on unchanged", async () => {
    const recorder = await ready();
    await expect(recorder.stopVoiceover("/tmp/vo.wav")).resolves.toBe(2.5);
    await expect(recorder.confirm()).rejects.toBe("Not recording");
  });

  it("delivers each event once to each callback, in registration order, until removed", async () => {
    const recorder = await ready();
    const seen: string[] = [];
    const first = (level: number) => seen.push(`first ${level}`);
    recorder.onMicLevel(first);
    const removeFirst = recorder.onMicLevel(first);
    recorder.onMicLevel((level) => seen.push(`second ${level}`));
    bridge.emit("mic-level", { level: 0.25 });
    removeFirst();
    bridge.emit("mic-level", { level: 0.5 });
    expect(seen).toEqual(["first 0.25", "second 0.25", "second 0.5"]);
  });

  it.each([
    { event: "video-error", payload: { error: "boom" }, line: "[VideoRecorder] Error: boom" },
    {
      event: "audio-error",
      payload: { role: "mic", error: "gone" },
      line: "[VideoRecorder] Audio (mic) failed: gone",
    },
    {
      event: "webcam-error",
      payload: { error: "busy" },
      line: "[VideoRecorder] Webcam failed: busy",
    },
  ])("logs $event at error level before the callbacks run", async ({ event, payload, line }) => {
    const recorder = await ready();
    const received: unknown[] = [];
    const keep = (p: unknown) => received.push([p, logLines().at(-1)]);
    recorder.onError(keep);
    recorder.onAudioError(keep);
    recorder.onWebcamError(keep);
    bridge.emit(event, payload);
    expect(received).toEqual([[payload, [5, line]]]);
  });
});
