import type { PixelRect } from "./regionPixels";

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = (error) =>
      reject(typeof error === "string" ? new Error(error) : new Error(`Failed to load ${url}`));
    image.src = url;
  });
}

/**
 * An object URL of a PNG of that part of the picture, in whole picture pixels; what lies
 * outside the picture stays transparent.
 */
export async function cropImageToObjectUrl(url: string, rect: PixelRect): Promise<string> {
  const image = await loadImage(url);
  const canvas = document.createElement("canvas");
  canvas.width = rect.width;
  canvas.height = rect.height;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("No canvas context");
  context.drawImage(image, rect.x, rect.y, rect.width, rect.height, 0, 0, rect.width, rect.height);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!blob) throw new Error("Failed to create blob");
  return URL.createObjectURL(blob);
}
