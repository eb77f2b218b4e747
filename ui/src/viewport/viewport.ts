// Zoom and pan of whichever preview canvas is shown.
import { defineStore } from "pinia";
import { ref } from "vue";

export const MIN_SCALE = 0.1;
export const MAX_SCALE = 5;

export const useViewportStore = defineStore("viewport", () => {
  const scale = ref(1);
  const translate = ref({ x: 0, y: 0 });

  function reset() {
    scale.value = 1;
    translate.value = { x: 0, y: 0 };
  }

  function setScale(v: number) {
    scale.value = Math.min(MAX_SCALE, Math.max(MIN_SCALE, v));
  }

  function setTranslate(x: number, y: number) {
    translate.value = { x, y };
  }

  return { scale, translate, reset, setScale, setTranslate };
});
