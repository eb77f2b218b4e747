import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { flushPromises, mount } from "@vue/test-utils";
import { createPinia, setActivePinia } from "pinia";
import { i18n } from "../i18n";
import { useSettingsStore } from "../settings/settings";
import WelcomeScreen from "./WelcomeScreen.vue";
import { WELCOME_SHOWN_KEY } from "../settings/welcome";

// Each card in a window of its own.
const mountCard = () => {
  const pinia = createPinia();
  setActivePinia(pinia);
  return mount(WelcomeScreen, { attachTo: document.body, global: { plugins: [i18n, pinia] } });
};

beforeEach(() => localStorage.clear());
afterEach(() => {
  document.body.innerHTML = "";
  i18n.global.locale.value = "en";
});

describe("WelcomeScreen", () => {
  it("greets a first start with the product's strengths and leaves the flag as false", () => {
    const wrapper = mountCard();
    expect(localStorage.getItem(WELCOME_SHOWN_KEY)).toBe("false");
    const card = wrapper.find("[data-lq-welcome-card]");
    expect(card.find("h2").text()).toBe("Welcome to Lumaquill");
    expect(card.findAll("li").map((li) => li.find("span.block").text())).toEqual([
      "Beautiful backgrounds",
      "Annotations",
      "Privacy",
      "Fast and Native",
    ]);
    expect(card.find("img").attributes("alt")).toBe("Lumaquill Logo");
  });

  it.each<[boolean, string]>([
    [false, "Closing the window quits Lumaquill."],
    [true, "After closing, Lumaquill stays in the system tray"],
  ])("with close-to-tray %s says what closing does", async (toTray, said) => {
    const wrapper = mountCard();
    const hint = () => wrapper.find("[data-lq-welcome-close-hint]").text();
    useSettingsStore().closeToTray = toTray;
    await flushPromises();
    expect(hint()).toContain(said);
    useSettingsStore().closeToTray = !toTray;
    await flushPromises();
    expect(hint()).not.toContain(said);
  });

  it("holds the focus on its button, whatever Tab or a focus elsewhere does", async () => {
    const outside = document.createElement("button");
    document.body.append(outside);
    const wrapper = mountCard();
    await flushPromises();
    const start = wrapper.find("[data-lq-welcome-start]").element;
    expect(document.activeElement).toBe(start);
    for (const shiftKey of [false, true]) {
      await wrapper.find("[data-lq-welcome]").trigger("keydown", { key: "Tab", shiftKey });
      expect(document.activeElement).toBe(start);
    }
    outside.focus();
    expect(document.activeElement).toBe(start);

    await wrapper.find("[data-lq-welcome-start]").trigger("click");
    outside.focus();
    expect(document.activeElement).toBe(outside);
  });

  it("speaks the current language", () => {
    i18n.global.locale.value = "de";
    const wrapper = mountCard();
    expect(wrapper.find("h2").text()).toBe("Willkommen bei Lumaquill");
    expect(wrapper.find("[data-lq-welcome-start]").text()).toBe("Los geht’s");
  });

  it.each<[string, (w: ReturnType<typeof mountCard>) => Promise<void>]>([
    ["the start button", (w) => w.find("[data-lq-welcome-start]").trigger("click")],
    ["a press on the backdrop", (w) => w.find("[data-lq-welcome]").trigger("pointerdown")],
    ["Enter", (w) => w.find("[data-lq-welcome-start]").trigger("keydown", { key: "Enter" })],
    ["Escape", (w) => w.find("[data-lq-welcome-card]").trigger("keydown", { key: "Escape" })],
  ])("is dismissed for good by %s", async (_, dismiss) => {
    const wrapper = mountCard();
    await dismiss(wrapper);
    expect(localStorage.getItem(WELCOME_SHOWN_KEY)).toBe("true");
    expect(wrapper.find("[data-lq-welcome-card]").exists()).toBe(false);
    expect(mountCard().find("[data-lq-welcome]").exists()).toBe(false);
  });

  it("stays open for presses on the card and for other keys", async () => {
    const wrapper = mountCard();
    await wrapper.find("[data-lq-welcome-card] h2").trigger("pointerdown");
    await wrapper.find("[data-lq-welcome-card]").trigger("pointerdown");
    await wrapper.find("[data-lq-welcome]").trigger("keydown", { key: "a" });
    await wrapper.find("[data-lq-welcome]").trigger("keydown", { key: " " });
    expect(wrapper.find("[data-lq-welcome-card]").exists()).toBe(true);
    expect(localStorage.getItem(WELCOME_SHOWN_KEY)).toBe("false");
  });

  it.each<[string, boolean]>([
    ["true", false],
    ["false", true],
    ["TRUE", true],
    ["yes", true],
    ["1", true],
  ])("with the flag stored as %j shows the card: %s", (stored, shows) => {
    localStorage.setItem(WELCOME_SHOWN_KEY, stored);
    expect(mountCard().find("[data-lq-welcome]").exists()).toBe(shows);
  });

  it("keeps a card already decided when another window sets the flag", async () => {
    const wrapper = mountCard();
    localStorage.setItem(WELCOME_SHOWN_KEY, "true");
    window.dispatchEvent(new StorageEvent("storage", { key: WELCOME_SHOWN_KEY, newValue: "true" }));
    await wrapper.vm.$nextTick();
    expect(wrapper.find("[data-lq-welcome-card]").exists()).toBe(true);
  });
});
