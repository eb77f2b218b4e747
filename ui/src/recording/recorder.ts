// The web view's one gateway to the recording core: every recording command goes through
// here, and the five recording events are heard here and handed to whoever registered for them.
import * as commands from "../shell/commands";
import type { AudioInputDevice, CameraInfo, CodecOption } from "../shell/commands";
import { listen, type UnlistenFn } from "../shell/event";
import * as log from "../shell/log";

export interface VideoStatus {
  status: string;
  duration_sec: number;
}

export interface ErrorPayload {
  error: string;
  /** Set by a webcam that records on through the fault (frames of a wrong size left out). */
  continues?: boolean;
}

export interface AudioErrorPayload {
  role: "system" | "mic";
  error: string;
}

type Listener<T> = (payload: T) => void;

/** Callbacks in registration order, each at most once. */
class ListenerSet<T> {
  private readonly callbacks = new Set<Listener<T>>();

  add(callback: Listener<T>): () => void {
    this.callbacks.add(callback);
    return () => {
      this.callbacks.delete(callback);
    };
  }

  deliver(payload: T): void {
    for (const callback of [...this.callbacks]) callback(payload);
  }
}

export class VideoRecorder {
  private static instance: VideoRecorder | null = null;

  private unlistenStatus: UnlistenFn | null = null;
  private unlistenError: UnlistenFn | null = null;
  private unlistenMic: UnlistenFn | null = null;
  private unlistenAudioError: UnlistenFn | null = null;
  private unlistenWebcamError: UnlistenFn | null = null;

  private readonly statusListeners = new ListenerSet<VideoStatus>();
  private readonly errorListeners = new ListenerSet<ErrorPayload>();
  private readonly micLevelListeners = new ListenerSet<number>();
  private readonly audioErrorListeners = new ListenerSet<AudioErrorPayload>();
  private readonly webcamErrorListeners = new ListenerSet<ErrorPayload>();

  /** Resolves once the five subscriptions are in place; events before that are not heard. */
  readonly ready: Promise<void>;

  private constructor() {
    this.ready = this.initListeners().catch((error: unknown) => {
      console.error("[VideoRecorder] Failed to subscribe to the recording events:", error);
    });
  }

  static getInstance(): VideoRecorder {
    VideoRecorder.instance ??= new VideoRecorder();
    return VideoRecorder.instance;
  }

  /** Forgets the instance so the next `getInstance` makes a fresh one; for tests. */
  static resetForTests(): void {
    VideoRecorder.instance = null;
  }

  onStatusChange = (callback: Listener<VideoStatus>) => this.statusListeners.add(callback);
  onError = (callback: Listener<ErrorPayload>) => this.errorListeners.add(callback);
  onMicLevel = (callback: Listener<number>) => this.micLevelListeners.add(callback);
  onAudioError = (callback: Listener<AudioErrorPayload>) => this.audioErrorListeners.add(callback);
  onWebcamError = (callback: Listener<ErrorPayload>) => this.webcamErrorListeners.add(callback);

  async start(
    target: string,
    id?: string,
    fps = 30,
    warmup = false,
    micDevice?: string,
    enableMic = true,
    enableSys = true,
    captureCursor = true,
    webcamDevice?: string,
    enableWebcam = false,
    videoCodec?: string,
    videoOutputDir?: string,
    windowId?: number,
  ): Promise<void> {
    void log.info(`[VideoRecorder] Starting: target=${target} id=${id} fps=${fps}`);
    const options: commands.StartRecordingOptions = {
      target,
      id,
      fps,
      warmup,
      micDevice,
      enableMic,
      enableSys,
      captureCursor,
      webcamDevice,
      enableWebcam,
      videoCodec,
      videoOutputDir,
      windowId,
    };
    await commands.startRecording(definedOnly(options));
  }

  async confirm(): Promise<void> {
    void log.info("[VideoRecorder] Confirming recording start");
    await commands.confirmRecording();
  }

  async pause(): Promise<void> {
    void log.info("[VideoRecorder] Pausing");
    await commands.pauseRecording();
  }

  async resume(): Promise<void> {
    void log.info("[VideoRecorder] Resuming");
    await commands.resumeRecording();
  }

  async stop(): Promise<void> {
    void log.info("[VideoRecorder] Stopping");
    await commands.stopRecording();
  }

  async setMicMuted(muted: boolean): Promise<void> {
    void log.info(`[VideoRecorder] Set mic muted: ${muted}`);
    await commands.setMicMuted(muted);
  }

  async setSysMuted(muted: boolean): Promise<void> {
    void log.info(`[VideoRecorder] Set sys muted: ${muted}`);
    await commands.setSysMuted(muted);
  }

  getAudioDevices = (): Promise<AudioInputDevice[]> => commands.getAudioDevices();
  getWebcams = (): Promise<CameraInfo[]> => commands.getWebcams();
  getAvailableCodecs = (): Promise<CodecOption[]> => commands.getAvailableCodecs();
  startAudioPreview = (deviceName?: string): Promise<void> =>
    commands.startAudioPreview(deviceName);
  stopAudioPreview = (): Promise<void> => commands.stopAudioPreview();
  startVoiceover = (deviceName?: string): Promise<void> =>
    commands.startVoiceoverRecording(deviceName);
  /** Resolves with the take's length in seconds. */
  stopVoiceover = (outPath: string): Promise<number> => commands.stopVoiceoverRecording(outPath);

  private async initListeners(): Promise<void> {
    for (const unlisten of [
      this.unlistenStatus,
      this.unlistenError,
      this.unlistenMic,
      this.unlistenAudioError,
      this.unlistenWebcamError,
    ]) {
      unlisten?.();
    }
    this.unlistenStatus = await listen<VideoStatus>("video-status", (e) =>
      this.statusListeners.deliver(e.payload),
    );
    this.unlistenError = await listen<ErrorPayload>("video-error", (e) => {
      void log.error(`[VideoRecorder] Error: ${e.payload.error}`);
      this.errorListeners.deliver(e.payload);
    });
    this.unlistenMic = await listen<{ level: number }>("mic-level", (e) =>
      this.micLevelListeners.deliver(e.payload.level),
    );
    this.unlistenAudioError = await listen<AudioErrorPayload>("audio-error", (e) => {
      void log.error(`[VideoRecorder] Audio (${e.payload.role}) failed: ${e.payload.error}`);
      this.audioErrorListeners.deliver(e.payload);
    });
    this.unlistenWebcamError = await listen<ErrorPayload>("webcam-error", (e) => {
      void log.error(`[VideoRecorder] Webcam failed: ${e.payload.error}`);
      this.webcamErrorListeners.deliver(e.payload);
    });
  }
}

// The core reads an absent key as "not given"; a key with an undefined value must not appear.
function definedOnly<T extends object>(value: T): T {
  return Object.fromEntries(Object.entries(value).filter(([, v]) => v !== undefined)) as T;
}
