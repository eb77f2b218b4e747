import { describe, expect, it } from "vitest";
import { keyChipLabels, type ActiveKey } from "./keyChips";

const at = (timestamp: number, key: string, modifiers: string[] = []): ActiveKey => ({
  key,
  modifiers,
  pressed: true,
  timestamp,
});

describe("keyChipLabels", () => {
  it.each<{ what: string; events: ActiveKey[]; labels: string[] }>([
    { what: "nothing active", events: [], labels: [] },
    { what: "Ctrl held with S", events: [at(1000, "s", ["Control"])], labels: ["Ctrl", "S"] },
    {
      what: "the key Ctrl and the modifier Control: one chip",
      events: [at(1000, "Ctrl"), at(1100, "s", ["Control"])],
      labels: ["Ctrl", "S"],
    },
    { what: "Shift with 1", events: [at(1000, "1", ["Shift"])], labels: ["Shift", "!"] },
    { what: "Shift with a letter", events: [at(1000, "a", ["Shift"])], labels: ["Shift", "A"] },
    {
      what: "Ctrl and Shift with 1",
      events: [at(1000, "Shift", ["Control"]), at(1100, "1", ["Control", "Shift"])],
      labels: ["Ctrl", "Shift", "!"],
    },
    {
      what: "modifiers in their own order, keys in the order they came",
      events: [at(1000, "b", ["Meta", "Alt"]), at(1050, "a", ["Control"]), at(1060, "b")],
      labels: ["Ctrl", "Alt", "Win", "B", "A"],
    },
    {
      what: "two events 400 ms apart: the newer",
      events: [at(1000, "a"), at(1400, "b")],
      labels: ["B"],
    },
    {
      what: "exactly 300 ms apart: the newer",
      events: [at(1000, "a"), at(1300, "b")],
      labels: ["B"],
    },
    { what: "200 ms apart: both", events: [at(1000, "a"), at(1200, "b")], labels: ["A", "B"] },
    {
      what: "out of order: by time",
      events: [at(1200, "b"), at(1000, "a", ["Control"])],
      labels: ["Ctrl", "A", "B"],
    },
    {
      what: "an unknown modifier shows nothing",
      events: [at(1000, "x", ["Hyper"])],
      labels: ["X"],
    },
    { what: "named keys stay as named", events: [at(1000, "Enter")], labels: ["Enter"] },
    { what: "one key twice: one chip", events: [at(1000, "a"), at(1100, "a")], labels: ["A"] },
    { what: "a lone Meta key is Win", events: [at(1000, "Meta")], labels: ["Win"] },
  ])("$what", ({ events, labels }) => expect(keyChipLabels(events)).toEqual(labels));
});
