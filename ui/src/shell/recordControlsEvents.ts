// The two events between the recording controls pill and the main window, which holds the
// recording state.

/** Sent by the pill: "sync" once it listens, "toggle-pause" per click, "stop" once. */
export const RECORD_CONTROLS_ACTION = "record-controls-action";
/** Sent by the main window whenever one of the values changes, and in reply to "sync". */
export const RECORD_CONTROLS_STATE = "record-controls-state";

export type RecordControlsAction = "sync" | "toggle-pause" | "stop";

export interface RecordControlsActionPayload {
  action: RecordControlsAction;
}

export interface RecordControlsState {
  /** Whole seconds of recording time. */
  duration: number;
  paused: boolean;
  recording: boolean;
}
