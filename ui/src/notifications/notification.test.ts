import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mount } from "@vue/test-utils";
import { createPinia, setActivePinia } from "pinia";
import { nextTick } from "vue";
import { i18n } from "../i18n";
import { accessibleName } from "../testing/accessibleName";
import { useNotificationStore } from "./notification";
import ToastContainer from "./ToastContainer.vue";

beforeEach(() => {
  setActivePinia(createPinia());
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("notification store", () => {
  it("adds an info entry that removes itself after 3 s by default", () => {
    const store = useNotificationStore();
    store.add("Saved");
    expect(store.notifications).toMatchObject([{ message: "Saved", type: "info", duration: 3000 }]);
    vi.advanceTimersByTime(2999);
    expect(store.notifications).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(store.notifications).toHaveLength(0);
  });

  it.each([0, -1])("keeps an entry with duration %i until it is closed", (duration) => {
    const store = useNotificationStore();
    store.add("Stays", "error", duration);
    vi.advanceTimersByTime(60 * 60 * 1000);
    expect(store.notifications).toHaveLength(1);
    store.remove(store.notifications[0]!.id);
    expect(store.notifications).toHaveLength(0);
  });

  it("honours each entry's own duration", () => {
    const store = useNotificationStore();
    store.add("long", "update", 15000);
    store.add("short", "success", 1000);
    store.add("default");
    vi.advanceTimersByTime(1000);
    expect(store.notifications.map((n) => n.message)).toEqual(["long", "default"]);
    vi.advanceTimersByTime(2000);
    expect(store.notifications.map((n) => n.message)).toEqual(["long"]);
    vi.advanceTimersByTime(12000);
    expect(store.notifications).toEqual([]);
  });

  it("closing early removes the entry at once and its timer later changes nothing", () => {
    const store = useNotificationStore();
    store.add("first");
    store.add("second", "info", 5000);
    const [first] = store.notifications;
    store.remove(first!.id);
    expect(store.notifications.map((n) => n.message)).toEqual(["second"]);
    vi.advanceTimersByTime(3000);
    expect(store.notifications.map((n) => n.message)).toEqual(["second"]);
  });

  it("ignores an id that is not in the list", () => {
    const store = useNotificationStore();
    store.add("kept");
    store.remove("no-such-id");
    expect(store.notifications).toHaveLength(1);
  });

  it("gives entries added in the same millisecond distinct ids", () => {
    const store = useNotificationStore();
    for (let i = 0; i < 50; i++) store.add(`n${i}`);
    expect(new Set(store.notifications.map((n) => n.id)).size).toBe(50);
  });
});

describe("ToastContainer", () => {
  function mountContainer() {
    return mount(ToastContainer, { global: { plugins: [i18n] } });
  }

  it("stacks entries in the order they were added, newest at the bottom, without a limit", async () => {
    const wrapper = mountContainer();
    const store = useNotificationStore();
    const messages = Array.from({ length: 7 }, (_, i) => `message ${i}`);
    for (const m of messages) store.add(m);
    await nextTick();
    const shown = wrapper.findAll("[data-lq-toast-message]").map((m) => m.text());
    expect(shown).toEqual(messages);
  });

  it.each<[string, string]>([
    ["success", "lucide-circle-check"],
    ["error", "lucide-circle-x"],
    ["update", "lucide-download"],
    ["info", "lucide-info"],
    ["something-else", "lucide-info"],
  ])("draws a %s entry with the %s icon", async (type, iconClass) => {
    const wrapper = mountContainer();
    useNotificationStore().add("x", type as "info");
    await nextTick();
    expect(wrapper.find("[data-lq-toast]").find("svg").classes()).toContain(iconClass);
  });

  it("shows the title and the action row; an action leaves the entry in place", async () => {
    const wrapper = mountContainer();
    const store = useNotificationStore();
    const onClick = vi.fn();
    store.add("Version 2 is available.", "update", 15000, {
      title: "Update Available",
      actions: [
        { label: "Download", onClick, primary: true },
        { label: "Later", onClick: () => {} },
      ],
    });
    store.add("no buttons", "info", 3000, { actions: [] });
    await nextTick();
    const [withActions, without] = wrapper.findAll("[data-lq-toast]");
    expect(withActions!.text()).toContain("Update Available");
    const buttons = withActions!.findAll("button:not([data-lq-toast-close])");
    expect(buttons.map((b) => b.text())).toEqual(["Download", "Later"]);
    expect(buttons[0]!.classes()).toContain("bg-white");
    await buttons[0]!.trigger("click");
    expect(onClick).toHaveBeenCalledOnce();
    expect(store.notifications).toHaveLength(2);
    expect(without!.findAll("button").length).toBe(1);
  });

  // One that goes by itself is a glance; one kept until dismissed is there to be read whole.
  it("cuts only an entry that goes by itself to two lines", async () => {
    const wrapper = mountContainer();
    const store = useNotificationStore();
    store.add("passing", "error", 3000);
    store.add("Export failed: boom\nThe rendered video is kept at /v/x.mp4", "error", 0);
    await nextTick();
    const [passing, kept] = wrapper.findAll("[data-lq-toast-message]");
    expect(passing!.classes()).toContain("line-clamp-2");
    expect(kept!.classes()).not.toContain("line-clamp-2");
    expect(kept!.classes()).toContain("whitespace-pre-line");
  });

  it("closes an entry from its close button, named unlike the window's", async () => {
    const wrapper = mountContainer();
    const store = useNotificationStore();
    store.add("stays", "info", 0);
    await nextTick();
    expect(accessibleName(wrapper.find("[data-lq-toast-close]").element)).toBe(
      "Dismiss notification",
    );
    await wrapper.find("[data-lq-toast-close]").trigger("click");
    expect(store.notifications).toEqual([]);
  });
});
