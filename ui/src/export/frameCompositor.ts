// One exported frame, drawn from the decoded picture and what the export saw when it started:
// back to front the background, the shadow, the zoomed video, the overlays, the webcam
// pictures, the cursor, the keystroke chips and the card. Overlays, the video and the cursor
// follow the zoom; webcam pictures, chips and cards keep the unzoomed rectangle.
import type { useEditorStore } from "../screenshot-editor/store";
import { loadImage } from "../drawing/canvas";
import {
  bgVideoTime,
  cardAtTimeline,
  drawCard,
  fadeFactor,
  type CardDrawable,
  type CardRecord,
  type EditSegment,
  type OverlayRecord,
} from "../video-editor/model";
import type { SlicesView } from "../video-editor/videoEditor";
import type { MotionEngine } from "../video-editor/motion/useMotionEngine";
import { DEAD_ZONE_FALLOFF } from "../video-editor/motion/exportMotion";
import { fittedVideoRect, zoomedRect, type FrameRect, type VideoSize } from "./frameGeometry";
import { createBackdrop } from "./frameBackdrop";
import { drawClippedVideo, type FrameContext, type Picture } from "./framedVideo";
import { createZoomSpring, type ZoomPlan } from "./zoomSpring";
import { drawExportOverlays, drawWebcamPip, type OverlayScratch } from "./exportOverlays";
import {
  drawCursorAndKeys,
  KEY_CHIP_FONT_FAMILY,
  type CursorAndKeys,
  type KeyChipSettings,
} from "./cursorAndKeys";

type FrameStyle = ReturnType<ReturnType<typeof useEditorStore>["frameStyle"]>;

/** The frame style as the export uses it: the spread and the inset shadow are not drawn. */
export type ExportFrameStyle = Omit<
  FrameStyle,
  "shadowSpread" | "shadowInset" | "backgroundImage" | "shaderParams"
> & { shaderParams: FrameStyle["shaderParams"] | null };

/** The motion engine's part that a frame reads, after the cursor is brought to its time. */
export type CompositorMotion = Pick<MotionEngine, "updateCursorPositionAtTime"> & CursorAndKeys;

/** What an export draws every frame from, taken when it starts. */
export interface CompositorSnapshot {
  style: ExportFrameStyle;
  /** The custom background, decoded; null without one or when it failed to load. */
  backgroundImage: CanvasImageSource | null;
  /** The recording's size; null when unknown (the video fills the box inside the padding). */
  video: VideoSize | null;
  zoom: ZoomPlan;
  overlays: readonly OverlayRecord[];
  cards: readonly CardRecord[];
  editList: readonly EditSegment[];
  webcamOffset: number;
  keys: KeyChipSettings;
  /** Read live: its cursor follows each frame's source time. */
  motion: CompositorMotion;
}

/** What an edited frame needs beside its picture; the export decodes these for it. */
export interface EditedFrameExtras {
  /** The webcam file's frame at `webcamTime`; absent or null when none was found. */
  webcam?: Picture | null;
  /** The card background video's frame at the time `cardVideoAt` asked for. */
  cardVideo?: { path: string; picture: CardDrawable } | null;
  /** The cards' pictures and logos, by path, loaded before the first frame. */
  cardImages?: ReadonlyMap<string, CardDrawable>;
}

export interface FrameCompositor {
  /** A frame of the edit at output time `outputTime`, showing source time `sourceTime`. */
  drawEditedFrame(
    ctx: FrameContext,
    picture: Picture,
    outputTime: number,
    sourceTime: number,
    extras?: EditedFrameExtras,
  ): void;
  /** Whether the edited road draws webcam pictures (it then decodes the webcam file). */
  readonly drawsWebcam: boolean;
  /** The webcam file's time for a frame's source time. */
  webcamTime(sourceTime: number): number;
  /** The card background video frame an output time shows, when a card with one is there. */
  cardVideoAt(outputTime: number): { path: string; time: number } | null;
  /** The zoomed rectangle of the video at an output time; steps the zoom spring. */
  exportFrameRect(W: number, H: number, outputTime: number): FrameRect;
  /**
   * Steps the cursor and the zoom as an edited frame at these times does, drawing nothing: a
   * part made on its own passes the frames before it, so that its first frame is the one the
   * whole export would draw there.
   */
  passFrame(outputTime: number, sourceTime: number): void;
  /** Forgets the webcam and card video pictures, which their decoders close after an attempt. */
  forgetPictures(): void;
  /** Forgets the painted background and releases the shader's one WebGL context. */
  forget(): void;
}

export function createFrameCompositor(snapshot: CompositorSnapshot): FrameCompositor {
  const { style, motion } = snapshot;
  const spring = createZoomSpring(snapshot.zoom);
  const scratch: OverlayScratch = {};
  const backdrop = createBackdrop(style, snapshot.backgroundImage);
  let webcam: Picture | null = null;
  let cardVideo: { path: string; picture: CardDrawable } | null = null;
  const webcams = snapshot.overlays.filter((o) => o.type === "webcam");

  const fitted = (W: number, H: number) => fittedVideoRect(W, H, style.padding, snapshot.video);

  function exportFrameRect(W: number, H: number, t: number): FrameRect {
    const rect = fitted(W, H);
    if (!snapshot.zoom.enabled) return rect;
    return zoomedRect(rect, spring.smoothedZoomAt(t, motion.cursorX.value, motion.cursorY.value));
  }

  function drawFramedVideo(ctx: FrameContext, picture: Picture, R: FrameRect, t: number): void {
    backdrop.draw(ctx, R, t);
    drawClippedVideo(ctx, picture, R, style.borderRadius);
  }

  function drawCardAt(ctx: FrameContext, F: FrameRect, T: number, extras: EditedFrameExtras) {
    const found = cardAtTimeline(snapshot.editList, T);
    const card = found && snapshot.cards.find((c) => c.id === found.seg.cardId);
    if (!found || !card) return;
    if (extras.cardVideo && card.bgType === "video" && extras.cardVideo.path === card.bgVideoPath)
      cardVideo = extras.cardVideo;
    const alpha = fadeFactor(found.local, found.seg.duration, card.fadeIn, card.fadeOut);
    drawCard(ctx, F, card, alpha, {
      get: (path) =>
        cardVideo?.path === path ? cardVideo.picture : (extras.cardImages?.get(path) ?? null),
    });
  }

  return {
    drawsWebcam: webcams.length > 0,

    drawEditedFrame(ctx, picture, T, S, extras = {}) {
      motion.updateCursorPositionAtTime(S);
      const { width: W, height: H } = ctx.canvas;
      const R = exportFrameRect(W, H, T);
      drawFramedVideo(ctx, picture, R, T);
      const F = fitted(W, H);
      drawExportOverlays(ctx, R, T, snapshot.overlays, scratch);
      if (extras.webcam) webcam = extras.webcam;
      if (webcam) for (const overlay of webcams) drawWebcamPip(ctx, F, overlay, webcam, T);
      drawCursorAndKeys(ctx, W, H, motion, snapshot.keys, R);
      drawCardAt(ctx, F, T, extras);
    },

    webcamTime: (S) => Math.max(0, S + snapshot.webcamOffset),

    cardVideoAt(T) {
      const found = cardAtTimeline(snapshot.editList, T);
      const card = found && snapshot.cards.find((c) => c.id === found.seg.cardId);
      if (!found || !card || card.bgType !== "video" || !card.bgVideoPath) return null;
      return { path: card.bgVideoPath, time: Math.max(0, bgVideoTime(card, found.local)) };
    },

    exportFrameRect,

    passFrame(T, S) {
      motion.updateCursorPositionAtTime(S);
      // The spring follows the cursor, not the frame's size.
      exportFrameRect(1, 1, T);
    },

    forgetPictures() {
      webcam = null;
      cardVideo = null;
    },

    forget() {
      backdrop.forget();
      this.forgetPictures();
    },
  };
}

type VideoEditorStore = SlicesView<"session" | "edits" | "overlays" | "mix" | "motion">;
type EditorStore = ReturnType<typeof useEditorStore>;

/** Where a snapshot is read from: the two stores and the motion engine. */
export interface SnapshotSources {
  editor: VideoEditorStore;
  frame: EditorStore;
  motion: MotionEngine;
}

// The store's lists may hold reactive proxies, which structured cloning refuses; the records
// are plain JSON data.
const copied = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

async function decodedBackground(url: string | null): Promise<CanvasImageSource | null> {
  if (!url) return null;
  try {
    return await loadImage(url);
  } catch {
    console.warn("[Export] Failed to load background image");
    return null;
  }
}

/** The chips' font, loaded from the UI's own files before the first frame needs it. */
async function loadChipFont(): Promise<void> {
  try {
    await document.fonts.load(`bold 16px ${KEY_CHIP_FONT_FAMILY}`);
  } catch {
    /* the next family of the list draws */
  }
}

/** The frame style, the edit and the motion settings as they stand at the export's start. */
export async function takeCompositorSnapshot({
  editor,
  frame,
  motion,
}: SnapshotSources): Promise<CompositorSnapshot> {
  const current = frame.frameStyle();
  const { shadowSpread: _spread, shadowInset: _inset, backgroundImage, ...style } = current;
  const [image] = await Promise.all([decodedBackground(backgroundImage), loadChipFont()]);
  const info = editor.videoInfo;
  return {
    style: { ...style, shaderParams: style.shaderParams ? copied(style.shaderParams) : null },
    backgroundImage: image,
    video:
      info && info.width > 0 && info.height > 0 ? { width: info.width, height: info.height } : null,
    zoom: {
      enabled: motion.zoomEnabled.value,
      keyframes: copied(motion.zoomKeyframes.value).sort((a, b) => a.time - b.time),
      deadZone: { radius: motion.deadZoneRadius.value, falloff: DEAD_ZONE_FALLOFF },
      followStrength: motion.cursorFollowStrength.value,
    },
    overlays: copied(editor.overlays),
    cards: copied(editor.cards),
    editList: copied(editor.editList),
    webcamOffset: editor.webcamOffset,
    keys: {
      color: editor.keyOverlayColor,
      size: editor.keyOverlaySize,
      position: editor.keyOverlayPosition,
    },
    motion,
  };
}
