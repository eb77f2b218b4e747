import { createApp, watchEffect } from "vue";
import { createPinia } from "pinia";
import { useVideoHistoryStore } from "../video-editor/videoHistory";
import { i18n } from "../i18n";
import App from "./App.vue";
import { tooltip } from "../ui/tooltip";
import { announceReady, announceStage } from "../shell/pageReady";

/** Builds the application: store registry, localisation and the tooltip directive. */
export function assemble() {
  const app = createApp(App);
  const pinia = createPinia();
  app.use(pinia);
  app.use(i18n);
  app.directive("tooltip", tooltip);
  return { app, pinia };
}

/**
 * Mounts the UI as soon as the window is known to hear the core's events (the video history's
 * subscription is accepted, one round trip), and tells the shell, which shows a window made at
 * start-up only then; the stored history fills in when it has loaded.
 * A window that may not listen to events (the hidden `overlay`) rejects here and stays empty.
 */
export async function bootstrap(target: string | Element = "#app") {
  performance.mark("lq-bootstrap");
  const { app, pinia } = assemble();
  const history = useVideoHistoryStore(pinia);
  const loaded = history.load();
  await history.subscribe();
  performance.mark("lq-subscribed");
  announceStage("subscribed");
  watchEffect(() => {
    document.documentElement.lang = i18n.global.locale.value;
  });
  app.mount(target);
  performance.mark("lq-mounted");
  void announceReady();
  await loaded;
  performance.mark("lq-history-loaded");
  return app;
}
