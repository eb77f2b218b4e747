/*
 * Describes the windows that exist from the start. Each entry begins as a copy of base_window and
 * then sets its own label, page, size and stacking; a field set in neither place keeps
 * WindowSpec's default. The labels are lookup keys: show_main finds its window as "main".
 */
#include "app/window_table.h"

namespace lumaquill {
namespace {

// What the three configured windows share: frameless, transparent, the page paints all.
shell::WindowSpec base_window() {
  shell::WindowSpec w;
  w.create = true;
  w.transparent = true;
  w.decorations = false;
  w.center = false;
  w.focus = true;
  w.focusable = true;
  w.maximizable = w.minimizable = w.closable = true;
  w.fullscreen = false;
  w.maximized = false;
  w.drag_drop_enabled = true;
  return w;
}

}  // namespace

std::vector<shell::WindowSpec> window_table() {
  shell::WindowSpec main = base_window();
  main.label = "main";
  main.title = "Lumaquill";
  main.url = "index.html";
  main.width = 1280;
  main.height = 800;
  // Equal to the starting width, so main can be made wider but not narrower, while its height may
  // shrink from 800 to 750.
  main.min_width = 1280;
  main.min_height = 750;
  main.resizable = true;
  main.visible = true;
  main.always_on_top = false;
  main.skip_taskbar = false;
  main.shadow = true;
  main.devtools = false;

  shell::WindowSpec overlay = base_window();
  overlay.label = "overlay";
  overlay.title = "Lumaquill Overlay";
  overlay.url = "index.html";
  overlay.width = 200;
  overlay.height = 200;
  overlay.min_width = 1;
  overlay.min_height = 1;
  overlay.resizable = false;
  // Created at start but hidden, so the window already exists when it is first to be shown.
  overlay.visible = false;
  overlay.always_on_top = true;
  overlay.skip_taskbar = true;
  overlay.shadow = false;

  // Unlike the two windows above, this one sets no minimum size, so WindowSpec's own default
  // applies.
  shell::WindowSpec toolbar = base_window();
  toolbar.label = "capture_toolbar";
  toolbar.title = "Lumaquill Capture";
  toolbar.url = "/";
  toolbar.width = 800;
  toolbar.height = 80;
  toolbar.resizable = false;
  toolbar.visible = false;
  toolbar.always_on_top = true;
  toolbar.skip_taskbar = true;
  toolbar.shadow = false;

  return {main, overlay, toolbar};
}

}  // namespace lumaquill
