// Page scripts and bridge calls in the windows of a running program, for the end-to-end tests.
// `app` is a function, so a test that restarts the program keeps one set of helpers.
export function pageTools(app) {
  const inPage = (label, body) => app().control.eval(label, body);
  const main = (body) => inPage("main", body);
  const invoke = (cmd, args = {}) =>
    main(
      `return await window.__LQ_BRIDGE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`,
    );
  // Whether the window exists and is shown.
  const visible = async (label) =>
    (await invoke("plugin:window|get_all_windows")).includes(label) &&
    (await invoke("plugin:window|is_visible", { label }));
  return { inPage, main, invoke, visible };
}
