import { afterEach, describe, expect, it } from "vitest";
import { coreBudget, currentWindowLabel, usableCores } from "./metadata";

type Bridge = NonNullable<Window["__LQ_BRIDGE__"]>;

afterEach(() => {
  delete window.__LQ_BRIDGE__;
});

describe("currentWindowLabel", () => {
  it("reads the label the shell injected", () => {
    window.__LQ_BRIDGE__ = {
      metadata: {
        window: { label: "region_overlay" },
        webview: { label: "region_overlay_wv", windowLabel: "region_overlay" },
      },
    } as unknown as Bridge;
    expect(currentWindowLabel()).toBe("region_overlay");
  });

  it.each<[string, unknown]>([
    ["no bridge", undefined],
    ["bridge without metadata", {}],
    ["metadata without window", { metadata: {} }],
    ["window without label", { metadata: { window: {} } }],
    ["empty label", { metadata: { window: { label: "" } } }],
    ["non-string label", { metadata: { window: { label: 7 } } }],
  ])("falls back to main with %s", (_, bridge) => {
    window.__LQ_BRIDGE__ = bridge as Bridge;
    expect(currentWindowLabel()).toBe("main");
  });
});

describe("coreBudget", () => {
  // Under `taskset -c 0,1` on 16 CPUs the browser says 8 (WebKit's cap) and the shell 2.
  it.each<[string, unknown, unknown, number]>([
    ["a narrower affinity than the browser counts", 8, 2, 2],
    ["a browser capped below the program's CPUs", 8, 16, 8],
    ["one CPU", 8, 1, 1],
    ["no shell figure (a plain browser, the unit tests)", 8, undefined, 8],
    ["no browser count", undefined, 3, 3],
    ["neither", undefined, undefined, 2],
    ["a browser count of 0", 0, undefined, 2],
    ["a shell figure of 0", 8, 0, 8],
    ["a negative shell figure", 8, -1, 8],
    ["a fractional shell figure", 8, 2.5, 8],
    ["a shell figure that is not a number", 8, "2", 8],
    ["a shell figure of NaN", 8, Number.NaN, 8],
    ["an infinite shell figure", 8, Number.POSITIVE_INFINITY, 8],
  ])("%s", (_, hardware, shell, budget) => {
    expect(coreBudget(hardware, shell)).toBe(budget);
  });

  it("reads the figure the shell injected, and the browser's alone without a bridge", () => {
    window.__LQ_BRIDGE__ = {
      metadata: { window: { label: "main" }, webview: { label: "main", windowLabel: "main" } },
    } as unknown as Bridge;
    const browser = coreBudget(navigator.hardwareConcurrency, undefined);
    expect(usableCores()).toBe(browser);
    window.__LQ_BRIDGE__.metadata.cores = 1;
    expect(usableCores()).toBe(1);
    delete window.__LQ_BRIDGE__;
    expect(usableCores()).toBe(browser);
  });
});
