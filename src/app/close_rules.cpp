/*
 * Turns a window's close request into an exit or a hide, cancelling the default close either way;
 * other events pass through untouched.
 */
#include "app/close_rules.h"

#include "commands/settings/close_to_tray.h"
#include "shell/core/window_state.h"

namespace lumaquill {

void handle_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event) {
  if (event.kind != shell::WindowEventKind::CloseRequested) return;
  const auto close_to_tray = app.state().get<CloseToTray>();
  // A missing CloseToTray state counts as off, so closing main then exits.
  if (window.label() == "main" && !(close_to_tray && close_to_tray->enabled.load())) {
    // Saved before the exit is requested; a failed save is ignored.
    if (auto store = app.state().get<shell::WindowStateStore>()) {
      (void)store->save(app, shell::WindowStateStore::kSize | shell::WindowStateStore::kPosition |
                                 shell::WindowStateStore::kMaximized);
    }
    event.prevent_close = true;  // the exit takes the window down with the process
    app.request_exit(0);
    return;
  }
  window.hide();
  event.prevent_close = true;
}

}  // namespace lumaquill
