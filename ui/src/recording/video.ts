import { useStorage } from "@vueuse/core";
import { defineStore } from "pinia";
import { ref } from "vue";

export const VIDEO_MODE_KEY = "lumaquill-video-mode";

// The recording state of this window. The device lists, the level preview and starting,
// pausing and stopping arrive with the recording flow; the mode switch works already.
export const useVideoStore = defineStore("video", () => {
  /** True in video mode, false in screenshot mode; remembered across starts. */
  const isVideoMode = useStorage(VIDEO_MODE_KEY, false, localStorage, { flush: "sync" });
  const isRecording = ref(false);
  const isCountingDown = ref(false);

  function toggleMode(): void {
    isVideoMode.value = !isVideoMode.value;
  }

  // Filled by the recording flow; the navigation bar already loads them when it is shown.
  async function loadAudioDevices(): Promise<void> {}
  async function loadWebcams(): Promise<void> {}
  async function loadCodecs(): Promise<void> {}

  return {
    isVideoMode,
    isRecording,
    isCountingDown,
    toggleMode,
    loadAudioDevices,
    loadWebcams,
    loadCodecs,
  };
});
