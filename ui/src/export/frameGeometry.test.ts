import { describe, expect, it } from "vitest";
import { fittedVideoRect, zoomedRect, type FrameRect } from "./frameGeometry";

const HD = { width: 1920, height: 1080 };
const rounded = (r: FrameRect) => ({
  x: Math.round(r.x * 100) / 100,
  y: Math.round(r.y * 100) / 100,
  w: Math.round(r.w * 100) / 100,
  h: Math.round(r.h * 100) / 100,
});

describe("the video's rectangle in a frame", () => {
  it.each<{
    what: string;
    W: number;
    H: number;
    p: number;
    video: typeof HD | null;
    rect: FrameRect;
  }>([
    {
      what: "1080p with padding 64: bars left and right",
      W: 1920,
      H: 1080,
      p: 64,
      video: HD,
      rect: { x: 113.78, y: 64, w: 1692.44, h: 952 },
    },
    {
      what: "a portrait video: bars left and right, full inner height",
      W: 1920,
      H: 1080,
      p: 0,
      video: { width: 1080, height: 1920 },
      rect: { x: 656.25, y: 0, w: 607.5, h: 1080 },
    },
    {
      what: "a wide video in a square frame: bars above and below",
      W: 1000,
      H: 1000,
      p: 100,
      video: HD,
      rect: { x: 100, y: 275, w: 800, h: 450 },
    },
    {
      what: "no video size: the whole inner box",
      W: 1920,
      H: 1080,
      p: 64,
      video: null,
      rect: { x: 64, y: 64, w: 1792, h: 952 },
    },
    {
      what: "padding over half the frame's height: no height, never a negative one",
      W: 320,
      H: 180,
      p: 100,
      video: HD,
      rect: { x: 100, y: 100, w: 120, h: 0 },
    },
  ])("$what", ({ W, H, p, video, rect }) =>
    expect(rounded(fittedVideoRect(W, H, p, video))).toEqual(rect),
  );

  const fitted = fittedVideoRect(1920, 1080, 64, HD);

  it.each<{
    what: string;
    zoom: { scale: number; offsetX: number; offsetY: number };
    rect: FrameRect;
  }>([
    {
      what: "scale 2 about the middle covers the padding and runs past the canvas",
      zoom: { scale: 2, offsetX: 0.5, offsetY: 0.5 },
      rect: { x: -732.44, y: -412, w: 3384.89, h: 1904 },
    },
    {
      what: "scale 2 about the top-left corner keeps that corner in place",
      zoom: { scale: 2, offsetX: 0, offsetY: 0 },
      rect: { x: 113.78, y: 64, w: 3384.89, h: 1904 },
    },
    {
      what: "scale 1.0001 leaves the rectangle",
      zoom: { scale: 1.0001, offsetX: 0.2, offsetY: 0.9 },
      rect: rounded(fitted),
    },
  ])("$what", ({ zoom, rect }) => expect(rounded(zoomedRect(fitted, zoom))).toEqual(rect));

  it("keeps the focus point on the same pixel at any scale", () => {
    const zoom = { scale: 3.5, offsetX: 0.3, offsetY: 0.8 };
    const z = zoomedRect(fitted, zoom);
    expect(z.x + zoom.offsetX * z.w).toBeCloseTo(fitted.x + zoom.offsetX * fitted.w, 9);
    expect(z.y + zoom.offsetY * z.h).toBeCloseTo(fitted.y + zoom.offsetY * fitted.h, 9);
  });
});
