#pragma once

#include <string>

namespace lumaquill::shell {

// The user script every web view of the app origin gets at document start: the view's
// metadata (its labels, and the CPUs the program may use: base/usable_cpus.h), the callback
// registry the core calls into, and the command bridge. `media_base` is where media elements
// load local files ("" for the asset protocol).
std::string bootstrap_script(const std::string& window_label, const std::string& webview_label,
                             const std::string& invoke_key, const std::string& media_base = {});

}  // namespace lumaquill::shell
