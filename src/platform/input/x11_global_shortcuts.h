#pragma once

#include <memory>

#include "platform/input/global_shortcuts.h"

namespace lumaquill::platform {

// Passive grabs of the keys on the root window of GDK's display, serviced by GDK's event loop on
// the main thread; made and used there only. An error text when the display is not an X11 one.
Result<std::unique_ptr<GlobalShortcuts>> make_x11_global_shortcuts(
    GlobalShortcuts::Deliver deliver);

}  // namespace lumaquill::platform
