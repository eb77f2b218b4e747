import { describe, expect, it } from "vitest";
import { createPinia, setActivePinia } from "pinia";
import { useVideoEditorStore } from "../videoEditor";
import { overlay } from "../testing/editorFixture";
import {
  dragPatch,
  pointerDelta,
  visualScale,
  writeGeometry,
  type DragMode,
  type GeometryPatch,
} from "./overlayDrag";
import type { OverlayRecord } from "../model/overlayRecords";

const box = { x: 0.3, y: 0.3, w: 0.4, h: 0.3 };

const close = (patch: GeometryPatch, expected: GeometryPatch) => {
  expect(Object.keys(patch).sort()).toEqual(Object.keys(expected).sort());
  for (const [key, value] of Object.entries(expected)) {
    expect(patch[key as keyof GeometryPatch], key).toBeCloseTo(value, 9);
  }
};

describe("dragPatch", () => {
  it.each<[string, OverlayRecord["type"], DragMode, number, number, GeometryPatch]>([
    ["a body moves", "rect", "move", 0.1, -0.1, { x: 0.4, y: 0.2, w: 0.4, h: 0.3 }],
    [
      "a body past the right and bottom stays inside",
      "blur",
      "move",
      2,
      2,
      { x: 0.6, y: 0.7, w: 0.4, h: 0.3 },
    ],
    [
      "a body past the left and top stays inside",
      "webcam",
      "move",
      -2,
      -2,
      { x: 0, y: 0, w: 0.4, h: 0.3 },
    ],
    ["text keeps only its corner inside", "text", "move", 2, -2, { x: 1, y: 0, w: 0.4, h: 0.3 }],
    ["se grows", "rect", "se", 0.1, 0.2, { x: 0.3, y: 0.3, w: 0.5, h: 0.5 }],
    [
      "se past the opposite corner stops at the smallest side",
      "rect",
      "se",
      -1,
      -1,
      { x: 0.3, y: 0.3, w: 0.03, h: 0.03 },
    ],
    [
      "nw past the opposite corner stops at the smallest side",
      "rect",
      "nw",
      0.6,
      0.6,
      { x: 0.9, y: 0.9, w: 0.03, h: 0.03 },
    ],
    [
      "nw far past the corner keeps the box in the frame",
      "rect",
      "nw",
      5,
      5,
      { x: 0.97, y: 0.97, w: 0.03, h: 0.03 },
    ],
    [
      "nw past the frame's corner cuts at the edge",
      "rect",
      "nw",
      -0.5,
      -0.5,
      { x: 0, y: 0, w: 0.9, h: 0.8 },
    ],
    ["ne", "blur", "ne", 0.1, -0.1, { x: 0.3, y: 0.2, w: 0.5, h: 0.4 }],
    ["sw", "blur", "sw", -0.1, 0.1, { x: 0.2, y: 0.3, w: 0.5, h: 0.4 }],
    [
      "se out of the frame is cut to its edge",
      "rect",
      "se",
      1,
      1,
      { x: 0.3, y: 0.3, w: 0.7, h: 0.7 },
    ],
  ])("%s", (_name, type, mode, dx, dy, expected) => {
    close(dragPatch(type, mode, box, dx, dy), expected);
  });

  // An arrow from (0.2, 0.5) to (0.6, 0.3): pointing up and to the right.
  const arrow = { x: 0.2, y: 0.5, w: 0.4, h: -0.2 };
  it.each<[string, DragMode, number, number, GeometryPatch]>([
    ["its body moves whole", "move", 0.1, 0.1, { x: 0.3, y: 0.6 }],
    ["its body stops when the head reaches the right edge", "move", 1, 0, { x: 0.6, y: 0.5 }],
    ["its body stops when the tail reaches the left edge", "move", -1, 0, { x: 0, y: 0.5 }],
    ["its body stops when the head reaches the top", "move", 0, -1, { x: 0.2, y: 0.2 }],
    ["its tail moves, the head stays", "tail", -0.1, 0.1, { x: 0.1, y: 0.6, w: 0.5, h: -0.3 }],
    ["its tail stays in the frame", "tail", -1, 1, { x: 0, y: 1, w: 0.6, h: -0.7 }],
    ["its head moves, the tail stays", "head", 0.1, -0.1, { w: 0.5, h: -0.3 }],
    ["its head stays in the frame", "head", 1, -1, { w: 0.8, h: -0.5 }],
  ])("arrow: %s", (_name, mode, dx, dy, expected) => {
    close(dragPatch("arrow", mode, arrow, dx, dy), expected);
  });

  it("an arrow at an edge keeps its length and angle", () => {
    const moved = dragPatch("arrow", "move", arrow, -5, -5);
    const { x, y } = moved as { x: number; y: number };
    expect([x, y]).toEqual([0, 0.2]);
  });
});

describe("the pointer's travel", () => {
  const layer = { width: 800, height: 450 };
  // The scale the travel is divided by: 100 px of 800 is 0.125 and 45 px of 450 is 0.1 unzoomed.
  it.each<[string, OverlayRecord["type"], number, number]>([
    ["unzoomed", "rect", 1, 1],
    ["zoom 2 halves a rect's move", "rect", 2, 2],
    ["zoom 2 halves a blur's move", "blur", 2, 2],
    ["zoom 2 halves an arrow's move", "arrow", 2, 2],
    ["a webcam box follows 1:1 under zoom", "webcam", 2, 1],
    ["a zoom of 1.001 counts as none", "text", 1.001, 1],
  ])("%s", (_name, type, zoom, divisor) => {
    const { dx, dy } = pointerDelta(100, 45, layer, visualScale(type, zoom));
    expect(dx).toBeCloseTo(0.125 / divisor, 12);
    expect(dy).toBeCloseTo(0.1 / divisor, 12);
  });

  it("a layer without size moves nothing", () => {
    expect(pointerDelta(10, 10, { width: 0, height: 0 }, 1)).toEqual({ dx: 0, dy: 0 });
  });
});

describe("writeGeometry at the playhead", () => {
  const setUp = (times?: number[]) => {
    setActivePinia(createPinia());
    const editor = useVideoEditorStore();
    editor.overlays = [overlay("o1", 0, 10, times)];
    return editor;
  };
  const record = (editor: ReturnType<typeof setUp>) => editor.overlays[0]!;

  it("without keyframes the base geometry moves and no keyframe appears", () => {
    const editor = setUp();
    editor.currentTime = 2;
    writeGeometry(editor, record(editor), { x: 0.5, y: 0.1 });
    expect(record(editor)).toMatchObject({ x: 0.5, y: 0.1 });
    expect(record(editor).keyframes).toBeUndefined();
  });

  it.each<[string, number, number[], number]>([
    ["2.02 edits the keyframe at 2.00", 2.02, [0, 2], 2],
    ["2.05 makes a new keyframe at 2.05", 2.05, [0, 2, 2.05], 2.05],
  ])("%s", (_name, playhead, times, edited) => {
    const editor = setUp([0, 2]);
    const base = { x: record(editor).x, y: record(editor).y };
    editor.currentTime = playhead;
    writeGeometry(editor, record(editor), { x: 0.25, y: 0.75 });
    const keys = record(editor).keyframes!;
    expect(keys.map((k) => k.time)).toEqual(times);
    expect(keys.find((k) => k.time === edited)).toMatchObject({ x: 0.25, y: 0.75 });
    expect(keys.find((k) => k.time === 0)).toMatchObject({ x: 0, y: 0 });
    expect({ x: record(editor).x, y: record(editor).y }).toEqual(base);
  });
});
