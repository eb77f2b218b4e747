#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/clipboard/clipboard.h"

namespace lumaquill::platform {

// The GTK clipboard: pictures are offered as image/png, text as UTF-8 (GTK serves the INCR
// protocol for large pictures and keeps answering requests while the program runs). Needs GTK
// to be initialised; use it on the main thread.
std::unique_ptr<Clipboard> make_gtk_clipboard();

// Why `utf8` cannot be offered as clipboard text, or empty when it can. GTK copies and serves
// clipboard text as a C string, and the programs that paste read it as one, so a NUL would
// silently cut the text short: it is refused instead.
std::string clipboard_text_problem(std::string_view utf8);

// For an application without a display (tools, tests): every call fails and says why.
std::unique_ptr<Clipboard> make_headless_clipboard();

}  // namespace lumaquill::platform
