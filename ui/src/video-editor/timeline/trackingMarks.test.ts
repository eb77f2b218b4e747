import { describe, expect, it } from "vitest";
import type { EditSegment } from "../model/editList";
import { markEvents, markNear, markText, placeMarks, type MarkEvent } from "./trackingMarks";

const click = (ms: number, button?: string) => ({
  type: "click",
  timestamp: ms,
  pressed: true,
  ...(button ? { button } : {}),
});
const key = (ms: number, k: string, modifiers?: string[]) => ({
  type: "key",
  timestamp: ms,
  key: k,
  pressed: true,
  ...(modifiers ? { modifiers } : {}),
});

describe("markText", () => {
  it.each<[unknown, string]>([
    [click(0), "Click (Left)"],
    [click(0, "Right"), "Click (Right)"],
    [key(0, "a", ["Control", "Shift"]), "Key: Ctrl+Shift+A"],
    [key(0, "s", ["Meta"]), "Key: Win+S"],
    [key(0, "Space"), "Key: Space"],
    [key(0, " ", ["Alt"]), "Key: Alt+Space"],
    [key(0, "Enter"), "Key: ENTER"],
  ])("%j reads %s", (event, text) => expect(markText(event as MarkEvent)).toBe(text));
});

describe("marks", () => {
  // 2..4 s of the recording is cut away.
  const list: EditSegment[] = [
    { kind: "play", start: 0, end: 2 },
    { kind: "play", start: 4, end: 10 },
  ];
  const events = [
    { type: "move", timestamp: 500, x: 1, y: 1 },
    click(1000),
    { type: "click", timestamp: 1100, pressed: false },
    key(3000, "x"),
    key(5000, "b"),
    { type: "key", timestamp: 5050, key: "b", pressed: false },
    click(5040, "Middle"),
    { type: "scroll", timestamp: 6000 },
    "not an event",
  ];
  const marks = placeMarks(markEvents(events), list);
  const axis = { viewW: 1000, pxPerSec: 100, scrollSec: 0, fullExtent: 10, trimHead: 0 };

  it("are the pressed clicks and keys on the output axis, less those cut away", () => {
    expect(marks.map((m) => [m.event.type, m.time])).toEqual([
      ["click", 1],
      ["key", 3],
      ["click", 3.04],
    ]);
  });

  it("the tooltip names the first mark within 6 px, near the marks' line only", () => {
    // The key at 300 px and the click at 304 px: both within 6 px of 302, the first one wins.
    expect(markNear(marks, axis, 302, 68)?.mark.event.type).toBe("key");
    expect(markNear(marks, axis, 309, 68)?.mark.event.button).toBe("Middle");
    expect(markNear(marks, axis, 310.1, 68)).toBeNull();
    expect(markNear(marks, axis, 100, 57)?.x).toBe(100);
    expect(markNear(marks, axis, 100, 79)?.x).toBe(100);
    expect(markNear(marks, axis, 100, 56.9)).toBeNull();
    expect(markNear(marks, axis, 100, 79.1)).toBeNull();
  });
});
