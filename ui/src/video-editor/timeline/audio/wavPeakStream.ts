// Peaks of a WAV file's sample data fed in pieces of any size: a piece that ends inside a frame
// keeps the frame's first bytes for the next one.
import { PeakAccumulator } from "./peaks";
import { firstChannel, frameBytes, frameCount, type WavFormat } from "./wavFormat";

export class WavPeakStream {
  private readonly peaks: PeakAccumulator;
  private readonly step: number;
  private carry = new Uint8Array(0);
  private left: number;

  constructor(private readonly format: WavFormat) {
    this.peaks = new PeakAccumulator(format.rate, frameCount(format));
    this.step = frameBytes(format);
    this.left = format.dataBytes;
  }

  /** The next bytes of the data chunk; bytes past its end are ignored. */
  push(bytes: Uint8Array): void {
    const taken = bytes.subarray(0, Math.min(bytes.byteLength, this.left));
    this.left -= taken.byteLength;
    let data = taken;
    if (this.carry.byteLength > 0) {
      data = new Uint8Array(this.carry.byteLength + taken.byteLength);
      data.set(this.carry);
      data.set(taken, this.carry.byteLength);
    }
    const whole = data.byteLength - (data.byteLength % this.step);
    this.peaks.push(firstChannel(this.format, data.subarray(0, whole)));
    this.carry = data.slice(whole);
  }

  get done(): boolean {
    return this.left <= 0;
  }

  finish(): { peaks: Float32Array; duration: number } {
    return { peaks: this.peaks.finish(), duration: this.peaks.frames / this.format.rate };
  }
}
