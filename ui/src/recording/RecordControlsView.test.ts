import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { i18n } from "../i18n";
import { tooltip } from "../ui/tooltip";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import {
  RECORD_CONTROLS_ACTION,
  RECORD_CONTROLS_STATE,
  type RecordControlsState,
} from "../shell/recordControlsEvents";
import RecordControlsView from "./RecordControlsView.vue";

let bridge: FakeBridge;
let wrapper: VueWrapper | undefined;
// What the main window answers to "sync", or nothing.
let reply: RecordControlsState | null;

beforeEach(() => {
  reply = null;
  bridge = installBridge("record_controls", {
    "plugin:event|emit": (args) => {
      const payload = args.payload as { action?: string } | undefined;
      if (args.event === RECORD_CONTROLS_ACTION && payload?.action === "sync" && reply) {
        bridge.emit(RECORD_CONTROLS_STATE, reply);
      }
      return null;
    },
    "plugin:window|hide": () => null,
  });
});
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  bridge.remove();
});

async function mountPill() {
  wrapper = mount(RecordControlsView, {
    attachTo: document.body,
    global: { plugins: [i18n], directives: { tooltip } },
  });
  await flushPromises();
  return wrapper;
}

const actions = () =>
  bridge.calls
    .filter((c) => c.cmd === "plugin:event|emit" && c.args.event === RECORD_CONTROLS_ACTION)
    .map((c) => (c.args.payload as { action: string }).action);
const hides = () => bridge.calls.filter((c) => c.cmd === "plugin:window|hide");

describe("the controls pill", () => {
  it("starts at 00:00, not paused", async () => {
    const pill = await mountPill();
    expect(pill.get("[data-lq-pill-time]").text()).toBe("00:00");
    expect(pill.get("[data-lq-pill-pause]").attributes("aria-label")).toBe("Pause Recording");
  });

  it("asks for the state only once it listens, so the reply is not lost", async () => {
    reply = { duration: 75, paused: true, recording: true };
    const pill = await mountPill();
    const listen = bridge.calls.findIndex(
      (c) => c.cmd === "plugin:event|listen" && c.args.event === RECORD_CONTROLS_STATE,
    );
    const sync = bridge.calls.findIndex((c) => c.cmd === "plugin:event|emit");
    expect(listen).toBeGreaterThanOrEqual(0);
    expect(sync).toBeGreaterThan(listen);
    expect(actions()).toEqual(["sync"]);
    expect(pill.get("[data-lq-pill-time]").text()).toBe("01:15");
    expect(hides()).toEqual([]);
  });

  it("follows each state: the clock, the paused look and labels", async () => {
    const pill = await mountPill();
    const pause = pill.get("[data-lq-pill-pause]");
    bridge.emit(RECORD_CONTROLS_STATE, { duration: 3661, paused: true, recording: true });
    await flushPromises();
    expect(pill.get("[data-lq-pill-time]").text()).toBe("1:01:01");
    expect(pause.attributes("aria-label")).toBe("Resume Recording");
    expect(pause.classes()).toContain("text-yellow-400");
    expect(pill.find("[data-lq-pill] svg").classes()).not.toContain("animate-pulse");

    bridge.emit(RECORD_CONTROLS_STATE, { duration: 3662, paused: false, recording: true });
    await flushPromises();
    expect(pill.get("[data-lq-pill-time]").text()).toBe("1:01:02");
    expect(pause.attributes("aria-label")).toBe("Pause Recording");
    expect(pill.find("[data-lq-pill] svg").classes()).toContain("animate-pulse");
    expect(hides()).toEqual([]);
  });

  it("hides its window at once when a state says the recording is over", async () => {
    await mountPill();
    bridge.emit(RECORD_CONTROLS_STATE, { duration: 4, paused: false, recording: false });
    expect(hides().map((c) => c.args.label)).toEqual(["record_controls"]);
  });

  it("sends toggle-pause on every click", async () => {
    const pill = await mountPill();
    await pill.get("[data-lq-pill-pause]").trigger("click");
    await pill.get("[data-lq-pill-pause]").trigger("click");
    expect(actions()).toEqual(["sync", "toggle-pause", "toggle-pause"]);
  });

  it("sends stop once, then shows it is finishing and ignores later clicks", async () => {
    const pill = await mountPill();
    const stop = pill.get("[data-lq-pill-stop]");
    expect(stop.text()).toBe("Stop");
    expect(pill.find("[data-lq-pill-stopping]").exists()).toBe(false);

    await stop.trigger("click");
    expect(stop.attributes("disabled")).toBeDefined();
    expect(stop.classes()).toContain("disabled:opacity-60");
    expect(pill.find("[data-lq-pill-stopping]").exists()).toBe(true);
    // A click the browser lets through anyway (the button re-enabled by a test tool, say).
    (stop.element as HTMLButtonElement).disabled = false;
    await stop.trigger("click");
    await flushPromises();
    expect(actions()).toEqual(["sync", "stop"]);
  });

  it("stops listening when it goes away", async () => {
    await mountPill();
    wrapper!.unmount();
    wrapper = undefined;
    expect(bridge.calls.some((c) => c.cmd === "plugin:event|unlisten")).toBe(true);
    bridge.emit(RECORD_CONTROLS_STATE, { duration: 1, paused: false, recording: false });
    expect(hides()).toEqual([]);
  });

  it("keeps the drag regions on the pill, its status and its clock, never on the buttons", async () => {
    const pill = await mountPill();
    const dragging = pill.findAll("[data-lq-drag-region]").map((el) => el.element);
    expect(dragging).toContain(pill.get("[data-lq-pill]").element);
    expect(dragging).toContain(pill.get("[data-lq-pill-time]").element);
    expect(pill.findAll("button[data-lq-drag-region]")).toEqual([]);
  });
});
