/** The payload of `video-session-ready`: a finished recording's files; "" marks an absent file. */
export interface RecordingSession {
  videoPath: string;
  audioSystemPath: string;
  audioMicPath: string;
  trackingPath: string;
  webcamPath: string;
  fps: number;
  /** Frames the encoder had no room for; the recording is shorter or stutters by as many. */
  droppedFrames?: number;
  /** The frames of the recording's time, those dropped among them. */
  frames?: number;
}
