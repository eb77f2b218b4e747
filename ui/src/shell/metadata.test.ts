import { afterEach, describe, expect, it } from "vitest";
import { currentWindowLabel } from "./metadata";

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
