// The CSS of the frame's layers as both previews show them, the screenshot's and the
// recording's: the plain background behind the picture and the frame's corners and shadow.
import { shadowRgba, type FrameStyle } from "./frameStyle";

type BackgroundStyle = Pick<FrameStyle, "background" | "backgroundImage" | "backgroundBlur">;
type ShadowStyle = Pick<
  FrameStyle,
  | "shadowInset"
  | "shadowX"
  | "shadowY"
  | "shadowBlur"
  | "shadowSpread"
  | "shadowColor"
  | "shadowOpacity"
>;

/** The custom picture, else the background; blurred a little larger so no edge shows. */
export function backgroundLayerStyle(style: BackgroundStyle): Record<string, string | undefined> {
  const blur = style.backgroundBlur;
  return {
    background: style.backgroundImage
      ? `center / cover no-repeat url("${style.backgroundImage}")`
      : style.background,
    filter: blur > 0 ? `blur(${blur}px)` : undefined,
    transform: blur > 0 ? "scale(1.1)" : undefined,
  };
}

/** The frame around the picture with `radius` (a CSS length) for its corners. */
export function frameBoxStyle(style: ShadowStyle, radius: string): Record<string, string> {
  return {
    borderRadius: radius,
    boxShadow:
      `${style.shadowInset ? "inset " : ""}${style.shadowX}px ${style.shadowY}px ` +
      `${style.shadowBlur}px ${style.shadowSpread}px ` +
      shadowRgba(style.shadowColor, style.shadowOpacity),
  };
}
