// What the video editor's siblings take of its model, through this one entry: the edit list's
// times and lengths, the overlays' and cards' records and their drawing, zoom keyframes, the
// voice-over take's place and the key-chip labels, so that the export draws as the preview does;
// and the default of a switch over kinds, which the export's formats take as well.
export {
  cardAtTimeline,
  outputAtRendered,
  renderedLength,
  shownFrame,
  sourceAtTimeline,
  timelineLength,
  type EditSegment,
} from "./editList";
export {
  overlayGeometryAt,
  overlayOpacityAt,
  type AddedOverlayType,
  type OverlayRecord,
} from "./overlayRecords";
export type { CardRecord } from "./cardRecords";
export { bgVideoTime, drawCard, fadeFactor, type CardDrawable } from "./drawCard";
export type { ZoomKeyframe } from "./sessionRecords";
export { placeTake, type TakePlace } from "./voClips";
export { keyChipLabels } from "./keyChips";
export { unknownKind } from "./unknownKind";
