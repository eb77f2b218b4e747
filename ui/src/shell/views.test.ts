import { describe, expect, it } from "vitest";
import { viewForLabel, type ViewName } from "./views";

describe("viewForLabel", () => {
  it.each<[string, ViewName]>([
    ["record_overlay", "record_overlay"],
    ["record_controls", "record_controls"],
    ["region_overlay", "region_overlay"],
    ["capture_toolbar", "capture_toolbar"],
    ["main", "main"],
  ])("label %j shows the %s view", (label, view) => {
    expect(viewForLabel(label)).toBe(view);
  });

  it.each([
    "",
    "settings",
    "editor_1",
    "Record_Overlay",
    " region_overlay",
    "capture_toolbar ",
    "record_overlay_2",
    "record",
    // Object prototype keys must not leak through a lookup table.
    "constructor",
    "toString",
    "__proto__",
    "hasOwnProperty",
  ])("unknown label %j falls back to main", (label) => {
    expect(viewForLabel(label)).toBe("main");
  });
});
