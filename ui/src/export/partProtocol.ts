// What the page and a part's worker say to each other. The page hands over everything a part is
// made from as plain data and pictures; the worker hands back the encoded bytes in pieces, which
// the page writes to the part's file one at a time, each acknowledged before the next is sent.
import type { Acceleration, QualityName, VideoCodecChoice } from "./encoderChoice";
import type { CompositorSnapshot } from "./frameCompositor";
import type { FramePlan } from "./framePlan";
import type { PlanPart } from "./partPlan";
import type { RoadTimings } from "./encodeRoads";
import type { VideoContainer } from "./exportFormats";
import type { CardDrawable } from "../video-editor/model";
import type { MotionInputs } from "../video-editor/motion/exportMotion";

/** The compositor's snapshot without the live motion engine, which the worker makes its own. */
export type PartSnapshot = Omit<CompositorSnapshot, "motion" | "backgroundImage"> & {
  backgroundImage: ImageBitmap | null;
};

export interface PartJob {
  url: string;
  format: VideoContainer;
  codec: VideoCodecChoice;
  acceleration: Acceleration;
  quality: QualityName;
  fps: number;
  /** The whole plan: the frames before the part step the zoom as the part's first would see it. */
  plan: FramePlan;
  part: PlanPart;
  snapshot: PartSnapshot;
  motion: MotionInputs;
  cardImages: Map<string, CardDrawable>;
  webcamUrl: string | null;
  /** The card background videos as the worker reads them, by path. */
  cardVideoUrls: Record<string, string>;
}

export type ToWorker =
  | { kind: "start"; job: PartJob }
  | { kind: "written" }
  | { kind: "write-failed"; error: string }
  | { kind: "cancel" };

export type FromWorker =
  | { kind: "write"; data: Uint8Array; append: boolean }
  | { kind: "progress"; frames: number }
  | { kind: "log"; message: string }
  | { kind: "done"; frames: number; timings: RoadTimings }
  | { kind: "failed"; name: string; message: string };
