import { ref } from "vue";

export const COUNTDOWN_FROM = 3;
export const COUNTDOWN_STEP_MS = 1000;
export const TIMER_STEP_MS = 1000;

/**
 * The start countdown and the recording timer. One countdown ticks at a time: starting a new one
 * or cancelling ends the old ticking and settles its wait, so a cancelled start can never lower
 * the number a newer start shows.
 */
export function useRecordingCountdown() {
  const isCountingDown = ref(false);
  const countdownValue = ref(COUNTDOWN_FROM);
  const isPreparing = ref(false);
  const recordingDuration = ref(0);

  let ticking: { handle: ReturnType<typeof setInterval>; done: () => void } | null = null;
  let timer: ReturnType<typeof setInterval> | null = null;

  function endTicking(): void {
    if (!ticking) return;
    clearInterval(ticking.handle);
    const { done } = ticking;
    ticking = null;
    done();
  }

  /** Resolves three seconds later, or early when the countdown is cancelled or replaced. */
  function runCountdown(): Promise<void> {
    endTicking();
    isCountingDown.value = true;
    countdownValue.value = COUNTDOWN_FROM;
    // A new recording's time: the bar must not show the last one's through the countdown.
    recordingDuration.value = 0;
    return new Promise((resolve) => {
      const handle = setInterval(() => {
        countdownValue.value -= 1;
        if (countdownValue.value <= 0) endTicking();
      }, COUNTDOWN_STEP_MS);
      ticking = { handle, done: resolve };
    });
  }

  function cancelCountdown(): void {
    endTicking();
    isCountingDown.value = false;
    isPreparing.value = false;
  }

  function finishCountdown(): void {
    isCountingDown.value = false;
    isPreparing.value = false;
  }

  function stopTimer(): void {
    if (timer !== null) clearInterval(timer);
    timer = null;
  }

  function startTimer(from = 0): void {
    stopTimer();
    recordingDuration.value = from;
    timer = setInterval(() => {
      recordingDuration.value += 1;
    }, TIMER_STEP_MS);
  }

  return {
    isCountingDown,
    countdownValue,
    isPreparing,
    recordingDuration,
    runCountdown,
    cancelCountdown,
    finishCountdown,
    startTimer,
    stopTimer,
  };
}
