#pragma once

#include <memory>

#include "platform/clipboard/clipboard.h"

namespace lumaquill::shell {

// The GTK clipboard: pictures are offered as image/png, text as UTF-8 (GTK serves the INCR
// protocol for large pictures and keeps answering requests while the program runs). Needs GTK
// to be initialised; use it on the main thread.
std::unique_ptr<platform::Clipboard> make_gtk_clipboard();

// For an application without a display (tools, tests): every call fails and says why.
std::unique_ptr<platform::Clipboard> make_headless_clipboard();

}  // namespace lumaquill::shell
