// The page's word to the shell on its start-up. A window made at start-up stays hidden until
// its page says "ready" (its UI is in the document with the faces and pictures it draws) or
// "failed", so that its first frame is the whole UI; "painted", once that UI has been drawn,
// lets the shell load the hidden windows' pages, which share this page's web process. On the
// way the page names each stage it reaches: the shell waits for a page that is getting on,
// however slowly, and shows the window of one that has gone quiet.

/** The steps of the start-up, in the order the page usually reaches them. */
export type StartStage = "entry" | "styles" | "fonts" | "pictures" | "code" | "subscribed";

type Word = "ready" | "failed" | "painted" | `stage ${StartStage}`;

interface ShellHandlers {
  webkit?: { messageHandlers?: { lqPage?: { postMessage(word: Word): void } } };
}

function tell(word: Word): void {
  (window as ShellHandlers).webkit?.messageHandlers?.lqPage?.postMessage(word);
}

/** Resolves after the next frame has been drawn (its callbacks run before it is painted). */
function afterFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
}

/** Resolves once the page is shown: a hidden window's page draws no frames. */
function whenVisible(doc: Document): Promise<void> {
  if (doc.visibilityState === "visible") return Promise.resolve();
  return new Promise((resolve) => {
    const seen = () => {
      if (doc.visibilityState !== "visible") return;
      doc.removeEventListener("visibilitychange", seen);
      resolve();
    };
    doc.addEventListener("visibilitychange", seen);
  });
}

/**
 * Says the UI is mounted: the shell shows the window, and the page then tells once it has
 * drawn its first frame. Saying it again changes nothing.
 */
export function announceReady(doc: Document = document): Promise<void> {
  tell("ready");
  return whenVisible(doc)
    .then(afterFrame)
    .then(() => tell("painted"));
}

/** Says the page has reached a stage of its start: it is getting on. */
export function announceStage(stage: StartStage): void {
  performance.mark(`lq-stage-${stage}`);
  tell(`stage ${stage}`);
}

/**
 * Passes `value` through once it settles, saying `stage` if it fulfils: the stages of a start
 * that runs several at once are told as each is reached.
 */
export function reached<T>(stage: StartStage, value: Promise<T>): Promise<T> {
  return value.then((result) => {
    announceStage(stage);
    return result;
  });
}

/** Says the start failed: the window shows what the page has, rather than wait. */
export function announceFailedStart(): void {
  tell("failed");
}
