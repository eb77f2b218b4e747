// A 2-D context that draws nothing and records each drawing call with the state it was made
// in (fill, stroke, font, alignment, alpha, clip) and the path it fills or strokes, so a test
// can read a drawing's layout as numbers. Text measures 9 px a character.

export interface DrawCall extends State {
  op: string;
  args: unknown[];
  /** The path's steps since the last beginPath, for a fill or a stroke. */
  path: PathStep[];
}

export interface PathStep {
  op: string;
  args: number[];
}

export const CHARACTER_WIDTH = 9;

export interface RecordedGradient {
  kind: "linear";
  coords: number[];
  stops: [number, string][];
}

interface State {
  fillStyle: unknown;
  strokeStyle: unknown;
  lineWidth: number;
  font: string;
  textAlign: string;
  textBaseline: string;
  globalAlpha: number;
  /** The clip rectangles in force, innermost last. */
  clips: number[][];
}

const DRAWING = ["fillRect", "drawImage", "fillText", "strokeRect", "clearRect", "stroke", "fill"];
const PATH = ["moveTo", "lineTo", "quadraticCurveTo", "arcTo", "arc", "ellipse", "closePath"];
// State that no test reads yet.
const IGNORED = ["translate", "scale", "rotate", "setTransform"];

export function recordingContext() {
  const calls: DrawCall[] = [];
  const stack: State[] = [];
  let pendingRect: number[] | null = null;
  let path: PathStep[] = [];
  let state: State = {
    fillStyle: "#000000",
    strokeStyle: "#000000",
    lineWidth: 1,
    font: "10px sans-serif",
    textAlign: "start",
    textBaseline: "alphabetic",
    globalAlpha: 1,
    clips: [],
  };
  const record = (op: string, args: unknown[]) =>
    calls.push({ op, args, ...state, clips: [...state.clips], path: [...path] });

  const ctx: Record<string, unknown> = {
    save: () => stack.push({ ...state, clips: [...state.clips] }),
    restore: () => {
      state = stack.pop() ?? state;
    },
    beginPath: () => {
      pendingRect = null;
      path = [];
    },
    rect: (...r: number[]) => {
      pendingRect = r;
      path.push({ op: "rect", args: r });
    },
    measureText: (text: string) => ({ width: CHARACTER_WIDTH * text.length }),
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
  for (const op of PATH) ctx[op] = (...args: number[]) => path.push({ op, args });
  for (const op of IGNORED) ctx[op] = () => {};
  const kept = [
    "fillStyle",
    "strokeStyle",
    "lineWidth",
    "font",
    "textAlign",
    "textBaseline",
    "globalAlpha",
  ] as const;
  for (const key of kept) {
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

/** The box around every point a path names (corner control points included). */
export function boundsOf(path: PathStep[]) {
  const xs: number[] = [];
  const ys: number[] = [];
  for (const { op, args } of path) {
    const points =
      op === "rect" ? [args[0]!, args[1]!, args[0]! + args[2]!, args[1]! + args[3]!] : args;
    for (let i = 0; i + 1 < points.length; i += 2) {
      xs.push(points[i]!);
      ys.push(points[i + 1]!);
    }
  }
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return { x, y, w: Math.max(...xs) - x, h: Math.max(...ys) - y };
}
