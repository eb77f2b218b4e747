import { describe, expect, it } from "vitest";
import { ref, shallowRef } from "vue";
import { newCard } from "../video-editor/model/cardRecords";
import { createFrameCompositor, type CompositorSnapshot } from "./frameCompositor";

const motion = {
  updateCursorPositionAtTime() {},
  cursorEnabled: ref(false),
  cursorVisible: ref(false),
  cursorX: ref(0.5),
  cursorY: ref(0.5),
  cursorClicking: ref(false),
  cursorStyle: ref("default"),
  keysEnabled: ref(false),
  activeKeys: shallowRef([]),
};

function compositor(fields: Partial<CompositorSnapshot>) {
  return createFrameCompositor({
    style: {
      padding: 0,
      borderRadius: 0,
      background: "#000000",
      backgroundBlur: 0,
      shadowColor: "#000000",
      shadowBlur: 0,
      shadowOpacity: 0,
      shadowX: 0,
      shadowY: 0,
      shaderEnabled: false,
      shaderParams: null,
    },
    backgroundImage: null,
    video: null,
    zoom: {
      enabled: false,
      keyframes: [],
      deadZone: { radius: 0.15, falloff: 0.1 },
      followStrength: 0.6,
    },
    overlays: [],
    cards: [],
    editList: [],
    webcamOffset: 0,
    keys: { color: "light", size: "medium", position: "bottom-center" },
    motion,
    ...fields,
  });
}

describe("what an edited frame asks the export to decode", () => {
  // A 2 s play, then a 20 s card whose background is a video.
  const editList = [
    { kind: "play" as const, start: 0, end: 2 },
    { kind: "card" as const, cardId: "c", duration: 20 },
  ];
  const card = (fields: Parameters<typeof newCard>[0]) =>
    newCard({ id: "c", bgType: "video", bgVideoPath: "/clips/bg.mp4", ...fields });

  it.each([
    {
      what: "a 10 s video from 2 s loops every 8 s",
      fields: { bgVideoInPoint: 2, bgVideoDuration: 10 },
      T: 2 + 9,
      time: 3,
    },
    {
      what: "its first moment at the in-point",
      fields: { bgVideoInPoint: 2, bgVideoDuration: 10 },
      T: 2,
      time: 2,
    },
    {
      what: "an unprobed video runs on from the in-point",
      fields: { bgVideoInPoint: 1, bgVideoDuration: 0 },
      T: 2 + 12,
      time: 13,
    },
  ])("$what", ({ fields, T, time }) => {
    const c = compositor({ editList, cards: [card(fields)] });
    expect(c.cardVideoAt(T)).toEqual({
      path: "/clips/bg.mp4",
      time: expect.closeTo(time, 9) as number,
    });
  });

  it.each([
    { what: "before the card", cards: [card({})], T: 1 },
    { what: "a card with a picture background", cards: [card({ bgType: "image" })], T: 5 },
    { what: "a card segment without its record", cards: [], T: 5 },
  ])("nothing $what", ({ cards, T }) =>
    expect(compositor({ editList, cards }).cardVideoAt(T)).toBeNull(),
  );

  it("reads the webcam file at the source time plus the offset, never before its start", () => {
    const c = compositor({ webcamOffset: -0.5 });
    expect([c.webcamTime(3), c.webcamTime(0.2)]).toEqual([2.5, 0]);
  });
});
