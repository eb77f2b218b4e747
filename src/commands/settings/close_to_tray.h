#pragma once

#include <atomic>

namespace lumaquill {

// Whether closing the main window hides it instead of ending the program. Set by the UI at
// every start and on change; read whole, from any thread.
struct CloseToTray {
  std::atomic<bool> enabled{false};
};

}  // namespace lumaquill
