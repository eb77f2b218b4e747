// The containers a video the export reads may come in: the recording (MP4) and a card's
// background video (MP4, QuickTime, WebM, Matroska), the kinds the card's file picker offers.
// Naming them, not every format Mediabunny reads, keeps the other demuxers out of the part
// workers' code, which each worker loads at its start.
import { MATROSKA, MP4, QTFF, WEBM, type InputFormat } from "mediabunny";

export const VIDEO_FORMATS: InputFormat[] = [MP4, QTFF, MATROSKA, WEBM];
