import { describe, expect, it } from "vitest";
import { mount } from "@vue/test-utils";
import AppLogo from "./AppLogo.vue";
import { LOGO_DATA_URL } from "./logo";

describe("logo drawing", () => {
  const [prefix, payload] = LOGO_DATA_URL.split(",");
  const svg = new DOMParser().parseFromString(atob(payload!), "image/svg+xml").documentElement;

  it("is a base64 SVG data URL of a 256 square, labelled for assistive technology", () => {
    expect(prefix).toBe("data:image/svg+xml;base64");
    expect(svg.getAttribute("viewBox")).toBe("0 0 256 256");
    expect(svg.getAttribute("role")).toBe("img");
    expect(svg.getAttribute("aria-label")).toBe("Lumaquill");
  });

  it("draws the dial, four ticks and the bolt in white only", () => {
    const circle = svg.querySelector("circle")!;
    expect([circle.getAttribute("r"), circle.getAttribute("fill")]).toEqual(["82", "none"]);
    const ticks = [...svg.querySelectorAll("line")].map((l) =>
      ["x1", "y1", "x2", "y2"].map((a) => l.getAttribute(a)).join(","),
    );
    expect(ticks).toEqual(["128,24,128,52", "128,204,128,232", "24,128,52,128", "204,128,232,128"]);
    expect(svg.querySelector("polygon")!.getAttribute("points")).toBe(
      "139,82 103,134 126,134 117,174 155,116 132,116",
    );
    const paints = [...atob(payload!).matchAll(/(?:fill|stroke)="([^"]+)"/g)].map((m) => m[1]);
    expect(new Set(paints)).toEqual(new Set(["none", "#ffffff"]));
  });
});

describe("AppLogo", () => {
  it.each<[Record<string, unknown>, string, string, boolean]>([
    [{}, "24", "Lumaquill", false],
    [{ size: 80, alt: "Lumaquill Logo", glow: 16 }, "80", "Lumaquill Logo", true],
    [{ size: 20, glow: 0 }, "20", "Lumaquill", false],
  ])("with %j is %spx, reads %j, glow %s", (props, px, alt, glow) => {
    const wrapper = mount(AppLogo, { props });
    const img = wrapper.find("img");
    expect([img.attributes("width"), img.attributes("height")]).toEqual([px, px]);
    expect(img.attributes("alt")).toBe(alt);
    expect(img.attributes("src")).toBe(LOGO_DATA_URL);
    expect(wrapper.find("[data-lq-logo-glow]").exists()).toBe(glow);
  });

  it("lets the glow reach its given distance beyond the image", () => {
    const glow = mount(AppLogo, { props: { size: 80, glow: 16 } }).find("[data-lq-logo-glow]");
    expect((glow.element as HTMLElement).style.inset).toBe("-16px");
  });
});
