// The preview's frame is the export's frame scaled to the stage: the export draws the video
// inside the padding of a frame the video's own size, so the padding, the corners and the
// shadow are lengths of that frame and shrink with it here, as a picture of the export would.

export interface PreviewFrame {
  /** Preview pixels per pixel of the exported frame. */
  scale: number;
  /** The frame's size in preview pixels. */
  width: number;
  height: number;
  /** The padding in preview pixels. */
  padding: number;
  /** The video's box inside the padding, in preview pixels. */
  videoWidth: number;
  videoHeight: number;
}

export function previewFrame(
  stage: { width: number; height: number },
  video: { width: number; height: number },
  padding: number,
): PreviewFrame | null {
  const { width: W, height: H } = video;
  if (!(W > 0 && H > 0) || !(stage.width > 0 && stage.height > 0)) return null;
  const scale = Math.min(stage.width / W, stage.height / H);
  const p = Math.max(0, padding);
  const iw = Math.max(0, W - 2 * p);
  const ih = Math.max(0, H - 2 * p);
  // The frame has the video's shape, so the video fills the inner box's narrower side.
  const fit = Math.min(iw / W, ih / H);
  return {
    scale,
    width: W * scale,
    height: H * scale,
    padding: p * scale,
    videoWidth: W * fit * scale,
    videoHeight: H * fit * scale,
  };
}
