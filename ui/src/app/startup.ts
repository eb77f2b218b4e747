import { getHwid } from "../shell/commands";
import * as log from "../shell/log";
import type { CaptureController } from "../capture/useCapture";
import type { ShortcutEventRouter } from "../capture/useShortcutEvents";
import type { UpdateCheck } from "../settings/useUpdateCheck";
import { guardDocument } from "./documentGuards";

export const UPDATE_CHECK_DELAY_MS = 3000;

/** One step of the main window's start-up; `background` steps are started and not awaited. */
export interface StartupStep {
  name: string;
  run: () => unknown;
  background?: boolean;
}

/** Runs the steps in order; a step that rejects stops the ones after it. */
export async function runSteps(steps: readonly StartupStep[]): Promise<void> {
  for (const step of steps) {
    if (step.background) {
      Promise.resolve()
        .then(step.run)
        .catch((error: unknown) => console.error(`Failed to ${step.name}:`, error));
    } else {
      await step.run();
    }
  }
}

/** The machine identifier line in the program's log; a failure costs only that line. */
export async function logHwid(): Promise<void> {
  try {
    const hwid = await getHwid();
    await log.info(`App Started. HWID: ${hwid}`);
    await log.info("App Started. HWID loaded");
  } catch (error) {
    await log.error(`Failed to generate HWID: ${String(error)}`);
  }
}

export interface MainStartupParts {
  update: UpdateCheck;
  capture: CaptureController;
  router: ShortcutEventRouter;
  settings: { init(): Promise<void> };
  videoEditor: { init(): Promise<void>; restoreLastSession(): Promise<void> };
  /** Tells of an export that a page before this one did not finish. */
  reportInterruptedExport: () => Promise<void>;
  /** Receives the remover of the document listeners, for the teardown. */
  onGuarded: (remove: () => void) => void;
}

/** The main window's start-up, in its order. */
export function mainStartupSteps(parts: MainStartupParts): StartupStep[] {
  const { update, capture, router, settings, videoEditor } = parts;
  return [
    { name: "log the machine identifier", run: logHwid },
    { name: "guard the document", run: () => parts.onGuarded(guardDocument()) },
    {
      name: "schedule the update check",
      run: () => {
        if (update.autoCheckUpdates.value) {
          setTimeout(() => void update.checkForUpdates(true), UPDATE_CHECK_DELAY_MS);
        }
      },
    },
    {
      name: "load the monitors",
      run: async () => {
        await capture.fetchMonitors();
        if (capture.monitors.value.length > 1) {
          capture
            .refreshMonitorPreviews()
            .catch((error: unknown) => console.error("Failed to refresh monitor previews:", error));
        }
      },
    },
    { name: "start the event router", run: () => router.setup() },
    { name: "initialise the settings", run: () => settings.init() },
    { name: "initialise the video editor", run: () => videoEditor.init() },
    {
      name: "tell of an interrupted export",
      run: () => parts.reportInterruptedExport(),
      background: true,
    },
    {
      name: "restore the last session",
      run: () => videoEditor.restoreLastSession(),
      background: true,
    },
  ];
}
