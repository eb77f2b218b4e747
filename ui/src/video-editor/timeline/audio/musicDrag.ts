// The music row's drag: the waveform follows the pointer, so dragging left brings later music to
// the output's start. The store holds the offset under its largest value.

export function musicOffsetAt(offsetAtPress: number, xAtPress: number, x: number, scale: number) {
  return scale > 0 ? Math.max(0, offsetAtPress + (xAtPress - x) / scale) : offsetAtPress;
}
