/*
 * Answers close requests by ending the program or hiding the window, and ignores other events.
 */
#include "lib/window_events.h"

namespace lumaquill {

void handle_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event) {
  if (event.kind != shell::WindowEventKind::CloseRequested) return;
  // Set for main too, whose exit goes through request_exit().
  event.prevent_close = true;
  if (window.label() == "main") {
    app.request_exit(0);
  } else {
    window.hide();
  }
}

}  // namespace lumaquill
