#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lumaquill::shell {

// Whether `url` matches one of `allow` and none of `deny`. Patterns are "<scheme>:<glob>" such
// as "mailto:*" or "https://*". The URL is parsed first: its scheme (letters, digits, "+", "-",
// "." after a letter, compared without case as URLs define it) must equal the pattern's, and the
// rest must match the glob; a pattern with "//" also needs a host. Blanks and control characters
// are refused anywhere, as a browser would have encoded them.
bool url_allowed(std::string_view url, const std::vector<std::string>& allow,
                 const std::vector<std::string>& deny);

// The error text for a refused URL.
std::string url_refusal(std::string_view url);

// Starts the desktop's handler and returns without waiting; the error says why it could not
// start.
// In a test run (see test_env), LQ_TEST_OPENER_LOG=<file> starts nothing: one JSON line
// {"kind": "url" | "reveal" | "folder", "target": ...} is appended to that file instead.
Result<void> open_url_with_desktop(const std::string& url);
Result<void> open_folder_with_desktop(const std::filesystem::path& folder);

// Shows the items selected in the file manager (org.freedesktop.FileManager1 on the session bus),
// or opens the folder of the first item when no file manager answers. `done` gets the outcome
// on the main thread, after the attempt.
void reveal_items_with_desktop(const std::vector<std::filesystem::path>& items,
                               std::function<void(Result<void>)> done);

}  // namespace lumaquill::shell
