// What the recording's file says of its video track before an export plans its frames: its
// length as the decoder reads it and when its last frame starts, from the packets' times alone.
import { EncodedPacketSink, Input, UrlSource } from "mediabunny";
import { VIDEO_FORMATS } from "./videoFormats";
import type { RecordingTrack } from "./framePlan";

export async function readRecordingTrack(url: string): Promise<RecordingTrack> {
  const input = new Input({ source: new UrlSource(url), formats: VIDEO_FORMATS });
  try {
    const track = await input.getPrimaryVideoTrack();
    if (!track) throw new Error("No primary video track to export");
    const decoded = await track.computeDuration();
    // The last packet in presentation order.
    const last = await new EncodedPacketSink(track).getPacket(Infinity, { metadataOnly: true });
    return { decoded, lastFrame: last?.timestamp ?? null };
  } finally {
    input.dispose();
  }
}
