// Puts the strip's layers together on its canvas. The thumbnail and edit layers are kept as
// bitmaps of the canvas's size and redrawn only when their key changes, and each thumbnail is
// kept cropped and scaled to the tile size, so that a drag on a long recording redraws only
// what moved; WebKitGTK's canvas is drawn in software, where every scaled image costs.
import {
  drawEditLayer,
  drawKeyframeLayer,
  drawLiveLayer,
  drawPlayheadShade,
  drawThumbnailLayer,
  STRIP_HEIGHT,
  type StripScene,
} from "./drawStrip";
import { coverCrop } from "./thumbnailTiles";
import { releaseCanvas } from "../../ui/canvases";

export type CanvasFactory = (width: number, height: number) => HTMLCanvasElement;

export const documentCanvas: CanvasFactory = (width, height) => {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
};

/** A bitmap the size of the strip's backing store, redrawn when its key changes. */
class Layer {
  private canvas: HTMLCanvasElement | null = null;
  private key: string | null = null;

  constructor(private readonly make: CanvasFactory) {}

  get(
    width: number,
    height: number,
    dpr: number,
    key: string,
    draw: (ctx: CanvasRenderingContext2D) => void,
  ) {
    let canvas = this.canvas;
    if (!canvas || canvas.width !== width || canvas.height !== height) {
      canvas = this.canvas = this.make(width, height);
      this.key = null;
    }
    if (this.key !== key) {
      const ctx = canvas.getContext("2d");
      if (!ctx) return null;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, width, height);
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      draw(ctx);
      this.key = key;
    }
    return canvas;
  }

  drop(): void {
    this.canvas = null;
    this.key = null;
  }

  release(): void {
    releaseCanvas(this.canvas);
    this.drop();
  }
}

/** The decoded thumbnails, each cropped and scaled once per tile size. */
export class TileBitmaps {
  private images: readonly (HTMLImageElement | null)[] = [];
  private size = "";
  private bitmaps: (HTMLCanvasElement | null)[] = [];

  constructor(private readonly make: CanvasFactory) {}

  /** A new list of pictures (null while one is not decoded); the scaled copies go with it. */
  setImages(images: readonly (HTMLImageElement | null)[]): void {
    this.images = images;
    this.size = "";
    this.bitmaps = [];
  }

  get count(): number {
    return this.images.length;
  }

  /** Thumbnail i at w × h backing pixels, or null while it is not decoded. */
  bitmap(i: number, w: number, h: number): HTMLCanvasElement | null {
    const size = `${w}x${h}`;
    if (size !== this.size) {
      this.size = size;
      this.bitmaps = this.images.map(() => null);
    }
    const image = this.images[i];
    if (!image || w < 1 || h < 1) return null;
    let bitmap = this.bitmaps[i];
    if (!bitmap) {
      bitmap = this.make(w, h);
      const ctx = bitmap.getContext("2d");
      if (!ctx) return null;
      const { sx, sy, sw, sh } = coverCrop(image.naturalWidth, image.naturalHeight, w, h);
      ctx.drawImage(image, sx, sy, sw, sh, 0, 0, w, h);
      this.bitmaps[i] = bitmap;
    }
    return bitmap;
  }

  /** Gives back the scaled copies' pixels and forgets the pictures. */
  release(): void {
    for (const bitmap of this.bitmaps) releaseCanvas(bitmap);
    this.setImages([]);
  }
}

export interface LayerKeys {
  thumbnails: string;
  edit: string;
  keyframes: string;
}

export class StripRenderer {
  private readonly thumbs: Layer;
  private readonly edit: Layer;
  private readonly keyframes: Layer;

  constructor(make: CanvasFactory = documentCanvas) {
    this.thumbs = new Layer(make);
    this.edit = new Layer(make);
    this.keyframes = new Layer(make);
  }

  render(ctx: CanvasRenderingContext2D, scene: StripScene, dpr: number, keys: LayerKeys): void {
    const width = Math.max(1, Math.round(scene.axis.viewW * dpr));
    const height = Math.round(STRIP_HEIGHT * dpr);
    const layer = (of: Layer, key: string, draw: (c: CanvasRenderingContext2D) => void) => {
      const bitmap = of.get(width, height, dpr, key, draw);
      if (bitmap) this.blit(ctx, bitmap, dpr);
      else draw(ctx);
    };
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, width, height);
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    layer(this.thumbs, keys.thumbnails, (c) => drawThumbnailLayer(c, scene));
    drawPlayheadShade(ctx, scene);
    layer(this.edit, keys.edit, (c) => drawEditLayer(c, scene));
    drawLiveLayer(ctx, scene);
    if (scene.keyframes.length > 0) {
      layer(this.keyframes, keys.keyframes, (c) => drawKeyframeLayer(c, scene));
    }
  }

  /** The next render draws every layer afresh. */
  invalidate(): void {
    this.thumbs.drop();
    this.edit.drop();
    this.keyframes.drop();
  }

  /** Gives back the layers' pixels; a later render makes them anew. */
  release(): void {
    this.thumbs.release();
    this.edit.release();
    this.keyframes.release();
  }

  private blit(ctx: CanvasRenderingContext2D, layer: HTMLCanvasElement, dpr: number): void {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(layer, 0, 0);
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  }
}
