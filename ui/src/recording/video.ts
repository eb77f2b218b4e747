import { defineStore } from "pinia";
import { ref } from "vue";

// The recording state of this window. Starting, pausing and stopping arrive with the recording
// flow; until then the editor stays in screenshot mode and nothing records.
export const useVideoStore = defineStore("video", () => {
  const isVideoMode = ref(false);
  const isRecording = ref(false);
  const isCountingDown = ref(false);
  return { isVideoMode, isRecording, isCountingDown };
});
