// A 2-D context that draws nothing and records each drawing call with the state it was made
// in (fill, font, alignment, alpha, clip), so a test can read a drawing's layout as numbers.

export interface DrawCall extends State {
  op: string;
  args: unknown[];
}

export interface RecordedGradient {
  kind: "linear";
  coords: number[];
  stops: [number, string][];
}

interface State {
  fillStyle: unknown;
  font: string;
  textAlign: string;
  textBaseline: string;
  globalAlpha: number;
  /** The clip rectangles in force, innermost last. */
  clips: number[][];
}

const DRAWING = ["fillRect", "drawImage", "fillText", "strokeRect", "clearRect", "stroke", "fill"];

export function recordingContext() {
  const calls: DrawCall[] = [];
  const stack: State[] = [];
  let pendingRect: number[] | null = null;
  let state: State = {
    fillStyle: "#000000",
    font: "10px sans-serif",
    textAlign: "start",
    textBaseline: "alphabetic",
    globalAlpha: 1,
    clips: [],
  };
  const record = (op: string, args: unknown[]) =>
    calls.push({ op, args, ...state, clips: [...state.clips] });

  const ctx: Record<string, unknown> = {
    save: () => stack.push({ ...state, clips: [...state.clips] }),
    restore: () => {
      state = stack.pop() ?? state;
    },
    beginPath: () => (pendingRect = null),
    rect: (...r: number[]) => (pendingRect = r),
    clip: () => {
      if (pendingRect) state.clips.push(pendingRect);
    },
    createLinearGradient: (...coords: number[]): RecordedGradient & CanvasGradient => {
      const gradient = { kind: "linear" as const, coords, stops: [] as [number, string][] };
      return Object.assign(gradient, {
        addColorStop: (offset: number, color: string) => gradient.stops.push([offset, color]),
      });
    },
  };
  for (const op of DRAWING) ctx[op] = (...args: unknown[]) => record(op, args);
  for (const key of ["fillStyle", "font", "textAlign", "textBaseline", "globalAlpha"] as const) {
    Object.defineProperty(ctx, key, {
      get: () => state[key],
      set: (value: never) => {
        // As a canvas does, an alpha outside 0..1 is ignored.
        if (key === "globalAlpha" && !(value >= 0 && value <= 1)) return;
        state[key] = value;
      },
    });
  }
  return {
    ctx: ctx as unknown as CanvasRenderingContext2D,
    calls,
    /** The calls of one kind. */
    of: (op: string) => calls.filter((c) => c.op === op),
    /** Saves not yet restored. */
    depth: () => stack.length,
  };
}
