// The voice-over control as the editor's views see it. The recording feature owns the control
// and already leans on the editor's store, so the editor cannot import it back: the page hands
// the one control in, and a view without it sees a control that stays idle.
import { inject, readonly, ref, type InjectionKey } from "vue";

export type VoiceoverState = "idle" | "countdown" | "recording";

export interface VoiceoverControl {
  readonly state: Readonly<{ value: VoiceoverState }>;
  /** Whole seconds still to wait while counting down. */
  readonly countdown: Readonly<{ value: number }>;
  toggle(): Promise<void>;
}

export const VOICEOVER_KEY: InjectionKey<VoiceoverControl> = Symbol("voiceover control");

const idleControl: VoiceoverControl = {
  state: readonly(ref<VoiceoverState>("idle")),
  countdown: readonly(ref(0)),
  toggle: () => Promise.resolve(),
};

export function useVoiceoverControl(): VoiceoverControl {
  return inject(VOICEOVER_KEY, idleControl);
}
