import { describe, expect, it } from "vitest";
import { mount } from "@vue/test-utils";
import { defineComponent, h } from "vue";
import AppLogo from "./AppLogo.vue";

describe("AppLogo", () => {
  it.each<[number | undefined, string]>([
    [undefined, "28"],
    [16, "16"],
    [96, "96"],
  ])("size %j renders a %spx square", (size, px) => {
    const svg = mount(AppLogo, { props: size === undefined ? {} : { size } }).find("svg");
    expect(svg.attributes("width")).toBe(px);
    expect(svg.attributes("height")).toBe(px);
    expect(svg.attributes("viewBox")).toBe("0 0 256 256");
  });

  it("gives each instance its own gradient so two logos do not share one", () => {
    const Two = defineComponent(() => () => h("div", [h(AppLogo), h(AppLogo)]));
    const wrapper = mount(Two);
    const ids = wrapper.findAll("linearGradient").map((g) => g.attributes("id"));
    const fills = wrapper.findAll("rect").map((r) => r.attributes("fill"));
    expect(new Set(ids).size).toBe(2);
    expect(fills).toEqual(ids.map((id) => `url(#${id})`));
  });
});
