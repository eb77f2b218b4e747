// Runs before the page paints: marks the document with its window's label, so that only the
// main window shows the static start-up shell of index.html until the UI replaces it.
(function () {
  var bridge = window.__LQ_BRIDGE__;
  var label = bridge && bridge.metadata && bridge.metadata.window && bridge.metadata.window.label;
  if (typeof label === "string") document.documentElement.setAttribute("data-lq-window", label);
})();
